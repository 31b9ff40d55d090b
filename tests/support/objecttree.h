// Walks a tree of objects: the members of a group, the first object that answers a question,
// every object of a window, and an application's windows.
#pragma once

#include "intuition/classes.h"
#include "mui/application.h"
#include "mui/area.h"
#include "mui/group.h"
#include "mui/muimaster.h"
#include "mui/text.h"
#include "mui/window.h"

#include <functional>
#include <string>
#include <vector>

inline std::vector<Object *> members(Object *group)
{
    return muiMembers(group);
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

// The first text object of a window that shows `label` (a button's face), or null.
inline Object *findText(Object *window, const char *label)
{
    for (Object *o : objectsOf(window))
        if (IsInstanceOf(o, TextClass()))
            if (auto *t = reinterpret_cast<const char *>(xget(o, MUIA_Text_Contents));
                t && std::string(t) == label)
                return o;
    return nullptr;
}

// A press and release of a button, as the mouse gives it.
inline void press(Object *button)
{
    SetAttrs(button, MUIA_Pressed, TRUE);
    SetAttrs(button, MUIA_Pressed, FALSE);
}
