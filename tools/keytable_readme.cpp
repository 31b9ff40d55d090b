// Prints the README's keyboard section, generated from the program's key table.
//   keytable_readme                 print the section as Markdown
//   keytable_readme --update FILE   rewrite the section of FILE (between its marker lines)
#include "devices/keytable.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

namespace
{

// Checks the program's key table and turns it into Markdown, which goes to standard output or
// replaces a section of an existing file. The text lookup is registered before the table is built,
// and a table with problems ends the run before either output. The exit status is 0 on success, 1
// on a failure and 2 on wrong arguments.
struct BuiltinText {
    long id;
    const char *text;
    unsigned long length;
};
constexpr BuiltinText builtinTexts[] = {
#include "core/loc_strings.inc"
};

// Scans linearly, so the first row with the id wins; an unknown number gives an empty string,
// never null.
const char *builtinText(long number)
{
    for (const BuiltinText &t : builtinTexts)
        if (t.id == number)
            return t.text;
    return "";
}

int update(const std::string &path, const std::string &section)
{
    // Binary mode here and on writing keeps the file's line ends as they are.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "keytable_readme: cannot read " << path << "\n";
        return 1;
    }
    std::stringstream buf;
    buf << in.rdbuf();
    in.close();
    const std::string readme = buf.str();
    const auto updated = keytable::replaceReadmeKeysSection(readme, section);
    if (!updated) {
        std::cerr << "keytable_readme: " << path << " has no lines " << keytable::readmeBeginMarker << " and "
                  << keytable::readmeEndMarker << "; add them where the keyboard section goes\n";
        return 1;
    }
    // An up-to-date file is not written at all, so its modification time stays.
    if (*updated == readme)
        return 0;
    // Write beside the file and rename over it, so a failed write leaves the README as it was.
    const std::string tmp = path + ".keys.tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << *updated;
        // Pushes out buffered bytes so that the check below sees a failed write; the scope's end
        // closes the file before the rename.
        out.flush();
        if (!out) {
            std::cerr << "keytable_readme: cannot write " << tmp << "\n";
            std::remove(tmp.c_str());
            return 1;
        }
    }
    std::error_code ec;
    // The error_code overload reports a failure here instead of throwing.
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        std::cerr << "keytable_readme: cannot replace " << path << ": " << ec.message() << "\n";
        std::remove(tmp.c_str());
        return 1;
    }
    std::cout << "keytable_readme: updated the keyboard section of " << path << "\n";
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    keytable::registerCatalogLookup(builtinText);
    const keytable::KeyTable table = keytable::programKeyTable();
    const auto problems = keytable::tableProblems(table);
    for (const std::string &p : problems)
        std::cerr << "keytable_readme: " << p << "\n";
    if (!problems.empty())
        return 1;
    const std::string section = keytable::readmeKeysMarkdown(table);
    // With --update but no file argc is 2, so control falls through to the usage text.
    if (argc == 3 && std::string_view(argv[1]) == "--update")
        return update(argv[2], section);
    if (argc != 1) {
        std::cerr << "usage: keytable_readme [--update README.md]\n";
        return 2;
    }
    std::cout << section;
    return std::cout.good() ? 0 : 1;
}
