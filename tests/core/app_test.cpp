// The application object in process, with a main window that records what reaches it;
// second starts come from the real program in another process.
#include "bars/winToolbarPrefs.h"
#include "core/app.h"
#include "support/inputloop.h"
#include "support/sandbox.h"

#include "bars/toolbarIDs.h"
#include "core/prefsFile.h"
#include "core/quillax.h"
#include "dos/dos.h"
#include "exec/exec.h"
#include "exec/watchdog.h"
#include "intuition/responder.h"
#include "mui/application.h"
#include "mui/calls.h"
#include "mui/window.h"
#include "prefs/winPrefs.h"
#include "support/process.h"
#include "support/testwindow.h"
#include "system/entry.h"
#include "system/system.h"
#include "workspace/win.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace
{

// What the main window was asked to do.
struct Calls {
    // Each MUIM_Win_OpenFiles call adds one inner list, even an empty one, so a test can check how
    // the names were split into calls as well as their order.
    std::vector<std::vector<std::string>> openFiles;
    int newPages = 0;
    int recentsUpdates = 0;
    // Arrival times on the steady clock; the difference between neighbours is the interval a test
    // measures.
    std::vector<Clock::time_point> autoSaves;
    // The tool-bar records the main window was made with, as IDs.
    std::vector<LONG> toolbarIDs;
    // Backups to recover: the path and whether through the requester.
    std::vector<std::pair<std::string, IPTR>> recovered;
};
// Shared by all tests. SetUp clears it before it makes the application, so calls made during
// creation count too. A test that makes another application and checks totals must clear it again
// after disposing of the first.
Calls calls;

// Takes the place of the main window's class, on top of the plain MUI window. The methods listed
// here are noted and answered on the spot and go no further; the rest reaches the superclass, so
// the object still opens, sleeps and notifies like a window.
IPTR recordingWinDispatcher(IClass *cl, Object *obj, Msg msg)
{
    // The message read as an array of IPTR words: w[0] is the method ID, and the arguments start
    // at w[1].
    auto *w = reinterpret_cast<IPTR *>(msg);
    switch (msg->MethodID) {
    case OM_NEW: {
        auto *records = reinterpret_cast<const ToolbarButtonRecord *>(
            GetTagData(MUIA_Win_TbButtons, 0, reinterpret_cast<opSet *>(msg)->ops_AttrList));
        // Cleared for each new window, so the list describes the latest one even when a test makes
        // several applications without resetting calls.
        calls.toolbarIDs.clear();
        // The record whose image is TOOLBAR_END closes the array and is not noted. Without the tag
        // the pointer is null and the list stays empty.
        for (; records && records->image != TOOLBAR_END; ++records)
            calls.toolbarIDs.push_back(static_cast<LONG>(records->id));
        return DoSuperMethodA(cl, obj, msg);
    }
    case MUIM_Win_OpenFiles: {
        // Names are copied because the caller's array need not outlive the call. A null list
        // counts as an empty one.
        std::vector<std::string> files;
        for (auto **f = reinterpret_cast<STRPTR *>(w[1]); f && *f; ++f)
            files.emplace_back(*f);
        calls.openFiles.push_back(files);
        return TRUE;
    }
    case MUIM_Win_NewPage:
        ++calls.newPages;
        return TRUE;
    case MUIM_Win_RecoverFile:
        calls.recovered.emplace_back(reinterpret_cast<CONST_STRPTR>(w[1]), w[2]);
        return TRUE;
    case MUIM_Win_RecoverFiles:
        // Recovering a list notes each path separately with FALSE, so it compares equal to the
        // same paths recovered one at a time without the requester.
        for (auto **f = reinterpret_cast<STRPTR *>(w[1]); f && *f; ++f)
            calls.recovered.emplace_back(*f, FALSE);
        return TRUE;
    case MUIM_Win_UpdateRecentsLabels:
        ++calls.recentsUpdates;
        return TRUE;
    case MUIM_Win_AutoSaveProcess:
        calls.autoSaves.push_back(Clock::now());
        return TRUE;
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

// The reference window each requester window was given, at creation or later.
std::map<Object *, Object *> refWindows;

// Used as a subclass of each requester class. It handles nothing itself: each message still
// reaches the real class, and only the reference window is noted on the way.
IPTR recordingRefDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        const TagItem *tags = reinterpret_cast<opSet *>(msg)->ops_AttrList;
        // In OM_NEW obj is not yet an instance, so the superclass must run first and its result is
        // the key. A failed creation returns 0 and leaves no entry.
        const IPTR made = DoSuperMethodA(cl, obj, msg);
        if (made && FindTagItem(MUIA_Window_RefWindow, tags))
            refWindows[reinterpret_cast<Object *>(made)] =
                reinterpret_cast<Object *>(GetTagData(MUIA_Window_RefWindow, 0, tags));
        return made;
    }
    case OM_SET:
        // An entry is written only if the tag is present, so setting other attributes does not
        // wipe a window noted earlier.
        if (const TagItem *t =
                FindTagItem(MUIA_Window_RefWindow, reinterpret_cast<opSet *>(msg)->ops_AttrList))
            refWindows[obj] = reinterpret_cast<Object *>(t->ti_Data);
        return DoSuperMethodA(cl, obj, msg);
    case OM_DISPOSE:
        // Erased before the object is freed, so a later window at the same address cannot inherit
        // the old entry.
        refWindows.erase(obj);
        return DoSuperMethodA(cl, obj, msg);
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

// The test folder, set by main before any test runs; the sandbox owns it.
fs::path root;
std::unique_ptr<Sandbox> sandbox;

// Class pointers are swapped once per suite and the application is made anew for each test. The
// swap has to come first, because the application takes the window classes from those global
// pointers when it creates its windows.
class AppTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        // Must succeed before the class pointers below are saved and replaced; closeStuff is its
        // counterpart at the very end.
        ASSERT_EQ(openStuff(), 0);
        realWinClass = winClass;
        // The superclass is MUIC_Window, not the real main window class, so the real window's own
        // code does not run in these tests.
        winClass = MUI_CreateCustomClass(nullptr, MUIC_Window, nullptr, 0, recordingWinDispatcher);
        ASSERT_NE(winClass, nullptr);
        for (MUI_CustomClass **c : requesterClasses()) {
            // The real class is kept for the way back and is also the superclass of its recorder,
            // so these windows, unlike the main one, keep their full behaviour.
            realRequesterClasses.push_back(*c);
            *c = MUI_CreateCustomClass(nullptr, nullptr, *c, 0, recordingRefDispatcher);
            ASSERT_NE(*c, nullptr);
        }
    }
    static void TearDownTestSuite()
    {
        // The recording classes are deleted and the real pointers restored before closeStuff, so
        // that it finds the classes openStuff left.
        MUI_DeleteCustomClass(winClass);
        winClass = realWinClass;
        // Entry i belongs to entry i of requesterClasses(), which returns the same order each
        // time.
        for (size_t i = 0; i < realRequesterClasses.size(); ++i) {
            MUI_DeleteCustomClass(*requesterClasses()[i]);
            *requesterClasses()[i] = realRequesterClasses[i];
        }
        // The fixture derived from this one runs the suite set-up again. Without the clearing, its
        // three classes would land at indexes 3 to 5, beyond the three entries of
        // requesterClasses().
        realRequesterClasses.clear();
        closeStuff();
    }
    void SetUp() override
    {
        // Before NewObject, because creation already calls the window, for instance to build the
        // recents menu.
        calls = Calls{};
        app = NewObject(appClass->mcc_Class, nullptr, MUIA_App_LocalMCC, FALSE);
        ASSERT_NE(app, nullptr);
        // Matches the exact class, which is the recorder here, since winClass was replaced before
        // the application was made.
        for (Object *w : muiApplicationWindows(app))
            if (OCLASS(w) == winClass->mcc_Class)
                win = w;
        ASSERT_NE(win, nullptr);
    }
    // Disposes of whatever app points to at the end, so a test that disposes of the application
    // itself must store a new one there.
    void TearDown() override { MUI_DisposeObject(app); }

    // Runs the input loop until `done` or the time is up.
    template <class Pred> bool loopUntil(Pred done, std::chrono::milliseconds limit)
    {
        // Returns whether the condition was met in time. To let the loop simply run for a while,
        // tests pass a condition that is never true and ignore the result.
        return runInputUntil(app, done, limit);
    }

    // Sets the attribute first, then calls the matching hook directly.
    void setAutoSave(bool on)
    {
        set(app, MUIA_App_AutoSave, on ? TRUE : FALSE);
        // The hook expects an array of arguments; its only entry is the application's instance
        // data.
        IPTR msg[] = {toIPTR(appData(app))};
        CallHookPkt(on ? &setUpAutoSaveHook : &cleanUpAutoSaveHook, app, msg);
    }

    // Environment for a second start in its own process. It builds on the sandbox's variables,
    // needs no display, and allows 20 seconds, scaled by testTime, for an answer, so a slow
    // machine does not make it give up early.
    std::map<std::string, std::string> childEnv()
    {
        std::map<std::string, std::string> e = sandbox->env();
        e["QT_QPA_PLATFORM"] = "offscreen";
        e["QUILLAX_ANSWER_MS"] = std::to_string(testTime(20s).count());
        return e;
    }

    // The windows that open over the main window, recorded through a subclass of each.
    static std::vector<MUI_CustomClass **> requesterClasses()
    {
        // Addresses of the global pointers, not their values, so the suite can put other classes
        // in and callers see the current ones. TearDownTestSuite relies on the order.
        return {&aboutClass, &requesterFormatClass, &wrapCustomClass};
    }

    static MUI_CustomClass *realWinClass;
    static std::vector<MUI_CustomClass *> realRequesterClasses;
    Object *app = nullptr;
    Object *win = nullptr;
};
MUI_CustomClass *AppTest::realWinClass = nullptr;
std::vector<MUI_CustomClass *> AppTest::realRequesterClasses;

} // namespace

// The attribute is not symmetric: 5 goes in as minutes and comes back as 300 seconds. Code that
// reads the value and sets it again unchanged would therefore ask for 300 minutes.
TEST_F(AppTest, IntervalsAreMinutesInAndSecondsOut)
{
    muitest::NotifyRecorder autoSave(app, MUIA_App_AutoSaveTime);
    set(app, MUIA_App_AutoSaveTime, 5);
    EXPECT_EQ(xget(app, MUIA_App_AutoSaveTime), 300u);
    set(app, MUIA_App_AutoSaveTime, 5);
    // Still one entry: the second 5 is compared with the current interval and goes no further.
    EXPECT_EQ(autoSave.values.size(), 1u) << "an unchanged interval is dropped before it notifies";

    // Attached before the set, as only changes made afterwards are recorded.
    muitest::NotifyRecorder backup(app, MUIA_App_BackupTime);
    set(app, MUIA_App_BackupTime, 2);
    EXPECT_EQ(backup.values, std::vector<IPTR>{120}) << "the notification carries seconds";
    EXPECT_EQ(xget(app, MUIA_App_BackupTime), 120u);
}

// Intervals are checked only against a lower bound a little under the nominal time: 90 ms for 100
// ms and 290 ms for 300 ms. A loaded machine may save late without failing the test.
TEST_F(AppTest, AutoSaveRunsOnTheRealTimer)
{
    // One minute at QUILLAX_TIME_SCALE=600 is a tenth of a second.
    setAutoSave(true);
    ASSERT_TRUE(loopUntil([] { return calls.autoSaves.size() >= 3; }, 5s));
    // Starts at 1, since each save is compared with the one before; three saves give two
    // intervals.
    for (std::size_t i = 1; i < calls.autoSaves.size(); ++i)
        EXPECT_GE(calls.autoSaves[i] - calls.autoSaves[i - 1], 90ms);

    // A new interval takes effect from the next period.
    set(app, MUIA_App_AutoSaveTime, 3);
    // Three minutes become 0.3 seconds. The period already running may still have the old length,
    // so the first save after the change is only the starting point and the gap to the next is
    // measured.
    std::size_t before = calls.autoSaves.size();
    ASSERT_TRUE(loopUntil([&] { return calls.autoSaves.size() >= before + 2; }, 5s));
    EXPECT_GE(calls.autoSaves[before + 1] - calls.autoSaves[before], 290ms);

    // Iconified, nothing is saved; back again, a full interval passes first.
    set(app, MUIA_Application_Iconified, TRUE);
    before = calls.autoSaves.size();
    // Longer than the 300 ms interval, so a timer still running would have saved at least once.
    loopUntil([] { return false; }, 500ms);
    EXPECT_EQ(calls.autoSaves.size(), before);
    // Taken before the window comes back, so the measured time cannot come out shorter than the
    // real one.
    const auto back = Clock::now();
    set(app, MUIA_Application_Iconified, FALSE);
    ASSERT_TRUE(loopUntil([&] { return calls.autoSaves.size() > before; }, 5s));
    EXPECT_GE(calls.autoSaves.back() - back, 290ms);

    // Switched off while iconified, the stopped timer is freed; on again, it starts anew.
    set(app, MUIA_Application_Iconified, TRUE);
    // The order matters: the timer is freed while iconified, and coming back must then not try to
    // restart it.
    setAutoSave(false);
    set(app, MUIA_Application_Iconified, FALSE);
    before = calls.autoSaves.size();
    loopUntil([] { return false; }, 500ms);
    EXPECT_EQ(calls.autoSaves.size(), before) << "a freed timer is never used";
    setAutoSave(true);
    EXPECT_TRUE(loopUntil([&] { return calls.autoSaves.size() > before; }, 5s));
    // Leaves the timer cleaned up before TearDown disposes of the application.
    setAutoSave(false);
}

// Answers every requester with one button and counts the questions.
class OneAnswer : public Responder
{
  public:
    // The number of the button given as the answer to each question.
    explicit OneAnswer(LONG b) : button(b) {}
    ResponderAnswer respond(const ResponderQuestion &, const ShowDialog &) override
    {
        ++asked;
        return {button, {}, false};
    }
    LONG button;
    int asked = 0;
};

// A question is asked only if deleting on quit is set and the drawer holds a backup named the
// program's way. Button 1 recovers those files, 2 passes the drawer to the requester, and 0
// recovers nothing.
TEST_F(AppTest, BackupsLeftBehindAreOfferedOnlyWhenQuitWouldHaveRemovedThem)
{
    const fs::path drawer = root / "left-backups";
    fs::create_directories(drawer);
    const std::string drawerText = drawer.string();
    // A name in the form of the program's own backups. The ending alone is not enough: notes.BAK
    // is left out in every case below.
    const std::string ours = "18.12.2026_14-05-09_0.BAK";
    struct Case {
        const char *name;
        BOOL deleteOnQuit;
        std::vector<std::string> files;
        LONG answer;
        int questions;
        std::vector<std::pair<std::string, IPTR>> recovered;
    };
    const Case cases[] = {
        {"delete on quit off", FALSE, {ours}, 1, 0, {}},
        {"recover all", TRUE, {ours, "notes.BAK", "a.txt"}, 1, 1, {{(drawer / ours).string(), FALSE}}},
        {"choose", TRUE, {ours, "notes.BAK"}, 2, 1, {{drawerText, TRUE}}},
        {"cancel", TRUE, {ours}, 0, 1, {}},
        {"only other programs' .BAK files", TRUE, {"notes.BAK", "x.bak"}, 1, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so files of the case before are not found again.
        fs::remove_all(drawer);
        fs::create_directories(drawer);
        for (const std::string &f : c.files)
            std::ofstream(drawer / f) << "text";
        auto answer = std::make_shared<OneAnswer>(c.answer);
        // The old responder is kept and put back right after the call, so it is in place even if a
        // check below fails.
        auto previous = setResponder(answer);
        calls.recovered.clear();
        SetAttrs(app, MUIA_App_BackupDir, drawerText.c_str(), MUIA_App_BackupsDelete, c.deleteOnQuit);
        // The question is asked and answered inside this call, so the results can be checked
        // without running the input loop.
        DoMethod(app, MUIM_App_RecoverBackups);
        setResponder(previous);
        EXPECT_EQ(answer->asked, c.questions);
        EXPECT_EQ(calls.recovered, c.recovered);
    }
    SetAttrs(app, MUIA_App_BackupDir, 0, MUIA_App_BackupsDelete, FALSE);
    fs::remove_all(drawer);
}

// Records the order of the files opened and the questions asked.
std::vector<std::string> *startEvents = nullptr;

// Answers with button 0 and notes that it was asked, if a list is set.
class CancelAndNote : public Responder
{
  public:
    ResponderAnswer respond(const ResponderQuestion &, const ShowDialog &) override
    {
        if (startEvents)
            startEvents->push_back("question");
        return {0, {}, true};
    }
};

// Creation must return without having asked; the question comes from the input loop, once, after
// all three names have reached the window.
TEST_F(AppTest, BackupsAreOfferedOnceTheFilesNamedAtStartAreOpen)
{
    const fs::path drawer = root / "start-backups";
    fs::create_directories(drawer);
    std::ofstream(drawer / "18.12.2026_14-05-09_0.BAK") << "kept";
    SettingsRecord r{};
    // Gives each field a valid value first, so that only the backup settings differ from the
    // defaults.
    fillResetSettings(&r);
    r.deleteBackups = TRUE;
    r.backupDirDefault = FALSE;
    std::snprintf(r.backupDir, sizeof r.backupDir, "%s", drawer.c_str());
    const fs::path prefs = root / "progdir" / "quillax.prefs";
    ASSERT_TRUE(savePrefs(&r, prefs.c_str()));

    // The application made by SetUp started without these preferences, so it is replaced by one
    // that finds them on disk.
    MUI_DisposeObject(app);
    calls = Calls{};
    std::vector<std::string> events;
    startEvents = &events;
    auto previous = setResponder(std::make_shared<CancelAndNote>());
    // The files need not exist, as the recording window only notes the names. The strings are kept
    // in variables because the list below points into them.
    std::string a = (root / "a.txt").string(), b = (root / "b.txt").string(), c = (root / "c.txt").string();
    STRPTR files[] = {a.data(), b.data(), c.data(), nullptr};
    app = NewObject(appClass->mcc_Class, nullptr, MUIA_App_LocalMCC, FALSE, MUIA_App_Files, files);
    ASSERT_NE(app, nullptr);
    EXPECT_TRUE(events.empty()) << "not before the other files are open";
    EXPECT_TRUE(loopUntil([&] { return !events.empty(); }, 10s));
    setResponder(previous);
    // Points to a local vector, so it must be cleared before the test returns.
    startEvents = nullptr;
    EXPECT_EQ(events, std::vector<std::string>{"question"});
    std::vector<std::string> opened;
    // Joins the calls into one list, so the check does not depend on how the names were split up.
    for (const auto &list : calls.openFiles)
        opened.insert(opened.end(), list.begin(), list.end());
    EXPECT_EQ(opened, (std::vector<std::string>{a, b, c}));
    // Removed so that later tests start with default settings again.
    fs::remove(prefs);
    fs::remove_all(drawer);
}

// Sleep is set on the window and then on the application. If each passed it on to the other
// without end, set would never return.
TEST_F(AppTest, SleepReachesTheWindowsWithoutRecursing)
{
    set(win, MUIA_Window_Sleep, TRUE);
    EXPECT_EQ(xget(win, MUIA_Window_Sleep), static_cast<IPTR>(TRUE));
    set(win, MUIA_Window_Sleep, FALSE);
    set(app, MUIA_Application_Sleep, TRUE);
    set(app, MUIA_Application_Sleep, FALSE);
    EXPECT_EQ(xget(win, MUIA_Window_Sleep), static_cast<IPTR>(FALSE));
}

// The application's window of that class, once made.
Object *windowOfClass(Object *app, const MUI_CustomClass *c)
{
    // Null means that no such window has been made yet, which the tests below use to tell late
    // creation from early.
    for (Object *w : muiApplicationWindows(app))
        if (OCLASS(w) == c->mcc_Class)
            return w;
    return nullptr;
}

// The About and tool-bar settings windows are made behind the shown main window, from the input
// loop.
TEST_F(AppTest, TheAboutAndToolBarSettingsWindowsFollowTheMainWindow)
{
    // SetUp has created the application but the input loop has not run yet, so neither window may
    // exist.
    for (const MUI_CustomClass *c : {aboutClass, winToolbarPrefsClass})
        EXPECT_EQ(windowOfClass(app, c), nullptr) << "made before the main window was shown";
    EXPECT_TRUE(
        loopUntil([&] { return windowOfClass(app, aboutClass) && windowOfClass(app, winToolbarPrefsClass); },
                  testTime(10s)));
}

// The About, export and wrap windows open over the main window, each of them made once.
TEST_F(AppTest, TheRequesterWindowsOpenOverTheMainWindow)
{
    // The About window is made late, by the input loop, so the checks have to wait for it.
    loopUntil([&] { return windowOfClass(app, aboutClass) != nullptr; }, testTime(10s));
    for (MUI_CustomClass **c : requesterClasses()) {
        int found = 0;
        for (Object *w : muiApplicationWindows(app))
            if (OCLASS(w) == (*c)->mcc_Class) {
                ++found;
                // Checked before the lookup, because operator[] would add a null entry for an
                // unknown window and hide that no reference window was ever given.
                ASSERT_TRUE(refWindows.contains(w)) << (*c)->mcc_Class;
                EXPECT_EQ(refWindows[w], win);
            }
        EXPECT_EQ(found, 1);
    }
}

// The tool-bar settings window, linked: it sleeps with the others, the main window's request
// opens it and its Done closes it; its palette's menus follow the preferences.
TEST_F(AppTest, TheToolBarSettingsWindowIsLinked)
{
    // Stops the test on failure, since the window is used directly afterwards.
    ASSERT_TRUE(
        loopUntil([&] { return windowOfClass(app, winToolbarPrefsClass) != nullptr; }, testTime(10s)));
    Object *tbp = windowOfClass(app, winToolbarPrefsClass);
    set(app, MUIA_Application_Sleep, TRUE);
    EXPECT_TRUE(xget(tbp, MUIA_Window_Sleep));
    set(app, MUIA_Application_Sleep, FALSE);
    EXPECT_FALSE(xget(tbp, MUIA_Window_Sleep));
    set(win, MUIA_Win_ToolbarPrefs, TRUE);
    EXPECT_TRUE(xget(tbp, MUIA_Window_Open));
    set(tbp, MUIA_winToolbarPrefs_Done, TRUE);
    EXPECT_FALSE(xget(tbp, MUIA_Window_Open));
    Object *prefs = windowOfClass(app, winPrefsClass);
    ASSERT_NE(prefs, nullptr);
    // Both values are tried, so at least one set is a real change whatever the setting was before.
    for (IPTR on : {FALSE, TRUE}) {
        set(prefs, MUIA_winPrefs_ContextMenus, on);
        EXPECT_EQ(xget(tbp, MUIA_winToolbarPrefs_ContextMenu), on);
    }
}

// Asked for before the input loop has made it, a window is made there and then and opens; the
// input loop makes no second one.
TEST_F(AppTest, AWindowAskedForBeforeItIsMadeIsMadeAndOpens)
{
    struct Case {
        IPTR request;
        MUI_CustomClass *const *cls;
    };
    const Case cases[] = {{MUIA_Win_ToolbarPrefs, &winToolbarPrefsClass}, {MUIA_Win_About, &aboutClass}};
    for (const Case &c : cases) {
        SCOPED_TRACE((*c.cls)->mcc_Class);
        // Confirms that the window is missing, so finding it after the request shows that the
        // request itself made it; the input loop has not run in between.
        ASSERT_EQ(windowOfClass(app, *c.cls), nullptr);
        set(win, c.request, TRUE);
        Object *w = windowOfClass(app, *c.cls);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(xget(w, MUIA_Window_Open));
        set(w, MUIA_Window_Open, FALSE);
    }
    Object *tbp = windowOfClass(app, winToolbarPrefsClass);
    // A window made early must still start with the setting the preferences window holds.
    EXPECT_EQ(xget(tbp, MUIA_winToolbarPrefs_ContextMenu),
              xget(windowOfClass(app, winPrefsClass), MUIA_winPrefs_ContextMenus));
    // Gives the input loop time to reach the point where it would make the windows itself.
    loopUntil([] { return false; }, testTime(300ms));
    for (const Case &c : cases) {
        int made = 0;
        // The comparison adds 1 for each match, so a second window of the class would give 2.
        for (Object *w : muiApplicationWindows(app))
            made += OCLASS(w) == (*c.cls)->mcc_Class;
        EXPECT_EQ(made, 1) << (*c.cls)->mcc_Class;
    }
}

TEST_F(AppTest, RewritingTheRecentsFileUpdatesTheMenu)
{
    const int atStart = calls.recentsUpdates;
    EXPECT_EQ(atStart, 1) << "the menu is built once at creation";
    std::ofstream(root / "progdir" / "recents.cfg") << "/tmp/a.txt\n";
    // Tests for more than the old count, not exactly one more, as a single rewrite may be reported
    // more than once.
    EXPECT_TRUE(loopUntil([&] { return calls.recentsUpdates > atStart; }, 5s));
    // Replaced by a rename, as a safe write does, it is still watched.
    std::ofstream(root / "progdir" / "recents.new") << "/tmp/b.txt\n/tmp/a.txt\n";
    fs::rename(root / "progdir" / "recents.new", root / "progdir" / "recents.cfg");
    const int afterFirst = calls.recentsUpdates;
    EXPECT_TRUE(loopUntil([&] { return calls.recentsUpdates > afterFirst; }, 5s));
}

// The input loop has to run here while the child waits, since it takes the message and answers it.
// Names are made absolute in the child's folder: "a.txt" started in work arrives as work/a.txt.
TEST_F(AppTest, SecondStartHandsItsFilesToTheFirst)
{
    fs::create_directories(root / "work");
    Child second(QX_EXE_MOS, {"a.txt", "sub/b c.txt"}, childEnv(), (root / "work").string());
    ASSERT_TRUE(loopUntil([] { return !calls.openFiles.empty(); }, testTime(20s)));
    ChildResult r = second.finish(testTime(20s));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(calls.openFiles[0], (std::vector<std::string>{(root / "work" / "a.txt").string(),
                                                            (root / "work" / "sub/b c.txt").string()}));

    // A start without files asks for a new page instead of sending an empty list.
    Child empty(QX_EXE_MOS, {}, childEnv(), (root / "work").string());
    ASSERT_TRUE(loopUntil([] { return calls.newPages == 1; }, testTime(20s)));
    EXPECT_EQ(empty.finish(testTime(20s)).exitCode, 0);
}

TEST_F(AppTest, WithSingleInstanceOffTheSecondStartRunsOnItsOwn)
{
    set(app, MUIA_App_SingleInstance, FALSE);
    Child second(QX_EXE_MOS, {"a.txt"}, childEnv(), root.string());
    // It answers "not handled", so the second start becomes a full instance and keeps running.
    // The first serves its port until the second can take a signal, and a while after.
    ASSERT_TRUE(loopUntil([&] { return second.catchesBreaks(); }, testTime(30s))) << second.finish(1s).err;
    // Keeps the first instance serving a little longer, so a late message from the second would
    // still show up in calls.
    loopUntil([] { return false; }, testTime(2s));
    EXPECT_TRUE(second.running());
    EXPECT_TRUE(calls.openFiles.empty());
    // The second start has become a full program that does not end by itself, so it is stopped
    // with a break and must still return 0.
    second.interrupt();
    EXPECT_EQ(second.finish(testTime(20s)).exitCode, 0);
}

// All that the first instance was asked to open, in order.
std::vector<std::string> allOpened()
{
    // Joins the batches in order of arrival; the borders between them are lost, so tests that care
    // about those look at calls.openFiles.
    std::vector<std::string> all;
    for (const auto &batch : calls.openFiles)
        all.insert(all.end(), batch.begin(), batch.end());
    return all;
}

// Many files named at start: the window is open with the first one when creation returns, and
// the others follow from the input loop, in order, none twice.
TEST_F(AppTest, FilesNamedAtStartOpenTheFirstAtOnceAndTheRestBehindTheWindow)
{
    MUI_DisposeObject(app);
    calls = Calls{};
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i)
        names.push_back((root / ("start" + std::to_string(i) + ".txt")).string());
    // Filled only once names is complete: a growing vector moves its strings, and pointers taken
    // earlier could be left dangling.
    std::vector<STRPTR> list;
    for (std::string &n : names)
        list.push_back(n.data());
    list.push_back(nullptr);
    app = NewObject(appClass->mcc_Class, nullptr, MUIA_App_LocalMCC, FALSE, MUIA_App_Files, list.data());
    ASSERT_NE(app, nullptr);
    // The input loop has not run yet, so this one call with one name was made during creation.
    ASSERT_EQ(calls.openFiles.size(), 1u);
    EXPECT_EQ(calls.openFiles[0], std::vector<std::string>{names[0]});

    // Stops at 300 or more; the comparison that follows then catches a name that is repeated,
    // missing or out of order.
    ASSERT_TRUE(loopUntil([] { return allOpened().size() >= 300; }, testTime(20s))) << allOpened().size();
    EXPECT_EQ(allOpened(), names);
}

TEST_F(AppTest, ALongListGoesFrameByFrameAndNoFileIsLost)
{
    fs::create_directories(root / "work");
    // More names than one frame holds; each is made absolute in the work folder.
    std::vector<std::string> names, expected;
    for (int i = 0; i < 5000; ++i) {
        names.push_back("f" + std::to_string(i));
        expected.push_back((root / "work" / names.back()).string());
    }
    // The names are sent relative, "f0" to "f4999", and must arrive absolute and in the same order
    // across the frames.
    Child second(QX_EXE_MOS, names, childEnv(), (root / "work").string());
    ASSERT_TRUE(loopUntil([] { return allOpened().size() >= 5000; }, testTime(30s))) << allOpened().size();
    EXPECT_GE(calls.openFiles.size(), 2u) << "in more than one frame";
    EXPECT_EQ(allOpened(), expected);
    ChildResult r = second.finish(testTime(20s));
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST_F(AppTest, ANameTooLongIsRefusedAtTheSenderAndTheRestIsHandedOver)
{
    fs::create_directories(root / "work");
    // No such file is created; only the length of the name counts.
    const std::string longName(3000, 'n');
    const std::string longPath = (root / "work" / longName).string();
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> opened;
    } cases[] = {
        {{longName, "ok.txt"}, {(root / "work" / "ok.txt").string()}},
        // Nothing is left to hand over: the first instance is not asked for a new page either.
        {{longName}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.size());
        // Cleared for each case, so the second is not judged by the file opened in the first.
        calls = Calls{};
        Child second(QX_EXE_MOS, c.args, childEnv(), (root / "work").string());
        // The first instance keeps answering until the second start has ended.
        ASSERT_TRUE(loopUntil([&] { return !second.running(); }, testTime(20s)));
        ChildResult r = second.finish(testTime(20s));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(allOpened(), c.opened);
        EXPECT_EQ(calls.newPages, 0);
        // The message goes to the child's error output and must contain the whole absolute path,
        // not a shortened one.
        EXPECT_NE(r.err.find("is not opened: " + longPath + "\n"), std::string::npos) << r.err;
    }
}

// The first instance takes the message but its input loop does not run, as when it is busy.
class BusyFirstInstance : public AppTest
{
  protected:
    // Returns once a second start's message waits at the public port.
    void waitForMessage()
    {
        // Exec's public port list may only be searched under Forbid. The port stays valid after
        // Permit because it belongs to the application of this test.
        Forbid();
        MsgPort *port = FindPort(SingleInstancePortName);
        Permit();
        ASSERT_NE(port, nullptr);
        // Signals this task when the time is up, so the Wait below cannot block for ever.
        Watchdog dog(FindTask(nullptr), testTime(20s));
        // Wait returns the signals that arrived. If only the watchdog's came, masking with the
        // port's bit leaves 0 and the check fails. The message is not taken from the port, so its
        // sender stays unanswered.
        ASSERT_TRUE(Wait(PortSignalMask(port) | WATCHDOG_BIT) & PortSignalMask(port)) << "no message came";
    }
};

TEST_F(BusyFirstInstance, CtrlCOrTerminationEndsAWaitingSecondStart)
{
    for (int sig : {SIGINT, SIGTERM}) {
        Child second(QX_EXE_MOS, {"a.txt"}, childEnv(), root.string());
        // The signal is sent only once the message has arrived, so it reaches a child that is
        // waiting for the answer and not one still starting.
        waitForMessage();
        auto start = Clock::now();
        ::kill(second.pid(), sig);
        ChildResult r = second.finish(testTime(20s));
        EXPECT_FALSE(r.timedOut) << sig;
        EXPECT_EQ(r.exitCode, 0) << sig << r.err;
        // Half the child's answer time of 20 seconds, so an end within this limit comes from the
        // signal and not from the waiting time running out.
        EXPECT_LT(Clock::now() - start, testTime(10s)) << sig;
    }
}

TEST_F(BusyFirstInstance, ASecondStartNotAnsweredInTimeSaysSoAndRunsOnItsOwn)
{
    auto e = childEnv();
    // Replaces the long answer time of childEnv, so the child soon gives up on the silent first
    // instance.
    e["QUILLAX_ANSWER_MS"] = "500";
    Child second(QX_EXE_MOS, {"a.txt"}, e, root.string());
    waitForMessage();
    ASSERT_TRUE(second.waitForError("did not answer in time", testTime(20s)));
    EXPECT_TRUE(second.running()) << "it runs as a full instance";
    second.interrupt();
    EXPECT_EQ(second.finish(testTime(20s)).exitCode, 0);
}

// A frame is a four-byte count, highest byte first, then for each path a four-byte length and its
// bytes. Decoding has to use up exactly the bytes given.
TEST(SingleInstanceFiles, OnlyWholeAbsolutePathsComeThrough)
{
    // The second path has bytes that are not valid UTF-8 and a percent sign; both must come
    // through unchanged, as paths are plain bytes.
    char a[] = "/home/u/a.txt", b[] = "/home/u/\xe9t\xe9 %s.txt";
    STRPTR files[] = {a, b, nullptr};
    std::vector<UBYTE> bytes = encodeSingleInstanceFiles(files);
    std::vector<std::string> out;
    ASSERT_TRUE(decodeSingleInstanceFiles(bytes.data(), bytes.size(), out));
    EXPECT_EQ(out, (std::vector<std::string>{a, b}));
    // A null list is encoded as the count 0 alone, which is four bytes, and decoding it empties
    // out again.
    ASSERT_TRUE(decodeSingleInstanceFiles(encodeSingleInstanceFiles(nullptr).data(), 4, out));
    EXPECT_TRUE(out.empty());

    // Builds a frame by hand: each word is written highest byte first, so {1, 6} becomes 00 00 00
    // 01 00 00 00 06, followed by the tail.
    auto frame = [](std::initializer_list<ULONG> words, std::string tail = "") {
        std::vector<UBYTE> v;
        for (ULONG w : words)
            for (int s = 24; s >= 0; s -= 8)
                v.push_back(static_cast<UBYTE>(w >> s));
        v.insert(v.end(), tail.begin(), tail.end());
        return v;
    };
    // Each frame breaks one rule. The NUL case passes its length explicitly, because the string
    // would otherwise end after "/a" and no longer match the 6 it announces.
    const std::vector<UBYTE> bad[] = {
        {},                                       // nothing
        {0, 0, 1},                                // a cut count
        frame({1}),                               // a path missing
        frame({1, 10}, "/short"),                 // a path shorter than it says
        frame({0xFFFFFFFF}),                      // a count beyond any limit
        frame({1, 0xFFFFFFF0}, "/x"),             // a length beyond any limit
        frame({1, 5}, "a.txt"),                   // not absolute
        frame({1, 6}, std::string("/a\0.tx", 6)), // a NUL inside
        frame({0}, "x"),                          // bytes left over
    };
    for (const auto &b : bad)
        EXPECT_FALSE(decodeSingleInstanceFiles(b.data(), b.size(), out)) << b.size();
}

// A failed creation must undo what it had set up, the public port above all; a port left behind
// would make the next start take it for a running first instance.
TEST_F(AppTest, WithoutItsMainWindowTheApplicationIsNotMadeAndLeavesNothing)
{
    MUI_DisposeObject(app);
    app = nullptr;
    MUI_CustomClass *recording = winClass;
    // A window class whose OM_NEW returns 0, so the application's main window cannot be made.
    winClass =
        MUI_CreateCustomClass(nullptr, MUIC_Window, nullptr, 0, [](IClass *cl, Object *obj, Msg msg) -> IPTR {
            return msg->MethodID == OM_NEW ? 0 : DoSuperMethodA(cl, obj, msg);
        });
    EXPECT_EQ(NewObject(appClass->mcc_Class, nullptr, TAG_DONE, 0), nullptr);
    // NewObject also gives null when a start was handed to a running instance; this call tells the
    // two cases apart.
    EXPECT_FALSE(appStartHandedOver()) << "so the program reports it and ends with 10";
    Forbid();
    EXPECT_EQ(FindPort(SingleInstancePortName), nullptr) << "its public port went with it";
    Permit();
    // Possible here because no window of this class was ever made.
    MUI_DeleteCustomClass(winClass);
    // Restored before the next creation, which would fail again otherwise, and so that the suite's
    // end deletes the right class.
    winClass = recording;
    app = NewObject(appClass->mcc_Class, nullptr, TAG_DONE, 0);
    ASSERT_NE(app, nullptr) << "a later start becomes the first instance again";
}

TEST_F(AppTest, TheToolBarStartsWithTheSavedLayoutOrTheDefault)
{
    const std::vector<LONG> defaults = {4, 5, 9, 510, 21, 22, 23, 511, 28, 512, 25, 26, 513, 34, 41};
    EXPECT_EQ(calls.toolbarIDs, defaults) << "no tool-bar file";

    const fs::path file = root / "progdir/quillaxTB.prefs";
    ToolbarIDList layout;
    // Sets the whole list to its empty state first, so nothing follows the three entries written
    // below.
    clearToolbarIDs(&layout);
    layout.id[0] = TB_QUIT;
    layout.id[1] = 500;
    layout.id[2] = TB_ABOUT;
    ASSERT_TRUE(saveToolbarPrefs(&layout, file.c_str()));
    std::string good;
    {
        // Read back as raw bytes, so that the damaged case can be cut from a real file. The block
        // closes the file before it is written again.
        std::ifstream in(file, std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), {});
    }
    struct Case {
        const char *name;
        std::string bytes;
        std::vector<LONG> ids;
    };
    // A file cut at 300 bytes must give the complete default layout, not the three entries that
    // could still be read from its start.
    const Case cases[] = {{"saved in PROGDIR:", good, {TB_QUIT, 500, TB_ABOUT}},
                          {"damaged: cut inside the list", good.substr(0, 300), defaults}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the new application reads it.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        MUI_DisposeObject(app);
        app = NewObject(appClass->mcc_Class, nullptr, MUIA_App_LocalMCC, FALSE);
        ASSERT_NE(app, nullptr);
        EXPECT_EQ(calls.toolbarIDs, c.ids);
    }
    // Removed so that later tests find no saved layout.
    fs::remove(file);
}

// The sandbox, its environment and the time scale have to be in place before RUN_ALL_TESTS,
// because the suites open the program's resources and read its files from there.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    sandbox = std::make_unique<Sandbox>("app");
    root = sandbox->root();
    sandbox->exportEnv();
    setenv("QUILLAX_TIME_SCALE", "600", 1);
    // The last argument 0 keeps a platform already chosen by the caller, while the time scale
    // above is always replaced.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setSystem(System::MOS);
    InstallBreakSignals();
    registerPlatformLibraries();
    int rc = RUN_ALL_TESTS();
    UninstallBreakSignals();
    // Released here, after the last test, rather than left to the destruction of globals; the
    // result was saved beforehand.
    sandbox.reset();
    return rc;
}
