// The search of all open documents. Ten pages of 800 KB of English and French prose holding 100
// hits in all, searched by the search process with every batch of hits reported and answered,
// against memmem over the same bytes; with and without regard to case, side by side in one run
// as ratios. Then the window while a search with many hits runs, at rest and with busy processes on
// every core: keys are posted to it from a thread every few milliseconds and the time each takes
// to reach it is measured (the first one after Find apart), with the search's time beside memmem
// over the same texts and the resident memory the hits added; beside them, how late the loaded
// machine wakes a thread that only sleeps.
#include "bench/stats.h"
#include "core/quillax.h"
#include "exec/exec.h"
#include "mcc/nlisttree.h"
#include "mcc/thebar.h"
#include "mui/application.h"
#include "mui/area.h"
#include "mui/group.h"
#include "mui/muimaster.h"
#include "mui/window.h"
#include "prose.h"
#include "support/objecttree.h"
#include "support/sandbox.h"
#include "system/entry.h"
#include "system/system.h"
#include "workspace/findIntoFilesBar.h"
#include "workspace/mgroup.h"
#include "workspace/searchData.h"
#include "workspace/searchProcess.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace
{

constexpr int kPages = 10, kHitsAPage = 10, kRuns = 9;
constexpr std::size_t kPageBytes = 800 * 1024;
const char *const kWord = "Lighthouse";

std::vector<std::string> pages;
std::map<std::string, std::vector<double>> times; // ms per run, by name

void makePages()
{
    std::mt19937 rng(5);
    for (int p = 0; p < kPages; ++p) {
        std::string t =
            bench::prose(p % 2 ? bench::Language::French : bench::Language::English, kPageBytes, 20 + p);
        for (int h = 0; h < kHitsAPage; ++h) {
            std::size_t at = t.find(' ', rng() % t.size());
            t.insert(at == std::string::npos ? t.size() : at, std::string(" ") + kWord);
        }
        pages.push_back(std::move(t));
    }
}

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

int memmemAll(const char *needle)
{
    int hits = 0;
    const std::size_t n = std::strlen(needle);
    for (const std::string &t : pages)
        for (const char *at = t.data(), *end = t.data() + t.size();;) {
            const void *h = memmem(at, static_cast<std::size_t>(end - at), needle, n);
            if (!h)
                break;
            ++hits;
            at = static_cast<const char *>(h) + n;
        }
    return hits;
}

// The whole search: the process started, every batch of hits reported and answered.
int searchAll(const char *needle, bool caseSensitive, Clock::duration *spent)
{
    SearchData *data = newSearchData();
    data->searchString = strdup(needle);
    for (int p = 0; p < kPages; ++p) {
        auto *node = new SearchDocNode;
        node->name = strdup("page");
        node->text = strdup(pages[static_cast<std::size_t>(p)].c_str());
        node->pageIndex = static_cast<ULONG>(p);
        AddTailMinList(&data->documents, &node->node);
    }
    const auto start = Clock::now();
    MsgPort *reply = CreateMsgPort();
    Process *proc = startSearchProcess();
    SearchMsg m;
    m.data = data;
    m.code = SM_START;
    m.caseSensitive = caseSensitive;
    m.message.mn_ReplyPort = reply;
    PutMsg(ProcessPort(proc), &m.message);
    int hits = 0;
    for (bool done = false; !done;) {
        WaitPort(reply);
        GetMsg(reply);
        if (m.code == SM_END)
            done = true;
        else {
            hits += static_cast<int>(m.hits.size());
            m.code = SM_LINE_NEXT;
            PutMsg(ProcessPort(proc), &m.message);
        }
    }
    DeleteMsgPort(reply);
    *spent = Clock::now() - start;
    return hits;
}

// Each run takes memmem and both searches in turn, so that a ratio compares runs made under the
// same load of the machine.
void BM_SearchAgainstMemmem(benchmark::State &state)
{
    for (auto _ : state) {
        const auto start = Clock::now();
        const int found = memmemAll(kWord);
        times["memmem"].push_back(ms(Clock::now() - start));
        if (found != kPages * kHitsAPage)
            state.SkipWithError("memmem found another number of hits");
        for (const bool caseSensitive : {true, false}) {
            Clock::duration spent{};
            const int hits = searchAll(caseSensitive ? kWord : "lIGHTHOUSE", caseSensitive, &spent);
            times[caseSensitive ? "case" : "nocase"].push_back(ms(spent));
            if (hits != kPages * kHitsAPage)
                state.SkipWithError("the search found another number of hits");
        }
    }
}

BENCHMARK(BM_SearchAgainstMemmem)->Unit(benchmark::kMillisecond)->Iterations(kRuns);

// ---- the window while a search runs ----

std::size_t hitsShown(Object *panel)
{
    Object *tree = findIn(panel, [](Object *o) { return OCLASS(o) == subNListtreeClass->mcc_Class; });
    std::size_t n = 0;
    for (MUI_NListtree_TreeNode *doc : muiNListtreeChildren(tree, nullptr))
        n += muiNListtreeChildren(tree, doc).size();
    return n;
}

double residentMB()
{
    long pagesResident = 0, size = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &size, &pagesResident) != 2)
            pagesResident = 0;
        std::fclose(f);
    }
    return static_cast<double>(pagesResident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

// Keys posted to the window from a thread of their own (so that a blocked loop shows as a late
// key), one at a time, and how long each took to reach it.
class KeyClock : public QObject
{
  public:
    explicit KeyClock(QWidget *to) : target(to) {}
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_F35) {
            const double d = ms(Clock::now() - posted.load());
            if (counting)
                delays.push_back(d);
            if (counting && firstAfterFind < 0)
                firstAfterFind = d;
            pending = false;
            return true;
        }
        return QObject::eventFilter(o, e);
    }
    void start()
    {
        // The first key event made here: it sets up the keyboard device, which belongs to this thread.
        QKeyEvent first(QEvent::KeyPress, Qt::Key_F35, Qt::NoModifier);
        poster = std::thread([this] {
            while (!over) {
                if (!pending) {
                    posted = Clock::now();
                    pending = true;
                    QCoreApplication::postEvent(target,
                                                new QKeyEvent(QEvent::KeyPress, Qt::Key_F35, Qt::NoModifier));
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    void stop()
    {
        over = true;
        poster.join();
    }
    QWidget *target;
    std::atomic<Clock::time_point> posted{};
    std::atomic<bool> pending{false}, over{false};
    bool counting = false;
    double firstAfterFind = -1;
    std::vector<double> delays;
    std::thread poster;
};

// Busy processes, three to a core, for the loaded runs: each spins until it is killed, at the
// latest when the bench goes (whatever ends it).
class Load
{
  public:
    explicit Load(bool on)
    {
        if (!on)
            return;
        const unsigned n = 3 * std::max(1u, std::thread::hardware_concurrency());
        const pid_t parent = getpid();
        for (unsigned i = 0; i < n; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (getppid() != parent)
                    _exit(0);
                for (volatile unsigned long spin = 0;;)
                    spin = spin + 1;
            }
            if (pid > 0)
                loops.push_back(pid);
        }
    }
    ~Load()
    {
        for (const pid_t pid : loops)
            kill(pid, SIGKILL);
        for (const pid_t pid : loops)
            waitpid(pid, nullptr, 0);
    }
    Load(const Load &) = delete;
    Load &operator=(const Load &) = delete;

  private:
    std::vector<pid_t> loops;
};

struct WindowCase {
    const char *name;
    std::vector<std::string> files; // paths
    const char *needle;
};

struct WindowFigures {
    std::vector<double> memmemMs, searchMs, showMs, bytesPerHit, keyMedian, keyMax, keyMaxLater, firstKey;
    std::size_t hits = 0;
};
std::map<std::string, WindowFigures> windowFigures; // by case and load

// memmem over the case's texts (case sensitive, as the search of a lower-case word may be): the
// floor of what finding its hits costs.
double memmemOver(const WindowCase &c)
{
    double total = 0;
    const std::size_t n = std::strlen(c.needle);
    for (const std::string &path : c.files) {
        std::ifstream in(path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto start = Clock::now();
        std::size_t found = 0;
        for (const char *at = text.data(), *end = text.data() + text.size();; ++found) {
            const void *h = memmem(at, static_cast<std::size_t>(end - at), c.needle, n);
            if (!h)
                break;
            at = static_cast<const char *>(h) + n;
        }
        total += ms(Clock::now() - start);
        benchmark::DoNotOptimize(found);
    }
    return total;
}

void keysDuringASearch(const WindowCase &c, bool loaded)
{
    malloc_trim(0);
    Object *app = MUI_NewObject(MUIC_Application);
    Object *ws = NewObject(MGroupClass->mcc_Class, nullptr);
    Object *win = MUI_NewObject(MUIC_Window, MUIA_Window_RootObject, ws, MUIA_Window_Width, 900,
                                MUIA_Window_Height, 700);
    DoMethod(app, OM_ADDMEMBER, win);
    SetAttrs(win, MUIA_Window_Open, TRUE);
    std::vector<std::string> paths = c.files;
    std::vector<STRPTR> list;
    for (std::string &p : paths)
        list.push_back(p.data());
    list.push_back(nullptr);
    DoMethod(ws, MUIM_MGroup_AskMeOpenGivenFiles, list.data(), FALSE);
    ULONG sigs = 0;
    DoMethod(app, MUIM_Application_NewInput, &sigs);
    DoMethod(ws, MUIM_MGroup_AskMeHSFindFiles);
    Object *panel = findIn(ws, [](Object *o) { return OCLASS(o) == findIntoFilesBarClass->mcc_Class; });
    Object *bar = findIn(
        panel, [](Object *o) { return OCLASS(o) == TheBarClass() && DoMethod(o, MUIM_TheBar_GetObject, 1); });
    auto *find = reinterpret_cast<Object *>(DoMethod(bar, MUIM_TheBar_GetObject, 0));
    for (int i = 0; i < 5; ++i) {
        DoMethod(app, MUIM_Application_NewInput, &sigs);
        QCoreApplication::processEvents();
    }
    malloc_trim(0);
    const double before = residentMB();
    QWidget *top = muiWidget(ws)->window();
    KeyClock clock(top);
    qApp->installEventFilter(&clock);
    clock.start();
    {
        const Load load(loaded);
        // Keys already waiting are not the search's.
        while (clock.pending)
            QCoreApplication::processEvents();
        clock.counting = true;
        const auto start = Clock::now();
        SetAttrs(panel, MUIA_findIntoFilesBar_SearchString, c.needle);
        sigs = 0;
        // The window's own turns (taking the hits in, drawing them): the cost of showing them.
        Clock::duration showing{};
        for (;;) {
            const auto turn = Clock::now();
            DoMethod(app, MUIM_Application_NewInput, &sigs);
            showing += Clock::now() - turn;
            if (!xget(find, MUIA_Disabled))
                break;
            if (sigs)
                sigs = Wait(sigs);
        }
        const double searchMs = ms(Clock::now() - start);
        clock.counting = false;
        clock.stop();
        qApp->removeEventFilter(&clock);
        WindowFigures &f = windowFigures[std::string(c.name) + (loaded ? ", loaded" : ", at rest")];
        f.searchMs.push_back(searchMs);
        f.showMs.push_back(ms(showing));
        f.memmemMs.push_back(2 * memmemOver(c));
        f.hits = hitsShown(panel);
        // The tree as the window shows it once the search has ended; memory freed is given back
        // so that what stays is what the hits hold.
        for (int i = 0; i < 5; ++i) {
            DoMethod(app, MUIM_Application_NewInput, &sigs);
            QCoreApplication::processEvents();
        }
        malloc_trim(0);
        f.bytesPerHit.push_back(f.hits ? (residentMB() - before) * 1e6 / static_cast<double>(f.hits) : 0);
        std::vector<double> d = clock.delays;
        if (d.size() > 1)
            f.keyMaxLater.push_back(*std::max_element(d.begin() + 1, d.end()));
        std::sort(d.begin(), d.end());
        if (!d.empty()) {
            f.keyMedian.push_back(d[d.size() / 2]);
            f.keyMax.push_back(d.back());
        }
        if (clock.firstAfterFind >= 0)
            f.firstKey.push_back(clock.firstAfterFind);
    }
    MUI_DisposeObject(app);
}

// The floor under the key delays: how late a thread that does nothing but sleep 5 ms at a time
// wakes, for a second, under the same load. No pacing of the window's thread can answer a key
// sooner than the machine wakes an idle one.
std::vector<double> wakeLateness; // worst ms per loaded run

void idleWakeFloor()
{
    const Load load(true);
    double worst = 0;
    constexpr auto nap = std::chrono::milliseconds(5);
    for (const auto end = Clock::now() + std::chrono::seconds(1); Clock::now() < end;) {
        const auto before = Clock::now();
        std::this_thread::sleep_for(nap);
        worst = std::max(worst, ms(Clock::now() - before - nap));
    }
    wakeLateness.push_back(worst);
}

// Run by run, a - b.
std::vector<double> difference(const std::vector<double> &a, const std::vector<double> &b)
{
    std::vector<double> r;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        r.push_back(a[i] - b[i]);
    return r;
}

void printWindowFigures()
{
    std::printf(
        "\nThe window during a search (min/median/max over the runs; goals: keys under 50 ms, at most "
        "100 bytes a hit):\n");
    for (const auto &[name, f] : windowFigures) {
        std::printf(
            "%s: %zu hits\n  search ms %s, of which showing the hits %s, the rest %s (goal: the rest within "
            "2x memmem over the same texts, %s)\n  resident bytes a hit %s\n"
            "  key delay ms: median %s, max %s (after the first key %s), first key after Find %s\n",
            name.c_str(), f.hits, minMedianMax(f.searchMs).c_str(), minMedianMax(f.showMs).c_str(),
            minMedianMax(difference(f.searchMs, f.showMs)).c_str(), minMedianMax(f.memmemMs).c_str(),
            minMedianMax(f.bytesPerHit, 0).c_str(), minMedianMax(f.keyMedian).c_str(),
            minMedianMax(f.keyMax).c_str(), minMedianMax(f.keyMaxLater).c_str(),
            minMedianMax(f.firstKey).c_str());
    }
    if (!wakeLateness.empty())
        std::printf(
            "The machine's floor, loaded: an idle thread sleeping 5 ms at a time wakes up to %s ms late\n",
            minMedianMax(wakeLateness).c_str());
}

std::vector<double> ratio(const std::vector<double> &a, const std::vector<double> &b)
{
    std::vector<double> r;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        r.push_back(a[i] / b[i]);
    return r;
}

class Ratio : public benchmark::ConsoleReporter
{
  public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%d pages of %zu KB, %d hits, min/median/max ms over %d runs:\n", kPages,
                    kPageBytes / 1024, kPages * kHitsAPage, kRuns);
        std::printf("memmem alone                 %s\n", minMedianMax(times["memmem"]).c_str());
        std::printf("search, case sensitive       %s\n", minMedianMax(times["case"]).c_str());
        std::printf("search, any case             %s\n", minMedianMax(times["nocase"]).c_str());
        std::printf("ratio to memmem (goal: at most 2): case sensitive %s, any case %s\n",
                    minMedianMax(ratio(times["case"], times["memmem"])).c_str(),
                    minMedianMax(ratio(times["nocase"], times["memmem"])).c_str());
    }
};

} // namespace

int main(int argc, char **argv)
{
    const Sandbox sandbox("search-bench");
    sandbox.exportEnv();
    setenv("QUILLAX_CODESET", "ISO-8859-15", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    makePages();
    setSystem(System::MOS);
    registerPlatformLibraries();
    if (openStuff() != 0)
        return 1;
    benchmark::Initialize(&argc, argv);
    Ratio reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const fs::path dir = sandbox.root() / "texts";
    fs::create_directories(dir);
    auto write = [&](const std::string &name, const std::string &bytes) {
        const fs::path file = dir / name;
        std::ofstream(file, std::ios::binary) << bytes;
        return file.string();
    };
    // Ten pages of 1 MB, English and French; an 8 MB page of 307,692 lines with one hit each.
    std::vector<WindowCase> cases;
    for (const auto lang : {bench::Language::English, bench::Language::French}) {
        const bool fr = lang == bench::Language::French;
        WindowCase c{fr ? "\"de\" over ten 1 MB French pages" : "\"the\" over ten 1 MB English pages",
                     {},
                     fr ? "de" : "the"};
        for (int p = 0; p < 10; ++p)
            c.files.push_back(write((fr ? "fr" : "en") + std::to_string(p) + ".txt",
                                    bench::prose(lang, 1'000'000, 40 + p)));
        cases.push_back(c);
    }
    std::string lines;
    for (int i = 0; i < 307'692; ++i)
        lines += "the cat sat on the mat ok\n";
    cases.push_back({"\"cat\" in 307,692 lines of 8 MB", {write("lines.txt", lines)}, "cat"});
    // SEARCH_BENCH_ONLY=text keeps the cases whose name holds it; SEARCH_BENCH_AT_REST=1 leaves
    // the loaded runs out (for profiling one case).
    const char *only = std::getenv("SEARCH_BENCH_ONLY");
    const bool atRestOnly = std::getenv("SEARCH_BENCH_AT_REST") != nullptr;
    constexpr int runs = 3;
    for (const WindowCase &c : cases)
        for (const bool loaded : {false, true})
            for (int r = 0; r < runs; ++r)
                if ((!only || std::strstr(c.name, only)) && !(loaded && atRestOnly))
                    keysDuringASearch(c, loaded);
    if (!atRestOnly)
        for (int r = 0; r < runs; ++r)
            idleWakeFloor();
    printWindowFigures();
    closeStuff();
    return 0;
}
