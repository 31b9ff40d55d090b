/*
 * Drives an application object through real task signals, message ports and the Qt event loop, and
 * checks when input, pushed methods, input handlers and notifications take effect. The fixture
 * holds one application and one member object. Setting an attribute on the member fires
 * notifications, and those lead to return IDs or hooks. The usual cycle is Wait on the
 * application's signal, then NewInput with the mask that Wait returned; work that arrives during
 * other waits or nested loops is kept until that cycle comes round. Later tests cover sleep
 * counting, window ownership and an application that lives on a second task.
 */
#include "graphics/graphics.h"
#include "mui/application.h"
#include "mui/eventloop.h"
#include "mui/mui_test_support.h"
#include "mui/muimaster.h"
#include "mui/window.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

using muitest::Action;
using muitest::newNotify;
using muitest::notifyHook;

namespace
{

constexpr IPTR ATTR_A = TAG_USER | 0x2001;
constexpr IPTR ATTR_B = TAG_USER | 0x2002;

// Locals of a test body are destroyed before TearDown runs, so hooks, widgets and extra objects
// are already gone when the live object count is compared. An extra object must therefore be
// disposed in the body or belong to the application.
class AppTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Counted before anything is created, so that the application and its member are part of
        // what TearDown expects to be gone.
        baseline = LiveObjectCount();
        app = MUI_NewObject(MUIC_Application, MUIA_Application_Title, "Test");
        ASSERT_NE(app, nullptr);
        sig = static_cast<ULONG>(xget(app, MUIA_Application_InputSignal));
        ASSERT_NE(sig, 0u);
        obj = newNotify();
        muiSetFamily(obj, nullptr, nullptr, app);
    }
    void TearDown() override
    {
        // The member goes first, while the application it was attached to still exists.
        DisposeObject(obj);
        DisposeObject(app);
        // Clears every signal bit of the task. Signals belong to the task and not to the
        // application, so a leftover bit could end the first Wait of the next test early.
        SetSignal(0, ~0U);
        EXPECT_EQ(LiveObjectCount(), baseline) << "objects leaked";
    }
    // NewInput writes the mask to wait for back through the pointer. Here that lands in the
    // by-value parameter and is lost, so tests that need the new mask call DoMethod themselves.
    IPTR newInput(ULONG sigs = 0) { return DoMethod(app, MUIM_Application_NewInput, &sigs); }
    IPTR push(Object *dest, Action &a, IPTR value)
    {
        // The 3 counts the values after it: method, hook and argument. The hook is passed by
        // address, so the Action must live until the push has run or been withdrawn. The result is
        // a token for KillPushMethod, or 0 when the push is refused.
        return DoMethod(app, MUIM_Application_PushMethod, dest, 3, MUIM_CallHook, &a.hook, value);
    }

    ULONG baseline = 0;
    Object *app = nullptr;
    Object *obj = nullptr; // a member of the application
    // A mask, not a bit number; it can be combined with other signal masks and compared with what
    // Wait returns.
    ULONG sig = 0;
};

// A widget whose press changes MUI state the way the platform's widgets do.
class ClickWidget : public QWidget
{
  public:
    // At 50 by 20 the widget contains the point (5, 5) that postClick uses.
    explicit ClickWidget(Object *o) : target(o) { resize(50, 20); }
    Object *target;
    int presses = 0;

  protected:
    void mousePressEvent(QMouseEvent *) override
    {
        ++presses;
        // The lambda may run long after this handler returns, so it captures the object pointer
        // and not the widget.
        Object *t = target;
        muiUserInput(t, [t] { SetAttrs(t, ATTR_A, TRUE); });
    }
};

// Only queues the press: Qt takes ownership of the event and delivers it when events are next
// dispatched, so presses is unchanged on return.
void postClick(QWidget *w)
{
    const QPointF at(5, 5);
    QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonPress, at, w->mapToGlobal(at),
                                                   Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
}

// Blocks the main task in WaitPort until another thread puts a message in ~30 ms.
void waitPortForAMoment()
{
    MsgPort *port = CreateMsgPort();
    ASSERT_NE(port, nullptr);
    Message msg;
    std::thread sender([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        PutMsg(port, &msg);
    });
    // WaitPort leaves the message on the port; GetMsg takes it off before the port is deleted. The
    // join must come before the end of the function, because the thread uses the port and the
    // message on this stack.
    WaitPort(port);
    GetMsg(port);
    sender.join();
    DeleteMsgPort(port);
}

TEST_F(AppTest, ReturnIDFromANotificationEndsTheInputLoopWait)
{
    // The 2 counts the values that follow, the method and its ID. Setting ATTR_A to TRUE thus
    // calls ReturnID with 42 on the application.
    DoMethod(obj, MUIM_Notify, ATTR_A, TRUE, MUIV_Notify_Application, 2, MUIM_Application_ReturnID, 42);
    // The timer can only fire if Wait itself dispatches Qt events, since nothing else here runs an
    // event loop.
    QTimer::singleShot(10, [&] { SetAttrs(obj, ATTR_A, TRUE); });
    const ULONG got = Wait(sig | SIGBREAKF_CTRL_F);
    EXPECT_EQ(got, sig);
    ULONG sigs = got;
    EXPECT_EQ(DoMethod(app, MUIM_Application_NewInput, &sigs), 42u);
    EXPECT_EQ(sigs & sig, sig) << "NewInput hands back the sigs to wait for";
    EXPECT_EQ(newInput(), 0u) << "an ID is returned once";
}

TEST_F(AppTest, ReturnIDDoesNotEndAnotherWaitButIsKept)
{
    DoMethod(obj, MUIM_Notify, ATTR_A, TRUE, MUIV_Notify_Application, 2, MUIM_Application_ReturnID, 42);
    Task *me = FindTask(nullptr);
    QTimer::singleShot(5, [&] { SetAttrs(obj, ATTR_A, TRUE); });
    QTimer::singleShot(40, [me] { Signal(me, SIGBREAKF_CTRL_F); });
    // The mask leaves out the input signal. The ID is set at about 5 ms, yet the wait lasts until
    // CTRL-F at about 40 ms; the ID then comes from the following NewInput.
    EXPECT_EQ(Wait(SIGBREAKF_CTRL_F), SIGBREAKF_CTRL_F);
    EXPECT_EQ(newInput(sig), 42u);
}

TEST_F(AppTest, RunEndsWithTheQuitValue)
{
    DoMethod(obj, MUIM_Notify, ATTR_A, TRUE, MUIV_Notify_Application, 2, MUIM_Application_ReturnID,
             MUIV_Application_ReturnID_Quit);
    // The notification is bound to TRUE, which is 1, so the value 5 does not match and Run goes on
    // until the second timer.
    QTimer::singleShot(10, [&] { SetAttrs(obj, ATTR_A, 5); }); // not the trigger: keeps running
    QTimer::singleShot(30, [&] { SetAttrs(obj, ATTR_A, TRUE); });
    EXPECT_EQ(DoMethod(app, MUIM_Application_Run), 0u);
}

TEST_F(AppTest, ClickInsideAWaitPortIsHeldUntilTheInputLoop)
{
    int changes = 0;
    Action onChange([&](IPTR) { ++changes; });
    notifyHook(obj, ATTR_A, MUIV_EveryTime, onChange);
    ClickWidget widget(obj);
    widget.show();

    // Starts at -1 so that a hook that never ran cannot pass for one that saw 0 changes.
    int changesDuringWait = -1;
    Action busy([&](IPTR) {
        postClick(&widget);
        waitPortForAMoment();
        changesDuringWait = changes;
    });
    notifyHook(obj, ATTR_B, MUIV_EveryTime, busy);
    // Runs busy synchronously. The press is delivered while WaitPort blocks, so presses becomes 1,
    // but the attribute change passed to muiUserInput stays queued.
    SetAttrs(obj, ATTR_B, 1);
    EXPECT_EQ(widget.presses, 1) << "the widget saw the press";
    EXPECT_EQ(changesDuringWait, 0) << "but no MUI state changed inside the wait";
    EXPECT_EQ(changes, 0);

    // SetSignal with a zero mask reads the signals without changing them, so the Wait below still
    // finds the bit and returns at once.
    EXPECT_EQ(SetSignal(0, 0) & sig, sig) << "held input raises the input signal";
    newInput(Wait(sig));
    EXPECT_EQ(changes, 1);

    // In the input loop itself the press applies at once and ends the wait.
    postClick(&widget);
    EXPECT_EQ(Wait(sig | SIGBREAKF_CTRL_F), sig);
    EXPECT_EQ(changes, 2);
}

// A class whose method reads its port, as the program's input handlers do.
struct ReaderData {
    // Lives in the object's instance data and must not be used once the object is disposed.
    MsgPort *port;
    int calls;
    int messages;
};
constexpr IPTR M_READ = TAG_USER | 0x2101;
constexpr IPTR M_REMOVE_OTHER = TAG_USER | 0x2102;
// The dispatcher cannot reach a test's locals, so the test sets these two before a handler with
// M_REMOVE_OTHER can run.
MUI_InputHandlerNode *otherHandler = nullptr;
Object *otherApp = nullptr;

IPTR readerDispatch(IClass *cl, Object *obj, Msg msg)
{
    auto *d = INST<ReaderData>(cl, obj);
    switch (msg->MethodID) {
    case M_READ:
        ++d->calls;
        // Empties the port, because one signal bit can stand for several messages: three messages
        // put before the call add 3 to messages but only 1 to calls.
        while (d->port && GetMsg(d->port))
            ++d->messages;
        return TRUE;
    case M_REMOVE_OTHER:
        ++d->calls;
        // Changes the handler list while the application is in the middle of calling handlers from
        // it.
        DoMethod(otherApp, MUIM_Application_RemInputHandler, otherHandler);
        return TRUE;
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

// An object of the reader class with its port, and an input handler for the port's signal.
struct PortReader {
    // Fills in the handler node but does not register it. The tests add it by address and must
    // remove it before this struct goes out of scope.
    PortReader()
    {
        mcc = MUI_CreateCustomClass(nullptr, MUIC_Notify, nullptr, sizeof(ReaderData), readerDispatch);
        obj = NewObject(mcc->mcc_Class, nullptr, TAG_DONE, 0);
        d = INST<ReaderData>(mcc->mcc_Class, obj);
        d->port = CreateMsgPort();
        handler.ihn_Object = obj;
        // The mask comes from the port, so the port has to exist first.
        handler.ihn_Signals = PortSignalMask(d->port);
        handler.ihn_Method = M_READ;
    }
    ~PortReader()
    {
        // The port pointer is stored inside the object, so the port is deleted before the object,
        // and the class only after its last object is gone.
        DeleteMsgPort(d->port);
        DisposeObject(obj);
        EXPECT_TRUE(MUI_DeleteCustomClass(mcc));
    }
    MUI_CustomClass *mcc;
    Object *obj;
    ReaderData *d;
    MUI_InputHandlerNode handler;
};

TEST_F(AppTest, NestedLoopsRunNoPushesAndNoHandlers)
{
    int pushed = 0;
    Action onPush([&](IPTR) { ++pushed; });
    Task *me = FindTask(nullptr);
    PortReader reader;
    const int &handled = reader.d->calls;
    MUI_InputHandlerNode &handler = reader.handler;
    // Replaces the port's signal with one the test can raise without a message. M_READ still
    // counts the call and finds the port empty.
    handler.ihn_Signals = SIGBREAKF_CTRL_E;
    DoMethod(app, MUIM_Application_AddInputHandler, &handler);

    struct Seen {
        int pushedInRequester = -1, pushedInLoop = -1;
    } seen;
    Action requester([&](IPTR) {
        // This push stays pending through both nested cases and runs only in the outermost
        // NewInput near the end.
        ASSERT_NE(push(obj, onPush, 0), 0u);
        Signal(me, SIGBREAKF_CTRL_E);
        // A requester's own loop; something in it asks the application for its input.
        MuiModalScope modal;
        QEventLoop loop;
        QTimer::singleShot(5, [&] {
            // Passes the handler's signal, so a handler that stays uncalled was held back by the
            // nesting and not by a missing signal.
            newInput(SIGBREAKF_CTRL_E);
            DoMethod(app, MUIM_Application_InputBuffered);
            loop.quit();
        });
        loop.exec();
        seen.pushedInRequester = pushed;
    });
    Action insideLoop([&](IPTR) {
        // A notification run by the input loop's dispatch is not the outermost NewInput either.
        newInput(SIGBREAKF_CTRL_E);
        seen.pushedInLoop = pushed;
    });
    notifyHook(obj, ATTR_B, 1, requester);
    notifyHook(obj, ATTR_B, 2, insideLoop);

    SetAttrs(obj, ATTR_B, 1);
    EXPECT_EQ(seen.pushedInRequester, 0);
    // The push raised the input signal. Left set, it would end the wait at once, before the 5 ms
    // timer could run insideLoop.
    SetSignal(0, sig); // so that the wait below is the input loop until CTRL-F
    QTimer::singleShot(5, [&] { SetAttrs(obj, ATTR_B, 2); });
    QTimer::singleShot(20, [me] { Signal(me, SIGBREAKF_CTRL_F); });
    EXPECT_EQ(Wait(sig | SIGBREAKF_CTRL_F), SIGBREAKF_CTRL_F);
    EXPECT_EQ(seen.pushedInLoop, 0);

    EXPECT_EQ(handled, 0);

    newInput(SIGBREAKF_CTRL_E);
    EXPECT_EQ(pushed, 1) << "the outermost NewInput runs it";
    EXPECT_EQ(handled, 1);
    // The node is part of reader, so it has to leave the application's list before reader is
    // destroyed.
    DoMethod(app, MUIM_Application_RemInputHandler, &handler);
}

TEST_F(AppTest, PushesRunFirstInFirstOutAndCanBeWithdrawn)
{
    std::vector<IPTR> log;
    Action rec([&](IPTR v) { log.push_back(v); });

    const IPTR t1 = push(obj, rec, 1);
    const IPTR t2 = push(obj, rec, 2);
    const IPTR t3 = push(obj, rec, 3);
    EXPECT_TRUE(t1 && t2 && t3);
    EXPECT_NE(t1, t2);
    // A nonzero token withdraws just that push, and the result is the number withdrawn. Of 1, 2
    // and 3 the middle one goes, which leaves 1 and 3 in order.
    EXPECT_EQ(DoMethod(app, MUIM_Application_KillPushMethod, obj, t2, 0), 1u);
    EXPECT_EQ(SetSignal(0, 0) & sig, sig) << "a push raises the input signal";
    newInput(sig);
    EXPECT_EQ(log, (std::vector<IPTR>{1, 3}));

    // By method: token 0 withdraws every pending push of that method to the object.
    log.clear();
    push(obj, rec, 4);
    // A push of another method to the same object. Withdrawing by MUIM_CallHook counts 4 and 5 but
    // not this one, hence the result 2.
    DoMethod(app, MUIM_Application_PushMethod, obj, 3, MUIM_Set, ATTR_A, 1);
    push(obj, rec, 5);
    EXPECT_EQ(DoMethod(app, MUIM_Application_KillPushMethod, obj, 0, MUIM_CallHook), 2u);
    newInput();
    EXPECT_TRUE(log.empty());

    // Pushes to a disposed object are withdrawn with it.
    Object *gone = newNotify();
    push(gone, rec, 6);
    push(obj, rec, 7);
    DisposeObject(gone);
    newInput();
    EXPECT_EQ(log, std::vector<IPTR>{7});
}

TEST_F(AppTest, APushMadeByAPushRunsNextTurn)
{
    std::vector<IPTR> log;
    Action rec([&](IPTR v) { log.push_back(v); });
    Action again([&](IPTR v) {
        log.push_back(v);
        // Made while NewInput is working through the pushes. The first turn logs 1 and queues 2;
        // running it in the same turn would log both and could go on without end if each push made
        // another.
        push(obj, rec, v + 1);
    });
    push(obj, again, 1);
    // Drops the bit raised by the first push, so the later check can only see the one raised from
    // inside the hook.
    SetSignal(0, sig);
    newInput();
    EXPECT_EQ(log, std::vector<IPTR>{1});
    EXPECT_EQ(SetSignal(0, 0) & sig, sig) << "the next turn is asked for";
    newInput();
    EXPECT_EQ(log, (std::vector<IPTR>{1, 2}));
}

TEST_F(AppTest, PushesBeyondTheBoundAreRefused)
{
    int runs = 0;
    Action rec([&](IPTR) { ++runs; });
    for (std::size_t i = 0; i < MUI_MaxPendingPushes; ++i)
        ASSERT_NE(push(obj, rec, 0), 0u) << i;
    EXPECT_EQ(push(obj, rec, 0), 0u);
    EXPECT_EQ(DoMethod(app, MUIM_Application_PushMethod, obj, 0), 0u) << "no method";
    newInput();
    EXPECT_EQ(runs, int(MUI_MaxPendingPushes));
    EXPECT_NE(push(obj, rec, 0), 0u) << "room again";
    // Runs the last push while rec and runs still exist, as the queue holds only the hook's
    // address.
    newInput();
}

TEST_F(AppTest, AnInputHandlerRunsOncePerTurnForItsSignal)
{
    PortReader reader;
    ReaderData *d = reader.d;
    const ULONG portSig = PortSignalMask(d->port);
    MUI_InputHandlerNode &ihn = reader.handler;
    EXPECT_TRUE(DoMethod(app, MUIM_Application_AddInputHandler, &ihn));

    Message msgs[3];
    std::thread sender([&] {
        for (Message &m : msgs)
            PutMsg(d->port, &m);
    });
    // Joining first puts all three messages on the port before Wait, so a single signal covers
    // them.
    sender.join();
    ULONG sigs = Wait(sig | portSig);
    EXPECT_EQ(sigs, portSig);
    newInput(sigs);
    EXPECT_EQ(d->calls, 1) << "three messages, one call";
    EXPECT_EQ(d->messages, 3);
    ULONG waitFor = 0;
    // Called directly to read the mask back: it goes in as 0 and comes out as the input signal
    // joined with the handler's signal.
    DoMethod(app, MUIM_Application_NewInput, &waitFor);
    EXPECT_EQ(d->calls, 1) << "not called without its signal";
    EXPECT_EQ(waitFor, sig | portSig);

    // A handler removed by an earlier one in the same turn is not called.
    MUI_InputHandlerNode remover = ihn, removed = ihn;
    remover.ihn_Method = M_REMOVE_OTHER;
    otherHandler = &removed;
    otherApp = app;
    DoMethod(app, MUIM_Application_RemInputHandler, &ihn);
    DoMethod(app, MUIM_Application_AddInputHandler, &remover);
    DoMethod(app, MUIM_Application_AddInputHandler, &removed);
    newInput(portSig);
    EXPECT_EQ(d->calls, 2);
    // The other copy was already taken off by the remover.
    DoMethod(app, MUIM_Application_RemInputHandler, &remover);
}

// A process answering message after message keeps its port's signal set: Wait never sleeps,
// and the windows must still get their turn.
TEST_F(AppTest, AHandlerWhoseSignalKeepsComingLeavesTheWindowsTheirTurn)
{
    PortReader reader;
    ReaderData *d = reader.d;
    DoMethod(app, MUIM_Application_AddInputHandler, &reader.handler);

    int delivered = 0;
    // A zero timer stands in for a window event: it is ready at once but needs Qt events to be
    // dispatched.
    QTimer::singleShot(0, [&] { ++delivered; });
    std::vector<Message> msgs(4);
    ULONG sigs = 0;
    newInput();
    for (Message &m : msgs) {
        // PutMsg raises the signal that the previous Wait cleared, and GetMsg in the handler does
        // not clear it again. Each Wait therefore finds it set, even when the handler has already
        // read the message.
        PutMsg(d->port, &m); // the next answer is already there when the loop waits
        DoMethod(app, MUIM_Application_NewInput, &sigs);
        sigs = Wait(sigs);
    }
    newInput(sigs);
    EXPECT_EQ(d->messages, int(msgs.size()));
    EXPECT_EQ(delivered, 1) << "the windows' events waited behind the port's signals";

    DoMethod(app, MUIM_Application_RemInputHandler, &reader.handler);
}

TEST_F(AppTest, InputBufferedAppliesHeldInputButRunsNoPushes)
{
    int changes = 0, pushed = 0;
    Action onChange([&](IPTR) { ++changes; });
    Action onPush([&](IPTR) { ++pushed; });
    notifyHook(obj, ATTR_A, MUIV_EveryTime, onChange);
    ClickWidget widget(obj);
    Action busy([&](IPTR) {
        postClick(&widget);
        waitPortForAMoment();
    });
    notifyHook(obj, ATTR_B, MUIV_EveryTime, busy);
    // Leaves one attribute change held, as the press arrives inside WaitPort. With the push below,
    // both kinds of pending work exist when InputBuffered is called.
    SetAttrs(obj, ATTR_B, 1);
    push(obj, onPush, 0);
    ASSERT_EQ(changes, 0);
    DoMethod(app, MUIM_Application_InputBuffered);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(pushed, 0);
    newInput();
    EXPECT_EQ(pushed, 1);
}

TEST_F(AppTest, SleepIsCountedAndPutsEveryWindowToSleep)
{
    // Plain objects stand in for windows; they report the window sleep sets they get.
    Object *win = newNotify();
    DoMethod(app, OM_ADDMEMBER, win);
    std::vector<IPTR> notified, windowSets;
    Action rec([&](IPTR v) { notified.push_back(v); });
    Action winRec([&](IPTR v) { windowSets.push_back(v); });
    notifyHook(app, MUIA_Application_Sleep, MUIV_EveryTime, rec);
    notifyHook(win, MUIA_Window_Sleep, MUIV_EveryTime, winRec);
    struct Step {
        IPTR set;
        IPTR asleep;
    };
    // The sleep count goes 1, 2, 1, 0, 0, 1. The third step sets FALSE while the application stays
    // asleep, and the fifth does not take the count below zero, so the last TRUE puts it to sleep
    // at once.
    const Step steps[] = {{TRUE, TRUE},   {TRUE, TRUE},   {FALSE, TRUE},
                          {FALSE, FALSE}, {FALSE, FALSE}, {TRUE, TRUE}};
    for (const Step &s : steps) {
        SetAttrs(app, MUIA_Application_Sleep, s.set);
        EXPECT_EQ(xget(app, MUIA_Application_Sleep), s.asleep);
    }
    EXPECT_EQ(notified, (std::vector<IPTR>{TRUE, TRUE, FALSE, FALSE, FALSE, TRUE})) << "every set notifies";
    // Only the steps 0 to 1, 1 to 0 and 0 to 1 reach the window: three sets out of six.
    EXPECT_EQ(windowSets, (std::vector<IPTR>{TRUE, FALSE, TRUE})) << "windows follow the count's edges";

    // A window joining a sleeping application sleeps too, and wakes when it leaves.
    Object *late = newNotify();
    std::vector<IPTR> lateSets;
    Action lateRec([&](IPTR v) { lateSets.push_back(v); });
    notifyHook(late, MUIA_Window_Sleep, MUIV_EveryTime, lateRec);
    // The last step above left the application asleep, which is why joining sends TRUE here.
    DoMethod(app, OM_ADDMEMBER, late);
    DoMethod(app, OM_REMMEMBER, late);
    EXPECT_EQ(lateSets, (std::vector<IPTR>{TRUE, FALSE}));
    // Once removed, the object no longer goes with the application; win is still a member and
    // does.
    DisposeObject(late);
}

TEST_F(AppTest, WindowsBelongToTheApplicationAndGoWithIt)
{
    // The application only keeps and disposes its windows; plain objects stand in for them.
    Object *w1 = newNotify(), *w2 = newNotify(), *w3 = newNotify(), *kept = newNotify();
    // The window tag may be repeated, and the windows keep the order of the tags, with later
    // OM_ADDMEMBER calls at the end.
    Object *a = MUI_NewObject(MUIC_Application, MUIA_Application_Window, w1, MUIA_Application_Window, w2);
    ASSERT_NE(a, nullptr);
    DoMethod(a, OM_ADDMEMBER, w3);
    DoMethod(a, OM_ADDMEMBER, kept);
    DoMethod(a, OM_REMMEMBER, kept);
    EXPECT_EQ(muiApplicationWindows(a), (std::vector<Object *>{w1, w2, w3}));
    EXPECT_EQ(xget(w3, MUIA_ApplicationObject), toIPTR(a));
    EXPECT_EQ(xget(w3, MUIA_WindowObject), toIPTR(w3));
    EXPECT_EQ(xget(kept, MUIA_ApplicationObject), 0u);

    // Tokens are taken while the objects live and can be asked afterwards, when the plain pointers
    // may no longer be used.
    ObjectToken t1 = objectToken(w1), t3 = objectToken(w3), tk = objectToken(kept);
    DisposeObject(a);
    EXPECT_FALSE(tokenAlive(t1));
    EXPECT_FALSE(tokenAlive(t3));
    EXPECT_TRUE(tokenAlive(tk)) << "a removed window is its owner's to dispose";
    DisposeObject(kept);

    // A window that could not be made fails the application and takes the others along.
    Object *w4 = newNotify();
    ObjectToken t4 = objectToken(w4);
    EXPECT_EQ(MUI_NewObject(MUIC_Application, MUIA_Application_Window, w4, MUIA_Application_Window, nullptr),
              nullptr);
    EXPECT_FALSE(tokenAlive(t4));
}

// ---- an application owned by another task ----

constexpr IPTR OTHER_RETURN_ID = 7;
// Shared by the two tasks. The atomics are read while both run. The plain fields rely on order:
// guiObject is set before the process starts, and the results are read after WaitProcess.
struct OtherTask {
    std::atomic<Task *> mainTask{nullptr};
    std::atomic<Object *> member{nullptr};
    std::atomic<bool> applied{false};
    std::thread::id notifiedOn;
    std::thread::id guiSetOn;
    IPTR returned = 0;
    Object *guiObject = nullptr;
} other;

LONG otherTaskEntry()
{
    // Created inside the new process, which makes that task the owner whose NewInput must deliver
    // the input.
    Object *app = MUI_NewObject(MUIC_Application, MUIA_Application_Title, "Other");
    Object *member = newNotify();
    muiSetFamily(member, nullptr, nullptr, app);
    Action onChange([](IPTR) {
        other.notifiedOn = std::this_thread::get_id();
        other.applied = true;
    });
    notifyHook(member, ATTR_A, TRUE, onChange);
    DoMethod(member, MUIM_Notify, ATTR_A, TRUE, MUIV_Notify_Application, 2, MUIM_Application_ReturnID,
             OTHER_RETURN_ID);
    // Stored before the signal, since the main task reads it as soon as CTRL-E wakes it.
    other.member = member;
    Signal(other.mainTask, SIGBREAKF_CTRL_E); // ready

    // Holds this task away from NewInput until the main task has checked that its click is still
    // queued.
    Wait(SIGBREAKF_CTRL_D);               // the main task has clicked
    SetAttrs(other.guiObject, ATTR_B, 1); // a widget object: runs on the GUI thread
    ULONG sigs = 0;
    IPTR id = 0;
    // The first call has an empty mask and fills in what to wait for. A result of 0 means no ID
    // yet, so the ID used here must not be 0; the queued click sets ATTR_A, which returns 7 and
    // ends the loop.
    while ((id = DoMethod(app, MUIM_Application_NewInput, &sigs)) == 0)
        sigs = Wait(sigs);
    other.returned = id;
    DisposeObject(member);
    DisposeObject(app);
    return 0;
}

// Notes the thread on which a set arrives, then passes every method on so the object behaves as
// its superclass does.
IPTR guiRecorderDispatch(IClass *cl, Object *obj, Msg msg)
{
    if (msg->MethodID == OM_SET)
        other.guiSetOn = std::this_thread::get_id();
    return DoSuperMethodA(cl, obj, msg);
}

TEST_F(AppTest, AnApplicationOnAnotherTaskGetsItsInputFromItsOwnNewInput)
{
    MUI_CustomClass *guiClass = MUI_CreateCustomClass(nullptr, MUIC_Notify, nullptr, 0, guiRecorderDispatch);
    ASSERT_NE(guiClass, nullptr);
    // Done before the other task starts, so its SetAttrs on this class is already sent to the GUI
    // thread.
    muiAddGuiThreadClass(guiClass->mcc_Class);
    other.guiObject = NewObject(guiClass->mcc_Class, nullptr, TAG_DONE, 0);
    other.mainTask = FindTask(nullptr);

    Process *proc = CreateNewProcTags(NP_Entry, otherTaskEntry, NP_Name, "OtherApp");
    ASSERT_NE(proc, nullptr);
    Wait(SIGBREAKF_CTRL_E);
    Object *member = other.member;
    muiUserInput(member, [member] { SetAttrs(member, ATTR_A, TRUE); });
    // Cannot race: the other task is still waiting for CTRL-D, which is sent only on the next
    // line.
    EXPECT_FALSE(other.applied) << "queued for the owner";
    Signal(proc, SIGBREAKF_CTRL_D);
    // The main task must keep serving calls while it waits here, because the other task's SetAttrs
    // on guiObject has to run on this thread.
    EXPECT_EQ(WaitProcess(proc), 0);

    EXPECT_TRUE(other.applied);
    EXPECT_NE(other.notifiedOn, std::this_thread::get_id()) << "its notifications run on its owner";
    EXPECT_EQ(other.returned, OTHER_RETURN_ID);
    EXPECT_EQ(other.guiSetOn, std::this_thread::get_id()) << "widget objects are called on the GUI thread";
    DisposeObject(other.guiObject);
    EXPECT_TRUE(MUI_DeleteCustomClass(guiClass));
}

} // namespace
