/*
 * Builds the print options window as a private subclass of MUI's Window class and links it to the
 * application. Gadget notifications store the text mode and font choice in the instance record
 * through OM_SET, while a second set of fields there keeps what Use or Print last accepted. Use
 * copies the choices into that second set, Cancel copies them back, and Print runs Use first and
 * then raises the attribute that makes the application print. Use, Print and Cancel close the
 * window by setting MUIA_printWin_Close, which a notification made in createPrintCustom turns into
 * MUIA_Window_Open FALSE.
 */
#include "prefs/printWin.h"
#include "prefs/printWin_p.h"

#include "asl/asl.h"
#include "core/app.h"
#include "core/catalog_ids.h"
#include "core/loc.h"
#include "core/quillax.h"
#include "core/utils.h"
#include "devices/printer.h"
#include "mcc/mcc.h"
#include "mui/calls.h"
#include "mui/dtpic.h"
#include "mui/gadgets.h"
#include "mui/group.h"
#include "mui/widgets.h"
#include "mui/window.h"
#include "prefs/labels.h"
#include "prefs/printJob.h"
#include "system/system.h"
#include "workspace/win.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace
{

// MUI remembers a window's size and position under its ID, so the value must stay the same between
// runs and differ from the application's other windows.
constexpr ULONG PRINT_WINDOW_ID = 0x514C5834; // 'QLX4'

// The parameters that follow the hook in MUIM_CallHook, in the order installNotifications passes
// them. The printer buttons alone send a second one, so arg may be read only in printerKindFunc.
struct HookMsg {
    IPTR data;
    IPTR arg;
};

printWinData *dataOf(APTR message)
{
    return reinterpret_cast<printWinData *>(static_cast<HookMsg *>(message)->data);
}

// Makes the present choices the ones Cancel returns to, then closes. The fields have to be copied
// whole and together, since cancelFunc restores from them without checking.
IPTR useFunc(Hook *, APTR object, APTR message)
{
    printWinData *d = dataOf(message);
    d->usedTextMode = d->textMode;
    d->usedCustomFont = d->customFont;
    d->usedPrint = d->print;
    std::memcpy(d->usedFontName, d->fontName, sizeof d->usedFontName);
    set(static_cast<Object *>(object), MUIA_printWin_Close, TRUE);
    return 0;
}
Hook useHook{useFunc, nullptr, nullptr};

// Runs Use through its hook, so the choices are accepted and the window is told to close before
// printing starts. MUIA_printWin_Print is raised last because its notification calls
// MUIM_App_Print at once, and the application must find the accepted values by then.
IPTR printFunc(Hook *, APTR object, APTR message)
{
    auto *win = static_cast<Object *>(object);
    DoMethod(win, MUIM_CallHook, &useHook, dataOf(message));
    set(win, MUIA_printWin_Print, TRUE);
    return 0;
}
Hook printHook{printFunc, nullptr, nullptr};

// Back to all that Use or Print left: the mode, the font choice and the font itself.
IPTR cancelFunc(Hook *, APTR object, APTR message)
{
    printWinData *d = dataOf(message);
    // The print flag and the font name are put back directly. The mode and the custom font flag
    // return through the radio's and the checkmark's notifications, which also bring the picture
    // page and the font popup into line.
    const LONG custom = d->usedCustomFont;
    d->print = d->usedPrint;
    std::memcpy(d->fontName, d->usedFontName, sizeof d->fontName);
    set(static_cast<Object *>(object), MUIA_printWin_Close, TRUE);
    set(d->modeRadio, MUIA_Radio_Active, d->usedTextMode == PRINT_TEXT_ADAPTED ? 1 : 0);
    set(d->defaultFont, MUIA_Selected, custom ? FALSE : TRUE);
    // The string is set without notifying because fontName already holds the restored text.
    nnset(d->fontString, MUIA_String_Contents, d->fontName);
    return 0;
}
Hook cancelHook{cancelFunc, nullptr, nullptr};

// Picks the preferences program from the second hook parameter: nonzero means the graphics
// printer, zero the PostScript one. MorphOS has its own path for the first and gets no button for
// the second.
IPTR printerKindFunc(Hook *, APTR, APTR message)
{
    const bool graphics = static_cast<HookMsg *>(message)->arg != 0;
    CONST_STRPTR command = "Sys:Prefs/PrinterPS";
    if (graphics)
        command = system() == System::MOS ? "MOSSYS:Prefs/Preferences MOSSYS:Prefs/MPrefs/Printer.mprefs"
                                          : "Sys:Prefs/Printer PAGE=SIZE";
    RunPrinterPreferences(command);
    return 0;
}
Hook printerKindHook{printerKindFunc, nullptr, nullptr};

Object *label(LONG text)
{
    return makeObject(MUIC_Text, {{MUIA_Text_Contents, toIPTR(_(text))}});
}

Object *space()
{
    return makeObject(MUIC_Rectangle, {});
}

// Creates the gadgets into the given record, which is still the caller's local one, and returns
// false when the root group could not be made. The groups go straight into their parents, so the
// root is the pointer that is tested.
bool buildLayout(printWinData &d)
{
    d.printerGfx = muiMakeButton(_(MSG_PRINTERGFX));
    // On MorphOS printerPS stays NULL, and the code that uses it has to test for that.
    if (system() != System::MOS)
        d.printerPS = muiMakeButton(_(MSG_PRINTERPS));
    std::vector<TagItem> printers = {{MUIA_Frame, MUIV_Frame_Group},
                                     {MUIA_FrameTitle, toIPTR(_(MSG_CONFIGURE_SYSTEM_PREFERENCES))},
                                     {MUIA_Group_Horiz, TRUE},
                                     {MUIA_Group_Child, toIPTR(d.printerGfx)}};
    // A NULL child would make the whole group fail, so the button is added only where it exists.
    if (d.printerPS)
        printers.push_back({MUIA_Group_Child, toIPTR(d.printerPS)});
    d.printerGroup = makeObject(MUIC_Group, printers);

    d.modeRadio =
        makeObject(MUIC_Radio, {{MUIA_Radio_Entries, toIPTR(d.modeLabels)}, {MUIA_CycleChain, TRUE}});
    Object *wrapPic = makeObject(MUIC_Dtpic, {{MUIA_Dtpic_Name, toIPTR("PROGDIR:images/textWrap.iff")},
                                              {MUIA_ShortHelp, toIPTR(_(MSG_YOUR_TEXT_WILL_BE_WRAPPED))}});
    Object *adaptedPic = makeObject(MUIC_Dtpic, {{MUIA_Dtpic_Name, toIPTR("PROGDIR:images/textAdapted.iff")},
                                                 {MUIA_ShortHelp, toIPTR(_(MSG_YOUR_TEXT_WILL_BE_ADAPTED))}});
    // A page group shows one child at a time. The pictures must stand in the order of the radio's
    // entries, because the radio's index is used as the page number: entry 1 shows adaptedPic.
    d.modePictures =
        makeObject(MUIC_Group, withChildren({{MUIA_Frame, MUIV_Frame_Text}, {MUIA_Group_PageMode, TRUE}},
                                            {wrapPic, adaptedPic}));
    Object *bar = makeObject(MUIC_Rectangle, {{MUIA_Rectangle_VBar, TRUE}});
    Object *modes = makeObject(MUIC_Group, withChildren({{MUIA_Group_Columns, 2}}, {d.modeRadio, bar}));
    Object *options = makeObject(MUIC_Group, withChildren({{MUIA_Frame, MUIV_Frame_Group},
                                                           {MUIA_FrameTitle, toIPTR(_(MSG_OPTIONS))},
                                                           {MUIA_Group_Horiz, TRUE}},
                                                          {space(), modes, d.modePictures, space()}));
    Object *top = makeObject(MUIC_Group, withChildren({}, {d.printerGroup, options}));

    // The checkmark starts ticked and the font popup below starts disabled, which matches
    // customFont being FALSE in a new record.
    d.defaultFont = muiMakeCheckMark(TRUE);
    // The string takes no typing, so a font name comes from the popup. Its limit of 255 lies well
    // under the 512 bytes of fontName.
    d.fontString = MUI_NewObject(MUIC_BetterString, MUIA_Frame, MUIV_Frame_String, MUIA_String_MaxLen, 255,
                                 MUIA_BetterString_NoInput, TRUE);
    d.popButton = muiMakePopButton(system() == System::AROS ? MUII_PopUp : MUII_PopFont);
    d.fontPop = NewObject(PopaslClass(), nullptr, MUIA_Popstring_String, d.fontString, MUIA_Popstring_Button,
                          d.popButton, MUIA_Popasl_Type, ASL_FontRequest, ASLFO_TitleText,
                          _(MSG_PLEASE_SELECT_A_FONT), ASLFO_MaxHeight, 124, MUIA_Disabled, TRUE);
    Object *fontRow =
        makeObject(MUIC_Group, withChildren({{MUIA_Group_Columns, 2}}, {d.defaultFont, label(MSG_DEFAULT)}));
    Object *fontGroup = makeObject(
        MUIC_Group, withChildren({{MUIA_Frame, MUIV_Frame_Group}, {MUIA_FrameTitle, toIPTR(_(MSG_FONT))}},
                                 {fontRow, d.fontPop}));

    d.printButton = muiMakeButton(_(MSG_PRINT_BUTTON));
    d.useButton = muiMakeButton(_(MSG_USE));
    d.cancelButton = muiMakeButton(_(MSG_CANCEL));
    Object *buttons =
        makeObject(MUIC_Group, withChildren({{MUIA_Group_Horiz, TRUE}, {MUIA_Group_SameSize, TRUE}},
                                            {d.printButton, space(), d.useButton, space(), d.cancelButton}));
    d.root = makeObject(MUIC_Group, withChildren({{MUIA_Group_Spacing, 12}}, {top, fontGroup, buttons}));
    return d.root != nullptr;
}

// Ties the gadgets to the window. The record's address is stored in the notifications, so d must
// be the instance data and not the local record used while building.
void installNotifications(Object *obj, printWinData *d)
{
    // The close gadget acts as Cancel, so leaving the window that way drops the changes too.
    muiNotify(obj, MUIA_Window_CloseRequest, TRUE, obj, MUIM_CallHook, &cancelHook, d);
    muiNotify(d->cancelButton, MUIA_Pressed, FALSE, obj, MUIM_CallHook, &cancelHook, d);
    muiNotify(d->useButton, MUIA_Pressed, FALSE, obj, MUIM_CallHook, &useHook, d);
    muiNotify(d->printButton, MUIA_Pressed, FALSE, obj, MUIM_CallHook, &printHook, d);
    // The last value reaches printerKindFunc as its arg: TRUE for graphics, FALSE for PostScript.
    muiNotify(d->printerGfx, MUIA_Pressed, FALSE, obj, MUIM_CallHook, &printerKindHook, d, TRUE);
    if (d->printerPS)
        muiNotify(d->printerPS, MUIA_Pressed, FALSE, obj, MUIM_CallHook, &printerKindHook, d, FALSE);
    // Turns the radio's index into the mode constant, one notification for each entry. A new entry
    // needs its own line here, a label in mPrintWinNew and a picture page.
    muiNotify(d->modeRadio, MUIA_Radio_Active, 0, obj, MUIM_Set, MUIA_printWin_TextMode, PRINT_WRAP_LINES);
    muiNotify(d->modeRadio, MUIA_Radio_Active, 1, obj, MUIM_Set, MUIA_printWin_TextMode, PRINT_TEXT_ADAPTED);
    muiNotify(d->modeRadio, MUIA_Radio_Active, MUIV_EveryTime, d->modePictures, MUIM_Set,
              MUIA_Group_ActivePage, MUIV_TriggerValue);
    // One tick drives two things in opposite senses: with the default font selected the popup is
    // disabled, and customFont becomes FALSE.
    muiNotify(d->defaultFont, MUIA_Selected, MUIV_EveryTime, d->fontPop, MUIM_NoNotifySet, MUIA_Disabled,
              MUIV_TriggerValue);
    muiNotify(d->defaultFont, MUIA_Selected, MUIV_EveryTime, obj, MUIM_Set, MUIA_printWin_CustomFont,
              MUIV_NotTriggerValue);
    muiNotify(d->fontString, MUIA_String_Acknowledge, MUIV_EveryTime, obj, MUIM_Set, MUIA_printWin_FontName,
              MUIV_TriggerValue);
}

// The record is filled as a local first, because instance memory does not exist until the
// superclass has made the object. The labels are allocated before the layout since the radio is
// created with a pointer to them, and a failure after that has to free them.
IPTR mPrintWinNew(IClass *cl, Object *obj, opSet *msg)
{
    printWinData local;
    local.modeLabels = catalogLabels({MSG_WRAP_LINES_OF_TEXT_DEFAULT, MSG_TEXT_ADAPTED});
    if (!local.modeLabels)
        return 0;
    if (!buildLayout(local)) {
        freeCatalogLabels(local.modeLabels);
        return 0;
    }
    obj = DoSuperNew(cl, obj, msg->ops_AttrList, MUIA_Window_Title, _(MSG_CUSTOM_PRINT),
                     MUIA_Window_ScreenTitle, _(MSG_QUILLAX), MUIA_Window_SizeGadget, TRUE,
                     MUIA_Window_CloseGadget, TRUE, MUIA_Window_ID, PRINT_WINDOW_ID, MUIA_Window_RootObject,
                     local.root, MUIA_Window_DefaultObject, local.printButton);
    if (!obj) {
        freeCatalogLabels(local.modeLabels);
        return 0;
    }
    // From here the instance owns modeLabels, and OM_DISPOSE frees them.
    auto *d = new (INST_DATA(cl, obj)) printWinData(local);
    installNotifications(obj, d);
    return toIPTR(obj);
}

// Stores the new values before the superclass sees the tags. The superclass sends the
// notifications, so whoever they call reads the new state with OM_GET.
IPTR mPrintWinSet(IClass *cl, Object *obj, opSet *msg)
{
    auto *d = INST<printWinData>(cl, obj);
    bool sleep = false;
    TagItem *walk = msg->ops_AttrList;
    while (TagItem *t = NextTagItem(&walk)) {
        const IPTR v = t->ti_Data;
        switch (t->ti_Tag) {
        case MUIA_printWin_Close:
            d->closed = static_cast<LONG>(v);
            break;
        case MUIA_printWin_TextMode:
            d->textMode = static_cast<LONG>(v);
            break;
        case MUIA_printWin_CustomFont:
            d->customFont = static_cast<LONG>(v);
            break;
        case MUIA_printWin_FontName:
            // The text is copied, cut to 511 bytes, and a NULL pointer gives an empty name, so the
            // caller's string need not live on.
            std::snprintf(d->fontName, sizeof d->fontName, "%s", v ? reinterpret_cast<const char *>(v) : "");
            break;
        case MUIA_printWin_Print:
            d->print = static_cast<LONG>(v);
            break;
        case MUIA_Window_Open:
            // Keeps closed in step when the window is opened or shut directly and not through
            // MUIA_printWin_Close.
            d->closed = v ? FALSE : TRUE;
            break;
        case MUIA_Window_Sleep:
            sleep = true;
            break;
        default:
            break;
        }
    }
    const IPTR result = DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    // Done after the superclass, so that the sleep state read back is the new one.
    if (sleep) {
        greyWhileAsleep(obj, {d->root});
        // Once awake, the popup must be disabled again if the default font is ticked, because the
        // checkmark sends no notification on waking that would do it.
        if (!xget(obj, MUIA_Window_Sleep) && xget(d->defaultFont, MUIA_Selected))
            set(d->fontPop, MUIA_Disabled, TRUE);
    }
    return result;
}

// The font name is returned as a pointer into the record: it ends with the window, and its text
// changes with the next set.
IPTR mPrintWinGet(IClass *cl, Object *obj, opGet *msg)
{
    auto *d = INST<printWinData>(cl, obj);
    IPTR *store = msg->opg_Storage;
    switch (msg->opg_AttrID) {
    case MUIA_printWin_Close:
        *store = static_cast<IPTR>(d->closed);
        return TRUE;
    case MUIA_printWin_TextMode:
        *store = static_cast<IPTR>(d->textMode);
        return TRUE;
    case MUIA_printWin_CustomFont:
        *store = static_cast<IPTR>(d->customFont);
        return TRUE;
    case MUIA_printWin_FontName:
        *store = toIPTR(d->fontName);
        return TRUE;
    case MUIA_printWin_Print:
        *store = static_cast<IPTR>(d->print);
        return TRUE;
    default:
        return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    }
}

IPTR printWinDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return mPrintWinNew(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_DISPOSE: {
        // Read before the superclass call, as the instance memory is gone once that returns.
        STRPTR *labels = INST<printWinData>(cl, obj)->modeLabels;
        const IPTR r = DoSuperMethodA(cl, obj, msg);
        freeCatalogLabels(labels); // after the radio that shows them
        return r;
    }
    case OM_SET:
        return mPrintWinSet(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_GET:
        return mPrintWinGet(cl, obj, reinterpret_cast<opGet *>(msg));
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

} // namespace

MUI_CustomClass *initPrintWinClass()
{
    return MUI_CreateCustomClass(nullptr, "Window.mui", nullptr, sizeof(printWinData), printWinDispatcher);
}

// The slot decides whether a window is made. The member call and the notifications below it run on
// each call that has a window, so one call for each window is what they expect.
void createPrintCustom(Object *app, Object *mainWindow, Object **printWindow)
{
    if (!*printWindow)
        *printWindow = NewObject(printWinClass->mcc_Class, nullptr, TAG_DONE, 0);
    Object *pw = *printWindow;
    if (!pw)
        return;
    DoMethod(app, OM_ADDMEMBER, pw);
    // The main window's request opens the window, or closes it when the value is FALSE.
    muiNotify(mainWindow, MUIA_Win_PrintCustom, MUIV_EveryTime, pw, MUIM_Set, MUIA_Window_Open,
              MUIV_TriggerValue);
    muiNotify(mainWindow, MUIA_Win_PrintNow, MUIV_EveryTime, app, MUIM_App_Print);
    // Close TRUE becomes Open FALSE. OM_SET answers Open by writing the closed field directly,
    // without setting Close again, so the two do not chase each other.
    muiNotify(pw, MUIA_printWin_Close, MUIV_EveryTime, pw, MUIM_Set, MUIA_Window_Open, MUIV_NotTriggerValue);
    muiNotify(pw, MUIA_printWin_Print, MUIV_EveryTime, app, MUIM_App_Print);
}
