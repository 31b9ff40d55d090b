// A backup tick with ten changed pages of 1 MB and of 8 MB each: the longest single block of the
// window's thread while the tick takes the pages' texts (a slice each turn of the input loop, the
// round's texts handed to the backup process at its last turn), against what taking the same
// texts cost the way the tick took them before (every changed page's whole text copied in the
// tick's one turn), measured in the same run. Half of the pages have CR LF line ends. Each run is
// a few ticks with every page changed before each; a run's figure is its longest turn (and,
// beside it, its median turn); min/median/max over the runs.
#include "bench/inprocess.h"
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
#include "support/workspacewindow.h"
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
constexpr int kRuns = 7;
constexpr int kTicks = 3;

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

// The texts as the tick took them before: each page's whole text in one go.
double takeTextsTheOldWay(const std::vector<Object *> &pages)
{
    const auto start = Clock::now();
    std::vector<std::string> texts(pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        PageTextCopy copy;
        copy.text = &texts[i];
        copy.length = ~std::size_t(0);
        DoMethod(pages[i], MUIM_pagED_CopyText, &copy);
    }
    return ms(Clock::now() - start);
}

// The names of the backups in the drawer.
std::set<std::string> backupNames(const fs::path &drawer)
{
    std::set<std::string> names;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(drawer, ec))
        if (e.path().filename().string()[0] != '.')
            names.insert(e.path().filename().string());
    return names;
}

struct Figures {
    std::vector<double> now, old, typical; // a run's longest turn, its base, its median turn
};

// Ten pages of `bytes` each, backed up a few ticks a run; false when something went wrong.
bool measure(const fs::path &root, std::size_t bytes, Figures &out)
{
    const fs::path texts = root / ("texts-" + std::to_string(bytes)),
                   drawer = root / ("backups-" + std::to_string(bytes));
    fs::create_directories(texts);
    std::vector<fs::path> files;
    for (int i = 0; i < kPages; ++i) {
        std::string text = bench::prose(i % 2 ? bench::Language::French : bench::Language::English, bytes,
                                        static_cast<unsigned>(7 + i));
        if (i % 2)
            text = withCrLf(text);
        text.resize(std::min<std::size_t>(text.size(), PAGE_READ_LIMIT));
        files.push_back(texts / ("page-" + std::to_string(i) + ".txt"));
        std::ofstream(files.back(), std::ios::binary) << text;
    }
    const auto [app, ws, win, grp] = newWorkspaceWindow(700, 400);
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
        MUI_DisposeObject(app);
        return false;
    }
    SetAttrs(grp, MUIA_grpED_Backups, TRUE);
    bool ok = true;
    for (int run = 0; run < kRuns && ok; ++run) {
        double tickMax = 0, oldMax = 0;
        std::vector<double> turns;
        for (int tick = 0; tick < kTicks && ok; ++tick) {
            for (Object *page : pages)
                DoMethod(page, MUIM_pagED_InsertLink, "x");
            oldMax = std::max(oldMax, takeTextsTheOldWay(pages));
            const std::set<std::string> before = backupNames(drawer);
            const auto end = Clock::now() + 120s;
            // The tick's turns, driven one by one until the process has answered the round's
            // write; its answer is taken here too, so the next tick is not skipped.
            for (;;) {
                const auto start = Clock::now();
                const IPTR ticked = DoMethod(grp, MUIM_grpED_ExecuteBackups);
                const double took = ms(Clock::now() - start);
                if (ticked) {
                    tickMax = std::max(tickMax, took);
                    turns.push_back(took);
                } else if (DoMethod(grp, MUIM_grpED_FreeBackupsSPResources)) {
                    break;
                }
                if (Clock::now() > end) {
                    std::fprintf(stderr, "the backups were not written\n");
                    ok = false;
                    break;
                }
                if (!ticked)
                    Delay(1);
            }
            const std::set<std::string> now = backupNames(drawer);
            if (ok && (now.size() != static_cast<std::size_t>(kPages) ||
                       std::any_of(now.begin(), now.end(),
                                   [&](const std::string &p) { return before.count(p) > 0; }))) {
                std::fprintf(stderr, "the backups written are not the ten new ones\n");
                ok = false;
            }
        }
        out.now.push_back(tickMax);
        std::nth_element(turns.begin(), turns.begin() + static_cast<std::ptrdiff_t>(turns.size() / 2),
                         turns.end());
        out.typical.push_back(turns.empty() ? 0 : turns[turns.size() / 2]);
        out.old.push_back(oldMax);
    }
    MUI_DisposeObject(app);
    return ok;
}

} // namespace

int main()
{
    const Sandbox sandbox("backups-bench");
    bench::useSandbox(sandbox);
    setenv("QUILLAX_TIME_SCALE", "600", 1); // a tick every tenth of a second
    if (!bench::openLibraries())
        return 1;
    std::printf("\nbackup tick, %d changed pages (half CR LF), longest block of the window's thread a run, "
                "min/median/max over %d runs of %d ticks:\n",
                kPages, kRuns, kTicks);
    int status = 0;
    for (const std::size_t bytes : {std::size_t(1) << 20, std::size_t(8) << 20}) {
        Figures f;
        if (!measure(sandbox.root(), bytes, f)) {
            status = 1;
            break;
        }
        std::vector<double> ratio;
        for (std::size_t i = 0; i < f.now.size(); ++i)
            ratio.push_back(f.old[i] / std::max(f.now[i], 1e-6));
        std::printf("  pages of %zu MB: tick now, in slices:            %s ms\n", bytes >> 20,
                    minMedianMax(f.now).c_str());
        std::printf("  pages of %zu MB: median turn of a run, in slices: %s ms\n", bytes >> 20,
                    minMedianMax(f.typical).c_str());
        std::printf("  pages of %zu MB: whole texts in one turn (base): %s ms\n", bytes >> 20,
                    minMedianMax(f.old).c_str());
        std::printf("  pages of %zu MB: base / now:                     %s\n", bytes >> 20,
                    minMedianMax(ratio, 1).c_str());
        std::fflush(stdout);
    }
    closeStuff();
    return status;
}
