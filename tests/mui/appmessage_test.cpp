// Desktop files dropped on app windows and on the iconified application's icon, on real
// (offscreen) windows with real files and locks.
#include "dos/dos.h"
#include "graphics/graphics.h"
#include "mui/appicon.h"
#include "mui/application.h"
#include "mui/appmessage_p.h"
#include "mui/eventloop.h"
#include "mui/group.h"
#include "mui/mui_test_support.h"
#include "mui/muimaster.h"
#include "mui/window.h"
#include "support/testwindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <utility>
#include <vector>

using muitest::Action;
using muitest::notifyHook;

namespace fs = std::filesystem;

namespace
{

// ---- reading the list a drag carries ----

TEST(FileUriList, KeepsLocalFilesWithTheirExactBytesAndSkipsTheRest)
{
    // One byte less than the buffer is offered, so the zero at the end stays in place even if the
    // host name is cut short.
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    // Each case pairs a raw list with the paths expected from it, in list order. An empty vector
    // means that every entry of the list has to be skipped.
    const struct {
        std::string list;
        std::vector<std::string> paths;
    } cases[] = {
        {"file:///tmp/a.txt\r\nfile:///tmp/b\r\n", {"/tmp/a.txt", "/tmp/b"}},
        {"file:///tmp/a%20b/%C3%BC", {"/tmp/a b/\xC3\xBC"}},
        {"file:///tmp/%FF%fe.txt", {"/tmp/\xFF\xFE.txt"}}, // not UTF-8: the bytes as they are
        {"FILE://LocalHost/x\nfile:/y\n", {"/x", "/y"}},
        {"file://" + std::string(host) + "/on/this/host", {"/on/this/host"}},
        {"# a comment\r\n\r\n  file:///spaced  \r\n", {"/spaced"}},
        {"file:///with?query#fragment", {"/with"}},
        // Other schemes and hosts, relative names and broken escapes are skipped one by one.
        {"http://example.org/x\nfile:///kept", {"/kept"}},
        {"file://elsewhere.invalid/x", {}},
        {"file:relative\nfile://", {}},
        {"file:///bad%zz\nfile:///cut%4\nfile:///nul%00x", {}},
        {"", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(muiParseFileUriList(c.list), c.paths) << c.list;
}

// ---- fixtures ----

// A temporary drawer with two files (one named in bytes that are not UTF-8) and a drawer.
class DropFiles
{
  public:
    // The process id in the name keeps test programs that run side by side out of each other's
    // drawer. Each stream is a temporary that closes at the end of its statement, so both files
    // are complete on disk when the constructor returns.
    DropFiles()
    {
        dir = fs::temp_directory_path() / ("quillax-appmessage-test-" + std::to_string(getpid()));
        fs::create_directories(dir / "sub");
        std::ofstream(dir / "a.txt") << "a";
        std::ofstream(dir / odd) << "b";
    }
    ~DropFiles() { fs::remove_all(dir); }
    // Joins the pieces without escaping anything. That is enough for the plain names used here,
    // while the name with odd bytes has to be escaped by hand as in mixedList().
    std::string url(const std::string &name) const { return "file://" + (dir / name).string(); }
    // The list a file manager sends: two files, a drawer, a web link and a file that has gone.
    QByteArray mixedList() const
    {
        // The escapes %FF and %FE stand for the first two bytes of odd, so this must be kept in
        // step with that member.
        const std::string oddEscaped = "%FF%FEodd.txt";
        // Of the five entries three can be reached on disk: a.txt, the odd name and sub. Tests
        // that use this list expect exactly these three, in this order.
        return QByteArray::fromStdString(url("a.txt") + "\r\n" + "file://" + dir.string() + "/" + oddEscaped +
                                         "\r\n" + url("sub") + "\r\n" + "https://example.org/page\r\n" +
                                         url("gone.txt") + "\r\n");
    }
    fs::path dir;
    // The bytes FF and FE cannot occur in UTF-8, so the name survives only if the path is handled
    // as bytes all the way.
    const std::string odd = "\xFF\xFEodd.txt";
};

// What a listener saw while the message was valid.
struct Seen {
    int count = 0;
    ULONG type = 0;
    // The position starts at -1 because 0 is a valid coordinate and would hide a message that
    // never arrived.
    LONG x = -1, y = -1;
    std::vector<std::pair<std::string, std::string>> args; // (drawer by NameFromLock, name)
};

// The value of the notification is the address of the message. Everything is copied into seen,
// since the tests look at it after the message is over; count adds up over messages while the
// other fields hold the last one.
void record(Seen &seen, IPTR value)
{
    const auto *m = reinterpret_cast<const AppMessage *>(value);
    ++seen.count;
    seen.type = m->am_Type;
    seen.x = m->am_MouseX;
    seen.y = m->am_MouseY;
    seen.args.clear();
    for (LONG i = 0; i < m->am_NumArgs; ++i) {
        char drawer[2048] = {};
        // The lock is turned into a path here, while it is still held. A file comes as its
        // drawer's lock plus a name; a dropped drawer comes as its own lock with an empty name.
        EXPECT_TRUE(NameFromLock(m->am_ArgList[i].wa_Lock, drawer, sizeof drawer));
        seen.args.emplace_back(drawer, m->am_ArgList[i].wa_Name);
    }
}

// The action captures this, so a listener must stay where it is, neither copied nor moved, for as
// long as messages can reach it.
struct Listener {
    Seen seen;
    Action action{[this](IPTR v) { record(seen, v); }};
    void listen(Object *obj) { notifyHook(obj, MUIA_AppMessage, MUIV_EveryTime, action); }
};

// A subclass that looks at MUIA_AppMessage in its own OM_SET.
struct SubData {
    LONG args;
};
IClass *subClass = nullptr;
// Notes the argument count before the superclass gets the message, then passes it on so that
// notifications still go out. The message pointer is used inside this call and not kept.
IPTR subDispatcher(IClass *cl, Object *obj, Msg msg)
{
    if (msg->MethodID == OM_SET) {
        TagItem *walk = reinterpret_cast<opSet *>(msg)->ops_AttrList;
        while (TagItem *t = NextTagItem(&walk))
            if (t->ti_Tag == MUIA_AppMessage)
                INST<SubData>(cl, obj)->args = reinterpret_cast<AppMessage *>(t->ti_Data)->am_NumArgs;
    }
    return DoSuperMethodA(cl, obj, msg);
}

// The fixed height gives each member of a column a box of its own to aim a drop at.
Object *newArea()
{
    return NewObject(AreaClass(), nullptr, MUIA_FixHeight, 30);
}

// The class is made on the first call and kept for later ones, with room for one SubData in each
// object.
Object *newSub()
{
    if (!subClass) {
        subClass = MakeClass(nullptr, nullptr, AreaClass(), sizeof(SubData), 0);
        subClass->cl_Dispatcher = subDispatcher;
    }
    return NewObject(subClass, nullptr, MUIA_FixHeight, 30);
}

// The tag list is built at run time because the number of children varies; TAG_DONE has to close
// it. No direction is given, so the group stacks its members from top to bottom.
Object *newColumn(std::initializer_list<Object *> children)
{
    std::vector<TagItem> t;
    for (Object *c : children)
        t.push_back({MUIA_Group_Child, toIPTR(c)});
    t.push_back({TAG_DONE, 0});
    return NewObjectA(GroupClass(), nullptr, t.data());
}

// Drags the list over the window handle at p (as the platform delivers a drag) and drops it.
// Returns whether the drop was accepted; entered tells whether the drag was, chosen the action.
struct Drag {
    bool entered = false;
    Qt::DropAction chosen = Qt::IgnoreAction;
};
// Sends enter, move and drop one after the other to the window handle, not to a widget, so the
// lookup of the target under p is tested too. The drop is sent even when the enter was refused,
// which shows that the drop checks for itself. The data lives on the stack, which is enough
// because sendEvent() returns after delivery.
bool dragAndDrop(QWindow *target, QPoint p, const QByteArray &uris, Drag *out = nullptr,
                 Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction)
{
    QMimeData mime;
    mime.setData(QStringLiteral("text/uri-list"), uris);
    QDragEnterEvent enter(p, offered, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDragMoveEvent move(p, offered, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    QDropEvent drop(p, offered, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    if (out) {
        // A drag counts as entered only if both the enter and the move were accepted.
        out->entered = enter.isAccepted() && move.isAccepted();
        out->chosen = drop.dropAction();
    }
    return drop.isAccepted();
}

class AppWindowTest : public muitest::WindowFixture
{
  protected:
    void open(Object *content, bool appWindow = true)
    {
        openWindow(content, "Drops", 300, 200, {{MUIA_Window_AppWindow, static_cast<IPTR>(appWindow)}});
    }
    // The native handle exists once the window has been created, so open() has to come first.
    QWindow *handle() { return muiWindowWidget(win)->windowHandle(); }
    // Maps the centre of the object's widget to the top-level widget, the coordinates in which
    // drag events for the window handle are given and in which the message's position is checked.
    QPoint centreOf(Object *obj)
    {
        QWidget *w = muiWidget(obj);
        return w->mapTo(muiWindowWidget(win), w->rect().center());
    }
    DropFiles files;
};

// ---- drops on app windows ----

TEST_F(AppWindowTest, TheListenerUnderThePointGetsEveryReachableFileAndDrawer)
{
    // Both the member and the window listen, to show that the drop goes to one of them and not to
    // both.
    Listener member, window;
    Object *listening = newArea();
    // The other member stands above the listening one, so the point of the drop has a vertical
    // offset that a position relative to the member would get wrong.
    Object *other = newArea();
    open(newColumn({other, listening}));
    member.listen(listening);
    window.listen(win);

    const QPoint at = centreOf(listening);
    Drag drag;
    ASSERT_TRUE(dragAndDrop(handle(), at, files.mixedList(), &drag));
    EXPECT_EQ(drag.chosen, Qt::CopyAction) << "a move would let the source delete the files";

    ASSERT_EQ(member.seen.count, 1);
    EXPECT_EQ(window.seen.count, 0) << "only the deepest listener hears of it";
    EXPECT_EQ(member.seen.type, AMTYPE_APPWINDOW);
    EXPECT_EQ(member.seen.x, at.x());
    EXPECT_EQ(member.seen.y, at.y());
    // The web link and the file that has gone are left out; the order of the drop is kept.
    const std::string dir = files.dir.string();
    // The odd name is expected byte for byte, and the drawer as a lock on itself with an empty
    // name.
    const std::vector<std::pair<std::string, std::string>> want{
        {dir, "a.txt"}, {dir, files.odd}, {dir + "/sub", ""}};
    EXPECT_EQ(member.seen.args, want);

    // Once the set is over the locks are gone: the drawer can be locked alone again.
    BPTR excl = Lock((files.dir / "sub").c_str(), EXCLUSIVE_LOCK);
    // An exclusive lock is not granted while a shared one is held on the same drawer, so a lock
    // left over from the message would make this zero.
    EXPECT_NE(excl, 0) << "a dropped drawer stayed locked";
    UnLock(excl);
}

TEST_F(AppWindowTest, ADropWhereNoMemberListensGoesUpToTheWindow)
{
    Listener window;
    Object *quiet = newArea();
    open(newColumn({quiet, newArea()}));
    window.listen(win);

    ASSERT_TRUE(dragAndDrop(handle(), centreOf(quiet), QByteArray::fromStdString(files.url("a.txt"))));
    ASSERT_EQ(window.seen.count, 1);
    EXPECT_EQ(window.seen.args,
              (std::vector<std::pair<std::string, std::string>>{{files.dir.string(), "a.txt"}}));
}

TEST_F(AppWindowTest, DropsAreRefusedWhereNobodyCanTakeThem)
{
    Listener member;
    Object *listening = newArea();
    Object *quiet = newArea();
    open(newColumn({listening, quiet}));
    member.listen(listening);
    const QByteArray file = QByteArray::fromStdString(files.url("a.txt"));

    // The same record serves several calls; each call that gets it overwrites both fields, so
    // nothing carries over from the one before.
    Drag drag;
    EXPECT_FALSE(dragAndDrop(handle(), centreOf(quiet), file, &drag)) << "nobody listens there";
    EXPECT_FALSE(drag.entered);
    EXPECT_FALSE(dragAndDrop(handle(), centreOf(listening), "https://example.org/x\r\n", &drag))
        << "nothing local in the drag";
    EXPECT_FALSE(drag.entered);
    // The entry is local in form but names nothing on disk. Just the result of the drop is
    // checked, which leaves open whether such a drag may enter.
    EXPECT_FALSE(dragAndDrop(handle(), centreOf(listening), QByteArray::fromStdString(files.url("gone"))))
        << "nothing that exists";
    EXPECT_FALSE(dragAndDrop(handle(), centreOf(listening), file, &drag, Qt::MoveAction)) << "only as a move";
    // Point and file are the same as in the accepted drop at the end, so sleep alone is the reason
    // for this refusal.
    SetAttrs(win, MUIA_Window_Sleep, TRUE);
    EXPECT_FALSE(dragAndDrop(handle(), centreOf(listening), file, &drag)) << "a sleeping window";
    EXPECT_FALSE(drag.entered);
    SetAttrs(win, MUIA_Window_Sleep, FALSE);
    EXPECT_EQ(member.seen.count, 0);

    // The same file at the same point is taken once the window is awake, which shows that the
    // refusals above came from their conditions and not from the set-up.
    EXPECT_TRUE(dragAndDrop(handle(), centreOf(listening), file, &drag));
    EXPECT_TRUE(drag.entered);
    EXPECT_EQ(member.seen.count, 1);
}

TEST_F(AppWindowTest, AWindowThatIsNoAppWindowTakesNoFiles)
{
    Listener member;
    Object *listening = newArea();
    open(newColumn({listening}), false);
    // The member listens just as in the other tests; the missing app window flag is the one thing
    // that makes the difference.
    member.listen(listening);
    EXPECT_FALSE(dragAndDrop(handle(), centreOf(listening), QByteArray::fromStdString(files.url("a.txt"))));
    EXPECT_EQ(member.seen.count, 0);
}

TEST_F(AppWindowTest, ASubclassSeesTheMessageInItsOwnSet)
{
    Listener member;
    Object *sub = newSub();
    open(newColumn({sub}));
    member.listen(sub);
    ASSERT_TRUE(dragAndDrop(handle(), centreOf(sub), files.mixedList()));
    // Three of the five entries in the list are left once the web link and the missing file are
    // dropped.
    EXPECT_EQ(INST<SubData>(subClass, sub)->args, 3);
    EXPECT_EQ(member.seen.count, 1);
}

// ---- the iconified application's icon ----

class AppIconTest : public ::testing::Test
{
  protected:
    // The window is built first and handed to the application, which then owns it, so TearDown()
    // disposes the application alone. The explicit position gives the window a known place.
    void SetUp() override
    {
        win = NewObject(WindowClass(), nullptr, MUIA_Window_Title, "Main", MUIA_Window_RootObject,
                        newColumn({newArea()}), MUIA_Window_LeftEdge, 40, MUIA_Window_TopEdge, 30,
                        MUIA_Window_AppWindow, TRUE);
        app = MUI_NewObject(MUIC_Application, MUIA_Application_Title, "Drops", MUIA_Application_Window, win);
        ASSERT_NE(app, nullptr);
        SetAttrs(win, MUIA_Window_Open, TRUE);
        listener.listen(win);
    }
    void TearDown() override
    {
        // A test that disposes the application itself sets app to null, and nothing is disposed
        // twice.
        if (app)
            DisposeObject(app);
        // Widgets given to deleteLater() go away when their deferred delete event is handled. No
        // event loop runs here, so these events are sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(LiveObjectCount(), baseline) << "objects leaked";
    }
    // Tells whether w is among the application's top-level widgets. This says nothing about
    // visibility, which the tests check on its own.
    static bool onScreen(QWidget *w) { return QApplication::topLevelWidgets().contains(w); }

    // Taken when the fixture is constructed, before SetUp() makes the first object, so TearDown()
    // can compare against it.
    ULONG baseline = LiveObjectCount();
    Object *app = nullptr;
    Object *win = nullptr;
    Listener listener;
    DropFiles files;
};

TEST_F(AppIconTest, ADropWhileInputWaitsIsHeldWithItsFilesUntilTheInputLoop)
{
    QWidget *top = muiWindowWidget(win);
    {
        // While this scope lives, user input is held back. The drop is accepted at once all the
        // same, since the source needs its answer now, and the message waits.
        MuiLoopScope waiting(MuiLoopScope::Input::Excluded);
        EXPECT_TRUE(dragAndDrop(top->windowHandle(), QPoint(10, 10),
                                QByteArray::fromStdString(files.url("a.txt") + "\n" + files.url("sub"))));
        EXPECT_EQ(listener.seen.count, 0) << "no user input runs inside a wait";
    }
    ULONG sigs = 0;
    // Asking for input delivers the held message inside this call, so the listener has been called
    // when it returns.
    DoMethod(app, MUIM_Application_NewInput, &sigs);
    ASSERT_EQ(listener.seen.count, 1);
    const std::string dir = files.dir.string();
    EXPECT_EQ(listener.seen.args,
              (std::vector<std::pair<std::string, std::string>>{{dir, "a.txt"}, {dir + "/sub", ""}}));
    // Clears all signals of the task, so that none raised by the held drop is left for a later
    // test.
    SetSignal(0, ~0U);
}

TEST_F(AppIconTest, TheIconStandsInForTheWindowsWhileIconified)
{
    EXPECT_EQ(muiAppIconWidget(app), nullptr);
    // Read before iconifying, because the window is hidden afterwards and the icon has to appear
    // at this place.
    const QPoint was = muiWindowWidget(win)->frameGeometry().topLeft();
    SetAttrs(app, MUIA_Application_Iconified, TRUE);
    // A QPointer turns null when its widget is deleted, which lets the test see the end of the
    // icon without touching freed memory.
    QPointer<QWidget> icon = muiAppIconWidget(app);
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->isVisible());
    EXPECT_TRUE(onScreen(icon));
    EXPECT_FALSE(muiWindowWidget(win)->isVisible());
    EXPECT_EQ(icon->pos(), was) << "the icon takes the main window's place";
    EXPECT_EQ(icon->windowTitle(), QStringLiteral("Drops"));

    SetAttrs(app, MUIA_Application_Iconified, TRUE); // again: still one icon
    EXPECT_EQ(muiAppIconWidget(app), icon.data());

    SetAttrs(app, MUIA_Application_Iconified, FALSE);
    EXPECT_EQ(muiAppIconWidget(app), nullptr);
    // The icon is gone at once when the program sets the attribute; no deferred delete has to be
    // sent first.
    EXPECT_TRUE(icon.isNull());
    EXPECT_TRUE(muiWindowWidget(win)->isVisible());
}

TEST_F(AppIconTest, ADoubleClickOnTheIconBringsTheApplicationBack)
{
    SetAttrs(app, MUIA_Application_Iconified, TRUE);
    QPointer<QWidget> icon = muiAppIconWidget(app);
    ASSERT_NE(icon, nullptr);
    const QPointF p(5, 5);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, p, icon->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QCoreApplication::sendEvent(icon, &dbl);
    EXPECT_FALSE(xget(app, MUIA_Application_Iconified));
    EXPECT_EQ(muiAppIconWidget(app), nullptr);
    EXPECT_TRUE(muiWindowWidget(win)->isVisible());
    // Here the icon is handling its own event when the application comes back, so its deletion may
    // be deferred and needs this push before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(icon.isNull());
}

TEST_F(AppIconTest, FilesDroppedOnTheIconGoToTheDropObject)
{
    SetAttrs(app, MUIA_Application_Iconified, TRUE);
    QWidget *icon = muiAppIconWidget(app);
    ASSERT_NE(icon, nullptr);
    QWindow *h = icon->windowHandle();
    ASSERT_NE(h, nullptr);
    const QByteArray list = QByteArray::fromStdString(files.url("a.txt") + "\r\n" + files.url("sub"));

    Drag drag;
    // The window listens and is an app window, yet the icon refuses: a listener alone does not
    // make a window the target of drops on the icon.
    EXPECT_FALSE(dragAndDrop(h, QPoint(5, 5), list, &drag)) << "no drop object named yet";
    EXPECT_FALSE(drag.entered);
    EXPECT_EQ(listener.seen.count, 0);

    SetAttrs(app, MUIA_Application_DropObject, win);
    EXPECT_TRUE(dragAndDrop(h, QPoint(5, 5), list, &drag));
    EXPECT_TRUE(drag.entered);
    ASSERT_EQ(listener.seen.count, 1);
    // The type tells the listener that the files came through the icon, although the object is the
    // same window that would get AMTYPE_APPWINDOW for a drop on itself.
    EXPECT_EQ(listener.seen.type, AMTYPE_APPICON);
    const std::string dir = files.dir.string();
    EXPECT_EQ(listener.seen.args,
              (std::vector<std::pair<std::string, std::string>>{{dir, "a.txt"}, {dir + "/sub", ""}}));
    EXPECT_TRUE(xget(app, MUIA_Application_Iconified)) << "the drop object decides what a drop does";
}

TEST_F(AppIconTest, DisposingTheIconifiedApplicationTakesTheIconAlong)
{
    SetAttrs(app, MUIA_Application_Iconified, TRUE);
    QPointer<QWidget> icon = muiAppIconWidget(app);
    ASSERT_NE(icon, nullptr);
    DisposeObject(app);
    // Keeps TearDown() from disposing the application a second time.
    app = nullptr;
    EXPECT_TRUE(icon.isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The flush above has removed widgets awaiting deletion, so whatever is still visible here was
    // left behind.
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible()) << "left on screen: " << w->windowTitle().toStdString();
}

} // namespace
