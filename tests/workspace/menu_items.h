// Walking a menu strip in tests.
#pragma once

#include "mui/menu.h"
#include "mui/muimaster.h"

#include <vector>

// Every item of a family (bars left out), depth first.
inline void collectItems(Object *family, std::vector<Object *> &out)
{
    auto **list = reinterpret_cast<Object **>(xget(family, MUIA_Family_List));
    std::vector<Object *> children;
    for (; list && *list; ++list)
        children.push_back(*list);
    for (Object *c : children) {
        if (IsInstanceOf(c, MenuitemClass()) && xget(c, MUIA_Menuitem_Title) != NM_BARLABEL)
            out.push_back(c);
        collectItems(c, out);
    }
}
