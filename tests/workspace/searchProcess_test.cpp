// The search of all documents on its own process: how it matches, and its conversation with the
// panel driven one message at a time.
#include "exec/exec.h"
#include "workspace/searchData.h"
#include "workspace/searchProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{

std::vector<std::size_t> allHits(std::string_view text, std::string_view needle, bool caseSensitive)
{
    std::vector<std::size_t> out;
    for (std::size_t at = findSearchHit(text, needle, caseSensitive); at != std::string_view::npos;
         at = findSearchHit(text, needle, caseSensitive, at + needle.size()))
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

// The hits of a plain byte-by-byte search, for comparison.
std::vector<std::size_t> plainHits(const std::string &text, const std::string &needle, bool caseSensitive)
{
    auto fold = [&](char c) {
        return caseSensitive ? static_cast<UBYTE>(c) : foldSearchChar(static_cast<UBYTE>(c));
    };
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
    void answer(LONG code)
    {
        msg.code = code;
        PutMsg(ProcessPort(process), &msg.message);
    }
    // What the process reports, answered as `answerFor` says, until it ends.
    std::string transcript(LONG (*answerFor)(int lineHit))
    {
        std::string out;
        int lines = 0;
        for (;;) {
            SearchMsg *m = next();
            EXPECT_EQ(m, &msg);
            switch (m->code) {
            case SM_DOC_HIT:
                out += std::string("doc ") + m->documentName + " " + std::to_string(m->pageIndex) + "|";
                answer(SM_DOC_NEXT);
                break;
            case SM_LINE_HIT:
                // The match points into the process's copy of the text, at the hit.
                out += "hit " + std::string(m->match, strnlen(m->match, 4)) + "|";
                answer(answerFor(lines++));
                break;
            case SM_END:
                return out + "end";
            default:
                return out + "code " + std::to_string(m->code);
            }
        }
    }

    MsgPort *reply = nullptr;
    Process *process = nullptr;
    SearchMsg msg;
};

LONG goOn(int)
{
    return SM_LINE_NEXT;
}
LONG stopAtFirst(int)
{
    return SM_STOP;
}
LONG stopAtSecond(int n)
{
    return n == 1 ? SM_STOP : SM_LINE_NEXT;
}

struct ConversationCase {
    const char *what;
    const char *needle;
    bool caseSensitive;
    std::vector<Doc> docs;
    LONG (*answerFor)(int);
    std::string expected;
};

TEST(SearchConversation, ReportsDocumentsThenHitsOneMessageAtATime)
{
    const ConversationCase cases[] = {
        {"two equal letters in four", "aa", true, {{"a", "aaaa", 0}}, goOn, "doc a 0|hit aaaa|hit aa|end"},
        {"mixed case keeps the document's own letters",
         "WORD",
         false,
         {{"a", "a Word; word!", 0}},
         goOn,
         "doc a 0|hit Word|hit word|end"},
        {"nothing found", "zz", false, {{"a", "abc", 0}, {"b", "def", 1}}, goOn, "end"},
        {"stop during a document's hits",
         "cat",
         false,
         {{"a", "cat cat cat", 0}, {"b", "cat", 1}},
         stopAtFirst,
         "doc a 0|hit cat |end"},
        {"stop at the first hit of a later document",
         "cat",
         false,
         {{"a", "cat", 0}, {"b", "dog", 1}, {"c", "cat. cat", 2}},
         stopAtSecond,
         "doc a 0|hit cat|doc c 2|hit cat.|end"},
        {"empty pages are left out but counted",
         "x",
         false,
         {{"a", "no", 0}, {"c", "x...", 2}},
         goOn,
         "doc c 2|hit x...|end"},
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
