// Error numbers: errno to IoErr, and the texts Fault and PrintFault show.
#include "dos/dos.h"
#include "dos/dosinternal.h"

#include <cerrno>
#include <cstring>

namespace
{

// Turns errno values into DOS error codes, and those codes into text. After a failed system call,
// failErrno maps the number through a table and stores the result with SetIoErr; fail stores a
// code that is already in DOS terms. Fault and PrintFault both build on faultText, the first
// writing into the caller's buffer, the second to the current output stream. Both tables are
// constant and scanned from the top.
struct ErrnoEntry {
    int err;
    LONG code;
};

// EACCES and EPERM depend on the direction and are handled apart.
constexpr ErrnoEntry kErrnoTable[] = {
    {ENOENT, ERROR_OBJECT_NOT_FOUND},
    {ENOTDIR, ERROR_OBJECT_NOT_FOUND},
    {ELOOP, ERROR_OBJECT_NOT_FOUND},
    {ENAMETOOLONG, ERROR_INVALID_NAME},
    {EEXIST, ERROR_OBJECT_EXISTS},
    {EISDIR, ERROR_OBJECT_WRONG_TYPE},
    {ENOTEMPTY, ERROR_DIRECTORY_NOT_EMPTY},
    {EBUSY, ERROR_OBJECT_IN_USE},
    {ETXTBSY, ERROR_OBJECT_IN_USE},
    {ENOSPC, ERROR_DISK_FULL},
    {EDQUOT, ERROR_DISK_FULL},
    {EFBIG, ERROR_DISK_FULL},
    {ENOMEM, ERROR_NO_FREE_STORE},
    {EROFS, ERROR_WRITE_PROTECTED},
    {EXDEV, ERROR_NOT_IMPLEMENTED},
    {ENODEV, ERROR_DEVICE_NOT_MOUNTED},
    {ENXIO, ERROR_DEVICE_NOT_MOUNTED},
    {ENOMEDIUM, ERROR_DEVICE_NOT_MOUNTED},
    {ESPIPE, ERROR_SEEK_ERROR},
    {EINVAL, ERROR_SEEK_ERROR},
    {EBADF, ERROR_INVALID_LOCK},
    {EMFILE, ERROR_NO_FREE_STORE},
    {ENFILE, ERROR_NO_FREE_STORE},
    {EINTR, ERROR_BREAK},
    {EOVERFLOW, ERROR_SEEK_ERROR},
    {ENOSYS, ERROR_NOT_IMPLEMENTED},
    {EOPNOTSUPP, ERROR_NOT_IMPLEMENTED},
    {EIO, ERROR_DEVICE_NOT_MOUNTED}, // the device failed under us
};

struct FaultEntry {
    LONG code;
    const char *text;
};

constexpr FaultEntry kFaultTable[] = {
    {ERROR_NO_FREE_STORE, "not enough memory"},
    {ERROR_KEY_NEEDS_ARG, "keyword needs an argument"},
    {ERROR_BAD_NUMBER, "bad number"},
    {ERROR_REQUIRED_ARG_MISSING, "required argument missing"},
    {ERROR_BAD_TEMPLATE, "bad argument template"},
    {ERROR_TOO_MANY_ARGS, "wrong number of arguments"},
    {ERROR_UNMATCHED_QUOTES, "unmatched quotes"},
    {ERROR_LINE_TOO_LONG, "line or name too long"},
    {ERROR_OBJECT_IN_USE, "object is in use"},
    {ERROR_OBJECT_NOT_FOUND, "object not found"},
    {ERROR_DEVICE_NOT_MOUNTED, "device not mounted or not working"},
    {ERROR_DISK_FULL, "disk full"},
    {ERROR_WRITE_PROTECTED, "object is write protected"},
    {ERROR_READ_PROTECTED, "object is read protected"},
    {ERROR_NO_MORE_ENTRIES, "no more entries in directory"},
    {ERROR_OBJECT_EXISTS, "object already exists"},
    {ERROR_OBJECT_WRONG_TYPE, "object is of the wrong type"},
    {ERROR_DIRECTORY_NOT_EMPTY, "directory not empty"},
    {ERROR_INVALID_NAME, "invalid name"},
    {ERROR_INVALID_LOCK, "invalid lock or handle"},
    {ERROR_SEEK_ERROR, "seek error"},
    {ERROR_NOT_IMPLEMENTED, "action not supported"},
    {ERROR_BUFFER_OVERFLOW, "buffer overflow"},
    {ERROR_BREAK, "interrupted"},
    {ERROR_TASK_TABLE_FULL, "no more processes can be started"},
};

} // namespace

// The direction matters only for a refused access: EACCES gives ERROR_WRITE_PROTECTED when writing
// and ERROR_READ_PROTECTED when reading. Other numbers give the same code both ways.
LONG ioErrFromErrno(int err, bool forWrite)
{
    if (err == EACCES || err == EPERM)
        return forWrite ? ERROR_WRITE_PROTECTED : ERROR_READ_PROTECTED;
    for (const auto &e : kErrnoTable)
        if (e.err == err)
            return e.code;
    // An errno without a row in the table, 0 included, ends up here.
    return ERROR_NOT_IMPLEMENTED;
}

namespace dosimpl
{

// Takes the number as an argument instead of reading errno, so a caller can save it before a
// cleanup call changes it, as Open does.
LONG failErrno(int err, bool forWrite)
{
    LONG code = ioErrFromErrno(err, forWrite);
    SetIoErr(code);
    return code;
}

LONG fail(LONG code)
{
    SetIoErr(code);
    return code;
}

} // namespace dosimpl

// Code 0 gives an empty text. A code without a row is still shown, by its number.
std::string faultText(LONG code)
{
    if (code == 0)
        return {};
    for (const auto &e : kFaultTable)
        if (e.code == code)
            return e.text;
    return "Error " + std::to_string(code);
}

LONG Fault(LONG code, CONST_STRPTR header, STRPTR buffer, LONG length)
{
    if (!buffer || length <= 0)
        return 0;
    std::string text = faultText(code);
    if (header && *header)
        text = std::string(header) + ": " + text;
    // One byte is kept for the final zero: with length 10, "object not found" becomes "object no"
    // and 9 is returned.
    std::size_t n = std::min(text.size(), static_cast<std::size_t>(length - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<LONG>(n);
}

LONG PrintFault(LONG code, CONST_STRPTR header)
{
    std::string text = faultText(code);
    if (header && *header)
        text = std::string(header) + ": " + text;
    text += '\n';
    BPTR out = Output();
    LONG n = Write(out, text.data(), static_cast<LONG>(text.size()));
    Flush(out);
    SetIoErr(code); // printing leaves the error for the caller to read again
    // A short or failed write gives DOSFALSE; the count includes the newline added above.
    return n == static_cast<LONG>(text.size()) ? DOSTRUE : DOSFALSE;
}
