// A compiled DOS pattern for finding matches inside one line of text. The pattern language:
// `?` one byte, `#x` any number of x, `#?` anything, `(a|b)` alternatives, `~x` anything that
// x does not match, `[a-z]` and `[~a-z]` byte classes, `%` nothing, `'x` the byte x itself.
//
// A match must be non-empty. Forward, the first start at or after `from` wins and, from it, the
// longest match; backwards, the last start whose match ends at or before `from`, again the
// longest. The work per start is bounded by the line's length times the pattern's size
// (negation makes it quadratic in the line); a literal the pattern must contain is looked for
// first, so lines without it cost one scan.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace textmodel
{

class DosPattern
{
  public:
    // `fold` maps every byte to its case-folded form (used when !caseSensitive). False when the
    // pattern is malformed (an open group or class, nesting too deep).
    bool compile(std::string_view pattern, bool caseSensitive, const std::array<unsigned char, 256> &fold);
    bool find(std::string_view line, std::size_t from, bool backwards, std::size_t &start,
              std::size_t &length) const;

  private:
    enum class Kind : unsigned char { Lit, Any, Class, Empty, Seq, Alt, Star, Not };
    struct Node {
        Node(Kind k) : kind(k) {} // NOLINT: built from a kind alone
        Kind kind;
        unsigned char byte = 0;
        std::bitset<256> set;
        std::vector<int> kids;
    };
    using Set = std::vector<std::size_t>;

    int add(Node n);
    int parseAlt(int depth);
    int parseSeq(int depth);
    int parseItem(int depth);
    void ends(int node, std::string_view line, const Set &in, Set &out) const;
    std::bitset<256> first(int node) const;
    std::size_t longestFrom(std::string_view line, std::size_t s, std::size_t limit) const;
    std::size_t findLiteral(std::string_view line, std::size_t from) const;
    std::size_t rfindLiteral(std::string_view line, std::size_t endLimit) const;

    std::vector<Node> nodes_;
    int root_ = -1;
    std::string_view src_;
    std::size_t at_ = 0;
    bool bad_ = false;
    bool caseSensitive_ = true;
    std::array<unsigned char, 256> fold_{};
    std::bitset<256> first_;
    std::string literal_; // a run of bytes every match contains (folded when case-insensitive)
};

} // namespace textmodel
