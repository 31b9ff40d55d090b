#include "workspace/searchProcess.h"

#include "system/system.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{

constexpr std::array<UBYTE, 256> makeFoldTable()
{
    std::array<UBYTE, 256> t{};
    for (int c = 0; c < 256; ++c) {
        const bool capital = (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
        t[static_cast<std::size_t>(c)] = static_cast<UBYTE>(capital ? c + 32 : c);
    }
    return t;
}
constexpr std::array<UBYTE, 256> foldTable = makeFoldTable();

// The capital that folds to a small letter, or the byte itself.
UBYTE capitalOf(UBYTE small)
{
    const int c = small - 32;
    return c >= 0 && foldTable[static_cast<std::size_t>(c)] == small && c != small ? static_cast<UBYTE>(c)
                                                                                   : small;
}

bool sameFolded(const UBYTE *text, const UBYTE *folded, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (foldTable[text[i]] != folded[i])
            return false;
    return true;
}

// Without regard to case: candidates where both the first and the last letter of the needle
// stand (in either case), sixteen places at a time, then each candidate compared whole.
std::size_t findFolded(std::string_view text, std::string_view needle, std::size_t from)
{
    const std::size_t n = needle.size();
    const auto *t = reinterpret_cast<const UBYTE *>(text.data());
    const std::size_t len = text.size();
    UBYTE folded[256];
    std::string foldedLong;
    UBYTE *f = folded;
    if (n > sizeof folded) {
        foldedLong.resize(n);
        f = reinterpret_cast<UBYTE *>(foldedLong.data());
    }
    for (std::size_t i = 0; i < n; ++i)
        f[i] = foldTable[static_cast<UBYTE>(needle[i])];
    const UBYTE first = f[0], firstCap = capitalOf(first), last = f[n - 1], lastCap = capitalOf(last);
    std::size_t i = from;
#if defined(__SSE2__)
    const __m128i a = _mm_set1_epi8(static_cast<char>(first)), A = _mm_set1_epi8(static_cast<char>(firstCap));
    const __m128i z = _mm_set1_epi8(static_cast<char>(last)), Z = _mm_set1_epi8(static_cast<char>(lastCap));
    for (; i + n - 1 + 16 <= len; i += 16) {
        const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t + i));
        const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t + i + n - 1));
        const __m128i h = _mm_or_si128(_mm_cmpeq_epi8(head, a), _mm_cmpeq_epi8(head, A));
        const __m128i e = _mm_or_si128(_mm_cmpeq_epi8(tail, z), _mm_cmpeq_epi8(tail, Z));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(h, e)));
        while (mask) {
            const auto bit = static_cast<std::size_t>(__builtin_ctz(mask));
            if (sameFolded(t + i + bit + 1, f + 1, n > 2 ? n - 2 : 0))
                return i + bit;
            mask &= mask - 1;
        }
    }
#endif
    for (; i + n <= len; ++i)
        if (foldTable[t[i]] == first && sameFolded(t + i, f, n))
            return i;
    return std::string_view::npos;
}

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

void searchDocument(Exchange &x, SearchDocNode *doc, std::string_view needle, bool caseSensitive)
{
    const std::string_view text(doc->text ? doc->text : "");
    std::size_t at = findSearchHit(text, needle, caseSensitive);
    if (at == std::string_view::npos)
        return;
    x.held->documentName = doc->name;
    x.held->pageIndex = doc->pageIndex;
    ask(x, SM_DOC_HIT);
    while (!x.stopped && at != std::string_view::npos) {
        x.held->match = doc->text + at;
        ask(x, SM_LINE_HIT);
        if (!x.stopped)
            at = findSearchHit(text, needle, caseSensitive, at + needle.size());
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
    if (needle.empty() || from > text.size() || text.size() - from < needle.size())
        return std::string_view::npos;
    if (!caseSensitive)
        return findFolded(text, needle, from);
    const void *hit = memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
    return hit ? static_cast<std::size_t>(static_cast<const char *>(hit) - text.data())
               : std::string_view::npos;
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
        const std::string_view needle(data->searchString ? data->searchString : "");
        const bool caseSensitive = x.held->caseSensitive != 0;
        while (MinNode *n = RemHeadMinList(&data->documents)) {
            auto *doc = reinterpret_cast<SearchDocNode *>(n);
            if (!x.stopped)
                look(x);
            if (!x.stopped)
                searchDocument(x, doc, needle, caseSensitive);
            std::free(doc->name);
            std::free(doc->text);
            delete doc;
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
