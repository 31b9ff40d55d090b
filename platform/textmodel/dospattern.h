// A compiled DOS pattern for finding matches inside one line of text. The pattern language:
// `?` one byte, `#x` any number of x, `#?` anything, `(a|b)` alternatives, `~x` anything that
// x does not match, `[a-z]` and `[~a-z]` byte classes, `%` nothing, `'x` the byte x itself.
//
// A match must be non-empty. Forward, the first start at or after `from` wins and, from it, the
// longest match; backwards, the last start whose match ends at or before `from`, again the
// longest.
//
// Matching runs an automaton built as it goes: its states are the pattern's derivatives (what
// is left to match after the bytes read so far), negation included, each computed once per
// class of bytes the pattern tells apart and then looked up. All starts are followed in one
// pass over the line, and starts that reach the same state are merged (the earlier one wins,
// having the same future), so a search reads each byte once per live state: linear in the
// line. Backwards the same runs over the reversed pattern from the end. A literal the pattern
// must contain is looked for first, so lines without it cost one scan. The states kept are
// bounded: past a limit the automaton is rebuilt from the states in use.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace textmodel
{

class DosPattern
{
  public:
    // The automaton is rebuilt from the states in use once it holds this many transitions.
    static constexpr std::size_t kDefaultTransitions = std::size_t(1) << 22; // 16 MB
    explicit DosPattern(std::size_t maxTransitions = kDefaultTransitions) : maxTransitions_(maxTransitions) {}

    // `fold` maps every byte to its case-folded form (used when !caseSensitive). False when the
    // pattern is malformed (an open group or class, nesting too deep).
    bool compile(std::string_view pattern, bool caseSensitive, const std::array<unsigned char, 256> &fold);
    // `busy`, when set, is called every 256 KB of the line read.
    bool find(std::string_view line, std::size_t from, bool backwards, std::size_t &start,
              std::size_t &length, const std::function<void()> &busy = {});

  private:
    // ---- the parsed pattern ----
    enum class Kind : unsigned char { Lit, Any, Class, Empty, Seq, Alt, Star, Not };
    struct Node {
        Node(Kind k) : kind(k) {} // NOLINT: built from a kind alone
        Kind kind;
        unsigned char byte = 0;
        std::bitset<256> set;
        std::vector<int> kids;
    };

    int add(Node n);
    int parseAlt(int depth);
    int parseSeq(int depth);
    int parseItem(int depth);
    std::bitset<256> first(int node) const;
    std::size_t findLiteral(std::string_view line, std::size_t from) const;
    std::size_t rfindLiteral(std::string_view line, std::size_t endLimit) const;

    std::vector<Node> nodes_;
    std::string_view src_;
    std::size_t at_ = 0;
    bool bad_ = false;
    bool caseSensitive_ = true;
    std::array<unsigned char, 256> fold_{};
    // Every byte any part of the pattern can read: a superset of the bytes a match can start
    // with, and of those it can end with, so both directions skip bytes outside it.
    std::bitset<256> first_;
    std::string literal_; // a run of bytes every match contains (folded when case-insensitive)

    // ---- the automaton: terms are interned, so equal terms are one state ----
    enum class Op : unsigned char { None, Eps, Set, Cat, Alt, Star, Not };
    struct Term {
        Op op;
        bool nullable; // matches the empty text
        int set = -1;  // Set: index into sets_
        std::vector<int> kids;
    };
    int intern(Op op, int set, std::vector<int> kids);
    int mkSet(const std::bitset<256> &bytes);
    int combine(Op op, const std::vector<int> &parts);
    int mkCat(const std::vector<int> &parts);
    int mkAlt(const std::vector<int> &parts);
    int mkStar(int t);
    int mkNot(int t);
    int build(int node, bool reversed);
    int derive(int t, unsigned char byte);
    int step(int t, unsigned cls);
    void collect(std::vector<int> &live);

    std::size_t maxTransitions_;
    std::vector<Term> terms_;
    std::unordered_map<std::string, int> interned_;
    std::vector<std::bitset<256>> sets_;
    std::array<unsigned char, 256> class_{}; // the bytes' classes: no set of the pattern tells
    std::vector<unsigned char> classByte_;   // apart two bytes of one class; a byte of each
    std::vector<int> next_;                  // [term * classes + class] -> term, -1 unknown
    std::vector<std::uint32_t> seen_;        // per term: the step that last kept it
    std::uint32_t stepMark_ = 0;
    int none_ = -1, eps_ = -1, all_ = -1; // nothing, the empty text, any text
    int forward_ = -1, reversed_ = -1;    // the pattern, and reversed for backward searches
};

} // namespace textmodel
