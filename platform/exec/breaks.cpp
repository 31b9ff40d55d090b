// SIGINT and SIGTERM become CTRL-C of the main task. The handler only writes a byte to a
// pipe; a watcher thread turns the byte into the signal.
#include "exec/exec_internal.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace
{

struct BreakState {
    std::mutex m;
    bool installed = false;
    int readFd = -1;
    std::thread watcher;
    struct sigaction oldInt {
    };
    struct sigaction oldTerm {
    };
};

BreakState &breakState()
{
    static BreakState *s = new BreakState;
    return *s;
}

// Written only while installed; the handler reads it, so it must be lock-free.
volatile sig_atomic_t writeFd = -1;

void onBreakSignal(int)
{
    int saved = errno;
    int fd = writeFd;
    if (fd >= 0) {
        char b = 1;
        [[maybe_unused]] auto n = write(fd, &b, 1);
    }
    errno = saved;
}

void watch(int fd, Task *main)
{
    for (;;) {
        char buf[64];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            Signal(main, SIGBREAKF_CTRL_C);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return; // the write end was closed: uninstalled
    }
}

} // namespace

BOOL InstallBreakSignals()
{
    auto &s = breakState();
    std::lock_guard lk(s.m);
    if (s.installed)
        return TRUE;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return FALSE;
    // A full pipe already holds a pending break; the handler must never block.
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    Task *main = MainTask();
    try {
        s.watcher = std::thread(watch, fds[0], main);
    } catch (const std::system_error &) {
        close(fds[0]);
        close(fds[1]);
        return FALSE;
    }
    s.readFd = fds[0];
    writeFd = fds[1];

    struct sigaction sa {
    };
    sa.sa_handler = onBreakSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, &s.oldInt);
    sigaction(SIGTERM, &sa, &s.oldTerm);
    s.installed = true;
    return TRUE;
}

void UninstallBreakSignals()
{
    auto &s = breakState();
    std::lock_guard lk(s.m);
    if (!s.installed)
        return;
    sigaction(SIGINT, &s.oldInt, nullptr);
    sigaction(SIGTERM, &s.oldTerm, nullptr);
    int fd = writeFd;
    writeFd = -1;
    close(fd);
    s.watcher.join();
    close(s.readFd);
    s.readFd = -1;
    s.installed = false;
}
