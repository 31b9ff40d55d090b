// The installed program as a desktop starts it: `cmake --install` into a fresh prefix, then the
// installed entry's Exec line run with a file, as a menu or a drop on the entry runs it.
#include "support/process.h"
#include "support/sandbox.h"
#include "support/xdisplay.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{

std::string readFile(const fs::path &p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string entryValue(const std::string &entry, const std::string &key)
{
    std::istringstream in(entry);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    return {};
}

// The arguments of an Exec value: quoted arguments with their backslash escapes undone (the
// file's string escapes first, then the quoting's), field codes left as they are.
std::vector<std::string> execArguments(const std::string &value)
{
    std::string unescaped;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == '\\')
            unescaped += '\\', ++i;
        else
            unescaped += value[i];
    }
    std::vector<std::string> args;
    std::string arg;
    bool quoted = false, any = false;
    for (std::size_t i = 0; i < unescaped.size(); ++i) {
        const char c = unescaped[i];
        if (quoted && c == '\\' && i + 1 < unescaped.size())
            arg += unescaped[++i];
        else if (c == '"')
            quoted = !quoted, any = true;
        else if (c == ' ' && !quoted) {
            if (any || !arg.empty())
                args.push_back(arg);
            arg.clear();
            any = false;
        } else
            arg += c;
    }
    if (any || !arg.empty())
        args.push_back(arg);
    return args;
}

TEST(Install, TheInstalledEntryStartsTheProgramFromItsDrawerWithTheDroppedFiles)
{
    Sandbox box("install");
    // A prefix with a space and a dollar in it, which the entry must quote.
    const fs::path prefix = box.root() / "my $apps";
    ChildResult installed =
        runChild(QX_CMAKE, {"--install", QX_BUILD_DIR, "--prefix", prefix.string()}, {}, "", 300s);
    ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;

    const fs::path drawer = prefix / "lib" / "quillax" / "Quillax_MOS";
    for (const char *sys : {"Quillax_MOS", "Quillax_OS4", "Quillax_AROS"}) {
        const fs::path d = prefix / "lib" / "quillax" / sys;
        EXPECT_EQ(::access((d / sys).c_str(), X_OK), 0) << sys;
        EXPECT_TRUE(fs::is_directory(d / "images")) << sys;
        EXPECT_TRUE(fs::is_directory(d / "Catalogs")) << sys;
    }
    EXPECT_EQ(fs::canonical(prefix / "bin" / "quillax"), fs::canonical(drawer / "Quillax_MOS"))
        << "the launcher on PATH";

    const std::string entry = readFile(prefix / "share" / "applications" / "quillax.desktop");
    ASSERT_FALSE(entry.empty());
    const std::string icon = entryValue(entry, "Icon");
    EXPECT_TRUE(fs::path(icon).is_absolute()) << icon;
    EXPECT_NE(readFile(icon).find("<svg"), std::string::npos) << "an icon of our own: " << icon;

    std::vector<std::string> args = execArguments(entryValue(entry, "Exec"));
    ASSERT_EQ(args.size(), 3u) << entryValue(entry, "Exec");
    EXPECT_EQ(args[0], (prefix / "bin" / "quillax").string()) << "absolute, so no PATH is needed";
    EXPECT_EQ(args[1], "--wb");
    ASSERT_EQ(args[2], "%F");

    const fs::path dropped = box.root() / "dropped.txt";
    std::ofstream(dropped) << "A file dropped on the menu entry.\n";
    const std::string program = args[0];
    args.erase(args.begin());
    args.back() = dropped.string();

    std::map<std::string, std::string> env = box.env();
    env["QUILLAX_PROGDIR"] = ""; // its own drawer, as installed
    env.insert({{"QT_QPA_PLATFORM", "xcb"}, {"LANG", "C.UTF-8"}, {"LC_ALL", ""}});
    Child started(program, args, env, "/");
    const std::string win = visibleWindow(started, "^Quillax[, ]");
    ASSERT_FALSE(win.empty()) << started.finish(5s).err;
    EXPECT_TRUE(fs::is_directory(drawer / "profiles")) << "it keeps its files in its installed drawer";
    started.interrupt();
    ChildResult r = started.finish(20s);
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

} // namespace
