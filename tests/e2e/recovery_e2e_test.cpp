// Backups left by a run that did not end normally, recovered by the real program on a virtual X
// display and driven by keys: each comes back byte for byte, and a SIGTERM during Recover All
// ends the program at once with every backup kept.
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
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace
{

const char *const MainTitle = "^Quillax, ";
const char *const MessageTitle = "^Quillax Message$";
const char *const SaveTitle = "^Save text\\.\\.\\.$";

std::vector<fs::path> backupsIn(const fs::path &drawer)
{
    std::vector<fs::path> out;
    for (const auto &e : fs::directory_iterator(drawer))
        if (e.path().extension() == ".BAK")
            out.push_back(e.path());
    return out;
}

class RecoveryByKeys : public ProgramTest
{
  public:
    void SetUp() override
    {
        box = std::make_unique<Sandbox>("recovery-keys");
        drawer = box->root() / "kept";
        fs::create_directories(drawer);
        addPictures(QX_IMAGES);
        const ChildResult w =
            runChild(QX_WRITEPREFS,
                     {(box->root() / "progdir" / "quillax.prefs").string(), "backups", drawer.string()}, {});
        ASSERT_EQ(w.exitCode, 0) << w.err;
        wm = WindowManager::start();
        ASSERT_NE(wm, nullptr) << "openbox did not start";
    }
    // Started with backups left in the drawer: the question comes; Recover All.
    void startAndRecoverAll()
    {
        auto e = displayEnv();
        e.insert({{"QUILLAX_CODESET", "ISO-8859-15"}});
        program = std::make_unique<Child>(QX_EXE_MOS, std::vector<std::string>{}, e);
        question = visibleWindow(*program, MessageTitle);
        ASSERT_FALSE(question.empty()) << "no recovery question: " << program->finish(5s).err;
        xdotool({"windowactivate", "--sync", question});
        keys({"r"});
    }

    fs::path drawer;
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
    const std::string main = visibleWindow(*program, MainTitle);
    ASSERT_FALSE(main.empty());
    // Each page in turn: Save As under a new name, then close it (saved, it closes unasked).
    std::vector<std::string> saved;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        xdotool({"windowactivate", "--sync", main});
        keys({"ctrl+w"});
        const std::string save = visibleWindow(*program, SaveTitle);
        ASSERT_FALSE(save.empty()) << "Save As asks for a name";
        xdotool({"windowactivate", "--sync", save});
        const fs::path out = box->root() / ("saved" + std::to_string(i) + ".txt");
        xdotool({"type", "--delay", "20", out.string()});
        keys({"Return"});
        ASSERT_TRUE(waitUntilHidden(*program, save));
        const auto end = Clock::now() + 60s;
        while (!fs::exists(out) && Clock::now() < end)
            std::this_thread::sleep_for(20ms);
        ASSERT_TRUE(fs::exists(out));
        saved.push_back(readBytes(out));
        if (i + 1 < kept.size()) {
            xdotool({"windowactivate", "--sync", main});
            keys({"ctrl+k"});
        }
    }
    std::vector<std::string> want = kept;
    std::sort(want.begin(), want.end());
    std::sort(saved.begin(), saved.end());
    ASSERT_EQ(saved.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_TRUE(saved[i] == want[i])
            << "page of " << want[i].size() << " bytes saved as " << saved[i].size();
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

} // namespace
