/*
 * Searches a line for text that matches a DOS wildcard pattern. compile parses the pattern into
 * nodes, and build turns these into numbered terms, once forwards and once mirrored. A term
 * doubles as a state of the search: reading a byte replaces it with the term for what must still
 * follow, and step remembers that answer in a table. find drives runs of such states over the
 * line, in either direction. compile must succeed before find can match, and find changes the
 * table and the marks, so one object serves one search at a time.
 */
#include "textmodel/dospattern.h"
#include "textmodel/textmodel.h"

#include <algorithm>

namespace textmodel
{

namespace
{

constexpr int kMaxDepth = 200; // nesting is recursion; keep a hostile pattern off the stack's end

} // namespace

int DosPattern::add(Node n)
{
    nodes_.push_back(std::move(n));
    return static_cast<int>(nodes_.size() - 1);
}

// Returns false for a stray ')', an unclosed '(' or '[', and nesting beyond kMaxDepth. forward_
// then stays -1, which makes find answer false until a later compile succeeds.
bool DosPattern::compile(std::string_view pattern, bool caseSensitive,
                         const std::array<unsigned char, 256> &fold)
{
    nodes_.clear();
    literal_.clear();
    forward_ = reversed_ = -1;
    src_ = pattern;
    at_ = 0;
    bad_ = false;
    caseSensitive_ = caseSensitive;
    // For a case-sensitive pattern each byte folds to itself, so later code compares through fold_
    // without asking which kind it has.
    for (int i = 0; i < 256; ++i)
        fold_[i] = caseSensitive ? static_cast<unsigned char>(i) : fold[i];
    const int root = parseAlt(0);
    if (at_ < src_.size()) // a stray ')'
        bad_ = true;
    src_ = {};
    if (bad_)
        return false;
    // Has to come before nodes_ is emptied below, as does the search for the literal.
    first_ = first(root);
    // The longest run of literal bytes at the top level must appear in every match.
    const Node &r = nodes_[root];
    if (r.kind == Kind::Lit) {
        literal_.assign(1, static_cast<char>(fold_[r.byte]));
    } else if (r.kind == Kind::Seq) {
        std::string run;
        // For "#?abc?de" the runs are "abc" and "de", and "abc" is kept; of two equally long runs
        // the first stays.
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

    terms_.clear();
    interned_.clear();
    sets_.clear();
    next_.clear();
    // These come first because the mk functions compare against them: mkSet needs none_, mkStar
    // needs none_ and eps_, and mkAlt and mkNot also need all_.
    none_ = intern(Op::None, -1, {});
    eps_ = intern(Op::Eps, -1, {});
    all_ = mkStar(mkSet(std::bitset<256>().set()));
    forward_ = build(root, false);
    reversed_ = build(root, true);
    nodes_.clear();

    // Bytes that every set of the pattern treats alike form one class.
    std::unordered_map<std::string, unsigned char> classOf;
    // Example: a case-sensitive "ab?" has the sets any, a and b, which sort the 256 bytes into
    // three classes: 'a', 'b' and the rest. Each state then needs three transitions, and
    // classByte_ keeps one byte of each class for derive to work with.
    classByte_.clear();
    for (int b = 0; b < 256; ++b) {
        std::string key(sets_.size(), '0');
        for (std::size_t k = 0; k < sets_.size(); ++k)
            key[k] = sets_[k][static_cast<std::size_t>(b)] ? '1' : '0';
        auto [it, isNew] = classOf.try_emplace(key, static_cast<unsigned char>(classByte_.size()));
        if (isNew)
            classByte_.push_back(static_cast<unsigned char>(b));
        class_[static_cast<std::size_t>(b)] = it->second;
    }
    return true;
}

// Leaves at_ on the ')' or at the end, so the caller decides whether a bracket was due. A single
// branch is returned as it is, with no Alt node; an empty branch, as in "a|", becomes Empty.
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
    // bad_ must end this loop: past the depth limit parseItem returns without moving at_, and the
    // loop would never finish.
    while (at_ < src_.size() && src_[at_] != '|' && src_[at_] != ')' && !bad_)
        seq.kids.push_back(parseItem(depth + 1));
    if (seq.kids.empty())
        return add({Kind::Empty});
    if (seq.kids.size() == 1)
        return seq.kids[0];
    return add(std::move(seq));
}

// Reads one item and returns its node. '#' and '~' take just the next item, so "#ab" repeats a and
// then wants one b, while "#(ab)" repeats the pair. With nothing to act on they stand for
// themselves. Even a bad pattern yields a valid node index.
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
    // The quote makes the next byte literal; at the very end of the pattern it is a literal quote.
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
            // A '-' just before the closing bracket is a member, not a range: "[a-]" holds 'a' and
            // '-'. A range that runs downwards, such as "[c-a]", adds nothing.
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
        // Flipping has to follow folding. Done first, "[~a]" would contain 'A', and folding would
        // then bring 'a' back in.
        if (negate)
            n.set.flip();
        return add(std::move(n));
    }
    default:
        return literal(c);
    }
}

// Gives find the bytes worth stopping at when no run is alive. The result may be too large but
// must not be too small, so Not answers with the full set.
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
        // Backwards, find tests the last byte of a match against this same set, so the later kids
        // are needed too: for "ab" it must hold 'b' as well as 'a'.
        for (int k : n.kids)
            s |= first(k);
        return s;
    }
    }
    return all;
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
    // The last place that fits comes first: with endLimit 5 and a literal of 2 bytes, the first i
    // tried is 3. Decrementing inside the test lets the unsigned index reach 0 and stop.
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

// ---- terms ----

int DosPattern::intern(Op op, int set, std::vector<int> kids)
{
    // The key is the operator, the set number and the kids' numbers, so equal terms get the same
    // number and can be compared as integers. That is also what lets a search return to known
    // states instead of making new ones.
    std::string key(1, static_cast<char>(op));
    key.append(reinterpret_cast<const char *>(&set), sizeof set);
    key.append(reinterpret_cast<const char *>(kids.data()), kids.size() * sizeof(int));
    auto [it, isNew] = interned_.try_emplace(std::move(key), static_cast<int>(terms_.size()));
    if (!isNew)
        return it->second;
    // Nullable means that the term matches the empty text. The kids exist already, so their own
    // flags are enough to work it out once, here.
    bool nullable = false;
    switch (op) {
    case Op::None:
    case Op::Set:
        break;
    case Op::Eps:
    case Op::Star:
        nullable = true;
        break;
    case Op::Cat:
        nullable = std::all_of(kids.begin(), kids.end(), [this](int k) { return terms_[k].nullable; });
        break;
    case Op::Alt:
        nullable = std::any_of(kids.begin(), kids.end(), [this](int k) { return terms_[k].nullable; });
        break;
    case Op::Not:
        nullable = !terms_[kids[0]].nullable;
        break;
    }
    terms_.push_back(Term{op, nullable, set, std::move(kids)});
    return it->second;
}

int DosPattern::mkSet(const std::bitset<256> &bytes)
{
    if (bytes.none())
        return none_;
    // Sets are added only while compile builds the terms; derive makes none, so the byte classes
    // stay valid during a search.
    auto it = std::find(sets_.begin(), sets_.end(), bytes);
    if (it == sets_.end())
        it = sets_.insert(sets_.end(), bytes);
    return intern(Op::Set, static_cast<int>(it - sets_.begin()), {});
}

// A sequence or a choice, flattened: a part that decides it alone (nothing in a sequence, any
// text among choices) stands for it, a part that adds nothing drops out. Choices are sorted and
// without repeats, so that equal choices are one term.
int DosPattern::combine(Op op, const std::vector<int> &parts)
{
    const int decides = op == Op::Cat ? none_ : all_, neutral = op == Op::Cat ? eps_ : none_;
    std::vector<int> kids;
    for (int p : parts) {
        if (p == decides)
            return decides;
        if (p == neutral)
            continue;
        if (terms_[p].op == op)
            kids.insert(kids.end(), terms_[p].kids.begin(), terms_[p].kids.end());
        else
            kids.push_back(p);
    }
    if (op == Op::Alt) {
        std::sort(kids.begin(), kids.end());
        kids.erase(std::unique(kids.begin(), kids.end()), kids.end());
    }
    if (kids.empty())
        return neutral;
    if (kids.size() == 1)
        return kids[0];
    return intern(op, -1, std::move(kids));
}

int DosPattern::mkCat(const std::vector<int> &parts)
{
    return combine(Op::Cat, parts);
}

int DosPattern::mkAlt(const std::vector<int> &parts)
{
    return combine(Op::Alt, parts);
}

int DosPattern::mkStar(int t)
{
    if (t == none_ || t == eps_)
        return eps_;
    if (terms_[t].op == Op::Star)
        return t;
    return intern(Op::Star, -1, {t});
}

int DosPattern::mkNot(int t)
{
    if (t == none_)
        return all_;
    if (t == all_)
        return none_;
    if (terms_[t].op == Op::Not)
        return terms_[t].kids[0];
    return intern(Op::Not, -1, {t});
}

// The term of a parsed node; reversed, it matches the mirror image of every text it matched.
int DosPattern::build(int node, bool reversed)
{
    const Node &n = nodes_[node];
    switch (n.kind) {
    case Kind::Lit: {
        std::bitset<256> s;
        for (int b = 0; b < 256; ++b)
            if (fold_[b] == fold_[n.byte])
                s.set(static_cast<std::size_t>(b));
        return mkSet(s);
    }
    case Kind::Any:
        return mkSet(std::bitset<256>().set());
    case Kind::Class:
        return mkSet(n.set);
    case Kind::Empty:
        return eps_;
    case Kind::Seq:
    case Kind::Alt: {
        std::vector<int> kids;
        for (int k : n.kids)
            kids.push_back(build(k, reversed));
        if (n.kind == Kind::Alt)
            return mkAlt(kids);
        // Only sequences change when mirrored: "a#b" becomes any number of b followed by a.
        if (reversed)
            std::reverse(kids.begin(), kids.end());
        return mkCat(kids);
    }
    case Kind::Star:
        return mkStar(build(n.kids[0], reversed));
    case Kind::Not:
        return mkNot(build(n.kids[0], reversed));
    }
    return none_;
}

// What is left of t after it read one byte.
int DosPattern::derive(int t, unsigned char byte)
{
    const Op op = terms_[t].op;
    switch (op) {
    case Op::None:
    case Op::Eps:
        return none_;
    case Op::Set:
        return sets_[static_cast<std::size_t>(terms_[t].set)][byte] ? eps_ : none_;
    case Op::Cat: {
        // The byte goes to the first part, or past every leading part that may match nothing.
        std::vector<int> alts;
        const std::vector<int> kids = terms_[t].kids; // interning below may move the terms
        // Example: "#ab" reading 'b'. The repeat cannot take it and gives none_, but it may match
        // nothing, so the byte also goes to the literal b and leaves eps_; the choice of the two
        // is eps_, a complete match.
        for (std::size_t i = 0; i < kids.size(); ++i) {
            std::vector<int> rest{derive(kids[i], byte)};
            rest.insert(rest.end(), kids.begin() + static_cast<std::ptrdiff_t>(i) + 1, kids.end());
            alts.push_back(mkCat(rest));
            if (!terms_[kids[i]].nullable)
                break;
        }
        return mkAlt(alts);
    }
    case Op::Alt: {
        const std::vector<int> kids = terms_[t].kids;
        std::vector<int> alts;
        alts.reserve(kids.size());
        for (int k : kids)
            alts.push_back(derive(k, byte));
        return mkAlt(alts);
    }
    case Op::Star:
        return mkCat({derive(terms_[t].kids[0], byte), t});
    case Op::Not:
        // For "~a", reading 'a' leaves the negation of the empty text, which does not match yet;
        // reading 'b' leaves all_, which matches whatever follows.
        return mkNot(derive(terms_[t].kids[0], byte));
    }
    return none_;
}

int DosPattern::step(int t, unsigned cls)
{
    const std::size_t classes = classByte_.size();
    // One row per term and one column per byte class; -1 marks an answer not worked out yet.
    std::size_t at = static_cast<std::size_t>(t) * classes + cls;
    if (at < next_.size() && next_[at] >= 0)
        return next_[at];
    const int d = derive(t, classByte_[cls]);
    if (next_.size() < terms_.size() * classes)
        next_.resize(terms_.size() * classes * 2, -1);
    next_[at] = d;
    return d;
}

// Rebuilds the terms from the ones still in use (the roots and `live`, renumbered in place)
// and forgets every transition: the automaton's memory stays bounded on hostile patterns.
void DosPattern::collect(std::vector<int> &live)
{
    std::vector<Term> old;
    old.swap(terms_);
    interned_.clear();
    next_.clear();
    std::unordered_map<int, int> moved;
    auto copy = [&](auto &self, int t) -> int {
        // Shared kids are copied once. sets_ is left alone, so the set numbers in the terms still
        // hold.
        if (auto it = moved.find(t); it != moved.end())
            return it->second;
        std::vector<int> kids;
        for (int k : old[static_cast<std::size_t>(t)].kids)
            kids.push_back(self(self, k));
        const int n = intern(old[static_cast<std::size_t>(t)].op, old[static_cast<std::size_t>(t)].set, kids);
        moved.emplace(t, n);
        return n;
    };
    for (int *root : {&none_, &eps_, &all_, &forward_, &reversed_})
        *root = copy(copy, *root);
    for (int &t : live)
        t = copy(copy, t);
    seen_.assign(terms_.size(), 0);
}

// ---- matching ----

bool DosPattern::find(std::string_view line, std::size_t from, bool backwards, std::size_t &start,
                      std::size_t &length, const std::function<void()> &busy)
{
    if (forward_ < 0)
        return false;
    const std::size_t len = line.size();
    from = std::min(from, len);
    // A cheap way out: without the literal on the searched side of from no match is possible, and
    // the automaton need not run.
    if (!literal_.empty() &&
        (backwards ? rfindLiteral(line, from) : findLiteral(line, from)) == std::string_view::npos)
        return false;

    // Live runs: a state and where its run began (forward) or ends (backwards), in the order
    // that wins ties: the earliest start forward, the latest end backwards.
    struct Run {
        int state;
        std::size_t origin;
    };
    std::vector<Run> runs, nextRuns;
    const std::size_t classes = classByte_.size();
    auto newMark = [&] {
        // Raising the mark empties seen_ without touching it. Only when the counter wraps to 0,
        // the value of a fresh entry, is a real clearing needed.
        if (++stepMark_ == 0) {
            std::fill(seen_.begin(), seen_.end(), 0);
            stepMark_ = 1;
        }
    };
    newMark(); // marks left by an earlier search mean nothing here
    std::size_t read = 0;
    auto advance = [&](unsigned char byte) {
        // busy is called after each 262144 bytes read by the automaton; bytes skipped through
        // first_ do not count.
        if (busy && (++read & ((1u << 18) - 1)) == 0)
            busy();
        // Done before the byte is read, while runs holds the only term numbers in use outside the
        // members; the renumbered states are then written back.
        if (terms_.size() * classes > maxTransitions_) {
            std::vector<int> live;
            for (const Run &r : runs)
                live.push_back(r.state);
            collect(live);
            for (std::size_t i = 0; i < runs.size(); ++i)
                runs[i].state = live[i];
        }
        const unsigned cls = class_[byte];
        nextRuns.clear();
        newMark();
        for (const Run &r : runs) {
            const std::size_t at = static_cast<std::size_t>(r.state) * classes + cls;
            const int s = at < next_.size() && next_[at] >= 0 ? next_[at] : step(r.state, cls);
            if (s == none_)
                continue;
            if (seen_.size() <= static_cast<std::size_t>(s))
                seen_.resize(terms_.size() * 2, 0);
            if (seen_[static_cast<std::size_t>(s)] == stepMark_)
                continue; // an earlier run is in this state: it has the same future and wins
            seen_[static_cast<std::size_t>(s)] = stepMark_;
            nextRuns.push_back({s, r.origin});
        }
        runs.swap(nextRuns);
    };
    // A new run, unless one already sits in the root state (it began earlier and wins).
    auto spawn = [&](int root, std::size_t at) {
        if (seen_.size() <= static_cast<std::size_t>(root))
            seen_.resize(terms_.size() * 2, 0);
        // The marks still describe the states left by the last advance, which is what this test
        // relies on.
        if (seen_[static_cast<std::size_t>(root)] == stepMark_)
            return;
        seen_[static_cast<std::size_t>(root)] = stepMark_;
        runs.push_back({root, at});
    };

    if (!backwards) {
        std::size_t bestStart = std::string_view::npos, bestEnd = 0;
        for (std::size_t p = from; p < len; ++p) {
            if (bestStart == std::string_view::npos) {
                // Skipping is allowed only with no live run, since a live run must see each byte
                // in turn.
                if (runs.empty())
                    while (p < len && !first_[static_cast<unsigned char>(line[p])])
                        ++p;
                if (p == len)
                    break;
                spawn(forward_, p);
            } else if (runs.empty()) {
                break;
            }
            advance(static_cast<unsigned char>(line[p]));
            for (std::size_t i = 0; i < runs.size(); ++i) {
                if (bestStart != std::string_view::npos && runs[i].origin > bestStart) {
                    runs.resize(i); // later starts can no longer win (and spawn no more)
                    break;
                }
                // An earlier start beats a later one even if it finishes later: for "(abcd|c)" in
                // "abcd" the match at 2 is replaced by the one from 0 to 4. For the same start the
                // end keeps growing, so the longest match wins. The test follows a read byte, so
                // an empty match is never reported.
                if (terms_[static_cast<std::size_t>(runs[i].state)].nullable) {
                    bestStart = runs[i].origin;
                    bestEnd = p + 1;
                }
            }
        }
        if (bestStart == std::string_view::npos)
            return false;
        start = bestStart;
        length = bestEnd - bestStart;
        return true;
    }

    for (std::size_t p = from; p > 0; --p) {
        if (runs.empty())
            while (p > 0 && !first_[static_cast<unsigned char>(line[p - 1])])
                --p;
        if (p == 0)
            break;
        spawn(reversed_, p);
        advance(static_cast<unsigned char>(line[p - 1]));
        // The first hit ends the search: p only falls, so no later start can follow, and runs are
        // ordered by latest end, so this is the longest match for that start. "a#b" in "abab" from
        // 4 gives start 2 and length 2.
        for (const Run &r : runs)
            if (terms_[static_cast<std::size_t>(r.state)].nullable) {
                start = p - 1;
                length = r.origin - start;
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
    // The pattern is compiled on each call. A bad pattern gives false just like no match, and
    // start and length are left alone.
    DosPattern p;
    if (!p.compile(pattern, caseSensitive, table.lower))
        return false;
    return p.find(line, from, backwards, start, length);
}

} // namespace textmodel
