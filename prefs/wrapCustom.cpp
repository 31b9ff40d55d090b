/*
 * A small MUI window class that asks for a column and hands it on. Typing runs setColumnHook,
 * which reads the number, tints the field and switches the Wrap button; Wrap or Return runs
 * wrapHook, which sets the close and column attributes on the window itself. Nothing here calls
 * the application directly: createWrapCustom ties those attributes by notifications to the
 * window's opening, to the main window's sleep and to the application's hook. The hooks get the
 * instance data as their first parameter and share it with the OM_SET code. mSet resets that state
 * at each real opening, so a requester kept in its slot can be used again.
 */
#include "prefs/wrapCustom.h"

#include "core/loc.h"
#include "core/quillax.h"
#include "iffparse/iffparse.h"
#include "mui/calls.h"
#include "mui/group.h"
#include "mui/widgets.h"
#include "mui/window.h"
#include "prefs/labels.h"
#include "system/system.h"
#include "workspace/attrTable.h"
#include "workspace/win.h"

#include <new>

namespace
{

// Three digits and the end.
constexpr LONG COLUMN_SIZE = 4;
// A red tint for a column that cannot be used, a green one for a good one, and the plain field.
constexpr const char *badColumn = "2:eeeeeeee,55555555,55555555";
constexpr const char *goodColumn = "2:55555555,eeeeeeee,88888888";
constexpr const char *plainField = "0:128";

// Instance data, made in mNew. The objects belong to the window's tree and go with it, so the
// struct needs no clean-up and the dispatcher no OM_DISPOSE case.
struct WrapCustomData {
    Object *string = nullptr;
    Object *wrapButton = nullptr;
    Object *cancelButton = nullptr;
    Object *root = nullptr;
    // Starts TRUE because the window is made closed; from then on each real opening or closing
    // sets it to match.
    BOOL close = TRUE;
    // One-based while the user types, 0 when there is nothing to wrap at. After Wrap, mSet has
    // overwritten it with the zero-based number, which lasts until the next opening clears it.
    LONG column = 0;
};

Object *makeColumnString()
{
    // The string class of the other builds brings the edit menu and keeps the editor's Ctrl
    // keys; this one is the system's own.
    IClass *cls = system() == System::MOS ? StringClass() : customStrClass->mcc_Class;
    // Only digits are accepted and only three fit, so the integer read back lies between 0 and 999
    // and can never be negative.
    return NewObject(cls, nullptr, MUIA_Frame, MUIV_Frame_String, MUIA_CycleChain, TRUE, MUIA_String_Accept,
                     "0123456879", MUIA_String_MaxLen, COLUMN_SIZE, TAG_DONE, 0);
}

// The parameters given after the hook in MUIM_CallHook arrive as an array; the first one is the
// instance data. Every use of these hooks must therefore pass that pointer first, as the
// notifications in mNew and the push in the dispatcher do.
WrapCustomData &instanceOf(APTR message)
{
    return *reinterpret_cast<WrapCustomData *>(static_cast<IPTR *>(message)[0]);
}

// A column of 0, or none, never reaches the main window.
IPTR wrapFunc(Hook *, APTR object, APTR message)
{
    const WrapCustomData &d = instanceOf(message);
    // Disabling the Wrap button does not stop Return in the string, which runs this hook too, so
    // the zero has to be caught here.
    if (d.column == 0)
        return 0;
    // Close goes first: its notification closes the window and wakes the main window before the
    // column reaches the application's hook. Closing leaves the column alone, so the number is
    // still there for the second call. A typed 80 is sent as 79, a typed 1 as 0.
    auto *obj = static_cast<Object *>(object);
    set(obj, MUIA_wrapCustom_Close, TRUE);
    set(obj, MUIA_wrapCustom_Column, d.column - 1);
    return 0;
}
Hook wrapHook{wrapFunc, nullptr, nullptr};

IPTR setColumnFunc(Hook *, APTR, APTR message)
{
    WrapCustomData &d = instanceOf(message);
    // An empty field reads as 0, just like a typed 0, so both turn the field red and disable Wrap.
    // With 80 the field turns green, Wrap is enabled and 80 is kept for wrapFunc.
    const auto n = static_cast<LONG>(xget(d.string, MUIA_String_Integer));
    set(d.string, MUIA_Background, toIPTR(n == 0 ? badColumn : goodColumn));
    set(d.wrapButton, MUIA_Disabled, n == 0);
    d.column = n;
    return 0;
}
Hook setColumnHook{setColumnFunc, nullptr, nullptr};

IPTR activeStrFunc(Hook *, APTR object, APTR message)
{
    set(static_cast<Object *>(object), MUIA_Window_ActiveObject, toIPTR(instanceOf(message).string));
    return 0;
}
Hook activeStrHook{activeStrFunc, nullptr, nullptr};

IPTR mNew(IClass *cl, Object *obj, opSet *msg)
{
    // The instance data does not exist until the superclass has made the object, and that call
    // already needs the root. The pointers are therefore gathered here and copied into the
    // instance afterwards.
    WrapCustomData local;
    local.string = makeColumnString();
    local.wrapButton = muiMakeButton(_(MSG_WRAP));
    local.cancelButton = muiMakeButton(_(MSG_CANCEL));
    // The question takes two lines: inside the frame, above the string, where both show.
    Object *frame = MUI_NewObject(MUIC_Group, MUIA_Frame, MUIV_Frame_Group, MUIA_Group_Child,
                                  MUI_NewObject(MUIC_Text, MUIA_Text_PreParse, "\33c", MUIA_Text_Contents,
                                                _(MSG_CHOOSE_THE_COLUMN_WHERE_TO)),
                                  MUIA_Group_Child, local.string);
    Object *buttons = MUI_NewObject(
        MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_SameSize, TRUE, MUIA_Group_Child, local.wrapButton,
        MUIA_Group_Child, MUI_NewObject(MUIC_Rectangle, MUIA_VertWeight, 0), MUIA_Group_Child,
        MUI_NewObject(MUIC_Rectangle, MUIA_VertWeight, 0), MUIA_Group_Child, local.cancelButton);
    local.root = MUI_NewObject(MUIC_Group, MUIA_Group_Spacing, 12, MUIA_InnerLeft, WINDOW_MARGIN,
                               MUIA_InnerRight, WINDOW_MARGIN, MUIA_InnerTop, WINDOW_MARGIN, MUIA_InnerBottom,
                               WINDOW_MARGIN, MUIA_Group_Child, frame, MUIA_Group_Child, buttons);
    if (!local.root || !local.string || !local.wrapButton || !local.cancelButton)
        return 0;
    const BOOL mos = system() == System::MOS;
    // On other systems the last option's tag becomes TAG_IGNORE, which keeps tags and values in
    // pairs while its FALSE is skipped.
    obj = DoSuperNew(cl, obj, msg->ops_AttrList, MUIA_Window_Title, _(MSG_CUSTOM_WRAPPING),
                     MUIA_Window_ScreenTitle, _(MSG_QUILLAX), MUIA_Window_ID, MAKE_ID('Q', 'Z', 'X', '?'),
                     MUIA_Window_SizeGadget, FALSE, MUIA_Window_CloseGadget, FALSE, MUIA_Window_Option_E262,
                     FALSE, MUIA_Window_Option_3C55, FALSE, MUIA_Window_Option_324E, FALSE,
                     MUIA_Window_Option_C05E, FALSE, mos ? MUIA_Window_Option_2F40 : TAG_IGNORE, FALSE,
                     MUIA_Window_RootObject, local.root, MUIA_Window_DefaultObject, local.wrapButton);
    if (!obj)
        return 0;
    WrapCustomData &d = *new (INST_DATA(cl, obj)) WrapCustomData(local);
    // A close request and Cancel only set the class's own attribute; the notification made in
    // createWrapCustom turns that into closing. No column is set, so the application hears
    // nothing.
    muiNotify(obj, MUIA_Window_CloseRequest, TRUE, obj, MUIM_Set, MUIA_wrapCustom_Close, TRUE);
    muiNotify(d.cancelButton, MUIA_Pressed, FALSE, obj, MUIM_Set, MUIA_wrapCustom_Close, TRUE);
    muiNotify(d.wrapButton, MUIA_Pressed, FALSE, obj, MUIM_CallHook, &wrapHook, &d);
    muiNotify(d.string, MUIA_String_Contents, MUIV_EveryTime, obj, MUIM_CallHook, &setColumnHook, &d);
    muiNotify(d.string, MUIA_String_Acknowledge, MUIV_EveryTime, obj, MUIM_CallHook, &wrapHook, &d);
    return toIPTR(obj);
}

IPTR mSet(IClass *cl, Object *obj, opSet *msg)
{
    WrapCustomData &d = *INST<WrapCustomData>(cl, obj);
    TagItem *walk = msg->ops_AttrList;
    while (TagItem *t = NextTagItem(&walk)) {
        const IPTR v = t->ti_Data;
        switch (t->ti_Tag) {
        case MUIA_wrapCustom_Close:
            storeDropEqual(d.close, t);
            break;
        case MUIA_wrapCustom_Column:
            // The tag stays in the list for the superclass, so the application is told even when
            // the same column is chosen twice running.
            d.column = static_cast<LONG>(v);
            break;
        case MUIA_Window_Open:
            // The main window sleeps while this one is open: an opening or closing that changes
            // nothing must not move its count.
            if ((v != 0) == (xget(obj, MUIA_Window_Open) != 0)) {
                // The superclass skips an ignored tag, so it neither acts on it nor notifies the
                // main window.
                t->ti_Tag = TAG_IGNORE;
                break;
            }
            // Opening puts this back to FALSE, so the next Cancel or Wrap sets a value that
            // differs from the stored one.
            d.close = v ? FALSE : TRUE;
            if (v) {
                // Every opening starts empty, neither red nor green, with Wrap off.
                d.column = 0;
                set(d.string, MUIA_Background, toIPTR(plainField));
                // Without MUIA_NoNotify, emptying the string would run setColumnHook, which would
                // read 0 and paint the field red.
                SetAttrs(d.string, MUIA_NoNotify, TRUE, MUIA_String_Contents, "");
                set(d.wrapButton, MUIA_Disabled, TRUE);
            }
            break;
        default:
            break;
        }
    }
    return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
}

IPTR wrapCustomDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return mNew(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_SET:
        return mSet(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_GET: {
        auto *m = reinterpret_cast<opGet *>(msg);
        if (m->opg_AttrID == MUIA_wrapCustom_Close) {
            *m->opg_Storage = toIPTR(INST<WrapCustomData>(cl, obj)->close);
            return TRUE;
        }
        return DoSuperMethodA(cl, obj, msg);
    }
    case MUIM_Window_Setup: {
        // The superclass sets the window up first; if that fails, nothing is pushed and the
        // failure is returned as it is.
        const IPTR done = DoSuperMethodA(cl, obj, msg);
        // The string takes the keys at once; after the opening has settled.
        if (done)
            if (auto *app = reinterpret_cast<Object *>(xget(obj, MUIA_ApplicationObject)))
                muiPush(app, obj, MUIM_CallHook, &activeStrHook, INST<WrapCustomData>(cl, obj));
        return done;
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

} // namespace

Object *createWrapCustom(Object *&slot, const WrapWinLinks &links)
{
    if (slot)
        return slot;
    Object *w =
        NewObject(wrapCustomClass->mcc_Class, nullptr, MUIA_Window_RefWindow, links.mainWindow, TAG_DONE, 0);
    if (!w)
        return nullptr;
    // The slot is filled only after success, so a failed attempt leaves it empty and a later call
    // tries again. The early return above also keeps the notifications below from being added
    // twice.
    slot = w;
    muiNotify(links.mainWindow, MUIA_Win_WrapCustom, MUIV_EveryTime, w, MUIM_Set, MUIA_Window_Open,
              MUIV_TriggerValue);
    muiNotify(w, MUIA_Window_Open, MUIV_EveryTime, links.mainWindow, MUIM_Set, MUIA_Window_Sleep,
              MUIV_TriggerValue);
    // The value is turned round: Close TRUE sets Open to FALSE. That passes through mSet, and the
    // notification above then ends the main window's sleep.
    muiNotify(w, MUIA_wrapCustom_Close, MUIV_EveryTime, w, MUIM_Set, MUIA_Window_Open, MUIV_NotTriggerValue);
    muiNotify(w, MUIA_wrapCustom_Column, MUIV_EveryTime, links.app, MUIM_CallHook, links.wrapHook,
              links.appData, MUIV_TriggerValue);
    return w;
}

MUI_CustomClass *initwrapCustomClass()
{
    return MUI_CreateCustomClass(nullptr, "Window.mui", nullptr, sizeof(WrapCustomData),
                                 wrapCustomDispatcher);
}
