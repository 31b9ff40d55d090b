// A test's object in an open (offscreen) window, with a check that nothing leaked, and the
// values an attribute is notified with.
#pragma once

#include "intuition/classes.h"
#include "mui/mui_test_support.h"
#include "mui/muimaster.h"
#include "mui/window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <vector>

namespace muitest
{

// Every value an attribute of an object is notified with, in order.
struct NotifyRecorder {
    std::vector<IPTR> values;
    Action action{[this](IPTR v) { values.push_back(v); }};
    NotifyRecorder(Object *obj, IPTR attr) { notifyHook(obj, attr, MUIV_EveryTime, action); }
};

class WindowFixture : public ::testing::Test
{
  protected:
    void TearDown() override
    {
        if (win)
            DisposeObject(win);
        else if (root)
            DisposeObject(root);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(LiveObjectCount(), baseline) << "objects leaked";
    }
    // Opens a window around an object; the window owns it from then on.
    void openWindow(Object *content, const char *title, int w, int h)
    {
        win = NewObject(WindowClass(), nullptr, MUIA_Window_Title, title, MUIA_Window_RootObject, content);
        ASSERT_NE(win, nullptr);
        SetAttrs(win, MUIA_Window_Open, TRUE);
        ASSERT_TRUE(xget(win, MUIA_Window_Open));
        top()->resize(w, h);
    }
    QWidget *top() { return muiWindowWidget(win); }

    ULONG baseline = LiveObjectCount();
    Object *win = nullptr;
    // The object the test made: disposed with its window, or alone when it has none.
    Object *root = nullptr;
};

} // namespace muitest
