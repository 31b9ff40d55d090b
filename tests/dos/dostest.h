// Shared by the DOS, icon and start-up tests: a scratch directory with every assign pointed
// into it, file helpers, and a way to run a check as an unprivileged user (root ignores
// permission bits, so checks of "may not write" drop to nobody when run as root).
#pragma once

#include "dos/dos.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <grp.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace dostest
{

inline constexpr uid_t kNobody = 65534;

inline std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void writeFile(const std::string &path, const std::string &content, mode_t mode = 0644)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ::close(fd);
    ::chmod(path.c_str(), mode);
}

inline bool exists(const std::string &path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

inline std::span<const std::byte> bytes(const std::string &s)
{
    return std::as_bytes(std::span(s.data(), s.size()));
}

// Runs fn in a child process, as nobody when we are root; returns fn's result (or 100 + the
// signal when the child died). fn reports failures as distinct non-zero numbers.
inline int runChild(const std::function<int()> &fn, bool unprivileged)
{
    pid_t pid = ::fork();
    if (pid == 0) {
        if (unprivileged && ::geteuid() == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                ::_exit(99);
        }
        ::_exit(fn());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// A fresh scratch directory per test, with PROGDIR:, ENV:, ENVARC: and the runtime directory
// inside it, so nothing touches the real home.
class DosTest : public ::testing::Test
{
  protected:
    std::string root;

    void SetUp() override
    {
        char tmpl[] = "/tmp/qxdos.XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root = tmpl;
        ::chmod(root.c_str(), 0755);
        ::mkdir((root + "/prog").c_str(), 0755);
        ::mkdir((root + "/run").c_str(), 0700);
        ::setenv("QUILLAX_PROGDIR", (root + "/prog").c_str(), 1);
        ::setenv("QUILLAX_ENVARC", (root + "/envarc").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
        ::unsetenv("QUILLAX_ENV");
    }

    void TearDown() override
    {
        CurrentDir(0);
        std::string cmd = "rm -rf '" + root + "'";
        if (std::system(cmd.c_str()) != 0)
            ADD_FAILURE() << "could not remove " << root;
    }

    std::string path(const std::string &name) const { return root + "/" + name; }

    // A directory that nobody may use as its own.
    std::string nobodyDir(const std::string &name) const
    {
        std::string d = path(name);
        ::mkdir(d.c_str(), 0755);
        if (::geteuid() == 0 && ::chown(d.c_str(), kNobody, kNobody) != 0)
            ADD_FAILURE() << "chown " << d;
        return d;
    }

    static void giveToNobody(const std::string &p)
    {
        if (::geteuid() == 0 && ::lchown(p.c_str(), kNobody, kNobody) != 0)
            ADD_FAILURE() << "chown " << p;
    }
};

} // namespace dostest
