// Notifications and pushed methods whose word counts the compiler counts. The receiver reads as
// many words as the count says: a count written by hand that disagrees with the words after it
// hands the method a zero or a stray word instead of its argument.
#pragma once

#include "mui/application.h"
#include "mui/notify.h"

// MUIM_Notify: when attr of obj reaches trigger, dest gets method with args.
template <class Trigger, class Dest, class... A>
IPTR muiNotify(Object *obj, IPTR attr, Trigger trigger, Dest dest, IPTR method, A... args)
{
    return DoMethod(obj, MUIM_Notify, attr, trigger, dest, IPTR{1 + sizeof...(A)}, method, args...);
}

// MUIM_Application_PushMethod: dest gets method with args from the input loop (0 when refused).
template <class Dest, class... A> IPTR muiPush(Object *app, Dest dest, IPTR method, A... args)
{
    return DoMethod(app, MUIM_Application_PushMethod, dest, IPTR{1 + sizeof...(A)}, method, args...);
}

// A notification whose action pushes method to dest through app, so that it runs from the input
// loop rather than inside the notification.
template <class Trigger, class App, class Dest, class... A>
IPTR muiNotifyPush(Object *obj, IPTR attr, Trigger trigger, App app, Dest dest, IPTR method, A... args)
{
    return muiNotify(obj, attr, trigger, app, MUIM_Application_PushMethod, dest, IPTR{1 + sizeof...(A)},
                     method, args...);
}
