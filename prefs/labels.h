// What the settings windows build their faces from: catalog texts as the NULL-ended label
// arrays radios, cycles and registers show, and objects made from tag lists.
#pragma once

#include "mui/muimaster.h"

#include <cstddef>
#include <initializer_list>
#include <vector>

// A copy of each text, cut to maxLength characters when given; nullptr without memory.
STRPTR *catalogLabels(std::initializer_list<LONG> numbers, std::size_t maxLength = 0);
// Frees the array and its texts (after the gadget that shows them) and clears the pointer.
void freeCatalogLabels(STRPTR *&labels);

Object *makeObject(CONST_STRPTR cls, std::vector<TagItem> tags);
// The tags with the members added as group children.
std::vector<TagItem> withChildren(std::vector<TagItem> tags, std::initializer_list<Object *> members);

// The room left between a small window's border and its frames and buttons.
inline constexpr LONG WINDOW_MARGIN = 6;
