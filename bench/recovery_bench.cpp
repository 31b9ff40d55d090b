// Recover All of many backups: 250, 500 and 1,000 small backups recovered into a real workspace
// in its window, then shown. The baseline is the smallest count: the time per backup at 500 and
// at 1,000 beside the time per backup at 250 shows whether a backup costs more the more there are
// (1.0 is linear).
#include "bench/inprocess.h"
#include "bench/prose.h"
#include "bench/stats.h"
#include "core/quillax.h"
#include "intuition/responder.h"
#include "mui/application.h"
#include "mui/muimaster.h"
#include "mui/window.h"
#include "support/workspacewindow.h"
#include "workspace/mgroup.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Times how long a workspace takes to recover a list of backup files and show them, for three list
// sizes. For each size BM_RecoverAll has the files written, then calls recoverOnce per iteration,
// which builds a new window, times the recovery and tears the window down. The times gather in
// msPerBackup, which Ratio reads once the benchmarks are over to print totals and ratios. main
// must create box before the benchmarks run, since makeBackups writes below its root.
constexpr int kRuns = 3;
// The first count is the baseline that Ratio divides by.
const int kCounts[] = {250, 500, 1000};

std::map<int, std::vector<double>> msPerBackup;
std::unique_ptr<Sandbox> box;

std::vector<std::string> makeBackups(int count)
{
    const fs::path dir = box->root() / ("backups-" + std::to_string(count));
    fs::create_directories(dir);
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        const fs::path p = dir / ("18.12.2026_14-05-09_" + std::to_string(i) + ".BAK");
        // The text depends only on i, so a file that is already there can be kept.
        if (!fs::exists(p))
            std::ofstream(p, std::ios::binary)
                << bench::prose(bench::Language::English, 600, static_cast<unsigned>(i));
        paths.push_back(p.string());
    }
    return paths;
}

// Seconds to recover every backup and show the result; false when not all became pages.
bool recoverOnce(std::vector<std::string> paths, double &seconds)
{
    const auto [app, ws, win, grp] = newWorkspaceWindow(900, 700);
    if (!win)
        return false;
    SetAttrs(win, MUIA_Window_Open, TRUE);
    QApplication::processEvents();
    // The list points into the strings of paths, a copy of the caller's, so those must stay
    // unchanged until the recovery call is over. A null pointer ends the list.
    std::vector<STRPTR> list;
    for (std::string &p : paths)
        list.push_back(p.data());
    list.push_back(nullptr);
    // The window is already open here, so its creation is not counted.
    const auto start = std::chrono::steady_clock::now();
    const IPTR opened = DoMethod(ws, MUIM_MGroup_AskMeRecoverAll, list.data());
    ULONG sigs = 0;
    DoMethod(app, MUIM_Application_NewInput, &sigs);
    QApplication::processEvents();
    // repaint draws at once instead of queueing an update, which puts the drawing inside the
    // measured time.
    muiWindowWidget(win)->repaint();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    MUI_DisposeObject(app);
    // processEvents leaves deferred deletions alone, so they are carried out here rather than
    // piling up from run to run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return opened == paths.size();
}

void BM_RecoverAll(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    const std::vector<std::string> paths = makeBackups(count);
    for (auto _ : state) {
        double s = 0;
        if (!recoverOnce(paths, s))
            state.SkipWithError("not every backup became a page");
        state.SetIterationTime(s);
        // Stored in milliseconds per backup: 0.5 s for 250 backups gives 2.
        msPerBackup[count].push_back(s * 1000 / count);
    }
}

class Ratio : public benchmark::ConsoleReporter
{
  public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const std::vector<double> &base = msPerBackup[kCounts[0]];
        std::printf("\nRecover All, min/median/max over %d runs (baseline: %d backups):\n", kRuns,
                    kCounts[0]);
        for (int count : kCounts) {
            const std::vector<double> &v = msPerBackup[count];
            std::vector<double> total, ratio;
            for (std::size_t i = 0; i < v.size(); ++i) {
                // Back to seconds for the whole list: 2 ms a backup over 500 backups is 1 s.
                total.push_back(v[i] * count / 1000);
                // Runs are paired by index, so a run without a baseline partner gets no ratio. 3
                // ms against a baseline of 2 ms gives 1.5.
                if (i < base.size())
                    ratio.push_back(v[i] / base[i]);
            }
            std::printf("%5d backups: %s s in all, %s ms a backup, %s times the baseline's per backup%s\n",
                        count, minMedianMax(total).c_str(), minMedianMax(v).c_str(),
                        minMedianMax(ratio).c_str(), count == kCounts[0] ? "" : " (linear: 1.00)");
        }
    }
};

} // namespace

// The fixed iteration count keeps the library from choosing its own, so each size is run kRuns
// times.
BENCHMARK(BM_RecoverAll)
    ->Arg(kCounts[0])
    ->Arg(kCounts[1])
    ->Arg(kCounts[2])
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(kRuns);

int main(int argc, char **argv)
{
    box = std::make_unique<Sandbox>("recovery-bench");
    bench::useSandbox(*box);
    if (!bench::openLibraries())
        return 1;
    // Answers whatever is asked without showing it.
    class Quiet : public Responder
    {
      public:
        ResponderAnswer respond(const ResponderQuestion &q, const ShowDialog &) override
        {
            return {q.defaultButton, {}, true};
        }
    };
    // The earlier responder is kept so that it can be put back before the libraries are closed.
    const auto previous = setResponder(std::make_shared<Quiet>());
    benchmark::Initialize(&argc, argv);
    Ratio reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    setResponder(previous);
    closeStuff();
    box.reset();
    return 0;
}
