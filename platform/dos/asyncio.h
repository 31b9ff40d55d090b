// asyncio.library: buffered file access for large reads and writes.
//
// Each file has one buffer of the size asked for. Its memory is reserved from the kernel and
// costs nothing until bytes pass through it, so a 16 MB buffer per file is cheap; a request at
// least as large as the buffer (or 64 KB) skips the buffer. A write-mode file is opened the way
// DOS Open(MODE_NEWFILE) opens it: created or emptied, written in place.
#pragma once

#include "exec/types.h"

struct AsyncFile;

// Access modes.
inline constexpr LONG MODE_READ = 0;   // an existing file
inline constexpr LONG MODE_WRITE = 1;  // created or emptied
inline constexpr LONG MODE_APPEND = 2; // created when missing; writing starts at its end

// SeekAsync modes.
inline constexpr LONG MODE_START = -1;
inline constexpr LONG MODE_CURRENT = 0;
inline constexpr LONG MODE_END = 1;

// NULL with IoErr when the file cannot be opened, the mode is unknown (ERROR_BAD_NUMBER) or the
// buffer cannot be had (ERROR_NO_FREE_STORE). Buffers below 1 KB are made 1 KB.
AsyncFile *OpenAsync(CONST_STRPTR name, LONG accessMode, LONG bufferSize);
// Writes what is buffered and closes; 0, or -1 with IoErr when a write or the close failed.
// NULL is allowed.
LONG CloseAsync(AsyncFile *file);
// Bytes read, 0 at the end of the file, -1 with IoErr.
LONG ReadAsync(AsyncFile *file, APTR buffer, LONG numBytes);
// numBytes, or -1 with IoErr.
LONG WriteAsync(AsyncFile *file, CONST_APTR buffer, LONG numBytes);
// The next byte (0-255), -1 at the end or on error.
LONG ReadCharAsync(AsyncFile *file);
// 1, or -1 with IoErr.
LONG WriteCharAsync(AsyncFile *file, UBYTE ch);
// The position before the move, -1 with IoErr.
LONG SeekAsync(AsyncFile *file, LONG position, LONG mode);
