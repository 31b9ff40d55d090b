// The workspace as the root of a window in an application of its own, as the in-process tests
// and benchmarks drive it.
#pragma once

#include "core/quillax.h"
#include "mui/application.h"
#include "mui/muimaster.h"
#include "mui/window.h"
#include "support/objecttree.h"
#include "workspace/grpED.h"
#include "workspace/mgroup.h"

struct WorkspaceWindow {
    Object *app = nullptr;
    Object *ws = nullptr;  // the workspace
    Object *win = nullptr; // its window, not yet open: a caller may set the group up first
    Object *grp = nullptr; // the workspace's register group
};

// Null members from the first piece that could not be made on; the application owns the rest.
inline WorkspaceWindow newWorkspaceWindow(LONG width, LONG height)
{
    WorkspaceWindow w;
    w.app = MUI_NewObject(MUIC_Application);
    w.ws = NewObject(MGroupClass->mcc_Class, nullptr);
    if (!w.app || !w.ws)
        return w;
    w.win = MUI_NewObject(MUIC_Window, MUIA_Window_RootObject, w.ws, MUIA_Window_Width, width,
                          MUIA_Window_Height, height);
    if (!w.win)
        return w;
    DoMethod(w.app, OM_ADDMEMBER, w.win);
    w.grp = findOfClass(w.ws, grpEDClass->mcc_Class);
    return w;
}
