#include "textmodel/dospattern.h"
#include "textmodel/textmodel.h"

#include <algorithm>

namespace textmodel
{

namespace
{

constexpr int kMaxDepth = 200; // nesting is recursion; keep a hostile pattern off the stack's end

void sortUnique(std::vector<std::size_t> &v)
{
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

} // namespace

int DosPattern::add(Node n)
{
    nodes_.push_back(std::move(n));
    return static_cast<int>(nodes_.size() - 1);
}

bool DosPattern::compile(std::string_view pattern, bool caseSensitive,
                         const std::array<unsigned char, 256> &fold)
{
    nodes_.clear();
    literal_.clear();
    src_ = pattern;
    at_ = 0;
    bad_ = false;
    caseSensitive_ = caseSensitive;
    for (int i = 0; i < 256; ++i)
        fold_[i] = caseSensitive ? static_cast<unsigned char>(i) : fold[i];
    root_ = parseAlt(0);
    if (at_ < src_.size()) // a stray ')'
        bad_ = true;
    src_ = {};
    if (bad_) {
        root_ = -1;
        return false;
    }
    first_ = first(root_);
    // The longest run of literal bytes at the top level must appear in every match.
    const Node &r = nodes_[root_];
    if (r.kind == Kind::Lit) {
        literal_.assign(1, static_cast<char>(fold_[r.byte]));
    } else if (r.kind == Kind::Seq) {
        std::string run;
        for (int k : r.kids) {
            if (nodes_[k].kind == Kind::Lit) {
                run += static_cast<char>(fold_[nodes_[k].byte]);
            } else {
                if (run.size() > literal_.size())
                    literal_ = run;
                run.clear();
            }
        }
        if (run.size() > literal_.size())
            literal_ = run;
    }
    return true;
}

int DosPattern::parseAlt(int depth)
{
    if (depth > kMaxDepth) {
        bad_ = true;
        return add({Kind::Empty});
    }
    int first = parseSeq(depth);
    if (at_ >= src_.size() || src_[at_] != '|')
        return first;
    Node alt{Kind::Alt};
    alt.kids.push_back(first);
    while (at_ < src_.size() && src_[at_] == '|') {
        ++at_;
        alt.kids.push_back(parseSeq(depth));
    }
    return add(std::move(alt));
}

int DosPattern::parseSeq(int depth)
{
    Node seq{Kind::Seq};
    while (at_ < src_.size() && src_[at_] != '|' && src_[at_] != ')' && !bad_)
        seq.kids.push_back(parseItem(depth + 1));
    if (seq.kids.empty())
        return add({Kind::Empty});
    if (seq.kids.size() == 1)
        return seq.kids[0];
    return add(std::move(seq));
}

int DosPattern::parseItem(int depth)
{
    if (depth > kMaxDepth) {
        bad_ = true;
        return add({Kind::Empty});
    }
    auto c = static_cast<unsigned char>(src_[at_++]);
    auto literal = [&](unsigned char b) {
        Node n{Kind::Lit};
        n.byte = b;
        return add(std::move(n));
    };
    auto atEnd = [&] { return at_ >= src_.size() || src_[at_] == '|' || src_[at_] == ')'; };
    switch (c) {
    case '?':
        return add({Kind::Any});
    case '%':
        return add({Kind::Empty});
    case '#': {
        if (atEnd())
            return literal(c);
        Node n{Kind::Star};
        n.kids.push_back(parseItem(depth + 1));
        return add(std::move(n));
    }
    case '~': {
        if (atEnd())
            return literal(c);
        Node n{Kind::Not};
        n.kids.push_back(parseItem(depth + 1));
        return add(std::move(n));
    }
    case '(': {
        int inner = parseAlt(depth + 1);
        if (at_ >= src_.size() || src_[at_] != ')') {
            bad_ = true;
            return inner;
        }
        ++at_;
        return inner;
    }
    case '\'':
        if (at_ >= src_.size())
            return literal(c);
        return literal(static_cast<unsigned char>(src_[at_++]));
    case '[': {
        Node n{Kind::Class};
        bool negate = at_ < src_.size() && src_[at_] == '~';
        if (negate)
            ++at_;
        bool closed = false;
        while (at_ < src_.size()) {
            auto b = static_cast<unsigned char>(src_[at_++]);
            if (b == ']') {
                closed = true;
                break;
            }
            if (b == '\'' && at_ < src_.size())
                b = static_cast<unsigned char>(src_[at_++]);
            unsigned hi = b;
            if (at_ + 1 < src_.size() && src_[at_] == '-' && src_[at_ + 1] != ']') {
                ++at_;
                auto e = static_cast<unsigned char>(src_[at_++]);
                if (e == '\'' && at_ < src_.size())
                    e = static_cast<unsigned char>(src_[at_++]);
                hi = e;
            }
            for (unsigned x = b; x <= hi; ++x)
                n.set.set(x);
        }
        if (!closed) {
            bad_ = true;
            return add({Kind::Empty});
        }
        if (!caseSensitive_) { // every byte that folds like a member, before any negation
            std::bitset<256> folded;
            for (int b = 0; b < 256; ++b)
                if (n.set[b])
                    folded.set(fold_[b]);
            for (int b = 0; b < 256; ++b)
                n.set[b] = folded[fold_[b]];
        }
        if (negate)
            n.set.flip();
        return add(std::move(n));
    }
    default:
        return literal(c);
    }
}

std::bitset<256> DosPattern::first(int node) const
{
    const Node &n = nodes_[node];
    std::bitset<256> all;
    all.set();
    switch (n.kind) {
    case Kind::Lit: {
        std::bitset<256> s;
        for (int b = 0; b < 256; ++b)
            if (fold_[b] == fold_[n.byte])
                s.set(b);
        return s;
    }
    case Kind::Any:
    case Kind::Not:
        return all;
    case Kind::Class:
        return n.set;
    case Kind::Empty:
        return {};
    case Kind::Star:
        return first(n.kids[0]);
    case Kind::Alt: {
        std::bitset<256> s;
        for (int k : n.kids)
            s |= first(k);
        return s;
    }
    case Kind::Seq: {
        // A non-empty match starts in the first kid that consumes a byte, and any kid before
        // it may match nothing: take them all (a superset is safe).
        std::bitset<256> s;
        for (int k : n.kids)
            s |= first(k);
        return s;
    }
    }
    return all;
}

void DosPattern::ends(int node, std::string_view line, const Set &in, Set &out) const
{
    const Node &n = nodes_[node];
    const std::size_t len = line.size();
    out.clear();
    switch (n.kind) {
    case Kind::Lit:
        for (std::size_t p : in)
            if (p < len && fold_[static_cast<unsigned char>(line[p])] == fold_[n.byte])
                out.push_back(p + 1);
        return;
    case Kind::Any:
        for (std::size_t p : in)
            if (p < len)
                out.push_back(p + 1);
        return;
    case Kind::Class:
        for (std::size_t p : in)
            if (p < len && n.set[static_cast<unsigned char>(line[p])])
                out.push_back(p + 1);
        return;
    case Kind::Empty:
        out = in;
        return;
    case Kind::Seq: {
        Set cur = in, next;
        for (int k : n.kids) {
            ends(k, line, cur, next);
            cur.swap(next);
            if (cur.empty())
                break;
        }
        out.swap(cur);
        return;
    }
    case Kind::Alt: {
        Set part;
        for (int k : n.kids) {
            ends(k, line, in, part);
            out.insert(out.end(), part.begin(), part.end());
        }
        sortUnique(out);
        return;
    }
    case Kind::Star: {
        if (in.empty())
            return;
        if (nodes_[n.kids[0]].kind == Kind::Any) { // #?: everything to the end
            for (std::size_t p = in.front(); p <= len; ++p)
                out.push_back(p);
            return;
        }
        out = in;
        Set frontier = in, next, fresh;
        while (!frontier.empty()) {
            ends(n.kids[0], line, frontier, next);
            fresh.clear();
            std::set_difference(next.begin(), next.end(), out.begin(), out.end(), std::back_inserter(fresh));
            if (fresh.empty())
                break;
            Set merged;
            std::merge(out.begin(), out.end(), fresh.begin(), fresh.end(), std::back_inserter(merged));
            out.swap(merged);
            frontier.swap(fresh);
        }
        return;
    }
    case Kind::Not: {
        Set one(1), matched;
        for (std::size_t p : in) {
            one[0] = p;
            ends(n.kids[0], line, one, matched);
            auto m = matched.begin();
            for (std::size_t q = p; q <= len; ++q) {
                while (m != matched.end() && *m < q)
                    ++m;
                if (m == matched.end() || *m != q)
                    out.push_back(q);
            }
        }
        sortUnique(out);
        return;
    }
    }
}

// The longest match from s that ends at or before limit; 0 when there is none.
std::size_t DosPattern::longestFrom(std::string_view line, std::size_t s, std::size_t limit) const
{
    Set in{s}, out;
    ends(root_, line, in, out);
    for (auto it = out.rbegin(); it != out.rend(); ++it)
        if (*it <= limit)
            return *it > s ? *it - s : 0;
    return 0;
}

std::size_t DosPattern::findLiteral(std::string_view line, std::size_t from) const
{
    const std::size_t m = literal_.size();
    for (std::size_t i = from; i + m <= line.size(); ++i) {
        std::size_t k = 0;
        while (k < m &&
               fold_[static_cast<unsigned char>(line[i + k])] == static_cast<unsigned char>(literal_[k]))
            ++k;
        if (k == m)
            return i;
    }
    return std::string_view::npos;
}

std::size_t DosPattern::rfindLiteral(std::string_view line, std::size_t endLimit) const
{
    const std::size_t m = literal_.size();
    if (endLimit < m)
        return std::string_view::npos;
    for (std::size_t i = endLimit - m + 1; i-- > 0;) {
        std::size_t k = 0;
        while (k < m &&
               fold_[static_cast<unsigned char>(line[i + k])] == static_cast<unsigned char>(literal_[k]))
            ++k;
        if (k == m)
            return i;
    }
    return std::string_view::npos;
}

bool DosPattern::find(std::string_view line, std::size_t from, bool backwards, std::size_t &start,
                      std::size_t &length) const
{
    if (root_ < 0)
        return false;
    const std::size_t len = line.size();
    from = std::min(from, len);
    if (!backwards) {
        std::size_t lit = literal_.empty() ? 0 : findLiteral(line, from);
        for (std::size_t s = from; s < len; ++s) {
            if (!literal_.empty()) {
                if (lit == std::string_view::npos)
                    return false;
                if (lit < s && (lit = findLiteral(line, s)) == std::string_view::npos)
                    return false;
            }
            if (!first_[static_cast<unsigned char>(line[s])])
                continue;
            if (std::size_t n = longestFrom(line, s, len)) {
                start = s;
                length = n;
                return true;
            }
        }
        return false;
    }
    std::size_t top = from; // one past the highest start to try
    if (!literal_.empty()) {
        std::size_t r = rfindLiteral(line, from);
        if (r == std::string_view::npos)
            return false;
        top = std::min(top, r + 1);
    }
    for (std::size_t s = top; s-- > 0;) {
        if (!first_[static_cast<unsigned char>(line[s])])
            continue;
        if (std::size_t n = longestFrom(line, s, from)) {
            start = s;
            length = n;
            return true;
        }
    }
    return false;
}

bool matchPatternInLine(std::string_view pattern, std::string_view line, bool caseSensitive, std::size_t from,
                        bool backwards, std::size_t &start, std::size_t &length)
{
    return matchPatternInLine(pattern, line, caseSensitive, from, backwards, start, length,
                              CaseTable::ascii());
}

bool matchPatternInLine(std::string_view pattern, std::string_view line, bool caseSensitive, std::size_t from,
                        bool backwards, std::size_t &start, std::size_t &length, const CaseTable &table)
{
    DosPattern p;
    if (!p.compile(pattern, caseSensitive, table.lower))
        return false;
    return p.find(line, from, backwards, start, length);
}

} // namespace textmodel
