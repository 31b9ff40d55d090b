// The start of the real program on the display it is given (run it under tools/on-xvfb.sh),
// without files and with an 8 MB text: from the start until the main window is on the screen,
// and until the program has gone idle with every window made and the text shown. Given a
// second executable (an older build), both start in turn and the figures stand side by side.
//
//   tools/on-xvfb.sh build/bench/startup_bench [runs [executable [other executable]]]
#include "bench/idle.h"
#include "bench/program.h"
#include "bench/prose.h"
#include "bench/stats.h"
#include "support/process.h"
#include "support/sandbox.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace
{

// Whether a window of that title's start is on the screen.
bool mainWindowShown(Display *dpy, const char *title)
{
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &kids, &n))
        return false;
    bool shown = false;
    for (unsigned i = 0; i < n && !shown; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(dpy, kids[i], &a) || a.map_state != IsViewable)
            continue;
        char *name = nullptr;
        if (XFetchName(dpy, kids[i], &name) && name) {
            shown = std::strncmp(name, title, std::strlen(title)) == 0;
            XFree(name);
        }
    }
    if (kids)
        XFree(kids);
    return shown;
}

struct Run {
    double shown = -1, idle = -1, cpu = -1;
};

Run startOnce(Display *dpy, const std::string &exe, const std::vector<std::string> &files = {})
{
    const Sandbox box("startup-bench");
    bench::copyImages(exe, box);
    const std::map<std::string, std::string> env = bench::programEnv(box);
    Run r;
    const auto start = Clock::now();
    Child program(exe, files, env);
    while (program.running() && Clock::now() - start < 60s) {
        if (mainWindowShown(dpy, "Quillax, a")) {
            r.shown = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            break;
        }
        std::this_thread::sleep_for(1ms);
    }
    const bench::Quiet q = bench::waitQuiet(program.pid(), 400ms, 60s);
    r.idle = std::chrono::duration<double, std::milli>(q.since - start).count();
    r.cpu = bench::cpuSeconds(q.cpu) * 1000;
    program.interrupt();
    program.finish(30s);
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    std::vector<std::string> exes{argc > 2 ? argv[2] : QUILLAX_EXE};
    if (argc > 3)
        exes.emplace_back(argv[3]);
    Display *dpy = bench::openDisplay();
    if (!dpy) {
        std::fprintf(stderr, "needs a display: tools/on-xvfb.sh %s\n", argv[0]);
        return 1;
    }
    const Sandbox texts("startup-bench-text");
    const std::string big = (texts / "big.txt").string();
    std::ofstream(big, std::ios::binary) << bench::prose(bench::Language::English, 8'000'000);
    const std::vector<std::vector<std::string>> cases{{}, {big}};
    const char *caseNames[] = {"without files", "with an 8 MB text"};
    // results[case][executable]
    std::vector<std::vector<std::vector<Run>>> results(cases.size(),
                                                       std::vector<std::vector<Run>>(exes.size()));
    startOnce(dpy, exes[0], cases[1]); // warm: the program, its pictures and the text in the page cache
    for (int i = 0; i < runs; ++i)
        for (std::size_t c = 0; c < cases.size(); ++c)
            for (std::size_t e = 0; e < exes.size(); ++e)
                results[c][e].push_back(startOnce(dpy, exes[e], cases[c]));
    XCloseDisplay(dpy);
    for (std::size_t c = 0; c < cases.size(); ++c) {
        std::printf("start %s, min/median/max over %d runs, ms:\n", caseNames[c], runs);
        for (std::size_t e = 0; e < exes.size(); ++e)
            std::printf("  %s\n    main window on the screen %s, idle %s, processor %s\n", exes[e].c_str(),
                        minMedianMax(results[c][e], &Run::shown, 0).c_str(),
                        minMedianMax(results[c][e], &Run::idle, 0).c_str(),
                        minMedianMax(results[c][e], &Run::cpu, 0).c_str());
    }
    return 0;
}
