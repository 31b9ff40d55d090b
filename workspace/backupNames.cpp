#include "workspace/backupNames.h"

#include <algorithm>

namespace
{

constexpr std::string_view SUFFIX = ".BAK";

bool unsafe(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return c == '/' || c == ':' || c == '\\' || c == '_' || u < 0x20 || u == 0x7F;
}

void appendPart(std::string &out, std::string_view part)
{
    if (part.empty()) {
        out += '0';
        return;
    }
    for (char c : part)
        out += unsafe(c) ? '-' : c;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool goodPart(std::string_view part)
{
    return !part.empty() && std::any_of(part.begin(), part.end(), isDigit) &&
           std::none_of(part.begin(), part.end(), unsafe);
}

} // namespace

std::string backupFileName(std::string_view date, std::string_view time, LONG counter)
{
    std::string name;
    name.reserve(date.size() + time.size() + 16);
    appendPart(name, date);
    name += '_';
    appendPart(name, time);
    name += '_';
    name += std::to_string(counter < 0 ? 0 : counter);
    name += SUFFIX;
    return name;
}

bool isBackupFileName(std::string_view name)
{
    if (name.size() <= SUFFIX.size() || name.substr(name.size() - SUFFIX.size()) != SUFFIX)
        return false;
    name.remove_suffix(SUFFIX.size());
    const std::size_t last = name.rfind('_');
    if (last == std::string_view::npos)
        return false;
    const std::string_view counter = name.substr(last + 1);
    if (counter.empty() || counter.size() > 10 || !std::all_of(counter.begin(), counter.end(), isDigit) ||
        (counter.size() > 1 && counter[0] == '0'))
        return false;
    name = name.substr(0, last);
    const std::size_t middle = name.find('_');
    if (middle == std::string_view::npos)
        return false;
    return goodPart(name.substr(0, middle)) && goodPart(name.substr(middle + 1));
}
