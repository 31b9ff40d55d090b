// Process entry: argv to a Shell argument line or a Workbench start-up message.
#include "startup/startup.h"

#include "dos/dostest.h"
#include "dos/rdargs.h"

#include <vector>

using namespace dostest;

class StartupTest : public DosTest
{
};

// The arguments hold no --wb, so this is a Shell start: argv[0] is left out and the name with a
// space gets quotes, so that it can be parsed back as one word.
TEST_F(StartupTest, ShellStartBecomesTheArgumentLine)
{
    const char *argv[] = {"/x/Quillax_MOS", "my file.txt", "HLIST"};
    StartupInfo *info = CreateStartupInfo(3, argv);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->si_WBench, nullptr);
    EXPECT_STREQ(info->si_ArgStr, "\"my file.txt\" HLIST\n");
    EXPECT_EQ(GetArgStr(), "\"my file.txt\" HLIST\n");

    IPTR array[2] = {};
    // ReadArgs parses the line that CreateStartupInfo has just set: /M gathers the loose names
    // into a NULL-ended array in array[0], while the word HLIST matches its own switch and does
    // not count as a file.
    RDArgs *rd = ReadArgs("FILES/M,HLIST/S", array, nullptr);
    ASSERT_NE(rd, nullptr);
    EXPECT_STREQ(reinterpret_cast<char **>(array[0])[0], "my file.txt");
    EXPECT_EQ(static_cast<LONG>(array[1]), DOSTRUE);
    // The strings behind array[0] belong to rd, so they are checked before this call.
    FreeArgs(rd);
    DeleteStartupInfo(info);
    // The argument line is shared by the whole process, so it is emptied for the tests that
    // follow.
    SetArgStr("");
}

TEST_F(StartupTest, DesktopStartGivesLocksAndNames)
{
    ::mkdir(path("texts").c_str(), 0755);
    ::mkdir(path("texts/sub").c_str(), 0755);
    writeFile(path("texts/a.txt"), "a");
    writeFile(path("texts/sub/b.txt"), "b");
    writeFile(path("texts/c d.txt"), "c");

    // Relative names are taken from the current directory.
    BPTR here = Lock(path("texts").c_str(), SHARED_LOCK);
    BPTR old = CurrentDir(here);
    std::string a = path("texts/a.txt"), drawer = path("texts/sub"), missing = path("nowhere/x.txt");
    const char *argv[] = {"/somewhere/Quillax_MOS", "--wb",         a.c_str(), "sub/b.txt", "c d.txt",
                          drawer.c_str(),           missing.c_str()};
    StartupInfo *info = CreateStartupInfo(7, argv);
    // The old directory goes back before the UnLock, since a lock must not be freed while it is
    // the current directory.
    CurrentDir(old);
    UnLock(here);
    ASSERT_NE(info, nullptr);
    ASSERT_NE(info->si_WBench, nullptr);
    WBStartup *wb = info->si_WBench;
    ASSERT_EQ(wb->sm_NumArgs, 5); // the program, three files and a drawer; the unreachable one left out

    // The program's drawer is path("prog"), not the /somewhere of argv[0]. A drawer given as an
    // argument is locked itself and has an empty name.
    struct Expect {
        std::string drawer, name;
    } expected[] = {
        {path("prog"), "Quillax_MOS"}, {path("texts"), "a.txt"}, {path("texts/sub"), "b.txt"},
        {path("texts"), "c d.txt"},    {path("texts/sub"), ""},
    };
    for (LONG i = 0; i < wb->sm_NumArgs; ++i) {
        char buf[2048];
        ASSERT_EQ(NameFromLock(wb->sm_ArgList[i].wa_Lock, buf, sizeof buf), DOSTRUE);
        EXPECT_EQ(std::string(buf), expected[i].drawer) << i;
        EXPECT_STREQ(wb->sm_ArgList[i].wa_Name, expected[i].name.c_str()) << i;
    }

    // The full path as the program builds it: drawer name, then AddPart of the file name.
    char full[2048];
    ASSERT_EQ(NameFromLock(wb->sm_ArgList[2].wa_Lock, full, sizeof full), DOSTRUE);
    ASSERT_EQ(AddPart(full, wb->sm_ArgList[2].wa_Name, sizeof full), DOSTRUE);
    EXPECT_EQ(readFile(full), "b");
    DeleteStartupInfo(info);
}

TEST_F(StartupTest, DesktopStartWithoutFilesHasOnlyTheProgram)
{
    const char *argv[] = {"Quillax_OS4", "--wb"};
    StartupInfo *info = CreateStartupInfo(2, argv);
    ASSERT_NE(info, nullptr);
    ASSERT_NE(info->si_WBench, nullptr);
    EXPECT_EQ(info->si_WBench->sm_NumArgs, 1);
    EXPECT_STREQ(info->si_WBench->sm_ArgList[0].wa_Name, "Quillax_OS4");
    DeleteStartupInfo(info);

    ::setenv("QUILLAX_PROGDIR", path("no such drawer").c_str(), 1);
    // Clearing the code first proves that the error seen below comes from this call: without a
    // lock on the program's drawer there is no start-up message at all.
    SetIoErr(0);
    EXPECT_EQ(CreateStartupInfo(2, argv), nullptr);
    EXPECT_EQ(IoErr(), ERROR_OBJECT_NOT_FOUND);
}
