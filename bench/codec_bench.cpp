// The text codec against glibc's iconv and against a plain copy, on three 8 MB texts: English
// with about 1 % non-ASCII characters, French with about 6 % and German with about 5 %. Every conversion goes
// from a file's bytes to a new buffer in the editor's code set (ISO-8859-15), or back for saving; the copy
// baseline allocates a new buffer and copies the same source bytes into it. After the usual report a table
// puts the three side by side (the medians, with --benchmark_repetitions).
//
// Every allocation comes from the heap and freed memory stays there, so no round of any of the
// three pays for first-touch page faults: without this a buffer above glibc's mmap threshold
// (the 36 MB of UTF-32 at least) is mapped afresh, and faulted in, on every round.
//
// --narrow runs the codec without the processor's 512-bit vectors, as on a machine without them.
// The vector path that ran is printed first; with the 512-bit vectors the SSE2 loops run beside
// them in the same run, as the sse2 rows and the last column.
#include "core/encodings.h"

#include "exec/exec.h"
#include "uni/uni.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <malloc.h>
#include <map>
#include <random>
#include <string>
#include <vector>

// The program's library bases, as the codec sees them.
Library *UniBase, *LocaleBase;

namespace
{

constexpr LONG kCodeSet = 111; // ISO-8859-15
constexpr std::size_t kChars = 8 * 1024 * 1024;

// A text of about kChars characters from the words, with the share of non-ASCII characters
// steered towards the target.
std::u32string makeText(const std::vector<std::u32string> &plain, const std::vector<std::u32string> &accented,
                        double target, unsigned seed)
{
    std::mt19937 rng(seed);
    std::u32string t;
    t.reserve(kChars + 64);
    std::size_t high = 0, line = 0;
    while (t.size() < kChars) {
        bool wantHigh = static_cast<double>(high) < target * static_cast<double>(t.size() + 8);
        const auto &pool = wantHigh ? accented : plain;
        const std::u32string &w = pool[rng() % pool.size()];
        for (char32_t c : w)
            high += c >= 0x80;
        t += w;
        line += w.size() + 1;
        if (line > 72) {
            t += U'\n';
            line = 0;
        } else {
            t += (rng() % 11 == 0) ? U", " : U" ";
        }
    }
    t.resize(kChars);
    return t;
}

std::u32string u32(const char *utf8)
{
    std::u32string out;
    const auto *s = reinterpret_cast<const unsigned char *>(utf8);
    while (*s) {
        char32_t c = *s++;
        if (c >= 0xF0)
            c = ((c & 7) << 18) | ((s[0] & 0x3F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F), s += 3;
        else if (c >= 0xE0)
            c = ((c & 15) << 12) | ((s[0] & 0x3F) << 6) | (s[1] & 0x3F), s += 2;
        else if (c >= 0xC0)
            c = ((c & 31) << 6) | (s[0] & 0x3F), s += 1;
        out += c;
    }
    return out;
}

std::vector<std::u32string> words(std::initializer_list<const char *> list)
{
    std::vector<std::u32string> v;
    for (const char *w : list)
        v.push_back(u32(w));
    return v;
}

enum Form { F_UTF8, F_UTF8_BOM, F_UTF16LE, F_UTF16BE, F_UTF32LE, F_UTF32BE, F_8BIT, F_COUNT };
const char *const kFormNames[F_COUNT] = {"UTF-8",    "UTF-8 mark", "UTF-16LE", "UTF-16BE",
                                         "UTF-32LE", "UTF-32BE",   "8-bit"};
const EncodingKind kKinds[F_COUNT] = {ENC_UTF8,    ENC_UTF8_BOM, ENC_UTF16LE,  ENC_UTF16BE,
                                      ENC_UTF32LE, ENC_UTF32BE,  ENC_ASCII_EXT};
const char *const kIconvFrom[F_COUNT] = {"UTF-8",    "UTF-8",    "UTF-16LE",   "UTF-16BE",
                                         "UTF-32LE", "UTF-32BE", "ISO-8859-15"};
const std::size_t kMarks[F_COUNT] = {0, 3, 2, 2, 4, 4, 0};

std::string encode(const std::u32string &t, Form f)
{
    std::string b;
    auto put16 = [&](char16_t u, bool le) {
        b += static_cast<char>(le ? u & 0xFF : u >> 8);
        b += static_cast<char>(le ? u >> 8 : u & 0xFF);
    };
    switch (f) {
    case F_UTF8_BOM:
        b = "\xEF\xBB\xBF";
        [[fallthrough]];
    case F_UTF8:
        for (char32_t c : t) {
            if (c < 0x80)
                b += static_cast<char>(c);
            else if (c < 0x800)
                b += static_cast<char>(0xC0 | (c >> 6)), b += static_cast<char>(0x80 | (c & 0x3F));
            else
                b += static_cast<char>(0xE0 | (c >> 12)), b += static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                    b += static_cast<char>(0x80 | (c & 0x3F));
        }
        break;
    case F_UTF16LE:
    case F_UTF16BE:
        b = f == F_UTF16LE ? "\xFF\xFE" : "\xFE\xFF";
        for (char32_t c : t)
            put16(static_cast<char16_t>(c), f == F_UTF16LE);
        break;
    case F_UTF32LE:
    case F_UTF32BE:
        b = f == F_UTF32LE ? std::string("\xFF\xFE\0\0", 4) : std::string("\0\0\xFE\xFF", 4);
        for (char32_t c : t)
            for (int i = 0; i < 4; ++i)
                b += static_cast<char>(c >> (8 * (f == F_UTF32LE ? i : 3 - i)));
        break;
    case F_8BIT:
        for (char32_t c : t) {
            static const std::map<char32_t, char> special = {
                {0x20AC, '\xA4'}, {0x0153, '\xBD'}, {0x0152, '\xBC'}};
            auto it = special.find(c);
            b += it != special.end() ? it->second : static_cast<char>(c);
        }
        break;
    default:
        break;
    }
    return b;
}

struct Sample {
    std::string name;
    double nonAscii;
    std::string bytes[F_COUNT];
};

std::vector<Sample> &samples()
{
    static std::vector<Sample> s = [] {
        auto english = words({"the",  "editor",   "keeps",  "every", "page",  "in",   "one",  "character",
                              "set",  "and",      "writes", "it",    "back",  "as",   "it",   "was",
                              "read", "while",    "a",      "user",  "types", "text", "with", "snippets",
                              "on",   "function", "keys",   "of",    "for",   "to",   "is"});
        auto englishHigh = words({"café", "naïve", "résumé", "€5", "déjà", "Zürich", "façade", "«quoted»"});
        auto french =
            words({"le",    "la",   "les", "de",   "du",  "un", "une",  "et", "dans", "pour",    "qui",
                   "texte", "page", "sur", "avec", "mot", "ce", "nous", "il", "est",  "fichier", "ligne"});
        auto frenchHigh = words({"éditeur", "été", "déjà", "où", "à", "très", "après", "français", "cœur",
                                 "garçon", "fenêtre", "hôtel", "élève", "là", "même", "problème", "€"});
        auto german =
            words({"der",   "die",    "und",    "in",   "den",  "von",   "zu",    "das",   "mit",   "sich",
                   "des",   "auf",    "ist",    "im",   "dem",  "nicht", "ein",   "eine",  "als",   "auch",
                   "es",    "an",     "werden", "aus",  "er",   "hat",   "dass",  "sie",   "nach",  "wird",
                   "bei",   "einer",  "um",     "noch", "wie",  "Text",  "Seite", "Datei", "Zeile", "Fenster",
                   "Stadt", "Arbeit", "Zeit",   "Jahr", "Haus", "Leben", "immer", "wieder"});
        auto germanHigh = words(
            {"für",   "über",      "können",    "müssen",   "größer",  "Straße", "schön",  "Mädchen", "Größe",
             "Äpfel", "Öl",        "Übersicht", "wäre",     "hätte",   "Grüße",  "heißt",  "weiß",    "Füße",
             "Tür",   "natürlich", "zurück",    "Änderung", "Öffnung", "früh",   "9,99 €", "20 €"});
        std::vector<Sample> v(3);
        std::u32string texts[3] = {makeText(english, englishHigh, 0.01, 1),
                                   makeText(french, frenchHigh, 0.06, 2),
                                   makeText(german, germanHigh, 0.05, 3)};
        const char *names[3] = {"English", "French", "German"};
        for (int i = 0; i < 3; ++i) {
            v[i].name = names[i];
            std::size_t high = 0;
            for (char32_t c : texts[i])
                high += c >= 0x80;
            v[i].nonAscii = 100.0 * static_cast<double>(high) / static_cast<double>(texts[i].size());
            for (int f = 0; f < F_COUNT; ++f)
                v[i].bytes[f] = encode(texts[i], static_cast<Form>(f));
        }
        return v;
    }();
    return s;
}

// Ours: the page's load (any form to the code set) or save (8-bit to UTF-8), with or without the
// 512-bit vectors.
void BM_Ours(benchmark::State &state, int sample, Form form, bool wide)
{
    const BOOL was = UniWideVectors(wide ? 1 : 0);
    const std::string &src = samples()[sample].bytes[form];
    std::vector<char> buf(src.size() + 1);
    std::memcpy(buf.data(), src.data(), src.size());
    // Reordering and converting over itself change the buffer: restore it between rounds.
    bool changes = form != F_8BIT;
    for (auto _ : state) {
        if (changes) {
            state.PauseTiming();
            std::memcpy(buf.data(), src.data(), src.size());
            state.ResumeTiming();
        }
        STRPTR out;
        if (form == F_8BIT) {
            out = convertbufToUTF(buf.data(), static_cast<LONG>(src.size()), kCodeSet);
        } else {
            ULONG lost = 0;
            out = convertUTFbuf(buf.data(), static_cast<LONG>(src.size()), kKinds[form], kCodeSet, nullptr,
                                &lost);
            if (lost)
                state.SkipWithError("characters lost");
        }
        if (!out) {
            state.SkipWithError("conversion failed");
            break;
        }
        benchmark::DoNotOptimize(out);
        if (out != buf.data())
            std::free(out);
    }
    UniWideVectors(was);
}

// glibc's iconv doing the same conversion into a new buffer.
void BM_Iconv(benchmark::State &state, int sample, Form form)
{
    const std::string &src = samples()[sample].bytes[form];
    iconv_t cd = iconv_open(form == F_8BIT ? "UTF-8" : "ISO-8859-15", kIconvFrom[form]);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        state.SkipWithError("iconv_open failed");
        return;
    }
    std::size_t outSize = form == F_8BIT ? src.size() * 3 + 1 : src.size() + 1;
    for (auto _ : state) {
        char *out = static_cast<char *>(std::malloc(outSize));
        char *in = const_cast<char *>(src.data()) + kMarks[form];
        std::size_t inLeft = src.size() - kMarks[form], outLeft = outSize;
        char *op = out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &in, &inLeft, &op, &outLeft) == static_cast<std::size_t>(-1)) {
            std::free(out);
            state.SkipWithError("iconv failed");
            break;
        }
        *op = 0;
        benchmark::DoNotOptimize(out);
        std::free(out);
    }
    iconv_close(cd);
}

// A plain copy of the same bytes into a new buffer.
void BM_Copy(benchmark::State &state, int sample, Form form)
{
    const std::string &src = samples()[sample].bytes[form];
    for (auto _ : state) {
        char *out = static_cast<char *>(std::malloc(src.size() + 1));
        std::memcpy(out, src.data(), src.size());
        out[src.size()] = 0;
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
        std::free(out);
    }
}

std::string key(const char *who, int sample, Form form)
{
    return std::string(who) + "/" + samples()[static_cast<std::size_t>(sample)].name + "/" + kFormNames[form];
}

class Collector : public benchmark::ConsoleReporter
{
  public:
    // Per benchmark, in the unit set below (ms): the median when repeated, else the one run.
    std::map<std::string, double> median;
    std::map<std::string, std::vector<double>> runs;
    void ReportRuns(const std::vector<Run> &list) override
    {
        for (const Run &r : list) {
            if (r.error_occurred)
                continue;
            if (r.run_type == Run::RT_Iteration)
                runs[r.run_name.str()].push_back(r.GetAdjustedRealTime());
            else if (r.aggregate_name == "median")
                median[r.run_name.str()] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(list);
    }
    double get(const std::string &name)
    {
        if (auto it = median.find(name); it != median.end())
            return it->second;
        auto it = runs.find(name);
        if (it == runs.end() || it->second.empty())
            return -1;
        std::vector<double> v = it->second;
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    }
};

} // namespace

int main(int argc, char **argv)
{
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    // --narrow: without the processor's 512-bit vectors, as on a machine that lacks them.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--narrow") == 0) {
            UniWideVectors(0);
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            break;
        }
    const bool wide = UniWideVectors(-1);
    std::printf("vector path: %s\n", wide ? "AVX-512 (the sse2 rows: the SSE2 loops alone)" : "SSE2");
    AddLibraryEntry("uni.library", 5, 14);
    AddLibraryEntry("locale.library", 50, 0);
    UniBase = OpenLibrary("uni.library", 5);
    LocaleBase = OpenLibrary("locale.library", 39);
    samples();
    for (int s = 0; s < static_cast<int>(samples().size()); ++s)
        for (int f = 0; f < F_COUNT; ++f) {
            Form form = static_cast<Form>(f);
            benchmark::RegisterBenchmark(key("ours", s, form).c_str(), BM_Ours, s, form, wide)
                ->Unit(benchmark::kMillisecond);
            if (wide)
                benchmark::RegisterBenchmark(key("sse2", s, form).c_str(), BM_Ours, s, form, false)
                    ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(key("iconv", s, form).c_str(), BM_Iconv, s, form)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(key("copy", s, form).c_str(), BM_Copy, s, form)
                ->Unit(benchmark::kMillisecond);
        }
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    std::printf("\n%-8s %-12s %9s %9s %9s %12s %11s %11s\n", "text", "source", "ours ms", "iconv ms",
                "copy ms", "iconv/ours", "ours/copy", "sse2/copy");
    for (int s = 0; s < static_cast<int>(samples().size()); ++s) {
        for (int f = 0; f < F_COUNT; ++f) {
            Form form = static_cast<Form>(f);
            auto get = [&](const char *who) { return collector.get(key(who, s, form)); };
            double o = get("ours"), i = get("iconv"), c = get("copy"), n = get("sse2");
            if (o <= 0)
                continue;
            // A baseline left out by --benchmark_filter shows as a dash.
            auto cell = [](double v, int width, const char *suffix) {
                char buf[32];
                if (v > 0)
                    std::snprintf(buf, sizeof buf, "%*.2f%s", width, v, suffix);
                else
                    std::snprintf(buf, sizeof buf, "%*s%s", width, "-", suffix[0] ? " " : "");
                return std::string(buf);
            };
            std::printf("%-8s %-12s %9.2f %s %s %s %s %s\n", samples()[s].name.c_str(),
                        f == F_8BIT ? "8-bit>UTF-8" : kFormNames[f], o, cell(i, 9, "").c_str(),
                        cell(c, 9, "").c_str(), cell(i > 0 ? i / o : -1, 11, "x").c_str(),
                        cell(c > 0 ? o / c : -1, 10, "x").c_str(),
                        cell(c > 0 && n > 0 ? n / c : -1, 10, "x").c_str());
        }
    }
    for (const Sample &s : samples())
        std::printf("%s: %.2f %% non-ASCII, %zu bytes as UTF-8\n", s.name.c_str(), s.nonAscii,
                    s.bytes[F_UTF8].size());
    return 0;
}
