// Small reads the bar classes share.
#pragma once

#include "mui/muimaster.h"

inline LONG attrLong(Object *obj, IPTR attr)
{
    return static_cast<LONG>(static_cast<SIPTR>(xget(obj, attr)));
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
