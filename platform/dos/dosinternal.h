// Inside the DOS layer: what a lock and a file handle hold, and the in-process lock table that
// makes an exclusive lock or a file opened for writing refuse a second user.
#pragma once

#include "dos/dos.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace dosimpl
{

struct ObjectId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator<(const ObjectId &o) const { return dev < o.dev || (dev == o.dev && ino < o.ino); }
};

struct FileLock {
    std::string path; // absolute POSIX path
    ObjectId id;
    LONG access = SHARED_LOCK;
    // ExNext walks this snapshot, taken by Examine of a drawer.
    std::vector<std::string> entries;
    std::size_t next = 0;
    bool examined = false;
};

struct FileHandle {
    int fd = -1;
    bool ownsFd = true;
    std::string path;
    ObjectId id;
    bool registered = false; // holds a place in the lock table
    LONG access = SHARED_LOCK;
    // Safe-write handles collect everything and write it at Close.
    bool safe = false;
    SafeWriteKind kind = SafeWriteKind::Other;
    std::vector<std::byte> content;
    std::size_t pos = 0;
    bool regular = true; // a plain file: Read fills the whole request unless the file ends
};

inline FileLock *lockOf(BPTR b)
{
    return reinterpret_cast<FileLock *>(b);
}
inline FileHandle *handleOf(BPTR b)
{
    return reinterpret_cast<FileHandle *>(b);
}

// Claims a place in the lock table; false (IoErr ERROR_OBJECT_IN_USE) when it conflicts.
bool claim(const ObjectId &id, LONG access);
void release(const ObjectId &id, LONG access);
bool inUse(const ObjectId &id);

// Sets IoErr from errno and returns it.
LONG failErrno(int err, bool forWrite);
LONG fail(LONG code);

// The absolute POSIX name of a DOS name, made tidy for locks (no "." parts, no doubled or
// trailing slashes; ".." resolved through the file system).
std::optional<std::string> lockPath(std::string_view dosName);

// The current directory of the calling task, as a POSIX path ("" when none is set).
std::string currentDirPath();

std::string parentOf(const std::string &absPath);
std::string baseOf(const std::string &absPath);

void fillFib(FileInfoBlock *fib, const std::string &name, const struct stat &st);

// How much of ENVARC: its copy into ENV: takes at most: far more than the program keeps there.
struct EnvCopyLimits {
    int depth = 8;                     // folders below the top
    std::size_t entries = 1000;        // files and folders made
    std::uint64_t bytes = 16ULL << 20; // file content
};
enum class EnvCopy { Complete, Bounded, Interrupted };
// Copies the plain files and real folders of `from` into `to`, keeping what `to` holds already.
// A limit leaves the rest out (said on stderr); Ctrl-C stops it.
EnvCopy copyEnvTree(const std::string &from, const std::string &to, const EnvCopyLimits &limits = {});

} // namespace dosimpl
