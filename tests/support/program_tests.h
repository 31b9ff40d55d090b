// Runs the tests of a binary that drives the program's classes in process: a private sandbox
// of program folders for the run, the build the program behaves as, the break signals and the
// platform's libraries.
#pragma once

#include "exec/exec.h"
#include "support/sandbox.h"
#include "system/entry.h"
#include "system/system.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

inline int runProgramTests(int argc, char **argv, std::unique_ptr<Sandbox> &sandbox, const char *name,
                           System system)
{
    ::testing::InitGoogleTest(&argc, argv);
    sandbox = std::make_unique<Sandbox>(name);
    sandbox->exportEnv();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setSystem(system);
    InstallBreakSignals();
    registerPlatformLibraries();
    const int rc = RUN_ALL_TESTS();
    UninstallBreakSignals();
    sandbox.reset();
    return rc;
}
