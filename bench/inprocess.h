// The program's libraries opened in this process, inside a sandbox, for the benchmarks that
// drive its objects directly: no display (the offscreen platform unless one is asked for) and
// the code set fixed, so that every run reads and shows the same bytes.
#pragma once

#include "core/quillax.h"
#include "support/sandbox.h"
#include "system/entry.h"
#include "system/system.h"

#include <cstdlib>

namespace bench
{

// The sandbox's folders in this process's variables, before anything is opened.
inline void useSandbox(const Sandbox &box)
{
    box.exportEnv();
    setenv("QUILLAX_CODESET", "ISO-8859-15", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

// The libraries and classes as the program opens them; false when they could not be (nothing
// to close then). closeStuff() closes them again.
inline bool openLibraries()
{
    setSystem(System::MOS);
    registerPlatformLibraries();
    return openStuff() == 0;
}

} // namespace bench
