// The boot-time copy of ENVARC: into ENV:: plain files and real folders only, within its limits,
// and stopped by Ctrl-C.
#include "dos/dosinternal.h"
#include "dos/dostest.h"

#include <filesystem>
#include <set>

using namespace dostest;
namespace fs = std::filesystem;
using dosimpl::EnvCopy;
using dosimpl::EnvCopyLimits;

namespace
{

// Builds a small tree under arc, runs copyEnvTree() into env, and checks both the result code and
// the set of names that arrived. The fixture creates both folders, copy() runs the call with given
// or default limits, and copied() lists env as relative names. The tests cover what is skipped,
// what each limit cuts off and how a pending break signal ends the copy. A case that runs several
// copies has to empty env between them.
class EnvCopyTest : public DosTest
{
  protected:
    void SetUp() override
    {
        // The base must run first: it sets root, and path() builds on it.
        DosTest::SetUp();
        ::mkdir(path("arc").c_str(), 0700);
        ::mkdir(path("env").c_str(), 0700);
    }
    // Every name under env, folders marked with a trailing '/'.
    std::set<std::string> copied()
    {
        std::set<std::string> out;
        const fs::path top = path("env");
        // The iterator does not descend into linked folders by default, but it does list the links
        // themselves, so a link that was copied would appear in the set.
        for (const auto &e : fs::recursive_directory_iterator(top))
            out.insert(fs::relative(e.path(), top).string() + (e.is_directory() ? "/" : ""));
        return out;
    }
    EnvCopy copy(const EnvCopyLimits &limits = {})
    {
        return dosimpl::copyEnvTree(path("arc"), path("env"), limits);
    }
};

TEST_F(EnvCopyTest, OnlyPlainFilesAndRealFoldersAreCopiedNeverThroughALink)
{
    ::mkdir(path("arc/MUI").c_str(), 0700);
    writeFile(path("arc/MUI/windows.cfg"), "0 0 0 10 10\n");
    writeFile(path("arc/settings"), "abc");
    // "here" and "again" point to their own folder, so following them would recurse, and "up"
    // leads to the scratch root, which contains the target env.
    ASSERT_EQ(::symlink(".", path("arc/here").c_str()), 0);
    ASSERT_EQ(::symlink(".", path("arc/MUI/again").c_str()), 0);
    ASSERT_EQ(::symlink("..", path("arc/up").c_str()), 0);
    ASSERT_EQ(::symlink("settings", path("arc/linked").c_str()), 0);
    // Opening a pipe for reading can wait for a writer, so a copy that did not check the type
    // could hang here.
    ASSERT_EQ(::mkfifo(path("arc/pipe").c_str(), 0600), 0);

    // Entries skipped because of their type do not make the copy incomplete.
    EXPECT_EQ(copy(), EnvCopy::Complete);
    EXPECT_EQ(copied(), (std::set<std::string>{"MUI/", "MUI/windows.cfg", "settings"}));
    EXPECT_EQ(readFile(path("env/settings")), "abc");
}

TEST_F(EnvCopyTest, EachLimitLeavesTheRestOut)
{
    struct Case {
        const char *name;
        EnvCopyLimits limits;
        std::size_t copiedEntries;
    };
    // Three folders a/b/c and two files of 6 bytes: top and a/b/c/deep.
    const Case cases[] = {
        {"depth", {2, 1000, 1000}, 3}, // top, a/, a/b/
        {"entries", {8, 3, 1000}, 3},  // any three
        {"bytes", {8, 1000, 10}, 4},   // every folder and one of the two files
        {"within every limit", {8, 1000, 1000}, 5},
    };
    ::mkdir(path("arc/a").c_str(), 0700);
    ::mkdir(path("arc/a/b").c_str(), 0700);
    ::mkdir(path("arc/a/b/c").c_str(), 0700);
    writeFile(path("arc/a/b/c/deep"), "123456");
    writeFile(path("arc/top"), "abcdef");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Leftovers from the previous case would be counted as copied.
        fs::remove_all(path("env"));
        ::mkdir(path("env").c_str(), 0700);
        // Five entries are the whole tree: three folders and two files. Any lower count means a
        // limit was hit.
        const bool within = c.copiedEntries == 5;
        EXPECT_EQ(copy(c.limits), within ? EnvCopy::Complete : EnvCopy::Bounded);
        EXPECT_EQ(copied().size(), c.copiedEntries);
    }
}

TEST_F(EnvCopyTest, CtrlCStopsTheCopy)
{
    for (int i = 0; i < 20; ++i)
        writeFile(path("arc/f" + std::to_string(i)), "x");
    // The signal is already pending when the copy starts, so it must stop before the first of the
    // twenty files.
    SetSignal(SIGBREAKF_CTRL_C, SIGBREAKF_CTRL_C);
    EXPECT_EQ(copy(), EnvCopy::Interrupted);
    // Clears the bit so that it cannot reach a later test in the same process.
    SetSignal(0, SIGBREAKF_CTRL_C);
    EXPECT_TRUE(copied().empty());
}

} // namespace
