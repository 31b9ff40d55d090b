// Assigns, DOS names to POSIX paths, and the name helpers.
#include "dos/dostest.h"
#include "system/system.h"

#include <cstring>
#include <vector>

using namespace dostest;

// Checks how dosPathToPosix turns assigns and relative names into POSIX paths, and how AddPart,
// FilePart and PathPart join and split names. The path cases work in the scratch drawer set up by
// DosTest and change state shared by the whole process, such as environment variables, the program
// drawer, the chosen system and the current directory. Such state is set before the first
// translation that depends on it. The helper cases need only strings and no fixture.
class PathsTest : public DosTest
{
};

// An assign is the part before the first ':' and matches in any case, as "progdir:" and "Env:a"
// show. The ENV: path has the MOS folder in it, so this relies on MOS being the current system.
TEST_F(PathsTest, AssignsAtTheStartOfANameOnly)
{
    char cwdBuf[4096];
    // The unknown "Work:" name is taken as relative, so the expected path is built on the
    // directory the process runs in.
    std::string cwd = ::getcwd(cwdBuf, sizeof cwdBuf);
    struct Case {
        std::string name, expected;
    } cases[] = {
        {"PROGDIR:images", path("prog/images")},
        {"progdir:", path("prog")},
        {"ENVARC:Quillax/x.prefs", path("envarc/Quillax/x.prefs")},
        {"Env:a", path("run/quillax/env/MOS/a")},
        {"T:x", path("run/quillax/tmp/x")},
        {"RAM:x", path("run/quillax/tmp/x")},
        {"/abs/PROGDIR:x", "/abs/PROGDIR:x"},            // ':' elsewhere is ordinary
        {"Work:texts/a.txt", cwd + "/Work:texts/a.txt"}, // not one of ours: a relative name
    };
    for (const auto &c : cases) {
        auto got = dosPathToPosix(c.name);
        ASSERT_TRUE(got) << c.name;
        EXPECT_EQ(*got, c.expected) << c.name;
    }
    struct stat st;
    // T: and RAM: share this drawer, and after the translations it must exist and be open to its
    // owner only. The mask drops the file type bits from the mode.
    ASSERT_EQ(::stat(path("run/quillax/tmp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(PathsTest, RelativeNamesFollowTheTaskCurrentDirectory)
{
    ::mkdir(path("d").c_str(), 0755);
    BPTR lock = Lock(path("d").c_str(), SHARED_LOCK);
    ASSERT_NE(lock, 0u);
    // Hands back the previous lock, which has to be put back before the new one is unlocked;
    // otherwise the task would be left with a released lock as its current directory.
    BPTR old = CurrentDir(lock);
    EXPECT_EQ(*dosPathToPosix("x.txt"), path("d/x.txt"));
    CurrentDir(old);
    UnLock(lock);
}

TEST_F(PathsTest, ProgDirOverrideAndSetProgDir)
{
    ::unsetenv("QUILLAX_PROGDIR");
    // With the environment variable removed above, the drawer given here decides PROGDIR:. Passing
    // null afterwards withdraws it again.
    SetProgDir(path("other").c_str());
    EXPECT_EQ(*dosPathToPosix("PROGDIR:a"), path("other/a"));
    SetProgDir(nullptr);
    // Without either, the drawer of the running executable.
    char exe[4096] = {};
    // readlink adds no NUL, so the zeroed buffer and the one byte held back keep the text
    // terminated.
    ASSERT_GT(::readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    std::string dir(exe);
    // Cuts before the last slash, so "/x/bin/prog" becomes "/x/bin", with no slash at the end, as
    // a bare PROGDIR: gives it.
    dir.resize(dir.rfind('/'));
    EXPECT_EQ(*dosPathToPosix("PROGDIR:"), dir);
}

TEST_F(PathsTest, EnvIsFilledFromEnvArcOnceAndKeepsItsOwnValues)
{
    ::mkdir(path("envarc").c_str(), 0700);
    ::mkdir(path("envarc/Sub").c_str(), 0700);
    writeFile(path("envarc/a"), "from envarc");
    writeFile(path("envarc/Sub/b"), "nested");
    writeFile(path("envarc/kept"), "archived");
    ::mkdir(path("env").c_str(), 0700);
    // Present in both places with different text, to show that the copy does not overwrite what
    // ENV: already holds.
    writeFile(path("env/kept"), "current");
    ::setenv("QUILLAX_ENV", path("env").c_str(), 1);

    // The first use of ENV: makes the copy, so the files and QUILLAX_ENV have to be in place
    // before this line.
    ASSERT_TRUE(dosPathToPosix("ENV:a"));
    EXPECT_EQ(readFile(path("env/a")), "from envarc");
    EXPECT_EQ(readFile(path("env/Sub/b")), "nested");
    EXPECT_EQ(readFile(path("env/kept")), "current");

    // Later changes to ENVARC: stay there until the next boot.
    writeFile(path("envarc/late"), "x");
    // A translation succeeds for a file that does not exist; what matters is that this second use
    // copies nothing more.
    ASSERT_TRUE(dosPathToPosix("ENV:late"));
    EXPECT_FALSE(exists(path("env/late")));
}

// The builds store their settings differently (byte order, chunks): each has ENV: and ENVARC: of
// its own, and a file one build saved never reaches another.
TEST_F(PathsTest, EachBuildHasItsOwnEnvAndEnvArc)
{
    ::unsetenv("QUILLAX_ENVARC");
    ::setenv("XDG_CONFIG_HOME", path("config").c_str(), 1);
    ::mkdir(path("config").c_str(), 0700);
    ::mkdir(path("config/quillax").c_str(), 0700);
    ::mkdir(path("config/quillax/AROS").c_str(), 0700);
    // Only the AROS folder gets a file, so the other two systems must find nothing under either
    // assign.
    writeFile(path("config/quillax/AROS/quillax.prefs"), "little-endian");
    const struct {
        System system;
        const char *folder;
        bool seesTheFile;
    } builds[] = {{System::MOS, "MOS", false}, {System::OS4, "OS4", false}, {System::AROS, "AROS", true}};
    for (const auto &b : builds) {
        SCOPED_TRACE(b.folder);
        // Switches the system within one process, so both assigns have to follow it at once and
        // not keep an earlier folder.
        setSystem(b.system);
        EXPECT_EQ(dosPathToPosix("ENVARC:quillax.prefs"),
                  path("config/quillax/" + std::string(b.folder) + "/quillax.prefs"));
        EXPECT_EQ(dosPathToPosix("ENV:quillax.prefs"),
                  path("run/quillax/env/" + std::string(b.folder) + "/quillax.prefs"));
        for (const char *name : {"ENV:quillax.prefs", "ENVARC:quillax.prefs"}) {
            // For AROS the lock on ENV: works although the file was only written to ENVARC:, since
            // that system's ENV: is filled from there.
            const BPTR lock = Lock(name, SHARED_LOCK);
            EXPECT_EQ(lock != 0, b.seesTheFile) << name;
            UnLock(lock);
        }
    }
    // The system is shared by the whole process, and other cases expect the MOS folder.
    setSystem(System::MOS);
    ::unsetenv("XDG_CONFIG_HOME");
}

// A slash is added unless the drawer is empty or ends in '/' or in the ':' of an assign. A file
// that is absolute or starts with an assign replaces the drawer. In "/a:b" the ':' follows a slash
// and is an ordinary character.
TEST(NameHelpers, AddPartJoinsOrReplacesAndNeverCuts)
{
    struct Case {
        const char *dir, *file, *expected;
    } cases[] = {
        {"/a", "b", "/a/b"},
        {"/a/", "b", "/a/b"},
        {"PROGDIR:", "images", "PROGDIR:images"},
        {"PROGDIR:images", "x", "PROGDIR:images/x"},
        {"/a", "/abs/f", "/abs/f"},
        {"/a", "ENV:x", "ENV:x"},
        {"", "b", "b"},
        {"/a", "", "/a"},
        {"/a:b", "c", "/a:b/c"},
    };
    for (const auto &c : cases) {
        char buf[64];
        // AddPart works in place, so each case starts from a fresh copy.
        std::strcpy(buf, c.dir);
        EXPECT_EQ(AddPart(buf, c.file, sizeof buf), DOSTRUE) << c.dir << " + " << c.file;
        EXPECT_STREQ(buf, c.expected);
    }

    char exact[5] = "/a";
    EXPECT_EQ(AddPart(exact, "b", 5), DOSTRUE); // "/a/b" and its NUL fill the buffer
    EXPECT_STREQ(exact, "/a/b");
    char tight[5] = "/a";
    SetIoErr(0);
    // "/a/bc" needs six bytes with its NUL and there are five, so the call fails and leaves the
    // buffer as it was.
    EXPECT_EQ(AddPart(tight, "bc", 5), DOSFALSE);
    EXPECT_EQ(IoErr(), ERROR_LINE_TOO_LONG);
    EXPECT_STREQ(tight, "/a");
}

TEST(NameHelpers, FilePartAndPathPart)
{
    struct Case {
        const char *path, *file, *drawer;
    } cases[] = {
        {"/home/u/texts/a.txt", "a.txt", "/home/u/texts"},
        {"/a.txt", "a.txt", "/"},
        {"PROGDIR:recents.cfg", "recents.cfg", "PROGDIR:"},
        {"PROGDIR:images/x.png", "x.png", "PROGDIR:images"},
        {"/x/a:b", "a:b", "/x"},
        {"name", "name", ""},
        {"dir/", "", "dir"},
    };
    for (const auto &c : cases) {
        EXPECT_STREQ(FilePart(c.path), c.file) << c.path;
        // PathPart points into the same string, so the distance from its start is the length of
        // the drawer: 8 for "PROGDIR:recents.cfg", which keeps the ':', and 0 for a bare name.
        EXPECT_EQ(std::string(c.path, static_cast<std::size_t>(PathPart(c.path) - c.path)), c.drawer)
            << c.path;
    }
}
