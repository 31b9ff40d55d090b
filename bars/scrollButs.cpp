/*
 * Puts two scroll buttons beside a virtual group and moves that group one step at a time. A size
 * change is the trigger: the virtual width is compared with the visible one, and the answer is
 * pushed to a hook rather than applied at once, because the group must not change its members
 * while it is being drawn. Adding, removing and sorting share one ScrollButs record, whose hidden
 * flag has to match the real membership. Until the view exists, nearly every entry point returns
 * without touching a group.
 */
#include "bars/scrollButs.h"

#include "bars/minMaxGrp.h"

#include "bars/barAttrs.h"
#include "dos/dos.h"
#include "mui/application.h"
#include "mui/calls.h"
#include "mui/group.h"
#include "mui/virtgroup.h"
#include "mui/window.h"

#include <algorithm>

namespace
{

bool inOpenWindow(Object *obj)
{
    Object *win = reinterpret_cast<Object *>(xget(obj, MUIA_WindowObject));
    return win && xget(win, MUIA_Window_Open);
}

void sortMembers(const ScrollButs &s)
{
    const std::array<Object *, 3> order = scrollButsOrder(s.division, s.side, s.left, s.right, s.view);
    DoMethod(s.outer, MUIM_Group_Sort, order[0], order[1], order[2], nullptr);
}

} // namespace

std::array<Object *, 3> scrollButsOrder(LONG division, LONG side, Object *left, Object *right, Object *view)
{
    if (division == SCROLL_BOTH_ENDS)
        return {left, view, right};
    if (side == POS_RIGHT)
        return {view, left, right};
    return {left, right, view};
}

// Only the current offset is tested against the ends, not the target. With refWidth 40 the step is
// 43, so from offset 100 a step left gives 57 and a step right gives 143, the latter only while
// 100 < virtWidth - width.
LONG scrollButsStepTarget(LONG left, LONG virtWidth, LONG width, LONG refWidth, LONG direction)
{
    if (refWidth <= 0)
        return left;
    const LONG step = refWidth + SCROLL_STEP_EXTRA;
    if (direction == SCROLL_TO_LEFT)
        return left > 0 ? left - step : left;
    return left < virtWidth - width ? left + step : left;
}

bool scrollButsShowHide(ScrollButs &s, bool show)
{
    // Already as asked: nothing to lay out again.
    if (!s.view || show == !s.hidden)
        return false;
    DoMethod(s.outer, MUIM_Group_InitChange);
    if (show) {
        s.hidden = FALSE;
        DoMethod(s.outer, OM_ADDMEMBER, s.left);
        DoMethod(s.outer, OM_ADDMEMBER, s.right);
        // OM_ADDMEMBER appends, so at this point both buttons stand behind the view; the sort must
        // come before ExitChange so that the layout sees the final order.
        sortMembers(s);
    } else {
        s.hidden = TRUE;
        DoMethod(s.outer, OM_REMMEMBER, s.left);
        DoMethod(s.outer, OM_REMMEMBER, s.right);
    }
    DoMethod(s.outer, MUIM_Group_ExitChange);
    return true;
}

void scrollButsSort(ScrollButs &s)
{
    if (!s.view || s.hidden)
        return;
    const bool bracket = inOpenWindow(s.outer);
    if (bracket)
        DoMethod(s.outer, MUIM_Group_InitChange);
    sortMembers(s);
    if (bracket)
        DoMethod(s.outer, MUIM_Group_ExitChange);
}

void scrollButsStep(const ScrollButs &s, LONG refWidth, LONG direction)
{
    if (!s.view)
        return;
    const LONG left = attrLong(s.view, MUIA_Virtgroup_Left);
    const LONG target = scrollButsStepTarget(left, attrLong(s.view, MUIA_Virtgroup_Width),
                                             attrLong(s.view, MUIA_Width), refWidth, direction);
    // An unchanged target means an end was reached or there is no reference, and the view is then
    // left alone.
    if (target != left)
        SetAttrs(s.view, MUIA_Virtgroup_Left, target);
}

bool scrollButsOverflow(const ScrollButs &s)
{
    return s.view && attrLong(s.view, MUIA_Virtgroup_Width) != attrLong(s.view, MUIA_Width);
}

void scrollButsKillPush(ScrollButs &s)
{
    Object *app = reinterpret_cast<Object *>(xget(s.outer, MUIA_ApplicationObject));
    // Token 0 would withdraw every push to the group.
    if (app && s.pendingPush)
        DoMethod(app, MUIM_Application_KillPushMethod, s.outer, s.pendingPush, MUIM_CallHook);
    s.pendingPush = 0;
}

bool scrollButsSizeChanged(ScrollButs &s, LONG width, LONG height, Hook *hook, APTR instance)
{
    if (width == s.lastWidth && height == s.lastHeight)
        return false;
    // Stored before the push, so that repeated drawings at the same size stop at the test above
    // instead of pushing again.
    s.lastWidth = width;
    s.lastHeight = height;
    Object *app = reinterpret_cast<Object *>(xget(s.outer, MUIA_ApplicationObject));
    if (!app || !s.view)
        return false;
    // The old push carries an answer computed for the former size. Withdrawing it first keeps at
    // most one push outstanding, the one whose token is in pendingPush.
    scrollButsKillPush(s);
    const IPTR show = scrollButsOverflow(s) ? TRUE : FALSE;
    s.pendingPush = muiPush(app, s.outer, MUIM_CallHook, hook, instance, show);
    // A full queue refuses, and waiting here for it would wait for the loop this drawing runs
    // in: the size is forgotten instead, so that the next drawing asks again.
    if (!s.pendingPush)
        s.lastWidth = s.lastHeight = -1;
    return s.pendingPush != 0;
}

IPTR scrollButsDivisionChanged(ScrollButs &s)
{
    if (!s.view)
        return 0;
    scrollButsSort(s);
    return 1;
}

IPTR scrollButsSideChanged(ScrollButs &s)
{
    if (!s.view || s.division != SCROLL_SAME_SIDE)
        return 0;
    scrollButsSort(s);
    return 1;
}

void scrollButsFloors(const ScrollButs &s, const MUI_MinMax &strip)
{
    for (Object *button : {s.left, s.right})
        SetAttrs(button, MUIA_minMaxGrp_MinHeight, strip.MinHeight, MUIA_minMaxGrp_DefHeight, strip.DefHeight,
                 MUIA_minMaxGrp_MaxHeight, strip.MaxHeight);
}
