// A key typed at the end of an 8 MB text, from the X server's test key to the change on the
// screen: the real program beside a QPlainTextEdit window holding the same text, both on the
// display it is given (run it under tools/on-xvfb.sh). Each key is pressed through XTest once
// the program is idle; the window's pixels are read until they change.
//
//   tools/on-xvfb.sh build/bench/keystroke_bench [keys [executable]]
#include "bench/idle.h"
#include "bench/prose.h"
#include "bench/stats.h"
#include "support/filereads.h"
#include "support/process.h"
#include "support/sandbox.h"

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dlfcn.h>

// Brings Xlib in: after Qt's headers, whose names Xlib's macros would break.
#include "bench/program.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace
{

constexpr std::size_t TEXT_BYTES = 8'000'000; // within the program's read limit

// The baseline window: the same text in a QPlainTextEdit.
int plainWindow(int argc, char **argv)
{
    QApplication app(argc, argv);
    QFile f(QString::fromLocal8Bit(argv[2]));
    if (!f.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray bytes = f.readAll();
    QPlainTextEdit edit;
    edit.setPlainText(QString::fromLatin1(bytes));
    edit.setWindowTitle(QStringLiteral("Plain probe"));
    edit.resize(900, 700);
    edit.show();
    return QApplication::exec();
}

// XTest's fake key, taken from the library at run time: its header is not on every machine.
using FakeKey = int (*)(Display *, unsigned int, Bool, unsigned long);

struct Target {
    std::string name;
    std::unique_ptr<Child> program;
    Window window = 0;
    std::vector<double> ms;
};

std::string run(const std::vector<std::string> &args)
{
    return runChild("/usr/bin/xdotool", args, {}).out;
}

Window findWindow(Child &program, const std::string &title)
{
    for (int i = 0; i < 600 && program.running(); ++i) {
        const std::string out = run({"search", "--onlyvisible", "--name", title});
        if (!out.empty())
            return static_cast<Window>(std::stoul(out));
        std::this_thread::sleep_for(100ms);
    }
    return 0;
}

// The window's pixels as the server holds them.
std::vector<char> pixels(Display *dpy, Window w)
{
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, w, &a))
        return {};
    XImage *img = XGetImage(dpy, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                            AllPlanes, ZPixmap);
    if (!img)
        return {};
    std::vector<char> out(img->data,
                          img->data + static_cast<std::ptrdiff_t>(img->bytes_per_line) * img->height);
    XDestroyImage(img);
    return out;
}

// Raised as well: the two windows overlap, and a covered window's pixels are not its own.
void focus(const Target &t)
{
    run({"windowraise", std::to_string(t.window)});
    run({"windowfocus", "--sync", std::to_string(t.window)});
    bench::waitQuiet(t.program->pid(), 300ms, 30s);
}

// One key: pressed and released through XTest; the time until the window shows a change.
double typeOnce(Display *dpy, FakeKey fakeKey, const Target &t, KeyCode key)
{
    const std::vector<char> before = pixels(dpy, t.window);
    const auto start = Clock::now();
    fakeKey(dpy, key, True, 0);
    fakeKey(dpy, key, False, 0);
    XFlush(dpy);
    while (Clock::now() - start < 10s) {
        if (pixels(dpy, t.window) != before)
            return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 2 && std::strcmp(argv[1], "--plain") == 0)
        return plainWindow(argc, argv);
    const int keys = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const std::string exe = argc > 2 ? argv[2] : QUILLAX_EXE;
    Display *dpy = bench::openDisplay();
    void *xtst = dlopen("libXtst.so.6", RTLD_NOW);
    auto fakeKey = xtst ? reinterpret_cast<FakeKey>(dlsym(xtst, "XTestFakeKeyEvent")) : nullptr;
    if (!dpy || !fakeKey) {
        std::fprintf(stderr, "needs a display with XTest: tools/on-xvfb.sh %s\n", argv[0]);
        return 1;
    }
    const Sandbox box("keystroke-bench");
    bench::copyImages(exe, box);
    const fs::path text = box / "big.txt";
    std::ofstream(text, std::ios::binary) << bench::prose(bench::Language::English, TEXT_BYTES);

    const std::map<std::string, std::string> env = bench::programEnv(box);
    Target ours{"Quillax", nullptr, 0, {}}, plain{"QPlainTextEdit", nullptr, 0, {}};
    {
        Reads read({text});
        ours.program = std::make_unique<Child>(exe, std::vector<std::string>{text.string()}, env);
        read.waitForAll(120s);
    }
    plain.program = std::make_unique<Child>(fs::canonical("/proc/self/exe").string(),
                                            std::vector<std::string>{"--plain", text.string()}, env);
    ours.window = findWindow(*ours.program, "^Quillax");
    plain.window = findWindow(*plain.program, "^Plain probe$");
    if (!ours.window || !plain.window) {
        std::fprintf(stderr, "a window did not come\n");
        return 1;
    }
    const KeyCode x = XKeysymToKeycode(dpy, XK_x);
    for (Target *t : {&ours, &plain}) {
        focus(*t);
        run({"key", "ctrl+End"});
        bench::waitQuiet(t->program->pid(), 300ms, 30s);
    }
    // Turn about, so that a busy moment of the machine falls on both alike.
    for (int i = 0; i < keys; ++i)
        for (Target *t : {&ours, &plain}) {
            focus(*t);
            const double ms = typeOnce(dpy, fakeKey, *t, x);
            if (ms >= 0)
                t->ms.push_back(ms);
        }
    for (Target *t : {&ours, &plain}) {
        t->program->interrupt();
        t->program->finish(30s);
    }
    XCloseDisplay(dpy);
    std::printf("a key at the end of an 8 MB text to the screen's change, min/median/max over %d keys, ms:\n",
                keys);
    std::printf("  %-15s %s\n", ours.name.c_str(), minMedianMax(ours.ms).c_str());
    std::printf("  %-15s %s\n", plain.name.c_str(), minMedianMax(plain.ms).c_str());
    std::vector<double> ratio;
    for (std::size_t i = 0; i < std::min(ours.ms.size(), plain.ms.size()); ++i)
        ratio.push_back(ours.ms[i] / plain.ms[i]);
    std::printf("  ours / QPlainTextEdit, key by key: %s\n", minMedianMax(ratio).c_str());
    return ours.ms.size() == static_cast<std::size_t>(keys) &&
                   plain.ms.size() == static_cast<std::size_t>(keys)
               ? 0
               : 1;
}
