// Work recovered from backups: a backup's bytes come back as they were written, whole, with
// their line ends; Recover All opens them oldest first under names that tell when each was saved,
// and a CTRL-C stops it at once.
#include "core/quillax.h"
#include "dos/dos.h"
#include "exec/exec.h"
#include "intuition/classes.h"
#include "intuition/responder.h"
#include "mui/application.h"
#include "mui/calls.h"
#include "mui/muimaster.h"
#include "mui/window.h"
#include "support/filebytes.h"
#include "support/objecttree.h"
#include "support/pathlist.h"
#include "support/program_main.h"
#include "support/workspacetest.h"
#include "workspace/ed.h"
#include "workspace/grpED.h"
#include "workspace/mgroup.h"
#include "workspace/paged.h"
#include "workspace/recovery.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{

// The text handed back has LF line ends whatever the bytes had, and eol tells which kind to write
// on saving. whole is false when the two together could not rebuild the bytes: "a\r\nb\nc" becomes
// three LF lines with EOL_CRLF, and saving those would give the second line end a CR it never had.
TEST(RecoveredText, OneKindOfLineEndAndNoNulComeBackWhole)
{
    struct Case {
        const char *name;
        std::string bytes;
        std::string text;
        LONG eol;
        EncodingKind kind;
        bool whole;
    };
    // Empty input has no line end to judge by and counts as LF. The NUL case gives its length, 3,
    // because a string built from the bare literal would end at the NUL.
    const Case cases[] = {
        {"empty", "", "", EOL_LF, ENC_ASCII, true},
        {"LF, 7-bit", "a\nb\n", "a\nb\n", EOL_LF, ENC_ASCII, true},
        {"CR LF, 8-bit bytes that look like UTF-8", "\xC3\xA9t\xC3\xA9\r\n", "\xC3\xA9t\xC3\xA9\n", EOL_CRLF,
         ENC_ASCII_EXT, true},
        {"CR", "a\rb", "a\nb", EOL_CR, ENC_ASCII, true},
        {"a NUL no page holds", std::string("a\0b", 3), "a?b", EOL_LF, ENC_ASCII, false},
        {"mixed line ends", "a\r\nb\nc", "a\nb\nc", EOL_CRLF, ENC_ASCII, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RecoveredText r = recoveredText(c.bytes);
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.eol, c.eol);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.whole, c.whole);
    }
}

TEST(RecoveredText, OldestFirstAcrossAYearEndAndByCounterWithinOneMoment)
{
    // Day 0 is 1 January 1978; the names sort the other way round.
    const struct DateStamp lastOfYear {
        // Days, minutes past midnight, ticks. From 1978 to 2027 are 49 years of 365 days plus 12
        // leap days, so day 17897 is 1 January 2027, and this stamp is 23:59 on the day before,
        // one minute earlier.
        17896, 1439, 0
    }, firstOfNext{17897, 0, 0};
    // Given in exactly the reverse of the wanted order. Backups of one moment must compare their
    // last number as a number: as text, "10" would come before "9".
    std::vector<BackupFile> files = {{"/b/01.01.27_00-00-00_0.BAK", firstOfNext},
                                     {"/b/31.12.26_11-59-00_10.BAK", lastOfYear},
                                     {"/b/31.12.26_11-59-00_9.BAK", lastOfYear}};
    sortOldestFirst(files);
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].path, "/b/31.12.26_11-59-00_9.BAK");
    EXPECT_EQ(files[1].path, "/b/31.12.26_11-59-00_10.BAK");
    EXPECT_EQ(files[2].path, "/b/01.01.27_00-00-00_0.BAK");
    EXPECT_NE(recoveredPageName(lastOfYear), recoveredPageName(firstOfNext));
    // rfind from position 0 can match only at the start, so a result of 0 means the name has this
    // prefix.
    EXPECT_EQ(recoveredPageName(lastOfYear).rfind("Recovered ", 0), 0u) << recoveredPageName(lastOfYear);
}

// Answers every requester with its default button and records its text.
class Recorder : public Responder
{
  public:
    // The dialog callback is left uncalled, so a test never waits for a user.
    ResponderAnswer respond(const ResponderQuestion &q, const ShowDialog &) override
    {
        asked.push_back(q.text);
        return {q.defaultButton, {}, q.kind == "file"};
    }
    std::vector<std::string> asked;
};

class Recovery : public WorkspaceTest<Recorder>
{
  protected:
    void SetUp() override
    {
        makeWorkspace("recovery");
        fs::create_directories(dir / "backups");
        ASSERT_NE(ws, nullptr);
        ASSERT_NE(grp, nullptr);
        SetAttrs(win, MUIA_Window_Open, TRUE);
    }
    // The file's time is the moment of writing; a test that depends on age sets it afterwards.
    fs::path backup(const std::string &name, const std::string &bytes)
    {
        const fs::path p = dir / "backups" / name;
        writeBytes(p, bytes);
        return p;
    }
    // The list is a named local so that the array behind data() lasts for the whole call. The
    // result is the number of backups opened, which is less than the number given when a break
    // cuts the run short.
    IPTR recoverAll(const std::vector<fs::path> &paths)
    {
        PathList list(paths);
        return DoMethod(ws, MUIM_MGroup_AskMeRecoverAll, list.data());
    }
    // The first member of the group holds the pages, in the order they were opened.
    std::vector<Object *> pages() { return members(members(grp).front()); }
    static std::string untitledName(Object *page)
    {
        return reinterpret_cast<CONST_STRPTR>(xget(page, MUIA_pagED_UntitledName));
    }
};

// Numbered lines make a lost or repeated block show up in the comparison. The loop stops after the
// line that reaches 9,000,000 bytes; a line is under 30 bytes, so the 100 spare bytes reserved
// cover the overshoot.
std::string nineMegabytes()
{
    std::string text;
    text.reserve(9'000'100);
    for (int line = 0; text.size() < 9'000'000; ++line)
        text += "line " + std::to_string(line) + " caf\xE9 na\xEFve \xA4 \xC3\xA9\n";
    return text;
}

// Each backup, recovered and saved under a new name, gives back its own bytes; the backup stays.
TEST_F(Recovery, EachBackupComesBackByteExact)
{
    struct Case {
        const char *name;
        std::string bytes;
        LONG eol;
    };
    // FF FE is how UTF-16 text may begin, yet here it must stay two plain bytes. Its literal is
    // split because a hex escape takes every hex digit that follows, and "\xFEab" would be read as
    // one character.
    const Case cases[] = {
        {"over the 8,388,607 bytes a load reads", nineMegabytes(), EOL_LF},
        {"8-bit bytes that look like UTF-8", "\xC3\xA9t\xC3\xA9", EOL_LF},
        {"starting FF FE",
         "\xFF\xFE"
         "ab\n",
         EOL_LF},
        {"CR LF", "first line\r\nsecond\r\n\r\n", EOL_CRLF},
        {"CR", "one\rtwo\r\xE9\r", EOL_CR},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path b = backup("18.12.2026_14-05-09_" + std::to_string(n++) + ".BAK", c.bytes);
        ASSERT_EQ(recoverAll({b}), 1u);
        Object *page = reinterpret_cast<Object *>(xget(grp, MUIA_grpED_CurrentPage));
        // Recovered work counts as unsaved and has no path, so it can't be mistaken for a document
        // already on disk.
        EXPECT_TRUE(xget(page, MUIA_pagED_Changed));
        EXPECT_STREQ(reinterpret_cast<CONST_STRPTR>(xget(page, MUIA_pagED_Path)), "");
        EXPECT_EQ(static_cast<LONG>(xget(page, MUIA_pagED_EOL)), c.eol);
        const fs::path saved = dir / ("saved" + std::to_string(n) + ".txt");
        ASSERT_TRUE(DoMethod(grp, MUIM_grpED_SaveQ, FALSE, saved.string().c_str()));
        // Compared inside EXPECT_TRUE so that a failure prints the two sizes and not nine
        // megabytes of text.
        EXPECT_TRUE(readBytes(saved) == c.bytes)
            << "saved " << fs::file_size(saved) << " of " << c.bytes.size() << " bytes";
        EXPECT_TRUE(readBytes(b) == c.bytes) << "the backup stays as it was";
    }
    // The message is evaluated only on failure, when the list has a front element.
    EXPECT_TRUE(recorder->asked.empty()) << recorder->asked.front();
}

TEST_F(Recovery, ABackupNoPageCanHoldWhollyIsKeptAndTheUserTold)
{
    // 6 bytes, the NUL and 6 more make 13.
    const std::string bytes("before\0after\n", 13);
    const fs::path b = backup("18.12.2026_14-05-09_0.BAK", bytes);
    ASSERT_EQ(recoverAll({b}), 1u);
    auto *text = reinterpret_cast<char *>(xget(grp, MUIA_grpED_TextLF));
    EXPECT_STREQ(text, "before?after\n");
    // The attribute hands out a copy that the caller must free.
    std::free(text);
    const fs::path kept = keptBackupPath(b.string());
    EXPECT_FALSE(fs::exists(b)) << "out of the way of the quit that deletes backups";
    // The page shows "?" for the NUL, so the kept file is the only place where the original byte
    // survives.
    EXPECT_EQ(readBytes(kept), bytes);
    ASSERT_EQ(recorder->asked.size(), 1u);
    EXPECT_NE(recorder->asked[0].find(kept.string()), std::string::npos) << recorder->asked[0];
}

TEST_F(Recovery, RecoverAllOpensOldestFirstEachNamedByItsTime)
{
    // Name order and time order disagree, as across a year end or with a 12-hour clock.
    const auto now = fs::file_time_type::clock::now();
    // Listed oldest first, so one index means the same backup in made, paths, texts and names.
    const std::vector<std::pair<std::string, std::chrono::hours>> made = {{"01.01.2027_12-00-00_0.BAK", 48h},
                                                                          {"12.31.2026_11-00-00_0.BAK", 24h},
                                                                          {"12.31.2026_01-00-00_0.BAK", 1h}};
    std::vector<fs::path> paths;
    for (const auto &[name, age] : made) {
        // Each file holds its own name, so a page's text tells which backup it came from.
        paths.push_back(backup(name, name));
        // Set after the write, which would otherwise put the time back to now.
        fs::last_write_time(paths.back(), now - age);
    }
    ASSERT_EQ(recoverAll(paths), 3u);
    const std::vector<Object *> all = pages();
    ASSERT_EQ(all.size(), 3u) << "the untouched start page takes the first";
    std::vector<std::string> texts, names;
    for (Object *page : all) {
        auto *t = reinterpret_cast<char *>(xget(page, MUIA_pagED_Text));
        texts.emplace_back(t);
        std::free(t);
        names.push_back(untitledName(page));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{made[0].first, made[1].first, made[2].first}));
    for (std::size_t i = 0; i < names.size(); ++i) {
        FileInfoBlock fib;
        // The expected name is built from the date Examine reports for the file, so the test needs
        // no conversion of its own from the file clock.
        const BPTR lock = Lock(paths[i].string().c_str(), SHARED_LOCK);
        ASSERT_TRUE(lock && Examine(lock, &fib));
        UnLock(lock);
        EXPECT_EQ(names[i], recoveredPageName(fib.fib_Date));
        // The first name is compared with an empty string, so it must not be empty.
        EXPECT_NE(names[i], i ? names[i - 1] : std::string()) << "told apart";
    }
}

TEST_F(Recovery, BackupsOfOneMomentAreNumberedApart)
{
    // Taken once, so that all three files carry the identical time and only their counters differ.
    const auto when = fs::file_time_type::clock::now() - 1h;
    std::vector<fs::path> paths;
    for (int i = 0; i < 3; ++i) {
        paths.push_back(
            backup("18.12.2026_14-05-09_" + std::to_string(i) + ".BAK", "page " + std::to_string(i)));
        fs::last_write_time(paths.back(), when);
    }
    ASSERT_EQ(recoverAll(paths), 3u);
    const std::string first = untitledName(pages()[0]);
    EXPECT_EQ(untitledName(pages()[1]), first + "(1)");
    EXPECT_EQ(untitledName(pages()[2]), first + "(2)");
    // The group's title follows the page opened last.
    EXPECT_EQ(reinterpret_cast<CONST_STRPTR>(xget(grp, MUIA_grpED_Title)), first + "(2)");
}

// CTRL-C raised while the eleventh page is being made: that page is finished, no other begins.
IPTR raiseBreakFunc(Hook *, APTR, APTR)
{
    // The hook runs inside the recovery call, so the current task is the one that is recovering.
    Signal(FindTask(nullptr), SIGBREAKF_CTRL_C);
    return 0;
}
Hook raiseBreakHook{raiseBreakFunc, nullptr, nullptr};

TEST_F(Recovery, ACtrlCStopsRecoverAllAtOnceAndStaysSet)
{
    std::vector<fs::path> paths;
    for (int i = 0; i < 100; ++i)
        paths.push_back(
            backup("18.12.2026_14-05-09_" + std::to_string(i) + ".BAK", "work " + std::to_string(i)));
    // Page indexes start at 0 and the first backup takes the start page, so a last index of 10
    // means the eleventh page. The notification must be in place before the recovery starts.
    muiNotify(grp, MUIA_grpED_LastPageIndex, 10, grp, MUIM_CallHook, &raiseBreakHook);
    EXPECT_EQ(recoverAll(paths), 11u);
    EXPECT_EQ(pages().size(), 11u);
    // SetSignal returns the old signals and clears the masked one, so this check also keeps the
    // break from reaching a later test.
    EXPECT_TRUE(SetSignal(0, SIGBREAKF_CTRL_C) & SIGBREAKF_CTRL_C) << "left for the input loop to end on";
}

} // namespace
