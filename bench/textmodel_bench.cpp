// The editor's text model on an 8,388,607-byte text of about 300,000 lines: a load in 27,075-byte
// chunks at the bottom (against appending the same chunks to one string), a typed key at the end
// of a 1 MB line and in the middle of the 8 MB text (against inserting into one flat string), and
// a forward search through all of it (against memmem on one contiguous copy). The load also
// reports the memory the model holds afterwards. After the usual report a table shows the
// figures side by side.
#include "textmodel/textmodel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <map>
#include <random>
#include <string>
#include <vector>

using textmodel::Pos;
using textmodel::TextModel;

namespace
{

constexpr std::size_t kTextSize = 8388607;
constexpr std::size_t kChunk = 27075;
const char *const kMissing = "quixotic syzygy"; // not in the text: the search reads everything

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
void BM_SearchModel(benchmark::State &state, unsigned flags)
{
    TextModel m;
    load(m, text());
    // An edit in the middle, so the text lies in two runs as it does while someone works.
    m.setCursor({m.lineCount() / 2, 0});
    m.typeChar('x');
    m.backspace();
    for (auto _ : state) {
        m.setCursor({0, 0});
        if (m.search(kMissing, flags))
            state.SkipWithError("found a text that is not there");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}

void BM_SearchMemmem(benchmark::State &state)
{
    const std::string &t = text();
    for (auto _ : state)
        benchmark::DoNotOptimize(memmem(t.data(), t.size(), kMissing, std::strlen(kMissing)));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.size()));
}

class Collector : public benchmark::ConsoleReporter
{
  public:
    std::map<std::string, double> us; // real time per iteration, microseconds
    void ReportRuns(const std::vector<Run> &list) override
    {
        for (const Run &r : list)
            if (!r.error_occurred && r.run_type == Run::RT_Iteration)
                us[r.run_name.str()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(list);
    }
    double get(const std::string &name) const
    {
        auto it = us.find(name);
        return it == us.end() ? -1 : it->second;
    }
};

} // namespace

int main(int argc, char **argv)
{
    using benchmark::kMicrosecond;
    text();
    benchmark::RegisterBenchmark("load/model", BM_LoadModel, 0)->Unit(kMicrosecond);
    benchmark::RegisterBenchmark("load/model+column-wrap", BM_LoadModel, 1)->Unit(kMicrosecond);
    benchmark::RegisterBenchmark("load/model+width-wrap", BM_LoadModel, 2)->Unit(kMicrosecond);
    benchmark::RegisterBenchmark("load/string-append", BM_LoadString)->Unit(kMicrosecond);
    benchmark::RegisterBenchmark("type/end-of-1MB-line", BM_TypeEndOfLongLine, false)->Unit(kMicrosecond);
    benchmark::RegisterBenchmark("type/end-of-1MB-line+width-wrap", BM_TypeEndOfLongLine, true)
        ->Unit(kMicrosecond);
    benchmark::RegisterBenchmark("type/middle-of-8MB", BM_TypeMiddle, false)->Unit(kMicrosecond);
    benchmark::RegisterBenchmark("type/8MB-jumping-4MB", BM_TypeMiddle, true)->Unit(kMicrosecond);
    benchmark::RegisterBenchmark("type/flat-string-middle", BM_TypeFlatString)->Unit(kMicrosecond);
    benchmark::RegisterBenchmark("search/model-case", BM_SearchModel, unsigned(textmodel::SEARCH_CASE))
        ->Unit(kMicrosecond);
    benchmark::RegisterBenchmark("search/model-nocase", BM_SearchModel, 0u)->Unit(kMicrosecond);
    benchmark::RegisterBenchmark("search/memmem", BM_SearchMemmem)->Unit(kMicrosecond);
    benchmark::Initialize(&argc, argv);
    Collector c;
    benchmark::RunSpecifiedBenchmarks(&c);
    benchmark::Shutdown();

    // Memory held by a loaded model, beside the text's own size.
    std::size_t lines = 0, before = heapInUse(), held = 0;
    for (int wrap = 0; wrap < 2; ++wrap) {
        before = heapInUse();
        {
            TextModel m;
            if (wrap)
                m.setWrapWidth(640, measure8);
            load(m, text());
            lines = m.lineCount();
            held = heapInUse() - before;
        }
        std::printf("memory%s: %zu bytes of text in %zu lines, the model holds %zu bytes = %.2fx the text\n",
                    wrap ? " (width wrap)" : "", text().size(), lines, held,
                    static_cast<double>(held) / static_cast<double>(text().size()));
    }

    auto ratio = [&](const char *what, const char *ours, const char *base, const char *baseName) {
        double o = c.get(ours), b = c.get(base);
        if (o < 0)
            return;
        if (b > 0)
            std::printf("%-34s %12.1f us   %-16s %12.1f us   ours/baseline %6.2fx\n", what, o, baseName, b,
                        o / b);
        else
            std::printf("%-34s %12.1f us\n", what, o);
    };
    std::printf("\n");
    ratio("load 8 MB in chunks", "load/model", "load/string-append", "string append");
    ratio("load, column wrap", "load/model+column-wrap", "load/string-append", "string append");
    ratio("load, width wrap", "load/model+width-wrap", "load/string-append", "string append");
    ratio("key at the end of a 1 MB line", "type/end-of-1MB-line", "", "");
    ratio("same, width wrap", "type/end-of-1MB-line+width-wrap", "", "");
    ratio("key in the middle of 8 MB", "type/middle-of-8MB", "type/flat-string-middle", "flat string");
    ratio("key 4 MB from the last one", "type/8MB-jumping-4MB", "type/flat-string-middle", "flat string");
    ratio("search 8 MB, case-sensitive", "search/model-case", "search/memmem", "memmem");
    ratio("search 8 MB, case-insensitive", "search/model-nocase", "search/memmem", "memmem");
    return 0;
}
