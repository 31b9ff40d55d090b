// Opening a large document: the page's whole path (read, detect, convert, insert in chunks with
// the gauge, first paint) against QPlainTextEdit::setPlainText of the same text and its first
// paint, side by side in one run. The text is 8,388,607 bytes of UTF-8 prose with LF ends.
// Beside the time, the memory the open adds to the process: its peak while opening and what is
// kept once open, as resident memory (all of it, large-page mappings included), against the
// file's size.
#include "core/quillax.h"
#include "exec/exec.h"
#include "mui/application.h"
#include "mui/muimaster.h"
#include "mui/window.h"
#include "support/sandbox.h"
#include "system/entry.h"
#include "system/system.h"
#include "workspace/mgroup.h"
#include "workspace/paged.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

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
    const bool ok = DoMethod(page, MUIM_pagED_OpenProcQ, textFile.c_str(), PAGE_OPEN_LOAD) == 1;
    paint(muiWindowWidget(win));
    if (state)
        state->PauseTiming();
    memory.done(pageMemory);
    DoMethod(app, OM_REMMEMBER, win);
    MUI_DisposeObject(win);
    return ok;
}

void BM_PageOpen(benchmark::State &state)
{
    Object *app = MUI_NewObject(MUIC_Application);
    openOnce(app, nullptr); // warm: fonts, caches and the system's large pages, as for the baseline
    for (auto _ : state) {
        state.PauseTiming();
        if (!openOnce(app, &state))
            state.SkipWithError("the page did not open the file");
        state.ResumeTiming();
    }
    MUI_DisposeObject(app);
}

void BM_PlainTextEdit(benchmark::State &state)
{
    const QString text = QString::fromUtf8(textBytes.data(), static_cast<qsizetype>(textBytes.size()));
    auto openOnce = [&](benchmark::State *timed) {
        auto *edit = new QPlainTextEdit;
        edit->resize(900, 700);
        edit->show();
        QApplication::processEvents();
        if (timed)
            timed->ResumeTiming();
        const MemoryProbe memory;
        edit->setPlainText(text);
        paint(edit);
        if (timed)
            timed->PauseTiming();
        memory.done(plainMemory);
        delete edit;
    };
    openOnce(nullptr); // as the page: one untimed round first
    for (auto _ : state) {
        state.PauseTiming();
        openOnce(&state);
        state.ResumeTiming();
    }
}

BENCHMARK(BM_PageOpen)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlainTextEdit)->Unit(benchmark::kMillisecond)->Iterations(5);

// Prints the two side by side once the runs are done.
class Ratio : public benchmark::ConsoleReporter
{
  public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            if (r.run_type != Run::RT_Iteration)
                continue;
            (r.benchmark_name().rfind("BM_PageOpen", 0) == 0 ? page : plain) = r.GetAdjustedRealTime();
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        if (page > 0 && plain > 0)
            std::printf("\nopen 8,388,607 bytes: page %.1f ms, QPlainTextEdit %.1f ms, ratio %.3f (goal at "
                        "most 0.15)\n",
                        page, plain, page / plain);
        memory("page", pageMemory);
        memory("QPlainTextEdit", plainMemory);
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
            added.peak.data() == pageMemory.peak.data() ? " (goal: peak at most 1.5)" : "");
    }

  private:
    double page = 0, plain = 0;
};

} // namespace

int main(int argc, char **argv)
{
    const Sandbox sandbox("page-bench");
    sandbox.exportEnv();
    setenv("QUILLAX_CODESET", "ISO-8859-15", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    textFile = sandbox.root() / "large.txt";
    makeText();
    setSystem(System::MOS);
    registerPlatformLibraries();
    if (openStuff() != 0)
        return 1;
    benchmark::Initialize(&argc, argv);
    Ratio reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    closeStuff();
    return 0;
}
