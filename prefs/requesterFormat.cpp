/*
 * Implements the window that asks for an export's encoding and line ends. The main window's export
 * request opens it, and opening puts both radios and the stored values back to their defaults. The
 * radios then write the choices into the instance record through attributes, without notifying.
 * Cancel sets the Close attribute alone, while Export sets Close and then Export, which calls the
 * application's hook. The choices outlast the closing, so the hook can still read them from the
 * window.
 */
#include "prefs/requesterFormat.h"

#include "core/encodings.h"
#include "core/loc.h"
#include "core/quillax.h"
#include "core/utils.h"
#include "mui/calls.h"
#include "mui/gadgets.h"
#include "mui/window.h"
#include "prefs/labels.h"
#include "system/system.h"
#include "workspace/ed.h"
#include "workspace/win.h"

#include <cstring>
#include <new>

namespace
{

constexpr std::size_t LABEL_LENGTH = 49; // longer labels are cut

// The objects belong to the window's tree, but the two label arrays belong to this record and are
// freed in mDispose. The starting values equal those that an opening sets.
struct ExportFormatData {
    Object *root = nullptr;
    Object *encodingRadio = nullptr;
    Object *eolRadio = nullptr;
    Object *exportButton = nullptr;
    Object *cancelButton = nullptr;
    STRPTR *encodingLabels = nullptr;
    STRPTR *eolLabels = nullptr;
    EncodingKind encoding = ENC_ASCII_EXT;
    LONG eol = EOL_LF;
    BOOL doExport = FALSE;
    BOOL close = TRUE;
};

// The radio entries in order, and what each one chooses.
constexpr EncodingKind entryEncodings[] = {ENC_ASCII_EXT, ENC_UTF8, ENC_UTF8_BOM};
// Both tables must match the label order in mNew. Entry 0 must also stay the default, because an
// opening stores ENC_ASCII_EXT and EOL_LF and selects entry 0 in both radios.
constexpr LONG entryEOLs[] = {EOL_LF, EOL_CR, EOL_CRLF};

// Wraps one gadget in a titled frame. The group takes the gadget over, and a NULL member makes the
// group fail as well.
Object *frame(LONG title, Object *member)
{
    return MUI_NewObject(MUIC_Group, MUIA_Frame, MUIV_Frame_Group, MUIA_FrameTitle, _(title),
                         MUIA_Group_Child, member);
}

IPTR cancelFunc(Hook *, APTR object, APTR)
{
    set(static_cast<Object *>(object), MUIA_requesterFormat_Close, TRUE);
    return 0;
}
Hook cancelHook{cancelFunc, nullptr, nullptr};

// Closes before it reports. The Export notification calls the application's hook straight away,
// and by then the window has been told to shut, so what the hook opens does not compete with it.
IPTR exportFunc(Hook *, APTR object, APTR)
{
    auto *obj = static_cast<Object *>(object);
    set(obj, MUIA_requesterFormat_Close, TRUE);
    set(obj, MUIA_requesterFormat_Export, TRUE);
    return 0;
}
Hook exportHook{exportFunc, nullptr, nullptr};

// Builds everything into a local record, since there is no instance memory before the superclass
// has made the object. Each failure exit frees the labels made so far.
IPTR mNew(IClass *cl, Object *obj, opSet *msg)
{
    ExportFormatData local;
    local.encodingLabels =
        catalogLabels({MSG_EXT_ASCII_SYS_DEFAULT_CHARSET, MSG_UTF_8, MSG_UTF_8_WITH_BOM}, LABEL_LENGTH);
    local.eolLabels = catalogLabels({MSG_LF_AMIGA_UNIX, MSG_CR_MACINTOSH, MSG_CR_LF_WINDOWS}, LABEL_LENGTH);
    // Both lists are needed, and either may be the one that failed, so both are handed to the free
    // call even though one can be NULL.
    if (!local.encodingLabels || !local.eolLabels) {
        freeCatalogLabels(local.encodingLabels);
        freeCatalogLabels(local.eolLabels);
        return 0;
    }
    local.encodingRadio =
        MUI_NewObject(MUIC_Radio, MUIA_Radio_Entries, local.encodingLabels, MUIA_CycleChain, TRUE);
    local.eolRadio = MUI_NewObject(MUIC_Radio, MUIA_Radio_Entries, local.eolLabels, MUIA_CycleChain, TRUE);
    local.exportButton = muiMakeButton(_(MSG_EXPORT));
    local.cancelButton = muiMakeButton(_(MSG_CANCEL));
    Object *choices = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child,
                                    frame(MSG_FORMAT_FOR_EXPORTING, local.encodingRadio), MUIA_Group_Child,
                                    frame(MSG_NEW_LINE_EOL, local.eolRadio));
    // The two empty rectangles take up the spare width and keep Export and Cancel at opposite
    // ends.
    Object *buttons = MUI_NewObject(
        MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_SameSize, TRUE, MUIA_Group_Child, local.exportButton,
        MUIA_Group_Child, MUI_NewObject(MUIC_Rectangle, MUIA_VertWeight, 0), MUIA_Group_Child,
        MUI_NewObject(MUIC_Rectangle, MUIA_VertWeight, 0), MUIA_Group_Child, local.cancelButton);
    local.root = MUI_NewObject(MUIC_Group, MUIA_Group_Spacing, 12, MUIA_InnerLeft, WINDOW_MARGIN,
                               MUIA_InnerRight, WINDOW_MARGIN, MUIA_InnerTop, WINDOW_MARGIN, MUIA_InnerBottom,
                               WINDOW_MARGIN, MUIA_Group_Child, choices, MUIA_Group_Child, buttons);
    // A group that could not be made is NULL and fails its parent in turn, so this test covers the
    // gadgets inside as well.
    if (!local.root) {
        freeCatalogLabels(local.encodingLabels);
        freeCatalogLabels(local.eolLabels);
        return 0;
    }
    const BOOL mos = system() == System::MOS;
    // One window option applies to MorphOS alone. Elsewhere TAG_IGNORE takes its place, which
    // keeps the list in pairs of tag and value.
    obj = DoSuperNew(cl, obj, msg->ops_AttrList, MUIA_Window_Title, _(MSG_REQUEST_FOR_EXPORTING),
                     MUIA_Window_ScreenTitle, _(MSG_QUILLAX), MUIA_Window_SizeGadget, FALSE,
                     MUIA_Window_CloseGadget, FALSE, MUIA_Window_Option_E262, FALSE, MUIA_Window_Option_3C55,
                     FALSE, MUIA_Window_Option_324E, FALSE, mos ? MUIA_Window_Option_2F40 : TAG_IGNORE, FALSE,
                     MUIA_Window_RootObject, local.root, MUIA_Window_DefaultObject, local.exportButton);
    if (!obj) {
        freeCatalogLabels(local.encodingLabels);
        freeCatalogLabels(local.eolLabels);
        return 0;
    }
    // The copy hands the labels to the instance. The notifications below use its gadgets, and the
    // local record is simply dropped.
    ExportFormatData &d = *new (INST_DATA(cl, obj)) ExportFormatData(local);
    muiNotify(d.cancelButton, MUIA_Pressed, FALSE, obj, MUIM_CallHook, &cancelHook);
    muiNotify(d.exportButton, MUIA_Pressed, FALSE, obj, MUIM_CallHook, &exportHook);
    // The window manager's close button is Cancel too: the window has none of its own.
    muiNotify(obj, MUIA_Window_CloseRequest, TRUE, obj, MUIM_CallHook, &cancelHook);
    // Gives each radio entry its own notification carrying the value it stands for. Entry 2, for
    // example, stores ENC_UTF8_BOM from the first radio and EOL_CRLF from the second. The limit 3
    // is the length of both tables.
    for (IPTR entry = 0; entry < 3; ++entry) {
        muiNotify(d.encodingRadio, MUIA_Radio_Active, entry, obj, MUIM_NoNotifySet,
                  MUIA_requesterFormat_Encoding, entryEncodings[entry]);
        muiNotify(d.eolRadio, MUIA_Radio_Active, entry, obj, MUIM_NoNotifySet, MUIA_requesterFormat_EOL,
                  entryEOLs[entry]);
    }
    return toIPTR(obj);
}

IPTR mDispose(IClass *cl, Object *obj, Msg msg)
{
    ExportFormatData &d = *INST<ExportFormatData>(cl, obj);
    // The pointers are saved first because the record lies in the object's memory, which the
    // superclass call releases.
    STRPTR *encodingLabels = d.encodingLabels, *eolLabels = d.eolLabels;
    d.~ExportFormatData();
    // The radios read their labels until they are gone.
    const IPTR result = DoSuperMethodA(cl, obj, msg);
    freeCatalogLabels(encodingLabels);
    freeCatalogLabels(eolLabels);
    return result;
}

// Stores the values and adjusts the tags first, then lets the superclass send the notifications,
// so that a called hook already reads the new state.
IPTR mSet(IClass *cl, Object *obj, opSet *msg)
{
    ExportFormatData &d = *INST<ExportFormatData>(cl, obj);
    bool sleep = false;
    TagItem *walk = msg->ops_AttrList;
    while (TagItem *t = NextTagItem(&walk)) {
        const IPTR v = t->ti_Data;
        switch (t->ti_Tag) {
        case MUIA_requesterFormat_Encoding:
            d.encoding = static_cast<EncodingKind>(v);
            break;
        case MUIA_requesterFormat_EOL:
            d.eol = static_cast<LONG>(v);
            break;
        case MUIA_requesterFormat_Export:
            d.doExport = static_cast<BOOL>(v);
            break;
        case MUIA_requesterFormat_Close:
            // A repeated value is taken out of the list, so the superclass does not announce it.
            // After an opening close is FALSE: the first Close TRUE passes and shuts the window, a
            // second one is dropped. The walk has already moved past this tag, so changing it here
            // does not disturb the loop.
            if (static_cast<BOOL>(v) == d.close)
                t->ti_Tag = TAG_IGNORE;
            d.close = static_cast<BOOL>(v);
            break;
        case MUIA_Window_Open:
            // Tracks the window itself, which makes the next Close TRUE count as a change after an
            // opening.
            d.close = v ? FALSE : TRUE;
            if (v) {
                // Every opening starts from the defaults: a choice is never remembered.
                d.encoding = ENC_ASCII_EXT;
                d.eol = EOL_LF;
                d.doExport = FALSE;
                // The radios are moved without notifying, as the two stored values were just set
                // by hand.
                SetAttrs(d.encodingRadio, MUIA_NoNotify, TRUE, MUIA_Radio_Active, 0);
                SetAttrs(d.eolRadio, MUIA_NoNotify, TRUE, MUIA_Radio_Active, 0);
            }
            break;
        case MUIA_Window_Sleep:
            sleep = true;
            break;
        default:
            break;
        }
    }
    const IPTR result = DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    // Follows the superclass call so that the window's sleep state is already the new one.
    if (sleep)
        greyWhileAsleep(obj, {d.root});
    return result;
}

IPTR mGet(IClass *cl, Object *obj, opGet *msg)
{
    const ExportFormatData &d = *INST<ExportFormatData>(cl, obj);
    switch (msg->opg_AttrID) {
    case MUIA_requesterFormat_Encoding:
        *msg->opg_Storage = toIPTR(d.encoding);
        return TRUE;
    case MUIA_requesterFormat_Close:
        *msg->opg_Storage = toIPTR(d.close);
        return TRUE;
    case MUIA_requesterFormat_EOL:
        *msg->opg_Storage = toIPTR(d.eol);
        return TRUE;
    default:
        return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    }
}

IPTR requesterFormatDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return mNew(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_DISPOSE:
        return mDispose(cl, obj, msg);
    case OM_SET:
        return mSet(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_GET:
        return mGet(cl, obj, reinterpret_cast<opGet *>(msg));
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

} // namespace

// An existing window is returned as it is, without tying it a second time. The slot stays
// untouched on failure, so a later call can try again. The window is not added to the application
// here; that is left to the caller.
Object *createExportWin(Object *&slot, const ExportWinLinks &links)
{
    if (slot)
        return slot;
    Object *w = NewObject(requesterFormatClass->mcc_Class, nullptr, TAG_DONE, 0);
    if (!w)
        return nullptr;
    slot = w;
    muiNotify(links.mainWindow, MUIA_Win_Export, MUIV_EveryTime, w, MUIM_Set, MUIA_Window_Open,
              MUIV_TriggerValue);
    muiNotify(w, MUIA_requesterFormat_Close, MUIV_EveryTime, w, MUIM_Set, MUIA_Window_Open,
              MUIV_NotTriggerValue);
    // Fires on TRUE alone, so clearing the flag never starts an export. The hook and appData are
    // kept as pointers and must outlive the window.
    muiNotify(w, MUIA_requesterFormat_Export, TRUE, links.app, MUIM_CallHook, links.exportHook,
              links.appData);
    return w;
}

// The instance size must be that of ExportFormatData, since mNew constructs the record in that
// memory.
MUI_CustomClass *initrequesterFormatClass()
{
    return MUI_CreateCustomClass(nullptr, "Window.mui", nullptr, sizeof(ExportFormatData),
                                 requesterFormatDispatcher);
}
