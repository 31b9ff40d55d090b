// The editor's text model on 8,388,607-byte texts: a load in 27,075-byte chunks at the bottom
// (against appending the same chunks to one string), a typed key at the end of a 1 MB line and in
// the middle of the 8 MB text (against inserting into one flat string), every match of ordinary
// words in English and French prose, found one after the other as Find Next does, case-insensitive
// and case-sensitive (against memmem over the same bytes), and DOS patterns over long lines
// (against a plain search of the same line, at two lengths to show the growth). The load also
// reports the memory the model holds afterwards, as resident memory (its heap and its mapped text
// storage). Each benchmark runs several times, in a mixed order; after the usual report a table
// shows min/median/max side by side with the ratios.
#include "prose.h"
#include "textmodel/textmodel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using textmodel::Pos;
using textmodel::TextModel;

namespace
{

constexpr std::size_t kTextSize = 8388607;
constexpr std::size_t kChunk = 27075;
constexpr std::size_t kPatternLineKB = 80;
const char *const kPatterns[] = {"a#?z", "~(#?a)", "th(e|is)#?ion"};
// An ordinary word with common letters at both ends that the prose never holds: a search for it
// reads everything.
const char *const kMissing = "tension";

const std::string &text()
{
    static const std::string t = [] {
        static const char *words[] = {"the",  "editor", "keeps", "lines", "of",   "bytes",  "and",
                                      "a",    "cursor", "moves", "over",  "them", "while",  "people",
                                      "type", "in",     "it",    "every", "day",  "search", "finds",
                                      "text", "marked", "page",  "with",  "undo", "redo",   "wrap"};
        std::mt19937 rng(42);
        std::string s;
        s.reserve(kTextSize + 64);
        std::size_t lineLen = 0, target = rng() % 56;
        while (s.size() < kTextSize) {
            if (lineLen >= target) {
                s += '\n';
                lineLen = 0;
                target = rng() % 56;
                continue;
            }
            const char *w = words[rng() % (sizeof words / sizeof *words)];
            if (lineLen)
                s += ' ';
            s += w;
            lineLen += std::strlen(w) + 1;
        }
        s.resize(kTextSize);
        return s;
    }();
    return t;
}

std::size_t heapInUse()
{
    struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

// Resident memory of the process: the heap and every mapping, the text storage's large pages too.
long residentBytes()
{
    std::ifstream in("/proc/self/statm");
    long size = 0, resident = 0;
    in >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

void load(TextModel &m, const std::string &t)
{
    m.setUndoLevels(0);
    for (std::size_t i = 0; i < t.size(); i += kChunk)
        m.insertText(std::string_view(t).substr(i, kChunk), false);
    m.setUndoLevels(500);
    m.setChanged(false);
}

int measure8(std::string_view s)
{
    return static_cast<int>(s.size()) * 8;
}

// ---- load ----
void BM_LoadModel(benchmark::State &state, int wrap)
{
    const std::string &t = text();
    for (auto _ : state) {
        auto m = std::make_unique<TextModel>();
        if (wrap == 1)
            m->setWrapColumn(80);
        if (wrap == 2)
            m->setWrapWidth(640, measure8);
        load(*m, t);
        benchmark::DoNotOptimize(m->lineCount());
        state.PauseTiming();
        m.reset();
        state.ResumeTiming();
    }
}

void BM_LoadString(benchmark::State &state)
{
    const std::string &t = text();
    for (auto _ : state) {
        std::string s;
        for (std::size_t i = 0; i < t.size(); i += kChunk)
            s.append(t, i, kChunk);
        benchmark::DoNotOptimize(s.data());
    }
}

// ---- typing ----
void BM_TypeEndOfLongLine(benchmark::State &state, bool wrap)
{
    std::string line;
    while (line.size() < (1u << 20))
        line += "words on one very long line ";
    TextModel m;
    load(m, line);
    if (wrap) {
        m.setWrapWidth(800, measure8);
        m.row(m.rowCount() - 1); // drawn once: the line's rows are known
    }
    m.setCursor({0, m.line(0).size()});
    for (auto _ : state) {
        m.typeChar('x');
        benchmark::DoNotOptimize(m.rowCount());
    }
}

void BM_TypeMiddle(benchmark::State &state, bool jump)
{
    TextModel m;
    load(m, text());
    const std::size_t mid = m.lineCount() / 2;
    bool far = false;
    m.setCursor({mid, 3});
    for (auto _ : state) {
        if (jump) { // every key at the other end of the text: the edit point moves 4 MB
            far = !far;
            m.setCursor({far ? m.lineCount() / 4 : 3 * m.lineCount() / 4, 0});
        }
        m.typeChar('x');
        benchmark::DoNotOptimize(m.size());
    }
}

void BM_TypeFlatString(benchmark::State &state)
{
    std::string s = text();
    const std::size_t mid = s.size() / 2;
    for (auto _ : state) {
        s.insert(s.begin() + static_cast<std::ptrdiff_t>(mid), 'x');
        benchmark::DoNotOptimize(s.data());
    }
}

// ---- search ----
// Prose in both languages for the searches, each held once.
const std::string &proseOf(bench::Language lang)
{
    static const std::string en = bench::prose(bench::Language::English, kTextSize);
    static const std::string fr = bench::prose(bench::Language::French, kTextSize);
    return lang == bench::Language::English ? en : fr;
}

struct Loaded {
    TextModel m;
    explicit Loaded(const std::string &t)
    {
        load(m, t);
        // An edit in the middle, so the text lies in two runs as it does while someone works.
        m.setCursor({m.lineCount() / 2, 0});
        m.typeChar('x');
        m.backspace();
    }
};

// Every match of a needle from the top to the bottom, as Find Next pressed until the end.
std::int64_t searchPass(TextModel &m, std::string_view needle, unsigned flags)
{
    m.setCursor({0, 0});
    std::int64_t found = 0;
    while (m.search(needle, flags | textmodel::SEARCH_FROM_CURSOR))
        ++found;
    return found;
}

std::int64_t memmemPass(const std::string &t, std::string_view needle)
{
    std::int64_t found = 0;
    const char *p = t.data(), *end = t.data() + t.size();
    while (const void *q = memmem(p, static_cast<std::size_t>(end - p), needle.data(), needle.size())) {
        ++found;
        p = static_cast<const char *>(q) + needle.size();
    }
    return found;
}

void BM_SearchAll(benchmark::State &state, bench::Language lang, const char *text, unsigned flags)
{
    Loaded l(proseOf(lang));
    std::int64_t found = 0;
    for (auto _ : state)
        found = searchPass(l.m, text, flags);
    state.counters["matches"] = static_cast<double>(found);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * proseOf(lang).size()));
}

void BM_MemmemAll(benchmark::State &state, bench::Language lang, const char *needle)
{
    const std::string &t = proseOf(lang);
    std::int64_t found = 0;
    for (auto _ : state)
        found = memmemPass(t, needle);
    state.counters["matches"] = static_cast<double>(found);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.size()));
}

// The searches once more in pairs: each pass of ours right beside a pass of memmem, first and
// second in turn, so that both meet the machine in the same state however busy it is; the
// ratio is taken within each pair. Milliseconds.
struct Paired {
    std::vector<double> ours, base, ratio;
};
Paired pairedSearch(bench::Language lang, const char *needle, unsigned flags, int pairs)
{
    using Clock = std::chrono::steady_clock;
    Loaded l(proseOf(lang));
    auto ms = [](auto &&pass) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(pass());
        return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    };
    Paired p;
    // One pass of each first, so that no pair meets a cold text.
    searchPass(l.m, needle, flags);
    memmemPass(proseOf(lang), needle);
    for (int k = 0; k < pairs; ++k) {
        double o = 0, b = 0;
        auto ours = [&] { o = ms([&] { return searchPass(l.m, needle, flags); }); };
        auto base = [&] { b = ms([&] { return memmemPass(proseOf(lang), needle); }); };
        if (k % 2) {
            ours();
            base();
        } else {
            base();
            ours();
        }
        p.ours.push_back(o);
        p.base.push_back(b);
        p.ratio.push_back(o / b);
    }
    for (std::vector<double> *v : {&p.ours, &p.base, &p.ratio}) {
        std::sort(v->begin(), v->end());
        *v = {v->front(), (*v)[v->size() / 2], v->back()};
    }
    return p;
}

// A DOS pattern over one long line of prose (no line ends), against a plain search of the same
// line for a word that is not there; two lengths show how the time grows with the line.
std::string longProseLine(std::size_t bytes)
{
    std::string t = bench::prose(bench::Language::English, bytes, 5);
    std::replace(t.begin(), t.end(), '\n', ' ');
    std::replace(t.begin(), t.end(), 'z', 'y'); // `a#?z` must read the whole line
    return t;
}

void BM_PatternLine(benchmark::State &state, const char *pattern, std::size_t bytes)
{
    TextModel m;
    m.insertText(longProseLine(bytes), false);
    for (auto _ : state) {
        m.setCursor({0, 0});
        benchmark::DoNotOptimize(m.search(pattern, textmodel::SEARCH_PATTERN));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_PlainLine(benchmark::State &state, std::size_t bytes)
{
    TextModel m;
    m.insertText(longProseLine(bytes), false);
    for (auto _ : state) {
        m.setCursor({0, 0});
        if (m.search(kMissing, 0))
            state.SkipWithError("found a text that is not there");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

class Collector : public benchmark::ConsoleReporter
{
  public:
    std::map<std::string, std::vector<double>> us; // real time per iteration of each run, microseconds
    void ReportRuns(const std::vector<Run> &list) override
    {
        for (const Run &r : list)
            if (!r.error_occurred && r.run_type == Run::RT_Iteration)
                us[r.run_name.function_name].push_back(r.GetAdjustedRealTime());
        ConsoleReporter::ReportRuns(list);
    }
    // Min, median and max over the runs; empty when it did not run.
    std::vector<double> spread(const std::string &name) const
    {
        auto it = us.find(name);
        if (it == us.end() || it->second.empty())
            return {};
        std::vector<double> v = it->second;
        std::sort(v.begin(), v.end());
        return {v.front(), v[v.size() / 2], v.back()};
    }
    double get(const std::string &name) const
    {
        const std::vector<double> s = spread(name);
        return s.empty() ? -1 : s[1];
    }
};

// How many runs of each benchmark: the table gives min, median and max over them.
constexpr int kRuns = 5;

std::string mmm(const std::vector<double> &s, const char *format = "%.1f")
{
    std::string out;
    for (double v : s) {
        char b[32];
        std::snprintf(b, sizeof b, format, v);
        out += (out.empty() ? "" : "/") + std::string(b);
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    using benchmark::kMicrosecond;
    text();
    benchmark::RegisterBenchmark("load/model", BM_LoadModel, 0)->Unit(kMicrosecond)->Repetitions(kRuns);
    benchmark::RegisterBenchmark("load/model+column-wrap", BM_LoadModel, 1)
        ->Unit(kMicrosecond)
        ->Repetitions(kRuns);
    benchmark::RegisterBenchmark("load/model+width-wrap", BM_LoadModel, 2)
        ->Unit(kMicrosecond)
        ->Repetitions(kRuns);
    benchmark::RegisterBenchmark("load/string-append", BM_LoadString)->Unit(kMicrosecond)->Repetitions(kRuns);
    benchmark::RegisterBenchmark("type/end-of-1MB-line", BM_TypeEndOfLongLine, false)
        ->Unit(kMicrosecond)
        ->Repetitions(kRuns);
    benchmark::RegisterBenchmark("type/end-of-1MB-line+width-wrap", BM_TypeEndOfLongLine, true)
        ->Unit(kMicrosecond)
        ->Repetitions(kRuns);
    benchmark::RegisterBenchmark("type/middle-of-8MB", BM_TypeMiddle, false)
        ->Unit(kMicrosecond)
        ->Repetitions(kRuns);
    benchmark::RegisterBenchmark("type/8MB-jumping-4MB", BM_TypeMiddle, true)
        ->Unit(kMicrosecond)
        ->Repetitions(kRuns);
    benchmark::RegisterBenchmark("type/flat-string-middle", BM_TypeFlatString)
        ->Unit(kMicrosecond)
        ->Repetitions(kRuns);
    using bench::Language;
    struct Needle {
        Language lang;
        const char *tag, *needle;
    };
    const Needle needles[] = {{Language::English, "en", "the"},    {Language::English, "en", "tion"},
                              {Language::English, "en", kMissing}, {Language::French, "fr", "les"},
                              {Language::French, "fr", "de"},      {Language::French, "fr", "tion"},
                              {Language::French, "fr", kMissing}};
    for (const Needle &n : needles) {
        const std::string base = std::string("search-") + n.tag + "/" + n.needle;
        benchmark::RegisterBenchmark((base + "/nocase").c_str(), BM_SearchAll, n.lang, n.needle, 0u)
            ->Unit(kMicrosecond)
            ->Repetitions(kRuns);
        benchmark::RegisterBenchmark((base + "/case").c_str(), BM_SearchAll, n.lang, n.needle,
                                     unsigned(textmodel::SEARCH_CASE))
            ->Unit(kMicrosecond)
            ->Repetitions(kRuns);
        benchmark::RegisterBenchmark((base + "/memmem").c_str(), BM_MemmemAll, n.lang, n.needle)
            ->Unit(kMicrosecond)
            ->Repetitions(kRuns);
    }
    for (std::size_t kb : {kPatternLineKB, 10 * kPatternLineKB}) {
        const std::string size = std::to_string(kb) + "KB";
        for (const char *pattern : kPatterns)
            benchmark::RegisterBenchmark(("pattern/" + size + "/" + pattern).c_str(), BM_PatternLine, pattern,
                                         kb * 1024)
                ->Unit(kMicrosecond)
                ->Repetitions(kRuns);
        benchmark::RegisterBenchmark(("pattern/" + size + "/plain").c_str(), BM_PlainLine, kb * 1024)
            ->Unit(kMicrosecond)
            ->Repetitions(kRuns);
    }
    // The runs of all benchmarks in a mixed order, so that a busy spell of the machine does not
    // fall on one side of a comparison only; flags given on the command line still win.
    std::vector<char *> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    Collector c;
    benchmark::RunSpecifiedBenchmarks(&c);
    benchmark::Shutdown();

    // Memory held by a loaded model, beside the text's own size: the resident memory the load
    // added (the heap, and the text storage, which is a mapping of its own with large pages),
    // over several loads, with the heap's share beside it.
    std::printf("\n");
    for (int wrap = 0; wrap < 2; ++wrap) {
        std::vector<double> resident, heap;
        std::size_t lines = 0;
        for (int run = 0; run < kRuns; ++run) {
            malloc_trim(0);
            const long before = residentBytes();
            const std::size_t heapBefore = heapInUse();
            TextModel m;
            if (wrap)
                m.setWrapWidth(640, measure8);
            load(m, text());
            lines = m.lineCount();
            const auto size = static_cast<double>(text().size());
            resident.push_back(static_cast<double>(residentBytes() - before) / size);
            heap.push_back(static_cast<double>(heapInUse() - heapBefore) / size);
        }
        std::sort(resident.begin(), resident.end());
        std::sort(heap.begin(), heap.end());
        std::printf("memory%s: %zu bytes of text in %zu lines; the model holds %sx the text resident "
                    "(min/median/max), of which the heap %sx\n",
                    wrap ? " (width wrap)" : "", text().size(), lines,
                    mmm({resident.front(), resident[resident.size() / 2], resident.back()}, "%.2f").c_str(),
                    mmm({heap.front(), heap[heap.size() / 2], heap.back()}, "%.2f").c_str());
    }

    // Times in microseconds, min/median/max over the runs; the ratio is of the medians.
    auto ratio = [&](const char *what, const char *ours, const char *base, const char *baseName) {
        const std::vector<double> o = c.spread(ours), b = c.spread(base);
        if (o.empty())
            return;
        if (!b.empty())
            std::printf("%-44s %-28s %-14s %-28s ours/baseline %6.2fx\n", what, mmm(o).c_str(), baseName,
                        mmm(b).c_str(), o[1] / b[1]);
        else
            std::printf("%-44s %-28s\n", what, mmm(o).c_str());
    };
    std::printf("\n%-44s %-28s %-14s %-28s\n", "", "ours us (min/med/max)", "baseline", "us (min/med/max)");
    ratio("load 8 MB in chunks", "load/model", "load/string-append", "string append");
    ratio("load, column wrap", "load/model+column-wrap", "load/string-append", "string append");
    ratio("load, width wrap", "load/model+width-wrap", "load/string-append", "string append");
    ratio("key at the end of a 1 MB line", "type/end-of-1MB-line", "", "");
    ratio("same, width wrap", "type/end-of-1MB-line+width-wrap", "", "");
    ratio("key in the middle of 8 MB", "type/middle-of-8MB", "type/flat-string-middle", "flat string");
    ratio("key 4 MB from the last one", "type/8MB-jumping-4MB", "type/flat-string-middle", "flat string");
    for (const Needle &n : needles) {
        const std::string base = std::string("search-") + n.tag + "/" + n.needle;
        const std::string what = std::string("every \"") + n.needle + "\", 8 MB " + n.tag;
        ratio((what + ", case-insensitive").c_str(), (base + "/nocase").c_str(), (base + "/memmem").c_str(),
              "memmem");
        ratio((what + ", case-sensitive").c_str(), (base + "/case").c_str(), (base + "/memmem").c_str(),
              "memmem");
    }
    std::printf("\n%-44s %-22s %-22s %s\n", "the same searches, paired runs", "ours ms (min/med/max)",
                "memmem ms", "ours/memmem within a pair (min/med/max)");
    for (const Needle &n : needles)
        for (unsigned flags : {0u, unsigned(textmodel::SEARCH_CASE)}) {
            const Paired p = pairedSearch(n.lang, n.needle, flags, 3 * kRuns);
            const std::string what = std::string("every \"") + n.needle + "\", 8 MB " + n.tag +
                                     (flags ? ", case-sensitive" : ", case-insensitive");
            std::printf("%-44s %-22s %-22s %s\n", what.c_str(), mmm(p.ours).c_str(), mmm(p.base).c_str(),
                        mmm(p.ratio, "%.2f").c_str());
        }
    std::printf("\n");
    for (std::size_t kb : {kPatternLineKB, 10 * kPatternLineKB})
        for (const char *pattern : kPatterns) {
            const std::string size = std::to_string(kb) + "KB";
            ratio(("pattern " + std::string(pattern) + ", " + size + " line").c_str(),
                  ("pattern/" + size + "/" + pattern).c_str(), ("pattern/" + size + "/plain").c_str(),
                  "plain search");
        }
    for (const char *pattern : kPatterns) {
        const double a = c.get("pattern/" + std::to_string(kPatternLineKB) + "KB/" + pattern);
        const double b = c.get("pattern/" + std::to_string(10 * kPatternLineKB) + "KB/" + pattern);
        if (a > 0 && b > 0)
            std::printf("pattern %-10s a line 10x longer takes %.1fx the time (10x: linear)\n", pattern,
                        b / a);
    }
    return 0;
}
