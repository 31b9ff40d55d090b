// Opening a large document: the page's whole path (read, detect, convert, insert in chunks with
// the gauge, first paint) against QPlainTextEdit given the same work (the file read and decoded,
// setPlainText, its first paint), side by side in one run. The text is 8,388,607 bytes of UTF-8
// prose with LF ends. The page's open is also split into its steps, the give-back of the read
// buffer (its madvise calls) among them.
// Beside the time, the memory the open adds to the process: its peak while opening and what is
// kept once open, as resident memory (all of it, large-page mappings included), against the
// file's size.
// Then one key typed at the end of the open 8 MB document, from the key to its paint, in the
// page's own size and in a 1270x980 window, against QPlainTextEdit with the same text and a text
// area of the same size, with the area each key repainted.
#include "bench/inprocess.h"
#include "bench/stats.h"
#include "core/quillax.h"
#include "exec/exec.h"
#include "mui/application.h"
#include "mui/muimaster.h"
#include "mui/window.h"
#include "workspace/mgroup.h"
#include "workspace/paged.h"

#include <benchmark/benchmark.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <map>
#include <random>
#include <string>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// The give-back of freed memory, as the page's open does it: every MADV_DONTNEED call and its time.
int giveBackCalls = 0;
double giveBackSeconds = 0;
} // namespace

// Every madvise of the program comes here first (the executable's own definition wins over the
// C library's), so the benchmark sees the give-back without a hook in the program.
extern "C" int madvise(void *addr, size_t length, int advice) noexcept
{
    const auto t0 = std::chrono::steady_clock::now();
    const int r = static_cast<int>(::syscall(SYS_madvise, addr, length, advice));
    if (advice == MADV_DONTNEED) {
        ++giveBackCalls;
        giveBackSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    return r;
}

namespace
{

constexpr std::size_t kBytes = 8388607;

fs::path textFile;
std::string textBytes;

void makeText()
{
    static const char *words[] = {"the",   "editor",  "writes", "articles", "caf\xC3\xA9", "line",
                                  "with",  "many",    "words",  "and",      "some",        "na\xC3\xAFve",
                                  "prose", "quickly", "for",    "people",   "who",         "write"};
    std::mt19937 rng(7);
    std::size_t line = 0;
    while (textBytes.size() < kBytes) {
        const std::string w = words[rng() % std::size(words)];
        textBytes += w;
        line += w.size() + 1;
        if (line > 70) {
            textBytes += '\n';
            line = 0;
        } else {
            textBytes += ' ';
        }
    }
    textBytes.resize(kBytes);
    // Never end inside a UTF-8 sequence.
    while (!textBytes.empty() && (static_cast<unsigned char>(textBytes.back()) & 0x80))
        textBytes.back() = 'x';
    std::ofstream(textFile, std::ios::binary) << textBytes;
}

void paint(QWidget *w)
{
    w->repaint();
    QApplication::processEvents();
}

// Resident memory of the process in bytes, now and at its peak since the last reset.
std::size_t statusBytes(const char *field)
{
    std::ifstream in("/proc/self/status");
    std::string key;
    std::size_t kB = 0;
    while (in >> key) {
        if (key == field) {
            in >> kB;
            return kB * 1024;
        }
        in.ignore(1 << 12, '\n');
    }
    return 0;
}

// What one open added to the resident memory: its peak and what it keeps.
struct Added {
    std::vector<double> peak, kept;
};
Added pageMemory, plainMemory;

class MemoryProbe
{
  public:
    MemoryProbe()
    {
        malloc_trim(0); // what an earlier open freed does not hide what this one takes
        std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again from here
        base_ = statusBytes("VmRSS:");
    }
    void done(Added &into) const
    {
        // Signed: an open may end below where it began once freed memory went back.
        const auto base = static_cast<double>(base_);
        into.peak.push_back(static_cast<double>(statusBytes("VmHWM:")) - base);
        into.kept.push_back(static_cast<double>(statusBytes("VmRSS:")) - base);
    }

  private:
    std::size_t base_ = 0;
};

// Samples in milliseconds, and their min/median/max.
struct Samples {
    std::vector<double> ms;
    void add(double seconds) { ms.push_back(seconds * 1000); }
    double median() const
    {
        if (ms.empty())
            return 0;
        std::vector<double> v = ms;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    std::string line(int decimals = 2) const { return minMedianMax(ms, decimals); }
};

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The timed opens of the page and of the baseline, the page's steps among them.
Samples pageOpen, plainOpen, stepRead, stepConvert, stepEditor, stepGiveBack, stepPaint;
std::vector<int> giveBackCallCounts;

// One open of the page, returning false when the file did not load.
bool openOnce(Object *app, benchmark::State *state)
{
    Object *page = NewObject(pagEDClass->mcc_Class, nullptr);
    Object *win = MUI_NewObject(MUIC_Window, MUIA_Window_RootObject, page, MUIA_Window_Width, 900,
                                MUIA_Window_Height, 700);
    DoMethod(app, OM_ADDMEMBER, win);
    SetAttrs(win, MUIA_Window_Open, TRUE);
    QApplication::processEvents();
    if (state)
        state->ResumeTiming();
    const MemoryProbe memory;
    giveBackCalls = 0;
    giveBackSeconds = 0;
    const auto t0 = Clock::now();
    const bool ok = DoMethod(page, MUIM_pagED_OpenProcQ, textFile.c_str(), PAGE_OPEN_LOAD) == 1;
    const auto t1 = Clock::now();
    paint(muiWindowWidget(win));
    const double total = since(t0), painting = since(t1);
    if (state)
        state->PauseTiming();
    memory.done(pageMemory);
    if (state) {
        const PageLoadSteps steps = pagEDLastLoadSteps();
        pageOpen.add(total);
        stepRead.add(steps.read);
        stepConvert.add(steps.convert);
        stepEditor.add(steps.editor - giveBackSeconds);
        stepGiveBack.add(giveBackSeconds);
        stepPaint.add(painting);
        giveBackCallCounts.push_back(giveBackCalls);
    }
    DoMethod(app, OM_REMMEMBER, win);
    MUI_DisposeObject(win);
    return ok;
}

// The file's bytes as a plain program reads them: one read of the whole size.
std::string readWhole()
{
    std::string bytes;
    std::ifstream in(textFile, std::ios::binary);
    in.seekg(0, std::ios::end);
    bytes.resize(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// One open of the same file by QPlainTextEdit, given the same work: read, decode, show.
void plainOpenOnce(benchmark::State *state)
{
    auto *edit = new QPlainTextEdit;
    edit->resize(900, 700);
    edit->show();
    QApplication::processEvents();
    if (state)
        state->ResumeTiming();
    const MemoryProbe memory;
    const auto t0 = Clock::now();
    {
        const std::string bytes = readWhole();
        edit->setPlainText(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
    }
    paint(edit);
    if (state) {
        plainOpen.add(since(t0));
        state->PauseTiming();
    }
    memory.done(plainMemory);
    delete edit;
}

// The page and the baseline open in turns, so that both meet the same load of the machine; each
// pair gives a ratio of its own.
std::vector<double> pairRatios;
void BM_Open(benchmark::State &state)
{
    Object *app = MUI_NewObject(MUIC_Application);
    openOnce(app, nullptr); // warm: fonts, caches and the system's large pages
    plainOpenOnce(nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        if (!openOnce(app, &state))
            state.SkipWithError("the page did not open the file");
        plainOpenOnce(&state);
        pairRatios.push_back(pageOpen.ms.back() / plainOpen.ms.back());
        state.ResumeTiming();
    }
    MUI_DisposeObject(app);
}

BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond)->Iterations(7);

// ---- one key at the end of the document, from the key to its paint ----

// Counts the paints of a widget and the pixels they covered.
struct PaintArea : QObject {
    int paints = 0;
    long long pixels = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint) {
            ++paints;
            for (const QRect &r : static_cast<QPaintEvent *>(e)->region())
                pixels += static_cast<long long>(r.width()) * r.height();
        }
        return false;
    }
};

struct KeyFigures {
    QSize area;
    Samples ms;
    std::vector<double> pixels;
};
std::map<std::string, KeyFigures> keyFigures;

void sendKey(QWindow *to, int key, Qt::KeyboardModifiers mods, const QString &text)
{
    QKeyEvent p(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(to, &p);
    QKeyEvent r(QEvent::KeyRelease, key, mods, text);
    QCoreApplication::sendEvent(to, &r);
}

// Types 'x' and waits until it is painted; the seconds it took and the pixels painted.
void timeKeys(benchmark::State &state, QWindow *window, QWidget *viewport, KeyFigures &into)
{
    PaintArea area;
    viewport->installEventFilter(&area);
    for (auto _ : state) {
        area.paints = 0;
        area.pixels = 0;
        const auto t0 = Clock::now();
        sendKey(window, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::processEvents();
        const double s = since(t0);
        if (area.paints == 0) {
            state.SkipWithError("the key was not painted");
            break;
        }
        into.ms.add(s);
        into.pixels.push_back(static_cast<double>(area.pixels));
    }
    viewport->removeEventFilter(&area);
}

// QSize(): the window as the page sizes it.
void BM_KeyPage(benchmark::State &state, QSize size)
{
    Object *app = MUI_NewObject(MUIC_Application);
    Object *page = NewObject(pagEDClass->mcc_Class, nullptr);
    Object *win = size.isValid() ? MUI_NewObject(MUIC_Window, MUIA_Window_RootObject, page, MUIA_Window_Width,
                                                 size.width(), MUIA_Window_Height, size.height())
                                 : MUI_NewObject(MUIC_Window, MUIA_Window_RootObject, page);
    DoMethod(app, OM_ADDMEMBER, win);
    SetAttrs(win, MUIA_Window_Open, TRUE);
    QApplication::processEvents();
    if (DoMethod(page, MUIM_pagED_OpenProcQ, textFile.c_str(), PAGE_OPEN_LOAD) != 1) {
        state.SkipWithError("the page did not open the file");
    } else {
        QWidget *top = muiWindowWidget(win);
        auto *view = top->findChild<QAbstractScrollArea *>();
        view->setFocus();
        QApplication::processEvents();
        sendKey(top->windowHandle(), Qt::Key_End, Qt::ControlModifier, {});
        sendKey(top->windowHandle(), Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::processEvents();
        KeyFigures &f = keyFigures[size.isValid() ? "1270x980/page" : "default/page"];
        f.area = view->viewport()->size();
        timeKeys(state, top->windowHandle(), view->viewport(), f);
        keyFigures[size.isValid() ? "1270x980/plain" : "default/plain"].area = f.area;
    }
    DoMethod(app, OM_REMMEMBER, win);
    MUI_DisposeObject(win);
    MUI_DisposeObject(app);
}

// The same text in a QPlainTextEdit whose text area has the page's size.
void BM_KeyPlain(benchmark::State &state, const char *which)
{
    KeyFigures &f = keyFigures[std::string(which) + "/plain"];
    QPlainTextEdit edit;
    edit.resize(f.area.isValid() ? f.area : QSize(800, 600));
    edit.show();
    QApplication::processEvents();
    if (f.area.isValid())
        edit.resize(edit.size() + f.area - edit.viewport()->size());
    edit.setPlainText(QString::fromUtf8(textBytes.data(), static_cast<qsizetype>(textBytes.size())));
    edit.setFocus();
    edit.moveCursor(QTextCursor::End);
    QApplication::processEvents();
    sendKey(edit.windowHandle(), Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::processEvents();
    timeKeys(state, edit.windowHandle(), edit.viewport(), f);
}

// Prints the figures side by side once the runs are done.
class Ratio : public benchmark::ConsoleReporter
{
  public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        if (!pageOpen.ms.empty() && !plainOpen.ms.empty()) {
            Samples ratios;
            for (double r : pairRatios)
                ratios.ms.push_back(r);
            std::printf("\nopen 8,388,607 bytes, ms min/median/max: page %s, QPlainTextEdit (read, decode, "
                        "setPlainText, paint) %s; ratio of the medians %.3f, of each pair min/median/max %s "
                        "(goal at most 0.08)\n",
                        pageOpen.line().c_str(), plainOpen.line().c_str(),
                        pageOpen.median() / plainOpen.median(), ratios.line(3).c_str());
            std::vector<int> calls = giveBackCallCounts;
            std::sort(calls.begin(), calls.end());
            std::printf("  the page's steps, ms min/median/max: read %s, convert %s, editor %s, give-back %s "
                        "(%d madvise calls), first paint %s\n",
                        stepRead.line().c_str(), stepConvert.line().c_str(), stepEditor.line().c_str(),
                        stepGiveBack.line().c_str(), calls.empty() ? 0 : calls[calls.size() / 2],
                        stepPaint.line().c_str());
        }
        memory("page", pageMemory);
        memory("QPlainTextEdit", plainMemory);
        for (const char *which : {"default", "1270x980"}) {
            const KeyFigures &ours = keyFigures[std::string(which) + "/page"];
            const KeyFigures &plain = keyFigures[std::string(which) + "/plain"];
            if (ours.ms.ms.empty() || plain.ms.ms.empty())
                continue;
            auto mpx = [](const std::vector<double> &v) {
                std::vector<double> s = v;
                std::sort(s.begin(), s.end());
                return s[s.size() / 2] / 1e6;
            };
            std::printf("key at the end of 8 MB, text area %dx%d, key to paint ms min/median/max: page %s "
                        "(%.3f Mpx a key), QPlainTextEdit %s (%.3f Mpx); ratio of the medians %.3f\n",
                        ours.area.width(), ours.area.height(), ours.ms.line().c_str(), mpx(ours.pixels),
                        plain.ms.line().c_str(), mpx(plain.pixels), ours.ms.median() / plain.ms.median());
        }
    }

    // Min, median and max over every open, the untimed first one included, in file sizes.
    static void memory(const char *who, Added &added)
    {
        auto line = [](std::vector<double> &v) {
            std::sort(v.begin(), v.end());
            const double file = static_cast<double>(kBytes);
            char out[96];
            std::snprintf(out, sizeof out, "%.2f/%.2f/%.2f x the file (%.1f MB at most)", v.front() / file,
                          v[v.size() / 2] / file, v.back() / file, v.back() / (1 << 20));
            return std::string(out);
        };
        if (added.peak.empty())
            return;
        std::printf(
            "memory added by the open, resident, min/median/max over %zu opens, %s: peak %s, kept %s%s\n",
            added.peak.size(), who, line(added.peak).c_str(), line(added.kept).c_str(),
            added.peak.data() == pageMemory.peak.data() ? " (goal: peak at most 1.4)" : "");
    }
};

} // namespace

int main(int argc, char **argv)
{
    const Sandbox sandbox("page-bench");
    bench::useSandbox(sandbox);
    textFile = sandbox.root() / "large.txt";
    makeText();
    if (!bench::openLibraries())
        return 1;
    for (const char *which : {"default", "1270x980"}) {
        const QSize size = std::string(which) == "default" ? QSize() : QSize(1270, 980);
        benchmark::RegisterBenchmark((std::string("BM_Key/") + which + "/page").c_str(), BM_KeyPage, size)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(30);
        benchmark::RegisterBenchmark((std::string("BM_Key/") + which + "/QPlainTextEdit").c_str(),
                                     BM_KeyPlain, which)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(30);
    }
    benchmark::Initialize(&argc, argv);
    Ratio reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    closeStuff();
    return 0;
}
