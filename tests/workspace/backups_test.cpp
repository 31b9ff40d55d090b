// The timed backups of the register group on the real timer (QUILLAX_TIME_SCALE=600: a minute
// is a tenth of a second) and the real backup process: what is written, when, and what a quit
// removes.
#include "core/quillax.h"
#include "dos/dos.h"
#include "exec/exec.h"
#include "intuition/classes.h"
#include "intuition/responder.h"
#include "mui/application.h"
#include "mui/calls.h"
#include "mui/group.h"
#include "mui/muimaster.h"
#include "mui/window.h"
#include "support/filebytes.h"
#include "support/inputloop.h"
#include "support/objecttree.h"
#include "support/program_main.h"
#include "support/workspacetest.h"
#include "workspace/backupNames.h"
#include "workspace/backups.h"
#include "workspace/grpED.h"
#include "workspace/mgroup.h"
#include "workspace/paged.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace
{

// Records every requester (answered with its default button, or with `button` when set) and
// every file requester's drawer (answered with `chosen`).
class Recorder : public Responder
{
  public:
    ResponderAnswer respond(const ResponderQuestion &q, const ShowDialog &) override
    {
        if (q.kind == "file") {
            drawers.push_back(q.text);
            return {0, chosen, chosen.empty()};
        }
        asked.push_back(q.text);
        return {button >= 0 ? button : q.defaultButton, {}, false};
    }
    std::vector<std::string> asked, drawers, chosen;
    LONG button = -1;
};

// The backups in a drawer by counter: name -> bytes.
std::map<std::string, std::string> backupsIn(const fs::path &drawer)
{
    std::map<std::string, std::string> out;
    if (!fs::is_directory(drawer))
        return out;
    for (const auto &e : fs::directory_iterator(drawer))
        if (e.is_regular_file() && isBackupFileName(e.path().filename().string()))
            out[e.path().filename().string()] = readBytes(e.path());
    return out;
}

// "<date>_<time>" and the counter of a backup's name.
std::pair<std::string, int> splitName(const std::string &name)
{
    const std::string stem = name.substr(0, name.size() - 4);
    const auto last = stem.rfind('_');
    return {stem.substr(0, last), std::stoi(stem.substr(last + 1))};
}

class Backups : public WorkspaceTest<Recorder>
{
  protected:
    void SetUp() override
    {
        makeWorkspace("backups");
        drawer = dir / "backups";
        drawerText = drawer.string();
        ASSERT_NE(ws, nullptr);
        ASSERT_NE(grp, nullptr);
        SetAttrs(grp, MUIA_grpED_BackupDir, drawerText.data(), MUIA_grpED_BackupInterval, 60);
        SetAttrs(win, MUIA_Window_Open, TRUE);
    }
    void TearDown() override
    {
        disposeWorkspace();
        EXPECT_EQ(RunningProcessCount(), 0u) << "the backup process is joined";
        fs::remove_all(dir);
    }
    // Runs the input loop (timers, replies, pushes) until done() or the limit.
    template <class Pred> bool loopUntil(Pred done, std::chrono::milliseconds limit)
    {
        return runInputUntil(app, done, limit);
    }
    void idle(std::chrono::milliseconds span)
    {
        loopUntil([] { return false; }, span);
    }
    fs::path file(const std::string &name, const std::string &bytes)
    {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return dir / name;
    }
    void openInNewPage(const fs::path &p)
    {
        DoMethod(ws, MUIM_MGroup_AskMeOpenFilePage, p.string().c_str(), TRUE);
    }
    void type(const char *text) { DoMethod(grp, MUIM_grpED_InsertLinkInCurrPage, text); }
    void backups(bool on) { SetAttrs(grp, MUIA_grpED_Backups, on ? TRUE : FALSE); }

    fs::path drawer;
    std::string drawerText;
};

TEST_F(Backups, EachTickWritesTheChangedPagesBytesInPageOrder)
{
    struct Case {
        const char *name;
        std::vector<std::string> files; // loaded into pages of their own (the start page stays)
        bool typeIntoStartPage;
        std::vector<std::string> expected; // the files of the first tick, by counter
    };
    const Case cases[] = {
        {"one page with CR LF and UTF-8", {"a\r\nb \xC3\xA9\r\n"}, false, {"xa\r\nb \xE9\r\n"}},
        {"no changed page", {"untouched\n"}, false, {}},
        {"two changed pages", {"one\n"}, true, {"x", "xone\n"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != cases) {
            TearDown();
            SetUp();
        }
        if (c.typeIntoStartPage)
            type("x");
        int n = 0;
        for (const std::string &bytes : c.files) {
            openInNewPage(file("doc" + std::to_string(counter) + "-" + std::to_string(n++) + ".txt", bytes));
            if (!c.expected.empty())
                type("x");
        }
        const auto start = Clock::now();
        backups(true);
        if (c.expected.empty()) {
            idle(400ms); // four intervals
            EXPECT_TRUE(backupsIn(drawer).empty());
        } else {
            ASSERT_TRUE(loopUntil([&] { return backupsIn(drawer).size() >= c.expected.size(); }, 10s));
            EXPECT_GE(Clock::now() - start, 90ms) << "the first backup comes after one interval";
            const auto found = backupsIn(drawer);
            std::map<int, std::string> byCounter;
            std::string stamp = splitName(found.begin()->first).first;
            for (const auto &[name, bytes] : found) {
                const auto [when, k] = splitName(name);
                if (k < static_cast<int>(c.expected.size())) {
                    EXPECT_EQ(when, stamp) << "one tick's files share their date and time";
                    byCounter[k] = bytes;
                }
            }
            for (size_t k = 0; k < c.expected.size(); ++k)
                EXPECT_EQ(byCounter[static_cast<int>(k)], c.expected[k]) << "counter " << k;
        }
        backups(false);
        EXPECT_TRUE(loopUntil([] { return RunningProcessCount() == 0; }, 5s))
            << "switched off, the process ends";
        EXPECT_TRUE(recorder->asked.empty()) << recorder->asked.front();
    }
}

TEST_F(Backups, ARequestKeepsItsOwnDrawerWhateverTheWorkspaceDoesAfterwards)
{
    type("x");
    backups(true);
    const auto end = Clock::now() + 10s;
    while (!DoMethod(grp, MUIM_grpED_ExecuteBackups) && Clock::now() < end)
        Delay(1);
    // The workspace's buffer changes the moment the request is out.
    drawerText.back() = 'z';
    const fs::path other = dir / "backupz";
    ASSERT_TRUE(loopUntil([&] { return !backupsIn(drawer).empty() || !backupsIn(other).empty(); }, 10s));
    EXPECT_FALSE(backupsIn(drawer).empty()) << "the request was for the first drawer";
}

TEST_F(Backups, ADrawerInTheWayIsToldOnceUntilTheSettingIsSwitchedOffAndOn)
{
    std::ofstream(drawer) << "a plain file";
    type("x");
    backups(true);
    ASSERT_TRUE(loopUntil([&] { return !recorder->asked.empty(); }, 10s));
    EXPECT_NE(recorder->asked[0].find(drawerText), std::string::npos) << recorder->asked[0];
    idle(400ms);
    EXPECT_EQ(recorder->asked.size(), 1u) << "no further attempts";
    EXPECT_EQ(RunningProcessCount(), 0u) << "the process has ended and is joined";
    EXPECT_EQ(readBytes(drawer), "a plain file");

    backups(false);
    backups(true);
    ASSERT_TRUE(loopUntil([&] { return recorder->asked.size() == 2; }, 10s));
    // The drawer made free again: backups go on after the next switch.
    fs::remove(drawer);
    backups(false);
    backups(true);
    EXPECT_TRUE(loopUntil([&] { return !backupsIn(drawer).empty(); }, 10s));
}

TEST_F(Backups, AFailedWriteIsToldOnceNotAtEveryTick)
{
    // A drawer no one may write in, not even root: every write fails.
    drawerText = "/proc/self/fdinfo";
    SetAttrs(grp, MUIA_grpED_BackupDir, drawerText.data());
    type("x");
    backups(true);
    ASSERT_TRUE(loopUntil([&] { return !recorder->asked.empty(); }, 10s));
    EXPECT_NE(recorder->asked[0].find("backup file"), std::string::npos) << recorder->asked[0];
    idle(400ms);
    EXPECT_EQ(recorder->asked.size(), 1u) << "told once, not at every tick";
}

TEST_F(Backups, NothingIsWrittenWhileIconifiedAndAFullIntervalPassesAfterwards)
{
    type("x");
    SetAttrs(grp, MUIA_grpED_BackupInterval, 180); // 0.3 s
    backups(true);
    SetAttrs(app, MUIA_Application_Iconified, TRUE);
    idle(700ms);
    EXPECT_TRUE(backupsIn(drawer).empty()) << "nothing while iconified";
    const auto shown = Clock::now();
    SetAttrs(app, MUIA_Application_Iconified, FALSE);
    ASSERT_TRUE(loopUntil([&] { return !backupsIn(drawer).empty(); }, 10s));
    EXPECT_GE(Clock::now() - shown, 280ms);
}

// Only a quit in which every page was answered for removes backups, and then only this run's
// own: the ones it wrote and the ones it offered at its start. Another copy's stay, as do the
// backups of a run that ends by a signal (the next start offers them).
TEST_F(Backups, AnAnsweredQuitRemovesOnlyThisRunsOwnBackups)
{
    const std::string offered = "12-18-2026_02-26-57 AM_0.BAK", anotherCopys = "18.12.2026_14-05-09_12.BAK";
    const std::vector<std::string> others{"notes.BAK", "my_notes_1.BAK", ".BAK", "old.bak", "a_b_c.BAK"};
    for (const bool answered : {false, true}) {
        SCOPED_TRACE(answered ? "quit answered" : "ended by a signal");
        if (answered) {
            TearDown();
            SetUp();
        }
        resetBackupLedger();
        fs::create_directories(drawer);
        for (const auto &n : others)
            std::ofstream(drawer / n) << "theirs";
        std::ofstream(drawer / offered) << "offered";
        std::ofstream(drawer / anotherCopys) << "another copy's";
        adoptOfferedBackups({(drawer / offered).string()});
        type("x");
        backups(true);
        ASSERT_TRUE(loopUntil([&] { return backupsIn(drawer).size() == 3; }, 10s));
        SetAttrs(grp, MUIA_grpED_DeleteBackups, TRUE);
        if (answered)
            allowBackupRemovalAtQuit();
        MUI_DisposeObject(app);
        app = nullptr;
        std::vector<std::string> left;
        for (const auto &e : fs::directory_iterator(drawer))
            left.push_back(e.path().filename().string());
        std::sort(left.begin(), left.end());
        std::vector<std::string> want = others;
        want.push_back(anotherCopys);
        if (!answered)
            want.push_back(offered);
        std::sort(want.begin(), want.end());
        if (answered)
            EXPECT_EQ(left, want);
        else
            EXPECT_EQ(left.size(), want.size() + 1) << "this run's own backup stays too";
    }
    resetBackupLedger();
}

// A tick writes a page only when its text changed since its last backup, and the new backup
// takes the old one's place: one backup per page, and never a moment with none.
TEST_F(Backups, APageKeepsOneBackupWrittenOnlyWhenItsTextChanged)
{
    type("a");
    backups(true);
    ASSERT_TRUE(loopUntil([&] { return backupsIn(drawer).size() == 1; }, 10s));
    const auto first = backupsIn(drawer);
    idle(500ms); // five intervals without a change
    EXPECT_EQ(backupsIn(drawer), first) << "an unchanged text is not written again";

    type("b");
    std::size_t fewest = 1, most = 1;
    ASSERT_TRUE(loopUntil(
        [&] {
            const auto now = backupsIn(drawer);
            fewest = std::min(fewest, now.size());
            most = std::max(most, now.size());
            return now.size() == 1 && now.begin()->second.size() == 2;
        },
        10s));
    EXPECT_EQ(fewest, 1u) << "the old backup goes only once the new one is written";
    EXPECT_NE(backupsIn(drawer).begin()->first, first.begin()->first);
    idle(300ms);
    EXPECT_EQ(backupsIn(drawer).size(), 1u);
    EXPECT_LE(most, 2u);
}

// Lines of text, `bytes` long: a page bigger than a tick copies in one turn.
std::string bigText(std::size_t bytes, char mark)
{
    std::string text;
    text.reserve(bytes + 64);
    for (int n = 0; text.size() < bytes; ++n)
        text += std::string(1, mark) + " line " + std::to_string(n) + " of a page too big for one turn\n";
    text.resize(bytes);
    return text;
}

// The names of the backups in a drawer, their bytes unread.
std::set<std::string> backupNamesIn(const fs::path &drawer)
{
    std::set<std::string> out;
    if (fs::is_directory(drawer))
        for (const auto &e : fs::directory_iterator(drawer))
            if (isBackupFileName(e.path().filename().string()))
                out.insert(e.path().filename().string());
    return out;
}

// A big page is taken over several turns; an edit between two of them starts the page again,
// so its backup is one revision's text, byte for byte, and that the newest: never the older
// beginning joined to the newer rest.
TEST_F(Backups, APageEditedBetweenTwoTurnsOfATickIsBackedUpAsOneRevision)
{
    const std::string text = bigText(BACKUP_SLICE_BYTES + (BACKUP_SLICE_BYTES >> 1), 'a');
    openInNewPage(file("big.txt", text));
    type("x");
    backups(true);
    const auto end = Clock::now() + 10s;
    while (!DoMethod(grp, MUIM_grpED_ExecuteBackups) && Clock::now() < end)
        Delay(1);
    // The first turn has taken the page's first slice; the text changes before the rest.
    type("y");
    ASSERT_TRUE(loopUntil([&] { return !backupsIn(drawer).empty(); }, 20s));
    const auto found = backupsIn(drawer);
    ASSERT_EQ(found.size(), 1u);
    const std::string &backup = found.begin()->second;
    char *now = reinterpret_cast<char *>(xget(members(members(grp).front()).back(), MUIA_pagED_Text));
    ASSERT_NE(now, nullptr);
    const std::string newest(now);
    std::free(now);
    ASSERT_EQ(newest.size(), text.size() + 2);
    EXPECT_EQ(backup.size(), newest.size());
    EXPECT_TRUE(backup == newest) << "begins with \"" << backup.substr(0, 8) << "\"";
}

// A tick costs the window's thread a slice at a time: its longest turn is a fraction of what
// copying the pages' texts at once costs.
TEST_F(Backups, ATicksLongestTurnIsAFractionOfCopyingEveryPageAtOnce)
{
    constexpr int kPages = 4;
    for (int i = 0; i < kPages; ++i) {
        openInNewPage(
            file("big" + std::to_string(i) + ".txt",
                 bigText(BACKUP_SLICE_BYTES + (BACKUP_SLICE_BYTES >> 1), static_cast<char>('a' + i))));
        type("x");
    }
    std::vector<Object *> open = members(members(grp).front());
    open.erase(open.begin()); // the empty start page
    ASSERT_EQ(open.size(), static_cast<std::size_t>(kPages));
    // Taking every text at once into memory of its own, as a tick's texts always are: the best
    // of three.
    double atOnce = 1e9;
    std::vector<std::string> copies;
    copies.reserve(3 * kPages);
    for (int rep = 0; rep < 3; ++rep) {
        const auto start = Clock::now();
        for (Object *page : open) {
            std::string &copied = copies.emplace_back();
            PageTextCopy copy;
            copy.text = &copied;
            copy.length = ~std::size_t(0);
            ASSERT_TRUE(DoMethod(page, MUIM_pagED_CopyText, &copy));
            ASSERT_EQ(copied.size(), copy.size);
        }
        atOnce = std::min(atOnce, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    copies.clear();
    // A tick's turns, driven here one by one; a loaded machine may stretch one turn of a round,
    // so the best of three rounds counts.
    backups(true);
    double longest = 1e9;
    for (int round = 0; round < 3; ++round) {
        for (Object *page : open)
            DoMethod(page, MUIM_pagED_InsertLink, "z");
        const std::set<std::string> before = backupNamesIn(drawer);
        double roundLongest = 0;
        const auto end = Clock::now() + 20s;
        // Until the process has answered the round's write (taken here, so that the next
        // round is not skipped for a write still out).
        for (;;) {
            const auto start = Clock::now();
            const IPTR ticked = DoMethod(grp, MUIM_grpED_ExecuteBackups);
            const double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            if (ticked)
                roundLongest = std::max(roundLongest, took);
            else if (DoMethod(grp, MUIM_grpED_FreeBackupsSPResources))
                break;
            ASSERT_LT(Clock::now(), end) << "no answer to round " << round;
            if (!ticked)
                Delay(1);
        }
        const std::set<std::string> now = backupNamesIn(drawer);
        EXPECT_EQ(now.size(), static_cast<std::size_t>(kPages));
        EXPECT_TRUE(std::none_of(now.begin(), now.end(), [&](const std::string &p) {
            return before.count(p) > 0;
        })) << "each page's backup replaced";
        longest = std::min(longest, roundLongest);
    }
    EXPECT_LT(longest * 2.5, atOnce) << "longest turn " << longest << " ms, all at once " << atOnce << " ms";
}

// Two runs that write into one drawer in the same second each keep their own files: a taken
// name is never written over.
TEST_F(Backups, TwoRunsWritingIntoOneDrawerAtOnceKeepTheirOwnFiles)
{
    const auto [app2, ws2, win2, grp2] = newWorkspaceWindow(700, 400);
    ASSERT_NE(grp2, nullptr);
    SetAttrs(grp2, MUIA_grpED_BackupDir, drawerText.data(), MUIA_grpED_BackupInterval, 60);
    SetAttrs(win2, MUIA_Window_Open, TRUE);
    type("one");
    DoMethod(grp2, MUIM_grpED_InsertLinkInCurrPage, "two");
    backups(true);
    SetAttrs(grp2, MUIA_grpED_Backups, TRUE);
    // Both ticks by hand, one right after the other.
    for (Object *g : {grp, grp2}) {
        const auto end = Clock::now() + 10s;
        while (!DoMethod(g, MUIM_grpED_ExecuteBackups) && Clock::now() < end)
            Delay(1);
    }
    ASSERT_TRUE(loopUntil([&] { return backupsIn(drawer).size() == 2; }, 10s)) << [&] {
        std::string seen;
        for (const auto &e : fs::directory_iterator(drawer))
            seen += e.path().filename().string() + "=" + readBytes(e.path()) + " ";
        return seen;
    }();
    std::vector<std::string> texts;
    for (const auto &[name, bytes] : backupsIn(drawer))
        texts.push_back(bytes);
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"one", "two"}));
    MUI_DisposeObject(app2);
}

// Only plain files with names of the writer's own form are backups; the temporaries that killed
// backup writes left behind are swept, unless a live writer still holds one.
TEST_F(Backups, OnlyPlainFilesOfOurFormAreBackupsAndKilledWritesLeaveNothingForGood)
{
    fs::create_directories(drawer);
    const std::string ours = "18.12.2026_14-05-09_0.BAK";
    std::ofstream(drawer / ours) << "ours";
    for (const std::string &name : {std::string("1 1_2 2_0.BAK"), std::string("1;rm -rf x_2_3.BAK"),
                                    "18.12.2026" + std::string(200, ' ') + "_14-05-09_3.BAK"})
        std::ofstream(drawer / name) << "not ours";
    fs::create_directories(drawer / "18.12.2026_14-05-09_1.BAK");
    fs::create_symlink(drawer / ours, drawer / "18.12.2026_14-05-09_2.BAK");
    bool scanned = false;
    EXPECT_EQ(backupPathsIn(drawerText.c_str(), scanned), std::vector<std::string>{(drawer / ours).string()});
    EXPECT_TRUE(scanned);

    const fs::path stale = drawer / ".18.12.2026_14-05-09_5.BAK.quillax-abc123";
    const fs::path live = drawer / ".18.12.2026_14-05-09_6.BAK.quillax-def456";
    const fs::path notOurs = drawer / ".notes.txt.quillax-ghi789";
    for (const fs::path &p : {stale, live, notOurs})
        std::ofstream(p) << "half";
    const int holder = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    type("x");
    backups(true);
    // Ours, the link to it and the new one.
    ASSERT_TRUE(loopUntil([&] { return backupsIn(drawer).size() == 3; }, 10s));
    EXPECT_FALSE(fs::exists(stale)) << "a killed write's temporary goes";
    EXPECT_TRUE(fs::exists(live)) << "a write in progress keeps its temporary";
    EXPECT_TRUE(fs::exists(notOurs)) << "another file's temporary is not the backups' business";
    ::close(holder);
}

TEST_F(Backups, DisposingRightAfterTheStartOrWithAWriteOutEndsAndJoinsTheProcess)
{
    type("x");
    backups(true);
    MUI_DisposeObject(app); // the process has had no request yet
    app = nullptr;
    EXPECT_EQ(RunningProcessCount(), 0u);
    SetUp();
    std::string big(4 << 20, 'y');
    DoMethod(grp, MUIM_grpED_InsertLinkInCurrPage, big.c_str());
    backups(true);
    ASSERT_TRUE(loopUntil([&] { return !backupsIn(drawer).empty(); }, 20s));
    MUI_DisposeObject(app); // a second write may well be out now
    app = nullptr;

    // A request out to a process that ends on it (its drawer is in the way): the quit waits for
    // that answer and sends nothing more. The tick is run by hand, so no reply is taken before.
    SetUp();
    std::ofstream(drawer) << "in the way";
    type("x");
    backups(true);
    const auto end = Clock::now() + 10s;
    while (!DoMethod(grp, MUIM_grpED_ExecuteBackups) && Clock::now() < end)
        Delay(1);
    MUI_DisposeObject(app);
    app = nullptr;
    EXPECT_TRUE(recorder->asked.empty()) << "nothing is shown while quitting";
}

} // namespace

namespace
{

TEST_F(Backups, ARecoveredBackupIsAModifiedPageWithoutAName)
{
    fs::create_directories(drawer);
    const fs::path one = drawer / "18.12.2026_14-05-09_0.BAK";
    const fs::path two = drawer / "18.12.2026_14-05-09_1.BAK";
    std::ofstream(one, std::ios::binary) << "typed\r\ntext \xE9\r\n";
    std::ofstream(two, std::ios::binary) << "second";
    DoMethod(ws, MUIM_MGroup_AskMeRecover, one.string().c_str(), FALSE);
    DoMethod(ws, MUIM_MGroup_AskMeRecover, two.string().c_str(), FALSE);
    EXPECT_EQ(xget(grp, MUIA_grpED_LastPageIndex), 1u) << "the untouched start page takes the first";
    std::vector<std::string> texts;
    for (Object *page : members(members(grp).front())) {
        EXPECT_STREQ(reinterpret_cast<CONST_STRPTR>(xget(page, MUIA_pagED_Path)), "");
        EXPECT_TRUE(xget(page, MUIA_pagED_Changed));
        auto *text = reinterpret_cast<char *>(xget(page, MUIA_pagED_TextLF));
        texts.emplace_back(text);
        std::free(text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"typed\ntext \xE9\n", "second"}));

    // Quitting asks for each; a Cancel keeps them, and the backups stay where they were.
    recorder->button = 0;
    DoMethod(ws, MUIM_MGroup_AskMeQuit);
    ASSERT_FALSE(recorder->asked.empty());
    EXPECT_NE(recorder->asked[0].find("modified"), std::string::npos) << recorder->asked[0];
    EXPECT_EQ(xget(grp, MUIA_grpED_LastPageIndex), 1u);
    EXPECT_EQ(readBytes(one), "typed\r\ntext \xE9\r\n");
}

TEST_F(Backups, ChooseOpensTheRequesterInTheBackupDrawer)
{
    fs::create_directories(drawer);
    std::ofstream(drawer / "18.12.2026_14-05-09_0.BAK") << "picked";
    recorder->chosen = {(drawer / "18.12.2026_14-05-09_0.BAK").string()};
    DoMethod(ws, MUIM_MGroup_AskMeRecover, drawerText.c_str(), TRUE);
    ASSERT_EQ(recorder->drawers.size(), 1u);
    EXPECT_EQ(fs::path(recorder->drawers[0]), drawer);
    auto *text = reinterpret_cast<char *>(xget(grp, MUIA_grpED_TextLF));
    EXPECT_STREQ(text, "picked");
    std::free(text);
    EXPECT_TRUE(xget(grp, MUIA_grpED_Changed));
}

} // namespace
