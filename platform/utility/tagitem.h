// Tag lists: pairs of a tag and a data word, ended by TAG_DONE.
#pragma once

#include "exec/types.h"

#include <array>
#include <vector>

using Tag = IPTR;

struct TagItem {
    Tag ti_Tag;
    IPTR ti_Data;
};

inline constexpr Tag TAG_DONE = 0;
inline constexpr Tag TAG_END = 0;
inline constexpr Tag TAG_IGNORE = 1;
inline constexpr Tag TAG_MORE = 2; // ti_Data points to the next list
inline constexpr Tag TAG_SKIP = 3; // skip this and ti_Data further items
inline constexpr Tag TAG_USER = 0x80000000UL;

// Walks a list, following TAG_MORE and honouring TAG_IGNORE/TAG_SKIP.
// Returns nullptr at the end; *state must start as the list's head.
TagItem *NextTagItem(TagItem **state);
TagItem *FindTagItem(Tag tag, const TagItem *list);
IPTR GetTagData(Tag tag, IPTR defaultValue, const TagItem *list);
// Number of items up to and including TAG_DONE, following TAG_MORE.
ULONG TagListLength(const TagItem *list);
// A flat copy (TAG_MORE resolved, TAG_IGNORE kept), ended by TAG_DONE.
std::vector<TagItem> CloneTagItems(const TagItem *list);

// A tag list built on the stack from tag/value pairs: tags(MUIA_A, 1, MUIA_B, ptr).
template <std::size_t N> struct TagArray {
    std::array<TagItem, N + 1> items;
    operator TagItem *() { return items.data(); }
    TagItem *get() { return items.data(); }
};

template <class... A> auto tags(A... a)
{
    static_assert(sizeof...(A) % 2 == 0, "tags() takes tag/value pairs");
    constexpr std::size_t n = sizeof...(A) / 2;
    IPTR flat[] = {toIPTR(a)..., 0};
    TagArray<n> t{};
    for (std::size_t i = 0; i < n; ++i)
        t.items[i] = TagItem{flat[2 * i], flat[2 * i + 1]};
    t.items[n] = TagItem{TAG_DONE, 0};
    return t;
}
