// The error numbers IoErr reports. The file-system ones keep the system's numbers because
// programs compare them; the rest are this platform's own.
#pragma once

#include "exec/types.h"

inline constexpr LONG ERROR_NO_FREE_STORE = 103;

// Command-line parsing.
inline constexpr LONG ERROR_KEY_NEEDS_ARG = 114;
inline constexpr LONG ERROR_BAD_NUMBER = 115;
inline constexpr LONG ERROR_REQUIRED_ARG_MISSING = 116;
inline constexpr LONG ERROR_BAD_TEMPLATE = 117;
inline constexpr LONG ERROR_TOO_MANY_ARGS = 118;
inline constexpr LONG ERROR_UNMATCHED_QUOTES = 119;
inline constexpr LONG ERROR_LINE_TOO_LONG = 120;

// Files, locks and devices.
inline constexpr LONG ERROR_OBJECT_IN_USE = 202;
inline constexpr LONG ERROR_OBJECT_NOT_FOUND = 205;
inline constexpr LONG ERROR_DEVICE_NOT_MOUNTED = 218;
inline constexpr LONG ERROR_DISK_FULL = 221;
inline constexpr LONG ERROR_WRITE_PROTECTED = 223;
inline constexpr LONG ERROR_READ_PROTECTED = 224;
inline constexpr LONG ERROR_NO_MORE_ENTRIES = 232;

inline constexpr LONG ERROR_OBJECT_EXISTS = 250;
inline constexpr LONG ERROR_OBJECT_WRONG_TYPE = 251; // a file where a drawer is needed, or the reverse
inline constexpr LONG ERROR_DIRECTORY_NOT_EMPTY = 252;
inline constexpr LONG ERROR_INVALID_NAME = 253; // too long for its buffer, or not a valid name
inline constexpr LONG ERROR_INVALID_LOCK = 254;
inline constexpr LONG ERROR_SEEK_ERROR = 255;
inline constexpr LONG ERROR_NOT_IMPLEMENTED = 256;
inline constexpr LONG ERROR_BUFFER_OVERFLOW = 257;
inline constexpr LONG ERROR_BREAK = 258;           // stopped by CTRL-C
inline constexpr LONG ERROR_TASK_TABLE_FULL = 259; // a process could not be started
