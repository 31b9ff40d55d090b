// Backups left by a run that did not end normally, recovered by the real program on a virtual X
// display and driven by keys: each comes back byte for byte, and a SIGTERM during Recover All
// ends the program at once with every backup kept.
#include "e2e/backupsprogram.h"
#include "support/filebytes.h"
#include "support/process.h"
#include "support/programtest.h"
#include "support/sandbox.h"
#include "support/xdisplay.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace
{

// The same texts in any order, byte for byte.
void expectSameTexts(std::vector<std::string> saved, std::vector<std::string> want)
{
    std::sort(want.begin(), want.end());
    std::sort(saved.begin(), saved.end());
    ASSERT_EQ(saved.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_TRUE(saved[i] == want[i])
            << "page of " << want[i].size() << " bytes saved as " << saved[i].size();
}

// The visible window of this process whose title matches `name`, waiting for it as long as the
// process runs: with two copies on the display a title alone does not say whose it is.
std::string windowOf(Child &program, const std::string &name)
{
    const auto end = Clock::now() + testTime(20s);
    while (program.running() && Clock::now() < end) {
        const ChildResult r = runChild(
            QX_XDOTOOL,
            {"search", "--all", "--onlyvisible", "--pid", std::to_string(program.pid()), "--name", name}, {},
            "", 5s);
        if (const std::size_t eol = r.out.find('\n'); eol != std::string::npos && eol > 0)
            return r.out.substr(0, eol);
        std::this_thread::sleep_for(50ms);
    }
    return {};
}

class RecoveryByKeys : public BackupsProgramTest
{
  public:
    void SetUp() override
    {
        setUpBackups("recovery-keys");
        fs::create_directories(drawer);
    }
    std::map<std::string, std::string> env() const
    {
        auto e = displayEnv();
        e.insert({{"QUILLAX_CODESET", "ISO-8859-15"}});
        return e;
    }
    // Started with backups left in the drawer: the question comes.
    void startToTheQuestion()
    {
        program = std::make_unique<Child>(QX_EXE_MOS, std::vector<std::string>{}, env());
        question = visibleWindow(*program, MessageTitle);
        ASSERT_FALSE(question.empty()) << "no recovery question: " << program->finish(5s).err;
    }
    void recoverAll()
    {
        xdotool({"windowactivate", "--sync", question});
        keys({"r"});
    }
    void startAndRecoverAll()
    {
        startToTheQuestion();
        if (!HasFatalFailure())
            recoverAll();
    }

    // Each page in turn, from the active one: Save As under a new name, then close it (saved, it
    // closes unasked). The bytes of each saved file.
    std::vector<std::string> saveEachPage(std::size_t count)
    {
        std::vector<std::string> saved;
        const std::string main = visibleWindow(*program, MainTitle);
        EXPECT_FALSE(main.empty());
        for (std::size_t i = 0; i < count && !main.empty(); ++i) {
            xdotool({"windowactivate", "--sync", main});
            keys({"ctrl+w"});
            const std::string save = visibleWindow(*program, SaveTitle);
            if (save.empty()) {
                ADD_FAILURE() << "Save As asks for no name";
                break;
            }
            xdotool({"windowactivate", "--sync", save});
            const fs::path out = box->root() / ("saved" + std::to_string(i) + ".txt");
            xdotool({"type", "--delay", "20", out.string()});
            keys({"Return"});
            EXPECT_TRUE(waitUntilHidden(*program, save));
            const auto end = Clock::now() + 60s;
            while (!fs::exists(out) && Clock::now() < end)
                std::this_thread::sleep_for(20ms);
            if (!fs::exists(out)) {
                ADD_FAILURE() << out << " was not written";
                break;
            }
            saved.push_back(readBytes(out));
            if (i + 1 < count) {
                xdotool({"windowactivate", "--sync", main});
                keys({"ctrl+k"});
            }
        }
        return saved;
    }

    std::string question;
};

TEST_F(RecoveryByKeys, EachBackupSavedAsGivesBackItsBytes)
{
    std::string big;
    for (int line = 0; big.size() < 9'000'000; ++line)
        big += "line " + std::to_string(line) + " caf\xE9 \xC3\xA9\n";
    const std::vector<std::string> kept = {big, "\xC3\xA9t\xC3\xA9 looks like UTF-8",
                                           "one\r\ntwo\r\n\r\nend\r\n"};
    for (std::size_t i = 0; i < kept.size(); ++i)
        writeBytes(drawer / ("18.12.2026_14-05-09_" + std::to_string(i) + ".BAK"), kept[i]);

    startAndRecoverAll();
    ASSERT_TRUE(waitUntilHidden(*program, question));
    expectSameTexts(saveEachPage(kept.size()), kept);
    EXPECT_TRUE(program->running()) << "no question was left unanswered";
}

TEST_F(RecoveryByKeys, ASigtermDuringRecoverAllEndsTheProgramAtOnceAndKeepsEveryBackup)
{
    const int count = 2000;
    for (int i = 0; i < count; ++i)
        writeBytes(drawer / ("18.12.2026_14-05-09_" + std::to_string(i) + ".BAK"),
                   "work " + std::to_string(i));
    startAndRecoverAll();
    ASSERT_TRUE(waitUntilHidden(*program, question)) << "Recover All has begun";
    const auto sent = Clock::now();
    ::kill(program->pid(), SIGTERM);
    const ChildResult r = program->finish(60s);
    const auto took = Clock::now() - sent;
    EXPECT_LT(took, 15s) << "ended " << std::chrono::duration_cast<std::chrono::seconds>(took).count()
                         << " s after the signal";
    EXPECT_EQ(backupsIn(drawer).size(), static_cast<std::size_t>(count)) << r.err;
}

// A second copy started while the first still asks about the backups waits for the first, gives
// up on it, runs on its own and quits normally: the backups are not its own, so they stay, and
// Recover All in the first copy then brings every one back.
TEST_F(RecoveryByKeys, ASecondCopyQuittingWhileTheQuestionIsOpenLeavesTheBackupsToTheFirst)
{
    const std::vector<std::string> kept = {"first page\n", "caf\xE9 on the second\r\n", "third"};
    for (std::size_t i = 0; i < kept.size(); ++i)
        writeBytes(drawer / ("18.12.2026_14-05-09_" + std::to_string(i) + ".BAK"), kept[i]);
    startToTheQuestion();

    auto e = env();
    e["QUILLAX_ANSWER_MS"] = std::to_string(testTime(3s).count()); // the hand-over limit, shortened
    Child second(QX_EXE_MOS, {}, e);
    ASSERT_TRUE(second.waitForError("did not answer in time", testTime(60s))) << second.finish(5s).err;
    const std::string secondMain = windowOf(second, MainTitle);
    ASSERT_FALSE(secondMain.empty()) << "the second copy runs on its own";
    xdotool({"windowactivate", "--sync", secondMain});
    keys({"ctrl+q"});
    const ChildResult quit = second.finish(testTime(30s));
    EXPECT_EQ(quit.exitCode, 0) << quit.err;
    EXPECT_EQ(backupsIn(drawer).size(), kept.size()) << "the second copy took backups it never offered";

    recoverAll();
    ASSERT_TRUE(waitUntilHidden(*program, question));
    expectSameTexts(saveEachPage(kept.size()), kept);
    EXPECT_TRUE(
        runChild(QX_XDOTOOL, {"search", "--onlyvisible", "--name", "^Quillax Error$"}, {}).out.empty())
        << "an error was shown";
    EXPECT_TRUE(program->running());
}

} // namespace
