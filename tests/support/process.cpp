/*
 * Starts a program with pipes on its three standard streams, gathers what it prints and reports
 * how it ended. The pipes are read in one place, pump, which the waiting methods and finish call
 * in turns of at most 50 ms, so output reaches result_ only while one of them runs. A stream at
 * its end has the descriptor -1, and status_ stays empty until the child has been reaped.
 */
#include "support/process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

Child::Child(const std::string &program, const std::vector<std::string> &args,
             const std::map<std::string, std::string> &env, const std::string &cwd)
    : program_(program)
{
    int in[2], out[2], err[2];
    if (pipe(in) || pipe(out) || pipe(err))
        return;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // The child must also drop its copy of the write end of its own input, or it would never
        // see the end of that input.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            close(fd);
        // An empty value removes the variable from the child's environment instead of setting it
        // to nothing.
        for (const auto &[k, v] : env) {
            if (v.empty())
                unsetenv(k.c_str());
            else
                setenv(k.c_str(), v.c_str(), 1);
        }
        if (!cwd.empty() && chdir(cwd.c_str()) != 0)
            _exit(127);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(program.c_str()));
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails; _exit leaves out the exit handlers and stream buffers
        // copied from the test process.
        _exit(127);
    }
    // With its own copies of the write ends still open, the parent would never read an end of file
    // from the child's output.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
    // Writing to a child that has already gone then fails with an error instead of ending the test
    // process.
    signal(SIGPIPE, SIG_IGN);
}

Child::~Child()
{
    // An empty status_ means the child was not reaped yet, so it is killed and waited for, leaving
    // no zombie.
    if (pid_ > 0 && !status_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (int fd : {in_, out_, err_})
        if (fd >= 0)
            close(fd);
}

void Child::write(const std::string &text)
{
    if (in_ >= 0 && !text.empty())
        (void)!::write(in_, text.data(), text.size());
}

void Child::closeInput()
{
    if (in_ >= 0)
        close(in_);
    in_ = -1;
}

void Child::pump(int timeoutMs)
{
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    int nfds = 0;
    pollfd active[2];
    for (pollfd &f : fds)
        if (f.fd >= 0)
            active[nfds++] = f;
    if (nfds == 0 || poll(active, nfds, timeoutMs) <= 0)
        return;
    for (int i = 0; i < nfds; ++i) {
        // A hang-up can come without data; the read below then returns 0, which marks the stream
        // as ended.
        if (!(active[i].revents & (POLLIN | POLLHUP)))
            continue;
        char buf[4096];
        ssize_t n = read(active[i].fd, buf, sizeof buf);
        std::string &sink = active[i].fd == out_ ? result_.out : result_.err;
        if (n > 0) {
            sink.append(buf, static_cast<std::size_t>(n));
        } else {
            close(active[i].fd);
            (active[i].fd == out_ ? out_ : err_) = -1;
        }
    }
}

bool Child::waitForOutput(const std::string &needle, std::chrono::milliseconds limit)
{
    return waitFor(result_.out, needle, limit);
}

bool Child::waitForError(const std::string &needle, std::chrono::milliseconds limit)
{
    return waitFor(result_.err, needle, limit);
}

bool Child::waitFor(const std::string &text, const std::string &needle, std::chrono::milliseconds limit)
{
    auto end = std::chrono::steady_clock::now() + limit;
    // The text refers to a buffer in result_ that pump appends to, so each turn searches the new
    // output too, and a needle that came earlier is found at once.
    while (text.find(needle) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= end || (out_ < 0 && err_ < 0))
            return false;
        pump(50);
    }
    return true;
}

bool Child::running()
{
    if (status_ || pid_ <= 0)
        return false;
    int st = 0;
    // WNOHANG gives 0 while the child runs. A child can be reaped only once, so its status is kept
    // for finish and the destructor.
    if (waitpid(pid_, &st, WNOHANG) == pid_) {
        status_ = st;
        return false;
    }
    return true;
}

bool Child::catchesBreaks()
{
    if (pid_ <= 0 || !running())
        return false;
    const std::string proc = "/proc/" + std::to_string(pid_);
    std::error_code ec;
    // Between fork and exec the child still has the test's own handlers.
    if (!std::filesystem::equivalent(std::filesystem::read_symlink(proc + "/exe", ec), program_, ec))
        return false;
    std::ifstream status(proc + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigCgt:", 0) != 0)
            continue;
        // The mask is hexadecimal, with signal n at bit n - 1: SIGINT (2) is 0x2 and SIGTERM (15)
        // is 0x4000, so both together are 0x4002.
        const unsigned long long caught = std::strtoull(line.c_str() + 7, nullptr, 16);
        const unsigned long long both = (1ULL << (SIGINT - 1)) | (1ULL << (SIGTERM - 1));
        return (caught & both) == both;
    }
    return false;
}

void Child::interrupt()
{
    const bool ours = std::filesystem::path(program_).filename().string().rfind("Quillax_", 0) == 0;
    const auto end = std::chrono::steady_clock::now() + testTime(std::chrono::seconds(30));
    // Only programs named Quillax_ are waited for, until they have their handlers, have ended or
    // the time is up; others get the signal at once.
    while (ours && !catchesBreaks() && running() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (pid_ > 0 && !status_)
        kill(pid_, SIGINT);
}

std::chrono::milliseconds testTime(std::chrono::milliseconds limit)
{
#ifdef QX_TEST_TIME_FACTOR
    return limit * QX_TEST_TIME_FACTOR;
#else
    return limit;
#endif
}

ChildResult Child::finish(std::chrono::milliseconds limit)
{
    closeInput();
    auto end = std::chrono::steady_clock::now() + limit;
    // Reading goes on until both streams end, since a child that fills a pipe nobody reads would
    // block and never exit.
    while (out_ >= 0 || err_ >= 0) {
        if (std::chrono::steady_clock::now() >= end) {
            result_.timedOut = true;
            kill(pid_, SIGKILL);
            break;
        }
        pump(50);
    }
    if (!status_ && pid_ > 0) {
        int st = 0;
        waitpid(pid_, &st, 0);
        status_ = st;
    }
    // A child ended by a signal has no exit code, so exitCode then keeps its initial value.
    if (status_ && WIFEXITED(*status_))
        result_.exitCode = WEXITSTATUS(*status_);
    return result_;
}

ChildResult runChild(const std::string &program, const std::vector<std::string> &args,
                     const std::map<std::string, std::string> &env, const std::string &input,
                     std::chrono::milliseconds limit)
{
    Child c(program, args, env);
    c.write(input);
    return c.finish(limit);
}
