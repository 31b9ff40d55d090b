// A backup tick with ten changed pages of 1 MB each: how long the window's thread is blocked by
// the tick (finding the pages changed since their last backup and handing copies of their texts
// to the backup process), against what taking the same texts cost the way the tick took them
// before (each page's MUIA_pagED_Text, that is the editor's export, its copy for the caller and
// the line ends put in, and then a copy of that for the process), measured in the same run. Half
// of the pages have CR LF line ends. Each run is a few ticks with every page changed before each;
// a run's figure is its longest tick; min/median/max over the runs.
#include "bench/prose.h"
#include "bench/stats.h"
#include "core/quillax.h"
#include "dos/dos.h"
#include "exec/exec.h"
#include "mui/application.h"
#include "mui/calls.h"
#include "mui/muimaster.h"
#include "mui/window.h"
#include "support/inputloop.h"
#include "support/objecttree.h"
#include "support/sandbox.h"
#include "system/entry.h"
#include "system/system.h"
#include "workspace/backups.h"
#include "workspace/grpED.h"
#include "workspace/mgroup.h"
#include "workspace/paged.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace
{

constexpr int kPages = 10;
constexpr std::size_t kPageBytes = 1 << 20;
constexpr int kRuns = 7;
constexpr int kTicks = 5;

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

std::string withCrLf(const std::string &text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// The texts as the tick took them before: three copies of each on the window's thread.
double takeTextsTheOldWay(const std::vector<Object *> &pages)
{
    const auto start = Clock::now();
    std::vector<std::string> texts;
    for (Object *page : pages) {
        if (!xget(page, MUIA_pagED_Changed))
            continue;
        auto *text = reinterpret_cast<char *>(xget(page, MUIA_pagED_Text));
        if (!text)
            continue;
        texts.emplace_back(text);
        std::free(text);
    }
    const double took = ms(Clock::now() - start);
    if (texts.size() != pages.size())
        std::fprintf(stderr, "only %zu texts taken\n", texts.size());
    return took;
}

} // namespace

int main()
{
    const Sandbox sandbox("backups-bench");
    sandbox.exportEnv();
    setenv("QUILLAX_CODESET", "ISO-8859-15", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QUILLAX_TIME_SCALE", "600", 1); // a tick every tenth of a second
    const fs::path texts = sandbox.root() / "texts", drawer = sandbox.root() / "backups";
    fs::create_directories(texts);
    std::vector<fs::path> files;
    for (int i = 0; i < kPages; ++i) {
        std::string text = bench::prose(i % 2 ? bench::Language::French : bench::Language::English,
                                        kPageBytes, static_cast<unsigned>(7 + i));
        if (i % 2)
            text = withCrLf(text);
        files.push_back(texts / ("page-" + std::to_string(i) + ".txt"));
        std::ofstream(files.back(), std::ios::binary) << text;
    }
    setSystem(System::MOS);
    registerPlatformLibraries();
    if (openStuff() != 0)
        return 1;
    Object *app = MUI_NewObject(MUIC_Application);
    Object *ws = NewObject(MGroupClass->mcc_Class, nullptr);
    Object *win = MUI_NewObject(MUIC_Window, MUIA_Window_RootObject, ws, MUIA_Window_Width, 700,
                                MUIA_Window_Height, 400);
    DoMethod(app, OM_ADDMEMBER, win);
    Object *grp = findOfClass(ws, grpEDClass->mcc_Class);
    std::string drawerText = drawer.string();
    SetAttrs(grp, MUIA_grpED_BackupDir, drawerText.data(), MUIA_grpED_BackupInterval, 60);
    SetAttrs(win, MUIA_Window_Open, TRUE);
    for (const fs::path &f : files)
        DoMethod(ws, MUIM_MGroup_AskMeOpenFilePage, f.string().c_str(), TRUE);
    std::vector<Object *> pages = members(members(grp).front());
    // Each file in a page of its own, beside the empty start page.
    pages.erase(pages.begin());
    if (static_cast<int>(pages.size()) != kPages) {
        std::fprintf(stderr, "%zu pages open, not %d\n", pages.size(), kPages);
        return 1;
    }
    SetAttrs(grp, MUIA_grpED_Backups, TRUE);

    std::vector<double> tickWorst, oldWorst;
    for (int run = 0; run < kRuns; ++run) {
        double tickMax = 0, oldMax = 0;
        for (int tick = 0; tick < kTicks; ++tick) {
            for (Object *page : pages)
                DoMethod(page, MUIM_pagED_InsertLink, "x");
            oldMax = std::max(oldMax, takeTextsTheOldWay(pages));
            const std::vector<std::string> before = ownedBackups();
            const auto end = Clock::now() + 10s;
            for (;;) {
                const auto start = Clock::now();
                const IPTR ticked = DoMethod(grp, MUIM_grpED_ExecuteBackups);
                const double took = ms(Clock::now() - start);
                if (ticked) {
                    tickMax = std::max(tickMax, took);
                    break;
                }
                if (Clock::now() > end) {
                    std::fprintf(stderr, "no tick came\n");
                    return 1;
                }
                Delay(1);
            }
            // The process has written the ten and replaced the older ones; its answer is taken.
            const std::set<std::string> old(before.begin(), before.end());
            runInputUntil(
                app,
                [&] {
                    const std::vector<std::string> now = ownedBackups();
                    return now.size() == static_cast<std::size_t>(kPages) &&
                           std::none_of(now.begin(), now.end(),
                                        [&](const std::string &p) { return old.count(p); });
                },
                20s);
            runInputUntil(
                app, [] { return false; }, 20ms);
        }
        tickWorst.push_back(tickMax);
        oldWorst.push_back(oldMax);
    }
    std::vector<double> ratio;
    for (int i = 0; i < kRuns; ++i)
        ratio.push_back(oldWorst[i] / std::max(tickWorst[i], 1e-6));
    std::printf(
        "\nbackup tick, %d changed pages of %zu KB (half CR LF), longest block of the window's thread a "
        "run, min/median/max over %d runs of %d ticks:\n",
        kPages, kPageBytes >> 10, kRuns, kTicks);
    std::printf("  tick now:                         %s ms\n", minMedianMax(tickWorst).c_str());
    std::printf("  the texts taken as before (base): %s ms\n", minMedianMax(oldWorst).c_str());
    std::printf("  base / now:                       %s\n", minMedianMax(ratio, 1).c_str());
    MUI_DisposeObject(app);
    closeStuff();
    return 0;
}
