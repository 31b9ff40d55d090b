// Backup names on arbitrary bytes. The input is read as a drawer entry's name, and also split at
// its first NUL into a date and a time text as a locale might give them: the name built from
// those never holds '/' or ':', always ends in ".BAK", and counts as a backup whenever the date
// and the time each hold a digit.
#include "workspace/backupNames.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace
{

void check(bool ok)
{
    if (!ok)
        std::abort();
}

bool hasDigit(std::string_view s)
{
    return std::any_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    const bool ours = isBackupFileName(bytes);
    if (ours)
        check(bytes.size() > 4 && bytes.substr(bytes.size() - 4) == ".BAK" && bytes.find('/') == bytes.npos);

    const std::size_t nul = bytes.find('\0');
    const std::string_view date = bytes.substr(0, nul);
    const std::string_view time = nul == bytes.npos ? std::string_view() : bytes.substr(nul + 1);
    const LONG counter = size > 0 ? static_cast<LONG>(data[0]) * 1000 : 0;
    const std::string name = backupFileName(date, time, counter);
    check(name.find_first_of("/:") == std::string::npos);
    check(name.find('\0') == std::string::npos);
    check(name.size() > 4 && name.substr(name.size() - 4) == ".BAK");
    if (hasDigit(date) && hasDigit(time))
        check(isBackupFileName(name));
    return 0;
}
