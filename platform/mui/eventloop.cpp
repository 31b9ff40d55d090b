#include "mui/eventloop.h"

#include "exec/exec.h"
#include "mui/application.h"
#include "mui/area_p.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <malloc.h>
#include <mutex>
#include <vector>

namespace
{

// Disposals after which the allocator is asked to give its free memory back.
constexpr std::size_t TRIM_AFTER_DISPOSED = 256;

// Nesting of the calling thread: waits running Qt's loop, requesters, NewInput runs.
thread_local int nestDepth = 0;
// Whether user input may change MUI state, innermost last; empty means yes.
thread_local std::vector<bool> inputStates;

std::mutex guiClassLock;
std::vector<IClass *> &guiClasses()
{
    static std::vector<IClass *> v;
    return v;
}

QEventLoop::ProcessEventsFlags loopFlags(bool userInput)
{
    return userInput ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
}

// Wait on the main task: Qt's loop runs until one of the signals arrives. Only the input
// loop of an application (its input signal in the mask) dispatches user input.
void mainTaskWait(ULONG mask)
{
    const bool inputLoop = (mask & muiMainTaskInputSignals()) != 0 && muiUserInputAllowed();
    // At the top nothing of ours is on the stack, so objects whose deletion Qt deferred can go.
    const bool topLevel = muiOutermost();
    MuiLoopScope scope(inputLoop ? MuiLoopScope::Input::Allowed : MuiLoopScope::Input::Excluded);
    QEventLoop loop;
    for (;;) {
        if (SetSignal(0, 0) & mask)
            return; // Wait takes and clears them
        // A signal raised after the check wakes the dispatcher, so this cannot sleep past it.
        loop.processEvents(loopFlags(inputLoop) | QEventLoop::WaitForMoreEvents);
        if (topLevel) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // Many objects gone at once (pages closed): what they held goes back to the system,
            // which the allocator would otherwise keep for later.
            if (muiTakeDisposedCount() >= TRIM_AFTER_DISPOSED)
                malloc_trim(0);
        }
    }
}

// Dialogs running their own loop on the GUI thread (muiBreakEndsDialogs).
std::atomic<int> dialogsUp{0};
// The other tasks whose dialogs are up: a break to one of them ends them too.
std::mutex askersLock;
std::vector<Task *> askers;

bool breakPending()
{
    if (SetSignal(0, 0) & SIGBREAKF_CTRL_C)
        return true;
    std::lock_guard lk(askersLock);
    return std::any_of(askers.begin(), askers.end(),
                       [](Task *t) { return (PendingSignals(t) & SIGBREAKF_CTRL_C) != 0; });
}

// A break ends every dialog that is up as its Cancel would; the program then finds the break
// where it waits next and ends there.
void endDialogsOnBreak()
{
    if (!breakPending())
        return;
    while (QWidget *w = QApplication::activeModalWidget()) {
        if (auto *d = qobject_cast<QDialog *>(w))
            d->reject();
        else
            w->close();
        if (QApplication::activeModalWidget() == w)
            break; // it would not go
    }
}

void checkBreakSoon()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, endDialogsOnBreak, Qt::QueuedConnection);
}

void mainTaskWake()
{
    if (QAbstractEventDispatcher *d = QCoreApplication::eventDispatcher())
        d->wakeUp();
    // A dialog's own loop never looks at the main task's signals: a break must reach it.
    if (dialogsUp.load() > 0)
        checkBreakSoon();
}

bool crossTaskCall(IClass *cl, Object *obj, Msg msg, IPTR *result)
{
    if (!QCoreApplication::instance() || muiOnGuiThread() || !muiIsGuiObject(obj))
        return false;
    *result = muiRunOnGuiThread([&] { return CoerceMethodA(cl, obj, msg); });
    return true;
}

} // namespace

void muiInstallMainTaskWaiter()
{
    SetMainTaskWaiter(MainTaskWaiter{mainTaskWait, mainTaskWake});
    SetCrossTaskCall(crossTaskCall);
}

void muiRemoveMainTaskWaiter()
{
    SetCrossTaskCall(nullptr);
    SetMainTaskWaiter(MainTaskWaiter{});
}

MuiLoopScope::MuiLoopScope(Input input) : pushed_(input != Input::Inherit)
{
    ++nestDepth;
    if (pushed_)
        inputStates.push_back(input == Input::Allowed);
}

MuiLoopScope::~MuiLoopScope()
{
    if (pushed_)
        inputStates.pop_back();
    --nestDepth;
}

MuiBreakEndsDialogs::MuiBreakEndsDialogs(Task *asker) : asker_(asker == MainTask() ? nullptr : asker)
{
    if (asker_) {
        std::lock_guard lk(askersLock);
        askers.push_back(asker_);
    }
    ++dialogsUp;
    // A break that came before the dialog: looked at once the dialog's loop runs.
    checkBreakSoon();
}

MuiBreakEndsDialogs::~MuiBreakEndsDialogs()
{
    --dialogsUp;
    if (asker_) {
        std::lock_guard lk(askersLock);
        askers.erase(std::find(askers.begin(), askers.end(), asker_));
    }
}

bool muiOutermost()
{
    return nestDepth == 0;
}

bool muiUserInputAllowed()
{
    return inputStates.empty() || inputStates.back();
}

void muiProcessPendingEvents(bool userInput)
{
    if (!QCoreApplication::instance() || !muiOnGuiThread())
        return;
    userInput = userInput && muiUserInputAllowed();
    MuiLoopScope scope(userInput ? MuiLoopScope::Input::Allowed : MuiLoopScope::Input::Excluded);
    QCoreApplication::processEvents(loopFlags(userInput));
}

void muiAddGuiThreadClass(IClass *cl)
{
    if (!cl)
        return;
    std::lock_guard g(guiClassLock);
    if (std::find(guiClasses().begin(), guiClasses().end(), cl) == guiClasses().end())
        guiClasses().push_back(cl);
}

bool muiIsGuiObject(Object *obj)
{
    std::lock_guard g(guiClassLock);
    return std::any_of(guiClasses().begin(), guiClasses().end(),
                       [obj](IClass *cl) { return IsInstanceOf(obj, cl); });
}

bool muiOnGuiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || app->thread() == QThread::currentThread();
}

IPTR muiRunOnGuiThread(const std::function<IPTR()> &fn)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || app->thread() == QThread::currentThread())
        return fn();
    IPTR result = 0;
    // Every wait of the main task runs Qt's loop (without user input at worst), which
    // delivers this call; the main task never blocks outside such a wait.
    QMetaObject::invokeMethod(
        app, [&] { result = fn(); }, Qt::BlockingQueuedConnection);
    return result;
}
