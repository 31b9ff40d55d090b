// The register tabs of the real program under a window manager, driven by the pointer and keys
// through xdotool: 120 pages of long names named at start, a click on a tab, a page closed by
// its tab's close button, the file list's context menu, and a window narrowed until the tabs
// scroll. The active tab is found in pictures of the window: it alone shows its close button
// in full colour (the others show it faded until the pointer is over them).
#include "support/filebytes.h"
#include "support/filereads.h"
#include "support/process.h"
#include "support/programtest.h"
#include "support/sandbox.h"
#include "support/xdisplay.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{

const char *const MainTitle = "^Quillax";
const char *const MessageTitle = "^Quillax Message$";

// A picture in 8-bit RGB.
struct Picture {
    int w = 0, h = 0;
    std::string rgb;
    const unsigned char *at(int x, int y) const
    {
        return reinterpret_cast<const unsigned char *>(rgb.data()) +
               (static_cast<std::size_t>(y) * w + x) * 3;
    }
};

// "P6 w h 255" and the pixels, as ImageMagick writes a PPM.
bool parsePpm(const std::string &bytes, Picture &p)
{
    std::istringstream in(bytes);
    std::string magic;
    int max = 0;
    if (!(in >> magic >> p.w >> p.h >> max) || magic != "P6" || max != 255)
        return false;
    in.get();
    const auto start = static_cast<std::size_t>(in.tellg());
    p.rgb = bytes.substr(start);
    return p.rgb.size() >= static_cast<std::size_t>(p.w) * p.h * 3;
}

Picture shot(const std::string &window)
{
    Picture p;
    const ChildResult r = runChild(QX_IMPORT, {"-window", window, "-depth", "8", "ppm:-"}, {});
    EXPECT_TRUE(parsePpm(r.out, p)) << r.err;
    return p;
}

// The close button's picture: which pixels are solid and which are clear.
struct Icon {
    int w = 0, h = 0;
    std::vector<std::pair<int, int>> solid, clear;
    int grey = 0; // the solid pixels' grey
};

Icon loadIcon()
{
    Icon icon;
    const ChildResult r = runChild(
        QX_CONVERT, {QX_IMAGES "/list_cancel.png", "-type", "TrueColorAlpha", "-depth", "8", "txt:-"}, {});
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        int x = 0, y = 0, red = 0, green = 0, blue = 0, alpha = 0;
        if (std::sscanf(line.c_str(), "%d,%d: (%d,%d,%d,%d)", &x, &y, &red, &green, &blue, &alpha) != 6)
            continue;
        icon.w = std::max(icon.w, x + 1);
        icon.h = std::max(icon.h, y + 1);
        if (alpha == 255) {
            icon.solid.emplace_back(x, y);
            icon.grey = red;
        } else if (alpha == 0) {
            icon.clear.emplace_back(x, y);
        }
    }
    return icon;
}

// A close button in the picture, and the grey its tab shows around it.
struct CloseButton {
    int x = -1, y = -1;
    int background = 0;
};

// Every tab's close button the picture shows whole.
std::vector<CloseButton> closeButtons(const Picture &p, const Icon &icon)
{
    auto near = [&](const unsigned char *c, int tolerance) {
        return std::abs(c[0] - icon.grey) <= tolerance && std::abs(c[1] - icon.grey) <= tolerance &&
               std::abs(c[2] - icon.grey) <= tolerance;
    };
    std::vector<CloseButton> found;
    for (int y = 0; y + icon.h <= p.h; ++y)
        for (int x = 0; x + icon.w <= p.w; ++x) {
            bool match = true;
            for (const auto &[ix, iy] : icon.solid)
                if (!near(p.at(x + ix, y + iy), 3)) {
                    match = false;
                    break;
                }
            int sum = 0;
            for (std::size_t i = 0; match && i < icon.clear.size(); ++i) {
                const unsigned char *c = p.at(x + icon.clear[i].first, y + icon.clear[i].second);
                match = !near(c, 20);
                sum += c[1];
            }
            if (match)
                found.push_back({x, y, sum / static_cast<int>(icon.clear.size())});
        }
    return found;
}
class Tabs : public ProgramTest
{
  public:
    void SetUp() override
    {
        box = std::make_unique<Sandbox>("tabs");
        docs = box->root() / "docs";
        fs::create_directories(docs);
        addPictures(QX_IMAGES);
        // Context menus on, as a reset of the settings gives them.
        const ChildResult w =
            runChild(QX_WRITEPREFS, {(box->root() / "progdir" / "quillax.prefs").string()}, {});
        ASSERT_EQ(w.exitCode, 0) << w.err;
        icon = loadIcon();
        ASSERT_FALSE(icon.solid.empty());
        wm = WindowManager::start();
        ASSERT_NE(wm, nullptr) << "openbox did not start";
    }

    std::map<std::string, std::string> env() const
    {
        std::map<std::string, std::string> e = displayEnv();
        e.insert({"QUILLAX_CODESET", "ISO-8859-15"});
        return e;
    }

    // The pointer over the text, away from the tabs: no tab shows its close button lit by it.
    void pointerAway()
    {
        const Geometry g = geometryOf(mainWindow);
        xdotool({"mousemove", "--window", mainWindow, std::to_string(g.w * 3 / 4), std::to_string(g.h - 30)});
    }
    // A click at a place in the window, counted from its inside's top left corner as its
    // pictures are.
    void clickAt(int x, int y, int button = 1)
    {
        // No --sync: it never returns when the pointer is already there.
        xdotool({"mousemove", "--window", mainWindow, std::to_string(x), std::to_string(y), "click",
                 std::to_string(button)});
    }

    // The window as it stands once it looks the same a few times in a row.
    Picture settled()
    {
        pointerAway();
        Picture last;
        int same = 0;
        for (int i = 0; i < 200 && same < 3; ++i) {
            std::this_thread::sleep_for(100ms);
            Picture now = shot(mainWindow);
            same = now.rgb == last.rgb && now.w == last.w ? same + 1 : 0;
            last = std::move(now);
        }
        EXPECT_GE(same, 3) << "the window kept changing";
        return last;
    }
    // Learns the active tab's look from a picture with several tabs: the one tab whose grey
    // differs from the others'.
    void learnActiveLook()
    {
        const std::vector<CloseButton> found = closeButtons(settled(), icon);
        ASSERT_GE(found.size(), 2u) << "several tabs in view";
        for (const CloseButton &b : found) {
            int others = 0;
            for (const CloseButton &o : found)
                others += std::abs(o.background - b.background) > 8;
            if (others == static_cast<int>(found.size()) - 1)
                activeLook = b.background;
        }
        ASSERT_GE(activeLook, 0) << "one tab looks unlike the others";
    }
    // The active tab's close button, which must be shown exactly once, whole.
    CloseButton activeTab(const std::string &when)
    {
        const Picture p = settled();
        std::vector<CloseButton> active;
        for (const CloseButton &b : closeButtons(p, icon))
            if (std::abs(b.background - activeLook) <= 4)
                active.push_back(b);
        EXPECT_EQ(active.size(), 1u) << when << ": the active tab is shown once, whole, in a " << p.w << "x"
                                     << p.h << " window";
        return active.empty() ? CloseButton{} : active.front();
    }

    // Answers the requester that came with a key.
    bool answer(const std::string &key)
    {
        const std::string w = visibleWindow(*program, MessageTitle);
        if (w.empty())
            return false;
        xdotool({"windowactivate", "--sync", w});
        keys({key});
        const bool gone = waitUntilHidden(*program, w);
        xdotool({"windowactivate", "--sync", mainWindow});
        return gone;
    }

    static bool waitFor(const std::function<bool()> &done)
    {
        for (int i = 0; i < 400; ++i) {
            if (done())
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    fs::path docs;
    Icon icon;
    int activeLook = -1; // the grey around the active tab's close button
    std::string mainWindow;
};

TEST_F(Tabs, ManyLongNamedPagesByPointerAndKeysTheActiveTabAlwaysShown)
{
    std::vector<fs::path> files;
    std::vector<std::string> args;
    for (int i = 0; i < 120; ++i) {
        char name[128];
        std::snprintf(name, sizeof name, "notes kept by the team for the spring meeting, part %03d.txt", i);
        files.push_back(docs / name);
        std::ofstream(files.back(), std::ios::binary) << "page " << i << "\n";
        args.push_back(files.back().string());
    }
    Reads reads(files);
    program = std::make_unique<Child>(QX_EXE_MOS, args, env());
    mainWindow = visibleWindow(*program, MainTitle);
    ASSERT_FALSE(mainWindow.empty()) << program->finish(5s).err;
    xdotool({"windowactivate", "--sync", mainWindow});
    ASSERT_TRUE(reads.waitForAll(60s)) << "every file named was read";
    const Geometry g = geometryOf(mainWindow);

    // The page opened last is the active one, its tab scrolled into view.
    learnActiveLook();
    const CloseButton last = activeTab("all opened");
    ASSERT_GE(last.x, 0);

    // A click on the tab left of it makes that one active.
    clickAt(last.x - 40, last.y + icon.h / 2);
    const CloseButton clicked = activeTab("a tab clicked");
    EXPECT_LT(clicked.x, last.x);

    // Its close button closes it; typed into first, it asks, and No leaves the file alone.
    keys({"Z"});
    // A bold name may widen the tabs: the close button is where the strip now has it.
    const CloseButton typed = activeTab("a tab typed into");
    clickAt(typed.x + icon.w / 2, typed.y + icon.h / 2);
    ASSERT_TRUE(answer("n")) << "the modified-text question";
    EXPECT_EQ(activeTab("a tab closed by its button").y, clicked.y);
    for (const fs::path &f : files)
        ASSERT_EQ(readBytes(f).find('Z'), std::string::npos) << f;

    // Save All from the file list's context menu writes the page typed into.
    keys({"Y"});
    clickAt(40, g.h - 40, 3);
    keys({"Down", "Down", "Down", "Return"});
    EXPECT_TRUE(waitFor([&] {
        for (const fs::path &f : files)
            if (readBytes(f).rfind("Y", 0) == 0)
                return true;
        return false;
    })) << "a file saved from the list's menu";

    // Narrower and narrower: the tabs scroll and the active one stays in view; so does the
    // first page, chosen in the file list.
    for (int width : {700, 520}) {
        xdotool({"windowsize", mainWindow, std::to_string(width), std::to_string(g.h)});
        activeTab("narrowed to " + std::to_string(width));
    }
    clickAt(40, g.h - 40);
    keys({"Home"});
    activeTab("the first page chosen in the list");
    xdotool({"windowsize", mainWindow, "420", std::to_string(g.h)});
    activeTab("narrowed to 420 with the first page");
    xdotool({"windowsize", mainWindow, std::to_string(g.w), std::to_string(g.h)});
    activeTab("wide again");
}

} // namespace
