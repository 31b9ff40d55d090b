#include "workspace/searchData.h"

#include <cstdlib>
#include <new>

SearchData *newSearchData()
{
    auto *data = new (std::nothrow) SearchData;
    if (data)
        NewMinList(&data->documents);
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
