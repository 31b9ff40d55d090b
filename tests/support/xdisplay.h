// The windows of a virtual X display as a user sees them, through xdotool: finding a window,
// its place, moving it, keys and clicks; and a window manager for the display.
#pragma once

#include "support/process.h"

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

struct Geometry {
    int x = -1, y = -1, w = -1, h = -1;
    bool operator==(const Geometry &) const = default;
};
std::ostream &operator<<(std::ostream &o, const Geometry &g);

// Runs xdotool with the arguments; a failure is a test failure.
ChildResult xdotool(const std::vector<std::string> &args);
// Presses keys as a user would, one after the other (xdotool's names: "ctrl+s", "Return").
void keys(const std::vector<std::string> &k);
// The inner place and size of a window.
Geometry geometryOf(const std::string &window);
// The first visible window whose title matches `name` (a regular expression), waiting for it as
// long as `program` runs; empty when none came.
std::string visibleWindow(Child &program, const std::string &name);
// Waits until `window` is gone from view (or the program ended).
bool waitUntilHidden(Child &program, const std::string &window);
// The window's place once the window manager has done with it: the same on a few reads in a row.
Geometry settledGeometry(const std::string &window);

// A second of the program's life: the processor time it used, how often the active window
// changed on the display.
struct BusySecond {
    std::chrono::milliseconds cpu{0};
    int activeChanges = 0;
};
std::ostream &operator<<(std::ostream &o, const BusySecond &s);
// Waits, a second at a time, for a second in which the process does nearly nothing and no window
// takes the activation from another; `last` is the last second measured. A program that goes on
// with them never gets one. (Needs QX_XPROP and QX_STDBUF.)
bool goesQuiet(int pid, BusySecond &last);

// A window manager on the display for the life of the object; null when it cannot be started.
class WindowManager
{
  public:
    static std::unique_ptr<WindowManager> start();
    ~WindowManager();

  private:
    explicit WindowManager(std::unique_ptr<Child> wm) : wm_(std::move(wm)) {}
    std::unique_ptr<Child> wm_;
};
