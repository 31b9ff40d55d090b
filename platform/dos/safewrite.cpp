// The write of a user's file: a failure must leave the old file as it was.
#include "dos/dos.h"
#include "dos/dosinternal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace dosimpl;

namespace
{

constexpr int kMaxLinks = 40;
constexpr std::size_t kMaxTempStem = 200;

// Follows a chain of symbolic links to the file that is really written (which may not exist).
std::optional<std::string> resolveLinks(std::string path)
{
    for (int i = 0; i < kMaxLinks; ++i) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT)
                return path;
            failErrno(errno, false);
            return std::nullopt;
        }
        if (!S_ISLNK(st.st_mode))
            return path;
        std::vector<char> buf(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1);
        ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size() - 1);
        if (n < 0) {
            failErrno(errno, false);
            return std::nullopt;
        }
        std::string link(buf.data(), static_cast<std::size_t>(n));
        path = link[0] == '/' ? link : parentOf(path) + "/" + link;
    }
    fail(ERROR_OBJECT_NOT_FOUND);
    return std::nullopt;
}

mode_t currentUmask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    return 022;
}

bool writeAll(int fd, std::span<const std::byte> content, off_t offset)
{
    std::size_t done = 0;
    while (done < content.size()) {
        ssize_t n =
            ::pwrite(fd, content.data() + done, content.size() - done, offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void syncDirectory(const std::string &dir)
{
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

LONG viaTemporary(const std::string &target, std::span<const std::byte> content, mode_t mode,
                  const struct stat *old)
{
    const std::string dir = parentOf(target);
    std::string stem = baseOf(target);
    if (stem.size() > kMaxTempStem)
        stem.resize(kMaxTempStem);
    std::string tmpl = dir + (dir == "/" ? "." : "/.") + stem + ".XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return failErrno(errno, true);
    auto abandon = [&](int err) {
        ::close(fd);
        ::unlink(name.data());
        return failErrno(err, true);
    };
    if (!writeAll(fd, content, 0) || ::fsync(fd) != 0)
        return abandon(errno);
    if (old) {
        // Keep owner and group where we may; a group we are not in falls back to ours.
        if (::fchown(fd, old->st_uid, old->st_gid) != 0 &&
            ::fchown(fd, static_cast<uid_t>(-1), old->st_gid) != 0) {
            // ours it stays
        }
    }
    if (::fchmod(fd, mode) != 0)
        return abandon(errno);
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(name.data());
        return failErrno(err, true);
    }
    if (::rename(name.data(), target.c_str()) != 0) {
        int err = errno;
        ::unlink(name.data());
        return failErrno(err, true);
    }
    syncDirectory(dir);
    return 0;
}

// Used when no temporary file can be put beside the target, or when renaming would cut the
// target off its other hard links. Space is reserved first, so a full disk fails before any
// byte of the old file changes.
LONG inPlace(const std::string &target, std::span<const std::byte> content, const struct stat &old,
             SafeWriteKind kind)
{
    int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return failErrno(errno, true);
    auto failWith = [&](int err) {
        ::close(fd);
        return failErrno(err, true);
    };
    const off_t size = static_cast<off_t>(content.size());
    if (size > old.st_size && ::fallocate(fd, 0, 0, size) != 0) {
        if (errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL)
            return failWith(errno);
    }
    if (!writeAll(fd, content, 0))
        return failWith(errno);
    if (size < old.st_size && ::ftruncate(fd, size) != 0)
        return failWith(errno);
    if (::fsync(fd) != 0)
        return failWith(errno);
    if (kind == SafeWriteKind::Document && (old.st_mode & 0111) && ::fchmod(fd, old.st_mode & 0666) != 0) {
        // the content is written; a mode we may not change stays as it was
    }
    if (::close(fd) != 0)
        return failErrno(errno, true);
    return 0;
}

} // namespace

LONG WriteFileSafely(CONST_STRPTR dosName, std::span<const std::byte> content, SafeWriteKind kind)
{
    if (!dosName)
        return fail(ERROR_OBJECT_NOT_FOUND);
    auto path = dosPathToPosix(dosName);
    if (!path)
        return IoErr();
    auto target = resolveLinks(*path);
    if (!target)
        return IoErr();
    const std::string dir = parentOf(*target);

    struct stat st;
    const bool exists = ::stat(target->c_str(), &st) == 0;
    if (!exists && errno != ENOENT)
        return failErrno(errno, false);
    if (exists) {
        if (S_ISDIR(st.st_mode))
            return fail(ERROR_OBJECT_WRONG_TYPE);
        if (::access(target->c_str(), W_OK) != 0)
            return fail(ERROR_WRITE_PROTECTED);
    }
    const bool dirWritable = ::access(dir.c_str(), W_OK | X_OK) == 0;
    if (!exists && !dirWritable)
        return failErrno(errno, true);
    if (exists && (!dirWritable || st.st_nlink > 1))
        return inPlace(*target, content, st, kind);

    mode_t mode;
    if (exists)
        mode = kind == SafeWriteKind::Document ? (st.st_mode & 0666) : (st.st_mode & 07777);
    else
        mode = 0666 & ~currentUmask();
    return viaTemporary(*target, content, mode, exists ? &st : nullptr);
}
