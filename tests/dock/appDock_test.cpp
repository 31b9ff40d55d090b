// The AmigaOS 4 build's application driven from the dock: the real application, main window and
// settings window on a real X display (whether a window is covered is the display's answer),
// with the test standing in for the dock through the registry.
#include "dock/appDockClass.h"

#include "application/application.h"
#include "core/app.h"
#include "core/catalog_ids.h"
#include "core/quillax.h"
#include "exec/exec.h"
#include "icon/icon.h"
#include "intuition/responder.h"
#include "mui/application.h"
#include "mui/group.h"
#include "mui/layers.h"
#include "mui/window.h"
#include "prefs/winPrefs.h"
#include "support/objecttree.h"
#include "support/process.h"
#include "support/program_tests.h"
#include "support/recording_responder.h"
#include "support/sandbox.h"
#include "support/xdisplay.h"
#include "system/entry.h"
#include "system/system.h"
#include "workspace/grpED.h"
#include "workspace/win.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace
{

// main hands this to runProgramTests; the tests put the files they open under its root.
std::unique_ptr<Sandbox> sandbox;

// Lets a custom class be passed as it is; the search itself compares the class inside it.
Object *findOfClass(Object *root, MUI_CustomClass *cls)
{
    return findOfClass(root, cls->mcc_Class);
}

// Records every question; answers file requesters with the paths given, the rest by default.
struct Answers : RecordingResponder {
    // Questions of the kind "file" get their answer replaced. With no paths set they count as
    // cancelled, so a test must fill paths before it triggers an Open.
    ResponderAnswer respond(const ResponderQuestion &q, const ShowDialog &show) override
    {
        ResponderAnswer a = RecordingResponder::respond(q, show);
        if (q.kind == "file") {
            a.paths = paths;
            a.cancelled = paths.empty();
        }
        return a;
    }
    // Stays set until changed, so later file requesters in the same test get the same answer.
    std::vector<std::string> paths;
};

// A partly covered window counts as hidden: Cover leaves the top left corner free, and the tests
// still expect true.
bool hidden(Object *win)
{
    auto *w = reinterpret_cast<Window *>(xget(win, MUIA_Window_Window));
    return WindowLayerHidden(w) != FALSE;
}

// The program's shared parts are opened once for the suite, while each test makes its own
// application. The order is make, dockOn, then post or serve, since make fills win, prefs and grp,
// and dockOn fills the id the registry calls need. The test plays the dock by posting messages,
// and serve runs the program's input loop until they are replied to.
class Dock : public ::testing::Test
{
  public:
    static void SetUpTestSuite() { ASSERT_EQ(openStuff(), 0); }
    static void TearDownTestSuite() { closeStuff(); }

    void SetUp() override
    {
        answers = std::make_shared<Answers>();
        previous = setResponder(answers);
        RegistrySetStandIn(true);
        // Counted before an application exists, so that TearDown can tell whether each icon taken
        // since has been given back.
        iconsBefore = DiskObjectsInUse();
    }
    void TearDown() override
    {
        // A test that disposes of the application itself must set app to null, or it would be
        // disposed of a second time here. Disposal comes before the registry is reset, because the
        // application unregisters as it goes.
        if (app)
            MUI_DisposeObject(app);
        RegistryReset();
        // The version is shared by the whole process, so a test that lowered it to 52 would
        // otherwise change the tests after it.
        ApplicationBase->lib_Version = 53;
        setResponder(previous);
        EXPECT_EQ(DiskObjectsInUse(), iconsBefore) << "icons left behind";
    }

    // The application as the program makes it, with the registry of the given version.
    void make(UWORD version = 53)
    {
        // Set before the object is made, so that the application meets this version from its first
        // look at the registry.
        ApplicationBase->lib_Version = version;
        app = NewObject(appClass->mcc_Class, nullptr, MUIA_App_LocalMCC, FALSE);
        ASSERT_NE(app, nullptr);
        // The windows are picked out by their exact class, and others are passed over. Both
        // pointers start as null in a fresh fixture, which is what the assertions below rely on to
        // notice a missing window.
        for (Object *w : muiApplicationWindows(app)) {
            if (OCLASS(w) == winClass->mcc_Class)
                win = w;
            if (OCLASS(w) == winPrefsClass->mcc_Class)
                prefs = w;
        }
        ASSERT_NE(win, nullptr);
        ASSERT_NE(prefs, nullptr);
        grp = findOfClass(reinterpret_cast<Object *>(xget(win, MUIA_Window_RootObject)), grpEDClass);
        ASSERT_NE(grp, nullptr);
    }
    // "AmiDock Support" switched on, as the settings window's checkmark does.
    void dockOn()
    {
        set(prefs, MUIA_winPrefs_AmiDock, TRUE);
        // Zero means not registered. The later calls go by this id, so the helper stops here when
        // there is none.
        id = RegistryFind("Quillax");
        ASSERT_NE(id, 0U);
    }
    // Runs the input loop until the dock's messages are served and what they pushed has run.
    bool serve(std::chrono::milliseconds limit = 5s)
    {
        const auto end = Clock::now() + limit;
        ULONG signals = 0;
        for (;;) {
            DoMethod(app, MUIM_Application_NewInput, &signals);
            QApplication::processEvents();
            // Asked anew each round, because serving a message can end the registration. A
            // registration that is gone has nothing left to answer and counts as served.
            auto s = RegistryState(id);
            if (!s || s->unreplied == 0) {
                DoMethod(app, MUIM_Application_NewInput, &signals); // what the messages pushed
                QApplication::processEvents();
                return true;
            }
            // Checked after a full round, so the messages get at least one chance to be served
            // whatever the limit.
            if (Clock::now() > end)
                return false;
        }
    }
    void post(ULONG type, CONST_STRPTR file = nullptr)
    {
        // A failed assertion leaves this helper but not the test that called it, so the test goes
        // on and reports its own checks too.
        ASSERT_TRUE(RegistryPost(id, type, file));
        ASSERT_TRUE(serve());
    }
    // The attribute is the index of the last page, counted from zero: 2 means three pages.
    LONG pageCount() { return static_cast<LONG>(xget(grp, MUIA_grpED_LastPageIndex)) + 1; }
    bool iconified() { return xget(app, MUIA_Application_Iconified) != 0; }
    void iconify()
    {
        set(app, MUIA_Application_Iconified, TRUE);
        // Lets Qt carry out the change to the windows before the test looks at them.
        QApplication::processEvents();
    }

    Object *app = nullptr, *win = nullptr, *prefs = nullptr, *grp = nullptr;
    ULONG id = 0;
    std::shared_ptr<Answers> answers;
    std::shared_ptr<Responder> previous;
    ULONG iconsBefore = 0;
};

// A window of another program lying over the main window.
struct Cover {
    explicit Cover(Object *win)
    {
        QWidget *mine = muiWindowWidget(win);
        // Without a frame the window manager adds nothing round the window, so it covers the
        // rectangle given below.
        widget.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        widget.setGeometry(QRect(mine->mapToGlobal(QPoint(40, 40)), QSize(200, 150)));
        widget.show();
        const auto end = Clock::now() + 5s;
        // A shown window is not on the screen until the display says so. The loop gives up after
        // five seconds, and the caller's own check of hidden then reports the failure.
        while (!(widget.windowHandle() && widget.windowHandle()->isExposed()) && Clock::now() < end)
            QApplication::processEvents();
        QApplication::sync();
    }
    // Goes away with the Cover, which uncovers the main window again.
    QWidget widget;
};

TEST_F(Dock, TheCheckmarkRegistersWithTheProgramIconAndTheMenuOffersAndUnregistersWithMessagesWaiting)
{
    make();
    EXPECT_EQ(RegistryFind("Quillax"), 0U) << "the setting is off by default";
    dockOn();
    auto s = RegistryState(id);
    ASSERT_TRUE(s);
    EXPECT_NE(s->icon, nullptr);
    EXPECT_EQ(s->description, " ");
    for (Tag offered : {REGAPP_OffersHide, REGAPP_OffersNew, REGAPP_OffersPrefs})
        EXPECT_EQ(s->attrs[offered], IPTR{TRUE}) << offered;

    // Iconifying tells the dock, so its menu offers Show.
    iconify();
    EXPECT_TRUE(RegistryState(id)->hidden);
    set(app, MUIA_Application_Iconified, FALSE);

    // Switched off with messages waiting: they are answered, not acted on, and we leave.
    const LONG pages = pageCount();
    // Posted directly and not by post, which would serve the message at once; it must still be
    // waiting when the checkmark goes off.
    ASSERT_TRUE(RegistryPost(id, REGMSG_NewDocument));
    set(prefs, MUIA_winPrefs_AmiDock, FALSE);
    EXPECT_FALSE(RegistryState(id));
    EXPECT_EQ(RegistryFind("Quillax"), 0U);
    // Gives a new page that the message might have pushed its chance to open. Without this round
    // the page count would match even if the message had been acted on.
    serve();
    EXPECT_EQ(pageCount(), pages);

    // And on again: registered anew.
    set(prefs, MUIA_winPrefs_AmiDock, TRUE);
    EXPECT_NE(RegistryFind("Quillax"), 0U);
}

TEST_F(Dock, NoDockMeansNoRegistrationAndTheProgramWorksOn)
{
    // -1 refuses until the count is set back to 0. The checkmark is set by hand in this test,
    // because dockOn insists on a registration.
    RegistryRefuse(RegistryOp::Register, -1);
    make();
    set(prefs, MUIA_winPrefs_AmiDock, TRUE);
    RegistryRefuse(RegistryOp::Register, 0);
    EXPECT_EQ(RegistryFind("Quillax"), 0U) << "the registry refused";
    EXPECT_NE(xget(win, MUIA_Window_Window), 0U);
    // A later icon change tries again, and a dock is there now: the custom icon is the one shown.
    DiskObject *icon = GetDefDiskObject(WBPROJECT);
    set(app, MUIA_appDock_Icon, icon);
    // Freed before the registry is asked about the icon, so the class must have made a copy of its
    // own by now.
    FreeDiskObject(icon);
    id = RegistryFind("Quillax");
    ASSERT_NE(id, 0U);
    ASSERT_NE(RegistryState(id)->icon, nullptr);
    EXPECT_EQ(RegistryState(id)->icon->do_Type, WBPROJECT);
}

// One scene with the dock: the state before, the messages posted in turn, and the state expected
// after. Each message is served before the next is posted, so their order is part of the case.
struct MessageCase {
    const char *name;
    UWORD version;
    bool iconifiedBefore;
    bool covered;
    std::vector<ULONG> messages;
    bool iconifiedAfter;
    // A difference from the page count taken just before the messages, not a total.
    LONG newPages;
    bool prefsOpen;
};

TEST_F(Dock, MessagesFromTheDock)
{
    // One click means three things: fully visible windows go away, a covered window comes to the
    // front, and iconified ones come back. The rows for 52 and 53 check that both versions end
    // alike, although 53 sends REGMSG_Unhide ahead of the click's own message when the program is
    // iconified.
    const MessageCase cases[] = {
        {"new document while iconified", 53, true, false, {REGMSG_NewDocument}, false, 1, false},
        {"new document", 53, false, false, {REGMSG_NewDocument}, false, 1, false},
        {"preferences while iconified", 53, true, false, {REGMSG_OpenPrefs}, false, 0, true},
        {"hide", 53, false, false, {REGMSG_Hide}, true, 0, false},
        {"a click on fully visible windows, 52", 52, false, false, {REGMSG_ToggleVisible}, true, 0, false},
        {"a click on fully visible windows, 53", 53, false, false, {REGMSG_ToggleVisible}, true, 0, false},
        {"a click on a covered window, 52", 52, false, true, {REGMSG_ToggleVisible}, false, 0, false},
        {"a click on a covered window, 53", 53, false, true, {REGMSG_ToggleVisible}, false, 0, false},
        {"a click while iconified, 52", 52, true, false, {REGMSG_ToggleVisible}, false, 0, false},
        // Version 53 un-iconifies first; the click's own message then leaves the windows alone.
        {"a click while iconified, 53",
         53,
         true,
         false,
         {REGMSG_Unhide, REGMSG_ToggleVisible},
         false,
         0,
         false},
        {"a click after hiding, 53", 53, true, false, {REGMSG_Hide, REGMSG_ToggleVisible}, true, 0, false},
        {"an unknown message", 53, false, false, {77}, false, 0, false},
    };
    for (const MessageCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new application for each case, so that pages, open windows and the registration do not
        // carry over.
        make(c.version);
        dockOn();
        std::unique_ptr<Cover> cover;
        if (c.covered) {
            cover = std::make_unique<Cover>(win);
            // Makes sure of the starting point: on a window that was not covered, the same click
            // would iconify the program.
            ASSERT_TRUE(hidden(win));
        }
        if (c.iconifiedBefore)
            iconify();
        // Read after iconifying and before the messages, so newPages counts what the messages
        // alone brought.
        const LONG pages = pageCount();
        for (ULONG m : c.messages)
            post(m);
        EXPECT_EQ(iconified(), c.iconifiedAfter);
        EXPECT_EQ(pageCount(), pages + c.newPages);
        EXPECT_EQ(xget(prefs, MUIA_Window_Open) != 0, c.prefsOpen);
        if (c.covered) {
            EXPECT_FALSE(hidden(win)) << "brought to the front";
        }
        EXPECT_EQ(RegistryState(id)->unreplied, 0U);
        cover.reset();
        MUI_DisposeObject(app);
        app = nullptr;
        RegistryReset();
        RegistrySetStandIn(true);
    }
}

TEST_F(Dock, AClickOnTheIconSendsWhatItsVersionSends)
{
    for (UWORD version : {52, 53}) {
        SCOPED_TRACE(version);
        make(version);
        dockOn();
        iconify();
        // Here the registry picks the messages that fit its version, where the test before spells
        // them out. The first click finds the program iconified and the second finds its windows
        // visible, so the two must have opposite effects.
        ASSERT_TRUE(RegistryClick(id));
        ASSERT_TRUE(serve());
        EXPECT_FALSE(iconified());
        ASSERT_TRUE(RegistryClick(id));
        ASSERT_TRUE(serve());
        EXPECT_TRUE(iconified()) << "a second click on the fully visible windows";
        MUI_DisposeObject(app);
        app = nullptr;
        RegistryReset();
        RegistrySetStandIn(true);
    }
}

TEST_F(Dock, OpenDocumentOpensTheFileWithItsNameKeptPastTheReply)
{
    make();
    dockOn();
    const fs::path file = sandbox->root() / "from the dock.txt";
    // The unnamed stream is closed at the end of the statement, so the file is complete before the
    // dock names it.
    std::ofstream(file) << "docked\n";
    iconify();
    post(REGMSG_OpenDocument, file.c_str());
    EXPECT_FALSE(iconified());
    EXPECT_STREQ(reinterpret_cast<CONST_STRPTR>(xget(grp, MUIA_grpED_Path)), file.c_str());
    // The registry has taken its message back and wiped the name; ours is a copy.
    ASSERT_TRUE(RegistryState(id));
    auto *kept = reinterpret_cast<CONST_STRPTR>(xget(app, MUIA_appDock_OpenFile));
    ASSERT_NE(kept, nullptr);
    EXPECT_STREQ(kept, file.c_str());
}

TEST_F(Dock, QuitFromTheDockWithThreePagesAsksFirst)
{
    // Both messages are held to the same rule: with several pages open, the program comes back
    // from its icon and asks once.
    for (ULONG quit : {REGMSG_Quit, REGMSG_ForceQuit}) {
        SCOPED_TRACE(quit);
        make();
        dockOn();
        post(REGMSG_NewDocument);
        post(REGMSG_NewDocument);
        // The page the program starts with plus two new ones; this is the 3 looked for in the
        // question's text.
        ASSERT_EQ(pageCount(), 3);
        iconify();
        // Drops questions asked while the scene was set up, so that the count below belongs to the
        // quit alone.
        answers->asked.clear();
        post(quit);
        EXPECT_FALSE(iconified());
        ASSERT_EQ(answers->asked.size(), 1U);
        EXPECT_NE(answers->asked[0].text.find("3"), std::string::npos) << answers->asked[0].text;
        MUI_DisposeObject(app);
        app = nullptr;
        RegistryReset();
        RegistrySetStandIn(true);
    }
}

// A registry that keeps refusing is given up on after a bounded number of tries: switching
// off, an icon change and quitting all come back.
TEST_F(Dock, ARefusingRegistryIsGivenUpOn)
{
    struct Case {
        const char *name;
        RegistryOp op;
        // A plain function pointer, so the lambdas cannot capture anything and get the fixture as
        // an argument. That works because the fixture's members are public.
        void (*act)(Dock &);
    };
    const Case cases[] = {
        {"switched off", RegistryOp::Unregister, [](Dock &t) { set(t.prefs, MUIA_winPrefs_AmiDock, FALSE); }},
        {"quit", RegistryOp::Unregister,
         [](Dock &t) {
             // Disposal is the action under test here, so app is cleared and the clean-up at the
             // end of the loop passes over it.
             MUI_DisposeObject(t.app);
             t.app = nullptr;
         }},
        {"a new icon: the message to itself", RegistryOp::Send,
         [](Dock &t) {
             DiskObject *icon = GetDefDiskObject(WBPROJECT);
             set(t.app, MUIA_appDock_Icon, icon);
             FreeDiskObject(icon);
         }},
        {"a new icon: setting it", RegistryOp::SetIcon,
         [](Dock &t) {
             DiskObject *icon = GetDefDiskObject(WBPROJECT);
             set(t.app, MUIA_appDock_Icon, icon);
             FreeDiskObject(icon);
             // The icon is set when the program serves its message to itself, so without this no
             // try at setting it would be made.
             t.serve();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        make();
        dockOn();
        RegistryRefuse(c.op, -1);
        // The counter runs on from the set-up, so the difference is compared and not the total.
        const ULONG before = RegistryAttempts(c.op);
        const auto start = Clock::now();
        c.act(*this);
        EXPECT_LT(Clock::now() - start, 3s);
        // Equal, not just at most: the class must use up its tries before it gives up, and must
        // then stop.
        EXPECT_EQ(RegistryAttempts(c.op) - before, ULONG(APPDOCK_TRIES));
        // Ends the refusals before the application is disposed of, so that its own unregistering
        // can go through.
        RegistryRefuse(c.op, 0);
        if (app) {
            MUI_DisposeObject(app);
            app = nullptr;
        }
        RegistryReset();
        RegistrySetStandIn(true);
    }
}

TEST_F(Dock, ARefusalOrTwoIsTriedAgain)
{
    make();
    dockOn();
    // A positive count refuses that many times and then accepts. Two refusals and one success make
    // the three attempts checked below.
    RegistryRefuse(RegistryOp::Unregister, 2);
    set(prefs, MUIA_winPrefs_AmiDock, FALSE);
    EXPECT_EQ(RegistryFind("Quillax"), 0U);
    EXPECT_EQ(RegistryAttempts(RegistryOp::Unregister), 3U);
}

TEST_F(Dock, IconsSetAgainAndAgainKeepOnlyTheLastAndAllGoAtDisposal)
{
    make();
    dockOn();
    const ULONG afterMake = DiskObjectsInUse();
    for (int i = 0; i < 3; ++i) {
        DiskObject *icon = GetDefDiskObject(WBPROJECT);
        // The same icon serves as the dock's custom icon and as the program's own, so both places
        // have to drop their earlier copy each time round.
        SetAttrs(app, MUIA_appDock_Icon, icon, MUIA_Application_DiskObject, icon);
        FreeDiskObject(icon);
        // Served within the loop, so that each change reaches the dock by itself and the count of
        // icons set comes to 3.
        ASSERT_TRUE(serve());
    }
    // One custom icon of our own more; the program icon's duplicate was replaced each time.
    EXPECT_EQ(DiskObjectsInUse(), afterMake + 1);
    auto s = RegistryState(id);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->iconsSet, 3U) << "each change reached the dock";
    // TearDown checks that disposal frees them.
}

// A file to open, given with a new icon in one SetAttrs, leaves the icon's change standing.
TEST_F(Dock, AnIconSetWithAFileToOpenStillReachesTheDock)
{
    make();
    dockOn();
    auto before = RegistryState(id);
    ASSERT_TRUE(before);
    // Kept as a number of its own, because the check is for one more icon than before, whatever
    // the registration started with.
    const ULONG iconsSet = before->iconsSet;
    const fs::path file = sandbox->root() / "with an icon.txt";
    std::ofstream(file) << "docked\n";
    DiskObject *icon = GetDefDiskObject(WBPROJECT);
    SetAttrs(app, MUIA_appDock_Icon, icon, MUIA_appDock_OpenFile, file.c_str());
    FreeDiskObject(icon);
    ASSERT_TRUE(serve());
    auto after = RegistryState(id);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->iconsSet, iconsSet + 1);
}

// Our windows in a tray on the display: small windows of this process.
std::vector<std::string> trayIcons()
{
    // The tool prints one window id per line for the visible windows of this process. No output
    // gives an empty list, which the tests take as "no icon".
    ChildResult r =
        runChild(QX_XDOTOOL, {"search", "--onlyvisible", "--pid", std::to_string(getpid())}, {}, "", 5s);
    std::vector<std::string> small;
    std::size_t at = 0;
    while (at < r.out.size()) {
        std::size_t end = r.out.find('\n', at);
        // The last line may come without a line end; it then runs to the end of the output.
        if (end == std::string::npos)
            end = r.out.size();
        const std::string w = r.out.substr(at, end - at);
        at = end + 1;
        if (w.empty())
            continue;
        const Geometry g = geometryOf(w);
        // The size tells a tray icon from the rest: the tray is 24 pixels high, so a window of 24
        // by 24 counts, while a 1 by 1 helper window and the big program windows do not.
        if (g.w > 1 && g.w <= 64 && g.h > 1 && g.h <= 64)
            small.push_back(w);
    }
    return small;
}

// Waits, with the events running, until done or the time is up.
template <class Pred> bool waitFor(Pred done, std::chrono::milliseconds limit = 10s)
{
    const auto end = Clock::now() + limit;
    // The condition is tested before the clock, so one that already holds returns at once, even
    // with no time left.
    while (!done()) {
        if (Clock::now() > end)
            return false;
        // Events have to run between the checks, since changes in the tray reach the program
        // through them. The short sleep keeps the loop from using the processor fully.
        QApplication::processEvents();
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

TEST_F(Dock, InARealTrayTheCheckmarkShowsTheIconAndTakesItAway)
{
    Child trayer(QX_TRAYER, {"--edge", "top", "--align", "right", "--width", "10", "--height", "24"}, {});
    // The tray must be there before the program registers; the case where it comes later has a
    // test of its own.
    ASSERT_TRUE(waitFor([] { return RegistryTrayAvailable(); })) << "the tray did not come";
    RegistrySetStandIn(false);
    make();
    dockOn();
    EXPECT_TRUE(RegistryState(id)->trayShown);
    EXPECT_TRUE(waitFor([] { return !trayIcons().empty(); })) << "no icon in the tray";
    EXPECT_EQ(RegistryState(id)->trayPicture, WBTOOL) << "the program's own icon";

    // Its menu, as it opens, offers what the program asked for; Open... hands a document over.
    QMenu *menu = nullptr;
    // The registry gives no access to its menu, so it is found by its object name among the
    // top-level widgets.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("registryMenu"))
            menu = qobject_cast<QMenu *>(w);
    ASSERT_NE(menu, nullptr);
    // The menu is filled when it is about to show. Sending the signal by hand fills it without
    // opening it on the screen.
    Q_EMIT menu->aboutToShow();
    QStringList items;
    for (QAction *a : menu->actions())
        if (!a->isSeparator())
            items << a->text();
    // The words of the program's own menus.
    EXPECT_EQ(items, QStringList({"New Register", "Open...", "Edit Preferences...", "Iconify", "Quit"}));
    const fs::path file = sandbox->root() / "chosen in the tray.txt";
    std::ofstream(file) << "chosen\n";
    // Set before the entry is triggered; with no paths the requester would be answered as
    // cancelled.
    answers->paths = {file.string()};
    for (QAction *a : menu->actions())
        if (a->text() == QStringLiteral("Open..."))
            a->trigger();
    ASSERT_TRUE(serve());
    EXPECT_STREQ(reinterpret_cast<CONST_STRPTR>(xget(grp, MUIA_grpED_Path)), file.c_str());

    // Show on the hidden program brings it back, and leaves the next click its own.
    iconify();
    // Sent again because the entries follow the program's state: Show is offered now that the
    // program is iconified.
    Q_EMIT menu->aboutToShow();
    for (QAction *a : menu->actions())
        if (a->text() == QStringLiteral("Show"))
            a->trigger();
    ASSERT_TRUE(serve());
    EXPECT_FALSE(iconified());
    // In version 53 a click's message straight after REGMSG_Unhide leaves the windows alone. That
    // exception must not outlast the Show above, so this click has to iconify as usual.
    ASSERT_TRUE(RegistryClick(id));
    ASSERT_TRUE(serve());
    EXPECT_TRUE(iconified()) << "the click after Show went unanswered";
    set(app, MUIA_Application_Iconified, FALSE);

    // The icon the dock class is given is the one the tray shows.
    DiskObject *project = GetDefDiskObject(WBPROJECT);
    set(app, MUIA_appDock_Icon, project);
    FreeDiskObject(project);
    ASSERT_TRUE(serve());
    EXPECT_EQ(RegistryState(id)->trayPicture, WBPROJECT);

    set(prefs, MUIA_winPrefs_AmiDock, FALSE);
    // The tray gives up the window in its own time, so its going is waited for and not checked
    // once.
    EXPECT_TRUE(waitFor([] { return trayIcons().empty(); })) << "the icon stayed";
    // Disposed of here and not in TearDown, because the tray is a local of this test and is gone
    // by then.
    MUI_DisposeObject(app);
    app = nullptr;
}

// A tray that starts after the program takes its icon: no need to switch the setting off and on.
TEST_F(Dock, ATrayThatStartsLaterGetsTheIcon)
{
    // A tray from the test before may take a moment to go. If it were still there, the icon would
    // appear at once and the late start would not be tested.
    ASSERT_TRUE(waitFor([] { return !RegistryTrayAvailable(); })) << "a tray left over";
    RegistrySetStandIn(false);
    make();
    dockOn();
    // The program is registered, as dockOn has checked, but there is no tray to draw the icon in
    // yet.
    EXPECT_TRUE(trayIcons().empty());
    Child trayer(QX_TRAYER, {"--edge", "top", "--align", "right", "--width", "10", "--height", "24"}, {});
    // Nothing is set or switched between the tray's start and this check, so the icon must be put
    // up in answer to the tray's arrival.
    EXPECT_TRUE(waitFor([] { return !trayIcons().empty(); })) << "no icon in the tray";
    set(prefs, MUIA_winPrefs_AmiDock, FALSE);
    EXPECT_TRUE(waitFor([] { return trayIcons().empty(); })) << "the icon stayed";
    MUI_DisposeObject(app);
    app = nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    // Both variables are set before the program starts up, since Qt picks its platform when the
    // application object is made. The tests need a real X display, because it decides which
    // windows are covered and holds the tray.
    setenv("QUILLAX_TIME_SCALE", "50", 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    return runProgramTests(argc, argv, sandbox, "dock", System::OS4);
}
