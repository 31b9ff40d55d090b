/*
 * Makes the record of a search with its list ready to fill, and frees it by taking each node off
 * the list first, since a freed node cannot be followed.
 */
#include "workspace/searchData.h"

#include <cstddef>
#include <cstdlib>
#include <new>

SearchData *newSearchData()
{
    auto *data = new (std::nothrow) SearchData;
    if (!data)
        return nullptr;
    NewMinList(&data->documents);
    // 'Q' (81) becomes 113, 'q'; bytes outside A-Z stay as they are.
    for (int c = 0; c < 256; ++c)
        data->fold[static_cast<std::size_t>(c)] = static_cast<UBYTE>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return data;
}

void freeSearchDocNode(SearchDocNode *doc)
{
    if (!doc)
        return;
    std::free(doc->name);
    std::free(doc->text);
    delete doc;
}

void freeSearchData(SearchData *data)
{
    if (!data)
        return;
    while (MinNode *n = RemHeadMinList(&data->documents))
        freeSearchDocNode(reinterpret_cast<SearchDocNode *>(n));
    std::free(data->searchString);
    delete data;
}
