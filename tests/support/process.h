// Runs a program of ours as a child process with its own environment, feeds its standard
// input and collects what it prints, for end-to-end tests.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct ChildResult {
    int exitCode = -1; // -1 when killed or not started
    bool timedOut = false;
    std::string out, err;
};

class Child
{
  public:
    // env: variables to set ("" value = unset). The child starts in `cwd` when given.
    Child(const std::string &program, const std::vector<std::string> &args,
          const std::map<std::string, std::string> &env, const std::string &cwd = "");
    ~Child();
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    void write(const std::string &text);
    void closeInput();
    // Reads output until `needle` appears in stdout or the time is up.
    bool waitForOutput(const std::string &needle, std::chrono::milliseconds limit);
    // The same for standard error.
    bool waitForError(const std::string &needle, std::chrono::milliseconds limit);
    bool running();
    // Whether the program itself (not the test before it) runs and has its handlers of Ctrl-C
    // and termination in place: a signal is then answered, not fatal.
    bool catchesBreaks();
    // As Ctrl-C in a terminal. Our own programs (Quillax_...) get it once they catch it (waiting
    // for that, within reason): sent earlier it would kill a program still starting.
    void interrupt();
    int pid() const { return pid_; }
    // Waits for the end (killing the child after `limit`) and returns everything it printed.
    ChildResult finish(std::chrono::milliseconds limit = std::chrono::seconds(30));

  private:
    void pump(int timeoutMs);
    bool waitFor(const std::string &text, const std::string &needle, std::chrono::milliseconds limit);
    std::string program_;
    int pid_ = -1, in_ = -1, out_ = -1, err_ = -1;
    std::optional<int> status_;
    ChildResult result_;
};

// A test's time limit, stretched where the build runs slower (the sanitizers): every wait for
// the programs goes through it, so that a loaded machine is not taken for a hung program.
std::chrono::milliseconds testTime(std::chrono::milliseconds limit);

// Runs to the end with `input` on standard input.
ChildResult runChild(const std::string &program, const std::vector<std::string> &args,
                     const std::map<std::string, std::string> &env, const std::string &input = "",
                     std::chrono::milliseconds limit = std::chrono::seconds(30));
