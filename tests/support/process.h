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
    void interrupt(); // as Ctrl-C in a terminal
    int pid() const { return pid_; }
    // Waits for the end (killing the child after `limit`) and returns everything it printed.
    ChildResult finish(std::chrono::milliseconds limit = std::chrono::seconds(30));

  private:
    void pump(int timeoutMs);
    bool waitFor(const std::string &text, const std::string &needle, std::chrono::milliseconds limit);
    int pid_ = -1, in_ = -1, out_ = -1, err_ = -1;
    std::optional<int> status_;
    ChildResult result_;
};

// Runs to the end with `input` on standard input.
ChildResult runChild(const std::string &program, const std::vector<std::string> &args,
                     const std::map<std::string, std::string> &env, const std::string &input = "",
                     std::chrono::milliseconds limit = std::chrono::seconds(30));
