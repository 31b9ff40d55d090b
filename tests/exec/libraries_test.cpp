/*
 * Exercises the library list behind OpenLibrary, CloseLibrary, FindLibrary and RemLibrary.
 * Libraries are first registered as installed or as a copy at a path; the first successful open
 * loads one into the list, closing only lowers its open count, and removal takes effect once
 * nobody has it open. The list is shared by the whole process, so the fixture empties it around
 * each test and checks that opens and closes balance. A helper also plays through the choice
 * between an installed library and the program's own copy.
 */
#include "exec/exec.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace
{

class Libraries : public ::testing::Test
{
  protected:
    void SetUp() override { ResetLibraries(); }
    void TearDown() override
    {
        // The count is the sum over all libraries and has to be read before the reset, which would
        // hide a missing close.
        EXPECT_EQ(OpenLibraryCount(), 0u) << "everything opened was closed";
        ResetLibraries();
    }
};

struct VersionRevision {
    UWORD version, revision;
};

// The start-up code's way of taking a library: by name with a minimum version.revision; a
// library of the asked version with a lower revision is closed and removed from memory,
// and then the copy in the program's drawer is tried by the same rule.
Library *takeLibrary(const char *name, UWORD version, UWORD revision)
{
    // OpenLibrary has already refused lower versions, so only an equal version needs its revision
    // looked at: asked for 5.14, 6.0 passes and 5.13 does not.
    auto good = [&](Library *l) { return l->lib_Version > version || l->lib_Revision >= revision; };
    Library *lib = OpenLibrary(name, version);
    if (lib && !good(lib)) {
        // Closed before the removal, because a library that is still open is only marked and would
        // stay in the list.
        CloseLibrary(lib);
        // Keeps other tasks from running between the lookup and the removal. The library is looked
        // up afresh because lib may no longer be valid once closed.
        Forbid();
        if (Library *old = FindLibrary(name))
            RemLibrary(old);
        Permit();
        // Sends a rejected library down the same way as one that was not found, on to the copy.
        lib = nullptr;
    }
    if (!lib) {
        std::string path = std::string("PROGDIR:Libs/MOS/") + name;
        lib = OpenLibrary(path.c_str(), version);
        if (lib && !good(lib)) {
            CloseLibrary(lib);
            lib = nullptr;
        }
    }
    return lib;
}

// An empty installed or copy means that none is registered, an empty expected that the taking must
// fail.
struct TakeCase {
    const char *what;
    std::optional<VersionRevision> installed, copy;
    VersionRevision asked;
    std::optional<VersionRevision> expected;
};

TEST_F(Libraries, InstalledOrCopyByVersionThenRevision)
{
    const TakeCase cases[] = {
        {"installed good enough", VersionRevision{5, 14}, {}, {5, 14}, VersionRevision{5, 14}},
        {"higher version whatever its revision",
         VersionRevision{6, 0},
         VersionRevision{5, 20},
         {5, 14},
         VersionRevision{6, 0}},
        {"old revision replaced by the copy",
         VersionRevision{5, 13},
         VersionRevision{5, 14},
         {5, 14},
         VersionRevision{5, 14}},
        {"old revision and old copy", VersionRevision{5, 13}, VersionRevision{5, 13}, {5, 14}, {}},
        {"old version replaced by the copy",
         VersionRevision{4, 99},
         VersionRevision{6, 1},
         {5, 14},
         VersionRevision{6, 1}},
        {"copy of an older version refused", {}, VersionRevision{4, 50}, {5, 14}, {}},
        {"only the copy", {}, VersionRevision{5, 14}, {5, 14}, VersionRevision{5, 14}},
        {"neither", {}, {}, {5, 14}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs an empty list: a library loaded by the case before would be found by
        // name and decide the result.
        ResetLibraries();
        if (c.installed)
            AddLibraryEntry("uni.library", c.installed->version, c.installed->revision);
        if (c.copy)
            AddLibraryCopy("PROGDIR:Libs/MOS/uni.library", "uni.library", c.copy->version, c.copy->revision);
        Library *lib = takeLibrary("uni.library", c.asked.version, c.asked.revision);
        if (!c.expected) {
            EXPECT_EQ(lib, nullptr);
            // A refusal must also have closed what it opened on the way, both the installed
            // library and the copy.
            EXPECT_EQ(OpenLibraryCount(), 0u);
            continue;
        }
        ASSERT_NE(lib, nullptr);
        EXPECT_EQ(lib->lib_Version, c.expected->version);
        EXPECT_EQ(lib->lib_Revision, c.expected->revision);
        EXPECT_EQ(lib->lib_OpenCnt, 1u);
        // Holds for the copy as well, which is listed under its plain name and not under the path
        // it was opened by.
        EXPECT_STREQ(lib->lib_Node.ln_Name, "uni.library");
        EXPECT_EQ(FindLibrary("uni.library"), lib) << "the library list holds what was taken";
        Library *again = OpenLibrary("uni.library", 0);
        EXPECT_EQ(again, lib) << "later opens by name find it in the list";
        CloseLibrary(again);
        CloseLibrary(lib);
    }
}

TEST_F(Libraries, OpenByNameAndPathRules)
{
    AddLibraryEntry("graphics.library", 40, 2);
    AddLibraryCopy("PROGDIR:Libs/MOS/mui/TheBar.mcc", "TheBar.mcc", 26, 9);

    EXPECT_EQ(FindLibrary("graphics.library"), nullptr) << "not loaded before its first open";
    EXPECT_EQ(OpenLibrary("graphics.library", 41), nullptr);
    EXPECT_EQ(FindLibrary("graphics.library"), nullptr) << "a refused open loads nothing";
    Library *gfx = OpenLibrary("graphics.library", 37);
    ASSERT_NE(gfx, nullptr);
    EXPECT_EQ(OpenLibrary("graphics.library", 41), nullptr) << "in the list but too old";
    EXPECT_EQ(gfx->lib_OpenCnt, 1u);

    EXPECT_EQ(OpenLibrary("TheBar.mcc", 0), nullptr) << "a copy is not installed";
    EXPECT_EQ(OpenLibrary("PROGDIR:Libs/MOS/TheBar.mcc", 0), nullptr) << "only at its exact path";
    EXPECT_EQ(OpenLibrary("PROGDIR:Libs/MOS/mui/TheBar.mcc", 27), nullptr);
    Library *bar = OpenLibrary("PROGDIR:Libs/MOS/mui/TheBar.mcc", 26);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(OpenLibrary("TheBar.mcc", 26), bar) << "once loaded it is found by name";
    EXPECT_EQ(OpenLibrary("PROGDIR:Libs/MOS/mui/TheBar.mcc", 0), bar) << "and by path again";
    EXPECT_EQ(bar->lib_OpenCnt, 3u);
    // Three opens of TheBar.mcc, two by path and one by name, and one of graphics.library; the
    // refused opens added nothing.
    EXPECT_EQ(OpenLibraryCount(), 4u);

    EXPECT_EQ(OpenLibrary(nullptr, 0), nullptr);
    EXPECT_EQ(OpenLibrary("nothing.library", 0), nullptr);
    CloseLibrary(nullptr);
    for (int i = 0; i < 3; ++i)
        CloseLibrary(bar);
    CloseLibrary(gfx);
    CloseLibrary(gfx); // one close too many changes nothing
    EXPECT_EQ(FindLibrary("graphics.library"), gfx) << "closed libraries stay in memory";
}

TEST_F(Libraries, RemLibraryWaitsForTheLastOpener)
{
    AddLibraryEntry("uni.library", 5, 13);
    Library *a = OpenLibrary("uni.library", 5);
    Library *b = OpenLibrary("uni.library", 5);
    // Both pointers name the same library with two opens, so this removal has to wait for two
    // closes.
    RemLibrary(a);
    EXPECT_EQ(FindLibrary("uni.library"), a) << "still open: only marked";
    EXPECT_TRUE(a->lib_Flags & LIBF_DELEXP);
    CloseLibrary(a);
    EXPECT_EQ(FindLibrary("uni.library"), a);
    CloseLibrary(b);
    EXPECT_EQ(FindLibrary("uni.library"), nullptr) << "left with its last opener";

    Library *c = OpenLibrary("uni.library", 5);
    ASSERT_NE(c, nullptr) << "the installed library loads again";
    CloseLibrary(c);
    // The pointer may still be used after the close, since a closed library that was not marked
    // stays in memory.
    RemLibrary(c);
    EXPECT_EQ(FindLibrary("uni.library"), nullptr) << "unopened: removed at once";
    RemLibrary(nullptr);
}

// The hooks are plain functions with no context argument, so their counters and the switch are
// static and each test using them must reset them first.
struct HookLog {
    static inline int opens = 0, closes = 0;
    static inline bool allow = false;
    static BOOL open(Library *lib)
    {
        // The hook runs before the open is counted, and a zero here also shows that it is called
        // only for a first open.
        EXPECT_EQ(lib->lib_OpenCnt, 0u);
        ++opens;
        return allow;
    }
    static void close(Library *) { ++closes; }
};

TEST_F(Libraries, OpenHookMayRefuseAndEveryOpenIsMatchedByOneClose)
{
    HookLog::opens = HookLog::closes = 0;
    HookLog::allow = false;
    AddLibraryEntry("graphics.library", 40, 0, HookLog::open, HookLog::close);
    EXPECT_EQ(OpenLibrary("graphics.library", 37), nullptr) << "no display";
    EXPECT_EQ(FindLibrary("graphics.library"), nullptr);
    // A refused open is not paired with a close, so the close hook must not undo something that
    // was never set up.
    EXPECT_EQ(HookLog::closes, 0);

    HookLog::allow = true;
    Library *a = OpenLibrary("graphics.library", 37);
    Library *b = OpenLibrary("graphics.library", 37);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(HookLog::opens, 2) << "the refused open and the first good one";
    CloseLibrary(b);
    EXPECT_EQ(HookLog::closes, 0);
    // Only marks the library, as a still has it open; the close below is the last one, runs the
    // close hook once and takes the library out of the list.
    RemLibrary(a);
    CloseLibrary(a);
    EXPECT_EQ(HookLog::closes, 1);
    EXPECT_EQ(FindLibrary("graphics.library"), nullptr);
}

} // namespace
