/*
 * Checks the parser of the text that describes a fake platform, and that the libraries registered
 * for the platform open at the versions asked for. The second test works on a library list shared
 * by the process, so it resets the list before registering and again at the end, to leave nothing
 * for other tests.
 */
#include "exec/exec.h"
#include "system/entry.h"
#include "system/system.h"

#include <gtest/gtest.h>

TEST(FakePlatform, ReadsLibrariesCopiesAndFailingClasses)
{
    FakePlatform fp = parseFakePlatform("# a test platform\n"
                                        "uni.library 5.13\n"
                                        "locale.library missing\n"
                                        "PROGDIR:Libs/MOS/uni.library 5.14  # the fall-back copy\n"
                                        "class 12 fails\n"
                                        "\n"
                                        "TheBar.mcc\n"
                                        "class x fails\n"
                                        "uni.library 5.x\n");
    ASSERT_EQ(fp.libraries.size(), 2u);
    EXPECT_EQ(fp.libraries[0].name, "uni.library");
    EXPECT_EQ(fp.libraries[0].version, 5);
    EXPECT_EQ(fp.libraries[0].revision, 13);
    EXPECT_TRUE(fp.libraries[1].missing);
    ASSERT_EQ(fp.copies.size(), 1u);
    EXPECT_EQ(fp.copies[0].path, "PROGDIR:Libs/MOS/uni.library");
    EXPECT_EQ(fp.copies[0].revision, 14);
    EXPECT_EQ(fp.failingCustomClasses, std::vector<ULONG>{12});
    // The three are the name without a version, the class number "x" and the revision "x"; the
    // comment line and the blank line are not errors.
    EXPECT_EQ(fp.errors.size(), 3u) << "lines not understood are reported, not guessed";
}

TEST(PlatformLibraries, EverythingThePlatformOffersOpensAndCloses)
{
    ResetLibraries();
    registerPlatformLibraries();
    struct Want {
        const char *name;
        ULONG version;
    } wants[] = {{"utility.library", 39}, {"uni.library", 5}, {"TheBar.mcc", 26},
                 {"keymap.library", 39},  {"NList.mcc", 20},  {"expansion.library", 52}};
    for (const Want &w : wants) {
        Library *lib = OpenLibrary(w.name, w.version);
        ASSERT_NE(lib, nullptr) << w.name;
        CloseLibrary(lib);
    }
    Library *uni = OpenLibrary("uni.library", 5);
    ASSERT_NE(uni, nullptr);
    // Asked for version 5 alone, the library still reports its own revision.
    EXPECT_EQ(uni->lib_Revision, 14);
    CloseLibrary(uni);
    // Zero shows that each open above was matched by its close.
    EXPECT_EQ(OpenLibraryCount(), 0u);
    ResetLibraries();
}
