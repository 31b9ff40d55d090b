// The dock on a desktop with a system tray: the AmigaOS 4 build shows its icon in the tray and
// its menu drives the program; the other builds show none.
#include "support/process.h"
#include "support/sandbox.h"
#include "support/xdisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace
{

std::vector<std::string> search(const std::string &how, const std::string &what)
{
    ChildResult r = runChild(QX_XDOTOOL, {"search", "--onlyvisible", how, what}, {}, "", 5s);
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < r.out.size()) {
        std::size_t end = r.out.find('\n', at);
        if (end == std::string::npos)
            end = r.out.size();
        if (end > at)
            out.push_back(r.out.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// The program's icon in the tray: a small window of the program's.
std::string trayIcon(Child &program, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (program.running() && std::chrono::steady_clock::now() < end) {
        for (const std::string &w : search("--class", "^Quillax$")) {
            const Geometry g = geometryOf(w);
            if (g.w > 1 && g.w <= 64 && g.h > 1 && g.h <= 64)
                return w;
        }
        std::this_thread::sleep_for(50ms);
    }
    return {};
}

struct Desk {
    explicit Desk(bool withTray = true)
    {
        wm = WindowManager::start();
        if (withTray)
            startTray();
    }
    void startTray()
    {
        tray =
            std::make_unique<Child>(QX_TRAYER,
                                    std::vector<std::string>{"--edge", "top", "--align", "right", "--width",
                                                             "10", "--height", "24", "--SetDockType", "true"},
                                    std::map<std::string, std::string>{});
        trayWindow = visibleWindow(*tray, "^panel$");
    }
    std::unique_ptr<WindowManager> wm;
    std::unique_ptr<Child> tray;
    std::string trayWindow;
};

// The AmigaOS 4 build with "AmiDock Support" on, in a sandbox of its own.
std::map<std::string, std::string> dockEnv(Sandbox &box)
{
    auto env = box.env();
    env.insert({{"QT_QPA_PLATFORM", "xcb"}, {"LANG", "C.UTF-8"}, {"LC_ALL", ""}});
    EXPECT_EQ(
        runChild(QX_WRITEPREFS, {env.at("QUILLAX_ENVARC") + "/quillax.prefs", "path", "os4", "dock"}, {})
            .exitCode,
        0);
    return env;
}

// The AmigaOS 4 build with its dock support on, on a desk with a tray: its main window and its
// icon in the tray.
class Docked : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_NE(desk.wm, nullptr);
        ASSERT_FALSE(desk.trayWindow.empty()) << "the tray did not come";
        program = std::make_unique<Child>(QX_EXE_OS4, std::vector<std::string>{}, dockEnv(box));
        win = visibleWindow(*program, "New File");
        ASSERT_FALSE(win.empty()) << program->finish(5s).err;
        icon = trayIcon(*program, 10s);
        ASSERT_FALSE(icon.empty()) << "no icon in the tray";
    }

    Desk desk;
    Sandbox box{"dock-e2e"};
    std::unique_ptr<Child> program;
    std::string win, icon;
};

TEST_F(Docked, TheAmigaOS4BuildLivesInTheTrayAndItsMenuOpensAPage)
{
    // The icon's menu, then its first entry: a new page, which the title then names.
    xdotool({"mousemove", "--window", icon, "8", "8", "click", "3"});
    std::string menu;
    for (int i = 0; i < 200 && menu.empty(); ++i) {
        for (const std::string &w : search("--class", "^Quillax$"))
            if (w != win && w != icon)
                menu = w;
        if (menu.empty())
            std::this_thread::sleep_for(50ms);
    }
    ASSERT_FALSE(menu.empty()) << "the tray menu did not open";
    // The open menu holds the keyboard.
    xdotool({"key", "--delay", "60", "Down", "Return"});
    EXPECT_FALSE(visibleWindow(*program, "New File\\(1\\)").empty()) << "no new page";

    program->interrupt();
    ChildResult r = program->finish(20s);
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// The show click with a second window open: every window comes to the front and is activated,
// and then the program and the window manager go quiet (no activation answered by another).
TEST_F(Docked, TheShowClickWithASecondWindowOpenEndsQuiet)
{
    xdotool({"windowactivate", "--sync", win});
    xdotool({"key", "ctrl+question"});
    ASSERT_FALSE(visibleWindow(*program, "^About Quillax$").empty()) << "the About window";

    // The About window covers part of the main one: each click brings both to the front.
    for (int click = 1; click <= 2; ++click) {
        SCOPED_TRACE(click);
        xdotool({"mousemove", "--window", icon, "8", "8", "click", "1"});
        BusySecond last;
        EXPECT_TRUE(goesQuiet(program->pid(), last)) << "the last second: " << last;
        EXPECT_FALSE(visibleWindow(*program, "New File").empty());
        EXPECT_FALSE(visibleWindow(*program, "^About Quillax$").empty());
    }
    program->interrupt();
    EXPECT_EQ(program->finish(20s).exitCode, 0);
}

// A tray started after the program shows its icon at once; the setting need not be switched.
TEST(DockE2E, ATrayStartedAfterTheProgramGetsItsIcon)
{
    Desk desk(false);
    ASSERT_NE(desk.wm, nullptr);
    Sandbox box("dock-e2e-later");
    Child program(QX_EXE_OS4, {}, dockEnv(box));
    ASSERT_FALSE(visibleWindow(program, "New File").empty()) << program.finish(5s).err;
    EXPECT_TRUE(trayIcon(program, 500ms).empty()) << "an icon with no tray to hold it";
    desk.startTray();
    ASSERT_FALSE(desk.trayWindow.empty()) << "the tray did not come";
    EXPECT_FALSE(trayIcon(program, 20s).empty()) << "no icon in the tray";
    program.interrupt();
    ChildResult r = program.finish(20s);
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST(DockE2E, TheOtherBuildsShowNoIcon)
{
    Desk desk;
    ASSERT_FALSE(desk.trayWindow.empty());
    for (const char *exe : {QX_EXE_MOS, QX_EXE_AROS}) {
        SCOPED_TRACE(exe);
        Sandbox box("dock-e2e-other");
        auto env = box.env();
        env.insert({{"QT_QPA_PLATFORM", "xcb"}, {"LANG", "C.UTF-8"}, {"LC_ALL", ""}});
        Child program(exe, {}, env);
        ASSERT_FALSE(visibleWindow(program, "^Quillax[, ]").empty()) << program.finish(5s).err;
        // The OS4 build's icon is there before its window; a short look for one is plenty.
        EXPECT_TRUE(trayIcon(program, 1500ms).empty());
        program.interrupt();
        EXPECT_EQ(program.finish(20s).exitCode, 0);
    }
}

} // namespace
