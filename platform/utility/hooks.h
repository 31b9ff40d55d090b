// Hooks: a function with its data, called with an object and a message.
#pragma once

#include "exec/types.h"

struct Hook;
using HookFunction = IPTR (*)(Hook *hook, APTR object, APTR message);

struct Hook {
    HookFunction h_Entry = nullptr;
    HookFunction h_SubEntry = nullptr;
    APTR h_Data = nullptr;
};

inline IPTR CallHookPkt(Hook *hook, APTR object, APTR message)
{
    return (hook && hook->h_Entry) ? hook->h_Entry(hook, object, message) : 0;
}

// Calls a hook with a message made of the given words.
template <class... A> IPTR CallHook(Hook *hook, APTR object, A... args)
{
    IPTR msg[] = {toIPTR(args)..., 0};
    return CallHookPkt(hook, object, msg);
}
