// Realistic prose for the search benchmarks: English or French sentences of common words drawn
// with a Zipf-like weight (frequent words often, rare ones seldom), each sentence starting with a
// capital and ending with a full stop, commas here and there, lines broken near 72 columns and
// a blank line between paragraphs. French is in the editor's 8-bit set (ISO-8859-15).
#pragma once

#include <cctype>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace bench
{

// Builds repeatable filler text for the benchmarks from two fixed word lists. A caller gives prose
// a language, a byte count and a seed; prose takes the matching list from wordsOf and draws words
// from it by weight. It adds whole sentences, punctuated and wrapped as they grow, and then cuts
// the result to the exact size. The word lists are shared between calls and stay unchanged, while
// the random generator is local to each call.
enum class Language { English, French };

// Both lists are built on the first call, whichever language is asked for, and the returned
// reference stays good until the program ends. A word's place sets its weight in prose, so
// reordering or inserting words changes the text a seed gives.
inline const std::vector<const char *> &wordsOf(Language lang)
{
    // Ordered roughly by frequency in running text.
    static const std::vector<const char *> english = {
        "the",       "of",        "and",        "to",         "a",        "in",         "is",
        "that",      "for",       "it",         "as",         "was",      "with",       "be",
        "by",        "on",        "not",        "he",         "this",     "are",        "or",
        "his",       "from",      "at",         "which",      "but",      "have",       "an",
        "had",       "they",      "you",        "were",       "their",    "one",        "all",
        "we",        "can",       "her",        "has",        "there",    "been",       "if",
        "more",      "when",      "will",       "would",      "who",      "so",         "no",
        "time",      "people",    "about",      "many",       "into",     "years",      "only",
        "other",     "first",     "new",        "some",       "could",    "these",      "then",
        "two",       "them",      "than",       "like",       "over",     "such",       "our",
        "what",      "most",      "after",      "also",       "made",     "should",     "well",
        "between",   "world",     "state",      "under",      "work",     "government", "information",
        "nation",    "question",  "station",    "section",    "position", "education",  "attention",
        "direction", "condition", "production", "population", "together", "another",    "thought",
        "through",   "without",   "something",  "everything", "letter",   "morning",    "evening",
        "garden",    "window",    "history",    "village",    "river",    "market",
    };
    // Some words are split into two adjacent literals because a hex escape swallows the hex digits
    // after it: in "ann\xE9es" the e would be read as part of the number. No comma may come
    // between such halves.
    static const std::vector<const char *> french = {
        "de",
        "la",
        "le",
        "et",
        "les",
        "des",
        "en",
        "un",
        "du",
        "une",
        "que",
        "est",
        "pour",
        "qui",
        "dans",
        "par",
        "plus",
        "pas",
        "au",
        "sur",
        "ne",
        "se",
        "ce",
        "il",
        "sont",
        "avec",
        "son",
        "\xE0",
        "mais",
        "comme",
        "on",
        "ou",
        "nous",
        "elle",
        "tout",
        "leur",
        "bien",
        "aussi",
        "deux",
        "m\xEAme",
        "\xE9t\xE9",
        "apr\xE8s",
        "sans",
        "encore",
        "peu",
        "temps",
        "monde",
        "ann\xE9"
        "es",
        "fran\xE7"
        "ais",
        "entre",
        "toujours",
        "jamais",
        "premi\xE8re",
        "pays",
        "ville",
        "soci\xE9t\xE9",
        "histoire",
        "question",
        "nation",
        "attention",
        "situation",
        "information",
        "direction",
        "\xE9"
        "cole",
        "enfants",
        "travail",
        "c\xBDur",
        "s\xBDur",
        "fen\xEAtre",
        "ch\xE2teau",
        "for\xEAt",
        "rivi\xE8re",
        "march\xE9",
        "jardin",
        "matin",
        "soir",
        "gouvernement",
        "d\xE9veloppement",
        "seulement",
        "maintenant",
        "longtemps",
        "toutefois",
        "\xE9"
        "galement",
        "lettre",
        "livre",
        "chose",
        "homme",
        "femme",
        "vie",
    };
    return lang == Language::English ? english : french;
}

inline std::string prose(Language lang, std::size_t bytes, unsigned seed = 11)
{
    const std::vector<const char *> &words = wordsOf(lang);
    std::vector<double> weight(words.size());
    // The word at place i weighs 1 / (i + 2): 0.5 for the first, 0.33 for the second, 0.1 for the
    // ninth. The distribution scales the weights itself, so they need not add up to 1.
    for (std::size_t i = 0; i < words.size(); ++i)
        weight[i] = 1.0 / static_cast<double>(i + 2);
    std::mt19937 rng(seed);
    std::discrete_distribution<std::size_t> pick(weight.begin(), weight.end());
    std::uniform_int_distribution<int> sentenceLen(5, 22), paragraphLen(3, 9), percent(0, 99);
    std::string t;
    t.reserve(bytes + 128);
    std::size_t col = 0;
    int sentences = 0, paragraph = paragraphLen(rng);
    while (t.size() < bytes) {
        const int n = sentenceLen(rng);
        for (int i = 0; i < n; ++i) {
            std::string w = words[pick(rng)];
            // Words that start with a byte of 0x80 or above keep it, so a French sentence can
            // begin with a small accented letter.
            if (i == 0 && static_cast<unsigned char>(w[0]) < 0x80)
                w[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(w[0])));
            if (i == n - 1)
                w += '.';
            else if (i > 1 && percent(rng) < 7)
                w += ',';
            // At col 68 a three-letter word still fits, 68 + 1 + 3 = 72; at col 69 it goes to a
            // new line. With col at 0 neither branch runs, so a paragraph starts without a space.
            if (col && col + 1 + w.size() > 72) {
                t += '\n';
                col = 0;
            } else if (col) {
                t += ' ';
                ++col;
            }
            t += w;
            col += w.size();
        }
        if (++sentences == paragraph) {
            t += "\n\n";
            col = 0;
            sentences = 0;
            paragraph = paragraphLen(rng);
        }
    }
    // The loop ends with at least this many bytes, so this only shortens. The cut can fall inside
    // a word and drop the last full stop.
    t.resize(bytes);
    return t;
}

} // namespace bench
