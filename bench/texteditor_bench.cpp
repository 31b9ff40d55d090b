// The editor gadget against QPlainTextEdit, side by side in one run (offscreen, 800x600):
//   load   an 8,388,607-byte text put in through InsertText in chunks of 27,075 bytes with
//          Quiet on and undo off, then shown (Quiet off and one paint), against
//          setPlainText of the same text and one paint;
//   type   one key typed and painted at the end of a 1 MB line, and in the middle of the
//          8 MB text;
//   replace all
//          every "tion" in 1 MB and in 8 MB of English prose replaced by "sion", driven as the
//          page does (replace the marked match, find the next), case-insensitive against
//          case-sensitive; also in the same prose all in lower case, where the capital letters a
//          case-insensitive search also looks for never occur.
// The tables at the end give the medians and the ratios (Replace All: min/median/max of five
// runs, and 8 MB against 1 MB), and the memory the loaded text added.
#include "prose.h"

#include "graphics/graphics.h"
#include "mcc/texteditor.h"
#include "mui/muimaster.h"
#include "mui/window.h"

#include <benchmark/benchmark.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QWindow>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

constexpr std::size_t kBytes = 8388607;
constexpr std::size_t kChunk = 27075;
constexpr std::size_t kLongLine = 1 << 20;
constexpr int kWidth = 800, kHeight = 600;

std::string prose(std::size_t bytes, bool lineEnds)
{
    static const char *words[] = {"the",   "editor",  "writes", "articles", "caf\xE9", "line",
                                  "with",  "many",    "words",  "and",      "some",    "na\xEFve",
                                  "prose", "quickly", "for",    "people"};
    std::mt19937 rng(7);
    std::string t;
    t.reserve(bytes + 16);
    std::size_t line = 0;
    while (t.size() < bytes) {
        const std::string w = words[rng() % std::size(words)];
        t += w;
        line += w.size() + 1;
        if (lineEnds && line > 70) {
            t += '\n';
            line = 0;
        } else {
            t += ' ';
        }
    }
    t.resize(bytes);
    return t;
}

const std::string &bigText()
{
    static const std::string t = prose(kBytes, true);
    return t;
}
const std::string &longLine()
{
    static const std::string t = prose(kLongLine, false);
    return t;
}

long residentBytes()
{
    std::ifstream in("/proc/self/statm");
    long size = 0, resident = 0;
    in >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// An editor alone in an open window of the bench's size.
struct EditorWindow {
    Object *win = nullptr;
    Object *ed = nullptr;
    EditorWindow()
    {
        ed = NewObject(TextEditorClass(), nullptr, MUIA_TextEditor_WrapBorder, 0, TAG_DONE, 0);
        win = NewObject(WindowClass(), nullptr, MUIA_Window_Title, "Bench", MUIA_Window_RootObject, ed);
        SetAttrs(win, MUIA_Window_Open, TRUE);
        muiWindowWidget(win)->resize(kWidth, kHeight);
        QApplication::processEvents();
        view()->setFocus();
    }
    ~EditorWindow()
    {
        DisposeObject(win);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QAbstractScrollArea *view() { return textEditorView(ed); }
    // As the page loads a file: undo off, quiet, chunk by chunk at the bottom.
    void load(const std::string &text)
    {
        SetAttrs(ed, MUIA_TextEditor_UndoLevels, 0, MUIA_TextEditor_Quiet, TRUE);
        std::string chunk;
        for (std::size_t at = 0; at < text.size(); at += kChunk) {
            chunk.assign(text, at, kChunk);
            DoMethod(ed, MUIM_TextEditor_InsertText, chunk.c_str(), MUIV_TextEditor_InsertText_Bottom);
        }
        SetAttrs(ed, MUIA_TextEditor_Quiet, FALSE, MUIA_TextEditor_UndoLevels, 500);
        view()->viewport()->repaint();
    }
    void typeKey()
    {
        QWindow *w = muiWindowWidget(win)->windowHandle();
        QKeyEvent p(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QCoreApplication::sendEvent(w, &p);
        QKeyEvent r(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QCoreApplication::sendEvent(w, &r);
        view()->viewport()->repaint();
    }
};

struct PlainWindow {
    QPlainTextEdit edit;
    PlainWindow()
    {
        edit.resize(kWidth, kHeight);
        edit.show();
        QApplication::processEvents();
        edit.setFocus();
    }
    void typeKey()
    {
        QKeyEvent p(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QCoreApplication::sendEvent(&edit, &p);
        QKeyEvent r(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QCoreApplication::sendEvent(&edit, &r);
        edit.viewport()->repaint();
    }
};

double loadMemory = 0; // bytes the loaded text added, over the text's size

void BM_LoadOurs(benchmark::State &state)
{
    const std::string &text = bigText();
    for (auto _ : state) {
        EditorWindow w;
        const long before = residentBytes();
        const auto t0 = Clock::now();
        w.load(text);
        state.SetIterationTime(secondsSince(t0));
        loadMemory = std::max(loadMemory, static_cast<double>(residentBytes() - before) /
                                              static_cast<double>(text.size()));
    }
}

void BM_LoadPlain(benchmark::State &state)
{
    const QString text = QString::fromLatin1(bigText().data(), static_cast<qsizetype>(bigText().size()));
    for (auto _ : state) {
        PlainWindow w;
        const auto t0 = Clock::now();
        w.edit.setPlainText(text);
        w.edit.viewport()->repaint();
        state.SetIterationTime(secondsSince(t0));
    }
}

// Typing at the end of a 1 MB line (the cursor put there as a user would, with Ctrl+End).
void BM_TypeLongLineOurs(benchmark::State &state)
{
    EditorWindow w;
    w.load(longLine());
    SetAttrs(w.ed, MUIA_TextEditor_CursorX, kLongLine, MUIA_TextEditor_CursorY, 0);
    w.typeKey();
    for (auto _ : state) {
        const auto t0 = Clock::now();
        w.typeKey();
        state.SetIterationTime(secondsSince(t0));
    }
}

void BM_TypeLongLinePlain(benchmark::State &state)
{
    PlainWindow w;
    w.edit.setPlainText(QString::fromLatin1(longLine().data(), static_cast<qsizetype>(longLine().size())));
    w.edit.moveCursor(QTextCursor::End);
    w.typeKey();
    for (auto _ : state) {
        const auto t0 = Clock::now();
        w.typeKey();
        state.SetIterationTime(secondsSince(t0));
    }
}

void BM_TypeMiddleOurs(benchmark::State &state)
{
    EditorWindow w;
    w.load(bigText());
    const auto lines = static_cast<LONG>(std::count(bigText().begin(), bigText().end(), '\n'));
    SetAttrs(w.ed, MUIA_TextEditor_CursorY, lines / 2, MUIA_TextEditor_CursorX, 20);
    w.typeKey();
    for (auto _ : state) {
        const auto t0 = Clock::now();
        w.typeKey();
        state.SetIterationTime(secondsSince(t0));
    }
}

void BM_TypeMiddlePlain(benchmark::State &state)
{
    PlainWindow w;
    w.edit.setPlainText(QString::fromLatin1(bigText().data(), static_cast<qsizetype>(bigText().size())));
    const int lines = w.edit.document()->blockCount();
    QTextCursor c(w.edit.document()->findBlockByNumber(lines / 2));
    c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 20);
    w.edit.setTextCursor(c);
    w.typeKey();
    for (auto _ : state) {
        const auto t0 = Clock::now();
        w.typeKey();
        state.SetIterationTime(secondsSince(t0));
    }
}

// Replace All as the page drives it: the first match found from the top, then replace and find
// the next until none is left. The text is loaded again before each run, outside the timing.
// At 1 MB and at 8 MB, so that the growth with the text shows.
void BM_ReplaceAll(benchmark::State &state, bool caseSensitive, bool lowerOnly, std::size_t bytes)
{
    static const std::string prose = bench::prose(bench::Language::English, kBytes);
    static const std::string lower = [] {
        std::string t = prose;
        for (char &c : t)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return t;
    }();
    const std::string text = (lowerOnly ? lower : prose).substr(0, bytes);
    const ULONG kind = caseSensitive ? MUIF_TextEditor_Search_CaseSensitive : 0;
    EditorWindow w;
    long replaced = 0;
    for (auto _ : state) {
        DoMethod(w.ed, MUIM_TextEditor_ClearText);
        w.load(text);
        replaced = 0;
        const auto t0 = Clock::now();
        if (DoMethod(w.ed, MUIM_TextEditor_Search, "tion", MUIF_TextEditor_Search_FromTop | kind))
            while (DoMethod(w.ed, MUIM_TextEditor_Replace, "sion", 0)) {
                ++replaced;
                if (!DoMethod(w.ed, MUIM_TextEditor_Search, "tion", MUIF_TextEditor_Search_Next | kind))
                    break;
            }
        w.view()->viewport()->repaint();
        state.SetIterationTime(secondsSince(t0));
    }
    state.counters["replaced"] = static_cast<double>(replaced);
}

std::string replaceName(std::size_t mb, bool lowerOnly)
{
    return "replace-all-" + std::to_string(mb) + "MB" + (lowerOnly ? "-lower" : "");
}

class Collector : public benchmark::ConsoleReporter
{
  public:
    std::map<std::string, std::vector<double>> runs; // ms per iteration
    void ReportRuns(const std::vector<Run> &list) override
    {
        for (const Run &r : list)
            if (!r.error_occurred && r.run_type == Run::RT_Iteration)
                runs[r.run_name.function_name].push_back(r.GetAdjustedRealTime());
        ConsoleReporter::ReportRuns(list);
    }
    // Min, median and max of the runs, or empty.
    std::vector<double> spread(const std::string &name)
    {
        auto it = runs.find(name);
        if (it == runs.end() || it->second.empty())
            return {};
        std::vector<double> v = it->second;
        std::sort(v.begin(), v.end());
        return {v.front(), v[v.size() / 2], v.back()};
    }
    double median(const std::string &name)
    {
        const std::vector<double> s = spread(name);
        return s.empty() ? -1 : s[1];
    }
};

std::string mmm(const std::vector<double> &s)
{
    char out[64];
    std::snprintf(out, sizeof out, "%.1f/%.1f/%.1f", s[0], s[1], s[2]);
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!graphicsOpen() || !muiOpen()) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    auto reg = [](const char *name, void (*fn)(benchmark::State &), int iterations) {
        benchmark::RegisterBenchmark(name, fn)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(iterations);
    };
    reg("load/ours", BM_LoadOurs, 3);
    reg("load/QPlainTextEdit", BM_LoadPlain, 3);
    reg("type-1MB-line/ours", BM_TypeLongLineOurs, 50);
    reg("type-1MB-line/QPlainTextEdit", BM_TypeLongLinePlain, 5);
    reg("type-8MB-middle/ours", BM_TypeMiddleOurs, 50);
    reg("type-8MB-middle/QPlainTextEdit", BM_TypeMiddlePlain, 20);
    // Each run of its own, so that min, median and max are of runs.
    for (std::size_t mb : {1, 8})
        for (bool lowerOnly : {false, true})
            for (bool cs : {false, true})
                benchmark::RegisterBenchmark(
                    (replaceName(mb, lowerOnly) + (cs ? "/case" : "/nocase")).c_str(), BM_ReplaceAll, cs,
                    lowerOnly, mb == 8 ? kBytes : kBytes / 8 + 1)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(1)
                    ->Repetitions(5);
    // The runs in a mixed order, so that a busy spell of the machine does not fall on one side of
    // a comparison only; flags given on the command line still win.
    std::vector<char *> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    std::printf("\n%-16s %12s %18s %10s %s\n", "case", "ours ms", "QPlainTextEdit ms", "ratio", "goal");
    struct Row {
        const char *name, *ours, *plain, *goal;
    };
    const Row rows[] = {
        {"load 8 MB", "load/ours", "load/QPlainTextEdit", "ratio <= 0.2"},
        {"type, 1 MB line", "type-1MB-line/ours", "type-1MB-line/QPlainTextEdit", "ours < 5 ms"},
        {"type, 8 MB text", "type-8MB-middle/ours", "type-8MB-middle/QPlainTextEdit", "ours < 5 ms"},
    };
    for (const Row &r : rows) {
        const double o = collector.median(r.ours), p = collector.median(r.plain);
        if (o < 0)
            continue;
        std::printf("%-16s %12.3f %18.3f %10.3f %s\n", r.name, o, p, p > 0 ? o / p : 0.0, r.goal);
    }
    // Replace All: case-sensitive beside case-insensitive, and 8 MB beside 1 MB (8x the text:
    // about 8x the time when the work grows linearly). Min/median/max of the runs, in ms.
    std::printf("\n%-30s %-26s %-26s %-10s %s\n", "replace all \"tion\"", "case-insensitive ms",
                "case-sensitive ms", "cs/nocase", "(median; goal <= 2)");
    for (bool lowerOnly : {false, true})
        for (std::size_t mb : {1, 8}) {
            const std::string name = replaceName(mb, lowerOnly);
            const std::vector<double> nocase = collector.spread(name + "/nocase"),
                                      cs = collector.spread(name + "/case");
            if (nocase.empty() || cs.empty())
                continue;
            std::printf("%-30s %-26s %-26s %-10.2f\n",
                        (std::to_string(mb) + " MB" + (lowerOnly ? ", no capitals" : "")).c_str(),
                        mmm(nocase).c_str(), mmm(cs).c_str(), cs[1] / nocase[1]);
        }
    for (bool lowerOnly : {false, true})
        for (const char *kind : {"/nocase", "/case"}) {
            const double one = collector.median(replaceName(1, lowerOnly) + kind);
            const double eight = collector.median(replaceName(8, lowerOnly) + kind);
            if (one > 0 && eight > 0)
                std::printf("replace all%s%s: 8 MB takes %.1fx the time of 1 MB (8x: linear)\n",
                            lowerOnly ? ", no capitals" : "", kind, eight / one);
        }
    if (loadMemory > 0)
        std::printf("memory added by the 8 MB load: %.2f x the text's size (goal <= 2)\n", loadMemory);
    muiClose();
    graphicsClose();
    return 0;
}
