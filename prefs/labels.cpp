/*
 * Copies catalog texts into NULL-ended arrays of separately allocated strings, which
 * freeCatalogLabels releases as a unit, and builds objects from tag vectors that makeObject closes
 * with TAG_DONE.
 */
#include "prefs/labels.h"

#include "core/loc.h"
#include "mui/group.h"

#include <cstring>
#include <new>

STRPTR *catalogLabels(std::initializer_list<LONG> numbers, std::size_t maxLength)
{
    // Zero-filled with one spare slot, so the array is NULL-ended at each stage and
    // freeCatalogLabels can clear a half-filled one.
    auto *labels = new (std::nothrow) STRPTR[numbers.size() + 1]{};
    if (!labels)
        return nullptr;
    std::size_t k = 0;
    for (LONG n : numbers) {
        CONST_STRPTR text = _(n);
        std::size_t length = std::strlen(text);
        if (maxLength && length > maxLength)
            length = maxLength;
        // The extra zero byte ends the text, as memcpy copies none.
        labels[k] = new (std::nothrow) char[length + 1]{};
        if (!labels[k]) {
            freeCatalogLabels(labels);
            return nullptr;
        }
        std::memcpy(labels[k++], text, length);
    }
    return labels;
}

void freeCatalogLabels(STRPTR *&labels)
{
    if (!labels)
        return;
    for (STRPTR *l = labels; *l; ++l)
        delete[] * l;
    delete[] labels;
    labels = nullptr;
}

Object *makeObject(CONST_STRPTR cls, std::vector<TagItem> tags)
{
    tags.push_back({TAG_DONE, 0});
    return MUI_NewObjectA(cls, tags.data());
}

std::vector<TagItem> withChildren(std::vector<TagItem> tags, std::initializer_list<Object *> members)
{
    for (Object *m : members)
        tags.push_back({MUIA_Group_Child, toIPTR(m)});
    return tags;
}
