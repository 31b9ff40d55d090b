// The main window's place and size on a virtual X display: its first size, where it comes back
// after iconifying (under a real window manager), and its place at the next start.
#include "support/process.h"
#include "support/sandbox.h"
#include "support/xdisplay.h"
#include "workspace/mgroup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{

const char *const MainTitle = "^Quillax[, ]";

class Geometries : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        box = std::make_unique<Sandbox>("geom");
        root = box->root();
    }
    void TearDown() override { box.reset(); }

    std::map<std::string, std::string> env() const
    {
        std::map<std::string, std::string> e = box->env();
        e.insert({{"QT_QPA_PLATFORM", "xcb"}, {"LANG", "C.UTF-8"}, {"LC_ALL", ""}});
        return e;
    }

    // Ends the program as a user in a terminal ends it; it must end well.
    static void quit(Child &program)
    {
        program.interrupt();
        ChildResult r = program.finish(20s);
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }

    std::string kept() const
    {
        std::ifstream in(root / "envarc" / "MUI" / "windows.cfg");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::unique_ptr<Sandbox> box;
    fs::path root;
};

TEST_F(Geometries, TheMainWindowComesBackWhereTheUserLeftIt)
{
    const Geometry wanted{213, 157, 700, 520};
    {
        Child program(QX_EXE_MOS, {}, env());
        const std::string win = visibleWindow(program, MainTitle);
        ASSERT_FALSE(win.empty()) << program.finish(5s).err;
        const Geometry first = geometryOf(win);
        ASSERT_NE(first, wanted) << "the test would prove nothing";

        xdotool({"windowmove", "--sync", win, std::to_string(wanted.x), std::to_string(wanted.y)});
        xdotool({"windowsize", "--sync", win, std::to_string(wanted.w), std::to_string(wanted.h)});
        EXPECT_EQ(geometryOf(win), wanted) << "moved and sized on the screen";
        std::this_thread::sleep_for(300ms); // the program hears of it
        quit(program);
    }
    ASSERT_TRUE(fs::exists(root / "envarc" / "MUI" / "windows.cfg")) << "the place is kept in ENVARC:";

    Child again(QX_EXE_MOS, {}, env());
    const std::string win = visibleWindow(again, MainTitle);
    ASSERT_FALSE(win.empty()) << again.finish(5s).err;
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(geometryOf(win), wanted);
    quit(again);
}

TEST_F(Geometries, APlaceKeptOffEveryScreenComesOntoTheScreen)
{
    {
        Child program(QX_EXE_MOS, {}, env());
        const std::string win = visibleWindow(program, MainTitle);
        ASSERT_FALSE(win.empty()) << program.finish(5s).err;
        // As a screen that has gone away leaves it.
        xdotool({"windowmove", "--sync", win, "-30000", "-30000"});
        std::this_thread::sleep_for(300ms); // the program hears of it
        quit(program);
    }
    ASSERT_NE(kept().find("-30000"), std::string::npos) << "the test would prove nothing: " << kept();

    Child again(QX_EXE_MOS, {}, env());
    const std::string win = visibleWindow(again, MainTitle);
    ASSERT_FALSE(win.empty()) << again.finish(5s).err;
    const Geometry g = settledGeometry(win);
    EXPECT_GE(g.x, 0) << g;
    EXPECT_GE(g.y, 0) << g;
    EXPECT_LE(g.x + g.w, 1280) << g;
    EXPECT_LE(g.y + g.h, 1024) << g;
    quit(again);
}

class UnderAWindowManager : public Geometries
{
  protected:
    void SetUp() override
    {
        Geometries::SetUp();
        wm = WindowManager::start();
        ASSERT_NE(wm, nullptr) << "openbox did not start";
    }
    void TearDown() override
    {
        wm.reset();
        Geometries::TearDown();
    }
    std::unique_ptr<WindowManager> wm;
};

TEST_F(UnderAWindowManager, AFirstStartOpensAtASizeOneCanWriteIn)
{
    Child program(QX_EXE_MOS, {}, env());
    const std::string win = visibleWindow(program, MainTitle);
    ASSERT_FALSE(win.empty()) << program.finish(5s).err;
    const Geometry g = settledGeometry(win);
    // The workspace's own room and the menu bar above it.
    EXPECT_GE(g.w, MGROUP_DEFAULT_WIDTH) << g;
    EXPECT_GT(g.h, MGROUP_DEFAULT_HEIGHT) << g;
    EXPECT_LE(g.w, 1280) << g;
    EXPECT_LE(g.h, 1024) << g;
    quit(program);
}

TEST_F(UnderAWindowManager, UnIconifyingPutsTheWindowBackWhereItWas)
{
    Child program(QX_EXE_MOS, {}, env());
    const std::string win = visibleWindow(program, MainTitle);
    ASSERT_FALSE(win.empty()) << program.finish(5s).err;
    // First where the window manager put it on this first run, then where the user moved it.
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "moved by the user" : "placed by the window manager");
        if (moved)
            xdotool({"windowmove", "--sync", win, "333", "222"});
        const Geometry before = settledGeometry(win);

        xdotool({"windowactivate", "--sync", win});
        xdotool({"key", "ctrl+i"});
        ASSERT_TRUE(waitUntilHidden(program, win)) << "iconified";
        const std::string icon = visibleWindow(program, "^Quillax$");
        ASSERT_FALSE(icon.empty()) << "the program's icon";
        const Geometry at = settledGeometry(icon);
        xdotool({"mousemove", "--sync", std::to_string(at.x + at.w / 2), std::to_string(at.y + at.h / 2)});
        xdotool({"click", "--repeat", "2", "--delay", "80", "1"});

        const std::string back = visibleWindow(program, MainTitle);
        ASSERT_FALSE(back.empty()) << "un-iconified";
        EXPECT_EQ(settledGeometry(back), before);
    }
    quit(program);
}

// The window manager's frame around a window: left, right, top, bottom.
std::vector<int> frameOf(const std::string &window)
{
    const ChildResult r = runChild(QX_XPROP, {"-id", window, "_NET_FRAME_EXTENTS"}, {}, "", 5s);
    std::vector<int> sides;
    const std::size_t eq = r.out.find('=');
    std::istringstream in(eq == std::string::npos ? "" : r.out.substr(eq + 1));
    for (std::string n; std::getline(in, n, ',');)
        sides.push_back(std::atoi(n.c_str()));
    return sides;
}

// The window's inner box on the screen, as the X server has it.
Geometry innerBox(const std::string &window)
{
    const ChildResult r = runChild(QX_XWININFO, {"-id", window}, {}, "", 5s);
    Geometry g;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string key = line.substr(0, colon);
        const int v = std::atoi(line.c_str() + colon + 1);
        if (key.ends_with("Absolute upper-left X"))
            g.x = v;
        else if (key.ends_with("Absolute upper-left Y"))
            g.y = v;
        else if (key.ends_with("Width"))
            g.w = v;
        else if (key.ends_with("Height"))
            g.h = v;
    }
    return g;
}

// A place and size kept from an earlier run (the main window's line of the kept boxes) that
// would put part of the window, frame included, off the 1280x1024 screen: it opens whole on it.
TEST_F(UnderAWindowManager, AKeptBoxOpensWholeOnTheScreenFrameIncluded)
{
    for (const char *kept : {"500 500 1000 800", "0 0 1280 1024"}) {
        SCOPED_TRACE(kept);
        fs::create_directories(root / "envarc" / "MUI");
        std::ofstream(root / "envarc" / "MUI" / "windows.cfg") << "514c5831 " << kept << "\n";
        Child program(QX_EXE_MOS, {}, env());
        const std::string win = visibleWindow(program, MainTitle);
        ASSERT_FALSE(win.empty()) << program.finish(5s).err;
        std::vector<int> frame;
        for (int i = 0; i < 100 && frame.size() != 4; ++i) {
            frame = frameOf(win);
            std::this_thread::sleep_for(50ms);
        }
        ASSERT_EQ(frame.size(), 4u) << "the window manager framed the window";
        settledGeometry(win);
        const Geometry g = innerBox(win);
        EXPECT_GE(g.x - frame[0], 0) << g;
        EXPECT_GE(g.y - frame[2], 0) << g;
        EXPECT_LE(g.x + g.w + frame[1], 1280) << g;
        EXPECT_LE(g.y + g.h + frame[3], 1024) << g;
        quit(program);
    }
}

} // namespace
