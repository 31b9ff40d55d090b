// Walks a tree of objects: the members of a group, the first object that answers a question,
// every object of a window, and an application's windows.
#pragma once

#include "intuition/classes.h"
#include "mui/application.h"
#include "mui/group.h"
#include "mui/muimaster.h"
#include "mui/window.h"

#include <functional>
#include <vector>

inline std::vector<Object *> members(Object *group)
{
    std::vector<Object *> out;
    for (auto **m = reinterpret_cast<Object **>(xget(group, MUIA_Group_ChildList)); m && *m; ++m)
        out.push_back(*m);
    return out;
}

inline Object *findIn(Object *root, const std::function<bool(Object *)> &is)
{
    std::vector<Object *> todo{root};
    while (!todo.empty()) {
        Object *o = todo.back();
        todo.pop_back();
        if (is(o))
            return o;
        for (Object *m : members(o))
            todo.push_back(m);
    }
    return nullptr;
}

// The first object of a class under `root` (itself included), or null.
inline Object *findOfClass(Object *root, IClass *cl)
{
    return findIn(root, [cl](Object *o) { return OCLASS(o) == cl; });
}

namespace objecttree_detail
{
inline void collect(Object *obj, std::vector<Object *> &out)
{
    out.push_back(obj);
    if (auto **kids = reinterpret_cast<Object **>(xget(obj, MUIA_Group_ChildList)))
        for (; *kids; ++kids)
            collect(*kids, out);
}
} // namespace objecttree_detail

// The objects of a window's root group, depth first, each before its members.
inline std::vector<Object *> objectsOf(Object *window)
{
    std::vector<Object *> out;
    objecttree_detail::collect(reinterpret_cast<Object *>(xget(window, MUIA_Window_RootObject)), out);
    return out;
}

// The application's window of a class, or null.
inline Object *windowOfClass(Object *app, IClass *cl)
{
    for (Object *w : muiApplicationWindows(app))
        if (OCLASS(w) == cl)
            return w;
    return nullptr;
}
