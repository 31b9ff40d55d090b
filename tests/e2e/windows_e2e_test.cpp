// The main window with the small windows beside it, under a window manager, driven by keys and
// clicks as a user drives them: iconifying with a second window open, Escape in the page's
// panels, Return in a dialog, and new fonts from the settings.
#include "support/filebytes.h"
#include "support/process.h"
#include "support/programtest.h"
#include "support/sandbox.h"
#include "support/xdisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{

const char *const MainTitle = "^Quillax, ";
const char *const AboutTitle = "^About Quillax$";
const char *const ExportTitle = "^Request for exporting$";
const char *const WrapTitle = "^Custom Wrapping$";
const char *const SaveTitle = "^Save text\\.\\.\\.$";
const char *const FontsTitle = "^MUI settings";
const char *const ToolbarPrefsTitle = "^Toolbars prefs$";

class SecondWindows : public ProgramTest
{
  public:
    void SetUp() override
    {
        box = std::make_unique<Sandbox>("windows");
        docs = box->root() / "docs";
        fs::create_directories(docs);
        text = docs / "text.txt";
        writeBytes(text, "one\n");
        addPictures(QX_IMAGES);
        wm = WindowManager::start();
        ASSERT_NE(wm, nullptr) << "openbox did not start";
    }

    void start(const fs::path &file)
    {
        std::map<std::string, std::string> env = displayEnv();
        env["QUILLAX_CODESET"] = "ISO-8859-15";
        program = std::make_unique<Child>(QX_EXE_MOS, std::vector<std::string>{file.string()}, env);
        mainWindow = awaitWindow(MainTitle);
        ASSERT_FALSE(mainWindow.empty()) << program->finish(5s).err;
    }

    // Waits for a window of the program whose title matches and gives it the keyboard.
    std::string awaitWindow(const std::string &title)
    {
        const std::string w = visibleWindow(*program, title);
        if (!w.empty())
            xdotool({"windowactivate", "--sync", w});
        return w;
    }

    static void type(const std::string &s) { xdotool({"type", "--delay", "30", s}); }

    // Saves the page and waits for its file to hold `bytes`.
    bool savedAs(const fs::path &p, const std::string &bytes)
    {
        keys({"ctrl+s"});
        for (int i = 0; i < 400; ++i) {
            if (readBytes(p) == bytes)
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    fs::path docs, text;
    std::string mainWindow;
};

TEST_F(SecondWindows, UnIconifiedWithTheAboutWindowOpenTheProgramGoesQuietAndTakesKeys)
{
    start(text);
    keys({"ctrl+question"});
    const std::string about = awaitWindow(AboutTitle);
    ASSERT_FALSE(about.empty()) << "the About window";
    xdotool({"windowactivate", "--sync", mainWindow});
    keys({"ctrl+i"});
    ASSERT_TRUE(waitUntilHidden(*program, mainWindow)) << "iconified";
    const std::string icon = visibleWindow(*program, "^Quillax$");
    ASSERT_FALSE(icon.empty()) << "the program's icon";
    const Geometry at = settledGeometry(icon);
    xdotool({"mousemove", "--sync", std::to_string(at.x + at.w / 2), std::to_string(at.y + at.h / 2)});
    xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
    ASSERT_FALSE(visibleWindow(*program, MainTitle).empty()) << "un-iconified";
    ASSERT_FALSE(visibleWindow(*program, AboutTitle).empty()) << "the About window came back too";

    BusySecond last;
    EXPECT_TRUE(goesQuiet(program->pid(), last)) << "the last second: " << last;
    // The user goes on: the main window takes the keys again, and they reach the page.
    mainWindow = awaitWindow(MainTitle);
    type("X");
    EXPECT_TRUE(savedAs(text, "Xone\n")) << readBytes(text);
}

// Escape in a panel's field gives the keys back to the page, where typing goes on.
TEST_F(SecondWindows, EscapeInAPanelGivesTheKeysBackToThePage)
{
    start(text);
    struct Case {
        const char *panel, *typed, *then, *saved;
    };
    const Case cases[] = {
        {"ctrl+f", "zz", "X", "Xone\n"}, // a search that finds nothing leaves the cursor
        {"ctrl+j", "1", "Y", "XYone\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.panel);
        keys({c.panel});
        type(c.typed);
        keys({"Escape"});
        type(c.then);
        EXPECT_TRUE(savedAs(text, c.saved)) << readBytes(text);
    }
}

// Return presses a dialog's default button: Export in the export window, Ok in the About.
TEST_F(SecondWindows, ReturnPressesTheDefaultButton)
{
    start(text);
    keys({"ctrl+g"});
    std::string w = awaitWindow(ExportTitle);
    ASSERT_FALSE(w.empty()) << "the export window";
    keys({"Return"});
    EXPECT_TRUE(waitUntilHidden(*program, w));
    const std::string save = awaitWindow(SaveTitle);
    ASSERT_FALSE(save.empty()) << "Return did not export";
    const fs::path exported = docs / "exported.txt";
    type(exported.string());
    keys({"Return"});
    EXPECT_TRUE(waitUntilHidden(*program, save));
    for (int i = 0; i < 200 && readBytes(exported) != "one\n"; ++i)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(readBytes(exported), "one\n");

    xdotool({"windowactivate", "--sync", visibleWindow(*program, MainTitle)});
    keys({"ctrl+question"});
    w = awaitWindow(AboutTitle);
    ASSERT_FALSE(w.empty()) << "the About window";
    keys({"Return"});
    EXPECT_TRUE(waitUntilHidden(*program, w)) << "Return is Ok";
}

// The line a page-down from the top lands on, marked with `mark`: the rows the page shows.
void markPageDown(const std::string &mark)
{
    keys({"ctrl+Home", "Next"});
    xdotool({"type", mark});
}

// Saves the page and waits for the line marked with `mark` in its file: its row from the top.
long savedRow(const fs::path &file, char mark)
{
    keys({"ctrl+s"});
    for (int i = 0; i < 400; ++i) {
        std::istringstream in(readBytes(file));
        long row = 0;
        for (std::string line; std::getline(in, line); ++row)
            if (!line.empty() && line.front() == mark)
                return row;
        std::this_thread::sleep_for(50ms);
    }
    return -1;
}

// New fonts from the settings reach the page that is open: it shows fewer, taller rows at once.
TEST_F(SecondWindows, NewFontsReachTheOpenPageAtOnce)
{
    const fs::path tall = docs / "tall.txt";
    std::string lines;
    for (int i = 1; i <= 300; ++i)
        lines += "line " + std::to_string(i) + "\n";
    writeBytes(tall, lines);
    // Fonts of their own in every row, so that every field of the settings window takes keys.
    fs::create_directories(box->root() / "envarc" / "MUI");
    writeBytes(
        box->root() / "envarc" / "MUI" / "settings.cfg",
        "FontNormal=DejaVu Sans.font/9\nFontFixed=DejaVu Sans Mono.font/9\nFontSmall=DejaVu Sans.font/8\n");
    start(tall);
    markPageDown("X");
    const long before = savedRow(tall, 'X');
    ASSERT_GT(before, 3) << "the test would prove nothing";

    keys({"ctrl+m"});
    const std::string fonts = awaitWindow(FontsTitle);
    ASSERT_FALSE(fonts.empty()) << "the MUI settings window";
    // From the normal font's family to the fixed font's size (the page's font), then Save, the
    // settings window's default button.
    keys({"Tab", "Tab", "Tab", "Tab", "ctrl+a"});
    xdotool({"type", "24"});
    keys({"Return"});
    ASSERT_TRUE(waitUntilHidden(*program, fonts));
    xdotool({"windowactivate", "--sync", visibleWindow(*program, MainTitle)});
    markPageDown("Y");
    const long after = savedRow(tall, 'Y');
    EXPECT_GT(after, 0);
    EXPECT_LE(after * 2, before) << "rows shown: " << before << " before, " << after << " after";
}

// What the window manager lets the user do with a window (_NET_WM_ALLOWED_ACTIONS) and what the
// window asks of it (_MOTIF_WM_HINTS), as xprop prints them.
std::string windowHints(const std::string &window)
{
    return runChild(QX_XPROP, {"-id", window, "_NET_WM_ALLOWED_ACTIONS", "_MOTIF_WM_HINTS"}, {}, "", 10s).out;
}

// The functions and decorations words of the window's Motif hints; -1 when it has none.
std::pair<long, long> motifHints(const std::string &hints)
{
    const auto at = hints.find("_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = ");
    if (at == std::string::npos)
        return {-1, -1};
    long flags = 0, functions = 0, decorations = 0;
    if (std::sscanf(hints.c_str() + at + 35, "%lx, %lx, %lx", &flags, &functions, &decorations) != 3)
        return {-1, -1};
    return {functions, decorations};
}

constexpr long MwmFuncMaximize = 0x10, MwmDecorMaximize = 0x40;

// A window the user cannot resize asks for no maximize button, and the window manager offers no
// maximizing; the main window keeps both.
TEST_F(SecondWindows, FixedSizeWindowsOfferNoMaximize)
{
    start(text);
    const std::string main = windowHints(mainWindow);
    EXPECT_NE(main.find("_NET_WM_ACTION_MAXIMIZE_HORZ"), std::string::npos) << main;
    EXPECT_EQ(motifHints(main).second & MwmDecorMaximize, MwmDecorMaximize) << main;
    struct Case {
        const char *key, *title;
    };
    const Case cases[] = {
        {"ctrl+9", WrapTitle},
        {"ctrl+g", ExportTitle},
        {"ctrl+question", AboutTitle},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        xdotool({"windowactivate", "--sync", mainWindow});
        keys({"ctrl+a", c.key});
        const std::string w = awaitWindow(c.title);
        ASSERT_FALSE(w.empty());
        // The window manager has read the window's hints once it offers the window any action.
        std::string hints;
        for (int i = 0; i < 200 && hints.find("_NET_WM_ACTION_MOVE") == std::string::npos; ++i) {
            std::this_thread::sleep_for(20ms);
            hints = windowHints(w);
        }
        EXPECT_NE(hints.find("_NET_WM_ACTION_MOVE"), std::string::npos) << hints;
        EXPECT_EQ(hints.find("_NET_WM_ACTION_MAXIMIZE"), std::string::npos) << hints;
        const auto [functions, decorations] = motifHints(hints);
        EXPECT_GE(functions, 0) << hints;
        EXPECT_EQ(functions & MwmFuncMaximize, 0) << hints;
        EXPECT_EQ(decorations & MwmDecorMaximize, 0) << hints;
        keys({"Escape"});
        EXPECT_TRUE(waitUntilHidden(*program, w));
    }
}

// The tool-bar settings window is built behind the shown main window: asked for the moment the
// main window shows, it opens all the same, with its palette.
TEST_F(SecondWindows, TheToolBarSettingsOpenFirstThing)
{
    start(text);
    keys({"ctrl+shift+t"});
    const std::string w = awaitWindow(ToolbarPrefsTitle);
    ASSERT_FALSE(w.empty()) << "the tool-bar settings window";
    const Geometry g = settledGeometry(w);
    EXPECT_GT(g.w, 200) << g;
    EXPECT_GT(g.h, 150) << g;
}

} // namespace
