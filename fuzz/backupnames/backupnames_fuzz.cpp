// Backup names on arbitrary bytes. The input is read as a drawer entry's name, and also split at
// its first NUL into a date and a time text as a locale might give them: the name built from
// those never holds '/' or ':' and always ends in ".BAK"; a name taken as a backup holds nothing
// a shell or a path gives a meaning to, and is the name the writer builds from its own date and
// time; dates and times of the usual numeric forms always make a backup's name.
#include "workspace/backupNames.h"

#include <cstdint>
#include <cstdio>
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

bool safeByte(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           c == ' ' || c == '-' || c == '.' || c == ',' || c == '+' || c == '_';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    if (isBackupFileName(bytes)) {
        check(bytes.size() > 4 && bytes.size() <= 160 && bytes.substr(bytes.size() - 4) == ".BAK");
        const std::string_view stem = bytes.substr(0, bytes.size() - 4);
        for (char c : stem)
            check(safeByte(c));
        const std::size_t first = stem.find('_'), last = stem.rfind('_');
        check(first != last);
        const std::string_view date = stem.substr(0, first), time = stem.substr(first + 1, last - first - 1);
        check(backupFileName(date, time, 7) == std::string(date) + "_" + std::string(time) + "_7.BAK");
    }

    const std::size_t nul = bytes.find('\0');
    const std::string_view date = bytes.substr(0, nul);
    const std::string_view time = nul == bytes.npos ? std::string_view() : bytes.substr(nul + 1);
    const LONG counter = size > 0 ? static_cast<LONG>(data[0]) * 1000 : 0;
    const std::string name = backupFileName(date, time, counter);
    check(name.find_first_of("/:") == std::string::npos);
    check(name.find('\0') == std::string::npos);
    check(name.size() > 4 && name.substr(name.size() - 4) == ".BAK");

    if (size >= 6) {
        char d[32], t[32];
        std::snprintf(d, sizeof d, "%02u.%02u.%04u", data[0] % 31 + 1u, data[1] % 12 + 1u, 1978u + data[2]);
        std::snprintf(t, sizeof t, "%02u:%02u:%02u", data[3] % 24u, data[4] % 60u, data[5] % 60u);
        check(isBackupFileName(backupFileName(d, t, counter)));
    }
    return 0;
}
