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

void freeSearchData(SearchData *data)
{
    if (!data)
        return;
    while (MinNode *n = RemHeadMinList(&data->documents)) {
        auto *doc = reinterpret_cast<SearchDocNode *>(n);
        std::free(doc->name);
        std::free(doc->text);
        delete doc;
    }
    std::free(data->searchString);
    delete data;
}
