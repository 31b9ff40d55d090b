// The main of tests that run the program's classes in process: a private sandbox of program
// folders, the reference build, the break signals and the platform's libraries.
#include "support/program_main.h"

#include "support/program_tests.h"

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
    return runProgramTests(argc, argv, sandbox, "program-test", System::MOS);
}
