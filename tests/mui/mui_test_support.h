// Small helpers shared by the MUI tests.
#pragma once

#include "mui/notify.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <unistd.h>

namespace muitest
{

// A hook that runs a std::function with the first word of its message
// (for MUIM_CallHook the first argument after the hook).
struct Action {
    Hook hook{};
    std::function<void(IPTR)> fn;
    explicit Action(std::function<void(IPTR)> f) : fn(std::move(f))
    {
        hook.h_Entry = [](Hook *h, APTR, APTR msg) -> IPTR {
            static_cast<Action *>(h->h_Data)->fn(*static_cast<IPTR *>(msg));
            return 0;
        };
        hook.h_Data = this;
    }
    Action(const Action &) = delete;
    Action &operator=(const Action &) = delete;
};

// What an object drag of `source` inside this program carries.
inline void setObjectDrag(QMimeData &mime, Object *source)
{
    mime.setData("application/x-quillax-object",
                 QByteArray::number(static_cast<qulonglong>(getpid())) + ":" +
                     QByteArray::number(static_cast<qulonglong>(toIPTR(source))));
}

// A left click at a point of `at`, delivered as the window system would to `top`.
inline void clickAt(QWidget *top, QWidget *at, QPoint local)
{
    const QPointF p = at->mapTo(top, local);
    QMouseEvent press(QEvent::MouseButtonPress, p, top->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(top->windowHandle(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, p, top->mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(top->windowHandle(), &release);
}

// A left click in the middle of `at`.
inline void click(QWidget *top, QWidget *at)
{
    clickAt(top, at, at->rect().center());
}

inline Object *newNotify()
{
    return NewObject(NotifyClass(), nullptr, TAG_DONE, 0);
}

// obj's attr, on the given trigger, calls the action with the argument (default: the value).
inline void notifyHook(Object *obj, IPTR attr, IPTR trigger, Action &a, IPTR arg = MUIV_TriggerValue)
{
    DoMethod(obj, MUIM_Notify, attr, trigger, MUIV_Notify_Self, 3, MUIM_CallHook, &a.hook, arg);
}

} // namespace muitest
