// A search text made ready for scanning runs of bytes, with or without case. The scan looks at
// 16 starts at a time (64 going forward) for places where the first and the last byte of the text
// both fit (in every case the code set gives them) and compares the bytes between only there. So
// a case-insensitive search costs about what a case-sensitive one does, and stops at the first
// match: nothing past the step that holds it is read.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace textmodel
{

class Needle
{
  public:
    // `fold` maps each byte to its case-folded form; it is used when !caseSensitive.
    void prepare(std::string_view text, bool caseSensitive, const std::array<unsigned char, 256> &fold);
    bool preparedFor(std::string_view text, bool caseSensitive) const
    {
        if (!valid_ || caseSensitive != cs_ || text.size() != text_.size())
            return false;
        // Byte by byte, no call: Find Next asks once a match, mostly with a word of a few letters.
        for (std::size_t k = 0; k < text.size(); ++k)
            if (text[k] != text_[k])
                return false;
        return true;
    }
    void forget() { valid_ = false; }
    std::size_t size() const { return text_.size(); }

    // The first start of a match in [0, len), or npos.
    std::size_t findIn(const char *hay, std::size_t len) const;
    // The last start of a match that ends at or before len, or npos.
    std::size_t rfindIn(const char *hay, std::size_t len) const;

  private:
    static constexpr int kMaxAlternatives = 4;
    bool endsFitAt(const char *at) const;
    bool matchesAt(const char *at) const;

    bool valid_ = false;
    bool cs_ = true;
    std::string text_;
    std::string folded_;
    std::array<unsigned char, 256> fold_{};
    // Every byte equal to the first and to the last byte; more than kMaxAlternatives means the
    // scan compares through the table instead.
    std::array<unsigned char, kMaxAlternatives> first_{}, last_{};
    int nFirst_ = 0, nLast_ = 0;
    // Each end is one byte, or two that differ in one bit: the scan needs one comparison an end.
    bool oneBit_ = false;
};

} // namespace textmodel
