// Small reads the bar classes share.
#pragma once

#include "mui/area.h"
#include "mui/muimaster.h"

inline LONG attrLong(Object *obj, IPTR attr)
{
    return static_cast<LONG>(static_cast<SIPTR>(xget(obj, attr)));
}

inline LONG asLong(IPTR v)
{
    return static_cast<LONG>(static_cast<SIPTR>(v));
}

// The box an object takes in its window, edges included.
struct ButtonBox {
    LONG left, top, right, bottom;
};
inline ButtonBox boxOf(Object *obj)
{
    const LONG left = attrLong(obj, MUIA_Left), top = attrLong(obj, MUIA_Top);
    return {left, top, left + attrLong(obj, MUIA_Width) - 1, top + attrLong(obj, MUIA_Height) - 1};
}

inline Object *appOf(Object *obj)
{
    return reinterpret_cast<Object *>(xget(obj, MUIA_ApplicationObject));
}

// The words of a hook's message: the instance first, then the arguments.
inline IPTR hookArg(APTR message, int n)
{
    return static_cast<IPTR *>(message)[n];
}
