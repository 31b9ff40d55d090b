/*
 * Turns the text of a fake platform description into lists of libraries, copies, refused classes
 * and bad lines, and answers questions from them. fakePlatform reads the file on first use and
 * keeps the result for the rest of the run, while parseFakePlatform works on the text it is given
 * and keeps no state.
 */
#include "system/system.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

namespace
{
// Reads "50" as 50 and 0, and "21.6000" as 21 and 6000. An empty half or a second dot fails, and
// the limit of six digits keeps std::stoi from overflowing. The outputs are untouched on failure.
bool parseVersion(const std::string &word, int &version, int &revision)
{
    std::size_t dot = word.find('.');
    std::string v = word.substr(0, dot);
    std::string r = dot == std::string::npos ? "0" : word.substr(dot + 1);
    if (v.empty() || r.empty() || v.size() > 6 || r.size() > 6)
        return false;
    for (char c : v + r)
        if (c < '0' || c > '9')
            return false;
    version = std::stoi(v);
    revision = std::stoi(r);
    return true;
}
} // namespace

FakePlatform parseFakePlatform(const std::string &text)
{
    FakePlatform fp;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (std::size_t hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::string a, b, c, extra;
        words >> a >> b >> c >> extra;
        if (a.empty())
            continue;
        int version = 0, revision = 0;
        bool ok = true;
        if (a == "class") {
            int n = 0;
            // Accepts "class 3 fails". The number goes through parseVersion, so a revision other
            // than 0 has to be turned away here, as does ordinal 0.
            ok = c == "fails" && extra.empty() && parseVersion(b, n, revision) && revision == 0 && n > 0;
            if (ok)
                fp.failingCustomClasses.push_back(static_cast<ULONG>(n));
        } else if (b == "missing" && c.empty()) {
            fp.libraries.push_back({a, true, -1, -1});
        } else if (!b.empty() && c.empty() && parseVersion(b, version, revision)) {
            // A ':' or '/' marks a path, hence a separate copy; a bare name changes the library
            // itself.
            if (a.find(':') != std::string::npos || a.find('/') != std::string::npos)
                fp.copies.push_back({a, version, revision});
            else
                fp.libraries.push_back({a, false, version, revision});
        } else {
            ok = false;
        }
        if (!ok)
            fp.errors.push_back(line);
    }
    return fp;
}

const FakePlatform &fakePlatform()
{
    static const FakePlatform fp = [] {
        const char *file = std::getenv("QUILLAX_FAKE_PLATFORM");
        if (!file || !*file)
            return FakePlatform{};
        std::ifstream in(file, std::ios::binary);
        if (!in)
            return FakePlatform{{}, {}, {}, {std::string("cannot read ") + file}};
        std::ostringstream all;
        all << in.rdbuf();
        return parseFakePlatform(all.str());
    }();
    return fp;
}

bool customClassRefused(ULONG ordinal)
{
    for (ULONG n : fakePlatform().failingCustomClasses)
        if (n == ordinal)
            return true;
    return false;
}
