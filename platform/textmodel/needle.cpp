#include "textmodel/needle.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace textmodel
{

namespace
{

constexpr std::size_t npos = std::string_view::npos;

#if defined(__SSE2__)
// The 16 bytes at p that equal one of N bytes, as a vector of 0xFF lanes.
template <int N> struct AnyOf {
    __m128i v[N];
    AnyOf(const unsigned char *alts, int n)
    {
        for (int k = 0; k < N; ++k)
            v[k] = _mm_set1_epi8(static_cast<char>(alts[k < n ? k : 0]));
    }
    __m128i at(const char *p) const
    {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        __m128i r = _mm_cmpeq_epi8(x, v[0]);
        for (int k = 1; k < N; ++k)
            r = _mm_or_si128(r, _mm_cmpeq_epi8(x, v[k]));
        return r;
    }
};

// The same for one byte, or for two that differ in a single bit (a letter and its capital, most
// often): that bit is set in every byte, then one comparison does.
struct OneBitOf {
    __m128i bit, v;
    OneBitOf(const unsigned char *alts, int n)
    {
        const auto b = static_cast<unsigned char>(n == 2 ? alts[0] ^ alts[1] : 0);
        bit = _mm_set1_epi8(static_cast<char>(b));
        v = _mm_set1_epi8(static_cast<char>(alts[0] | b));
    }
    __m128i at(const char *p) const
    {
        return _mm_cmpeq_epi8(_mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), bit), v);
    }
};

// Bit j: the start b + j has a fitting first and last byte.
template <class M> unsigned candidates(const M &first, const M &last, const char *b, std::size_t m)
{
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(first.at(b), last.at(b + m - 1))));
}

// Starts [i, end) forward, in steps of 64 and then 16 while a whole step fits; `i` ends where
// the steps stop. A text of one or two bytes is matched by its ends alone, so its first candidate is the
// answer: short words that are everywhere cost a few instructions a match, no call.
template <class M, bool EndsAreAll, class Fits>
std::size_t blocksForward(const unsigned char *f, int nf, const unsigned char *l, int nl, const char *hay,
                          std::size_t m, std::size_t &i, std::size_t end, const Fits &fits)
{
    const M first(f, nf), last(l, nl);
    // 64 starts a step: a word found every few dozen bytes then hits in nearly every step, which
    // the processor learns, where 16 would hit in every other step at random.
    auto step = [&](std::size_t width, auto bitsAt) -> std::size_t {
        for (; i + width <= end; i += width) {
            std::uint64_t bits = bitsAt(hay + i);
            if (!bits)
                continue;
            if constexpr (EndsAreAll) {
                return i + static_cast<std::size_t>(__builtin_ctzll(bits));
            } else {
                for (; bits; bits &= bits - 1) {
                    const std::size_t at = i + static_cast<std::size_t>(__builtin_ctzll(bits));
                    if (fits(hay + at))
                        return at;
                }
            }
        }
        return npos;
    };
    auto block = [&](const char *b) -> std::uint64_t { return candidates(first, last, b, m); };
    std::size_t r = step(64, [&](const char *b) {
        return block(b) | block(b + 16) << 16 | block(b + 32) << 32 | block(b + 48) << 48;
    });
    if (r == npos)
        r = step(16, block);
    return r;
}

template <class M, class Fits>
std::size_t blocksForward(const unsigned char *f, int nf, const unsigned char *l, int nl, const char *hay,
                          std::size_t m, std::size_t &i, std::size_t end, const Fits &fits)
{
    return m <= 2 ? blocksForward<M, true>(f, nf, l, nl, hay, m, i, end, fits)
                  : blocksForward<M, false>(f, nf, l, nl, hay, m, i, end, fits);
}

// Starts [0, end) backwards, 16 at a time; `end` ends where blocks stop.
template <int N, class Fits>
std::size_t blocksBackward(const unsigned char *f, int nf, const unsigned char *l, int nl, const char *hay,
                           std::size_t m, std::size_t &end, const Fits &fits)
{
    const AnyOf<N> first(f, nf), last(l, nl);
    for (; end >= 16; end -= 16)
        for (unsigned bits = candidates(first, last, hay + end - 16, m); bits;) {
            const int top = 31 - __builtin_clz(bits);
            const std::size_t at = end - 16 + static_cast<std::size_t>(top);
            if (fits(hay + at))
                return at;
            bits &= ~(1u << top);
        }
    return npos;
}
#endif

} // namespace

void Needle::prepare(std::string_view text, bool caseSensitive, const std::array<unsigned char, 256> &fold)
{
    valid_ = !text.empty();
    cs_ = caseSensitive;
    text_.assign(text);
    for (int b = 0; b < 256; ++b)
        fold_[b] = caseSensitive ? static_cast<unsigned char>(b) : fold[b];
    folded_.resize(text.size());
    for (std::size_t k = 0; k < text.size(); ++k)
        folded_[k] = static_cast<char>(fold_[static_cast<unsigned char>(text[k])]);
    nFirst_ = nLast_ = 0;
    if (!valid_)
        return;
    const auto f = static_cast<unsigned char>(folded_.front()),
               l = static_cast<unsigned char>(folded_.back());
    for (int b = 0; b < 256; ++b) {
        if (fold_[b] == f && nFirst_++ < kMaxAlternatives)
            first_[static_cast<std::size_t>(nFirst_ - 1)] = static_cast<unsigned char>(b);
        if (fold_[b] == l && nLast_++ < kMaxAlternatives)
            last_[static_cast<std::size_t>(nLast_ - 1)] = static_cast<unsigned char>(b);
    }
    auto oneBit = [](const std::array<unsigned char, kMaxAlternatives> &alts, int n) {
        return n == 1 || (n == 2 && __builtin_popcount(alts[0] ^ alts[1]) == 1);
    };
    oneBit_ = oneBit(first_, nFirst_) && oneBit(last_, nLast_);
}

// The first and the last byte, where the scan goes byte by byte.
bool Needle::endsFitAt(const char *at) const
{
    return fold_[static_cast<unsigned char>(at[0])] == static_cast<unsigned char>(folded_.front()) &&
           fold_[static_cast<unsigned char>(at[text_.size() - 1])] ==
               static_cast<unsigned char>(folded_.back());
}

// The bytes between the first and the last (those two the scan has checked).
bool Needle::matchesAt(const char *at) const
{
    const std::size_t m = text_.size();
    if (m <= 2)
        return true;
    if (cs_)
        return std::memcmp(at + 1, text_.data() + 1, m - 2) == 0;
    for (std::size_t k = 1; k + 1 < m; ++k)
        if (fold_[static_cast<unsigned char>(at[k])] != static_cast<unsigned char>(folded_[k]))
            return false;
    return true;
}

std::size_t Needle::findIn(const char *hay, std::size_t len) const
{
    const std::size_t m = text_.size();
    if (!valid_ || m > len)
        return npos;
    const std::size_t end = len - m + 1; // one past the last start
    std::size_t i = 0;
    auto fits = [this](const char *at) { return matchesAt(at); };
#if defined(__SSE2__)
    if (nFirst_ <= kMaxAlternatives && nLast_ <= kMaxAlternatives) {
        const unsigned char *f = first_.data(), *l = last_.data();
        const std::size_t r = oneBit_ ? blocksForward<OneBitOf>(f, nFirst_, l, nLast_, hay, m, i, end, fits)
                              : nFirst_ <= 2 && nLast_ <= 2
                                  ? blocksForward<AnyOf<2>>(f, nFirst_, l, nLast_, hay, m, i, end, fits)
                                  : blocksForward<AnyOf<4>>(f, nFirst_, l, nLast_, hay, m, i, end, fits);
        if (r != npos)
            return r;
    }
#endif
    for (; i < end; ++i)
        if (endsFitAt(hay + i) && matchesAt(hay + i))
            return i;
    return npos;
}

std::size_t Needle::rfindIn(const char *hay, std::size_t len) const
{
    const std::size_t m = text_.size();
    if (!valid_ || m > len)
        return npos;
    std::size_t end = len - m + 1;
    auto fits = [this](const char *at) { return matchesAt(at); };
#if defined(__SSE2__)
    if (nFirst_ <= kMaxAlternatives && nLast_ <= kMaxAlternatives) {
        const std::size_t r =
            nFirst_ <= 2 && nLast_ <= 2
                ? blocksBackward<2>(first_.data(), nFirst_, last_.data(), nLast_, hay, m, end, fits)
                : blocksBackward<4>(first_.data(), nFirst_, last_.data(), nLast_, hay, m, end, fits);
        if (r != npos)
            return r;
    }
#endif
    while (end-- > 0)
        if (endsFitAt(hay + end) && matchesAt(hay + end))
            return end;
    return npos;
}

} // namespace textmodel
