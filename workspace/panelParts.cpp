/*
 * Builds and drives the small parts of a panel: its button bar, the background of its string, its
 * height and its place in the keyboard focus. hasTheKeys starts from what activeObjectOf returns
 * and climbs the parents; activeObjectOf and giveKeysTo both go through the window of the object
 * they are given, so outside a window they find nothing and change nothing. No state is kept here
 * apart from constant tables.
 */
#include "workspace/panelParts.h"

#include "core/quillax.h"
#include "mcc/mcc.h"
#include "mcc/thebar.h"
#include "mui/area.h"
#include "mui/notify.h"
#include "mui/window.h"

#include <cstring>

Object *panelBar(ToolbarButtonRecord *buttons, const PanelPictures &pictures, LONG viewMode)
{
    // Without an image drawer the tag becomes TAG_IGNORE, so the bar is given no drawer rather
    // than a null one.
    return NewObject(TheBarClass(), nullptr, MUIA_TheBar_Buttons, buttons, MUIA_TheBar_Pics, pictures.normal,
                     MUIA_TheBar_SelPics, pictures.selected, MUIA_TheBar_DisPics, pictures.ghosted,
                     ImgDir ? MUIA_TheBar_PicsDrawer : TAG_IGNORE, ImgDir, MUIA_TheBar_MinVer, 21,
                     MUIA_TheBar_ViewMode, viewMode, MUIA_TheBar_Borderless, TRUE, MUIA_Font, MUIV_Font_Tiny,
                     MUIA_CycleChain, TRUE, TAG_DONE, 0);
}

namespace
{
const char *const closePics[] = {"cancel", nullptr};
const char *const closeSelPics[] = {"cancel_s", nullptr};
const char *const closeDisPics[] = {"cancel_g", nullptr};
} // namespace

// A const at namespace scope is normally local to its source; the extern declaration in the header
// is what lets other sources link to this one.
const PanelPictures panelClosePictures{closePics, closeSelPics, closeDisPics};

void showPanelBarText(Object *bar, bool textOnly, LONG imagesMode)
{
    SetAttrs(bar, MUIA_TheBar_ViewMode, textOnly ? MUIV_TheBar_ViewMode_Text : imagesMode,
             MUIA_TheBar_Borderless, textOnly ? FALSE : TRUE, TAG_DONE, 0);
}

Object *panelButton(Object *bar, LONG id)
{
    return reinterpret_cast<Object *>(DoMethod(bar, MUIM_TheBar_GetObject, id));
}

void showPanelResult(Object *string, LONG result)
{
    static const char *const done = "2:55555555,eeeeeeee,88888888";
    static const char *const notDone = "2:eeeeeeee,55555555,55555555";
    static const char *const usual = "0:128";
    SetAttrs(string, MUIA_Background, result == 1 ? done : result == 0 ? notDone : usual, TAG_DONE, 0);
}

IPTR panelStringClip(Object *string, CONST_STRPTR command)
{
    struct Action {
        const char *name;
        IPTR action;
    };
    static const Action actions[] = {
        {"CUT", MUIV_BetterString_DoAction_Cut},     {"COPY", MUIV_BetterString_DoAction_Copy},
        {"PASTE", MUIV_BetterString_DoAction_Paste}, {"SELECTALL", MUIV_BetterString_DoAction_SelectAll},
        {"UNDO", MUIV_BetterString_DoAction_Undo},   {"REDO", MUIV_BetterString_DoAction_Redo}};
    // Only the length of the table's name is compared, so "COPY" also matches a command with more
    // text after it. `command` must not be null.
    for (const Action &a : actions)
        if (std::strncmp(command, a.name, std::strlen(a.name)) == 0)
            return DoMethod(string, MUIM_BetterString_DoAction, a.action);
    return 0;
}

Object *activeObjectOf(Object *obj)
{
    auto *win = reinterpret_cast<Object *>(xget(obj, MUIA_WindowObject));
    return win ? reinterpret_cast<Object *>(xget(win, MUIA_Window_ActiveObject)) : nullptr;
}

void giveKeysTo(Object *obj, Object *target)
{
    if (auto *win = reinterpret_cast<Object *>(xget(obj, MUIA_WindowObject)))
        SetAttrs(win, MUIA_Window_ActiveObject, target, TAG_DONE, 0);
}

bool hasTheKeys(Object *panel)
{
    for (Object *o = activeObjectOf(panel); o; o = reinterpret_cast<Object *>(xget(o, MUIA_Parent)))
        if (o == panel)
            return true;
    return false;
}

void fixPanelHeight(MUIP_AskMinMax *msg)
{
    // Call this once the superclass has filled the record: with minimum 10, default 24 and maximum
    // 100, all three become 24.
    if (MUI_MinMax *mm = msg->MinMaxInfo)
        mm->MinHeight = mm->MaxHeight = mm->DefHeight;
}
