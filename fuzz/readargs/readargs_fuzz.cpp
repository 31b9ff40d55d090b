// ReadArgs on any template and line: the first line of the input is the template, the rest
// the arguments. Also checks that any argv comes back word for word through argStrFromArgv.
#include "dos/rdargs.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <strings.h>
#include <vector>

namespace
{

void parseLine(const std::string &tmpl, const std::string &line)
{
    // One slot per template item, however many the template holds.
    std::vector<IPTR> array(std::count(tmpl.begin(), tmpl.end(), ',') + 1);
    RDArgs rd;
    rd.RDA_Source.CS_Buffer = line.c_str();
    rd.RDA_Source.CS_Length = static_cast<LONG>(line.size());
    rd.RDA_Flags = RDAF_NOPROMPT;
    if (ReadArgs(tmpl.c_str(), array.data(), &rd))
        FreeArgs(&rd);
}

void roundTrip(std::string_view data)
{
    // NUL-separated words; none may read as the keyword or a lone "?".
    std::vector<std::string> words{"prog"};
    std::size_t pos = 0;
    while (pos <= data.size()) {
        std::size_t end = data.find('\0', pos);
        if (end == std::string_view::npos)
            end = data.size();
        words.emplace_back(data.substr(pos, end - pos));
        pos = end + 1;
    }
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string &w = words[i];
        if (w.size() >= 5 && strncasecmp(w.c_str(), "WORDS", 5) == 0)
            return;
        if (w.find('?') != std::string::npos)
            return;
    }
    std::vector<const char *> argv;
    for (const auto &w : words)
        argv.push_back(w.c_str());
    std::string line = argStrFromArgv(static_cast<int>(argv.size()), argv.data());
    IPTR array[1] = {};
    RDArgs rd;
    rd.RDA_Source.CS_Buffer = line.c_str();
    rd.RDA_Source.CS_Length = static_cast<LONG>(line.size());
    rd.RDA_Flags = RDAF_NOPROMPT;
    if (!ReadArgs("WORDS/M", array, &rd))
        std::abort();
    auto **got = reinterpret_cast<char **>(array[0]);
    for (std::size_t i = 1; i < words.size(); ++i)
        if (!got || !got[i - 1] || words[i] != got[i - 1])
            std::abort();
    if (got && got[words.size() - 1])
        std::abort();
    FreeArgs(&rd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::string_view in(reinterpret_cast<const char *>(data), size);
    std::size_t nl = in.find('\n');
    std::string tmpl(in.substr(0, nl));
    if (tmpl.find('\0') != std::string::npos)
        tmpl.resize(tmpl.find('\0'));
    std::string line = nl == std::string_view::npos ? std::string() : std::string(in.substr(nl + 1));
    parseLine(tmpl, line);
    roundTrip(line);
    return 0;
}
