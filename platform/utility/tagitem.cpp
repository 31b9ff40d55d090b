/*
 * Walks tag lists. NextTagItem alone interprets the control tags; the lookup, count and copy
 * functions loop over it until it gives nullptr, so none of them sees a TAG_IGNORE, TAG_SKIP or
 * TAG_MORE item itself.
 */
#include "utility/tagitem.h"

TagItem *NextTagItem(TagItem **state)
{
    if (!state)
        return nullptr;
    TagItem *t = *state;
    while (t) {
        switch (t->ti_Tag) {
        case TAG_DONE:
            *state = nullptr;
            return nullptr;
        case TAG_IGNORE:
            ++t;
            break;
        case TAG_MORE:
            t = reinterpret_cast<TagItem *>(t->ti_Data);
            break;
        case TAG_SKIP:
            // With ti_Data 2 this moves three items on: the TAG_SKIP and the two after it.
            t += 1 + t->ti_Data;
            break;
        // The state is already past t when t is returned, so a caller may rewrite t->ti_Tag
        // without disturbing its walk.
        default:
            *state = t + 1;
            return t;
        }
    }
    *state = nullptr;
    return nullptr;
}

TagItem *FindTagItem(Tag tag, const TagItem *list)
{
    TagItem *state = const_cast<TagItem *>(list);
    while (TagItem *t = NextTagItem(&state))
        if (t->ti_Tag == tag)
            return t;
    return nullptr;
}

IPTR GetTagData(Tag tag, IPTR defaultValue, const TagItem *list)
{
    const TagItem *t = FindTagItem(tag, list);
    return t ? t->ti_Data : defaultValue;
}

ULONG TagListLength(const TagItem *list)
{
    ULONG n = 0;
    TagItem *state = const_cast<TagItem *>(list);
    while (NextTagItem(&state))
        ++n;
    return list ? n + 1 : 0;
}

std::vector<TagItem> CloneTagItems(const TagItem *list)
{
    std::vector<TagItem> out;
    TagItem *state = const_cast<TagItem *>(list);
    while (TagItem *t = NextTagItem(&state))
        out.push_back(*t);
    out.push_back(TagItem{TAG_DONE, 0});
    return out;
}
