// A test of the real program on a virtual X display: its sandbox, the window manager and the
// program's process, stopped and cleared at the end of each test.
#pragma once

#include "support/process.h"
#include "support/sandbox.h"
#include "support/xdisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

class ProgramTest : public ::testing::Test
{
  public:
    void TearDown() override
    {
        if (program && program->running()) {
            program->interrupt();
            program->finish(std::chrono::seconds(20));
        }
        program.reset();
        wm.reset();
        box.reset();
    }

    // The pictures beside the program in the sandbox, as an installed one has them.
    void addPictures(const std::filesystem::path &images)
    {
        for (const auto &e : std::filesystem::directory_iterator(images))
            std::filesystem::copy_file(e.path(), box->root() / "progdir" / "images" / e.path().filename(),
                                       std::filesystem::copy_options::overwrite_existing);
    }

    // The program's variables for the sandbox, on the X display in a UTF-8 locale, with real
    // requesters (answered by keys).
    std::map<std::string, std::string> displayEnv() const
    {
        std::map<std::string, std::string> e = box->env();
        e["QUILLAX_RESPONDER"] = "";
        e.insert({{"QT_QPA_PLATFORM", "xcb"}, {"LANG", "C.UTF-8"}, {"LC_ALL", ""}});
        return e;
    }

    std::unique_ptr<Sandbox> box;
    std::unique_ptr<WindowManager> wm;
    std::unique_ptr<Child> program;
};
