/*
 * Makes a folder tree for one test process, hands out its paths as environment variables and
 * deletes it at the end. The variables are defined in env() alone; exportEnv() copies the same set
 * into this process, so child and in-process tests see the same folders.
 */
#include "support/sandbox.h"

#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

Sandbox::Sandbox(const std::string &name)
    : root_(fs::temp_directory_path() / ("qx-" + name + "-" + std::to_string(::getpid())))
{
    // A folder left behind by an earlier process with the same id would otherwise bring old
    // settings into this run.
    fs::remove_all(root_);
    for (const char *d : {"progdir/images", "env", "envarc", "run"})
        fs::create_directories(root_ / d);
    fs::permissions(root_ / "run", fs::perms::owner_all);
    std::ofstream(root_ / "answers").put('\n');
}

Sandbox::~Sandbox()
{
    // With an error_code a failed removal does not throw out of the destructor.
    std::error_code ec;
    fs::remove_all(root_, ec);
}

std::map<std::string, std::string> Sandbox::env() const
{
    return {{"QUILLAX_PROGDIR", (root_ / "progdir").string()},
            {"QUILLAX_ENV", (root_ / "env").string()},
            {"QUILLAX_ENVARC", (root_ / "envarc").string()},
            {"QUILLAX_RUNTIME_DIR", (root_ / "run").string()},
            {"QUILLAX_RESPONDER", (root_ / "answers").string()},
            {"QUILLAX_FAKE_PLATFORM", ""},
            // No test prints on the machine's own printers: a job goes where the test says.
            {"CUPS_SERVER", (root_ / "no-cups.sock").string()},
            {"QUILLAX_PRINTER", ""}};
}

void Sandbox::exportEnv() const
{
    for (const auto &[k, v] : env())
        ::setenv(k.c_str(), v.c_str(), 1);
}
