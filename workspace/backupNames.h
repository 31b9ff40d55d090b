// The names of the timed backups: "<date>_<time>_<n>.BAK".
#pragma once

#include "exec/types.h"

#include <string>
#include <string_view>

// The name of a backup from the locale's date and time texts and the writer's counter. Every
// character that would make the name a path or break its form ('/', ':', '\\', '_', control
// characters) becomes '-', so no locale's format can place the file elsewhere.
std::string backupFileName(std::string_view date, std::string_view time, LONG counter);

// True when a drawer entry has the form backupFileName gives with a locale's date and time texts:
// a date of three numbers (or two beside a month's name), a time of hours and minutes (and
// seconds) joined as the locale joins them, each at most 64 bytes of digits, letters, spaces and
// "-.,+", then a decimal counter and ".BAK". Other files that end in ".BAK" are not backups.
bool isBackupFileName(std::string_view name);
