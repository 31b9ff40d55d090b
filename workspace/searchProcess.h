// The process that searches every open document: one message goes back and forth between it and
// the search panel, one document or one hit at a time.
#pragma once

#include "exec/exec.h"
#include "workspace/searchData.h"

#include <cstddef>
#include <string_view>

inline constexpr LONG SM_START = 2000;     // panel: search msg->data
inline constexpr LONG SM_DOC_HIT = 2001;   // process: documentName and pageIndex have a hit
inline constexpr LONG SM_DOC_NEXT = 2002;  // panel: go on with this document's hits
inline constexpr LONG SM_LINE_HIT = 2003;  // process: one hit at match
inline constexpr LONG SM_LINE_NEXT = 2004; // panel: go on searching
inline constexpr LONG SM_END = 2005;       // process: over; it has ended when this arrives
inline constexpr LONG SM_QUIT = 2006;      // panel, in a second message: stop at once
inline constexpr LONG SM_QUIT_ACK = 2007;  // process: the quit message back; it has ended
inline constexpr LONG SM_STOP = 2008;      // panel: stop searching

inline constexpr CONST_STRPTR SEARCH_PROCESS_NAME = "QuillaxSearchProcess";

struct SearchMsg {
    Message message;
    SearchData *data = nullptr;          // handed over at SM_START; the process frees it
    CONST_STRPTR documentName = nullptr; // the document's own name (the process's)
    CONST_STRPTR match = nullptr;        // into the document's own text, at the hit
    LONG caseSensitive = 0;
    APTR treeNode = nullptr; // the panel's own
    ULONG pageIndex = 0;
    LONG code = 0;
};

// The process's code: everything comes in the first message on its port.
LONG subSearchProcess();
// Starts a search process (not yet given anything); nullptr when it cannot be made.
Process *startSearchProcess();

// How the search compares letters when case does not matter: A-Z and the Latin capitals
// 0xC0-0xDE (but 0xD7) as their small letters, every other byte as it is.
UBYTE foldSearchChar(UBYTE c);

// The offset of the first occurrence of needle in text at or after from, or npos. An empty
// needle is found nowhere.
std::size_t findSearchHit(std::string_view text, std::string_view needle, bool caseSensitive,
                          std::size_t from = 0);
