// asyncio.library over DOS file handles with one buffer per file.
#include "dos/asyncio.h"
#include "dos/dos.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <sys/mman.h>

// Puts one private buffer between callers and a DOS file handle, so that many small reads or
// writes become few large ones. OpenAsync makes the AsyncFile the other calls work on; CloseAsync
// writes what is still buffered and frees it. The meaning of pos and len follows the mode: a
// reader consumes buf from pos to len and refills it once empty, while a writer appends at len
// until flush empties it. SeekAsync brings the handle's position back in step with the buffer
// before moving.
struct AsyncFile {
    BPTR fh = 0;
    LONG mode = MODE_READ;
    std::byte *buf = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0; // reading: the next unread byte of buf
    std::size_t len = 0; // reading: bytes in buf; writing: bytes waiting to be written
};

namespace
{

constexpr std::size_t kMinBuffer = 1024;
constexpr std::size_t kDirect = 64 * 1024;

LONG failWith(LONG code)
{
    SetIoErr(code);
    return -1;
}

// Requests this large gain nothing from the buffer.
std::size_t directFrom(const AsyncFile *f)
{
    // The smaller limit wins: a 16 MB buffer still lets a 65536-byte request pass straight
    // through. The result is at least 1024, so a zero-length write never takes the direct path.
    return std::min(f->size, kDirect);
}

bool flush(AsyncFile *f)
{
    // In read mode len counts bytes that came from the file, so they must not be written back.
    if (f->mode == MODE_READ || f->len == 0)
        return true;
    LONG n = static_cast<LONG>(f->len);
    // Cleared before the write, so a block that fails is dropped and a later flush does not send
    // it again.
    f->len = 0;
    return Write(f->fh, f->buf, n) == n;
}

} // namespace

AsyncFile *OpenAsync(CONST_STRPTR name, LONG accessMode, LONG bufferSize)
{
    LONG dosMode;
    switch (accessMode) {
    case MODE_READ:
        dosMode = MODE_OLDFILE;
        break;
    case MODE_WRITE:
        dosMode = MODE_NEWFILE;
        break;
    case MODE_APPEND:
        dosMode = MODE_READWRITE;
        break;
    default:
        SetIoErr(ERROR_BAD_NUMBER);
        return nullptr;
    }
    // The buffer comes first, so a file is never emptied for a write that cannot happen.
    std::size_t size = std::max<std::size_t>(bufferSize > 0 ? std::size_t(bufferSize) : 0, kMinBuffer);
    void *mem =
        ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mem == MAP_FAILED) {
        SetIoErr(ERROR_NO_FREE_STORE);
        return nullptr;
    }
    auto *f = new (std::nothrow) AsyncFile;
    if (!f) {
        ::munmap(mem, size);
        SetIoErr(ERROR_NO_FREE_STORE);
        return nullptr;
    }
    f->buf = static_cast<std::byte *>(mem);
    f->size = size;
    f->mode = accessMode;
    f->fh = Open(name, dosMode);
    if (f->fh && accessMode == MODE_APPEND && Seek(f->fh, 0, OFFSET_END) == -1) {
        // The seek's error is kept across Close, which can set its own; the zeroed handle then
        // takes the same cleanup as a failed Open.
        LONG err = IoErr();
        Close(f->fh);
        f->fh = 0;
        SetIoErr(err);
    }
    if (!f->fh) {
        ::munmap(mem, size);
        delete f;
        return nullptr;
    }
    return f;
}

LONG CloseAsync(AsyncFile *file)
{
    if (!file)
        return 0;
    LONG result = 0;
    LONG err = 0;
    // A failed flush does not stop the close: the handle, mapping and struct are released either
    // way, so the file must not be used again even after -1. The first error is the one reported.
    if (!flush(file)) {
        result = -1;
        err = IoErr();
    }
    if (Close(file->fh) == DOSFALSE && result == 0) {
        result = -1;
        err = IoErr();
    }
    ::munmap(file->buf, file->size);
    delete file;
    if (result)
        SetIoErr(err);
    return result;
}

LONG ReadAsync(AsyncFile *file, APTR buffer, LONG numBytes)
{
    if (!file)
        return failWith(ERROR_INVALID_LOCK);
    if (file->mode != MODE_READ || numBytes < 0 || (!buffer && numBytes > 0))
        return failWith(ERROR_BAD_NUMBER);
    auto *out = static_cast<std::byte *>(buffer);
    LONG total = 0;
    while (total < numBytes) {
        if (file->pos < file->len) {
            std::size_t k = std::min<std::size_t>(file->len - file->pos, std::size_t(numBytes - total));
            std::memcpy(out + total, file->buf + file->pos, k);
            file->pos += k;
            total += static_cast<LONG>(k);
            continue;
        }
        const LONG want = numBytes - total;
        // Reached only once the buffer is used up, so a direct read continues at the right place.
        // With a 1024-byte buffer holding 100 unread bytes, a request for 1500 copies 100 and
        // reads 1400 directly.
        if (std::size_t(want) >= directFrom(file)) {
            LONG got = Read(file->fh, out + total, want);
            if (got < 0)
                return total > 0 ? total : -1;
            total += got;
            break; // a file gives all that was asked unless it ended
        }
        LONG got = Read(file->fh, file->buf, static_cast<LONG>(file->size));
        if (got < 0)
            return total > 0 ? total : -1;
        if (got == 0)
            break;
        file->pos = 0;
        file->len = std::size_t(got);
    }
    return total;
}

LONG WriteAsync(AsyncFile *file, CONST_APTR buffer, LONG numBytes)
{
    if (!file)
        return failWith(ERROR_INVALID_LOCK);
    if (file->mode == MODE_READ || numBytes < 0 || (!buffer && numBytes > 0))
        return failWith(ERROR_BAD_NUMBER);
    auto *in = static_cast<const std::byte *>(buffer);
    if (std::size_t(numBytes) >= directFrom(file)) {
        // Earlier buffered bytes go out first, or this block would land ahead of them in the file.
        if (!flush(file) || Write(file->fh, in, numBytes) != numBytes)
            return -1;
        return numBytes;
    }
    LONG done = 0;
    while (done < numBytes) {
        // A full buffer is written only when more bytes need room. With 1000 of 1024 bytes used,
        // adding 100 copies 24, flushes, then stores 76.
        if (file->len == file->size && !flush(file))
            return -1;
        std::size_t k = std::min<std::size_t>(file->size - file->len, std::size_t(numBytes - done));
        std::memcpy(file->buf + file->len, in + done, k);
        file->len += k;
        done += static_cast<LONG>(k);
    }
    return numBytes;
}

LONG ReadCharAsync(AsyncFile *file)
{
    UBYTE c;
    // The byte is unsigned, so 255 stays distinct from the -1 for end or error.
    return ReadAsync(file, &c, 1) == 1 ? LONG(c) : -1;
}

LONG WriteCharAsync(AsyncFile *file, UBYTE ch)
{
    return WriteAsync(file, &ch, 1) == 1 ? 1 : -1;
}

LONG SeekAsync(AsyncFile *file, LONG position, LONG mode)
{
    if (!file)
        return failWith(ERROR_INVALID_LOCK);
    if (mode != MODE_START && mode != MODE_CURRENT && mode != MODE_END)
        return failWith(ERROR_SEEK_ERROR);
    if (!flush(file))
        return -1;
    LONG here = Seek(file->fh, 0, OFFSET_CURRENT);
    if (here == -1)
        return -1;
    // Bytes read ahead into the buffer are not yet the caller's.
    LONG logical = here - static_cast<LONG>(file->len - file->pos);
    const LONG dosMode = mode == MODE_START     ? OFFSET_BEGINNING
                         : mode == MODE_CURRENT ? OFFSET_CURRENT
                                                : OFFSET_END;
    if (mode == MODE_CURRENT) {
        // The handle stands past the read-ahead, so it first returns to the caller's own position.
        // With the handle at 1024 and 924 bytes unread, a move of +10 starts from 100 and ends at
        // 110.
        if (Seek(file->fh, logical, OFFSET_BEGINNING) == -1)
            return -1;
    }
    if (Seek(file->fh, position, dosMode) == -1) {
        // The buffer is still intact here, so putting the handle back lets reading go on as if no
        // seek had been tried.
        Seek(file->fh, here, OFFSET_BEGINNING);
        return -1;
    }
    file->pos = file->len = 0;
    return logical;
}
