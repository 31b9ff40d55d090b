// File handles: Open, Read, Write, Seek, Close, the task's standard streams, and handles whose
// content is written safely at Close.
#include "dos/dos.h"
#include "dos/dosinternal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

using namespace dosimpl;

namespace
{

// Implements byte streams over two kinds of handle. A plain handle wraps a descriptor and holds a
// claim in the table that locks also use: Open takes the claim and Close gives it back. A safe
// handle has no descriptor; it gathers its content in memory until Close passes it to
// WriteFileSafely. Read, Write and Seek test the safe flag before they touch a descriptor. Input
// and Output give the stream selected by the thread or, with none selected, a handle on descriptor
// 0 or 1 that is made once and shared.
FileHandle *standardHandle(int fd)
{
    auto *h = new FileHandle; // lives for the whole run
    h->fd = fd;
    h->ownsFd = false;
    h->path = fd == 0 ? "<stdin>" : "<stdout>";
    struct stat st;
    h->regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    return h;
}

// Made on the first call; the language guarantees that a local static is initialised once even
// when threads race for it.
FileHandle *stdinHandle()
{
    static FileHandle *h = standardHandle(0);
    return h;
}

FileHandle *stdoutHandle()
{
    static FileHandle *h = standardHandle(1);
    return h;
}

// 0 means nothing was selected. Kept per thread, so redirecting one task's output leaves the
// others alone.
thread_local BPTR tInput = 0;
thread_local BPTR tOutput = 0;

// Each known mode asks for both directions first; openWithFallback narrows that when it is
// refused. -1 marks an unknown mode.
int openFlagsFor(LONG mode)
{
    switch (mode) {
    case MODE_OLDFILE:
        return O_RDWR;
    case MODE_NEWFILE:
        return O_RDWR | O_CREAT | O_TRUNC;
    case MODE_READWRITE:
        return O_RDWR | O_CREAT;
    default:
        return -1;
    }
}

// Opens read-write where allowed, else only in the direction the mode needs.
int openWithFallback(const std::string &path, LONG mode, int flags)
{
    // O_NONBLOCK keeps the open itself from waiting, for instance on a FIFO opened for reading
    // that has no writer yet. It is cleared below so that later reads and writes block as usual.
    int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == ETXTBSY || errno == EPERM)) {
        int saved = errno;
        // A write-protected file can thus still be read with MODE_OLDFILE, while the two other
        // modes give up reading instead. The creation and truncation flags are kept.
        int narrow = (flags & ~O_ACCMODE) | (mode == MODE_OLDFILE ? O_RDONLY : O_WRONLY);
        fd = ::open(path.c_str(), narrow | O_CLOEXEC | O_NONBLOCK, 0666);
        // When the narrower try is refused too, the first error is reported, since EROFS or
        // ETXTBSY says more than EACCES.
        if (fd < 0 && errno == EACCES)
            errno = saved;
    }
    if (fd >= 0) {
        int fl = ::fcntl(fd, F_GETFL);
        if (fl >= 0)
            ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    }
    return fd;
}

bool isStandard(FileHandle *h)
{
    return h == stdinHandle() || h == stdoutHandle();
}

} // namespace

// Every failure after a claim gives that claim back; on success it belongs to the handle until
// Close.
BPTR Open(CONST_STRPTR name, LONG mode)
{
    int flags = openFlagsFor(mode);
    if (flags < 0) {
        SetIoErr(ERROR_NOT_IMPLEMENTED);
        return 0;
    }
    if (!name) {
        SetIoErr(ERROR_OBJECT_NOT_FOUND);
        return 0;
    }
    auto path = dosPathToPosix(name);
    if (!path)
        return 0;
    const bool forWrite = mode != MODE_OLDFILE;
    // Only MODE_NEWFILE shuts others out, because it empties the file. MODE_READWRITE shares, as
    // MODE_OLDFILE does.
    const LONG access = mode == MODE_NEWFILE ? EXCLUSIVE_LOCK : SHARED_LOCK;

    // Claim an existing object before emptying it, so a locked file is never truncated.
    struct stat st;
    bool claimed = false;
    ObjectId id;
    if (::stat(path->c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            SetIoErr(ERROR_OBJECT_WRONG_TYPE);
            return 0;
        }
        id = ObjectId{st.st_dev, st.st_ino};
        if (!claim(id, access))
            return 0;
        claimed = true;
    }
    int fd = openWithFallback(*path, mode, flags);
    if (fd < 0) {
        // Saved first, because the calls below may change errno.
        int err = errno;
        if (claimed)
            release(id, access);
        failErrno(err, forWrite);
        return 0;
    }
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        if (claimed)
            release(id, access);
        SetIoErr(ERROR_OBJECT_WRONG_TYPE);
        return 0;
    }
    ObjectId real{st.st_dev, st.st_ino};
    // Ids are the same when neither is less than the other. They differ if the path was replaced
    // between stat and open; and a file created just now has no claim yet. In both cases the claim
    // must be taken on what the descriptor refers to, or Close would release the wrong object.
    if (!claimed || real < id || id < real) {
        if (claimed)
            release(id, access);
        if (!claim(real, access)) {
            ::close(fd);
            return 0;
        }
    }
    auto *h = new FileHandle;
    h->fd = fd;
    h->path = *path;
    h->id = real;
    h->registered = true;
    h->access = access;
    h->regular = S_ISREG(st.st_mode);
    return reinterpret_cast<BPTR>(h);
}

// Changes nothing on disk and takes no claim. The handle does not load what an existing file
// holds, so what is written to it becomes the whole new content.
BPTR OpenSafely(CONST_STRPTR name, SafeWriteKind kind)
{
    if (!name) {
        SetIoErr(ERROR_OBJECT_NOT_FOUND);
        return 0;
    }
    auto path = dosPathToPosix(name);
    if (!path)
        return 0;
    struct stat st;
    if (::stat(path->c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            SetIoErr(ERROR_OBJECT_WRONG_TYPE);
            return 0;
        }
        if (::access(path->c_str(), W_OK) != 0) {
            SetIoErr(ERROR_WRITE_PROTECTED);
            return 0;
        }
    } else if (errno != ENOENT) {
        // ENOENT is the normal case of a new file and passes; other errors stop here.
        failErrno(errno, false);
        return 0;
    }
    auto *h = new FileHandle;
    h->path = *path;
    h->safe = true;
    h->kind = kind;
    h->access = EXCLUSIVE_LOCK;
    return reinterpret_cast<BPTR>(h);
}

BPTR OpenRegularFile(CONST_STRPTR name)
{
    auto path = name ? dosPathToPosix(name) : std::nullopt;
    if (!path) {
        if (!name)
            SetIoErr(ERROR_OBJECT_NOT_FOUND);
        return 0;
    }
    // Asked before opening: opening a device may already do something.
    struct stat st;
    // A failed stat is let through, so that Open reports the reason.
    if (::stat(path->c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        SetIoErr(ERROR_OBJECT_WRONG_TYPE);
        return 0;
    }
    BPTR fh = Open(name, MODE_OLDFILE);
    if (fh && !handleOf(fh)->regular) { // replaced since it was asked
        // Closed before the error is set, because Close may set one of its own.
        Close(fh);
        SetIoErr(ERROR_OBJECT_WRONG_TYPE);
        return 0;
    }
    return fh;
}

std::optional<std::string> ReadRegularFile(CONST_STRPTR name, std::size_t limit)
{
    BPTR fh = OpenRegularFile(name);
    if (!fh)
        return std::nullopt;
    std::string text;
    char buf[8192];
    LONG n = 0;
    // One byte past the limit tells a file that is too large, whatever its size said.
    while (text.size() <= limit &&
           (n = Read(fh, buf, static_cast<LONG>(std::min(sizeof buf, limit + 1 - text.size())))) > 0)
        text.append(buf, static_cast<std::size_t>(n));
    // Read before Close can change it. With a limit of 100 the loop takes at most 101 bytes: 100
    // pass, 101 give ERROR_BUFFER_OVERFLOW.
    const LONG err = n < 0 ? IoErr() : text.size() > limit ? ERROR_BUFFER_OVERFLOW : 0;
    Close(fh);
    if (err) {
        SetIoErr(err);
        return std::nullopt;
    }
    return text;
}

// The handle is freed even when the result is DOSFALSE, so it must not be closed again. For a safe
// handle this is where the disk is written, so a full disk shows up only here.
LONG Close(BPTR file)
{
    FileHandle *h = handleOf(file);
    if (!h || isStandard(h))
        return DOSTRUE;
    LONG result = DOSTRUE;
    if (h->safe) {
        if (WriteFileSafely(h->path.c_str(), h->content, h->kind) != 0)
            result = DOSFALSE;
    } else {
        if (h->registered)
            release(h->id, h->access);
        // After EINTR Linux has already freed the descriptor, so it counts as closed.
        if (h->ownsFd && ::close(h->fd) != 0 && errno != EINTR) {
            failErrno(errno, true);
            result = DOSFALSE;
        }
    }
    // Input would otherwise go on handing out the freed handle.
    if (tInput == file)
        tInput = 0;
    if (tOutput == file)
        tOutput = 0;
    delete h;
    return result;
}

LONG Read(BPTR file, APTR buffer, LONG length)
{
    FileHandle *h = handleOf(file);
    if (!h || (!buffer && length > 0) || length < 0) {
        SetIoErr(h ? ERROR_BAD_NUMBER : ERROR_INVALID_LOCK);
        return -1;
    }
    auto *out = static_cast<char *>(buffer);
    if (h->safe) {
        std::size_t n = h->pos < h->content.size()
                            ? std::min(h->content.size() - h->pos, static_cast<std::size_t>(length))
                            : 0;
        std::memcpy(out, h->content.data() + h->pos, n);
        h->pos += n;
        return static_cast<LONG>(n);
    }
    LONG total = 0;
    // A regular file is read until the length is filled or the file ends, so a short count there
    // means the end or an error.
    while (total < length) {
        ssize_t n = ::read(h->fd, out + total, static_cast<std::size_t>(length - total));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failErrno(errno, false);
            // Bytes already read are not lost: an error after 300 of 1000 returns 300, with IoErr
            // set.
            return total > 0 ? total : -1;
        }
        if (n == 0)
            break;
        total += static_cast<LONG>(n);
        if (!h->regular)
            break; // a terminal or pipe gives what it has
    }
    return total;
}

LONG Write(BPTR file, CONST_APTR buffer, LONG length)
{
    FileHandle *h = handleOf(file);
    if (!h || (!buffer && length > 0) || length < 0) {
        SetIoErr(h ? ERROR_BAD_NUMBER : ERROR_INVALID_LOCK);
        return -1;
    }
    auto *in = static_cast<const std::byte *>(buffer);
    if (h->safe) {
        // Overwrites from the position and grows only as needed: 10 bytes of content, position 8
        // and length 5 give 13 bytes, with bytes 8 to 12 new.
        std::size_t end = h->pos + static_cast<std::size_t>(length);
        if (end > h->content.size())
            h->content.resize(end);
        std::copy(in, in + length, h->content.begin() + static_cast<std::ptrdiff_t>(h->pos));
        h->pos = end;
        return length;
    }
    LONG total = 0;
    while (total < length) {
        ssize_t n = ::write(h->fd, in + total, static_cast<std::size_t>(length - total));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failErrno(errno, true);
            // Unlike Read, an error gives -1 even if part was already written.
            return -1;
        }
        total += static_cast<LONG>(n);
    }
    return total;
}

// Returns the position before the move, not the new one.
LONG Seek(BPTR file, LONG position, LONG mode)
{
    FileHandle *h = handleOf(file);
    if (!h) {
        SetIoErr(ERROR_INVALID_LOCK);
        return -1;
    }
    if (h->safe) {
        long long base = mode == OFFSET_BEGINNING ? 0
                         : mode == OFFSET_CURRENT ? static_cast<long long>(h->pos)
                                                  : static_cast<long long>(h->content.size());
        // Computed in a wider type so the sum cannot overflow: 100 bytes of content, OFFSET_END
        // and -10 give 90. A safe handle cannot be moved past its end.
        long long to = base + position;
        if (mode < OFFSET_BEGINNING || mode > OFFSET_END || to < 0 ||
            to > static_cast<long long>(h->content.size())) {
            SetIoErr(ERROR_SEEK_ERROR);
            return -1;
        }
        LONG old = static_cast<LONG>(h->pos);
        h->pos = static_cast<std::size_t>(to);
        return old;
    }
    int whence = mode == OFFSET_BEGINNING ? SEEK_SET : mode == OFFSET_CURRENT ? SEEK_CUR : SEEK_END;
    if (mode < OFFSET_BEGINNING || mode > OFFSET_END) {
        SetIoErr(ERROR_SEEK_ERROR);
        return -1;
    }
    // A pipe or terminal fails here with ESPIPE, which becomes ERROR_SEEK_ERROR.
    off_t old = ::lseek(h->fd, 0, SEEK_CUR);
    if (old < 0 || ::lseek(h->fd, position, whence) < 0) {
        failErrno(errno, false);
        return -1;
    }
    if (old > std::numeric_limits<LONG>::max()) {
        SetIoErr(ERROR_SEEK_ERROR);
        return -1;
    }
    return static_cast<LONG>(old);
}

LONG Flush(BPTR file)
{
    // Writes go straight to the file; nothing is held back.
    if (!handleOf(file)) {
        SetIoErr(ERROR_INVALID_LOCK);
        return DOSFALSE;
    }
    return DOSTRUE;
}

// Returns 0 on success and -1 on failure; a null text counts as success.
LONG FPuts(BPTR file, CONST_STRPTR text)
{
    if (!text)
        return 0;
    LONG n = static_cast<LONG>(std::strlen(text));
    return Write(file, text, n) == n ? 0 : -1;
}

STRPTR FGets(BPTR file, STRPTR buffer, ULONG length)
{
    FileHandle *h = handleOf(file);
    if (!h || !buffer || length == 0)
        return nullptr;
    // One byte at a time, so nothing after the line is taken from a shared stream.
    ULONG n = 0;
    // Leaves room for the final zero: length 5 takes at most 4 characters, and the rest of a
    // longer line comes with the next call. The newline is kept.
    while (n + 1 < length) {
        char c;
        LONG got = Read(file, &c, 1);
        if (got <= 0)
            break;
        buffer[n++] = c;
        if (c == '\n')
            break;
    }
    buffer[n] = '\0';
    // A last line without a newline is still returned; null means nothing was read.
    return n > 0 ? buffer : nullptr;
}

LONG PutStr(CONST_STRPTR text)
{
    return FPuts(Output(), text);
}

BPTR Input()
{
    return tInput ? tInput : reinterpret_cast<BPTR>(stdinHandle());
}

BPTR Output()
{
    return tOutput ? tOutput : reinterpret_cast<BPTR>(stdoutHandle());
}

// Returns what Input gave before, so the caller can put it back later; 0 selects the standard
// stream again. The old handle is not closed.
BPTR SelectInput(BPTR file)
{
    BPTR old = Input();
    tInput = file;
    return old;
}

BPTR SelectOutput(BPTR file)
{
    BPTR old = Output();
    tOutput = file;
    return old;
}
