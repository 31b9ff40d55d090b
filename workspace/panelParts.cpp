#include "workspace/panelParts.h"

#include "core/quillax.h"
#include "mcc/thebar.h"
#include "mui/area.h"

Object *panelBar(ToolbarButtonRecord *buttons, const PanelPictures &pictures, LONG viewMode)
{
    return NewObject(TheBarClass(), nullptr, MUIA_TheBar_Buttons, buttons, MUIA_TheBar_Pics, pictures.normal,
                     MUIA_TheBar_SelPics, pictures.selected, MUIA_TheBar_DisPics, pictures.ghosted,
                     ImgDir ? MUIA_TheBar_PicsDrawer : TAG_IGNORE, ImgDir, MUIA_TheBar_MinVer, 21,
                     MUIA_TheBar_ViewMode, viewMode, MUIA_TheBar_Borderless, TRUE, MUIA_Font, MUIV_Font_Tiny,
                     MUIA_CycleChain, TRUE, TAG_DONE, 0);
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

void fixPanelHeight(MUIP_AskMinMax *msg)
{
    if (MUI_MinMax *mm = msg->MinMaxInfo)
        mm->MinHeight = mm->MaxHeight = mm->DefHeight;
}
