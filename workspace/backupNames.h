// The names of the timed backups: "<date>_<time>_<n>.BAK".
#pragma once

#include "exec/types.h"

#include <string>
#include <string_view>

// The name of a backup from the locale's date and time texts and the writer's counter. Every
// character that would make the name a path or break its form ('/', ':', '\\', '_', control
// characters) becomes '-', so no locale's format can place the file elsewhere.
std::string backupFileName(std::string_view date, std::string_view time, LONG counter);

// True when a drawer entry has the form backupFileName gives: a date and a time that each hold
// a digit and no '_', '/' or control character, a decimal counter and ".BAK". Only such names
// are offered for recovery and deleted on quit; other files that end in ".BAK" are left alone.
bool isBackupFileName(std::string_view name);
