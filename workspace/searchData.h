// What the search of all documents is handed: copies of every non-empty page's name and text.
#pragma once

#include "exec/exec.h"

#include <array>

struct SearchDocNode {
    MinNode node;
    STRPTR name = nullptr; // malloc'ed
    // malloc'ed, LF line ends. NULL until the panel hands it over: the process asks for each
    // page's text when it comes to it, so that no turn of the input loop copies them all.
    STRPTR text = nullptr;
    ULONG pageIndex = 0;
    APTR page = nullptr; // the page object whose text the panel hands over (never read here)
};

struct SearchData {
    MinList documents;             // of SearchDocNode, in page order
    STRPTR searchString = nullptr; // malloc'ed: the search's own, whatever the panel does meanwhile
    ULONG count = 0;
    // How letters fold when case does not matter: the editor's own table, so that the search
    // finds what Find finds. A-Z only until it is given.
    std::array<UBYTE, 256> fold{};
};

// A new record with an empty list, or nullptr without memory.
SearchData *newSearchData();
// Frees a node taken off the list, with its name and text.
void freeSearchDocNode(SearchDocNode *doc);
// Frees the record, its search string, every node and the names and texts they hold.
void freeSearchData(SearchData *data);
