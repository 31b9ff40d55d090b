/*
 * Builds one tab of a register strip as a horizontal group: a one-button bar for closing, a thin
 * vertical line and the name as a Text object. mNew makes the parts and mSetup wires the close
 * button once. From then on sets drive the tab: mSet keeps the flags, hands name and bold face to
 * the Text object and leaves the selection and close attributes in the list, so the superclass
 * notifies whoever listens. A listener thus learns of a click through MUIA_Selected and of a close
 * request through MUIA_tabBut_Close.
 */
#include "bars/tabBut.h"

#include "core/catalog_ids.h"
#include "core/loc.h"
#include "core/quillax.h"
#include "mcc/thebar.h"
#include "mui/application.h"
#include "mui/area.h"
#include "mui/calls.h"
#include "mui/group.h"
#include "mui/text.h"
#include "mui/widgets.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <string>

namespace
{

// The close button as catalog numbers; each class creation localises a fresh copy.
constexpr ToolbarButtonRecord cancelButNumbers[] = {
    {0, TABBUT_CLOSE_ID, MSG_MENU_KEY_X, MSG_CLOSES_THIS_REGISTER, 0, 0, 0, 0},
    {TOOLBAR_END, 0, 0, 0, 0, 0, 0, 0},
};
// Sized from the number table, so there is room for the closing TOOLBAR_END record too. Every
// tab's bar is given this one array, not one of its own.
ToolbarButtonRecord cancelBut[std::size(cancelButNumbers)];
const char *const cancelPic[] = {"list_cancel", nullptr};

// Once mNew has succeeded the four objects belong to the tab's object tree and are disposed with
// it, so no clean-up for them appears in this class.
struct TabButData {
    Object *label = nullptr;    // the Text object
    Object *closeBar = nullptr; // one-button bar
    Object *labelGroup = nullptr;
    Object *separator = nullptr;
    // Guards against a second notification: setup comes again when the window is reopened, while a
    // notification stays on the button.
    BOOL closeNotified = FALSE;
    BOOL selected = FALSE;
    BOOL close = FALSE;
    BOOL noImages = FALSE;
    BOOL modified = FALSE;
};

TabButData &data(IClass *cl, Object *obj)
{
    return *INST<TabButData>(cl, obj);
}

// Centred; bold while modified; everything after ESC - is the name as it stands.
const char *preParse(BOOL modified)
{
    // The order of the codes matters: ESC - ends the reading of codes, so centring and bold have
    // to stand before it.
    return modified ? "\033c\033b\033-" : "\033c\033-";
}

LONG viewMode(BOOL noImages)
{
    return noImages ? MUIV_TheBar_ViewMode_Text : MUIV_TheBar_ViewMode_Images;
}

Object *makeCloseBar(BOOL noImages)
{
    // Without an image drawer the tag becomes TAG_IGNORE, which skips the pair, so no null path
    // reaches the bar. The bar stays out of the keyboard cycle because the tab itself is in it.
    return NewObject(TheBarClass(), nullptr, MUIA_TheBar_Buttons, cancelBut, MUIA_TheBar_Pics, cancelPic,
                     ImgDir ? MUIA_TheBar_PicsDrawer : TAG_IGNORE, ImgDir, MUIA_CycleChain, 0,
                     MUIA_TheBar_MinVer, 21, MUIA_TheBar_Borderless, TRUE, MUIA_TheBar_ViewMode,
                     viewMode(noImages), TAG_DONE, 0);
}

IPTR mNew(IClass *cl, Object *obj, opSet *msg)
{
    TagItem *list = msg->ops_AttrList;
    const BOOL noImages = GetTagData(MUIA_tabBut_NoImages, FALSE, list) ? TRUE : FALSE;
    const BOOL modified = GetTagData(MUIA_tabBut_Modified, FALSE, list) ? TRUE : FALSE;
    // MUIA_tabBut_Label wins over MUIA_Text_Contents, and a blank stands in when neither is given.
    // GetTagData returns a given null as it is, so the null test further down is needed as well.
    auto *text = reinterpret_cast<const char *>(
        GetTagData(MUIA_tabBut_Label, GetTagData(MUIA_Text_Contents, toIPTR(" "), list), list));
    Object *label = NewObject(TextClass(), nullptr, MUIA_Text_PreParse, preParse(modified),
                              MUIA_Text_Contents, text ? text : " ", MUIA_Font, MUIV_Font_Tiny, MUIA_InnerTop,
                              1, MUIA_InnerBottom, 1, MUIA_InnerLeft, 0, MUIA_InnerRight, 0, TAG_DONE, 0);
    Object *labelGroup =
        label ? NewObject(GroupClass(), nullptr, MUIA_Group_Spacing, 0, MUIA_InnerLeft, 0, MUIA_InnerRight, 0,
                          MUIA_InnerTop, 0, MUIA_InnerBottom, 0, MUIA_Group_Child, label, TAG_DONE, 0)
              : nullptr;
    Object *bar = NewObject(RectangleClass(), nullptr, MUIA_Rectangle_VBar, TRUE, MUIA_InnerLeft, 1,
                            MUIA_InnerRight, 1, TAG_DONE, 0);
    Object *separator =
        bar ? NewObject(GroupClass(), nullptr, MUIA_Group_Spacing, 0, MUIA_InnerLeft, 0, MUIA_InnerTop, 0,
                        MUIA_InnerBottom, 0, MUIA_InnerRight, 2, MUIA_Group_Child, bar, TAG_DONE, 0)
            : nullptr;
    Object *closeBar = makeCloseBar(noImages);
    if (!labelGroup || !separator || !closeBar) {
        for (Object *o : {labelGroup ? labelGroup : label, separator ? separator : bar, closeBar})
            if (o)
                DisposeObject(o);
        return 0;
    }
    // Label and Text_Contents are the tab's own; the Text object has them already.
    obj = DoSuperNew(cl, obj, list, MUIA_Group_Horiz, TRUE, MUIA_CycleChain, 1, MUIA_Frame, MUIV_Frame_Button,
                     MUIA_Background, MUII_ButtonBack, MUIA_InnerLeft, 0, MUIA_InnerRight, 0, MUIA_InnerTop,
                     0, MUIA_InnerBottom, 0, MUIA_Group_Spacing, 0, MUIA_Group_Child, separator,
                     MUIA_Group_Child, labelGroup);
    // The label group and the separator went with the failed group. The close bar was not yet a
    // child, so it has to be disposed here.
    if (!obj) {
        DisposeObject(closeBar);
        return 0;
    }
    // Constructed in place in the instance memory; OM_DISPOSE runs the matching destructor.
    TabButData &d = *new (INST_DATA(cl, obj)) TabButData;
    d.label = label;
    d.labelGroup = labelGroup;
    d.separator = separator;
    d.closeBar = closeBar;
    d.noImages = noImages;
    d.modified = modified;
    // The bar joins after the other two and is then sorted to the front, which gives the order
    // close button, line, name.
    DoMethod(obj, OM_ADDMEMBER, closeBar);
    DoMethod(obj, MUIM_Group_Sort, closeBar, separator, labelGroup, nullptr);
    return toIPTR(obj);
}

IPTR mSetup(IClass *cl, Object *obj, Msg msg)
{
    if (!DoSuperMethodA(cl, obj, msg))
        return FALSE;
    TabButData &d = data(cl, obj);
    if (d.closeNotified)
        return TRUE;
    // If the bar returns no button, closeNotified stays FALSE and the next setup tries again.
    if (auto *button =
            reinterpret_cast<Object *>(DoMethod(d.closeBar, MUIM_TheBar_GetObject, TABBUT_CLOSE_ID))) {
        // Pressed going back to FALSE is the release of the button, so the close request comes at
        // the end of the click.
        muiNotify(button, MUIA_Pressed, FALSE, obj, MUIM_Set, MUIA_tabBut_Close, TRUE);
        for (IPTR attr : {MUIA_InnerTop, MUIA_InnerBottom, MUIA_CycleChain})
            DoMethod(d.closeBar, MUIM_TheBar_SetAttr, TABBUT_CLOSE_ID, attr, 0);
        d.closeNotified = TRUE;
    }
    return TRUE;
}

// The close button shows in colour on the selected tab only and never stays pressed. Inside
// an application the change waits until the current notification chain is over.
void showSelection(Object *obj, const TabButData &d, BOOL selected)
{
    // A tab that is not shown is treated as having no application, so its bar is changed at once.
    Object *app = muiIsShown(obj) ? reinterpret_cast<Object *>(xget(obj, MUIA_ApplicationObject)) : nullptr;
    const IPTR sunny = selected ? FALSE : TRUE;
    if (app) {
        muiPush(app, d.closeBar, MUIM_Set, MUIA_TheBar_Sunny, sunny);
        for (IPTR attr : {MUIV_TheBar_Attr_Selected, MUIV_TheBar_Attr_Disabled})
            muiPush(app, d.closeBar, MUIM_TheBar_SetAttr, TABBUT_CLOSE_ID, attr, 0);
        return;
    }
    SetAttrs(d.closeBar, MUIA_TheBar_Sunny, sunny);
    for (IPTR attr : {MUIV_TheBar_Attr_Selected, MUIV_TheBar_Attr_Disabled})
        DoMethod(d.closeBar, MUIM_TheBar_SetAttr, TABBUT_CLOSE_ID, attr, 0);
}

// The tab is as wide as its name: another name, or the bold face of a modified page, lays
// the strip out again so the name shows whole.
void resize(Object *obj, Object *label, IPTR attr, IPTR value)
{
    // The two calls bracket the change and must stay paired: the group lays itself out again at
    // the closing one.
    DoMethod(obj, MUIM_Group_InitChange);
    SetAttrs(label, attr, value);
    DoMethod(obj, MUIM_Group_ExitChange);
}

// Goes straight to the superclass, so mSet is not entered again, and MUIA_NoNotify keeps
// notifications on MUIA_Selected from firing.
void setSuperQuietly(IClass *cl, Object *obj, IPTR attr, IPTR value)
{
    auto t = tags(MUIA_NoNotify, TRUE, attr, value);
    opSet m{OM_SET, t, nullptr};
    DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(&m));
}

IPTR mSet(IClass *cl, Object *obj, opSet *msg)
{
    // Fields are brought up to date during the walk, before the superclass sees the list, because
    // a listener it notifies may read them back through mGet. The look of the close button waits
    // until after that call and is set once, with the last value if the list holds several.
    TabButData &d = data(cl, obj);
    bool look = false;
    TagItem *walk = msg->ops_AttrList;
    while (TagItem *t = NextTagItem(&walk)) {
        const IPTR v = t->ti_Data;
        switch (t->ti_Tag) {
        case MUIA_tabBut_Label:
        case MUIA_Text_Contents:
            resize(obj, d.label, MUIA_Text_Contents, v ? v : toIPTR(" "));
            // Used up: the text belongs to the inner Text object, so the superclass is not to act
            // on it.
            t->ti_Tag = TAG_IGNORE;
            break;
        case MUIA_tabBut_Modified:
            // Both sides are reduced to true or false, so a 5 on a tab already modified counts as
            // no change and causes no new layout.
            if ((v != 0) != (d.modified != 0)) {
                d.modified = v ? TRUE : FALSE;
                resize(obj, d.label, MUIA_Text_PreParse, toIPTR(preParse(d.modified)));
            }
            break;
        case MUIA_tabBut_NoImages:
            d.noImages = v ? TRUE : FALSE;
            SetAttrs(d.closeBar, MUIA_TheBar_ViewMode, viewMode(d.noImages));
            break;
        case MUIA_tabBut_Close:
            // The tag stays in the list, so the superclass sends out the close request after this.
            d.close = v ? TRUE : FALSE;
            break;
        case MUIA_tabBut_Selected:
            // Selected without anyone hearing of it.
            d.selected = v ? TRUE : FALSE;
            setSuperQuietly(cl, obj, MUIA_Selected, v);
            look = true;
            break;
        case MUIA_Selected:
            // The way a click comes in. Unlike the quiet form above, the attribute goes on to the
            // superclass and is notified.
            d.selected = v ? TRUE : FALSE;
            look = true;
            break;
        default:
            break;
        }
    }
    const IPTR r = DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    if (look)
        showSelection(obj, d, d.selected);
    return r;
}

IPTR mGet(IClass *cl, Object *obj, opGet *msg)
{
    const TabButData &d = data(cl, obj);
    IPTR *store = msg->opg_Storage;
    switch (msg->opg_AttrID) {
    case MUIA_tabBut_Label:
    // Read back from the Text object, so the name comes without the centring and bold codes, which
    // sit in its pre-parse text.
    case MUIA_Text_Contents:
        *store = xget(d.label, MUIA_Text_Contents);
        return TRUE;
    case MUIA_tabBut_Close:
        *store = d.close;
        return TRUE;
    case MUIA_tabBut_Modified:
        *store = d.modified;
        return TRUE;
    default:
        return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    }
}

IPTR tabButDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return mNew(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_DISPOSE:
        // Before the superclass call, since that frees the memory the data lives in.
        data(cl, obj).~TabButData();
        return DoSuperMethodA(cl, obj, msg);
    case OM_SET:
        return mSet(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_GET:
        return mGet(cl, obj, reinterpret_cast<opGet *>(msg));
    case MUIM_Setup:
        return mSetup(cl, obj, msg);
    case MUIM_AskMinMax:
        // No wider than its name needs, as a desktop's tabs: a single page does not stretch
        // its tab across the strip.
        DoSuperMethodA(cl, obj, msg);
        // The superclass has filled in DefWidth by now. With a default of 70 the maximum becomes
        // 70 too.
        if (MUI_MinMax *mm = reinterpret_cast<MUIP_AskMinMax *>(msg)->MinMaxInfo)
            mm->MaxWidth = mm->DefWidth;
        return 0;
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

} // namespace

MUI_CustomClass *initTabButClass()
{
    // Has to run before a tab is made, because makeCloseBar hands cancelBut to the bar as it
    // stands.
    localizeButtonsBarFrom(cancelButNumbers, cancelBut);
    return MUI_CreateCustomClass(nullptr, MUIC_Group, nullptr, sizeof(TabButData), tabButDispatcher);
}
