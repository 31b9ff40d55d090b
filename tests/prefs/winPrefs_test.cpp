// The preferences window inside a real application: where the settings come from, what Use,
// Save, Cancel, Restore and Reset do to the three values of each setting and to the files, and
// that every change reaches the main window and the application at once.
#include "core/app.h"
#include "core/loc.h"
#include "core/prefsFile.h"
#include "core/quillax.h"
#include "exec/exec.h"
#include "intuition/responder.h"
#include "mcc/thebar.h"
#include "mui/application.h"
#include "mui/area.h"
#include "mui/calls.h"
#include "mui/gadgets.h"
#include "mui/window.h"
#include "prefs/smartCut.h"
#include "prefs/winPrefs_p.h"
#include "support/filebytes.h"
#include "support/objecttree.h"
#include "support/process.h"
#include "support/program_main.h"
#include "support/recording_responder.h"
#include "support/testwindow.h"
#include "system/system.h"
#include "workspace/win.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QRect>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace
{

fs::path progdir()
{
    return testSandbox() / "progdir";
}
fs::path env()
{
    return testSandbox() / "env";
}
fs::path envarc()
{
    return testSandbox() / "envarc";
}

class WinPrefsTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(openStuff(), 0); }
    static void TearDownTestSuite() { closeStuff(); }

    void SetUp() override
    {
        for (const fs::path &dir : {progdir(), env(), envarc()})
            for (const char *name : {"quillax.prefs", "profiles"})
                fs::remove_all(dir / name);
        fs::create_directories(progdir() / "profiles"); // as every start makes it
        answers = std::make_shared<PathsResponder>();
        setResponder(answers);
    }
    void TearDown() override
    {
        stop();
        setResponder(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void start()
    {
        app = NewObject(appClass->mcc_Class, nullptr, MUIA_App_LocalMCC, FALSE);
        ASSERT_NE(app, nullptr);
        prefs = windowOfClass(app, winPrefsClass->mcc_Class);
        win = windowOfClass(app, winClass->mcc_Class);
        ASSERT_NE(prefs, nullptr);
        ASSERT_NE(win, nullptr);
        d = static_cast<WinPrefsData *>(INST_DATA(winPrefsClass->mcc_Class, prefs));
    }
    void stop()
    {
        if (app)
            MUI_DisposeObject(app);
        app = prefs = win = nullptr;
        d = nullptr;
    }
    void restart()
    {
        stop();
        start();
    }

    // Runs the pushed methods (Save's Use runs from the input loop).
    void runPushed()
    {
        const auto end = Clock::now() + std::chrono::seconds(10);
        ULONG signals = 0;
        while (Clock::now() < end) {
            DoMethod(app, MUIM_Application_NewInput, &signals);
            if (!xget(prefs, MUIA_Window_Open))
                return;
            // Wake up now and then to look at the clock.
            muiPush(app, app, MUIM_Application_InputBuffered);
            Wait(signals | SIGBREAKF_CTRL_C);
        }
    }

    void openPrefs() { set(win, MUIA_Win_EditPrefs, TRUE); }
    void click(Object *checkmark, BOOL on) { set(checkmark, MUIA_Selected, on); }
    Object *gadget(PrefsGadget g) { return d->gadgets[g]; }
    void type(Object *string, const char *text) { set(string, MUIA_String_Contents, text); }
    const SmartCutTable *editorKeys()
    {
        return reinterpret_cast<SmartCutTable *>(xget(win, MUIA_Win_FunctionKeys));
    }
    bool asked(LONG text)
    {
        for (const ResponderQuestion &q : answers->asked)
            if (q.text == _(text))
                return true;
        return false;
    }
    // Whether a requester named the file and gave the cause.
    bool toldWhy(const std::string &file, LONG cause)
    {
        for (const ResponderQuestion &q : answers->asked)
            if (q.text.find(file) != std::string::npos && q.text.find(_(cause)) != std::string::npos)
                return true;
        return false;
    }

    std::shared_ptr<PathsResponder> answers;
    Object *app = nullptr, *prefs = nullptr, *win = nullptr;
    WinPrefsData *d = nullptr;
};

TEST_F(WinPrefsTest, FirstStartGivesTheResetValuesEverywhereAndRestoreReturnsToThem)
{
    start();
    EXPECT_EQ(xget(prefs, MUIA_winPrefs_InfoBarPos), 5u);
    EXPECT_EQ(xget(win, MUIA_Win_ContextMenu), static_cast<IPTR>(TRUE));
    EXPECT_EQ(xget(prefs, MUIA_winPrefs_ConfirmQuit), static_cast<IPTR>(TRUE));
    EXPECT_EQ(xget(gadget(G_CONFIRM_QUIT), MUIA_Selected), static_cast<IPTR>(TRUE));
    EXPECT_EQ(xget(win, MUIA_Win_ConfirmQuit), static_cast<IPTR>(TRUE));
    EXPECT_EQ(xget(win, MUIA_Win_WrapColumn), 79u);
    EXPECT_STREQ(reinterpret_cast<char *>(xget(app, MUIA_App_BackupDir)), "PROGDIR:backups");
    EXPECT_STREQ(d->profilePath.current, "PROGDIR:profiles/default.profile");
    ASSERT_NE(editorKeys(), nullptr);
    EXPECT_STREQ(editorKeys()->text[0], "<BR>");
    EXPECT_STREQ(editorKeys()->text[11], "<B></B>");
    EXPECT_EQ(xget(gadget(G_CONTEXT_MENUS), MUIA_Selected), static_cast<IPTR>(TRUE));
    EXPECT_EQ(xget(gadget(G_AUTO_WRAP), MUIA_Selected), static_cast<IPTR>(FALSE));

    const auto resetValues = d->current;
    openPrefs();
    set(gadget(G_INFOBAR), MUIA_Radio_Active, 1);
    set(gadget(G_LINECOL), MUIA_Radio_Active, 1);
    click(gadget(G_CONTEXT_MENUS), FALSE);
    set(gadget(G_WRAP_COLUMN), MUIA_Numeric_Value, 120);
    EXPECT_EQ(xget(win, MUIA_Win_InfoBarPos), 4u);
    EXPECT_EQ(xget(win, MUIA_Win_LineColPos), 3u);
    prefsRestore(prefs, *d);
    EXPECT_EQ(d->current, resetValues);
    EXPECT_EQ(xget(win, MUIA_Win_InfoBarPos), 5u);
    EXPECT_EQ(xget(win, MUIA_Win_LineColPos), 2u);
    EXPECT_EQ(xget(gadget(G_INFOBAR), MUIA_Radio_Active), 0u);
    EXPECT_EQ(xget(gadget(G_WRAP_COLUMN), MUIA_Numeric_Value), 79u);
}

TEST_F(WinPrefsTest, AChangeReachesTheMainWindowAtOnceAndCancelTakesItBack)
{
    start();
    openPrefs();
    ASSERT_TRUE(xget(prefs, MUIA_Window_Open));
    click(gadget(G_EOL), TRUE);
    EXPECT_EQ(xget(win, MUIA_Win_ShowEOL), static_cast<IPTR>(TRUE));
    EXPECT_FALSE(xget(gadget(G_EOL_POS), MUIA_Disabled));
    set(gadget(G_LINECOL), MUIA_Radio_Active, 1);
    type(gadget(G_DRAWER_STRING), "RAM:");
    EXPECT_STREQ(reinterpret_cast<char *>(xget(app, MUIA_App_BackupDir)), "RAM:");

    prefsCancel(prefs, *d);
    EXPECT_EQ(xget(win, MUIA_Win_ShowEOL), static_cast<IPTR>(FALSE));
    EXPECT_EQ(xget(gadget(G_EOL), MUIA_Selected), static_cast<IPTR>(FALSE));
    EXPECT_TRUE(xget(gadget(G_EOL_POS), MUIA_Disabled));
    EXPECT_EQ(xget(win, MUIA_Win_LineColPos), 2u);
    EXPECT_EQ(xget(gadget(G_LINECOL), MUIA_Radio_Active), 0u);
    EXPECT_STREQ(reinterpret_cast<char *>(xget(app, MUIA_App_BackupDir)), "PROGDIR:backups");
    EXPECT_FALSE(xget(prefs, MUIA_Window_Open));
}

// Settings the main window takes from the input loop arrive with their value, not a zero.
TEST_F(WinPrefsTest, SettingsRelayedThroughTheInputLoopArriveWhole)
{
    start();
    IPTR width = 0;
    static Hook record{[](Hook *, APTR, APTR msg) -> IPTR {
        auto *words = static_cast<IPTR *>(msg);
        *reinterpret_cast<IPTR *>(words[0]) = words[1];
        return 0;
    }};
    muiNotify(win, MUIA_Win_RecentsMenuWidth, MUIV_EveryTime, win, MUIM_CallHook, &record, &width,
              MUIV_TriggerValue);
    openPrefs();
    set(prefs, MUIA_winPrefs_RecentsWidth, 33);
    set(gadget(G_BACKUP_MINUTES), MUIA_Numeric_Value, 7);
    prefsUse(prefs, *d);
    ULONG signals = 0;
    for (int turn = 0; turn < 100 && width != 33u; ++turn)
        DoMethod(app, MUIM_Application_NewInput, &signals);
    EXPECT_EQ(width, 33u);
    EXPECT_EQ(xget(win, MUIA_Win_IntervalMinutes), 7u * 60u);
}

TEST_F(WinPrefsTest, SaveKeepsTheSettingsForTheNextStart)
{
    start();
    openPrefs();
    set(gadget(G_INFOBAR), MUIA_Radio_Active, 1);
    click(gadget(G_EOL), TRUE);
    click(gadget(G_AUTOSAVE), TRUE);
    set(gadget(G_AUTOSAVE_MINUTES), MUIA_Numeric_Value, 5);
    DoMethod(prefs, MUIM_winPrefs_Save, nullptr);
    runPushed();
    EXPECT_FALSE(xget(prefs, MUIA_Window_Open));
    EXPECT_TRUE(fs::exists(progdir() / "quillax.prefs"));
    EXPECT_TRUE(fs::exists(progdir() / "profiles" / "default.profile"));

    restart();
    EXPECT_EQ(xget(win, MUIA_Win_InfoBarPos), 4u);
    EXPECT_EQ(xget(win, MUIA_Win_ShowEOL), static_cast<IPTR>(TRUE));
    EXPECT_EQ(xget(app, MUIA_App_AutoSave), static_cast<IPTR>(TRUE));
    EXPECT_EQ(xget(app, MUIA_App_AutoSaveTime), 300u);
    EXPECT_EQ(xget(gadget(G_INFOBAR), MUIA_Radio_Active), 1u);
    EXPECT_FALSE(xget(gadget(G_AUTOSAVE_MINUTES), MUIA_Disabled));
}

// Where Sync reads from and where Use and Save write to.
TEST_F(WinPrefsTest, TheSettingsFilesPlaces)
{
    struct Case {
        const char *name;
        std::vector<fs::path> present;
        bool save; // else Use
        std::vector<fs::path> written;
    };
    const std::vector<Case> cases = {
        {"progdir and env, Use", {progdir(), env()}, false, {env()}},
        {"progdir and env, Save", {progdir(), env()}, true, {progdir(), env()}},
        {"only envarc, Save", {envarc()}, true, {envarc(), env()}},
        {"nowhere, Save", {}, true, {progdir()}},
        {"nowhere, Use", {}, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        SettingsRecord r{};
        fillResetSettings(&r);
        for (const fs::path &dir : c.present) {
            r.wrapColumn = dir == progdir() ? 11 : 22;
            ASSERT_TRUE(savePrefs(&r, (dir / "quillax.prefs").c_str()));
        }
        start();
        if (!c.present.empty()) {
            EXPECT_EQ(xget(win, MUIA_Win_WrapColumn), c.present.front() == progdir() ? 11u : 79u);
        }
        openPrefs();
        set(gadget(G_WRAP_COLUMN), MUIA_Numeric_Value, 333);
        if (c.save) {
            DoMethod(prefs, MUIM_winPrefs_Save, nullptr);
            runPushed();
        } else {
            prefsUse(prefs, *d);
        }
        for (const fs::path &dir : {progdir(), env(), envarc()}) {
            SettingsRecord back{};
            const bool expected = std::find(c.written.begin(), c.written.end(), dir) != c.written.end();
            const bool loaded = loadPrefs(&back, (dir / "quillax.prefs").c_str());
            EXPECT_EQ(loaded && back.wrapColumn == 333, expected) << dir;
        }
        stop();
    }
}

TEST_F(WinPrefsTest, AReadOnlyTargetIsSaidAndLeftWhole)
{
    if (::geteuid() == 0) {
        // Root writes anything: the case runs again as nobody.
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        const ChildResult r = runChild("/usr/bin/setpriv",
                                       {"--reuid=65534", "--regid=65534", "--clear-groups", self,
                                        "--gtest_filter=WinPrefsTest.AReadOnlyTargetIsSaidAndLeftWhole"},
                                       {}, "", std::chrono::seconds(60));
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
        return;
    }
    SettingsRecord r{};
    fillResetSettings(&r);
    const fs::path file = progdir() / "quillax.prefs";
    ASSERT_TRUE(savePrefs(&r, file.c_str()));
    const std::string before = readBytes(file);
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    start();
    openPrefs();
    set(gadget(G_WRAP_COLUMN), MUIA_Numeric_Value, 333);
    DoMethod(prefs, MUIM_winPrefs_Save, nullptr);
    runPushed();
    EXPECT_TRUE(asked(MSG_FILE_IS_WRITE_PROTECTED));
    EXPECT_EQ(readBytes(file), before);
    EXPECT_FALSE(xget(prefs, MUIA_Window_Open));
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
}

// A save that fails says why, naming the file; the window still closes (Use runs).
TEST_F(WinPrefsTest, AFailedSaveNamesItsCause)
{
    const fs::path aFile = testSandbox() / "a-file", aFolder = testSandbox() / "a-folder";
    std::ofstream(aFile) << "not a folder";
    fs::create_directories(aFolder / "quillax.prefs");
    struct Case {
        const char *name;
        fs::path settings, profile; // empty: the default
        LONG cause;
    };
    const Case cases[] = {
        {"settings under a file", aFile / "quillax.prefs", {}, MSG_CAUSE_NO_FOLDER},
        {"settings named as a folder", aFolder / "quillax.prefs", {}, MSG_CAUSE_NOT_A_FILE},
        {"profile under a file", {}, aFile / "x.profile", MSG_CAUSE_NO_FOLDER},
        {"profile named as a folder", {}, aFolder, MSG_CAUSE_NOT_A_FILE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        answers->asked.clear();
        start();
        openPrefs();
        if (!c.profile.empty())
            type(gadget(G_PROFILE_STRING), c.profile.c_str());
        DoMethod(prefs, MUIM_winPrefs_Save, c.settings.empty() ? nullptr : c.settings.c_str());
        runPushed();
        EXPECT_TRUE(toldWhy((c.settings.empty() ? c.profile : c.settings).string(), c.cause));
        EXPECT_FALSE(asked(MSG_FILE_IS_WRITE_PROTECTED));
        EXPECT_FALSE(xget(prefs, MUIA_Window_Open));
        stop();
    }
}

// A full disk, made in a mount namespace of its own (as root): a small tmpfs filled up.
TEST_F(WinPrefsTest, ASaveOnAFullDiskSaysSo)
{
    const char *inside = std::getenv("QUILLAX_TEST_OWN_MOUNTS");
    if (!inside) {
        if (::geteuid() != 0 || !fs::exists("/usr/bin/unshare"))
            GTEST_SKIP() << "needs root to mount a tmpfs of its own";
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        const ChildResult r =
            runChild("/usr/bin/unshare", {"-m", self, "--gtest_filter=WinPrefsTest.ASaveOnAFullDiskSaysSo"},
                     {{"QUILLAX_TEST_OWN_MOUNTS", "1"}}, "", std::chrono::seconds(60));
        // No mount namespace or no tmpfs for us here (a container without the right): nothing to
        // show.
        if (r.out.find("[ RUN      ]") == std::string::npos ||
            r.out.find("cannot mount") != std::string::npos)
            GTEST_SKIP() << r.out << r.err;
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
        return;
    }
    const fs::path full = testSandbox() / "full";
    fs::create_directories(full);
    if (::mount("tmpfs", full.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=16k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs";
    {
        std::ofstream filler(full / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        for (int i = 0; i < 64 && filler; ++i)
            filler.write(block.data(), static_cast<std::streamsize>(block.size())).flush();
    }
    start();
    openPrefs();
    const fs::path file = full / "quillax.prefs";
    DoMethod(prefs, MUIM_winPrefs_Save, file.c_str());
    runPushed();
    EXPECT_TRUE(toldWhy(file.string(), MSG_CAUSE_DISK_FULL));
    EXPECT_FALSE(fs::exists(file));
    stop();
    ::umount(full.c_str());
}

TEST_F(WinPrefsTest, AnExplicitLoadOfABadFileChangesNothing)
{
    start();
    openPrefs();
    set(gadget(G_WRAP_COLUMN), MUIA_Numeric_Value, 222);
    prefsUse(prefs, *d);
    const auto current = d->current, used = d->used, saved = d->saved;
    const fs::path bad = testSandbox() / "bad.prefs";
    std::ofstream(bad) << "FORM\0\0\0\4PREF this is no settings file";
    for (int viaMenu = 0; viaMenu < 2; ++viaMenu) {
        answers->asked.clear();
        if (viaMenu) {
            answers->paths.push_back(bad.string());
            prefsOpen(prefs, *d);
        } else {
            EXPECT_FALSE(DoMethod(prefs, MUIM_winPrefs_Sync, bad.c_str()));
        }
        EXPECT_TRUE(asked(MSG_YOU_DID_SPECIFY_AN_INCOMPATIBLE));
        EXPECT_EQ(d->current, current);
        EXPECT_EQ(d->used, used);
        EXPECT_EQ(d->saved, saved);
        EXPECT_EQ(d->rememberedFile, nullptr);
    }
}

TEST_F(WinPrefsTest, OpenAndSaveAsRememberTheirFile)
{
    start();
    const fs::path sub = testSandbox() / "sub";
    fs::create_directories(sub);
    SettingsRecord r{};
    fillResetSettings(&r);
    r.wrapColumn = 44;
    ASSERT_TRUE(savePrefs(&r, (sub / "mine.prefs").c_str()));
    answers->paths.push_back((sub / "mine.prefs").string());
    prefsOpen(prefs, *d);
    EXPECT_EQ(xget(win, MUIA_Win_WrapColumn), 44u);
    ASSERT_NE(d->rememberedFile, nullptr);
    EXPECT_EQ(fs::path(d->rememberedFile), sub / "mine.prefs");
    EXPECT_EQ(d->used[S_WRAP_COLUMN], 79); // Open changes only what the gadgets show

    set(gadget(G_WRAP_COLUMN), MUIA_Numeric_Value, 55);
    DoMethod(prefs, MUIM_winPrefs_Save, nullptr);
    runPushed();
    SettingsRecord back{};
    ASSERT_TRUE(loadPrefs(&back, (sub / "mine.prefs").c_str()));
    EXPECT_EQ(back.wrapColumn, 55);
    EXPECT_FALSE(fs::exists(progdir() / "quillax.prefs"));

    // Save As onto an existing file asks first; the default answer is Cancel.
    answers->paths.push_back((sub / "mine.prefs").string());
    set(gadget(G_WRAP_COLUMN), MUIA_Numeric_Value, 66);
    prefsSaveAs(prefs, *d);
    EXPECT_TRUE(asked(MSG_OVERWRITE_FILE));
    ASSERT_TRUE(loadPrefs(&back, (sub / "mine.prefs").c_str()));
    EXPECT_EQ(back.wrapColumn, 55);
}

TEST_F(WinPrefsTest, SnippetsReachTheEditorAndLiveInProfiles)
{
    start();
    openPrefs();
    type(d->snippetStrings[2], "XYZ");
    EXPECT_STREQ(editorKeys()->text[2], "XYZ");
    type(d->snippetStrings[4], "");
    EXPECT_STREQ(editorKeys()->text[4], "");

    // Cancel brings back the used texts, in the string and in the editor.
    prefsCancel(prefs, *d);
    EXPECT_STREQ(editorKeys()->text[2], "&nbsp;");
    EXPECT_STREQ(reinterpret_cast<char *>(xget(d->snippetStrings[2], MUIA_String_Contents)), "&nbsp;");

    // Saved into the profile of the path, loaded back by typing that path.
    openPrefs();
    for (int k = 0; k < SMARTCUT_KEYS; ++k)
        type(d->snippetStrings[k], ("text " + std::to_string(k + 1)).c_str());
    DoMethod(prefs, MUIM_winPrefs_Save, nullptr);
    runPushed();
    ASSERT_TRUE(fs::exists(progdir() / "profiles" / "default.profile"));
    openPrefs();
    for (int k = 0; k < SMARTCUT_KEYS; ++k)
        type(d->snippetStrings[k], "other");
    const std::string other = (testSandbox() / "other.profile").string();
    type(gadget(G_PROFILE_STRING), other.c_str()); // does not exist: nothing loads
    EXPECT_STREQ(editorKeys()->text[0], "other");
    type(gadget(G_PROFILE_STRING), "PROGDIR:profiles/default.profile");
    for (int k = 0; k < SMARTCUT_KEYS; ++k)
        EXPECT_EQ(std::string(editorKeys()->text[k]), "text " + std::to_string(k + 1));

    // A profile whose drawer does not exist cannot be written: said, and the settings stay.
    type(gadget(G_PROFILE_STRING), (testSandbox() / "nowhere" / "x.profile").c_str());
    DoMethod(prefs, MUIM_winPrefs_Save, nullptr);
    runPushed();
    EXPECT_TRUE(toldWhy((testSandbox() / "nowhere" / "x.profile").string(), MSG_CAUSE_NO_FOLDER));
    EXPECT_TRUE(fs::exists(progdir() / "quillax.prefs"));
}

TEST_F(WinPrefsTest, ATypedProfileChangesOnlyWhatTheStringsShow)
{
    fs::create_directories(testSandbox() / "p");
    ProfileRecord r{};
    for (int k = 0; k < SMARTCUT_KEYS; ++k)
        std::snprintf(r.snippet[k], sizeof r.snippet[k], "loaded %d", k);
    const fs::path file = testSandbox() / "p" / "x.profile";
    ASSERT_TRUE(saveProfiles(&r, file.c_str()));
    start();
    openPrefs();
    type(gadget(G_PROFILE_STRING), file.c_str());
    EXPECT_STREQ(editorKeys()->text[1], "loaded 1");
    EXPECT_STREQ(d->smartCuts[1]->text[1], defaultSnippets[1]);
    EXPECT_STREQ(d->smartCuts[2]->text[1], defaultSnippets[1]);
    prefsCancel(prefs, *d);
    EXPECT_STREQ(editorKeys()->text[1], defaultSnippets[1]);
    EXPECT_STREQ(d->profilePath.current, "PROGDIR:profiles/default.profile");
}

TEST_F(WinPrefsTest, ASettingsFileWithoutProfileNeverTypesThePlaceholder)
{
    SettingsRecord r{};
    fillResetSettings(&r);
    ASSERT_TRUE(savePrefs(&r, (progdir() / "quillax.prefs").c_str()));
    start();
    for (int k = 0; k < SMARTCUT_KEYS; ++k)
        EXPECT_STREQ(editorKeys()->text[k], defaultSnippets[k]);
}

TEST_F(WinPrefsTest, TheBackupDrawerText)
{
    start();
    openPrefs();
    click(gadget(G_DEFAULT_DRAWER), FALSE);
    const std::pair<const char *, const char *> cases[] = {
        {"RAM:", "RAM:"},
        {"/", "/"},
        {"/tmp/x/", "/tmp/x"},
        {"Work:dir/", "Work:dir"},
        {"", "PROGDIR:backups"},
        {"Work:/", "Work:/"},
        {"PROGDIR:backups/", "PROGDIR:backups"},
    };
    for (auto [typed, kept] : cases) {
        type(gadget(G_DRAWER_STRING), typed);
        EXPECT_STREQ(reinterpret_cast<char *>(xget(app, MUIA_App_BackupDir)), kept) << typed;
    }
    const std::string longText(3000, 'a');
    type(gadget(G_DRAWER_STRING), longText.c_str());
    EXPECT_EQ(std::strlen(d->backupDir.current), static_cast<std::size_t>(PREFS_TEXT_SIZE - 1));
}

TEST_F(WinPrefsTest, DependentGadgetsFollowTheirSettingAlsoAfterSleep)
{
    start();
    openPrefs();
    click(gadget(G_BACKUPS), TRUE);
    EXPECT_FALSE(xget(d->backupOptions, MUIA_Disabled));
    EXPECT_TRUE(xget(gadget(G_DRAWER_POP), MUIA_Disabled)); // Default is on
    set(gadget(G_SCROLL_DIVISION), MUIA_Cycle_Active, 0);
    EXPECT_TRUE(xget(gadget(G_SCROLL_SIDE), MUIA_Disabled));
    set(gadget(G_SCROLL_DIVISION), MUIA_Cycle_Active, 1);
    EXPECT_FALSE(xget(gadget(G_SCROLL_SIDE), MUIA_Disabled));
    set(gadget(G_SCROLL_DIVISION), MUIA_Cycle_Active, 0);
    set(prefs, MUIA_Window_Sleep, TRUE);
    EXPECT_TRUE(xget(d->root, MUIA_Disabled));
    set(prefs, MUIA_Window_Sleep, FALSE);
    EXPECT_FALSE(xget(d->root, MUIA_Disabled));
    EXPECT_TRUE(xget(gadget(G_DRAWER_POP), MUIA_Disabled));
    EXPECT_TRUE(xget(gadget(G_SCROLL_SIDE), MUIA_Disabled));
    for (Object *pop : d->snippetPops)
        EXPECT_TRUE(xget(pop, MUIA_Disabled));
    click(gadget(G_DEFAULT_DRAWER), FALSE);
    EXPECT_FALSE(xget(gadget(G_DRAWER_POP), MUIA_Disabled));

    // The file list hidden in the main window disables its two gadgets.
    set(win, MUIA_Win_ListHiddenState, TRUE);
    EXPECT_TRUE(xget(gadget(G_LIST_SIZE), MUIA_Disabled));
    set(win, MUIA_Win_ListHiddenState, FALSE);
    EXPECT_FALSE(xget(gadget(G_LIST_SIZE), MUIA_Disabled));
}

TEST_F(WinPrefsTest, EqualValuesAndTheDraggedListSize)
{
    start();
    muitest::NotifyRecorder lineCol(prefs, MUIA_winPrefs_LineColPos), drop(prefs, MUIA_winPrefs_DropMode),
        prefsSize(prefs, MUIA_winPrefs_ListSize), winLineCol(win, MUIA_Win_LineColPos);
    set(prefs, MUIA_winPrefs_LineColPos, xget(prefs, MUIA_winPrefs_LineColPos));
    set(prefs, MUIA_winPrefs_DropMode, xget(prefs, MUIA_winPrefs_DropMode));
    EXPECT_TRUE(lineCol.values.empty());
    EXPECT_TRUE(winLineCol.values.empty());
    EXPECT_EQ(drop.values.size(), 1u);

    set(win, MUIA_Win_ListSizeDragged, 33);
    EXPECT_EQ(xget(gadget(G_LIST_SIZE), MUIA_Numeric_Value), 33u);
    EXPECT_EQ(xget(prefs, MUIA_winPrefs_ListSize), 33u);
    EXPECT_TRUE(prefsSize.values.empty());
}

} // namespace

namespace
{

// A width the user dragged survives the opening of the window, so Save keeps it; asking for the
// window again while it is open takes back nothing changed in it.
TEST_F(WinPrefsTest, OpeningTakesBackNeitherADraggedWidthNorWhatWasChanged)
{
    start();
    set(win, MUIA_Win_ListSizeDragged, 37);
    openPrefs();
    EXPECT_EQ(xget(win, MUIA_Win_ListSizePerc), 37u);
    EXPECT_EQ(xget(gadget(G_LIST_SIZE), MUIA_Numeric_Value), 37u);
    click(gadget(G_EOL), TRUE);
    set(gadget(G_LINECOL), MUIA_Radio_Active, 1);
    openPrefs();
    EXPECT_TRUE(xget(prefs, MUIA_Window_Open));
    EXPECT_EQ(xget(gadget(G_EOL), MUIA_Selected), static_cast<IPTR>(TRUE));
    EXPECT_EQ(xget(win, MUIA_Win_ShowEOL), static_cast<IPTR>(TRUE));
    EXPECT_EQ(xget(win, MUIA_Win_LineColPos), 3u);
    DoMethod(prefs, MUIM_winPrefs_Save, nullptr);
    runPushed();

    restart();
    EXPECT_EQ(xget(win, MUIA_Win_ListSizePerc), 37u);
    EXPECT_EQ(xget(win, MUIA_Win_ShowEOL), static_cast<IPTR>(TRUE));
    EXPECT_EQ(xget(win, MUIA_Win_LineColPos), 3u);

    // Cancel takes back what was changed in the window, not the drag before it.
    set(win, MUIA_Win_ListSizeDragged, 41);
    openPrefs();
    prefsCancel(prefs, *d);
    EXPECT_EQ(xget(win, MUIA_Win_ListSizePerc), 41u);
}

TEST_F(WinPrefsTest, ResetAndLastSaved)
{
    SettingsRecord r{};
    fillResetSettings(&r);
    r.wrapColumn = 11;
    r.contextMenus = FALSE;
    ASSERT_TRUE(savePrefs(&r, (progdir() / "quillax.prefs").c_str()));
    start();
    openPrefs();
    EXPECT_EQ(xget(gadget(G_CONTEXT_MENUS), MUIA_Selected), static_cast<IPTR>(FALSE));
    click(gadget(G_AUTO_WRAP), TRUE);
    click(gadget(G_AUTOSAVE), TRUE);
    prefsResetToDefaults(prefs, *d);
    EXPECT_EQ(xget(win, MUIA_Win_WrapColumn), 79u);
    EXPECT_EQ(xget(gadget(G_CONTEXT_MENUS), MUIA_Selected), static_cast<IPTR>(TRUE));
    EXPECT_EQ(xget(gadget(G_AUTO_WRAP), MUIA_Selected), static_cast<IPTR>(FALSE));
    EXPECT_EQ(xget(gadget(G_AUTOSAVE), MUIA_Selected), static_cast<IPTR>(FALSE));
    EXPECT_EQ(d->used[S_WRAP_COLUMN], 11); // Reset changes what is shown only

    prefsLastSaved(prefs, *d);
    EXPECT_EQ(xget(win, MUIA_Win_WrapColumn), 11u);
    EXPECT_EQ(xget(win, MUIA_Win_ContextMenu), static_cast<IPTR>(FALSE));
    EXPECT_EQ(d->rememberedFile, nullptr);
}

TEST_F(WinPrefsTest, ThePageBarShowsOnePageAtATime)
{
    start();
    openPrefs();
    auto button = [&](int k) {
        return reinterpret_cast<Object *>(DoMethod(d->pageBar, MUIM_TheBar_GetObject, k));
    };
    for (int k = 0; k < 4; ++k)
        ASSERT_NE(button(k), nullptr) << k;
    EXPECT_EQ(xget(button(0), MUIA_Selected), static_cast<IPTR>(TRUE));
    set(button(2), MUIA_Selected, TRUE);
    EXPECT_EQ(xget(d->pageGroup, MUIA_Group_ActivePage), 2u);
    EXPECT_EQ(xget(button(0), MUIA_Selected), static_cast<IPTR>(FALSE));
    // Every opening starts on the GUI page again.
    prefsCancel(prefs, *d);
    openPrefs();
    EXPECT_EQ(xget(d->pageGroup, MUIA_Group_ActivePage), 0u);
    EXPECT_EQ(xget(button(2), MUIA_Selected), static_cast<IPTR>(FALSE));
}

// Escape leaves the window as in every dialog of the desktop: as Cancel, which takes the
// change back.
TEST_F(WinPrefsTest, EscapeIsCancel)
{
    start();
    openPrefs();
    ASSERT_TRUE(xget(prefs, MUIA_Window_Open));
    click(gadget(G_EOL), TRUE);
    ASSERT_EQ(xget(win, MUIA_Win_ShowEOL), static_cast<IPTR>(TRUE));
    QWidget *top = muiWindowWidget(prefs);
    ASSERT_NE(top, nullptr);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, "\x1b");
    QCoreApplication::sendEvent(top->windowHandle(), &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier, "\x1b");
    QCoreApplication::sendEvent(top->windowHandle(), &release);
    runPushed();
    EXPECT_FALSE(xget(prefs, MUIA_Window_Open));
    EXPECT_EQ(xget(win, MUIA_Win_ShowEOL), static_cast<IPTR>(FALSE)) << "the change is taken back";
}

// The window stands as the desktop's dialogs do: margins round its contents, and on a page
// the frames one under the other with small gaps, whatever room the window has; the spare
// height goes below the last frame.
TEST_F(WinPrefsTest, FramesStandTogetherWithinMargins)
{
    start();
    openPrefs();
    QWidget *top = muiWindowWidget(prefs);
    ASSERT_NE(top, nullptr);
    top->resize(top->width(), top->height() + 200);
    QCoreApplication::sendPostedEvents();
    auto box = [&](Object *o) {
        QWidget *w = muiWidget(o);
        return QRect(w->mapTo(top, QPoint(0, 0)), w->size());
    };
    const QRect pages = box(d->pageGroup), buttons = box(d->buttonRow);
    EXPECT_GE(pages.left(), 4);
    EXPECT_GE(top->width() - 1 - pages.right(), 4);
    EXPECT_GE(top->height() - 1 - buttons.bottom(), 4);

    const int line = top->fontMetrics().height();
    struct PageCase {
        int button;
        LONG tab;
        Object *page;
    };
    for (const PageCase c : {PageCase{0, 1, d->additionalTab}, PageCase{3, 0, d->miscPage}}) {
        set(reinterpret_cast<Object *>(DoMethod(d->pageBar, MUIM_TheBar_GetObject, c.button)), MUIA_Selected,
            TRUE);
        set(d->guiRegister, MUIA_Group_ActivePage, c.tab);
        QCoreApplication::sendPostedEvents();
        std::vector<QRect> frames; // the members that hold gadgets, not the room between them
        for (Object *m : muiMembers(c.page))
            if (!muiMembers(m).empty())
                frames.push_back(box(m));
        ASSERT_GE(frames.size(), 3u);
        for (std::size_t i = 1; i < frames.size(); ++i)
            EXPECT_LE(frames[i].top() - frames[i - 1].bottom(), line) << "an empty band above frame " << i;
    }
}

// The AROS build has no bar-images gadget and no string menus; the AmigaOS 4 build has the dock
// and TurboPrint settings with their checkmarks.
TEST_F(WinPrefsTest, EachBuildHasItsOwnGadgets)
{
    struct Case {
        System system;
        bool barImages, extras;
    };
    for (const Case &c :
         {Case{System::MOS, true, false}, Case{System::AROS, false, false}, Case{System::OS4, true, true}}) {
        SCOPED_TRACE(static_cast<int>(c.system));
        setSystem(c.system);
        start();
        EXPECT_EQ(gadget(G_BAR_IMAGES) != nullptr, c.barImages);
        EXPECT_EQ(gadget(G_AMIDOCK) != nullptr, c.extras);
        EXPECT_EQ(gadget(G_TURBOPRINT) != nullptr, c.extras);
        IPTR v = 99;
        EXPECT_EQ(GetAttr(MUIA_winPrefs_TurboPrint, prefs, &v) != 0, c.extras);
        if (c.extras) {
            EXPECT_EQ(v, static_cast<IPTR>(TURBOPRINT_ON)); // the reset value
        }
        stop();
    }
    setSystem(System::MOS);
}

} // namespace
