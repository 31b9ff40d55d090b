#include "workspace/searchProcess.h"

#include "system/system.h"
#include "textmodel/needle.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace
{

// A search text made ready once for a whole search.
class SearchNeedle
{
  public:
    SearchNeedle(std::string_view text, bool caseSensitive, const std::array<UBYTE, 256> &fold)
        : text_(text), caseSensitive_(caseSensitive)
    {
        if (!caseSensitive)
            folded_.prepare(text, false, fold);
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
    std::vector<ULONG> closed; // as the panel's last answer listed them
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
    x.closed = m->closedPages;
    if (m->code == SM_STOP)
        x.stopped = true;
}

// Sends the search message and sleeps until it (or a quit) comes back.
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

bool closedPage(const Exchange &x, ULONG pageIndex)
{
    return std::find(x.closed.begin(), x.closed.end(), pageIndex) != x.closed.end();
}

// The panel hands over a page's text when the search comes to it, so that no turn of its loop
// copies them all.
void fetchText(Exchange &x, SearchDocNode *doc)
{
    if (doc->text || !doc->page)
        return;
    x.held->page = doc->page;
    x.held->pageIndex = doc->pageIndex;
    x.held->pageText = nullptr;
    ask(x, SM_NEED_TEXT);
    if (x.held) {
        doc->text = x.held->pageText;
        x.held->pageText = nullptr;
        x.held->page = nullptr;
    }
}

void searchDocument(Exchange &x, SearchDocNode *doc, const SearchNeedle &needle)
{
    fetchText(x, doc);
    if (x.stopped)
        return;
    const std::size_t length = doc->text ? std::strlen(doc->text) : 0;
    const std::string_view text(doc->text ? doc->text : "", length);
    std::size_t at = needle.findIn(text, 0);
    if (at == std::string_view::npos)
        return;
    // From here on the panel may keep the text: it is shared, and freed by the last one.
    const std::shared_ptr<const char> shared(doc->text, std::free);
    doc->text = nullptr;
    SearchMsg &m = *x.held;
    m.documentName = doc->name;
    m.pageIndex = doc->pageIndex;
    m.text = shared;
    m.textLength = length;
    m.hits.clear();
    LONG code = SM_DOC_HIT;
    using Clock = std::chrono::steady_clock;
    const auto every = std::chrono::microseconds(SEARCH_BATCH_MICROSECONDS);
    auto since = Clock::now();
    while (at != std::string_view::npos) {
        x.held->hits.push_back(at);
        at = needle.findIn(text, at + needle.size());
        const std::size_t n = x.held->hits.size();
        // The clock is read every few dozen hits: it costs more than finding one.
        if (at != std::string_view::npos && n < SEARCH_BATCH_HITS &&
            (n % 32 != 0 || Clock::now() - since < every))
            continue;
        ask(x, code);
        if (x.stopped || closedPage(x, doc->pageIndex))
            break;
        code = SM_LINE_HIT;
        x.held->hits.clear();
        since = Clock::now();
    }
    if (x.held) {
        x.held->hits.clear();
        x.held->text.reset();
    }
}

} // namespace

std::size_t findSearchHit(std::string_view text, std::string_view needle, bool caseSensitive,
                          const std::array<UBYTE, 256> &fold, std::size_t from)
{
    return SearchNeedle(needle, caseSensitive, fold).findIn(text, from);
}

LONG subSearchProcess()
{
    Exchange x{ProcessPort(FindTask(nullptr)), nullptr, nullptr, false, {}};
    while (!x.held && !x.quit) {
        WaitPort(x.port);
        look(x);
    }
    if (x.held && x.held->data) {
        SearchData *data = x.held->data;
        x.held->data = nullptr;
        const SearchNeedle needle(data->searchString ? data->searchString : "", x.held->caseSensitive != 0,
                                  data->fold);
        while (MinNode *n = RemHeadMinList(&data->documents)) {
            auto *doc = reinterpret_cast<SearchDocNode *>(n);
            if (!x.stopped)
                look(x);
            if (!x.stopped && !closedPage(x, doc->pageIndex))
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
