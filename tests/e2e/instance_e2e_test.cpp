// Running instances of the real program: a second start, signals, a killed first instance.
#include "support/process.h"
#include "support/sandbox.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{

class Instances : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        box = std::make_unique<Sandbox>(std::string("inst-") +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
        root = box->root();
        fs::create_directories(root / "work");
    }
    void TearDown() override { box.reset(); }

    std::map<std::string, std::string> env() { return box->env(); }

    // The program is up once it shows a window: its port is then served, and it holds no lock.
    static bool waitForWindow(Child &program, std::chrono::milliseconds limit)
    {
        return !windowsOf(program, "", limit).empty();
    }

    // The visible windows of the program whose title matches `name` (a regular expression),
    // waiting for one as long as the program runs and the limit allows.
    static std::string windowsOf(Child &program, const std::string &name, std::chrono::milliseconds limit)
    {
        auto end = std::chrono::steady_clock::now() + limit;
        while (program.running() && std::chrono::steady_clock::now() < end) {
            // --all: xdotool otherwise takes a window of the process or one of the name.
            std::vector<std::string> args = {"search", "--all", "--onlyvisible", "--pid",
                                             std::to_string(program.pid())};
            if (!name.empty())
                args.insert(args.end(), {"--name", name});
            ChildResult r = runChild(QX_XDOTOOL, args, {}, "", 5s);
            if (!r.out.empty())
                return r.out;
            std::this_thread::sleep_for(50ms);
        }
        return {};
    }

    // The program has the per-user lock's file open: it is taking the lock. (Before the program
    // runs, the child may still hold our own descriptor of it.)
    static bool waitForLockTaking(Child &program, std::chrono::milliseconds limit)
    {
        const fs::path proc = "/proc/" + std::to_string(program.pid());
        auto end = std::chrono::steady_clock::now() + limit;
        while (program.running() && std::chrono::steady_clock::now() < end) {
            std::error_code ec;
            const bool runs = fs::equivalent(fs::read_symlink(proc / "exe", ec), QX_EXE_MOS, ec);
            for (const auto &e : fs::directory_iterator(runs ? proc / "fd" : fs::path(), ec))
                if (fs::read_symlink(e.path(), ec).filename() == "ports.lock")
                    return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    int socketCount()
    {
        int n = 0;
        for (const auto &e : fs::directory_iterator(root / "run"))
            n += e.is_socket();
        return n;
    }

    std::unique_ptr<Sandbox> box;
    fs::path root;
};

} // namespace

TEST_F(Instances, SigtermEndsTheProgramCleanly)
{
    for (int sig : {SIGINT, SIGTERM}) {
        Child first(QX_EXE_MOS, {}, env(), (root / "work").string());
        ASSERT_TRUE(waitForWindow(first, testTime(20s)));
        EXPECT_TRUE(first.running());
        ::kill(first.pid(), sig);
        ChildResult r = first.finish(testTime(20s));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(socketCount(), 0) << "no socket is left behind";
    }
}

// A test's Ctrl-C reaches the program only once the program catches it: sent at once after the
// start it would end a program still starting by the signal itself, not by its own way out.
TEST_F(Instances, CtrlCRightAfterTheStartStillEndsTheProgramItsOwnWay)
{
    Child first(QX_EXE_MOS, {}, env(), (root / "work").string());
    first.interrupt();
    EXPECT_TRUE(first.catchesBreaks() || !first.running());
    const ChildResult r = first.finish(testTime(20s));
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST_F(Instances, ASecondStartHandsOverAndEnds)
{
    Child first(QX_EXE_MOS, {}, env(), (root / "work").string());
    ASSERT_TRUE(waitForWindow(first, testTime(20s)));
    auto started = std::chrono::steady_clock::now();
    ChildResult second = runChild(QX_EXE_MOS, {"a.txt"}, env(), "", testTime(20s));
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_LT(std::chrono::steady_clock::now() - started, testTime(10s));
    EXPECT_TRUE(first.running());
    first.interrupt();
    EXPECT_EQ(first.finish(testTime(20s)).exitCode, 0);
}

TEST_F(Instances, AKilledFirstInstanceDoesNotStopTheNextStart)
{
    {
        Child first(QX_EXE_MOS, {}, env(), (root / "work").string());
        ASSERT_TRUE(waitForWindow(first, testTime(20s)));
        ::kill(first.pid(), SIGKILL);
        first.finish(testTime(20s));
    }
    EXPECT_EQ(socketCount(), 1) << "the killed instance left its socket";
    Child next(QX_EXE_MOS, {}, env(), (root / "work").string());
    ASSERT_TRUE(waitForWindow(next, testTime(20s))) << "it became the first instance";
    ChildResult third = runChild(QX_EXE_MOS, {"x.txt"}, env(), "", testTime(20s));
    EXPECT_EQ(third.exitCode, 0) << "and it takes the next start's files";
    next.interrupt();
    EXPECT_EQ(next.finish(testTime(20s)).exitCode, 0);
}

TEST_F(Instances, TwoStartsAtOnceGiveOneInstance)
{
    Child a(QX_EXE_MOS, {}, env(), (root / "work").string());
    Child b(QX_EXE_MOS, {}, env(), (root / "work").string());
    auto end = std::chrono::steady_clock::now() + testTime(20s);
    while (a.running() && b.running() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(50ms);
    EXPECT_NE(a.running(), b.running()) << "exactly one of them keeps running";
    Child &survivor = a.running() ? a : b;
    Child &other = a.running() ? b : a;
    EXPECT_EQ(other.finish(testTime(5s)).exitCode, 0);
    survivor.interrupt();
    EXPECT_EQ(survivor.finish(testTime(20s)).exitCode, 0);
}

TEST_F(Instances, AStoppedFirstInstanceIsNotWaitedForAndTheSecondSaysSo)
{
    Child first(QX_EXE_MOS, {}, env(), (root / "work").string());
    ASSERT_TRUE(waitForWindow(first, testTime(20s)));
    ::kill(first.pid(), SIGSTOP);
    Child second(QX_EXE_MOS, {"a.txt"}, env(), (root / "work").string());
    // The stopped copy holds the second start for the acknowledgement limit (5 s) once it reaches
    // the exchange; all the rest is the second start's own start-up, which a loaded machine may
    // stretch far beyond that (a whole start is given 20 s above, a sanitized one three times that).
    const bool said = second.waitForError("did not answer in time", testTime(20s) + testTime(20s) + 5s);
    const bool runs = second.running();
    second.interrupt();
    const ChildResult r = second.finish(testTime(20s));
    EXPECT_TRUE(said) << "the second start said:\n" << r.err;
    EXPECT_TRUE(runs) << "it runs as a full instance";
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ::kill(first.pid(), SIGCONT);
    first.interrupt();
    EXPECT_EQ(first.finish(testTime(20s)).exitCode, 0);
}

TEST_F(Instances, ASocketFolderOthersMayEnterIsReportedOnce)
{
    auto e = env();
    fs::path open = root / "open";
    fs::create_directories(open);
    fs::permissions(open, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    e["QUILLAX_RUNTIME_DIR"] = open.string();
    Child first(QX_EXE_MOS, {}, e, (root / "work").string());
    const std::string said = open.string() + " is not a private folder";
    ASSERT_TRUE(first.waitForError(said, testTime(20s)));
    EXPECT_TRUE(first.running()) << "it runs on, reachable by nobody";
    first.interrupt();
    ChildResult r = first.finish(testTime(20s));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err.find(said), r.err.rfind(said)) << "once:\n" << r.err;
    EXPECT_TRUE(fs::is_empty(open)) << "no socket where others may reach it";
}

TEST_F(Instances, AStartNeverWaitsForeverForAnotherStartsLock)
{
    // Another start took the per-user lock and was stopped before letting it go.
    const int held = ::open((root / "run" / "ports.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        Child start(QX_EXE_MOS, {}, env(), (root / "work").string());
        ASSERT_TRUE(waitForLockTaking(start, testTime(20s)));
        ::kill(start.pid(), sig);
        ChildResult r = start.finish(testTime(10s));
        EXPECT_EQ(r.exitCode, 0) << "it ends at once, as asked\n" << r.err;
    }
    Child start(QX_EXE_MOS, {}, env(), (root / "work").string());
    EXPECT_TRUE(start.waitForError("does not let go", testTime(30s)));
    EXPECT_TRUE(waitForWindow(start, testTime(30s))) << "it goes on without the lock";
    start.interrupt();
    EXPECT_EQ(start.finish(testTime(20s)).exitCode, 0);
    ::close(held);
}

TEST_F(Instances, ASignalWhileARequesterIsUpEndsTheProgram)
{
    auto e = env();
    e["QUILLAX_RESPONDER"] = ""; // the real requesters
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        Child start(QX_EXE_MOS, {(root / "work" / "missing.txt").string()}, e, (root / "work").string());
        ASSERT_FALSE(windowsOf(start, "^Quillax Error$", testTime(30s)).empty())
            << "it says the file is not there";
        ::kill(start.pid(), sig);
        ChildResult r = start.finish(testTime(10s));
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }
}
