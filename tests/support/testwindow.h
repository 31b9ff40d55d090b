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

#include <initializer_list>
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
    // Opens a window around an object; the window owns it from then on. More window
    // attributes (a menu strip, drops) come as extra tags.
    void openWindow(Object *content, const char *title, std::initializer_list<TagItem> more = {})
    {
        std::vector<TagItem> t{{MUIA_Window_Title, toIPTR(title)}, {MUIA_Window_RootObject, toIPTR(content)}};
        t.insert(t.end(), more.begin(), more.end());
        t.push_back({TAG_DONE, 0});
        win = NewObjectA(WindowClass(), nullptr, t.data());
        ASSERT_NE(win, nullptr);
        SetAttrs(win, MUIA_Window_Open, TRUE);
        ASSERT_TRUE(xget(win, MUIA_Window_Open));
    }
    void openWindow(Object *content, const char *title, int w, int h,
                    std::initializer_list<TagItem> more = {})
    {
        openWindow(content, title, more);
        if (win)
            top()->resize(w, h);
    }
    QWidget *top() { return muiWindowWidget(win); }

    ULONG baseline = LiveObjectCount();
    Object *win = nullptr;
    // The object the test made: disposed with its window, or alone when it has none.
    Object *root = nullptr;
};

} // namespace muitest
