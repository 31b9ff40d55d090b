// The bar classes made as the program makes them, and a window of an application around the
// object under test, so pushed methods run as they do in the program.
#pragma once

#include "bars/buTitleGrp.h"
#include "bars/listButGrp.h"
#include "bars/minMaxGrp.h"
#include "bars/pointers.h"
#include "bars/tabBut.h"
#include "bars/titleBut.h"
#include "core/quillax.h"
#include "mui/application.h"
#include "mui/group.h"
#include "mui/muimaster.h"
#include "mui/window.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>

namespace barstest
{

class BarsFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        minMaxGrpClass = initMinMaxGrpClass();
        listButGrpClass = initListButGrpClass();
        tabButClass = initTabButClass();
        buTitleGrpClass = initbuTitleGrpClass();
        titleButClass = inititleButClass();
        ASSERT_TRUE(minMaxGrpClass && listButGrpClass && tabButClass && buTitleGrpClass && titleButClass);
        app = MUI_NewObject(MUIC_Application, MUIA_Application_Title, "bars");
        ASSERT_NE(app, nullptr);
    }
    void TearDown() override
    {
        if (app)
            DisposeObject(app);
        else if (root)
            DisposeObject(root);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetSignal(0, ~0U);
        disposeDragPointers(); // as the program does when its classes go
        EXPECT_EQ(LiveObjectCount(), baseline) << "objects leaked";
        for (MUI_CustomClass **c :
             {&titleButClass, &buTitleGrpClass, &tabButClass, &listButGrpClass, &minMaxGrpClass}) {
            EXPECT_TRUE(MUI_DeleteCustomClass(*c));
            *c = nullptr;
        }
    }
    // Opens a window of the application around the object, at the given size.
    void open(Object *content, int w, int h)
    {
        win = MUI_NewObject(MUIC_Window, MUIA_Window_Title, "bars", MUIA_Window_RootObject, content);
        ASSERT_NE(win, nullptr);
        DoMethod(app, OM_ADDMEMBER, win);
        SetAttrs(win, MUIA_Window_Open, TRUE);
        ASSERT_TRUE(xget(win, MUIA_Window_Open));
        top()->resize(w, h);
        settle();
    }
    QWidget *top() { return muiWindowWidget(win); }
    // Lets the window repaint and the pushed methods run, as the input loop would.
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            ULONG sigs = 0;
            DoMethod(app, MUIM_Application_NewInput, &sigs);
        }
    }

    ULONG baseline = LiveObjectCount();
    Object *app = nullptr;
    Object *win = nullptr;
    Object *root = nullptr; // the object under test when it has no window
};

inline LONG lvalue(Object *obj, IPTR attr)
{
    return static_cast<LONG>(static_cast<SIPTR>(xget(obj, attr)));
}

} // namespace barstest
