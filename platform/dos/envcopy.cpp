// The boot-time copy of ENVARC: into ENV:. Only plain files and real folders are taken, never
// through a link, and the walk is bounded in depth, entries and bytes: a link to "." or a huge
// file in ENVARC: must not fill the disk before the first window shows. Ctrl-C ends it.
#include "dos/dosinternal.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace dosimpl
{

namespace
{

struct Walk {
    EnvCopyLimits limits;
    std::size_t entries = 0;
    std::uint64_t bytes = 0;
    std::string bounded; // the limit that left something out, as said on stderr
    bool interrupted = false;

    bool breakPending()
    {
        if (!interrupted && (SetSignal(0, 0) & SIGBREAKF_CTRL_C))
            interrupted = true;
        return interrupted;
    }
    // Room for one more entry of `size` bytes; false (and marked) when a limit stops it.
    bool roomFor(std::uint64_t size)
    {
        if (entries >= limits.entries)
            bounded = "more than " + std::to_string(limits.entries) + " files and folders";
        else if (size > limits.bytes - bytes)
            bounded = "more than " + std::to_string(limits.bytes) + " bytes";
        else
            return true;
        return false;
    }
};

void closeFd(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

// Copies one plain file; the copy is removed again when it cannot be finished.
void copyFile(Walk &w, int fromDir, int toDir, const char *name)
{
    // Not blocking: the entry may have become a FIFO since it was looked at.
    const int in = ::openat(fromDir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return;
    struct stat st;
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode) || !w.roomFor(static_cast<std::uint64_t>(st.st_size))) {
        ::close(in);
        return;
    }
    // Never overwrite what is already in ENV: (someone set it since).
    const int out =
        ::openat(toDir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0666);
    if (out < 0) {
        ::close(in);
        return;
    }
    ++w.entries;
    char buf[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        // A file that grows while it is read counts only as far as the limit.
        if (static_cast<std::uint64_t>(n) > w.limits.bytes - w.bytes) {
            w.roomFor(static_cast<std::uint64_t>(n)); // says which limit
            ok = false;
            break;
        }
        w.bytes += static_cast<std::uint64_t>(n);
        if (::write(out, buf, static_cast<std::size_t>(n)) != n || w.breakPending()) {
            ok = false;
            break;
        }
    }
    ::close(out);
    ::close(in);
    if (!ok)
        ::unlinkat(toDir, name, 0);
}

void copyFolder(Walk &w, int fromDir, int toDir, int depth)
{
    DIR *d = ::fdopendir(fromDir);
    if (!d) {
        ::close(fromDir);
        return;
    }
    while (dirent *e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        if (name == "." || name == "..")
            continue;
        if (w.breakPending())
            break;
        struct stat st;
        if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(st.st_mode)) {
            copyFile(w, ::dirfd(d), toDir, e->d_name);
            continue;
        }
        if (!S_ISDIR(st.st_mode))
            continue; // links, FIFOs, devices, sockets
        if (depth >= w.limits.depth) {
            w.bounded = "folders more than " + std::to_string(w.limits.depth) + " deep";
            continue;
        }
        struct stat there;
        if (::fstatat(toDir, e->d_name, &there, AT_SYMLINK_NOFOLLOW) == 0) {
            if (!S_ISDIR(there.st_mode))
                continue;
        } else if (!w.roomFor(0) || ::mkdirat(toDir, e->d_name, 0700) != 0) {
            continue;
        } else {
            ++w.entries;
        }
        const int sub = ::openat(::dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int subOut = ::openat(toDir, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0 && subOut >= 0)
            copyFolder(w, sub, subOut, depth + 1); // takes sub
        else
            closeFd(sub);
        closeFd(subOut);
    }
    ::closedir(d);
}

} // namespace

EnvCopy copyEnvTree(const std::string &from, const std::string &to, const EnvCopyLimits &limits)
{
    Walk w;
    w.limits = limits;
    const int in = ::open(from.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int out = ::open(to.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (in >= 0 && out >= 0)
        copyFolder(w, in, out, 0); // takes in
    else
        closeFd(in);
    closeFd(out);
    if (w.interrupted)
        return EnvCopy::Interrupted;
    if (!w.bounded.empty()) {
        std::fprintf(stderr, "ENV: only part of %s was copied into %s: it holds %s.\n", from.c_str(),
                     to.c_str(), w.bounded.c_str());
        return EnvCopy::Bounded;
    }
    return EnvCopy::Complete;
}

} // namespace dosimpl
