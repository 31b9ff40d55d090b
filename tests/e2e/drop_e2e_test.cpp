// Files dragged from another program onto a window, with a real pointer on a virtual X display:
// the drop reaches the deepest object under it that listens to AppMessages.
#include "support/process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
    int cx() const { return x + w / 2; }
    int cy() const { return y + h / 2; }
};

ChildResult xdotool(const std::vector<std::string> &args)
{
    ChildResult r = runChild(QX_XDOTOOL, args, {}, "", 15s);
    EXPECT_EQ(r.exitCode, 0) << "xdotool " << args.front() << ": " << r.err;
    return r;
}

void moveTo(int x, int y)
{
    xdotool({"mousemove", std::to_string(x), std::to_string(y)});
}

class Drop : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("qx-drop-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "drawer");
        std::ofstream(root / "drawer" / file) << "dropped";
        std::ofstream(root / "drawer" / "second.txt") << "dropped too";
    }
    void TearDown() override { fs::remove_all(root); }

    std::map<std::string, Box> readBoxes()
    {
        std::map<std::string, Box> boxes;
        std::ifstream in(root / "boxes");
        std::string name;
        Box b;
        while (in >> name >> b.x >> b.y >> b.w >> b.h)
            boxes[name] = b;
        return boxes;
    }

    // Another program drags the files: the pointer presses on it, travels to `to` and lets go.
    // The source stays up (to hand over the names) until `dropped` appears on the target's
    // output. Returns what the source printed.
    std::string dragFiles(const std::vector<std::string> &paths, Box to, Child &target,
                          const std::string &dropped)
    {
        std::vector<std::string> args = {"900", "700"};
        args.insert(args.end(), paths.begin(), paths.end());
        Child source(QX_DRAGSOURCE, args, env);
        if (!source.waitForOutput("ready", 20s))
            return "source never showed: " + source.finish(1s).err;
        moveTo(960, 740);
        xdotool({"mousedown", "1"});
        // A drag follows the pointer step by step, as a hand moves it.
        for (int i = 1; i <= 12; ++i) {
            moveTo(960 + (to.cx() - 960) * i / 12, 740 + (to.cy() - 740) * i / 12);
            std::this_thread::sleep_for(40ms);
        }
        moveTo(to.cx() + 1, to.cy());
        std::this_thread::sleep_for(200ms);
        xdotool({"mouseup", "1"});
        EXPECT_TRUE(source.waitForOutput("ended", 15s));
        EXPECT_TRUE(target.waitForOutput(dropped, 15s)) << dropped;
        source.interrupt();
        ChildResult r = source.finish(5s);
        return r.out;
    }

    fs::path root;
    const std::string file = "drop me \xC3\xBC.txt";
    std::map<std::string, std::string> env = {
        {"LANG", "C.UTF-8"}, {"LC_ALL", ""}, {"QT_QPA_PLATFORM", "xcb"}};
};

TEST_F(Drop, FilesFromAnotherProgramReachTheDeepestListenerUnderThePointer)
{
    Child target(QX_DROPTARGET, {(root / "boxes").string()}, env);
    ASSERT_TRUE(target.waitForOutput("ready", 20s)) << target.finish(1s).err;
    // The window is on the screen (not only made) before the pointer comes.
    xdotool({"search", "--sync", "--onlyvisible", "--name", "^Drop target$"});
    const std::map<std::string, Box> boxes = readBoxes();
    ASSERT_EQ(boxes.size(), 4u);

    const std::string a = (root / "drawer" / file).string();
    const std::string b = (root / "drawer" / "second.txt").string();
    // Onto an object that does not listen, inside one that does: that group gets it.
    const std::string source =
        dragFiles({a, b}, boxes.at("deep"), target, "AppMessage to inner: " + a + "\t" + b + "\n");
    EXPECT_NE(source.find("ended copy"), std::string::npos) << "taken as a copy, never a move: " << source;
    // Beside it, where only the outer group listens.
    dragFiles({a}, boxes.at("left"), target, "AppMessage to outer: " + a + "\n");

    target.interrupt();
    ChildResult r = target.finish(15s);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "ready\nAppMessage to inner: " + a + "\t" + b + "\nAppMessage to outer: " + a + "\n")
        << "one message per drop, to one object only";
    EXPECT_TRUE(fs::exists(a)) << "the dropped file stays where it was";
}

} // namespace
