// Runs an application's input loop in a test as the program's main loop would.
#pragma once

#include "exec/exec.h"
#include "mui/application.h"
#include "mui/calls.h"

#include <chrono>

// Turns the input loop (timers, replies, pushed methods) until `done` holds; false when the
// time ran out first.
template <class Pred> bool runInputUntil(Object *app, Pred done, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    ULONG signals = 0;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        DoMethod(app, MUIM_Application_NewInput, &signals);
        // Wake up now and then to look at the clock.
        muiPush(app, app, MUIM_Application_InputBuffered);
        Wait(signals | SIGBREAKF_CTRL_C);
    }
    return true;
}
