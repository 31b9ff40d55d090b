// The real program started by a benchmark: its pictures copied into the sandbox's drawer, its
// variables for a child, and the X display it is watched on. Xlib's macros break Qt's headers:
// include this after them.
#pragma once

#include "support/sandbox.h"

#include <X11/Xlib.h>

#include <filesystem>
#include <map>
#include <string>

namespace bench
{

// The pictures beside the executable, which the program loads from its own drawer.
inline void copyImages(const std::string &exe, const Sandbox &box)
{
    std::filesystem::copy(std::filesystem::path(exe).parent_path() / "images", box / "progdir" / "images",
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
}

// The child's variables: the sandbox's folders and a UTF-8 locale.
inline std::map<std::string, std::string> programEnv(const Sandbox &box)
{
    std::map<std::string, std::string> env = box.env();
    env["LANG"] = "C.UTF-8";
    return env;
}

// Windows come and go while we look at them (the splash): an error about one is no failure.
inline int ignoreXError(Display *, XErrorEvent *)
{
    return 0;
}

// The display the benchmark is given, errors about vanished windows ignored; null without one.
inline Display *openDisplay()
{
    Display *dpy = XOpenDisplay(nullptr);
    XSetErrorHandler(ignoreXError);
    return dpy;
}

} // namespace bench
