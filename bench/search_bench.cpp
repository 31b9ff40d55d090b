// The search of all open documents. Ten pages of 800 KB of English and French prose holding 100
// hits in all, searched by the search process with every hit reported and answered, against
// memmem over the same bytes plus the same number of messages exchanged with a process that
// only answers them; with and without regard to case, side by side in one run as ratios.
// Then the window while a search over an 8 MB page with many hits runs: keys are posted to it
// every few milliseconds and the time each takes to reach it is measured.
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

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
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

// A process that answers every message at once: the cost of the reporting alone.
LONG echoProcess()
{
    MsgPort *port = ProcessPort(FindTask(nullptr));
    for (;;) {
        WaitPort(port);
        auto *m = reinterpret_cast<SearchMsg *>(GetMsg(port));
        const bool last = m->code == SM_STOP;
        m->code = last ? SM_END : SM_LINE_HIT;
        if (last)
            Forbid();
        ReplyMsg(&m->message);
        if (last)
            return 0;
    }
}

void exchange(int messages)
{
    MsgPort *reply = CreateMsgPort();
    Process *p =
        CreateNewProcTags(NP_Entry, reinterpret_cast<IPTR>(&echoProcess), NP_Name, "echo", TAG_DONE, 0);
    SearchMsg m;
    m.message.mn_ReplyPort = reply;
    for (int i = 0; i < messages; ++i) {
        m.code = i + 1 == messages ? SM_STOP : SM_LINE_NEXT;
        PutMsg(ProcessPort(p), &m.message);
        WaitPort(reply);
        GetMsg(reply);
    }
    DeleteMsgPort(reply);
}

// The whole search: the process started, every document and hit reported and answered.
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
            hits += m.code == SM_LINE_HIT;
            m.code = m.code == SM_DOC_HIT ? SM_DOC_NEXT : SM_LINE_NEXT;
            PutMsg(ProcessPort(proc), &m.message);
        }
    }
    DeleteMsgPort(reply);
    *spent = Clock::now() - start;
    return hits;
}

// Each run takes the baseline and both searches in turn, so that a ratio compares runs made
// under the same load of the machine.
void BM_SearchAgainstMemmem(benchmark::State &state)
{
    for (auto _ : state) {
        const auto start = Clock::now();
        const int found = memmemAll(kWord);
        const auto searched = Clock::now();
        exchange(found + kPages + 1);
        times["memmem"].push_back(ms(searched - start));
        times["baseline"].push_back(ms(Clock::now() - start));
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

// Keys posted to the window, and when each arrived.
class KeyClock : public QObject
{
  public:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_F35 && pending) {
            delays.push_back(ms(Clock::now() - posted));
            pending = false;
            return true;
        }
        return QObject::eventFilter(o, e);
    }
    Clock::time_point posted;
    bool pending = false;
    std::vector<double> delays;
};

void keysDuringASearch(const fs::path &dir, const char *needle)
{
    const fs::path file = dir / "big.txt";
    if (!fs::exists(file))
        std::ofstream(file, std::ios::binary) << bench::prose(bench::Language::English, 8'000'000, 3);
    Object *app = MUI_NewObject(MUIC_Application);
    Object *ws = NewObject(MGroupClass->mcc_Class, nullptr);
    Object *win = MUI_NewObject(MUIC_Window, MUIA_Window_RootObject, ws, MUIA_Window_Width, 900,
                                MUIA_Window_Height, 700);
    DoMethod(app, OM_ADDMEMBER, win);
    SetAttrs(win, MUIA_Window_Open, TRUE);
    std::string path = file.string();
    STRPTR list[] = {path.data(), nullptr};
    DoMethod(ws, MUIM_MGroup_AskMeOpenGivenFiles, list, FALSE);
    ULONG sigs = 0;
    DoMethod(app, MUIM_Application_NewInput, &sigs);
    DoMethod(ws, MUIM_MGroup_AskMeHSFindFiles);
    Object *panel = findIn(ws, [](Object *o) { return OCLASS(o) == findIntoFilesBarClass->mcc_Class; });
    Object *bar = findIn(
        panel, [](Object *o) { return OCLASS(o) == TheBarClass() && DoMethod(o, MUIM_TheBar_GetObject, 1); });
    auto *find = reinterpret_cast<Object *>(DoMethod(bar, MUIM_TheBar_GetObject, 0));
    QWidget *top = muiWidget(ws)->window();
    KeyClock clock;
    qApp->installEventFilter(&clock);
    QTimer poster;
    QObject::connect(&poster, &QTimer::timeout, [&] {
        if (clock.pending)
            return;
        clock.posted = Clock::now();
        clock.pending = true;
        QCoreApplication::postEvent(top, new QKeyEvent(QEvent::KeyPress, Qt::Key_F35, Qt::NoModifier));
    });
    poster.start(5);
    const auto start = Clock::now();
    SetAttrs(panel, MUIA_findIntoFilesBar_SearchString, needle);
    sigs = 0;
    while (DoMethod(app, MUIM_Application_NewInput, &sigs), xget(find, MUIA_Disabled)) {
        if (sigs)
            sigs = Wait(sigs);
    }
    const double searchMs = ms(Clock::now() - start);
    poster.stop();
    qApp->removeEventFilter(&clock);
    std::vector<double> d = clock.delays;
    std::sort(d.begin(), d.end());
    if (d.empty())
        std::printf("\nno key reached the window during the search for \"%s\" (%.0f ms)\n", needle, searchMs);
    else
        std::printf(
            "\nKeys to the window during a search of 8 MB for \"%s\" (%zu hits, %.0f ms, %zu keys): delay "
            "min/median/max %.2f/%.2f/%.2f ms (goal: under 50)\n",
            needle, hitsShown(panel), searchMs, d.size(), d.front(), d[d.size() / 2], d.back());
    MUI_DisposeObject(app);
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
        std::printf("memmem + reporting (baseline) %s\n", minMedianMax(times["baseline"]).c_str());
        std::printf("search, case sensitive       %s\n", minMedianMax(times["case"]).c_str());
        std::printf("search, any case             %s\n", minMedianMax(times["nocase"]).c_str());
        std::printf("ratio to the baseline (goal: at most 2): case sensitive %s, any case %s\n",
                    minMedianMax(ratio(times["case"], times["baseline"])).c_str(),
                    minMedianMax(ratio(times["nocase"], times["baseline"])).c_str());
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
    // An ordinary word, then the commonest one: every hit is a line in the tree.
    for (const char *needle : {"window", "the"})
        keysDuringASearch(dir, needle);
    closeStuff();
    return 0;
}
