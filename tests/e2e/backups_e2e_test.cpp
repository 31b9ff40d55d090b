// Work kept by the timed backups survives a killed program: the real program on a virtual X
// display, backups every minute made sixty times quicker, killed, and started again.
#include "e2e/backupsprogram.h"
#include "support/filebytes.h"
#include "support/process.h"
#include "support/programtest.h"
#include "support/sandbox.h"
#include "support/xdisplay.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{

// The visible windows whose titles match.
std::vector<std::string> visibleWindows(const std::string &title)
{
    const ChildResult r = runChild(QX_XDOTOOL, {"search", "--onlyvisible", "--name", title}, {});
    std::vector<std::string> out;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            out.push_back(line);
    return out;
}

// Waits until `done` holds, as long as the limit allows (the files are written by the program).
template <class Pred> bool waitFor(Pred done, std::chrono::seconds limit = 20s)
{
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
        if (done())
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return done();
}

bool someBackupHolds(const fs::path &drawer, const std::string &text)
{
    for (const fs::path &p : backupsIn(drawer))
        if (readBytes(p) == text)
            return true;
    return false;
}

class Recovery : public BackupsProgramTest
{
  public:
    void SetUp() override { setUpWith({}); }
    void setUpWith(const std::vector<std::string> &options) { setUpBackups("recovery", options); }
    std::unique_ptr<Child> launch()
    {
        auto e = displayEnv();
        e.insert({{"QUILLAX_CODESET", "ISO-8859-15"}, {"QUILLAX_TIME_SCALE", "60"}}); // a backup every second
        return std::make_unique<Child>(QX_EXE_MOS, std::vector<std::string>{}, e);
    }
    void start()
    {
        program = launch();
        mainWindow = visibleWindow(*program, MainTitle);
        ASSERT_FALSE(mainWindow.empty()) << program->finish(5s).err;
    }
    std::string activate(const std::string &title)
    {
        const std::string w = visibleWindow(*program, title);
        if (!w.empty())
            xdotool({"windowactivate", "--sync", w});
        return w;
    }

    std::string mainWindow;
};

TEST_F(Recovery, TypedTextComesBackAfterAKillAndQuitAsksToSaveIt)
{
    const std::string typed = "kept through a crash";
    start();
    xdotool({"windowactivate", "--sync", mainWindow});
    xdotool({"type", "--delay", "30", typed});
    // The first backup that holds the whole text, then the program dies as in a crash.
    bool kept = false;
    for (int i = 0; i < 300 && !kept; ++i) {
        for (const fs::path &p : backupsIn(drawer))
            kept = kept || readBytes(p) == typed;
        if (!kept)
            std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(kept) << "no backup holds the typed text";
    ::kill(program->pid(), SIGKILL);
    program->finish(10s);
    const std::size_t left = backupsIn(drawer).size();
    ASSERT_GE(left, 1u);

    // At the next start the question comes with the main window up; Recover All.
    start();
    const std::string question = activate(MessageTitle);
    ASSERT_FALSE(question.empty()) << "no recovery question: " << program->finish(5s).err;
    EXPECT_FALSE(visibleWindow(*program, MainTitle).empty());
    keys({"r"});
    ASSERT_TRUE(waitUntilHidden(*program, question));

    // Quit asks to save the recovered page, which has no name: Yes asks for one.
    xdotool({"windowactivate", "--sync", mainWindow});
    keys({"ctrl+q"});
    const fs::path saved = box->root() / "saved.txt";
    for (std::size_t page = 0; page < left; ++page) {
        const std::string ask = activate(MessageTitle);
        ASSERT_FALSE(ask.empty()) << "no question for page " << page;
        keys({page == 0 ? "y" : "n"});
        if (page == 0) {
            const std::string save = activate(SaveTitle);
            ASSERT_FALSE(save.empty()) << "Save asks for a name";
            xdotool({"type", "--delay", "30", saved.string()});
            keys({"Return"});
            // After the last page's save the program may already have ended.
            ASSERT_TRUE(waitUntilHidden(*program, save) || !program->running());
        }
    }
    const ChildResult r = program->finish(20s);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readBytes(saved), typed);
    EXPECT_TRUE(backupsIn(drawer).empty()) << "a normal quit removes the backups";
}

// Logout, shutdown or `kill` end the program without the pages' questions: the typed work's
// backup stays, and the next start offers it.
TEST_F(Recovery, ATerminationSignalKeepsTheBackupsForTheNextStart)
{
    const std::string typed = "kept through a logout";
    start();
    xdotool({"windowactivate", "--sync", mainWindow});
    xdotool({"type", "--delay", "30", typed});
    ASSERT_TRUE(waitFor([&] { return someBackupHolds(drawer, typed); })) << "no backup holds the typed text";
    ::kill(program->pid(), SIGTERM);
    const ChildResult ended = program->finish(20s);
    ASSERT_FALSE(ended.timedOut);
    EXPECT_TRUE(someBackupHolds(drawer, typed)) << "the signal removed the backup";

    start();
    const std::string question = activate(MessageTitle);
    ASSERT_FALSE(question.empty()) << "no recovery question: " << program->finish(5s).err;
}

// Two copies (single instance off) started together write files of their own into one drawer;
// the one that quits normally removes only its own.
TEST_F(Recovery, TwoCopiesKeepTheirOwnBackupsAndAQuitRemovesOnlyItsOwn)
{
    TearDown();
    setUpWith({"multi"});
    std::unique_ptr<Child> first = launch();
    const std::string firstWindow = visibleWindow(*first, MainTitle);
    ASSERT_FALSE(firstWindow.empty()) << first->finish(5s).err;
    std::unique_ptr<Child> second = launch();
    std::string secondWindow;
    ASSERT_TRUE(waitFor([&] {
        for (const std::string &w : visibleWindows(MainTitle))
            if (w != firstWindow)
                secondWindow = w;
        return !secondWindow.empty() || !second->running();
    }));
    ASSERT_FALSE(secondWindow.empty()) << second->finish(5s).err;
    xdotool({"windowactivate", "--sync", firstWindow});
    xdotool({"type", "--delay", "30", "first copy"});
    xdotool({"windowactivate", "--sync", secondWindow});
    xdotool({"type", "--delay", "30", "second copy"});
    ASSERT_TRUE(waitFor([&] {
        return someBackupHolds(drawer, "first copy") && someBackupHolds(drawer, "second copy");
    })) << backupsIn(drawer).size()
        << " backups";

    // The first quits as a user does: its page's question answered with No.
    xdotool({"windowactivate", "--sync", firstWindow});
    keys({"ctrl+q"});
    const std::string ask = visibleWindow(*first, MessageTitle);
    ASSERT_FALSE(ask.empty()) << "no question for the changed page";
    xdotool({"windowactivate", "--sync", ask});
    keys({"n"});
    const ChildResult r = first->finish(20s);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(someBackupHolds(drawer, "first copy")) << "a normal quit removes its own backup";
    EXPECT_TRUE(someBackupHolds(drawer, "second copy")) << "the other copy's backup stays";
    EXPECT_TRUE(second->running());
    second->interrupt();
    second->finish(20s);
    EXPECT_TRUE(someBackupHolds(drawer, "second copy")) << "ended by Ctrl-C, its backup stays";
}

} // namespace
