// `./run.sh FILE` as a user types it in a terminal: the script builds only what changed and
// starts the program where the user stands, so a relative file name is the user's file.
#include "support/process.h"
#include "support/sandbox.h"
#include "support/xdisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{

std::string readFile(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(RunScript, ARelativeFileNameIsTheFileWhereTheUserStands)
{
    Sandbox box("run-script");
    // The script and its helper in a tree of their own whose build is this one, so the
    // script's build step finds everything built.
    const fs::path tree = box.root() / "tree";
    fs::create_directories(tree / "tools");
    fs::copy_file(fs::path(QX_SOURCE_DIR) / "run.sh", tree / "run.sh");
    fs::copy_file(fs::path(QX_SOURCE_DIR) / "tools" / "setup.sh", tree / "tools" / "setup.sh");
    fs::create_directory_symlink(QX_BUILD_DIR, tree / "build");

    // The user's own folder, with a file of the same name in the tree that must not be taken.
    const fs::path home = box.root() / "home";
    fs::create_directories(home);
    std::ofstream(home / "notes.txt") << "first line\n";
    std::ofstream(tree / "notes.txt") << "the tree's file\n";

    auto wm = WindowManager::start();
    ASSERT_NE(wm, nullptr);
    std::map<std::string, std::string> env = box.env();
    env.insert({{"QT_QPA_PLATFORM", "xcb"}, {"LANG", "C.UTF-8"}, {"LC_ALL", ""}});
    Child started((tree / "run.sh").string(), {"notes.txt"}, env, home.string());
    const std::string win = visibleWindow(started, "^Quillax[, ]");
    ASSERT_FALSE(win.empty()) << started.finish(5s).err;

    // An edit saved with Ctrl+S lands in the user's file: the page holds it.
    xdotool({"windowactivate", "--sync", win});
    xdotool({"key", "--delay", "40", "ctrl+End"});
    xdotool({"type", "--delay", "30", "added"});
    xdotool({"key", "--delay", "40", "ctrl+s"});
    std::string saved;
    for (int i = 0; i < 200 && started.running(); ++i) {
        saved = readFile(home / "notes.txt");
        if (saved.find("added") != std::string::npos)
            break;
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(saved, "first line\nadded");
    EXPECT_EQ(readFile(tree / "notes.txt"), "the tree's file\n");
    started.interrupt();
    ChildResult r = started.finish(20s);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("requester:"), std::string::npos) << "nothing to say, no file not found: " << r.err;
}

} // namespace
