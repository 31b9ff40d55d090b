// The file of remembered window boxes (ENVARC:MUI/windows.cfg) as text: read only when it is a
// plain file of sensible size, written through the safe write of a user's file.
#pragma once

#include "exec/types.h"

#include <optional>
#include <string>

// Larger than any list of window boxes; a bigger file is not ours.
inline constexpr std::size_t muiWindowsFileLimit = 1 << 20;

// The file's text; nullopt when it is missing, not a plain file, unreadable or too large.
std::optional<std::string> muiReadWindowsFile();
// Replaces the file's text; 0, or the IoErr number with a line on stderr saying so.
LONG muiWriteWindowsFile(const std::string &text);
