/*
 * Tests of the start arguments and of the tool types that keep switches in an icon. putNewToolType
 * is driven with NULL-ended arrays and answers with a new array, with NULL when nothing changes,
 * or with a special mark when memory runs out. readArguments takes its input from one of two
 * global sources, the argument string or the Workbench message, so each of its tests sets one up
 * first and the fixture clears both afterwards. The results are compared as plain strings and
 * numbers.
 */
#include "core/manageArgs.h"

#include "core/quillax.h"
#include "dos/dos.h"
#include "icon/icon.h"
#include "startup/startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Takes NULL for an empty list, so a result without files compares equal to an empty vector.
std::vector<std::string> strings(STRPTR *array)
{
    std::vector<std::string> out;
    for (STRPTR *s = array; s && *s; ++s)
        out.emplace_back(*s);
    return out;
}

// A NULL-ended array over the given texts, in writable buffers as an icon holds them.
struct ToolTypes {
    // The pointers are taken from the member, not from the parameter, because they must point into
    // the buffers that live as long as this object. Changing texts later, or copying the object,
    // would leave ptrs pointing at the wrong buffers.
    explicit ToolTypes(std::vector<std::string> t) : texts(std::move(t))
    {
        for (std::string &s : texts)
            ptrs.push_back(s.data());
        ptrs.push_back(nullptr);
    }
    std::vector<std::string> texts;
    std::vector<STRPTR> ptrs;
};

} // namespace

TEST(PutNewToolType, ReplacesTheOldFormInPlaceOrAppends)
{
    struct Case {
        std::vector<std::string> before;
        const char *name;
        bool on;
        std::vector<std::string> after; // empty: nothing to change (NULL)
    } cases[] = {
        {{"DONOTWAIT", "(HLIST)", "TOOLPRI=0"}, "HLIST", true, {"DONOTWAIT", "HLIST", "TOOLPRI=0"}},
        {{"DONOTWAIT", "HLIST", "TOOLPRI=0"}, "HLIST", false, {"DONOTWAIT", "(HLIST)", "TOOLPRI=0"}},
        {{"DONOTWAIT"}, "HTBAR", true, {"DONOTWAIT", "HTBAR"}},
        {{}, "HTBAR", false, {"(HTBAR)"}},
        {{"hlist"}, "HLIST", true, {}},                         // already on (names match in any case)
        {{"(HLIST)"}, "HLIST", false, {}},                      // already off
        {{"HLIST=yes", "X"}, "HLIST", false, {"(HLIST)", "X"}}, // a value is replaced with the entry
    };
    for (const Case &c : cases) {
        ToolTypes tt(c.before);
        STRPTR *result = putNewToolType(tt.ptrs.data(), c.name, c.on ? TRUE : FALSE);
        // No case here expects an empty array as its result, so an empty list is free to stand for
        // NULL.
        if (c.after.empty()) {
            EXPECT_EQ(result, nullptr) << c.name;
        } else {
            ASSERT_NE(result, nullptr);
            ASSERT_NE(result, toolTypesNoMemory());
            EXPECT_EQ(strings(result), c.after) << c.name;
        }
        freeToolTypes(result);
    }
}

TEST(PutNewToolType, AllSixAppendedThenASecondSaveChangesNothing)
{
    ToolTypes none({});
    STRPTR *current = none.ptrs.data();
    std::vector<STRPTR *> made;
    // In the order of switchNames: on gives the bare name and off the name in parentheses, so the
    // second state makes "(CREATEICON)".
    const bool states[6] = {true, false, true, false, false, true};
    for (int i = 0; i < 6; ++i) {
        STRPTR *next = putNewToolType(current, switchNames[i], states[i] ? TRUE : FALSE);
        ASSERT_NE(next, nullptr);
        // Each array is the input of the next call and the last one is read again below, so they
        // are freed together at the end.
        made.push_back(next);
        current = next;
    }
    EXPECT_EQ(strings(current), (std::vector<std::string>{"NOFXFONT", "(CREATEICON)", "HLIST", "(HTBAR)",
                                                          "(HINFOBAR)", "CONVERTTABS"}));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(putNewToolType(current, switchNames[i], states[i] ? TRUE : FALSE), nullptr);
    for (STRPTR *m : made)
        freeToolTypes(m);
}

TEST(PutNewToolType, RunningOutOfMemoryGivesTheMarkAndLeaksNothing)
{
    ToolTypes tt({"A", "B", "(HLIST)"});
    for (int failAt = 0; failAt < 7; ++failAt) {
        // Static, because a lambda without captures can still reach it. It is set anew for each
        // round on the next line.
        static int left;
        left = failAt;
        // Lets failAt allocations through and refuses the rest: with failAt 2 both forms of the
        // name are made and the array itself fails. The whole job takes six, so the round with 6
        // is the one that succeeds.
        setToolTypeAlloc([](std::size_t n) -> void * { return left-- > 0 ? std::calloc(1, n) : nullptr; });
        STRPTR *r = putNewToolType(tt.ptrs.data(), "HLIST", TRUE);
        setToolTypeAlloc(nullptr);
        if (failAt < 6) // two forms, the array, three copies
            EXPECT_EQ(r, toolTypesNoMemory()) << failAt;
        else
            EXPECT_EQ(strings(r), (std::vector<std::string>{"A", "B", "HLIST"}));
        // In the first six rounds this is handed the mark, not an array.
        freeToolTypes(r);
    }
}

class ReadArguments : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("qx-args-" + std::to_string(::getpid()));
        fs::create_directories(dir / "prog");
        fs::create_directories(dir / "texts");
        setenv("QUILLAX_PROGDIR", (dir / "prog").c_str(), 1);
    }
    // The message and the argument string are global to the process, so a test that left them set
    // would feed its input to the next one.
    void TearDown() override
    {
        _WBenchMsg = nullptr;
        SetArgStr("");
        fs::remove_all(dir);
    }
    fs::path dir;
};

TEST_F(ReadArguments, ShellSwitchesAndFilesMadeAbsolute)
{
    // Switches stand between the files on purpose. The quotes keep "b c.txt" one name, and the
    // path that is already absolute must come back unchanged.
    SetArgStr("CONVERTTABS a.txt HLIST \"b c.txt\" /abs/d.txt\n");
    StartArgs args{};
    EXPECT_EQ(readArguments(&args), 0);
    const std::string here = fs::current_path().string();
    EXPECT_EQ(strings(args.files),
              (std::vector<std::string>{here + "/a.txt", here + "/b c.txt", "/abs/d.txt"}));
    EXPECT_EQ(args.convertTabs, 1) << "the last switch slot is read";
    EXPECT_EQ(args.hideList, 1);
    EXPECT_EQ(args.noFixedFont + args.createIcon + args.hideToolBar + args.hideInfoBar, 0);
    freeArguments(&args);
    EXPECT_EQ(args.files, nullptr);
}

TEST_F(ReadArguments, UnreadableShellArgumentsGiveTen)
{
    // The switch takes no value, so giving it one makes the whole line unreadable.
    SetArgStr("NOFXFONT=yes\n");
    StartArgs args{};
    EXPECT_EQ(readArguments(&args), 10);
    EXPECT_EQ(args.files, nullptr);
}

TEST_F(ReadArguments, WorkbenchIconsInOrderAndTheProgramIconsToolTypes)
{
    for (const char *f : {"one.txt", "two.txt", "three.txt"})
        std::ofstream(dir / "texts" / f) << f;
    std::ofstream(dir / "prog" / "Quillax_MOS") << "";
    DiskObject *icon = GetDefDiskObject(WBTOOL);
    ASSERT_NE(icon, nullptr);
    char hlist[] = "HLIST", off[] = "(HTBAR)", other[] = "DONOTWAIT";
    STRPTR tts[] = {other, hlist, off, nullptr};
    icon->do_ToolTypes = tts;
    std::string iconPath = (dir / "prog" / "Quillax_MOS").string();
    ASSERT_TRUE(PutDiskObject(iconPath.c_str(), icon));
    // The tool types are a local array here, which is not the icon's to free.
    icon->do_ToolTypes = nullptr;
    FreeDiskObject(icon);

    // The files are passed as three, one, two, which is neither the order they were made in nor
    // the alphabetical one, so only the order of the message can give the expected list.
    std::string one = (dir / "texts" / "one.txt").string(), two = (dir / "texts" / "two.txt").string(),
                three = (dir / "texts" / "three.txt").string();
    std::string exe = (dir / "prog" / "Quillax_MOS").string();
    const char *argv[] = {exe.c_str(), "--wb", three.c_str(), one.c_str(), two.c_str()};
    StartupInfo *info = CreateStartupInfo(5, argv);
    ASSERT_NE(info, nullptr);
    ASSERT_NE(info->si_WBench, nullptr);
    // Setting this message is what makes readArguments take the Workbench way instead of reading
    // the argument string.
    _WBenchMsg = info->si_WBench;

    StartArgs args{};
    EXPECT_EQ(readArguments(&args), 0);
    EXPECT_EQ(strings(args.files), (std::vector<std::string>{three, one, two}));
    EXPECT_EQ(args.hideList, 1);
    EXPECT_EQ(args.hideToolBar, 0) << "a switch in parentheses is off";
    freeArguments(&args);
    DeleteStartupInfo(info);
}

// A drawer path of exactly the given length, made of nested drawers under base.
fs::path drawerOfLength(const fs::path &base, std::size_t length)
{
    // The path grows by parts of up to 200 bytes, because one file name may usually not exceed
    // 255. The base has to be shorter than the wanted length, otherwise the loop adds nothing.
    std::string p = base.string();
    while (p.size() < length) {
        std::size_t part = std::min<std::size_t>(200, length - p.size() - 1);
        // Example: at 2045 bytes with 2046 wanted, only the "/" would fit. Dropping one byte gives
        // 2044, and "/d" then brings it to exactly 2046.
        if (part == 0) { // one byte short of "/" and a name: the last part gives one up
            p.pop_back();
            part = 1;
        }
        p += "/" + std::string(part, 'd');
    }
    fs::create_directories(p);
    return p;
}

// The full path's buffer holds the name and 2048 bytes: a drawer name of up to 2046 bytes
// fits with "/", the name and the NUL; a longer one leaves the file out instead of cutting it.
TEST_F(ReadArguments, WorkbenchPathTooLongForItsBufferIsLeftOut)
{
    std::ofstream(dir / "prog" / "Quillax_MOS") << "";
    std::ofstream(dir / "texts" / "short.txt") << "s";
    std::string shortFile = (dir / "texts" / "short.txt").string();
    // The name "long.txt" has 8 bytes, so the buffer has 2056. A drawer of 2046 needs 2046 + 1 + 8
    // + 1 = 2056 and just fits; one of 2047 needs 2057.
    struct Case {
        std::size_t drawerLength;
        bool kept;
    } cases[] = {{2046, true}, {2047, false}, {2300, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.drawerLength);
        fs::path drawer = drawerOfLength(dir / "deep", c.drawerLength);
        ASSERT_EQ(drawer.string().size(), c.drawerLength);
        std::string longFile = (drawer / "long.txt").string();
        std::ofstream(longFile) << "l";
        std::string exe = (dir / "prog" / "Quillax_MOS").string();
        const char *argv[] = {exe.c_str(), "--wb", longFile.c_str(), shortFile.c_str()};
        StartupInfo *info = CreateStartupInfo(4, argv);
        ASSERT_NE(info, nullptr);
        // The program itself counts as the first argument, followed by the two files.
        ASSERT_EQ(info->si_WBench->sm_NumArgs, 3);
        _WBenchMsg = info->si_WBench;

        StartArgs args{};
        EXPECT_EQ(readArguments(&args), 0);
        // The short file comes after the long one and is expected in each round, so leaving a file
        // out must not end the reading of the rest.
        std::vector<std::string> expected{shortFile};
        if (c.kept)
            expected.insert(expected.begin(), longFile);
        EXPECT_EQ(strings(args.files), expected);
        freeArguments(&args);
        DeleteStartupInfo(info);
        // The message belonged to the info just deleted, so the pointer must not stay behind for
        // the next round.
        _WBenchMsg = nullptr;
        fs::remove_all(dir / "deep");
    }
}
