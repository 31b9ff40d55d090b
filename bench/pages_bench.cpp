// Opening many pages: 300 small files, English and French prose, opened one after another
// into new pages of a real workspace (the Open requester answered with one file each time, as
// "Open in new register" does), then all closed at once (Close All), against a QTabWidget
// taking a QPlainTextEdit per file with the file list beside it, and deleting them again. The
// time to add a page is measured at about 10 and at about 300 open pages; their ratio shows
// whether a page costs more the more pages there are. Beside the time, the resident memory
// the pages keep, the time to close them all against the time it took to open them, and the
// resident memory left once they are closed. With all pages open, one page changed: Save All
// beside Save of that page alone.
#include "bench/inprocess.h"
#include "bench/prose.h"
#include "bench/stats.h"
#include "core/quillax.h"
#include "dos/dos.h"
#include "intuition/responder.h"
#include "mui/application.h"
#include "mui/muimaster.h"
#include "mui/window.h"
#include "support/objecttree.h"
#include "support/workspacewindow.h"
#include "workspace/grpED.h"
#include "workspace/mgroup.h"
#include "workspace/paged.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPixmapCache>
#include <QPlainTextEdit>
#include <QTabWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <malloc.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

constexpr int kPages = 300;
constexpr int kRuns = 5;
// The adds that stand for "at 10 pages" and "at 300 pages": ten around each.
constexpr int kEarlyFrom = 6, kEarlyTo = 15, kLateFrom = kPages - 9, kLateTo = kPages;

std::vector<fs::path> files;

void makeFiles(const fs::path &dir)
{
    for (int i = 0; i < kPages; ++i) {
        const auto lang = i % 2 ? bench::Language::French : bench::Language::English;
        const std::size_t bytes = 1500 + static_cast<std::size_t>(i % 7) * 900;
        const fs::path p =
            dir / ((lang == bench::Language::French ? "texte-" : "text-") + std::to_string(i) + ".txt");
        std::ofstream(p, std::ios::binary) << bench::prose(lang, bytes, static_cast<unsigned>(100 + i));
        files.push_back(p);
    }
}

std::size_t residentBytes()
{
    std::ifstream in("/proc/self/status");
    std::string key;
    std::size_t kB = 0;
    while (in >> key) {
        if (key == "VmRSS:") {
            in >> kB;
            return kB * 1024;
        }
        in.ignore(1 << 12, '\n');
    }
    return 0;
}

// The Open requester chooses the next file each time it is asked.
class NextFile : public Responder
{
  public:
    ResponderAnswer respond(const ResponderQuestion &q, const ShowDialog &) override
    {
        if (q.kind != "file" || queue.empty())
            return {q.defaultButton, {}, true};
        std::string next = queue.front();
        queue.pop_front();
        return {0, {next}, false};
    }
    std::deque<std::string> queue;
};

// One run's figures.
struct PagesRun {
    double early = 0, late = 0; // milliseconds per page added
    double keptMB = 0;          // resident memory the pages kept
    double openMs = 0;          // all pages opened
    double closeMs = 0;         // all pages closed at once
    double leftMB = 0;          // resident memory still kept once they are closed
    double saveOneMs = 0;       // Save of the one changed page
    double saveAllMs = 0;       // Save All with that one page changed
};
struct Figures {
    std::vector<PagesRun> runs;
};
Figures program, baseline;

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Every run starts alike, whichever ran before it: no pictures in the style's cache (the
// earlier runs' would count for the later one or be reused by it), no free heap kept.
void startClean()
{
    QPixmapCache::clear();
    malloc_trim(0);
}

PagesRun summarise(const std::vector<double> &adds, std::size_t before)
{
    // The median of the adds around each point: one add slowed by the machine does not count.
    auto median = [&](int from, int to) {
        std::vector<double> v(adds.begin() + (from - 1), adds.begin() + to);
        std::sort(v.begin(), v.end());
        return (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    PagesRun r;
    r.early = median(kEarlyFrom, kEarlyTo);
    r.late = median(kLateFrom, kLateTo);
    malloc_trim(0); // what the pages hold, not what the allocator keeps spare
    r.keptMB = (static_cast<double>(residentBytes()) - static_cast<double>(before)) / (1 << 20);
    for (double a : adds)
        r.openMs += a;
    return r;
}

// After all were closed: how long it took, and what the process still holds.
void closed(PagesRun *r, Clock::duration took, std::size_t before)
{
    if (!r)
        return;
    r->closeMs = ms(took);
    r->leftMB = (static_cast<double>(residentBytes()) - static_cast<double>(before)) / (1 << 20);
}

void paint(QWidget *w)
{
    QApplication::processEvents();
    w->repaint();
}

// The workspace in its window, the first page the untouched start page; every file opens a
// page of its own.
bool pagesOnce(std::shared_ptr<NextFile> chooser, PagesRun *out)
{
    startClean();
    const std::size_t before = residentBytes();
    const auto [app, ws, win, grp] = newWorkspaceWindow(900, 700);
    if (!win)
        return false;
    SetAttrs(win, MUIA_Window_Open, TRUE);
    QWidget *top = muiWindowWidget(win);
    paint(top);
    std::vector<double> adds;
    for (const fs::path &f : files) {
        chooser->queue.push_back(f.string());
        const auto start = Clock::now();
        DoMethod(ws, MUIM_MGroup_AskMeOpenOneOrMoreFiles, FALSE, PAGE_OPEN_LOAD, 0);
        ULONG sigs = 0;
        DoMethod(app, MUIM_Application_NewInput, &sigs);
        paint(top);
        adds.push_back(ms(Clock::now() - start));
    }
    const auto pages = static_cast<LONG>(xget(ws, MUIA_MGroup_LastPageIndex)) + 1;
    if (out)
        *out = summarise(adds, before);
    // One page changed among them all: saved alone, then changed again and saved by Save All.
    auto timed = [&](IPTR method) {
        DoMethod(grp, MUIM_grpED_InsertLinkInCurrPage, "x");
        const auto start = Clock::now();
        DoMethod(ws, method);
        ULONG sigs = 0;
        DoMethod(app, MUIM_Application_NewInput, &sigs);
        paint(top);
        return ms(Clock::now() - start);
    };
    const double saveOne = timed(MUIM_MGroup_AskMeSaveFile);
    const double saveAll = timed(MUIM_MGroup_AskMeSaveAllPages);
    if (out) {
        out->saveOneMs = saveOne;
        out->saveAllMs = saveAll;
    }
    const auto start = Clock::now();
    DoMethod(ws, MUIM_MGroup_AskMeCloseAllPages);
    ULONG sigs = 0;
    DoMethod(app, MUIM_Application_NewInput, &sigs);
    paint(top);
    // A wait of the program's own loop, where what was disposed of is deleted at last.
    Delay(1);
    closed(out, Clock::now() - start, before);
    const bool allClosed = xget(ws, MUIA_MGroup_LastPageIndex) == 0;
    MUI_DisposeObject(app);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return pages == kPages + 1 && allClosed;
}

void BM_Pages(benchmark::State &state)
{
    auto chooser = std::make_shared<NextFile>();
    const auto previous = setResponder(chooser);
    pagesOnce(chooser, nullptr); // warm: fonts, images and caches
    for (auto _ : state) {
        PagesRun r;
        if (!pagesOnce(chooser, &r))
            state.SkipWithError("not every file opened a page");
        program.runs.push_back(r);
    }
    setResponder(previous);
}

std::string readAll(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool tabsOnce(PagesRun *out)
{
    startClean();
    const std::size_t before = residentBytes();
    auto *top = new QWidget;
    auto *row = new QHBoxLayout(top);
    auto *list = new QListWidget;
    auto *tabs = new QTabWidget;
    row->addWidget(list);
    row->addWidget(tabs, 1);
    top->resize(900, 700);
    top->show();
    paint(top);
    std::vector<double> adds;
    for (const fs::path &f : files) {
        const auto start = Clock::now();
        const std::string bytes = readAll(f);
        const QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
        auto *edit = new QPlainTextEdit;
        edit->setPlainText(text.isValidUtf16() ? text : QString::fromLatin1(bytes.data()));
        const QString name = QString::fromStdString(f.filename().string());
        tabs->setCurrentIndex(tabs->addTab(edit, name));
        list->addItem(name);
        list->setCurrentRow(list->count() - 1);
        paint(top);
        adds.push_back(ms(Clock::now() - start));
    }
    const bool ok = tabs->count() == kPages;
    if (out)
        *out = summarise(adds, before);
    const auto start = Clock::now();
    while (tabs->count() > 0) {
        QWidget *page = tabs->widget(tabs->count() - 1);
        tabs->removeTab(tabs->count() - 1);
        delete page;
        delete list->takeItem(list->count() - 1);
    }
    paint(top);
    closed(out, Clock::now() - start, before);
    delete top;
    return ok;
}

void BM_QtTabs(benchmark::State &state)
{
    tabsOnce(nullptr);
    for (auto _ : state) {
        PagesRun r;
        if (!tabsOnce(&r))
            state.SkipWithError("not every file made a tab");
        baseline.runs.push_back(r);
    }
}

BENCHMARK(BM_Pages)->Unit(benchmark::kMillisecond)->Iterations(kRuns);
BENCHMARK(BM_QtTabs)->Unit(benchmark::kMillisecond)->Iterations(kRuns);

// Min, median and max of one figure over the runs.
std::string spread(const std::vector<PagesRun> &runs, double (*pick)(const PagesRun &), int decimals)
{
    std::vector<double> v;
    for (const PagesRun &r : runs)
        v.push_back(pick(r));
    return minMedianMax(std::move(v), decimals);
}

class Ratio : public benchmark::ConsoleReporter
{
  public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%d pages opened one after another, min/median/max over %d runs:\n", kPages, kRuns);
        line("workspace     ", program.runs, " (goal: ratio under 2)");
        line("QTabWidget    ", baseline.runs, "");
        // Run i of the workspace beside run i of the baseline.
        const std::size_t n = std::min(program.runs.size(), baseline.runs.size());
        if (n == 0)
            return;
        std::vector<PagesRun> ratio(n);
        for (std::size_t i = 0; i < n; ++i) {
            const PagesRun &p = program.runs[i], &b = baseline.runs[i];
            ratio[i].keptMB = p.keptMB / b.keptMB;
            ratio[i].openMs = p.openMs / b.openMs;
            ratio[i].closeMs = p.closeMs / b.closeMs;
        }
        std::printf("workspace / QTabWidget: memory a page %s (goal: at most 2), opening %s, closing %s\n",
                    spread(
                        ratio, [](const PagesRun &r) { return r.keptMB; }, 2)
                        .c_str(),
                    spread(
                        ratio, [](const PagesRun &r) { return r.openMs; }, 2)
                        .c_str(),
                    spread(
                        ratio, [](const PagesRun &r) { return r.closeMs; }, 2)
                        .c_str());
    }
    static void line(const char *who, const std::vector<PagesRun> &runs, const char *goal)
    {
        if (runs.empty())
            return;
        std::printf("%s per page at 10: %s ms, at %d: %s ms, ratio %s%s\n", who,
                    spread(
                        runs, [](const PagesRun &r) { return r.early; }, 2)
                        .c_str(),
                    kPages,
                    spread(
                        runs, [](const PagesRun &r) { return r.late; }, 2)
                        .c_str(),
                    spread(
                        runs, [](const PagesRun &r) { return r.late / r.early; }, 2)
                        .c_str(),
                    goal);
        std::printf("%s all opened in %s ms, all closed in %s ms: closing costs %s of opening\n", who,
                    spread(
                        runs, [](const PagesRun &r) { return r.openMs; }, 0)
                        .c_str(),
                    spread(
                        runs, [](const PagesRun &r) { return r.closeMs; }, 0)
                        .c_str(),
                    spread(
                        runs, [](const PagesRun &r) { return r.closeMs / r.openMs; }, 2)
                        .c_str());
        if (runs.front().saveOneMs > 0)
            std::printf("%s one page changed: Save All %s ms, Save of that page %s ms, ratio %s\n", who,
                        spread(
                            runs, [](const PagesRun &r) { return r.saveAllMs; }, 1)
                            .c_str(),
                        spread(
                            runs, [](const PagesRun &r) { return r.saveOneMs; }, 1)
                            .c_str(),
                        spread(
                            runs, [](const PagesRun &r) { return r.saveAllMs / r.saveOneMs; }, 2)
                            .c_str());
        std::printf("%s resident memory left once all are closed: %s MB\n", who,
                    spread(
                        runs, [](const PagesRun &r) { return r.leftMB; }, 1)
                        .c_str());
        std::printf("%s resident memory kept by the pages: %s MB (%s kB a page)\n", who,
                    spread(
                        runs, [](const PagesRun &r) { return r.keptMB; }, 1)
                        .c_str(),
                    spread(
                        runs, [](const PagesRun &r) { return r.keptMB * 1024 / kPages; }, 0)
                        .c_str());
    }
};

} // namespace

int main(int argc, char **argv)
{
    const Sandbox sandbox("pages-bench");
    bench::useSandbox(sandbox);
    const fs::path dir = sandbox.root() / "texts";
    fs::create_directories(dir);
    makeFiles(dir);
    if (!bench::openLibraries())
        return 1;
    benchmark::Initialize(&argc, argv);
    Ratio reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    closeStuff();
    return 0;
}
