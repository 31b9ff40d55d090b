// Storage: the whole text is one gap buffer of bytes; a line-start index sits beside it. The
// index has a gap of its own: entries below `lgap` hold absolute offsets, entries from `lgap` on
// hold their distance from the end of the text, so an edit only converts the entries between
// the old and the new edit line and never shifts every later line. With 300,000 lines this costs
// 8 bytes a line instead of a string object and a heap block each.
//
// Visual rows: each line's row count is kept, with a Fenwick tree over the counts for row <->
// line lookups; the row starts themselves are computed on demand and cached for a few lines.
// An edit re-breaks only the edited lines, and inside a long line only from two rows before the
// edit until the breaks fall back in step with the old ones.
#include "textmodel/textmodel.h"
#include "textmodel/dospattern.h"
#include "textmodel/needle.h"

#include "exec/memory.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <new>
#include <sys/mman.h>
#include <unordered_map>

namespace textmodel
{

namespace
{

constexpr std::size_t npos = std::string_view::npos;
constexpr std::uint64_t kNeverSaved = std::numeric_limits<std::uint64_t>::max();

bool isSpace(unsigned char c)
{
    return c == ' ' || c == '\t';
}

// Letters (anything with a case partner, and the upper half's letter area, which also holds
// the caseless scripts' letters), digits and '_'.
bool isWordByte(unsigned char c, const CaseTable &t)
{
    if ((c >= '0' && c <= '9') || c == '_')
        return true;
    if (t.upper[c] != t.lower[c])
        return true;
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return c >= 0xC0 && c != 0xD7 && c != 0xF7;
}

int byteClass(unsigned char c, const CaseTable &t)
{
    if (isWordByte(c, t))
        return 0;
    return isSpace(c) ? 1 : 2;
}

// Breaks every line longer than `col`: after the last space at or before the column (the
// space becomes the line end), else hard at the column. Spaces are never lost otherwise, so
// joining the lines with blanks gives the text back when it was broken at spaces.
std::string wrapLines(std::string_view text, std::size_t col)
{
    if (col == 0)
        return std::string(text);
    std::string out;
    out.reserve(text.size() + text.size() / col + 1);
    std::size_t pos = 0;
    while (true) {
        std::size_t nl = text.find('\n', pos);
        std::string_view ln = text.substr(pos, nl == npos ? npos : nl - pos);
        std::size_t s = 0;
        while (ln.size() - s > col) {
            std::size_t sp = ln.substr(0, s + col + 1).rfind(' ');
            if (sp != npos && sp > s) {
                out.append(ln.substr(s, sp - s));
                s = sp + 1;
            } else {
                out.append(ln.substr(s, col));
                s += col;
            }
            out += '\n';
        }
        out.append(ln.substr(s));
        if (nl == npos)
            break;
        out += '\n';
        pos = nl + 1;
    }
    return out;
}

// Room a load is about to fill whole (the line index of a known line count): its pages are
// asked for at once, which costs far less than a fault for each of them.
template <class T> void fillSoon(const std::vector<T> &v)
{
#ifdef MADV_POPULATE_WRITE
    constexpr std::size_t page = 4096, worth = 16 * page;
    const auto from = (reinterpret_cast<std::uintptr_t>(v.data() + v.size()) + page - 1) & ~(page - 1);
    const auto to = reinterpret_cast<std::uintptr_t>(v.data() + v.capacity()) & ~(page - 1);
    if (to >= from + worth)
        ::madvise(reinterpret_cast<void *>(from), to - from,
                  MADV_POPULATE_WRITE); // a hint: no harm if refused
#else
    (void)v;
#endif
}

} // namespace

CaseTable CaseTable::ascii()
{
    CaseTable t;
    for (int i = 0; i < 256; ++i) {
        t.upper[i] = static_cast<unsigned char>(i >= 'a' && i <= 'z' ? i - 32 : i);
        t.lower[i] = static_cast<unsigned char>(i >= 'A' && i <= 'Z' ? i + 32 : i);
    }
    return t;
}

// The text's bytes with the gap. Large texts live in their own mapping, grown and shrunk with
// mremap: nothing is copied or zero-filled on growth, and what a shrink gives back really goes
// back to the system. Small ones use the heap.
class ByteBuffer
{
  public:
    ByteBuffer() = default;
    ByteBuffer(const ByteBuffer &) = delete;
    ByteBuffer &operator=(const ByteBuffer &) = delete;
    ~ByteBuffer() { release(); }
    char *data() { return p_; }
    const char *data() const { return p_; }
    std::size_t size() const { return n_; }
    char &operator[](std::size_t i) { return p_[i]; }
    const char &operator[](std::size_t i) const { return p_[i]; }
    void setMappedFrom(std::size_t n) { mappedFrom_ = n; }
    void resize(std::size_t n)
    {
        const bool big = n >= mappedFrom_;
        if (big && mapped_) {
            void *q = ::mremap(p_, pages(n_), pages(n), MREMAP_MAYMOVE);
            if (q == MAP_FAILED)
                throw std::bad_alloc();
            p_ = static_cast<char *>(q);
            advise(n);
        } else if (big) {
            void *q = MapLargePages(pages(n));
            if (!q)
                throw std::bad_alloc();
            if (!largePages_)
                ::madvise(q, pages(n), MADV_NOHUGEPAGE);
            if (n_)
                std::memcpy(q, p_, std::min(n_, n));
            std::free(p_);
            p_ = static_cast<char *>(q);
            mapped_ = true;
        } else if (mapped_) {
            auto *q = static_cast<char *>(std::malloc(n ? n : 1));
            if (!q)
                throw std::bad_alloc();
            std::memcpy(q, p_, n);
            ::munmap(p_, pages(n_));
            p_ = q;
            mapped_ = false;
        } else {
            void *q = std::realloc(p_, n ? n : 1);
            if (!q)
                throw std::bad_alloc();
            p_ = static_cast<char *>(q);
        }
        n_ = n;
    }
    // Large pages make filling and growing cheap, but the system fills a whole large page at
    // the first touch; a load that puts its text in bit by bit asks for small pages, so the
    // memory it takes follows the text, and gets large ones again when it ends.
    void setLargePages(bool on)
    {
        largePages_ = on;
        if (mapped_)
            advise(n_);
    }
    void adopt(char *mapping, std::size_t capacity)
    {
        release();
        p_ = mapping;
        n_ = capacity;
        mapped_ = true;
    }
    void release()
    {
        if (mapped_)
            ::munmap(p_, pages(n_));
        else
            std::free(p_);
        p_ = nullptr;
        n_ = 0;
        mapped_ = false;
    }

  private:
    static std::size_t pages(std::size_t n) { return (n + 4095) & ~std::size_t(4095); }
    void advise(std::size_t n)
    {
        if (largePages_)
            AdviseLargePages(p_, pages(n));
        else
            ::madvise(p_, pages(n), MADV_NOHUGEPAGE);
    }
    char *p_ = nullptr;
    std::size_t n_ = 0;
    bool mapped_ = false;
    bool largePages_ = true;
    std::size_t mappedFrom_ = Limits{}.mappedBytes;
};

struct TextModel::Impl {
    // ---- bytes ----
    ByteBuffer buf;
    std::size_t gs = 0, ge = 0; // the gap [gs, ge) in buf
    std::size_t gapLen() const { return ge - gs; }
    std::size_t size() const { return buf.size() - gapLen(); }
    unsigned char at(std::size_t i) const
    {
        return static_cast<unsigned char>(buf[i < gs ? i : i + gapLen()]);
    }

    void moveGap(std::size_t to)
    {
        if (to == gs)
            return;
        if (to < gs)
            std::memmove(buf.data() + to + gapLen(), buf.data() + to, gs - to);
        else if (to > gs)
            std::memmove(buf.data() + gs, buf.data() + ge, to - gs);
        ge = to + gapLen();
        gs = to;
    }

    void reserveGap(std::size_t need)
    {
        if (gapLen() >= need)
            return;
        std::size_t n = size();
        // A quarter more than needed keeps a load in chunks linear and its memory near the text's;
        // a bulk load doubles, and gives the room back when it ends.
        const std::size_t spare = bulk ? n + need : (n + need) / 4;
        std::size_t cap = n + need + std::max<std::size_t>(spare, 64);
        const std::size_t tail = buf.size() - ge;
        buf.resize(cap);
        if (tail)
            std::memmove(buf.data() + cap - tail, buf.data() + ge, tail);
        ge = cap - tail;
    }

    bool bulk = false;
    Limits limits;

    // Leaves a modest gap and returns the rest of the storage.
    void trimGap()
    {
        const std::size_t n = size();
        const std::size_t keep = std::max<std::size_t>(limits.trimKeep, n / 64);
        if (gapLen() <= keep * 2)
            return;
        const std::size_t tail = buf.size() - ge;
        const std::size_t cap = n + keep;
        std::memmove(buf.data() + gs + keep, buf.data() + ge, tail);
        ge = gs + keep;
        buf.resize(cap);
    }

    void copyOut(std::size_t a, std::size_t b, std::string &out) const
    {
        if (a < gs)
            out.append(buf.data() + a, std::min(b, gs) - a);
        if (b > gs) {
            std::size_t from = std::max(a, gs);
            out.append(buf.data() + from + gapLen(), b - from);
        }
    }

    // ---- lines ----
    std::vector<std::size_t> ls{0};
    std::size_t lgap = 1;
    std::size_t lineCount() const { return ls.size(); }
    std::size_t lineStart(std::size_t i) const { return i < lgap ? ls[i] : size() - ls[i]; }
    std::size_t lineEnd(std::size_t i) const { return i + 1 < ls.size() ? lineStart(i + 1) - 1 : size(); }
    std::size_t lineLen(std::size_t i) const { return lineEnd(i) - lineStart(i); }

    void moveLgap(std::size_t to)
    {
        std::size_t n = size();
        for (std::size_t i = std::min(to, lgap); i < std::max(to, lgap); ++i)
            ls[i] = n - ls[i];
        lgap = to;
    }

    std::size_t lineOf(std::size_t off) const { return lineBetween(off, 0, ls.size()); }
    // The line holding an offset, known to be one of [lo, hi).
    std::size_t lineBetween(std::size_t off, std::size_t lo, std::size_t hi) const
    {
        while (hi - lo > 1) {
            std::size_t mid = lo + (hi - lo) / 2;
            if (lineStart(mid) <= off)
                lo = mid;
            else
                hi = mid;
        }
        return lo;
    }
    std::size_t offsetOf(Pos p) const { return lineStart(p.line) + p.col; }
    Pos posOf(std::size_t off) const
    {
        std::size_t l = lineOf(off);
        return {l, off - lineStart(l)};
    }
    // The same, looking outwards from a line near the answer first: a search that finds the
    // next match a few lines on reads a few index entries instead of a whole binary search.
    Pos posNear(std::size_t off, std::size_t hint) const
    {
        std::size_t lo = std::min(hint, ls.size() - 1), hi = lo + 1, step = 1; // answer in [lo, hi)
        // Most often the answer is the hint itself: the next match on the same line.
        if (const std::size_t s = lineStart(lo); s <= off && (hi == ls.size() || off < lineStart(hi)))
            return {lo, off - s};
        if (lineStart(lo) <= off) {
            while (hi < ls.size() && lineStart(hi) <= off) {
                lo = hi;
                hi = std::min(ls.size(), hi + step);
                step *= 2;
            }
        } else {
            hi = lo;
            do {
                lo = hi > step ? hi - step : 0;
                step *= 2;
                if (lineStart(lo) <= off)
                    break;
                hi = lo;
            } while (lo > 0);
        }
        lo = lineBetween(off, lo, hi);
        return {lo, off - lineStart(lo)};
    }
    Pos clamp(Pos p) const
    {
        p.line = std::min(p.line, lineCount() - 1);
        p.col = std::min(p.col, lineLen(p.line));
        return p;
    }

    // A line as one run of bytes; when the gap lies inside it the gap moves to the nearer end
    // of the line, which moves only this line's bytes, so views of other lines stay valid.
    std::string_view lineView(std::size_t i)
    {
        std::size_t s = lineStart(i), e = lineEnd(i);
        if (gs > s && gs < e)
            moveGap(gs - s < e - gs ? s : e);
        const char *base = buf.data() + (s < gs || (s == gs && e == s) ? s : s + gapLen());
        return {base, e - s};
    }

    // ---- cursor and marking ----
    Pos cur, anchor;
    bool marking = false;
    bool hasMark() const { return marking && anchor != cur; }
    Range markRange() const { return anchor < cur ? Range{anchor, cur} : Range{cur, anchor}; }

    // ---- alignment: one entry a line, empty while every line is left ----
    std::vector<Flow> flows;
    Flow flowOf(std::size_t line) const { return line < flows.size() ? flows[line] : Flow::Left; }

    // ---- undo ----
    // MORE: the rest of one insert handed over in pieces; it joins the step before it.
    enum Kind { OTHER = 0, TYPING = 1, BACKSPACE = 2, DELETE = 3, MORE = 4 };
    struct Step {
        std::size_t at;
        std::string removed, inserted;
        Pos curBefore, anchorBefore;
        bool markBefore;
        std::uint64_t idBefore, idAfter;
        Kind kind;
    };
    std::deque<Step> steps;
    std::size_t done = 0; // steps [0, done) are applied; the rest can be redone
    int levels = 500;
    // Every text state has an id; the changed flag is "the current id is not the saved one", so
    // undoing back to the saved text clears it again.
    std::uint64_t stateId = 1, savedId = 1, nextId = 1;
    Kind lastKind = OTHER, prevKind = OTHER;

    // ---- options ----
    bool convertTabs = false;
    std::size_t exportWrap = 0;
    CaseTable caseTable = CaseTable::ascii();

    // ---- visual rows ----
    enum class Wrap { Off, Column, Width } wrap = Wrap::Off;
    std::size_t wrapCol = 0;
    int wrapPixels = 0;
    Measure measure;
    std::array<int, 256> byteWidth{};
    int widestByte = 0;                        // the widest byte but TAB, in width mode
    std::vector<std::uint32_t> rowCounts, fen; // fen is 1-based
    std::unordered_map<std::size_t, std::vector<std::size_t>> breakCache;

    // Changes with every edit of the text; never the same in two models or two states.
    static std::uint64_t newRevision()
    {
        static std::atomic<std::uint64_t> last{0};
        return ++last;
    }
    std::uint64_t revision = newRevision();

    // ---- notification ----
    Listener listener;
    int depth = 0;
    unsigned pending = 0;
    std::size_t pendingLine = npos;
    std::size_t pendingLast = 0;
    bool linesMoved = false;

    void touched(unsigned what, std::size_t line = npos)
    {
        pending |= what;
        if (line != npos)
            pendingLine = std::min(pendingLine, line);
    }
    // Lines first..last were edited; moved: lines came or went there.
    void edited(std::size_t first, std::size_t last, bool moved)
    {
        revision = newRevision();
        touched(CHANGE_TEXT | CHANGE_ROWS, first);
        pendingLast = std::max(pendingLast, last);
        linesMoved = linesMoved || moved;
    }

    // ======== row breaking ========
    int widthOf(unsigned char c)
    {
        if (byteWidth[c] < 0) {
            char ch = static_cast<char>(c);
            byteWidth[c] = std::max(0, measure(std::string_view(&ch, 1)));
        }
        return byteWidth[c];
    }

    // True when the whole line is one row, told without measuring it byte by byte: a load of a
    // large text asks this for every line.
    bool fitsWhole(std::string_view v) const
    {
        if (wrap == Wrap::Column)
            return v.size() <= wrapCol;
        return v.size() * static_cast<std::size_t>(widestByte) <= static_cast<std::size_t>(wrapPixels) &&
               (v.empty() || !std::memchr(v.data(), '\t', v.size()));
    }

    // The end of the row that starts at s, or the line's length when the rest fits. Rows break
    // after the last space that fits (a space right at the border may hang past it), else hard.
    std::size_t nextBreak(std::string_view v, std::size_t s)
    {
        const std::size_t len = v.size();
        if (fitsWhole(v.substr(s)))
            return len;
        std::size_t fit;
        if (wrap == Wrap::Column) {
            if (len - s <= wrapCol)
                return len;
            fit = wrapCol;
        } else {
            long sum = 0;
            std::size_t k = s;
            while (k < len) {
                int w = widthOf(static_cast<unsigned char>(v[k]));
                if (sum + w > wrapPixels && k > s)
                    break;
                sum += w;
                ++k;
            }
            if (k >= len)
                return len;
            fit = k - s;
        }
        for (int tries = 0;; ++tries) {
            std::size_t e = s + fit;
            const void *sp = memrchr(v.data() + s + 1, ' ', fit);
            if (sp)
                e = static_cast<std::size_t>(static_cast<const char *>(sp) - v.data()) + 1;
            if (e >= len)
                return len;
            if (wrap == Wrap::Column || tries == 4 || fit <= 1)
                return e;
            // Shaping and kerning can make a run wider than its bytes' sum: check the row once.
            std::size_t shown = e - s - (v[e - 1] == ' ' ? 1 : 0);
            if (shown == 0 || measure(v.substr(s, shown)) <= wrapPixels)
                return e;
            fit = std::min(fit, e - s) - 1;
        }
    }

    std::vector<std::size_t> breakAll(std::string_view v)
    {
        std::vector<std::size_t> b{0};
        for (std::size_t s = 0;;) {
            std::size_t e = nextBreak(v, s);
            if (e >= v.size())
                break;
            b.push_back(e);
            s = e;
        }
        return b;
    }

    const std::vector<std::size_t> &breaksOf(std::size_t line)
    {
        auto it = breakCache.find(line);
        if (it != breakCache.end())
            return it->second;
        if (breakCache.size() >= limits.breakCacheLines)
            breakCache.clear();
        return breakCache.emplace(line, breakAll(lineView(line))).first->second;
    }

    // Re-breaks a line after an edit at column c that removed r bytes and inserted ins. `old`
    // holds the line's breaks before the edit, when known; rows more than one before the edit
    // keep their breaks, and with `resync` the breaks after the edit are taken over shifted as
    // soon as one matches.
    std::vector<std::size_t> rebreak(std::size_t line, const std::vector<std::size_t> *old, std::size_t c,
                                     std::size_t r, std::size_t ins, bool resync)
    {
        std::string_view v = lineView(line);
        std::vector<std::size_t> nb;
        std::size_t m = 0; // the next old break that may resync
        if (old && old->size() > 1) {
            std::size_t j =
                static_cast<std::size_t>(std::upper_bound(old->begin(), old->end(), c) - old->begin()) - 1;
            std::size_t keep = std::max<std::size_t>(j, 2) - 1;
            nb.assign(old->begin(), old->begin() + static_cast<std::ptrdiff_t>(keep));
            m = keep;
            while (m < old->size() && (*old)[m] < c + r)
                ++m;
        } else {
            nb.push_back(0);
            resync = false;
        }
        for (std::size_t s = nb.back();;) {
            std::size_t e = nextBreak(v, s);
            if (e >= v.size())
                break;
            if (resync && old) {
                while (m < old->size() && (*old)[m] + ins < e + r)
                    ++m;
                if (m < old->size() && (*old)[m] + ins == e + r) {
                    for (; m < old->size(); ++m)
                        nb.push_back((*old)[m] + ins - r);
                    return nb;
                }
            }
            nb.push_back(e);
            s = e;
        }
        return nb;
    }

    // ---- Fenwick tree over rowCounts ----
    std::size_t prefixRows(std::size_t lines) const // rows of lines [0, lines)
    {
        std::size_t s = 0;
        for (std::size_t i = lines; i > 0; i -= i & (~i + 1))
            s += fen[i];
        return s;
    }
    void addRows(std::size_t line, long delta)
    {
        for (std::size_t i = line + 1; i < fen.size(); i += i & (~i + 1))
            fen[i] = static_cast<std::uint32_t>(static_cast<long>(fen[i]) + delta);
    }
    // Rebuilds the entries of lines from `line` on; entries below stay valid.
    void rebuildFenFrom(std::size_t line)
    {
        const std::size_t m = rowCounts.size();
        fen.resize(m + 1);
        const std::size_t from = line + 1; // 1-based
        if (from > m)
            return;
        std::vector<std::size_t> pre(m - from + 2); // pre[k] = rows of lines [0, from - 1 + k)
        pre[0] = prefixRows(from - 1);
        for (std::size_t i = from; i <= m; ++i)
            pre[i - from + 1] = pre[i - from] + rowCounts[i - 1];
        for (std::size_t i = from; i <= m; ++i) {
            std::size_t lo = i - (i & (~i + 1));
            std::size_t plo = lo + 1 >= from ? pre[lo + 1 - from] : prefixRows(lo);
            fen[i] = static_cast<std::uint32_t>(pre[i - from + 1] - plo);
        }
    }
    // The line holding visual row `row`.
    std::size_t lineOfRow(std::size_t row) const
    {
        std::size_t pos = 0, rem = row, step = 1;
        while (step * 2 < fen.size())
            step *= 2;
        for (; step > 0; step /= 2)
            if (pos + step < fen.size() && fen[pos + step] <= rem) {
                pos += step;
                rem -= fen[pos];
            }
        return std::min(pos, lineCount() - 1);
    }

    void rebuildRows()
    {
        breakCache.clear();
        rowCounts.clear();
        fen.clear();
        if (wrap == Wrap::Off)
            return;
        byteWidth.fill(-1);
        widestByte = 0;
        if (wrap == Wrap::Width)
            for (int c = 0; c < 256; ++c)
                if (c != '\t')
                    widestByte = std::max(widestByte, widthOf(static_cast<unsigned char>(c)));
        rowCounts.resize(lineCount());
        for (std::size_t i = 0; i < lineCount(); ++i) {
            std::string_view v = lineView(i);
            std::size_t rows = 1;
            for (std::size_t s = 0; (s = nextBreak(v, s)) < v.size();)
                ++rows;
            rowCounts[i] = static_cast<std::uint32_t>(rows);
        }
        rebuildFenFrom(0);
        touched(CHANGE_ROWS);
    }

    // ======== the one edit primitive ========
    // Replaces [a, b) by t and keeps lines, alignment and rows in step. Returns the first line.
    std::size_t replaceRaw(std::size_t a, std::size_t b, std::string_view t)
    {
        const std::size_t la = lineOf(a), lb = lineOf(b);
        const std::size_t colA = a - lineStart(la);

        moveLgap(la + 1);
        moveGap(a);
        ge += b - a;
        reserveGap(t.size());
        if (!t.empty() && t.data() != buf.data() + gs) // bytes of an adopted storage lie in place
            std::memcpy(buf.data() + gs, t.data(), t.size());
        gs += t.size();

        std::vector<std::size_t> starts;
        for (const char *p = t.data(), *e = t.data() + t.size();
             p != e &&
             (p = static_cast<const char *>(std::memchr(p, '\n', static_cast<std::size_t>(e - p))));)
            starts.push_back(a + static_cast<std::size_t>(++p - t.data()));
        const std::size_t k = starts.size();
        const std::size_t removedLines = lb - la;
        auto first = ls.begin() + static_cast<std::ptrdiff_t>(la + 1);
        if (removedLines == 0 && k > 0 && la + 1 == ls.size()) {
            if (ls.size() + k > ls.capacity())
                ls.reserve(std::max(ls.size() + k, ls.capacity() + ls.capacity() / 4));
            ls.insert(ls.end(), starts.begin(), starts.end());
        } else {
            ls.erase(first, first + static_cast<std::ptrdiff_t>(removedLines));
            ls.insert(ls.begin() + static_cast<std::ptrdiff_t>(la + 1), starts.begin(), starts.end());
        }
        lgap = la + 1 + k;

        if (!flows.empty()) {
            Flow f = flows[la];
            auto fb = flows.begin() + static_cast<std::ptrdiff_t>(la + 1);
            flows.erase(fb, fb + static_cast<std::ptrdiff_t>(removedLines));
            flows.insert(flows.begin() + static_cast<std::ptrdiff_t>(la + 1), k, f);
        }

        if (wrap != Wrap::Off)
            updateRows(la, removedLines, k, colA, b - a, t.size());
        edited(la, la + k, k != removedLines);
        return la;
    }

    void updateRows(std::size_t la, std::size_t removedLines, std::size_t k, std::size_t colA,
                    std::size_t removed, std::size_t inserted)
    {
        std::vector<std::size_t> old;
        bool haveOld = false;
        if (auto it = breakCache.find(la); it != breakCache.end()) {
            old = std::move(it->second);
            haveOld = true;
        }
        if (removedLines > 0 || k > 0 || haveOld) {
            std::unordered_map<std::size_t, std::vector<std::size_t>> moved;
            for (auto &[line, br] : breakCache)
                if (line < la)
                    moved.emplace(line, std::move(br));
                else if (line > la + removedLines)
                    moved.emplace(line + k - removedLines, std::move(br));
            breakCache.swap(moved);
        } else {
            breakCache.erase(la);
        }

        auto fb = rowCounts.begin() + static_cast<std::ptrdiff_t>(la + 1);
        std::vector<std::uint32_t> oldCounts(rowCounts.begin() + static_cast<std::ptrdiff_t>(la), fb);
        rowCounts.erase(fb, fb + static_cast<std::ptrdiff_t>(removedLines));
        rowCounts.insert(rowCounts.begin() + static_cast<std::ptrdiff_t>(la + 1), k, 0);

        bool single = removedLines == 0 && k == 0;
        std::vector<std::size_t> nb = rebreak(la, haveOld ? &old : nullptr, colA, removed, inserted, single);
        rowCounts[la] = static_cast<std::uint32_t>(nb.size());
        if (nb.size() > 1 || haveOld)
            breakCache[la] = std::move(nb);
        for (std::size_t i = la + 1; i <= la + k; ++i) {
            if (fitsWhole(lineView(i))) {
                rowCounts[i] = 1;
                continue;
            }
            std::vector<std::size_t> br = breakAll(lineView(i));
            rowCounts[i] = static_cast<std::uint32_t>(br.size());
            if (br.size() > 1 && breakCache.size() < limits.breakCacheLines)
                breakCache[i] = std::move(br);
        }
        if (single)
            addRows(la, static_cast<long>(rowCounts[la]) - static_cast<long>(oldCounts[0]));
        else
            rebuildFenFrom(la);
    }

    // ======== self-check ========
    std::string check(std::size_t lo, std::size_t hi, bool all);

    // The lines a change may have broken, or all of a small text; aborts on a broken rule.
    void checkAfter(const ChangeInfo &info)
    {
        const bool all = size() <= limits.checkAllBytes;
        const std::size_t at = info.what & CHANGE_TEXT ? info.firstLine : cur.line;
        const std::size_t lo = all ? 0 : (at > 0 ? at - 1 : 0);
        const std::size_t hi = all ? lineCount() : std::min(lineCount(), at + 64);
        if (std::string broken = check(lo, hi, all); !broken.empty()) {
            std::fprintf(stderr, "text model broken: %s\n", broken.c_str());
            std::abort();
        }
    }

    // ======== edits with undo ========
    void recordAndApply(std::size_t a, std::size_t b, std::string_view t, Kind kind)
    {
        if (a == b && t.empty())
            return;
        std::string removed;
        if (levels > 0)
            copyOut(a, b, removed);
        std::uint64_t before = stateId;
        stateId = ++nextId;
        if (levels > 0) {
            steps.erase(steps.begin() + static_cast<std::ptrdiff_t>(done), steps.end());
            bool merged = false;
            if (kind == MORE && !steps.empty() && steps.back().idAfter == before && a == b &&
                steps.back().at + steps.back().inserted.size() == a) {
                steps.back().inserted.append(t);
                steps.back().idAfter = stateId;
                merged = true;
            } else if (!steps.empty() && prevKind == kind && kind != OTHER && steps.back().kind == kind &&
                       before != savedId && steps.back().idAfter == before) {
                Step &s = steps.back();
                if (kind == TYPING && a == b && s.removed.empty() && s.at + s.inserted.size() == a &&
                    !(t.size() == 1 && t[0] != ' ' && !s.inserted.empty() && s.inserted.back() == ' ')) {
                    s.inserted.append(t);
                    merged = true;
                } else if (kind == BACKSPACE && s.inserted.empty() && b == s.at) {
                    s.removed.insert(0, removed);
                    s.at = a;
                    merged = true;
                } else if (kind == DELETE && s.inserted.empty() && a == s.at) {
                    s.removed.append(removed);
                    merged = true;
                }
                if (merged)
                    s.idAfter = stateId;
            }
            if (!merged) {
                steps.push_back(
                    {a, std::move(removed), std::string(t), cur, anchor, marking, before, stateId, kind});
                done = steps.size();
                while (steps.size() > static_cast<std::size_t>(levels)) {
                    steps.pop_front();
                    --done;
                }
            }
            done = steps.size();
        }
        replaceRaw(a, b, t);
        lastKind = kind;
    }

    // Replaces the marking (or nothing at the cursor) by t; the cursor ends after it.
    void typeOver(std::string_view t, Kind kind)
    {
        std::size_t a, b;
        if (hasMark()) {
            Range r = markRange();
            a = offsetOf(r.start);
            b = offsetOf(r.end);
            kind = OTHER;
        } else {
            a = b = offsetOf(cur);
        }
        recordAndApply(a, b, t, kind);
        cur = posOf(a + t.size());
        marking = false;
    }

    void caseMap(const std::array<unsigned char, 256> &map)
    {
        std::size_t a, b;
        bool mark = hasMark();
        if (mark) {
            Range r = markRange();
            a = offsetOf(r.start);
            b = offsetOf(r.end);
        } else {
            a = offsetOf(cur);
            b = cur.col < lineLen(cur.line) ? a + 1 : a;
        }
        std::string text;
        copyOut(a, b, text);
        std::string mapped = text;
        for (char &c : mapped) {
            auto u = static_cast<unsigned char>(c);
            unsigned char m = map[u];
            if (u != '\n' && m != '\n') // line ends stay where they are
                c = static_cast<char>(m);
        }
        if (mapped != text) {
            Pos keepCur = cur, keepAnchor = anchor;
            recordAndApply(a, b, mapped, OTHER);
            cur = keepCur;
            anchor = keepAnchor;
            marking = mark;
        }
        if (!mark && b > a)
            cur = posOf(b);
    }

    // ======== search ========
    // The last searched text, made ready once: Find Next pressed again and Replace All reuse it.
    Needle needle;
    const Needle &prepared(std::string_view text, bool cs)
    {
        if (!needle.preparedFor(text, cs))
            needle.prepare(text, cs, caseTable.lower);
        return needle;
    }

    // The first match starting at or after `from`, over both sides of the gap.
    std::size_t findForward(const Needle &nd, std::size_t from)
    {
        const std::size_t n = size(), m = nd.size();
        if (from < gs) {
            std::size_t r = nd.findIn(buf.data() + from, gs - from);
            if (r != npos)
                return from + r;
            // Matches across the gap: a small window around it.
            std::size_t wa = std::max(from, gs >= m - 1 ? gs - (m - 1) : 0);
            std::size_t wb = std::min(n, gs + m - 1);
            if (wb > gs && wb - wa >= m) {
                std::string w;
                copyOut(wa, wb, w);
                r = nd.findIn(w.data(), w.size());
                if (r != npos)
                    return wa + r;
            }
        }
        std::size_t b = std::max(from, gs);
        if (b >= n)
            return npos;
        std::size_t r = nd.findIn(buf.data() + b + gapLen(), n - b);
        return r == npos ? npos : b + r;
    }

    // The last match ending at or before `limit`.
    std::size_t findBackward(const Needle &nd, std::size_t limit)
    {
        const std::size_t m = nd.size();
        if (limit > gs) {
            std::size_t r = nd.rfindIn(buf.data() + ge, limit - gs);
            if (r != npos)
                return gs + r;
            std::size_t wa = gs >= m - 1 ? gs - (m - 1) : 0;
            std::size_t wb = std::min(limit, gs + m - 1);
            if (gs > wa && wb - wa >= m) {
                std::string w;
                copyOut(wa, wb, w);
                r = nd.rfindIn(w.data(), w.size());
                if (r != npos)
                    return wa + r;
            }
        }
        return nd.rfindIn(buf.data(), std::min(limit, gs));
    }

    // The last pattern, compiled once with its automaton: Find Next and Replace All reuse it.
    DosPattern pattern;
    std::string patternText;
    bool patternCs = false, patternReady = false, patternOk = false;
    // Called now and then while a long search runs.
    std::function<void()> busy;

    bool searchPattern(std::string_view text, std::size_t from, bool cs, bool back, std::size_t &mStart,
                       std::size_t &mLen)
    {
        if (!patternReady || patternCs != cs || patternText != text) {
            patternOk = pattern.compile(text, cs, caseTable.lower);
            patternText.assign(text);
            patternCs = cs;
            patternReady = true;
        }
        if (!patternOk)
            return false;
        constexpr std::size_t kBusyEvery = 1 << 18; // bytes
        std::size_t sinceBusy = 0;
        auto look = [&](std::size_t l, std::size_t col) {
            std::string_view v = lineView(l);
            if (busy && (sinceBusy += v.size()) >= kBusyEvery) {
                sinceBusy = 0;
                busy();
            }
            std::size_t s, len;
            if (!pattern.find(v, col, back, s, len, busy))
                return false;
            mStart = lineStart(l) + s;
            mLen = len;
            return true;
        };
        Pos p = posOf(from);
        if (!back) {
            for (std::size_t l = p.line; l < lineCount(); ++l)
                if (look(l, l == p.line ? p.col : 0))
                    return true;
            return false;
        }
        for (std::size_t l = p.line + 1; l-- > 0;)
            if (look(l, l == p.line ? p.col : lineLen(l)))
                return true;
        return false;
    }
};

// Lines [lo, hi) are checked one by one; `all` adds the rules that read the whole text. Row
// breaks are worked out again only in column mode: in width mode that would ask the view to
// measure, and how often it is asked is part of the model's behaviour.
std::string TextModel::Impl::check(std::size_t lo, std::size_t hi, bool all)
{
    auto where = [](const char *what, std::size_t i) {
        return std::string(what) + " at " + std::to_string(i);
    };
    const std::size_t n = size();
    if (gs > ge || ge > buf.size())
        return "gap [" + std::to_string(gs) + ", " + std::to_string(ge) + ") outside the storage";
    if (ls.empty() || lgap < 1 || lgap > ls.size() || ls[0] != 0)
        return "line index gap " + std::to_string(lgap) + " of " + std::to_string(ls.size());
    for (std::size_t i = std::max<std::size_t>(lo, 1); i < hi + 1 && i < ls.size(); ++i) {
        if (ls[i] > n)
            return where("line start outside the text", i);
        if (lineStart(i) <= lineStart(i - 1))
            return where("line starts out of order", i);
        if (at(lineStart(i) - 1) != '\n')
            return where("line not after a line end", i);
    }
    if (all) {
        std::size_t lfs = 0;
        for (std::size_t i = 0; i < n; ++i)
            lfs += at(i) == '\n';
        if (lfs + 1 != lineCount())
            return std::to_string(lfs) + " line ends for " + std::to_string(lineCount()) + " lines";
    } else {
        // A bounded read, so a load of one huge line is not checked over and over.
        std::size_t budget = limits.checkAllBytes;
        for (std::size_t i = lo; i < hi && budget > 0; ++i)
            for (std::size_t k = lineStart(i); k < lineEnd(i) && budget > 0; ++k, --budget)
                if (at(k) == '\n')
                    return where("line end inside line", i);
    }
    if (clamp(cur) != cur || (marking && clamp(anchor) != anchor))
        return "cursor or anchor outside the text";
    if (!flows.empty() && flows.size() != lineCount())
        return std::to_string(flows.size()) + " alignments for " + std::to_string(lineCount()) + " lines";
    if (done > steps.size() || (levels <= 0 && !steps.empty()) ||
        (levels > 0 && steps.size() > static_cast<std::size_t>(levels)))
        return "undo history of " + std::to_string(steps.size()) + " steps, " + std::to_string(done) +
               " done";

    if (wrap == Wrap::Off)
        return rowCounts.empty() && breakCache.empty() ? std::string() : "rows kept without wrapping";
    if (rowCounts.size() != lineCount() || fen.size() != lineCount() + 1)
        return "row counts for " + std::to_string(rowCounts.size()) + " of " + std::to_string(lineCount()) +
               " lines";
    std::string copy;
    // Lines too long to break again on every change count as right.
    auto rebreakable = [&](std::size_t line) { return all || lineLen(line) <= limits.checkAllBytes; };
    auto breaksNow = [&](std::size_t line) {
        copy.clear();
        copyOut(lineStart(line), lineEnd(line), copy);
        return breakAll(copy);
    };
    std::size_t sum = all ? 0 : prefixRows(lo);
    for (std::size_t i = lo; i < hi; ++i) {
        if (rowCounts[i] == 0)
            return where("no row", i);
        if (wrap == Wrap::Column && rebreakable(i) && breaksNow(i).size() != rowCounts[i])
            return where("row count unlike the line's rows", i);
        sum += rowCounts[i];
        if (prefixRows(i + 1) != sum)
            return where("row sum unlike the rows of the lines before", i + 1);
    }
    for (const auto &[line, br] : breakCache) {
        if (line >= lineCount())
            return where("row breaks kept for a line past the end", line);
        if (br.empty() || br[0] != 0 || br.size() != rowCounts[line] ||
            std::adjacent_find(br.begin(), br.end(), std::greater_equal<>()) != br.end() ||
            (br.size() > 1 && br.back() >= lineLen(line)))
            return where("kept row breaks unlike the line's rows", line);
        if (wrap == Wrap::Column && (all || (line >= lo && line < hi && rebreakable(line))) &&
            breaksNow(line) != br)
            return where("kept row breaks unlike the line's breaks", line);
    }
    return {};
}

// Every public change runs inside one of these: the outermost reports what changed, once.
class TextModel::Batch
{
  public:
    // What the change may touch: everything, or only the cursor and the marking (a search, which
    // runs once a match when every match is wanted, so it skips what it cannot change).
    enum class Scope : std::uint8_t { Everything, Selection };
    // Always inline: the scope is then known where the batch is made, and a search pays for no
    // call and no test of what it cannot change.
    [[gnu::always_inline]] explicit Batch(Impl &d, Scope scope = Scope::Everything)
        : d_(d), outer_(d.depth++ == 0), all_(scope == Scope::Everything)
    {
        if (!outer_)
            return;
        cur_ = d.cur;
        anchor_ = d.anchor;
        mark_ = d.hasMark();
        if (all_) {
            undo_ = d.done > 0;
            redo_ = d.done < d.steps.size();
            changed_ = d.stateId != d.savedId;
        }
        flow_ = d.flowOf(d.cur.line);
        d.prevKind = d.lastKind;
        d.lastKind = Impl::OTHER;
    }
    [[gnu::always_inline]] ~Batch()
    {
        if (--d_.depth != 0)
            return;
        ChangeInfo info;
        info.what = d_.pending;
        info.firstLine = d_.pendingLine == npos ? 0 : d_.pendingLine;
        if ((d_.pending & CHANGE_TEXT) && !d_.linesMoved)
            info.lastLine = d_.pendingLast;
        d_.pending = 0;
        d_.pendingLine = npos;
        d_.pendingLast = 0;
        d_.linesMoved = false;
        if (d_.cur != cur_)
            info.what |= CHANGE_CURSOR;
        // The same marking is the same two edges, whichever of them the cursor is.
        const bool mark = d_.hasMark();
        if (mark != mark_ ||
            (mark && !((d_.anchor == anchor_ && d_.cur == cur_) || (d_.anchor == cur_ && d_.cur == anchor_))))
            info.what |= CHANGE_MARK;
        if (all_ && ((d_.done > 0) != undo_ || (d_.done < d_.steps.size()) != redo_))
            info.what |= CHANGE_UNDO;
        if (all_ && (d_.stateId != d_.savedId) != changed_)
            info.what |= CHANGE_MODIFIED;
        if (d_.flowOf(d_.cur.line) != flow_)
            info.what |= CHANGE_FLOW;
#ifndef NDEBUG
        d_.checkAfter(info);
#endif
        if (info.what && d_.listener) {
            Listener l = d_.listener; // the listener may replace itself
            l(info);
        }
    }
    Batch(const Batch &) = delete;
    Batch &operator=(const Batch &) = delete;

  private:
    Impl &d_;
    bool outer_, all_;
    Pos cur_, anchor_;
    bool mark_ = false;
    bool undo_ = false, redo_ = false, changed_ = false;
    Flow flow_ = Flow::Left;
};

TextModel::TextModel() : d(std::make_unique<Impl>()) {}
TextModel::~TextModel() = default;

void TextModel::setListener(Listener listener)
{
    d->listener = std::move(listener);
}

void TextModel::setLimits(const Limits &limits)
{
    d->limits = limits;
    d->buf.setMappedFrom(limits.mappedBytes);
}

const Limits &TextModel::limits() const
{
    return d->limits;
}

std::string TextModel::checkInvariants() const
{
    return d->check(0, d->lineCount(), true);
}

// ---- content ----
std::size_t TextModel::lineCount() const
{
    return d->lineCount();
}
std::string_view TextModel::line(std::size_t index) const
{
    if (index >= d->lineCount())
        return {};
    return d->lineView(index);
}
std::uint64_t TextModel::revision() const
{
    return d->revision;
}

std::size_t TextModel::size() const
{
    return d->size();
}

void TextModel::insertText(std::string_view text, bool atCursor, bool sameStep)
{
    if (text.empty())
        return;
    Batch b(*d);
    if (atCursor) {
        std::size_t a = d->offsetOf(d->cur);
        d->recordAndApply(a, a, text, sameStep ? Impl::MORE : Impl::OTHER);
        d->cur = d->posOf(a + text.size());
        d->marking = false;
    } else {
        std::size_t n = d->size();
        d->recordAndApply(n, n, text, Impl::OTHER);
    }
}

std::string TextModel::exportText() const
{
    std::string out;
    out.reserve(d->size());
    d->copyOut(0, d->size(), out);
    return out;
}

void TextModel::exportInto(char *out) const
{
    const std::size_t before = std::min(d->gs, d->size());
    if (before)
        std::memcpy(out, d->buf.data(), before);
    if (d->size() > before)
        std::memcpy(out + before, d->buf.data() + before + d->gapLen(), d->size() - before);
}

void TextModel::exportRange(std::size_t from, std::size_t length, std::string &out) const
{
    const std::size_t n = d->size();
    if (from < n)
        d->copyOut(from, from + std::min(length, n - from), out);
}

std::string TextModel::markedText() const
{
    std::string out;
    if (d->hasMark()) {
        Range r = d->markRange();
        d->copyOut(d->offsetOf(r.start), d->offsetOf(r.end), out);
    }
    return out;
}

std::string TextModel::exportBlock() const
{
    return wrapLines(markedText(), d->exportWrap);
}

void TextModel::reserve(std::size_t more)
{
    d->reserveGap(more);
}

bool TextModel::adoptStorage(char *mapping, std::size_t capacity)
{
    if (d->size() != 0 || !mapping || capacity == 0)
        return false;
    d->buf.adopt(mapping, capacity);
    d->gs = 0;
    d->ge = capacity;
    return true;
}

void TextModel::reserveLines(std::size_t more)
{
    d->ls.reserve(d->ls.size() + more);
    fillSoon(d->ls);
    if (d->wrap != Impl::Wrap::Off) {
        d->rowCounts.reserve(d->rowCounts.size() + more);
        d->fen.reserve(d->fen.size() + more);
        fillSoon(d->rowCounts);
        fillSoon(d->fen);
    }
}

void TextModel::setBulkLoad(bool on)
{
    d->bulk = on;
    if (!on)
        d->trimGap();
    d->buf.setLargePages(!on);
}

void TextModel::clearText()
{
    Batch b(*d);
    d->buf.release();
    d->gs = d->ge = 0;
    d->ls.assign(1, 0);
    d->ls.shrink_to_fit();
    d->lgap = 1;
    d->flows.clear();
    d->steps.clear();
    d->done = 0;
    d->stateId = d->savedId = ++d->nextId;
    d->cur = d->anchor = {};
    d->marking = false;
    d->rebuildRows();
    d->edited(0, 0, true);
}

// ---- cursor and marking ----
Pos TextModel::cursor() const
{
    return d->cur;
}

void TextModel::setCursor(Pos pos, bool extend)
{
    Batch b(*d);
    pos = d->clamp(pos);
    if (extend && !d->marking) {
        d->anchor = d->cur;
        d->marking = true;
    } else if (!extend) {
        d->marking = false;
    }
    d->cur = pos;
}

bool TextModel::hasMark() const
{
    return d->hasMark();
}
Range TextModel::mark() const
{
    return d->hasMark() ? d->markRange() : Range{d->cur, d->cur};
}

void TextModel::setMark(Pos anchor, Pos cursor)
{
    Batch b(*d);
    d->anchor = d->clamp(anchor);
    d->cur = d->clamp(cursor);
    d->marking = true;
}

void TextModel::clearMark()
{
    Batch b(*d);
    d->marking = false;
}

void TextModel::selectAll()
{
    Batch b(*d);
    d->anchor = {};
    d->cur = d->posOf(d->size());
    d->marking = true;
}

Range TextModel::wordAt(Pos pos) const
{
    pos = d->clamp(pos);
    std::string_view v = d->lineView(pos.line);
    if (v.empty())
        return {pos, pos};
    std::size_t c = std::min(pos.col, v.size() - 1);
    int cls = byteClass(static_cast<unsigned char>(v[c]), d->caseTable);
    std::size_t a = c, e = c + 1;
    while (a > 0 && byteClass(static_cast<unsigned char>(v[a - 1]), d->caseTable) == cls)
        --a;
    if (cls != 2) // punctuation goes one byte at a time
        while (e < v.size() && byteClass(static_cast<unsigned char>(v[e]), d->caseTable) == cls)
            ++e;
    else
        a = c;
    return {{pos.line, a}, {pos.line, e}};
}

Range TextModel::lineAt(Pos pos) const
{
    pos = d->clamp(pos);
    if (pos.line + 1 < d->lineCount())
        return {{pos.line, 0}, {pos.line + 1, 0}};
    return {{pos.line, 0}, {pos.line, d->lineLen(pos.line)}};
}

Pos TextModel::wordLeft(Pos pos) const
{
    pos = d->clamp(pos);
    if (pos.col == 0)
        return pos.line > 0 ? Pos{pos.line - 1, d->lineLen(pos.line - 1)} : pos;
    std::string_view v = d->lineView(pos.line);
    std::size_t c = pos.col;
    while (c > 0 && !isWordByte(static_cast<unsigned char>(v[c - 1]), d->caseTable))
        --c;
    while (c > 0 && isWordByte(static_cast<unsigned char>(v[c - 1]), d->caseTable))
        --c;
    return {pos.line, c};
}

Pos TextModel::wordRight(Pos pos) const
{
    pos = d->clamp(pos);
    std::string_view v = d->lineView(pos.line);
    if (pos.col >= v.size())
        return pos.line + 1 < d->lineCount() ? Pos{pos.line + 1, 0} : pos;
    std::size_t c = pos.col;
    while (c < v.size() && isWordByte(static_cast<unsigned char>(v[c]), d->caseTable))
        ++c;
    while (c < v.size() && !isWordByte(static_cast<unsigned char>(v[c]), d->caseTable))
        ++c;
    return {pos.line, c};
}

// ---- editing ----
void TextModel::typeChar(unsigned char c)
{
    if (c == '\n') {
        newline();
        return;
    }
    Batch b(*d);
    if (c == '\t' && d->convertTabs) {
        Pos at = d->hasMark() ? d->markRange().start : d->cur;
        // The column as shown, with earlier real TABs expanded.
        std::string_view v = d->lineView(at.line);
        std::size_t col = 0;
        for (std::size_t i = 0; i < at.col; ++i)
            col = v[i] == '\t' ? (col / tabWidth + 1) * tabWidth : col + 1;
        d->typeOver(std::string(tabWidth - col % tabWidth, ' '), Impl::TYPING);
        return;
    }
    char ch = static_cast<char>(c);
    d->typeOver(std::string_view(&ch, 1), Impl::TYPING);
}

void TextModel::newline()
{
    Batch b(*d);
    d->typeOver("\n", Impl::OTHER);
}

void TextModel::backspace()
{
    Batch b(*d);
    if (d->hasMark()) {
        d->typeOver({}, Impl::OTHER);
        return;
    }
    std::size_t off = d->offsetOf(d->cur);
    if (off == 0)
        return;
    d->recordAndApply(off - 1, off, {}, Impl::BACKSPACE);
    d->cur = d->posOf(off - 1);
    d->marking = false;
}

void TextModel::deleteForward()
{
    Batch b(*d);
    if (d->hasMark()) {
        d->typeOver({}, Impl::OTHER);
        return;
    }
    std::size_t off = d->offsetOf(d->cur);
    if (off >= d->size())
        return;
    d->recordAndApply(off, off + 1, {}, Impl::DELETE);
    d->marking = false;
}

bool TextModel::deleteMarked()
{
    if (!d->hasMark())
        return false;
    Batch b(*d);
    d->typeOver({}, Impl::OTHER);
    return true;
}

bool TextModel::replaceMarked(std::string_view text)
{
    if (!d->hasMark())
        return false;
    Batch b(*d);
    d->typeOver(text, Impl::OTHER);
    return true;
}

void TextModel::toUpper(const CaseTable &table)
{
    Batch b(*d);
    d->caseMap(table.upper);
}

void TextModel::toLower(const CaseTable &table)
{
    Batch b(*d);
    d->caseMap(table.lower);
}

// ---- undo ----
void TextModel::setUndoLevels(int levels)
{
    Batch b(*d);
    d->levels = std::max(levels, 0);
    auto max = static_cast<std::size_t>(d->levels);
    while (d->steps.size() > max && d->done > 0) {
        d->steps.pop_front();
        --d->done;
    }
    while (d->steps.size() > max)
        d->steps.pop_back();
}

int TextModel::undoLevels() const
{
    return d->levels;
}
bool TextModel::canUndo() const
{
    return d->done > 0;
}
bool TextModel::canRedo() const
{
    return d->done < d->steps.size();
}

bool TextModel::undo()
{
    if (d->done == 0)
        return false;
    Batch b(*d);
    const Impl::Step &s = d->steps[d->done - 1];
    d->replaceRaw(s.at, s.at + s.inserted.size(), s.removed);
    d->cur = d->clamp(s.curBefore);
    d->anchor = d->clamp(s.anchorBefore);
    d->marking = s.markBefore;
    d->stateId = s.idBefore;
    --d->done;
    return true;
}

bool TextModel::redo()
{
    if (d->done >= d->steps.size())
        return false;
    Batch b(*d);
    const Impl::Step &s = d->steps[d->done];
    d->replaceRaw(s.at, s.at + s.removed.size(), s.inserted);
    d->cur = d->posOf(s.at + s.inserted.size());
    d->marking = false;
    d->stateId = s.idAfter;
    ++d->done;
    return true;
}

// ---- state ----
bool TextModel::hasChanged() const
{
    return d->stateId != d->savedId;
}

void TextModel::setChanged(bool changed)
{
    Batch b(*d);
    d->savedId = changed ? kNeverSaved : d->stateId;
}

void TextModel::setConvertTabs(bool on)
{
    d->convertTabs = on;
}
bool TextModel::convertTabs() const
{
    return d->convertTabs;
}
void TextModel::setCaseTable(const CaseTable &table)
{
    d->caseTable = table;
    d->needle.forget();
    d->patternReady = false;
}

void TextModel::setBusyHook(std::function<void()> hook)
{
    d->busy = std::move(hook);
}
const CaseTable &TextModel::caseTable() const
{
    return d->caseTable;
}

// ---- alignment ----
Flow TextModel::flow(std::size_t line) const
{
    return d->flowOf(line);
}

void TextModel::setFlow(Flow flow)
{
    Batch b(*d);
    std::size_t first = d->cur.line, last = d->cur.line;
    if (d->hasMark()) {
        Range r = d->markRange();
        first = r.start.line;
        last = r.end.line;
        if (r.end.col == 0 && last > first) // a marking that ends at a line's start leaves it
            --last;
    }
    if (d->flows.empty()) {
        if (flow == Flow::Left)
            return;
        d->flows.assign(d->lineCount(), Flow::Left);
    }
    std::fill(d->flows.begin() + static_cast<std::ptrdiff_t>(first),
              d->flows.begin() + static_cast<std::ptrdiff_t>(last + 1), flow);
    d->touched(CHANGE_FLOW, first);
}

// ---- search ----
// The start: with FROM_TOP the top (backwards: the bottom). Otherwise the cursor, or with a
// marking its far edge in the search direction under FROM_CURSOR (so the marked match is not
// found again) and its near edge without it (so it is). Forward, a match starts at or after
// the start; backwards it ends at or before it.
bool TextModel::search(std::string_view text, unsigned flags)
{
    if (text.empty())
        return false;
    const bool back = flags & SEARCH_BACKWARDS, cs = flags & SEARCH_CASE;
    Pos start;
    if (flags & SEARCH_FROM_TOP) {
        start = back ? Pos{d->lineCount() - 1, d->lineLen(d->lineCount() - 1)} : Pos{};
    } else if (d->hasMark()) {
        // The edge straight from the anchor or the cursor: no range is built on the way, as
        // Find Next runs this once a match.
        const bool farEdge = flags & SEARCH_FROM_CURSOR, wantStart = back == farEdge;
        start = wantStart == (d->anchor < d->cur) ? d->anchor : d->cur;
    } else {
        start = d->cur;
    }
    const std::size_t from = d->offsetOf(start);
    std::size_t at, len = text.size();
    if (flags & SEARCH_PATTERN) {
        if (!d->searchPattern(text, from, cs, back, at, len))
            return false;
    } else {
        const Needle &nd = d->prepared(text, cs);
        at = back ? d->findBackward(nd, from) : d->findForward(nd, from);
        if (at == npos)
            return false;
    }
    // Most matches lie within the line the search started on, or the one after: both ends are
    // then known from two line starts. The ends are stored field by field, which the batch's
    // comparison reads back at once without waiting on a wide store.
    const std::size_t lines = d->lineCount();
    std::size_t l = start.line, s = d->lineStart(l), next = l + 1 < lines ? d->lineStart(l + 1) : npos;
    if (at >= next && next != npos) {
        ++l;
        s = next;
        next = l + 1 < lines ? d->lineStart(l + 1) : npos;
    }
    Batch b(*d, Batch::Scope::Selection);
    if (at >= s && at + len < next) {
        d->anchor.line = d->cur.line = l;
        d->anchor.col = at - s;
        d->cur.col = at + len - s;
    } else {
        d->anchor = d->posNear(at, l);
        d->cur = d->posNear(at + len, d->anchor.line);
    }
    d->marking = true;
    return true;
}

std::size_t TextModel::gotoLine(long n)
{
    Batch b(*d);
    const auto last = static_cast<long>(d->lineCount()) - 1;
    const long target = std::clamp(n, 0L, std::max(last, 0L));
    d->cur = {static_cast<std::size_t>(target), 0};
    d->marking = false;
    return static_cast<std::size_t>(target);
}

// ---- visual rows ----
void TextModel::setWrapColumn(std::size_t column)
{
    Batch b(*d);
    d->wrap = column ? Impl::Wrap::Column : Impl::Wrap::Off;
    d->wrapCol = column;
    d->measure = nullptr;
    d->rebuildRows();
    d->touched(CHANGE_ROWS);
}

void TextModel::setWrapWidth(int pixels, Measure measure)
{
    Batch b(*d);
    bool on = pixels > 0 && measure;
    d->wrap = on ? Impl::Wrap::Width : Impl::Wrap::Off;
    d->wrapPixels = pixels;
    d->measure = on ? std::move(measure) : nullptr;
    d->rebuildRows();
    d->touched(CHANGE_ROWS);
}

std::size_t TextModel::rowCount() const
{
    return d->wrap == Impl::Wrap::Off ? d->lineCount() : d->prefixRows(d->lineCount());
}

std::size_t TextModel::rowsOfLine(std::size_t line) const
{
    if (line >= d->lineCount())
        return 0;
    return d->wrap == Impl::Wrap::Off ? 1 : d->rowCounts[line];
}

std::size_t TextModel::firstRowOfLine(std::size_t line) const
{
    line = std::min(line, d->lineCount());
    return d->wrap == Impl::Wrap::Off ? line : d->prefixRows(line);
}

std::size_t TextModel::rowOf(Pos pos) const
{
    pos = d->clamp(pos);
    if (d->wrap == Impl::Wrap::Off)
        return pos.line;
    std::size_t first = d->prefixRows(pos.line);
    if (d->rowCounts[pos.line] == 1)
        return first;
    const auto &br = d->breaksOf(pos.line);
    return first + static_cast<std::size_t>(std::upper_bound(br.begin(), br.end(), pos.col) - br.begin()) - 1;
}

TextModel::Row TextModel::row(std::size_t index) const
{
    if (d->wrap == Impl::Wrap::Off) {
        std::size_t l = std::min(index, d->lineCount() - 1);
        return {l, 0, d->lineLen(l)};
    }
    index = std::min(index, rowCount() - 1);
    std::size_t l = d->lineOfRow(index);
    std::size_t local = index - d->prefixRows(l);
    std::size_t len = d->lineLen(l);
    if (d->rowCounts[l] == 1)
        return {l, 0, len};
    const auto &br = d->breaksOf(l);
    local = std::min(local, br.size() - 1);
    return {l, br[local], local + 1 < br.size() ? br[local + 1] : len};
}

namespace
{
// A place in a row: a row that ends at a soft break cannot hold its end (that is the next
// row's start).
Pos placeInRow(const TextModel &m, const TextModel::Row &r, std::size_t goal)
{
    std::size_t width = r.end - r.start;
    bool soft = r.end < m.line(r.line).size();
    if (soft && width > 0)
        --width;
    return {r.line, r.start + std::min(goal, width)};
}
} // namespace

Pos TextModel::rowUp(Pos pos, std::size_t goalCol) const
{
    std::size_t r = rowOf(pos);
    if (r == 0)
        return d->clamp(pos);
    return placeInRow(*this, row(r - 1), goalCol);
}

Pos TextModel::rowDown(Pos pos, std::size_t goalCol) const
{
    std::size_t r = rowOf(pos);
    if (r + 1 >= rowCount())
        return d->clamp(pos);
    return placeInRow(*this, row(r + 1), goalCol);
}

std::size_t TextModel::goalColumn(Pos pos) const
{
    pos = d->clamp(pos);
    return pos.col - row(rowOf(pos)).start;
}

Pos TextModel::moveTarget(const MoveRequest &rq) const
{
    const Pos c = d->cur;
    const std::size_t len = d->lineLen(c.line);
    const bool sideways = rq.move == Move::Left || rq.move == Move::Right;
    if (sideways && !rq.extend && hasMark())
        return rq.move == Move::Left ? mark().start : mark().end;
    switch (rq.move) {
    case Move::Left:
        if (c.col > 0)
            return {c.line, c.col - 1};
        return c.line > 0 ? Pos{c.line - 1, d->lineLen(c.line - 1)} : c;
    case Move::Right:
        if (c.col < len)
            return {c.line, c.col + 1};
        return c.line + 1 < lineCount() ? Pos{c.line + 1, 0} : c;
    case Move::WordLeft:
        return wordLeft(c);
    case Move::WordRight:
        return wordRight(c);
    case Move::Up:
        return rowUp(c, rq.goal);
    case Move::Down:
        return rowDown(c, rq.goal);
    case Move::PageUp:
    case Move::PageDown: {
        const std::size_t r = rowOf(c), last = rowCount() - 1;
        const std::size_t target =
            rq.move == Move::PageUp ? (r > rq.page ? r - rq.page : 0) : std::min(last, r + rq.page);
        return placeInRow(*this, row(target), rq.goal);
    }
    case Move::RowStart:
    case Move::RowEnd: {
        const Row r = row(rowOf(c));
        return rq.move == Move::RowStart ? Pos{r.line, r.start} : placeInRow(*this, r, npos);
    }
    case Move::TextStart:
        return {};
    case Move::TextEnd:
        return {lineCount() - 1, d->lineLen(lineCount() - 1)};
    }
    return c;
}

// ---- export wrap ----
void TextModel::setExportWrap(std::size_t column)
{
    d->exportWrap = column;
}
std::size_t TextModel::exportWrap() const
{
    return d->exportWrap;
}

} // namespace textmodel
