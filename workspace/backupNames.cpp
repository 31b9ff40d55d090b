#include "workspace/backupNames.h"

#include <algorithm>
#include <vector>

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

bool isLetter(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || u >= 0x80;
}

// What a locale's date and time texts hold once the writer has made them safe: digits, words
// (month and day names, AM and PM, zone names; any script), and a few separators. Nothing a
// shell or a path gives a meaning to.
bool partByte(char c)
{
    return isDigit(c) || isLetter(c) || c == ' ' || c == '-' || c == '.' || c == ',' || c == '+';
}

// The longest date or time text taken: long enough for day and month names in any script.
constexpr std::size_t PART_MAX = 64;

struct Shape {
    std::vector<std::string_view> numbers; // the runs of digits, in order
    std::vector<std::string_view> between; // what stands between run i and run i+1
    bool word = false;                     // a run of two letters or more
};

bool shapeOf(std::string_view part, Shape &shape)
{
    if (part.empty() || part.size() > PART_MAX || !std::all_of(part.begin(), part.end(), partByte))
        return false;
    std::size_t letters = 0;
    std::size_t lastEnd = std::string_view::npos;
    for (std::size_t i = 0; i < part.size();) {
        if (!isDigit(part[i])) {
            letters = isLetter(part[i]) ? letters + 1 : 0;
            shape.word = shape.word || letters >= 2;
            ++i;
            continue;
        }
        letters = 0;
        std::size_t j = i;
        while (j < part.size() && isDigit(part[j]))
            ++j;
        if (j - i > 4)
            return false;
        if (lastEnd != std::string_view::npos)
            shape.between.push_back(part.substr(lastEnd, i - lastEnd));
        shape.numbers.push_back(part.substr(i, j - i));
        lastEnd = j;
        i = j;
    }
    return true;
}

// Day, month and year as numbers, or two of them beside a month's name.
bool goodDate(std::string_view part)
{
    if (part == "0")
        return true; // what the writer gives for a date it could not have
    Shape s;
    if (!shapeOf(part, s))
        return false;
    return s.numbers.size() == 3 || (s.numbers.size() == 2 && s.word);
}

// Hours and minutes (and seconds) of two digits at most, joined by what stood for ':' or a
// separator of the locale's own ('.', a unit sign); a zone offset may stand beside them.
bool goodTime(std::string_view part)
{
    if (part == "0")
        return true;
    Shape s;
    if (!shapeOf(part, s) || s.numbers.size() < 2 || s.numbers.size() > 4)
        return false;
    // Fields of two digits at most; four only for a zone's offset ("+0100").
    for (const std::string_view n : s.numbers) {
        const auto at = static_cast<std::size_t>(n.data() - part.data());
        const bool offset = n.size() == 4 && at > 0 && (part[at - 1] == '+' || part[at - 1] == '-');
        if (n.size() > 2 && !offset)
            return false;
    }
    for (std::size_t i = 0; i + 1 < s.numbers.size(); ++i) {
        const std::string_view sep = s.between[i];
        const bool joined = std::any_of(sep.begin(), sep.end(), [](char c) {
            return c == '-' || c == '.' || static_cast<unsigned char>(c) >= 0x80;
        });
        if (joined && s.numbers[i].size() <= 2 && s.numbers[i + 1].size() <= 2)
            return true;
    }
    return false;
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
    return goodDate(name.substr(0, middle)) && goodTime(name.substr(middle + 1));
}
