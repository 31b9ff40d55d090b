// Who may run what, and when, on the GUI side: the main task's waits run Qt's event loop,
// with user input only in an application's input loop; calls on widget objects made from
// other tasks run on the GUI thread.
#pragma once

#include "exec/exec.h"
#include "intuition/classes.h"

#include <functional>

// Takes over Wait on the main task (exec's MainTaskWaiter) and cross-task method calls.
// graphicsOpen/graphicsClose call these once the QApplication exists / before it goes.
void muiInstallMainTaskWaiter();
void muiRemoveMainTaskWaiter();

// How the calling thread is nested. Pushed methods and input handlers run only from the
// outermost NewInput: not inside a wait's event loop, a requester or another NewInput.
bool muiOutermost();
// True when user input may change MUI state right now on this thread: not inside a wait
// that excludes user input, and not inside a requester's own loop.
bool muiUserInputAllowed();

// Marks a nested run on the calling thread for as long as it lives.
class MuiLoopScope
{
  public:
    enum class Input { Allowed, Excluded, Inherit };
    explicit MuiLoopScope(Input input);
    ~MuiLoopScope();
    MuiLoopScope(const MuiLoopScope &) = delete;
    MuiLoopScope &operator=(const MuiLoopScope &) = delete;

  private:
    bool pushed_;
};

// A requester or dialog running its own loop: input goes to the dialog only, and no
// pushed method or input handler of any application runs until it ends.
class MuiModalScope : public MuiLoopScope
{
  public:
    MuiModalScope() : MuiLoopScope(Input::Excluded) {}
};

// While it lives (around a dialog that runs its own loop on the GUI thread), a break on the main
// task (Ctrl-C, a termination signal) or on the task that asked for the dialog (a process told
// to stop) ends the dialogs that are up as their Cancel would, also one that opens while the
// break is pending.
class MuiBreakEndsDialogs
{
  public:
    explicit MuiBreakEndsDialogs(Task *asker = nullptr);
    ~MuiBreakEndsDialogs();
    MuiBreakEndsDialogs(const MuiBreakEndsDialogs &) = delete;
    MuiBreakEndsDialogs &operator=(const MuiBreakEndsDialogs &) = delete;

  private:
    Task *asker_;
};

// Dispatches what is pending without waiting (main thread); user input only when asked.
void muiProcessPendingEvents(bool userInput);

// Objects of these classes (and subclasses) own Qt widgets: a method called on them from
// another thread runs synchronously on the GUI thread.
void muiAddGuiThreadClass(IClass *cl);
bool muiIsGuiObject(Object *obj);
bool muiOnGuiThread();
// Runs fn on the GUI thread and waits for it (runs it at once when already there or when
// there is no GUI).
IPTR muiRunOnGuiThread(const std::function<IPTR()> &fn);
