// The search of all documents on its own process: how it matches, how a hit line is shown, and
// its conversation with the panel driven one batch at a time.
#include "exec/exec.h"
#include "locale/locale.h"
#include "workspace/hitLine.h"
#include "workspace/searchData.h"
#include "workspace/searchProcess.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{

// A-Z and the Latin-1 capitals but the multiplication sign, as ISO-8859-1 folds.
std::array<UBYTE, 256> latin1Fold()
{
    std::array<UBYTE, 256> t{};
    for (int c = 0; c < 256; ++c) {
        const bool capital = (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
        t[static_cast<std::size_t>(c)] = static_cast<UBYTE>(capital ? c + 32 : c);
    }
    return t;
}
const std::array<UBYTE, 256> kFold = latin1Fold();

std::vector<std::size_t> allHits(std::string_view text, std::string_view needle, bool caseSensitive,
                                 const std::array<UBYTE, 256> &fold = kFold)
{
    std::vector<std::size_t> out;
    for (std::size_t at = findSearchHit(text, needle, caseSensitive, fold); at != std::string_view::npos;
         at = findSearchHit(text, needle, caseSensitive, fold, at + needle.size()))
        out.push_back(at);
    return out;
}

struct MatchCase {
    const char *what;
    std::string text;
    std::string needle;
    bool caseSensitive;
    std::vector<std::size_t> hits;
};

TEST(SearchMatch, FindsWhatTheCaseSettingAsksWithoutOverlapping)
{
    const MatchCase cases[] = {
        {"two equal letters in four", "aaaa", "aa", true, {0, 2}},
        {"the same without case", "AAAA", "aa", false, {0, 2}},
        {"any case of an upper-case word", "Hello hello HELLO", "HELLO", false, {0, 6, 12}},
        {"only its own case", "Hello hello HELLO", "HELLO", true, {12}},
        {"Latin capitals fold", "\xC9T\xC9 \xE9t\xE9", "\xE9T\xE9", false, {0, 4}},
        {"the multiplication sign is no capital", "\xD7 \xF7", "\xF7", false, {2}},
        {"sharp s has no capital", "\xDF\xFF", "\xDF\xFF", false, {0}},
        {"an empty string is found nowhere", "abc", "", false, {}},
        {"a needle longer than the text", "ab", "abc", false, {}},
        {"a one-letter needle", "x.X.x", "x", false, {0, 2, 4}},
        {"the last byte of the text", "abcdefghijklmnopqrstuvwxyz", "Z", false, {25}},
    };
    for (const MatchCase &c : cases) {
        EXPECT_EQ(allHits(c.text, c.needle, c.caseSensitive), c.hits) << c.what;
    }
}

// The table given is the one used: ISO-8859-15's pairs outside Latin-1's rows fold too.
TEST(SearchMatch, FoldsThroughTheTableItIsGiven)
{
    std::array<UBYTE, 256> latin9 = kFold;
    for (auto [upper, lower] : {std::pair{0xBC, 0xBD}, {0xA6, 0xA8}, {0xB4, 0xB8}, {0xBE, 0xFF}})
        latin9[static_cast<std::size_t>(upper)] = static_cast<UBYTE>(lower);
    const std::string text = "\xBC\xBD \xA6\xA8 \xB4\xB8 \xBE\xFF";
    for (const char *needle : {"\xBD", "\xA8", "\xB8", "\xFF"}) {
        EXPECT_EQ(allHits(text, needle, false, latin9).size(), 2u) << int(UBYTE(needle[0]));
        EXPECT_EQ(allHits(text, needle, false, kFold).size(), 1u) << int(UBYTE(needle[0]));
    }
}

// The hits of a plain byte-by-byte search, for comparison.
std::vector<std::size_t> plainHits(const std::string &text, const std::string &needle, bool caseSensitive)
{
    auto fold = [&](char c) { return caseSensitive ? static_cast<UBYTE>(c) : kFold[static_cast<UBYTE>(c)]; };
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i + needle.size() <= text.size();) {
        std::size_t k = 0;
        while (k < needle.size() && fold(text[i + k]) == fold(needle[k]))
            ++k;
        if (k == needle.size()) {
            out.push_back(i);
            i += needle.size();
        } else
            ++i;
    }
    return out;
}

// Texts over a small alphabet give hits at every offset, across the blocks the search reads
// at once and at the very end of the text.
TEST(SearchMatch, AgreesWithAPlainSearchWhereverTheHitsFall)
{
    std::mt19937 random(7);
    const std::string letters = "aAbB\xE9\xC9";
    auto pick = [&](std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i)
            s += letters[random() % letters.size()];
        return s;
    };
    for (int round = 0; round < 400; ++round) {
        const std::string text = pick(random() % 90), needle = pick(1 + random() % 5);
        for (bool caseSensitive : {true, false})
            ASSERT_EQ(allHits(text, needle, caseSensitive), plainHits(text, needle, caseSensitive))
                << "text " << text << " needle " << needle << " case " << caseSensitive;
    }
}

// ---- the hit line ----

struct LineCase {
    const char *what;
    std::string fromHit;
    ULONG codeSet;
    std::string shown; // UTF-8
};

TEST(HitLine, IsTheLineFromTheHitThroughTheCodeSet)
{
    const std::string longLine(150, 'x');
    const LineCase cases[] = {
        {"to the end of the line", "cat sat\nnext", CODESET_ISO_8859_15, "cat sat"},
        {"to the end of a text without a last line feed", "cat", CODESET_ISO_8859_15, "cat"},
        {"at most so many bytes", longLine, CODESET_ISO_8859_15, longLine.substr(0, HIT_LINE_MAX)},
        {"bytes that look like UTF-8 stay Latin", "cat \xC3\xA9t\xC3\xA9", CODESET_ISO_8859_1,
         "cat \u00C3\u00A9t\u00C3\u00A9"},
        {"the code set's own letters", "\xA4 \xBD", CODESET_ISO_8859_15, "\u20AC \u0153"},
        {"another code set", "\xE0\xE1", CODESET_AMIGA_1251, "\u0430\u0431"},
        {"tabs to the next stop", "a\tbcd\te\t\tf", CODESET_ISO_8859_15, "a       bcd     e               f"},
        {"control bytes as their pictures", std::string("a\x01\x1B\x7F\0b", 6), CODESET_ISO_8859_15,
         "a\u2401\u241B\u2421\u2400b"},
        {"a C1 byte", "a\x85", CODESET_ISO_8859_15, "a\uFFFD"},
    };
    for (const LineCase &c : cases)
        EXPECT_EQ(hitLineText(hitLineBytes(c.fromHit), c.codeSet), c.shown) << c.what;
}

// ---- the conversation ----

struct Doc {
    const char *name;
    const char *text;
    ULONG pageIndex;
};

SearchData *makeData(const char *needle, const std::vector<Doc> &docs)
{
    SearchData *data = newSearchData();
    data->searchString = strdup(needle);
    for (const Doc &d : docs) {
        auto *node = new SearchDocNode;
        node->name = strdup(d.name);
        node->text = strdup(d.text);
        node->pageIndex = d.pageIndex;
        AddTailMinList(&data->documents, &node->node);
        ++data->count;
    }
    return data;
}

// How the panel answers a batch (counted from 0); closedPages lists what it says was closed.
struct Answer {
    LONG code = SM_LINE_NEXT;
    std::vector<ULONG> closedPages;
};

// The panel's side, played by the test.
class Conversation
{
  public:
    Conversation()
    {
        reply = CreateMsgPort();
        process = startSearchProcess();
    }
    ~Conversation() { DeleteMsgPort(reply); }
    void start(SearchData *data, bool caseSensitive)
    {
        msg.data = data;
        msg.code = SM_START;
        msg.caseSensitive = caseSensitive;
        msg.message.mn_ReplyPort = reply;
        PutMsg(ProcessPort(process), &msg.message);
    }
    SearchMsg *next()
    {
        WaitPort(reply);
        return reinterpret_cast<SearchMsg *>(GetMsg(reply));
    }
    void answer(const Answer &a)
    {
        msg.code = a.code;
        msg.closedPages = a.closedPages;
        PutMsg(ProcessPort(process), &msg.message);
    }
    // What the process reports, answered as `answerFor` says, until it ends. A batch of a few
    // hits lists them.
    std::string transcript(Answer (*answerFor)(int batch))
    {
        std::string out;
        int batches = 0;
        for (;;) {
            SearchMsg *m = next();
            EXPECT_EQ(m, &msg);
            if (m->code == SM_END)
                return out + "end";
            if (m->code == SM_DOC_HIT) {
                out += std::string("doc ") + m->documentName + " " + std::to_string(m->pageIndex) + "|";
                text = m->text;
                textLength = m->textLength;
            } else if (m->code != SM_LINE_HIT)
                return out + "code " + std::to_string(m->code);
            // The hits are places in the document's text, which the panel may keep.
            EXPECT_EQ(m->text, text);
            if (m->hits.size() > 4)
                out += "many hits|"; // how many depends on how long they took to find
            else
                for (std::size_t at : m->hits)
                    out += "hit " + std::string(text.get() + at, std::min<std::size_t>(4, textLength - at)) +
                           "|";
            answer(answerFor(batches++));
        }
    }

    MsgPort *reply = nullptr;
    Process *process = nullptr;
    SearchMsg msg;
    std::shared_ptr<const char> text;
    std::size_t textLength = 0;
};

Answer goOn(int)
{
    return {};
}
Answer stopAtFirst(int)
{
    return {SM_STOP, {}};
}
Answer stopAtSecond(int n)
{
    return {n == 1 ? SM_STOP : SM_LINE_NEXT, {}};
}
Answer firstPageClosed(int)
{
    return {SM_LINE_NEXT, {0}};
}

struct ConversationCase {
    const char *what;
    const char *needle;
    bool caseSensitive;
    std::vector<Doc> docs;
    Answer (*answerFor)(int);
    std::string expected;
};

std::string repeated(const char *piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

TEST(SearchConversation, ReportsTheHitsOfEachDocumentInBatches)
{
    const std::string many = repeated("cat ", 2 * static_cast<int>(SEARCH_BATCH_HITS) + 10);
    const ConversationCase cases[] = {
        {"two equal letters in four", "aa", true, {{"a", "aaaa", 0}}, goOn, "doc a 0|hit aaaa|hit aa|end"},
        {"mixed case keeps the document's own letters",
         "WORD",
         false,
         {{"a", "a Word; word!", 0}},
         goOn,
         "doc a 0|hit Word|hit word|end"},
        {"nothing found", "zz", false, {{"a", "abc", 0}, {"b", "def", 1}}, goOn, "end"},
        {"stop after a document's first batch",
         "cat",
         false,
         {{"a", "cat cat cat", 0}, {"b", "cat", 1}},
         stopAtFirst,
         "doc a 0|hit cat |hit cat |hit cat|end"},
        {"stop at the batch of a later document",
         "cat",
         false,
         {{"a", "cat", 0}, {"b", "dog", 1}, {"c", "cat. cat", 2}},
         stopAtSecond,
         "doc a 0|hit cat|doc c 2|hit cat.|hit cat|end"},
        {"empty pages are left out but counted",
         "x",
         false,
         {{"a", "no", 0}, {"c", "x...", 2}},
         goOn,
         "doc c 2|hit x...|end"},
        {"a page closed during its hits is searched no further, the next one is",
         "cat",
         false,
         {{"a", many.c_str(), 0}, {"b", "cat", 1}},
         firstPageClosed,
         "doc a 0|many hits|doc b 1|hit cat|end"},
        {"a page closed before its turn is not searched",
         "cat",
         false,
         {{"a", "cat", 0}, {"b", "cat", 1}, {"c", "cat", 2}},
         [](int) {
             return Answer{SM_LINE_NEXT, {1}};
         },
         "doc a 0|hit cat|doc c 2|hit cat|end"},
    };
    for (const ConversationCase &c : cases) {
        Conversation talk;
        ASSERT_NE(talk.process, nullptr);
        talk.start(makeData(c.needle, c.docs), c.caseSensitive);
        EXPECT_EQ(talk.transcript(c.answerFor), c.expected) << c.what;
        // Its last message is back: the process has gone.
        EXPECT_EQ(RunningProcessCount(), 0u) << c.what;
    }
}

// Texts left to the panel are asked for one page at a time, when the search comes to each; a
// page the panel has no text for (closed since) is passed over.
TEST(SearchConversation, AsksForEachPagesTextWhenItComesToIt)
{
    std::vector<const char *> texts = {"a cat", nullptr, "cat b"};
    SearchData *data = makeData("cat", {});
    for (ULONG i = 0; i < texts.size(); ++i) {
        auto *node = new SearchDocNode;
        node->name = strdup(("p" + std::to_string(i)).c_str());
        node->page = &texts[i];
        node->pageIndex = i;
        AddTailMinList(&data->documents, &node->node);
    }
    Conversation talk;
    talk.start(data, false);
    std::string out;
    for (SearchMsg *m = talk.next(); m->code != SM_END; m = talk.next()) {
        if (m->code == SM_NEED_TEXT) {
            out += "text " + std::to_string(m->pageIndex) + "|";
            const char *t = *static_cast<const char **>(m->page);
            m->pageText = t ? strdup(t) : nullptr;
        } else
            out += std::string(m->documentName) + " " + std::to_string(m->hits.size()) + "|";
        talk.answer({});
    }
    EXPECT_EQ(out, "text 0|p0 1|text 1|text 2|p2 1|");
    EXPECT_EQ(RunningProcessCount(), 0u);
}

// Many hits take few exchanges: every batch but a document's last is full, unless it waited
// long enough to go as it was.
TEST(SearchConversation, ManyHitsTravelInFewExchanges)
{
    const int count = 5 * static_cast<int>(SEARCH_BATCH_HITS) + 3;
    const std::string text = repeated("the cat ", count);
    Conversation talk;
    talk.start(makeData("cat", {{"a", text.c_str(), 0}}), true);
    std::size_t hits = 0, exchanges = 0;
    for (SearchMsg *m = talk.next(); m->code != SM_END; m = talk.next()) {
        ASSERT_TRUE(m->code == SM_DOC_HIT || m->code == SM_LINE_HIT);
        ASSERT_LE(m->hits.size(), SEARCH_BATCH_HITS);
        for (std::size_t at : m->hits)
            ASSERT_EQ(at, 4 + 8 * hits++);
        ++exchanges;
        talk.answer({});
    }
    EXPECT_EQ(hits, static_cast<std::size_t>(count));
    EXPECT_LE(exchanges, 12u);
}

TEST(SearchConversation, NoDataEndsAtOnce)
{
    Conversation talk;
    talk.start(nullptr, false);
    EXPECT_EQ(talk.next()->code, SM_END);
    EXPECT_EQ(RunningProcessCount(), 0u);
}

// The quit handshake: whenever the quit comes, its message comes back last, and only once the
// process has ended.
TEST(SearchConversation, AQuitIsAnsweredLastWhereverTheSearchStands)
{
    enum class When { WaitingForAnAnswer, Searching, AfterTheEnd };
    for (When when : {When::WaitingForAnAnswer, When::Searching, When::AfterTheEnd}) {
        Conversation talk;
        std::string big(2'000'000, 'x');
        big += " cat";
        talk.start(makeData("cat", {{"a", "cat", 0}, {"b", big.c_str(), 1}, {"c", "cat", 2}}), false);
        std::vector<LONG> codes;
        if (when == When::WaitingForAnAnswer) {
            codes.push_back(talk.next()->code); // the first document; not answered
        } else if (when == When::AfterTheEnd) {
            const std::string t = talk.transcript(goOn);
            EXPECT_EQ(t, "doc a 0|hit cat|doc b 1|hit cat|doc c 2|hit cat|end");
        }
        if (when == When::AfterTheEnd) {
            // Nothing is sent to a process that has ended.
            EXPECT_EQ(RunningProcessCount(), 0u);
            continue;
        }
        SearchMsg quit;
        quit.code = SM_QUIT;
        quit.message.mn_ReplyPort = talk.reply;
        PutMsg(ProcessPort(talk.process), &quit.message);
        for (;;) {
            SearchMsg *m = talk.next();
            codes.push_back(m->code);
            if (m == &quit)
                break;
        }
        EXPECT_EQ(codes.back(), SM_QUIT_ACK);
        EXPECT_EQ(RunningProcessCount(), 0u);
        // Searching, the process may have reported a document before it saw the quit, or ended.
        for (std::size_t i = 0; i + 1 < codes.size(); ++i)
            EXPECT_TRUE(codes[i] == SM_DOC_HIT || codes[i] == SM_END) << codes[i];
    }
}

} // namespace
