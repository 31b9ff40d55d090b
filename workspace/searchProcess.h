// The process that searches every open document. One message goes back and forth between it
// and the search panel: the process sends the hits it found in batches (a few thousand hits, or
// what a few milliseconds found), and sleeps until the panel has taken each.
#pragma once

#include "exec/exec.h"
#include "workspace/searchData.h"

#include <array>
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

inline constexpr LONG SM_START = 2000;     // panel: search msg->data
inline constexpr LONG SM_DOC_HIT = 2001;   // process: the first hits of a document (name, page, text)
inline constexpr LONG SM_LINE_HIT = 2003;  // process: more hits of the same document
inline constexpr LONG SM_LINE_NEXT = 2004; // panel: go on searching
inline constexpr LONG SM_END = 2005;       // process: over; it has ended when this arrives
inline constexpr LONG SM_QUIT = 2006;      // panel, in a second message: stop at once
inline constexpr LONG SM_QUIT_ACK = 2007;  // process: the quit message back; it has ended
inline constexpr LONG SM_STOP = 2008;      // panel: stop searching
inline constexpr LONG SM_NEED_TEXT = 2009; // process: hand over the text of page (pageIndex)

inline constexpr CONST_STRPTR SEARCH_PROCESS_NAME = "QuillaxSearchProcess";

// A batch is sent once it holds this many hits, or once this long has gone since the last one.
inline constexpr std::size_t SEARCH_BATCH_HITS = 4096;
inline constexpr long SEARCH_BATCH_MICROSECONDS = 4000;

struct SearchMsg {
    Message message;
    SearchData *data = nullptr;          // handed over at SM_START; the process frees it
    CONST_STRPTR documentName = nullptr; // the document's own name (the process's), at SM_DOC_HIT
    // The document's text (the search's copy), shared from SM_DOC_HIT on: the panel keeps it
    // for as long as it shows the hits, which are places in it.
    std::shared_ptr<const char> text;
    std::size_t textLength = 0;
    std::vector<std::size_t> hits; // offsets of the hits into text, ascending
    LONG caseSensitive = 0;
    ULONG pageIndex = 0;
    APTR page = nullptr;       // at SM_NEED_TEXT: the page whose text is wanted
    STRPTR pageText = nullptr; // the panel's answer to SM_NEED_TEXT: the text (malloc'ed), or NULL

    // The panel's, with every answer: the pages closed since the search began, numbered as
    // when it began. Their text is not searched any further.
    std::vector<ULONG> closedPages;
    LONG code = 0;
};

// The process's code: everything comes in the first message on its port.
LONG subSearchProcess();
// Starts a search process (not yet given anything); nullptr when it cannot be made.
Process *startSearchProcess();

// The offset of the first occurrence of needle in text at or after from, or npos; without
// case, letters compare through `fold`. An empty needle is found nowhere.
std::size_t findSearchHit(std::string_view text, std::string_view needle, bool caseSensitive,
                          const std::array<UBYTE, 256> &fold, std::size_t from = 0);
