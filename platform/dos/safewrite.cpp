// The write of a user's file: a failure must leave the old file as it was.
#include "dos/dos.h"
#include "dos/dosinternal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace dosimpl;

namespace
{

constexpr int kMaxLinks = 40;
constexpr std::size_t kMaxTempStem = 200;
// Our temporary files are ".NAME" + this + six random characters: recognisably ours, so the
// ones a killed save left behind can be found again.
constexpr std::string_view kTempMark = ".quillax-";
constexpr std::size_t kTempRandom = 6;
constexpr int kTempAttempts = 8;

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

std::string tempPrefix(const std::string &target)
{
    std::string stem = baseOf(target);
    if (stem.size() > kMaxTempStem)
        stem.resize(kMaxTempStem);
    return "." + stem + std::string(kTempMark);
}

// A save in progress holds a lock on its temporary file until the rename; one we can lock was
// left by a save that was killed, and goes. Only regular files of our own user are touched.
void removeStaleTemporaries(const std::string &dir, const std::string &prefix)
{
    DIR *d = ::opendir(dir.c_str());
    if (!d)
        return;
    const int dfd = ::dirfd(d);
    while (const dirent *e = ::readdir(d)) {
        const std::string_view name(e->d_name);
        if (name.size() != prefix.size() + kTempRandom || name.substr(0, prefix.size()) != prefix)
            continue;
        const int fd = ::openat(dfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st, now;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dfd, e->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev &&
            now.st_ino == st.st_ino)
            ::unlinkat(dfd, e->d_name, 0);
        ::close(fd);
    }
    ::closedir(d);
}

// A new temporary file beside the target, locked as in use; -1 with errno.
int createTemporary(const std::string &dir, const std::string &prefix, std::string &name)
{
    for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
        std::string tmpl = dir + (dir == "/" ? "" : "/") + prefix + std::string(kTempRandom, 'X');
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        const int fd = ::mkostemp(buf.data(), O_CLOEXEC);
        if (fd < 0)
            return -1;
        name.assign(buf.data());
        // A cleaner may have taken the file for stale before our lock: then its name is gone.
        struct stat mine, named;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno != ENOLCK && errno != EINVAL && errno != ENOSYS) {
            ::close(fd);
            continue;
        }
        if (::fstat(fd, &mine) == 0 && ::lstat(name.c_str(), &named) == 0 && mine.st_ino == named.st_ino &&
            mine.st_dev == named.st_dev)
            return fd;
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

FileStamp stampOf(const struct stat &st)
{
    FileStamp s;
    s.exists = true;
    s.device = static_cast<std::uint64_t>(st.st_dev);
    s.inode = static_cast<std::uint64_t>(st.st_ino);
    s.size = static_cast<std::int64_t>(st.st_size);
    s.seconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    s.nanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    return s;
}

// The stamp of an open file, taken after its close made the write final (a network file
// system may set the time only then): through a duplicate of the descriptor.
void stampThrough(int fd, FileStamp *written)
{
    struct stat st;
    if (written && ::fstat(fd, &st) == 0)
        *written = stampOf(st);
}

// Puts the finished temporary file in the target's place; with `keepExisting` only where no
// file of that name exists (EEXIST otherwise), atomically.
int putInPlace(const std::string &temp, const std::string &target, bool keepExisting)
{
    if (!keepExisting)
        return ::rename(temp.c_str(), target.c_str());
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // A file system without the no-replace rename: a hard link fails just as well on a taken name.
    if (::link(temp.c_str(), target.c_str()) != 0)
        return -1;
    ::unlink(temp.c_str());
    return 0;
}

LONG viaTemporary(const std::string &target, std::span<const std::byte> content, mode_t mode,
                  const struct stat *old, FileStamp *written, bool keepExisting = false)
{
    const std::string dir = parentOf(target);
    const std::string prefix = tempPrefix(target);
    removeStaleTemporaries(dir, prefix);
    std::string name;
    const int fd = createTemporary(dir, prefix, name);
    if (fd < 0)
        return failErrno(errno, true);
    auto abandon = [&](int err) {
        ::unlink(name.c_str());
        ::close(fd);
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
    // The file is closed before the rename and the close's result counts (a network file
    // system may report a lost write only there). The lock stays with a duplicate until the
    // rename, so no other save takes the file for a killed one's.
    const int lockHolder = ::dup(fd);
    if (lockHolder < 0)
        return abandon(errno);
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(name.c_str());
        ::close(lockHolder);
        return failErrno(err, true);
    }
    if (putInPlace(name, target, keepExisting) != 0) {
        const int err = errno;
        ::unlink(name.c_str());
        ::close(lockHolder);
        return failErrno(err, true);
    }
    stampThrough(lockHolder, written);
    ::close(lockHolder); // nothing written through it
    syncDirectory(dir);
    return 0;
}

// Bytes beyond the old end are written first where space cannot be reserved, so a full disk
// is found before an old byte changes; when that fails the file is cut back to its old length.
// Sets how many leading bytes are still to be written.
bool reserveRoom(int fd, std::span<const std::byte> content, off_t oldSize, std::size_t &pending)
{
    pending = content.size();
    const off_t size = static_cast<off_t>(content.size());
    if (size <= oldSize || ::fallocate(fd, 0, 0, size) == 0)
        return true;
    int err = errno;
    if (err == EOPNOTSUPP || err == ENOSYS || err == EINVAL) {
        pending = static_cast<std::size_t>(oldSize);
        if (writeAll(fd, content.subspan(pending), oldSize))
            return true;
        err = errno;
    }
    // A reservation or write that failed part way may have made the file longer.
    if (::ftruncate(fd, oldSize) != 0) {
        // the old bytes are untouched either way
    }
    errno = err;
    return false;
}

// Used when no temporary file can be put beside the target, or when renaming would cut the
// target off its other hard links. Room is reserved first, so a full disk fails before any
// byte of the old file changes.
LONG inPlace(const std::string &target, std::span<const std::byte> content, const struct stat &old,
             SafeWriteKind kind, FileStamp *written)
{
    int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return failErrno(errno, true);
    auto failWith = [&](int err) {
        ::close(fd);
        return failErrno(err, true);
    };
    struct stat now;
    if (::fstat(fd, &now) != 0)
        return failWith(errno);
    if (!S_ISREG(now.st_mode) || now.st_ino != old.st_ino || now.st_dev != old.st_dev) {
        ::close(fd);
        return fail(ERROR_OBJECT_WRONG_TYPE);
    }
    const off_t size = static_cast<off_t>(content.size());
    std::size_t pending = 0;
    if (!reserveRoom(fd, content, now.st_size, pending))
        return failWith(errno);
    if (!writeAll(fd, content.first(pending), 0))
        return failWith(errno);
    if (size < now.st_size && ::ftruncate(fd, size) != 0)
        return failWith(errno);
    if (::fsync(fd) != 0)
        return failWith(errno);
    if (kind == SafeWriteKind::Document && (old.st_mode & 0111) && ::fchmod(fd, old.st_mode & 0666) != 0) {
        // the content is written; a mode we may not change stays as it was
    }
    const int stamper = written ? ::dup(fd) : -1;
    if (::close(fd) != 0) {
        const int err = errno;
        if (stamper >= 0)
            ::close(stamper);
        return failErrno(err, true);
    }
    if (stamper >= 0) {
        stampThrough(stamper, written);
        ::close(stamper);
    }
    return 0;
}

bool ourTemporaryName(std::string_view name, std::string_view &target)
{
    const std::size_t mark = name.rfind(kTempMark);
    if (name.size() < 2 || name[0] != '.' || mark == std::string_view::npos || mark < 2 ||
        name.size() != mark + kTempMark.size() + kTempRandom)
        return false;
    target = name.substr(1, mark - 1);
    return true;
}

} // namespace

LONG WriteNewFileSafely(CONST_STRPTR dosName, std::span<const std::byte> content)
{
    if (!dosName)
        return fail(ERROR_OBJECT_NOT_FOUND);
    auto path = dosPathToPosix(dosName);
    if (!path)
        return IoErr();
    struct stat st;
    if (::lstat(path->c_str(), &st) == 0)
        return fail(ERROR_OBJECT_EXISTS);
    return viaTemporary(*path, content, 0666 & ~currentUmask(), nullptr, nullptr, true);
}

bool IsPlainFile(CONST_STRPTR dosName)
{
    auto path = dosName ? dosPathToPosix(dosName) : std::nullopt;
    struct stat st;
    return path && ::lstat(path->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

LONG RemoveStaleTemporariesIn(CONST_STRPTR drawer,
                              const std::function<bool(std::string_view)> &targetAccepted)
{
    auto dir = drawer ? dosPathToPosix(drawer) : std::nullopt;
    if (!dir)
        return 0;
    DIR *d = ::opendir(dir->c_str());
    if (!d)
        return 0;
    std::vector<std::string> prefixes;
    while (const dirent *e = ::readdir(d)) {
        std::string_view target;
        if (ourTemporaryName(e->d_name, target) && targetAccepted(target))
            prefixes.push_back(tempPrefix(std::string(target)));
    }
    ::closedir(d);
    std::sort(prefixes.begin(), prefixes.end());
    prefixes.erase(std::unique(prefixes.begin(), prefixes.end()), prefixes.end());
    for (const std::string &prefix : prefixes)
        removeStaleTemporaries(*dir, prefix);
    return static_cast<LONG>(prefixes.size());
}

FileStamp StampFile(CONST_STRPTR dosName)
{
    auto path = dosName ? dosPathToPosix(dosName) : std::nullopt;
    struct stat st;
    if (!path || ::stat(path->c_str(), &st) != 0)
        return {};
    return stampOf(st);
}

LONG WriteFileSafely(CONST_STRPTR dosName, std::span<const std::byte> content, SafeWriteKind kind,
                     FileStamp *written)
{
    if (written)
        *written = {};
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
        // A FIFO or a device is never written as a file, nor replaced by one.
        if (!S_ISREG(st.st_mode))
            return fail(ERROR_OBJECT_WRONG_TYPE);
        if (::access(target->c_str(), W_OK) != 0)
            return fail(ERROR_WRITE_PROTECTED);
    }
    const bool dirWritable = ::access(dir.c_str(), W_OK | X_OK) == 0;
    if (!exists && !dirWritable)
        return failErrno(errno, true);
    if (exists && (!dirWritable || st.st_nlink > 1))
        return inPlace(*target, content, st, kind, written);

    mode_t mode;
    if (exists)
        mode = kind == SafeWriteKind::Document ? (st.st_mode & 0666) : (st.st_mode & 07777);
    else
        mode = 0666 & ~currentUmask();
    return viaTemporary(*target, content, mode, exists ? &st : nullptr, written);
}
