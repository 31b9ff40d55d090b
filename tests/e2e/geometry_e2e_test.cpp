// The main window's place and size, moved and resized on a virtual X display, come back at
// the next start.
#include "support/process.h"
#include "support/sandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{

struct Geometry {
    int x = -1, y = -1, w = -1, h = -1;
    bool operator==(const Geometry &) const = default;
};

std::ostream &operator<<(std::ostream &o, const Geometry &g)
{
    return o << g.w << "x" << g.h << "+" << g.x << "+" << g.y;
}

ChildResult xdotool(const std::vector<std::string> &args)
{
    ChildResult r = runChild(QX_XDOTOOL, args, {}, "", 15s);
    EXPECT_EQ(r.exitCode, 0) << "xdotool " << args.front() << ": " << r.err;
    return r;
}

// "X=..\nY=..\nWIDTH=..\nHEIGHT=.." as xdotool's shell output gives it.
Geometry geometryOf(const std::string &window)
{
    std::istringstream in(xdotool({"getwindowgeometry", "--shell", window}).out);
    Geometry g;
    for (std::string line; std::getline(in, line);) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq);
        const int v = std::atoi(line.c_str() + eq + 1);
        if (key == "X")
            g.x = v;
        else if (key == "Y")
            g.y = v;
        else if (key == "WIDTH")
            g.w = v;
        else if (key == "HEIGHT")
            g.h = v;
    }
    return g;
}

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

    // The program's main window once it is on the screen (found by its title).
    std::string mainWindow(Child &program)
    {
        for (int i = 0; i < 200 && program.running(); ++i) {
            ChildResult r =
                runChild(QX_XDOTOOL, {"search", "--onlyvisible", "--name", "^Quillax"}, {}, "", 5s);
            if (r.exitCode == 0 && !r.out.empty())
                return r.out.substr(0, r.out.find('\n'));
            std::this_thread::sleep_for(50ms);
        }
        return {};
    }

    std::unique_ptr<Sandbox> box;
    fs::path root;
};

TEST_F(Geometries, TheMainWindowComesBackWhereTheUserLeftIt)
{
    const Geometry wanted{213, 157, 700, 520};
    {
        Child program(QX_EXE_MOS, {}, env());
        const std::string win = mainWindow(program);
        ASSERT_FALSE(win.empty()) << program.finish(5s).err;
        const Geometry first = geometryOf(win);
        ASSERT_NE(first, wanted) << "the test would prove nothing";

        xdotool({"windowmove", "--sync", win, std::to_string(wanted.x), std::to_string(wanted.y)});
        xdotool({"windowsize", "--sync", win, std::to_string(wanted.w), std::to_string(wanted.h)});
        EXPECT_EQ(geometryOf(win), wanted) << "moved and sized on the screen";
        std::this_thread::sleep_for(300ms); // the program hears of it

        // Ended as a user in a terminal ends it.
        program.interrupt();
        ChildResult r = program.finish(20s);
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    ASSERT_TRUE(fs::exists(root / "envarc" / "MUI" / "windows.cfg")) << "the place is kept in ENVARC:";

    Child again(QX_EXE_MOS, {}, env());
    const std::string win = mainWindow(again);
    ASSERT_FALSE(win.empty()) << again.finish(5s).err;
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(geometryOf(win), wanted);
    again.interrupt();
    EXPECT_EQ(again.finish(20s).exitCode, 0);
}

} // namespace
