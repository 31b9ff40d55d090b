#include "workspace/searchProcess.h"

#include "system/system.h"
#include "textmodel/needle.h"

#include <array>
#include <cstring>

namespace
{

// The search's own folding: A-Z and the Latin-1 capitals (not the multiplication sign) to their
// small letters; every other byte stays.
constexpr std::array<unsigned char, 256> makeFoldTable()
{
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c) {
        const bool capital = (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
        t[static_cast<std::size_t>(c)] = static_cast<unsigned char>(capital ? c + 32 : c);
    }
    return t;
}
constexpr std::array<unsigned char, 256> foldTable = makeFoldTable();

// A search text made ready once for a whole search.
class SearchNeedle
{
  public:
    SearchNeedle(std::string_view text, bool caseSensitive) : text_(text), caseSensitive_(caseSensitive)
    {
        if (!caseSensitive)
            folded_.prepare(text, false, foldTable);
    }
    std::size_t size() const { return text_.size(); }

    // The first hit at or after `from`, or npos.
    std::size_t findIn(std::string_view text, std::size_t from) const
    {
        const std::size_t n = text_.size();
        if (n == 0 || from > text.size() || text.size() - from < n)
            return std::string_view::npos;
        if (caseSensitive_) {
            const void *hit = memmem(text.data() + from, text.size() - from, text_.data(), n);
            return hit ? static_cast<std::size_t>(static_cast<const char *>(hit) - text.data())
                       : std::string_view::npos;
        }
        const std::size_t at = folded_.findIn(text.data() + from, text.size() - from);
        return at == std::string_view::npos ? at : from + at;
    }

  private:
    std::string_view text_;
    bool caseSensitive_;
    textmodel::Needle folded_;
};

struct Exchange {
    MsgPort *port;
    SearchMsg *held; // the search message, while the process holds it
    SearchMsg *quit; // the panel's quit message, once it came
    bool stopped;
};

// Takes what arrived: the search message back with an answer, or the quit message.
void take(Exchange &x, SearchMsg *m)
{
    if (m->code == SM_QUIT) {
        x.quit = m;
        x.stopped = true;
        return;
    }
    x.held = m;
    if (m->code == SM_STOP)
        x.stopped = true;
}

// Sends the search message and waits for it (or for a quit) to come back.
void ask(Exchange &x, LONG code)
{
    x.held->code = code;
    SearchMsg *sent = x.held;
    x.held = nullptr;
    ReplyMsg(&sent->message);
    while (!x.held && !x.quit) {
        WaitPort(x.port);
        while (Message *m = GetMsg(x.port))
            take(x, reinterpret_cast<SearchMsg *>(m));
    }
}

// Between documents: a quit that came while the process searched stops it at once.
void look(Exchange &x)
{
    while (Message *m = GetMsg(x.port))
        take(x, reinterpret_cast<SearchMsg *>(m));
}

void searchDocument(Exchange &x, SearchDocNode *doc, const SearchNeedle &needle)
{
    const std::string_view text(doc->text ? doc->text : "");
    std::size_t at = needle.findIn(text, 0);
    if (at == std::string_view::npos)
        return;
    x.held->documentName = doc->name;
    x.held->pageIndex = doc->pageIndex;
    ask(x, SM_DOC_HIT);
    while (!x.stopped && at != std::string_view::npos) {
        x.held->match = doc->text + at;
        ask(x, SM_LINE_HIT);
        if (!x.stopped)
            at = needle.findIn(text, at + needle.size());
    }
}

} // namespace

UBYTE foldSearchChar(UBYTE c)
{
    return foldTable[c];
}

std::size_t findSearchHit(std::string_view text, std::string_view needle, bool caseSensitive,
                          std::size_t from)
{
    return SearchNeedle(needle, caseSensitive).findIn(text, from);
}

LONG subSearchProcess()
{
    Exchange x{ProcessPort(FindTask(nullptr)), nullptr, nullptr, false};
    while (!x.held && !x.quit) {
        WaitPort(x.port);
        look(x);
    }
    if (x.held && x.held->data) {
        SearchData *data = x.held->data;
        x.held->data = nullptr;
        const SearchNeedle needle(data->searchString ? data->searchString : "", x.held->caseSensitive != 0);
        while (MinNode *n = RemHeadMinList(&data->documents)) {
            auto *doc = reinterpret_cast<SearchDocNode *>(n);
            if (!x.stopped)
                look(x);
            if (!x.stopped)
                searchDocument(x, doc, needle);
            freeSearchDocNode(doc);
        }
        freeSearchData(data);
    }
    // The last reply is made inside Forbid: the panel sees it only once this thread has gone.
    Forbid();
    look(x);
    if (x.held) {
        x.held->code = SM_END;
        ReplyMsg(&x.held->message);
    }
    if (x.quit) {
        x.quit->code = SM_QUIT_ACK;
        ReplyMsg(&x.quit->message);
    }
    return 0;
}

Process *startSearchProcess()
{
    const IPTR codeType = system() == System::MOS ? NP_CodeType : TAG_IGNORE;
    return CreateNewProcTags(NP_Entry, reinterpret_cast<IPTR>(&subSearchProcess), NP_Name,
                             SEARCH_PROCESS_NAME, NP_StackSize, 20000, NP_Priority, static_cast<IPTR>(-10),
                             codeType, CODETYPE_PPC, TAG_DONE, 0);
}
