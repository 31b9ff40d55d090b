/*
 * Drives and watches an X display by running command-line tools as child processes and parsing
 * what they print. Searches for windows poll with a pause of 50 ms and a bounded number of tries,
 * so a window that does not come gives an empty or false result instead of a hang. The measure of
 * a quiet program joins two sources: the kernel's processor time for the process and a watcher
 * that prints a line whenever the active window changes.
 */
#include "support/xdisplay.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;

std::ostream &operator<<(std::ostream &o, const Geometry &g)
{
    return o << g.w << "x" << g.h << "+" << g.x << "+" << g.y;
}

ChildResult xdotool(const std::vector<std::string> &args)
{
    ChildResult r = runChild(QX_XDOTOOL, args, {}, "", 15s);
    // An EXPECT, so the caller goes on with whatever was printed; geometryOf() then keeps -1 for
    // the values it did not get.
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

namespace
{
std::vector<std::string> visible(const std::string &name)
{
    // Not run through xdotool(): a search without a match is a normal answer while polling and
    // must not fail the test.
    ChildResult r = runChild(QX_XDOTOOL, {"search", "--onlyvisible", "--name", name}, {}, "", 5s);
    std::vector<std::string> out;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            out.push_back(line);
    return out;
}
} // namespace

std::string visibleWindow(Child &program, const std::string &name)
{
    // 400 pauses of 50 ms make 20 seconds, plus the time the searches take.
    for (int i = 0; i < 400 && program.running(); ++i) {
        if (const std::vector<std::string> found = visible(name); !found.empty())
            return found.front();
        std::this_thread::sleep_for(50ms);
    }
    return {};
}

bool waitUntilHidden(Child &program, const std::string &window)
{
    for (int i = 0; i < 400 && program.running(); ++i) {
        // The pattern "." fits any title that is not empty, so the window counts as hidden once
        // its id is missing from the list. A program that ends first gives false.
        const std::vector<std::string> found = visible(".");
        if (std::find(found.begin(), found.end(), window) == found.end())
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

Geometry settledGeometry(const std::string &window)
{
    Geometry last = geometryOf(window);
    // Three repeats in a row mean four equal reads; a differing read sets the count back to 0.
    // After 100 reads the last one is returned, settled or not.
    for (int same = 0, i = 0; same < 3 && i < 100; ++i) {
        std::this_thread::sleep_for(50ms);
        const Geometry now = geometryOf(window);
        same = now == last ? same + 1 : 0;
        last = now;
    }
    return last;
}

std::unique_ptr<WindowManager> WindowManager::start()
{
#ifdef QX_OPENBOX
    auto wm = std::make_unique<Child>(QX_OPENBOX, std::vector<std::string>{"--sm-disable"},
                                      std::map<std::string, std::string>{});
    // Managing the display once its own window is there.
    for (int i = 0; i < 200 && wm->running(); ++i) {
        ChildResult r = runChild(QX_XDOTOOL, {"search", "--classname", "openbox"}, {}, "", 5s);
        if (r.exitCode == 0 && !r.out.empty())
            return std::unique_ptr<WindowManager>(new WindowManager(std::move(wm)));
        std::this_thread::sleep_for(50ms);
    }
#endif
    return nullptr;
}

WindowManager::~WindowManager()
{
    wm_->interrupt();
    wm_->finish(10s);
}

void keys(const std::vector<std::string> &k)
{
    std::vector<std::string> args{"key", "--delay", "40"};
    args.insert(args.end(), k.begin(), k.end());
    xdotool(args);
}

std::ostream &operator<<(std::ostream &o, const BusySecond &s)
{
    return o << s.cpu.count() << " ms of processor time and " << s.activeChanges
             << " changes of the active window";
}

namespace
{
// The processor time the process has used so far.
std::chrono::milliseconds cpuTime(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The second field is the program's name in brackets and may hold spaces or brackets itself,
    // so the fields are counted from the last ")".
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return {};
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    long user = 0, system = 0;
    // The first field after the name is number 3; 14 and 15 are user and system time in clock
    // ticks. At 100 ticks a second, 12 + 3 ticks give 150 ms.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            user = std::stol(field);
        if (i == 15)
            system = std::stol(field);
    }
    return std::chrono::milliseconds((user + system) * 1000 / sysconf(_SC_CLK_TCK));
}

// How often the active window changes during `span`, as a watcher on the display sees it.
int activeWindowChanges(std::chrono::milliseconds span)
{
#if defined(QX_XPROP) && defined(QX_STDBUF)
    // The watcher does not end by itself, so `span` is the time after which it is stopped. Line
    // buffering gets its lines into the pipe before that.
    const ChildResult r =
        runChild(QX_STDBUF, {"-oL", QX_XPROP, "-root", "-spy", "_NET_ACTIVE_WINDOW"}, {}, "", span);
    const auto lines = std::count(r.out.begin(), r.out.end(), '\n');
    return std::max(0, static_cast<int>(lines) - 1); // the first line is the window active when it began
#else
    ADD_FAILURE() << "built without xprop";
    (void)span;
    // -1 is not 0, so goesQuiet() cannot take a missing watcher for silence.
    return -1;
#endif
}
} // namespace

bool goesQuiet(int pid, BusySecond &last)
{
    for (int i = 0; i < 8; ++i) {
        const std::chrono::milliseconds before = cpuTime(pid);
        last.activeChanges = activeWindowChanges(1s);
        last.cpu = cpuTime(pid) - before;
        if (last.activeChanges == 0 && last.cpu <= 100ms)
            return true;
    }
    return false;
}
