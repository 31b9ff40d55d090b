// Starts the real executables and checks what a user sees: exit codes, the Shell dialogue
// and the start-up messages (answered by the scripted responder).
#include "support/process.h"
#include "support/sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{

// Starts the built programs as child processes in a sandbox made anew for each test and judges
// them from outside, by exit code, standard output and standard error. A test first gets its
// variables from env(), which can also plant a file of faked platform answers, and changes them
// where the case needs it. Runs expected to end by themselves go through runChild; runs expected
// to stay up go through runUntilUp, which waits for a socket under root / "run" and then
// interrupts the program. A start-up message is recognised by its "requester:" line on standard
// error, so a start without messages is one where that word is missing.
class Startup : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        box = std::make_unique<Sandbox>(std::string("e2e-") +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
        root = box->root();
    }
    void TearDown() override { box.reset(); }

    // With an empty `fake` the variable is not set at all, so a file planted by an earlier call in
    // the same test has no effect on this run. A non-empty one replaces the earlier file.
    std::map<std::string, std::string> env(const std::string &fake = "")
    {
        std::map<std::string, std::string> e = box->env();
        // insert() leaves a key alone that the sandbox has already set; tests that must override a
        // value assign with [] instead.
        e.insert({{"LANG", "C.UTF-8"}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}});
        if (!fake.empty()) {
            // The temporary stream closes at the end of this statement, so the text is in the file
            // before any program is started with it.
            std::ofstream(root / "fake") << fake;
            e["QUILLAX_FAKE_PLATFORM"] = (root / "fake").string();
        }
        return e;
    }

    // Starts the program, waits until it is up (its public port exists), and ends it with
    // Ctrl-C as a user in a terminal would.
    ChildResult runUntilUp(const std::string &exe, const std::vector<std::string> &args,
                           const std::map<std::string, std::string> &e)
    {
        Child c(exe, args, e);
        bool up = false;
        // 400 rounds of 50 ms give the program about 20 s; one that ends early stops the wait at
        // once.
        for (int i = 0; i < 400 && !up && c.running(); ++i) {
            for (const auto &entry : fs::directory_iterator(root / "run"))
                up = up || entry.is_socket();
            std::this_thread::sleep_for(50ms);
        }
        // EXPECT, as ASSERT cannot be used in a function that returns a value; the child is
        // interrupted and its result collected even after a failure here.
        EXPECT_TRUE(up) << exe << " did not come up";
        // Asked again because the socket may have been seen from a program that has ended since.
        EXPECT_TRUE(c.running()) << exe << " runs its input loop";
        c.interrupt();
        return c.finish();
    }

    std::unique_ptr<Sandbox> box;
    fs::path root;
};

// The search goes on one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
int countOf(const std::string &text, const std::string &needle)
{
    int n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

} // namespace

TEST_F(Startup, EachBuildStartsAndEndsCleanly)
{
    for (const char *exe : {QX_EXE_MOS, QX_EXE_OS4, QX_EXE_AROS}) {
        ChildResult r = runUntilUp(exe, {}, env());
        EXPECT_EQ(r.exitCode, 0) << exe << "\n" << r.err;
        EXPECT_EQ(r.err.find("requester:"), std::string::npos) << exe << "\n" << r.err;
        EXPECT_TRUE(fs::is_directory(root / "progdir" / "profiles")) << "a missing profiles drawer is made";
    }
}

namespace
{

// Processor time the process has used so far, in clock ticks.
long cpuTicks(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The last ')' is the one that closes the name, since the name may itself contain brackets.
    const std::size_t close = stat.rfind(')'); // the name may hold blanks
    // A process that is gone leaves nothing to read, and the answer is -1.
    if (close == std::string::npos)
        return -1;
    // Skipping ") " puts the stream at the third field of the line, which is why the count below
    // starts at 3; user time is field 14 and system time field 15.
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stol(field);
        if (i == 15)
            stime = std::stol(field);
    }
    return utime + stime;
}

} // namespace

TEST_F(Startup, AnIdleProgramWithRecentFilesUsesNoProcessor)
{
    // Reading the recent-files file must not look like a change of it to the watch on it.
    std::ofstream(root / "progdir" / "recents.cfg") << (root / "a.txt").string() << "\n"
                                                    << (root / "b.txt").string() << "\n";
    Child c(QX_EXE_MOS, {}, env());
    // The same wait as in runUntilUp, written out because the program must live on here to be
    // measured.
    bool up = false;
    for (int i = 0; i < 400 && !up && c.running(); ++i) {
        for (const auto &entry : fs::directory_iterator(root / "run"))
            up = up || entry.is_socket();
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(up) << "the program did not come up";
    // Once its start is over, some two seconds pass with (nearly) nothing done; a busy machine
    // may stretch the start, never the idle time.
    const long hz = ::sysconf(_SC_CLK_TCK);
    // -1 stands for "nothing measured yet"; the first window replaces it whatever its value.
    long quietest = -1;
    // Up to eight windows of two seconds, of which the quietest counts: work left over from the
    // start spoils only the windows it falls in.
    for (int window = 0; window < 8 && c.running(); ++window) {
        const long before = cpuTicks(c.pid());
        std::this_thread::sleep_for(2s);
        const long used = cpuTicks(c.pid()) - before;
        quietest = quietest < 0 ? used : std::min(quietest, used);
        // With 100 ticks a second, 2 ticks give 100 and pass, 3 give 150 and call for another
        // window.
        if (used * 50 <= hz) // 20 ms in two seconds: 1 % of a processor
            break;
    }
    EXPECT_LE(quietest * 50, hz) << "the idle program used " << quietest * 1000 / hz << " ms in two seconds";
    c.interrupt();
    EXPECT_EQ(c.finish().exitCode, 0);
}

TEST_F(Startup, QuestionMarkShowsTemplateThenExtendedHelp)
{
    Child c(QX_EXE_MOS, {"?"}, env());
    // The closing ": " is the prompt; --help prints the same template with a line end instead.
    const std::string tmpl = "FILES/M,NOFXFONT/S,CREATEICON/S,HLIST/S,HTBAR/S,HINFOBAR/S,CONVERTTABS/S: ";
    ASSERT_TRUE(c.waitForOutput(tmpl, 20s));
    // Without this pause the check below could see a program that is still alive only because it
    // has not got round to ending.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(c.running()) << "the template waits for an answer";
    c.write("?\n");
    ASSERT_TRUE(c.waitForOutput("Welcome to Quillax", 20s));
    c.write("HLIST\n");
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(c.running()) << "with its answer it starts";
    c.interrupt();
    ChildResult r = c.finish();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Once for the "?" on the command line and once more after the "?" typed as an answer.
    EXPECT_EQ(countOf(r.out, tmpl), 2) << r.out;
}

// Compared with the whole of standard error, so one extra line from Qt or the program fails the
// test.
const std::string noDisplayLine =
    "Quillax: no usable display. Set DISPLAY (or WAYLAND_DISPLAY) to a display you may use.\n";

TEST_F(Startup, NoDisplayEndsWithTenAndShowsNothing)
{
    auto e = env();
    e["DISPLAY"] = "";
    e["WAYLAND_DISPLAY"] = "";
    e["QT_QPA_PLATFORM"] = "";
    ChildResult r = runChild(QX_EXE_MOS, {}, e);
    EXPECT_EQ(r.exitCode, 10);
    EXPECT_EQ(r.err, noDisplayLine) << "one line says why";
}

TEST_F(Startup, ADisplayThatRefusesUsIsNoDisplay)
{
    // The X server of this test is there, but without its authority cookie it refuses us.
    auto e = env();
    // DISPLAY stays as env() gave it; only the cookie file is pointed at a path where nothing
    // exists.
    e["XAUTHORITY"] = (root / "no-such-cookie").string();
    e["QT_QPA_PLATFORM"] = "";
    ChildResult r = runChild(QX_EXE_MOS, {"a.txt"}, e);
    EXPECT_EQ(r.exitCode, 10) << "not aborted by Qt\n" << r.err;
    EXPECT_EQ(r.err, noDisplayLine);
}

TEST_F(Startup, HelpPrintsTheShellHelpAndEndsWithZero)
{
    auto e = env();
    e["DISPLAY"] = ""; // a terminal without a display is where one asks
    e["WAYLAND_DISPLAY"] = "";
    e["QT_QPA_PLATFORM"] = "";
    // The option must work alone and also after a file name.
    for (const std::vector<std::string> &args : {std::vector<std::string>{"--help"}, {"a.txt", "--help"}}) {
        ChildResult r = runChild(QX_EXE_MOS, args, e);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // rfind with position 0 can match only at the very start, so this asks whether the output
        // begins with the template.
        EXPECT_EQ(
            r.out.rfind("FILES/M,NOFXFONT/S,CREATEICON/S,HLIST/S,HTBAR/S,HINFOBAR/S,CONVERTTABS/S\n", 0), 0u)
            << r.out;
        EXPECT_NE(r.out.find("Welcome to Quillax"), std::string::npos) << r.out;
        EXPECT_TRUE(r.err.empty()) << r.err;
    }
}

TEST_F(Startup, UnreadableArgumentsPrintTheFaultAndEndWithTen)
{
    // `args` needs at least one entry, as args[0] labels the failures. The first case gives a
    // value to a switch, the second a keyword with nothing after it.
    struct Case {
        std::vector<std::string> args;
        const char *fault; // the whole output: the DOS fault text without a header
    } cases[] = {
        {{"NOFXFONT=yes"}, "wrong number of arguments\n"},
        {{"FILES"}, "keyword needs an argument\n"},
    };
    for (const Case &c : cases) {
        ChildResult r = runChild(QX_EXE_MOS, c.args, env());
        EXPECT_EQ(r.exitCode, 10) << c.args[0];
        EXPECT_EQ(r.out, c.fault) << c.args[0];
        EXPECT_EQ(r.err.find("requester:"), std::string::npos) << "no window: " << r.err;
    }
}

TEST_F(Startup, FallbackCopyOfAnOldLibraryIsUsed)
{
    // The first line alone makes the start fail, as the table in StartupFailuresShowTheirMessage
    // shows; the second line, a 5.14 copy under PROGDIR:, is what lets it succeed.
    ChildResult r = runUntilUp(QX_EXE_MOS, {}, env("uni.library 5.13\nPROGDIR:Libs/MOS/uni.library 5.14\n"));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("requester:"), std::string::npos) << r.err;
}

TEST_F(Startup, StartupFailuresShowTheirMessage)
{
    // In `expected`, "\\n" is a backslash and an n, because the message is reported on a single
    // line. An empty `fake` runs without faked answers, so that case fails through the missing
    // images drawer alone.
    struct Case {
        const char *fake;
        bool removeImages;
        const char *expected;
    } cases[] = {
        {"TheBar.mcc 26.4\n", false,
         "requester: Quillax Error | Cannot open TheBar.mcc of version 26.5 or better.\\nPlease upgrade your "
         "system..."},
        {"", true, "requester: Quillax Error | Cannot create Quillax directories."},
        {"locale.library missing\n", false,
         "requester: Quillax Error | Cannot open locale.library\\nof version 39 or better."},
        {"uni.library 5.13\n", false, "requester: Quillax Error | Cannot open uni.library 5.14+"},
        {"class 16 fails\n", false, "requester: Quillax Error | Cannot create MGroup class..."},
        {"NListtree.mcc missing\n", false, "Cannot open NListtree.mcc of version 18.29 or better."},
    };
    // The cases share one sandbox, so the drawer removed by one case has to be put back for those
    // after it, or they would stop at the wrong message.
    for (const Case &c : cases) {
        if (c.removeImages)
            fs::remove_all(root / "progdir" / "images");
        else
            fs::create_directories(root / "progdir" / "images");
        ChildResult r = runChild(QX_EXE_MOS, {}, env(c.fake));
        EXPECT_EQ(r.exitCode, 10) << c.fake;
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << c.fake << "\n" << r.err;
        EXPECT_EQ(countOf(r.err, "requester:"), 1) << c.fake << "\n" << r.err;
    }
}

TEST_F(Startup, GarbageCatalogFallsBackToBuiltInTexts)
{
    fs::create_directories(root / "progdir" / "Catalogs" / "deutsch");
    // The length after FORM claims some two thousand million bytes where eight follow.
    std::ofstream(root / "progdir" / "Catalogs" / "deutsch" / "Quillax.catalog")
        << std::string("FORM\x7f\x7f\x7f\x7f") + "CTLGjunk";
    // The old TheBar.mcc forces a message, whose English wording shows that the catalog was not
    // used.
    auto e = env("TheBar.mcc 26.4\n");
    e["LANG"] = "de_DE.UTF-8";
    ChildResult r = runChild(QX_EXE_MOS, {}, e);
    EXPECT_EQ(r.exitCode, 10);
    EXPECT_NE(r.err.find("Cannot open TheBar.mcc of version 26.5"), std::string::npos) << r.err;
}

namespace
{

// Highest byte first: 258 becomes the bytes 0, 0, 1, 2. Zero bytes are kept, as the string is
// built from four characters and not from a C string.
std::string be32(std::uint32_t v)
{
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// The length field leaves out the padding: 3 bytes of data are stored with length 3 and one zero
// byte after them, 12 bytes in all.
std::string iffChunk(const std::string &id, const std::string &data)
{
    return id + be32(std::uint32_t(data.size())) + data + std::string(data.size() & 1, '\0');
}

// A catalog that parses, with the given strings.
std::string catalogOf(const std::map<std::uint32_t, std::string> &strings)
{
    // Each text is filled up to a multiple of four. The negated size is unsigned and wraps, so 5
    // bytes get 3 zeros and 4 bytes get none.
    std::string strs;
    for (const auto &[id, text] : strings)
        strs += be32(id) + be32(std::uint32_t(text.size())) + text + std::string(-text.size() % 4, '\0');
    // The lengths 40 and 8 are spelled out to take in the zero bytes at the end, where a plain C
    // string would stop; they must change with the texts.
    std::string body = "CTLG" +
                       iffChunk("FVER", std::string("$VER: Quillax.catalog 1.0 (01.01.2026)\0", 40)) +
                       iffChunk("LANG", std::string("deutsch\0", 8)) + iffChunk("STRS", strs);
    return "FORM" + be32(std::uint32_t(body.size())) + body;
}

} // namespace

// Translations are outside input: a conversion asking for gigabytes, a title with a conversion
// of its own, a menu string cut to its key and an empty label still start the program, and a
// message whose translation does not fit is shown in English.
TEST_F(Startup, HostileCatalogStringsAreNotTakenAsTheyStand)
{
    fs::create_directories(root / "progdir" / "Catalogs" / "deutsch");
    std::ofstream(root / "progdir" / "Catalogs" / "deutsch" / "Quillax.catalog", std::ios::binary)
        << catalogOf({{0, "Quillax-Fehler %n%s"},
                      {35, "%2000000000s %ld.%ld"},
                      {66, "P"},
                      {67, "N"},
                      {68, std::string("O\0", 2)},
                      {315, "%.2000000000ld %s"}});
    auto e = env("TheBar.mcc 26.4\n");
    e["LANG"] = "de_DE.UTF-8";
    ChildResult r = runChild(QX_EXE_MOS, {}, e);
    EXPECT_EQ(r.exitCode, 10);
    // The translated title appears with its %n%s untouched, while the text beside it is the
    // English one.
    EXPECT_NE(
        r.err.find("requester: Quillax-Fehler %n%s | Cannot open TheBar.mcc of version 26.5 or better."),
        std::string::npos)
        << r.err;
    EXPECT_EQ(countOf(r.err, "requester:"), 1) << r.err;

    // Without the faked library the start goes past the message, so that the menu strings and
    // labels of the same catalog come into use.
    e = env();
    e["LANG"] = "de_DE.UTF-8";
    r = runUntilUp(QX_EXE_MOS, {}, e);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("requester:"), std::string::npos) << r.err;
}

// A file whose full path does not fit the start-up buffer is left out, not opened cut short;
// the other files and the start go on.
TEST_F(Startup, DesktopStartWithAPathTooLongForItsBuffer)
{
    fs::path exe = root / "progdir" / "Quillax_MOS";
    fs::copy_file(QX_EXE_MOS, exe);
    fs::path deep = root;
    // Each round adds 201 characters, so the path ends between 2300 and 2500, made of names short
    // enough for the file system.
    while (deep.string().size() < 2300)
        deep /= std::string(200, 'd');
    fs::create_directories(deep);
    std::ofstream(deep / "long.txt") << "text";
    std::ofstream(root / "doc.txt") << "text";
    // The long path comes first, so the start has to get past it to reach doc.txt.
    ChildResult r =
        runUntilUp(exe.string(), {"--wb", (deep / "long.txt").string(), (root / "doc.txt").string()}, env());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("requester:"), std::string::npos) << r.err;
}

TEST_F(Startup, DesktopStartWithADamagedProgramIconStillStarts)
{
    // The program icon is looked for beside the program, under the program's own name.
    fs::path exe = root / "progdir" / "Quillax_MOS";
    // A copy is started so that the damaged icon can lie beside it in the sandbox, away from the
    // build's own program.
    fs::copy_file(QX_EXE_MOS, exe);
    std::ofstream(root / "progdir" / "Quillax_MOS.info") << "QUILLAX-ICON 1\nTYPE WBNONSENSE\n\x01\x02";
    std::ofstream(root / "doc.txt") << "text";
    ChildResult r = runUntilUp(exe.string(), {"--wb", (root / "doc.txt").string()}, env());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("requester:"), std::string::npos) << r.err;
}

// Only reads the program files, so it needs neither the fixture nor a display.
TEST(ProgramFile, CarriesItsVersionLineAndStackCookie)
{
    for (const char *exe : {QX_EXE_MOS, QX_EXE_OS4, QX_EXE_AROS}) {
        std::ifstream in(exe, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The length 33 covers the zero byte before the text, its 31 characters and the zero byte
        // that ends it; without it the string would be empty and found in any file.
        EXPECT_NE(bytes.find(std::string("\0$VER: Quillax 0.83 (29.07.2012)", 33)), std::string::npos) << exe;
        EXPECT_NE(bytes.find("$STACK:85536\n"), std::string::npos) << exe;
    }
}
