// The main of tests that run the program's classes in process: a private sandbox of program
// folders, the reference build, the break signals and the platform's libraries.
#include "support/program_main.h"

#include "exec/exec.h"
#include "system/entry.h"
#include "system/system.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace
{
std::unique_ptr<Sandbox> sandbox;
} // namespace

const Sandbox &testSandbox()
{
    return *sandbox;
}

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    sandbox = std::make_unique<Sandbox>("program-test");
    sandbox->exportEnv();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setSystem(System::MOS);
    InstallBreakSignals();
    registerPlatformLibraries();
    const int rc = RUN_ALL_TESTS();
    UninstallBreakSignals();
    sandbox.reset();
    return rc;
}
