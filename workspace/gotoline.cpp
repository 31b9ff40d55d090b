/*
 * Builds the row that takes a line number and turns it into an editor command. Enter in the field
 * or the go button runs setRowHook, which formats the command and sets it as MUIA_goToLine_Command
 * on the panel itself. The owner listens for that attribute, runs the command and answers with
 * MUIA_goToLine_State. mSet copies what is set into GoToLineData, and mGet answers from there. The
 * button records are shared by all objects of the class and filled by initGoToLineClass, so that
 * call comes before the first object is made.
 */
#include "workspace/gotoline.h"

#include "core/catalog_ids.h"
#include "core/loc.h"
#include "core/quillax.h"
#include "mcc/thebar.h"
#include "mui/area.h"
#include "mui/calls.h"
#include "mui/group.h"
#include "mui/notify.h"
#include "mui/text.h"
#include "mui/virtgroup.h"
#include "mui/widgets.h"
#include "mui/window.h"
#include "system/system.h"
#include "workspace/littleGrp.h"
#include "workspace/panelParts.h"

#include <cstdio>
#include <iterator>
#include <new>

namespace
{

// One id serves both bars: each has a single button, and panelButton is asked for it bar by bar.
constexpr LONG kButtonId = 0;
// Nine digits: the field's buffer with its end.
constexpr LONG kNumberSize = 10;

// The two bars as catalog numbers; each class creation localises a fresh copy.
constexpr ToolbarButtonRecord closeButNumbers[] = {
    {0, kButtonId, MSG_MENU_KEY_X, MSG_CLOSES_THE_GO_TO_LINE, 0, 0, 0, 0},
    {TOOLBAR_END, 0, 0, 0, 0, 0, 0, 0},
};
constexpr ToolbarButtonRecord goButNumbers[] = {
    {0, kButtonId, MSG_GO, MSG_GO, 0, 0, 0, 0},
    {TOOLBAR_END, 0, 0, 0, 0, 0, 0, 0},
};
// Sized from the catalog tables, so a button added there needs no change here.
ToolbarButtonRecord closeBut[std::size(closeButNumbers)];
ToolbarButtonRecord goBut[std::size(goButNumbers)];
const char *const goPics[] = {"jump_line", nullptr};
const char *const goSelPics[] = {"jump_line_s", nullptr};
const char *const goDisPics[] = {"jump_line_g", nullptr};

// There is no OM_DISPOSE case in the dispatcher, so no destructor runs for this record. Its
// members have to stay plain: a std::string here would leak.
struct GoToLineData {
    Object *number = nullptr;
    Object *goBar = nullptr;
    Object *closeBar = nullptr;
    // The last command, kept here: the text it was set from lives only for the notification.
    char command[32] = "";
    // Tells a null command from an empty one: mGet gives 0 for the first and a pointer to an empty
    // text for the second.
    bool hasCommand = false;
    LONG closed = -1;
    LONG state = -1;
};

GoToLineData &data(IClass *cl, Object *obj)
{
    return *INST<GoToLineData>(cl, obj);
}

Object *makeNumberField()
{
    // The string class of the other builds brings the edit menu and keeps the editor's Ctrl
    // keys; this one is the system's own.
    IClass *cls = system() == System::MOS ? StringClass() : customStrClass->mcc_Class;
    // The size counts the closing zero, so the largest number is 999999999, which still fits a
    // signed 32-bit LONG.
    return NewObject(cls, nullptr, MUIA_Frame, MUIV_Frame_String, MUIA_String_Accept, "0123456789",
                     MUIA_String_MaxLen, kNumberSize, MUIA_CycleChain, TRUE, TAG_DONE, 0);
}

// "GOTOLINE n" for the line typed (the editor counts from 0); an empty command for none.
IPTR setRowFunc(Hook *, APTR object, APTR msg)
{
    auto *obj = static_cast<Object *>(object);
    // The notification passes the field as the hook's only parameter, so the same hook serves
    // Enter and the button.
    auto *number = reinterpret_cast<Object *>(static_cast<IPTR *>(msg)[0]);
    const auto n = static_cast<ULONG>(xget(number, MUIA_String_Integer));
    // The longest text, "GOTOLINE 999999998", has 18 characters, so 32 bytes leave room to spare.
    char command[32] = "";
    // An empty field and a typed 0 both read as 0 and leave the command empty. Typing 12 gives
    // "GOTOLINE 11".
    if (n != 0)
        std::snprintf(command, sizeof command, "GOTOLINE %ld", static_cast<long>(n) - 1);
    SetAttrs(obj, MUIA_goToLine_Command, command);
    return 0;
}
Hook setRowHook{setRowFunc, nullptr, nullptr};

void showNoImages(const GoToLineData &d, bool noImages)
{
    showPanelBarText(d.goBar, noImages, MUIV_TheBar_ViewMode_ImagesAndText);
    showPanelBarText(d.closeBar, noImages, MUIV_TheBar_ViewMode_Images);
}

// Emptied, and where the keys go, each time the panel is shown.
void reset(Object *obj, const GoToLineData &d)
{
    SetAttrs(d.number, MUIA_String_Contents, "", TAG_DONE, 0);
    giveKeysTo(obj, d.number);
}

// The parts are made before the object, so that the superclass can take them as its first members.
IPTR mNew(IClass *cl, Object *obj, opSet *msg)
{
    Object *closeBar = panelBar(closeBut, panelClosePictures, MUIV_TheBar_ViewMode_Images);
    Object *goBar = panelBar(goBut, {goPics, goSelPics, goDisPics}, MUIV_TheBar_ViewMode_ImagesAndText);
    Object *number = makeNumberField();
    Object *label = NewObject(TextClass(), nullptr, MUIA_Text_Contents, _(MSG_GO_TO_LINE_NUMBER), MUIA_Font,
                              MUIV_Font_Tiny, TAG_DONE, 0);
    Object *labelGroup = label ? NewObject(littleGrpClass->mcc_Class, nullptr, MUIA_littleGrp_Narrow, TRUE,
                                           MUIA_Group_Horiz, TRUE, MUIA_Group_Child, label, TAG_DONE, 0)
                               : nullptr;
    // A group that cannot be made has disposed of its members, as the system's do.
    if (!closeBar || !goBar || !number || !labelGroup) {
        // Nothing owns these parts yet, so each one that was made has to be disposed of
        // separately.
        for (Object *o : {closeBar, goBar, number, labelGroup})
            if (o)
                MUI_DisposeObject(o);
        return 0;
    }
    Object *row = NewObject(GroupClass(), nullptr, MUIA_Group_Horiz, TRUE, MUIA_Group_Spacing, 0,
                            MUIA_Group_Child, closeBar, MUIA_Group_Child, labelGroup, MUIA_Group_Child,
                            number, MUIA_Group_Child, goBar, TAG_DONE, 0);
    if (!row)
        return 0;
    Object *bar =
        NewObject(RectangleClass(), nullptr, MUIA_Rectangle_HBar, TRUE, MUIA_FixHeight, 2, TAG_DONE, 0);
    if (!bar) {
        // The row owns the bars, the label group and the field by now and takes them along.
        MUI_DisposeObject(row);
        return 0;
    }
    // Our members come first; TAG_MORE then carries on with the caller's own tags.
    TagItem tags[] = {{MUIA_Group_Child, toIPTR(row)},
                      {MUIA_Group_Child, toIPTR(bar)},
                      {TAG_MORE, toIPTR(msg->ops_AttrList)}};
    opSet super{OM_NEW, tags, msg->ops_GInfo};
    obj = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(&super)));
    if (!obj)
        return 0;
    GoToLineData &d = *new (INST_DATA(cl, obj)) GoToLineData;
    d.number = number;
    d.goBar = goBar;
    d.closeBar = closeBar;
    muiNotify(number, MUIA_String_Acknowledge, MUIV_EveryTime, obj, MUIM_CallHook, &setRowHook, number);
    if (Object *go = panelButton(goBar, kButtonId))
        muiNotify(go, MUIA_Pressed, FALSE, obj, MUIM_CallHook, &setRowHook, number);
    if (Object *close = panelButton(closeBar, kButtonId))
        muiNotify(close, MUIA_Pressed, FALSE, obj, MUIM_Set, MUIA_goToLine_Close, TRUE);
    return toIPTR(obj);
}

// The superclass runs first and sends the notifications, so a listener must use the trigger value:
// mGet still answers with the old one at that moment.
IPTR mSet(IClass *cl, Object *obj, opSet *msg)
{
    // Every value notifies, also one equal to the last.
    const IPTR r = DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    GoToLineData &d = data(cl, obj);
    TagItem *walk = msg->ops_AttrList;
    while (TagItem *t = NextTagItem(&walk)) {
        switch (t->ti_Tag) {
        case MUIA_goToLine_Command:
            d.hasCommand = t->ti_Data != 0;
            std::snprintf(d.command, sizeof d.command, "%s",
                          d.hasCommand ? fromIPTR<CONST_STRPTR>(t->ti_Data) : "");
            break;
        case MUIA_goToLine_Close:
            d.closed = t->ti_Data ? TRUE : FALSE;
            // FALSE means the panel has just been shown, so the old number goes and the field
            // takes the keys.
            if (!t->ti_Data)
                reset(obj, d);
            break;
        case MUIA_goToLine_State:
            d.state = static_cast<LONG>(t->ti_Data);
            showPanelResult(d.number, d.state);
            break;
        case MUIA_goToLine_NoImages:
            showNoImages(d, t->ti_Data != 0);
            break;
        default:
            break;
        }
    }
    return r;
}

// The command is returned as a pointer into the instance, and its bytes change when the next
// command is set.
IPTR mGet(IClass *cl, Object *obj, opGet *msg)
{
    GoToLineData &d = data(cl, obj);
    switch (msg->opg_AttrID) {
    case MUIA_goToLine_Command:
        *msg->opg_Storage = d.hasCommand ? toIPTR(d.command) : 0;
        return TRUE;
    case MUIA_goToLine_Close:
        *msg->opg_Storage = static_cast<IPTR>(d.closed);
        return TRUE;
    case MUIA_goToLine_State:
        *msg->opg_Storage = static_cast<IPTR>(d.state);
        return TRUE;
    default:
        return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    }
}

IPTR mAskMinMax(IClass *cl, Object *obj, MUIP_AskMinMax *msg)
{
    // The superclass works out the limits from the members first; fixPanelHeight then adjusts that
    // result.
    DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    fixPanelHeight(msg);
    return 0;
}

IPTR goToLineDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return mNew(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_SET:
        return mSet(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_GET:
        return mGet(cl, obj, reinterpret_cast<opGet *>(msg));
    case MUIM_AskMinMax:
        return mAskMinMax(cl, obj, reinterpret_cast<MUIP_AskMinMax *>(msg));
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

} // namespace

MUI_CustomClass *initGoToLineClass()
{
    localizeButtonsBarFrom(closeButNumbers, closeBut);
    localizeButtonsBarFrom(goButNumbers, goBut);
    return MUI_CreateCustomClass(nullptr, MUIC_Virtgroup, nullptr, sizeof(GoToLineData), goToLineDispatcher);
}
