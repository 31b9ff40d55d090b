// The real program with timed backups into a drawer of the sandbox ("kept"), the window manager
// on the display: what the backup and recovery tests start from.
#pragma once

#include "support/process.h"
#include "support/programtest.h"
#include "support/sandbox.h"
#include "support/xdisplay.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

inline const char *const MainTitle = "^Quillax, ";
inline const char *const MessageTitle = "^Quillax Message$";
inline const char *const SaveTitle = "^Save text\\.\\.\\.$";

// The backups in a drawer (none when there is no drawer); a name starting with a dot is a
// backup still being written.
inline std::vector<std::filesystem::path> backupsIn(const std::filesystem::path &drawer)
{
    std::vector<std::filesystem::path> out;
    if (std::filesystem::is_directory(drawer))
        for (const auto &e : std::filesystem::directory_iterator(drawer))
            if (e.path().extension() == ".BAK" && e.path().filename().string()[0] != '.')
                out.push_back(e.path());
    return out;
}

class BackupsProgramTest : public ProgramTest
{
  public:
    // A sandbox named `name` whose settings (`options` for QX_WRITEPREFS, then the backups
    // drawer) the program reads; the drawer itself is not made.
    void setUpBackups(const std::string &name, const std::vector<std::string> &options = {})
    {
        box = std::make_unique<Sandbox>(name);
        drawer = box->root() / "kept";
        addPictures(QX_IMAGES);
        std::vector<std::string> args{(box->root() / "progdir" / "quillax.prefs").string()};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {"backups", drawer.string()});
        const ChildResult w = runChild(QX_WRITEPREFS, args, {});
        ASSERT_EQ(w.exitCode, 0) << w.err;
        wm = WindowManager::start();
        ASSERT_NE(wm, nullptr) << "openbox did not start";
    }

    std::filesystem::path drawer;
};
