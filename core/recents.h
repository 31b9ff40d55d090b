// The recent-files file, "PROGDIR:recents.cfg", shared by every running instance.
//
// The file is plain 8-bit text, one full path per line, every line ending with LF, the newest
// path first. Readers take only LF-terminated lines: text after the last LF is ignored and an
// empty line is an empty entry. The text ends at its first NUL byte: a path can never hold
// one, so whatever follows a NUL in a damaged file is not read (and the next rewrite drops it).
//
// Every buffer and array these functions return is allocated with std::malloc; the caller
// frees the buffer, each line and the array with std::free.
#pragma once

#include "exec/types.h"

#include <functional>
#include <span>

inline constexpr CONST_STRPTR recentsFileName = "PROGDIR:recents.cfg";
// The most the readers take from the file.
inline constexpr LONG recentsMaxSize = 0x7FFFFF;
// The number of paths the register group keeps.
inline constexpr LONG recentsKept = 5;

// The file's text as a new NUL-terminated buffer; NULL when there is no file (the first start),
// it cannot be opened, or there is no memory.
STRPTR loadRecents();

// Copies of the buffer's LF-terminated lines, without their LF, in a NULL-terminated array;
// *count gets their number. A NULL buffer (or no memory for the array) gives NULL and 0.
STRPTR *convertRecents(CONST_STRPTR buffer, LONG *count);

// Frees what convertRecents returned with its count (each line, then the array); a line that
// got no memory is NULL, so the count, not the first NULL, tells where the array ends.
void freeRecents(STRPTR *lines, LONG count);

// 1 when a line of the buffer equals the path, 0 when none does, -1 when either is NULL.
LONG checkSamePath(CONST_STRPTR buffer, CONST_STRPTR path);

// Rewrites the file with the path first, then at most maximum - 1 lines of the buffer (NULL: no
// old lines). TRUE only when the whole new file was written; a failed write leaves the old file
// as it was (IoErr tells why). A path that is NULL, empty or holds an LF (it could not be read
// back as one line) writes nothing and gives FALSE.
BOOL writeNewRecentOn(CONST_STRPTR buffer, CONST_STRPTR path, LONG maximum);

// A file was opened or saved under the path: it goes first in the file unless the file holds it
// already. While the list is held, the paths wait and are written together when it is let go.
void noteRecent(CONST_STRPTR path);
// Holds the list while many files open at once (nested holds count); releaseRecents writes
// what was noted meanwhile, once, as noting each path in turn would have left it.
void holdRecents();
void releaseRecents();

// Shortens a path in place to a menu label of at most width characters and returns where the
// label starts within the text: a tail from a '/' when one is exactly width long, else the last
// width characters with "..." over their first three. Widths below 3 (only a damaged settings
// file has them) count as 3, so the dots always land inside the text. When the path is valid
// UTF-8 the dots also cover any continuation bytes after them, so no character is cut in half.
STRPTR convertStrToMenuLabel(STRPTR text, LONG width);

// The read loop of loadRecents: reads at the running offset into the buffer until it is full,
// a read gives 0 or less, or CTRL-C is pending; returns the number of bytes read.
LONG fillFromReads(std::span<char> buffer, const std::function<LONG(APTR, LONG)> &read);
