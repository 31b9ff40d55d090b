/*
 * Implements the MUI window in which the user rearranges the tool bar by dragging buttons from a
 * palette. Three ID lists carry the state: current is being edited, used is the layout in force,
 * and restore is the one the Restore menu item goes back to. rebuild turns current into records,
 * announces them through MUIA_winToolbarPrefs_Buttons and greys the palette buttons already on the
 * bar. Gadgets and menu items reach the hooks through notifications that carry a pointer to the
 * instance data, so they are installed once that data has its final address. Use, Save and Cancel
 * all end by setting MUIA_winToolbarPrefs_Done.
 */
#include "bars/winToolbarPrefs.h"

#include "bars/barAttrs.h"
#include "bars/subTheButtonNOTDropable.h"
#include "bars/subVirtGrpDD.h"
#include "core/catalog_ids.h"
#include "core/loc.h"
#include "core/menuBuild.h"
#include "core/prefsFile.h"
#include "core/quillax.h"
#include "core/utils.h"
#include "dos/dos.h"
#include "mcc/mcc.h"
#include "mcc/thebar.h"
#include "mui/application.h"
#include "mui/area.h"
#include "mui/calls.h"
#include "mui/menu.h"
#include "mui/scrollgroup.h"
#include "mui/widgets.h"
#include "mui/window.h"
#include "prefs/winPrefs.h"
#include "system/system.h"
#include "workspace/fileRequest.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace
{

constexpr int COLUMNS = 6;
constexpr int COLUMN_RECORDS = 20; // room in a column's array, with its end record
// The columns hold IDs 0 to 7, 8 to 15 and so on, and the sixth takes the rest, 40 to 45.
// fillColumn and paletteColumnOf both work from this number, so a button is looked up in the
// column it was put into.
constexpr LONG PER_COLUMN = 8;

// mNew fills a local one and copies it into the object, and mDispose copies it out again. Both
// rely on plain pointers without a freeing destructor; freeLists releases the memory explicitly. A
// member that owns its memory would need both copies reconsidered.
struct WinToolbarPrefsData {
    Object *self = nullptr;
    Object *root = nullptr;
    Object *menuStrip = nullptr;
    Object *palette = nullptr;
    Object *buttonRow = nullptr;
    Object *saveButton = nullptr, *useButton = nullptr, *cancelButton = nullptr;
    Object *removeSeparators = nullptr, *removeButtons = nullptr, *restoreUsed = nullptr;
    Object *columns[COLUMNS] = {};
    ToolbarButtonRecord *columnRecords[COLUMNS] = {};
    ToolbarButtonRecord *barRecords = nullptr; // the edited layout's records: MUIA_winToolbarPrefs_Buttons
    STRPTR fileName = nullptr;                 // the file last opened or saved explicitly
    BOOL done = FALSE;
    ToolbarIDList *current = nullptr, *used = nullptr, *restore = nullptr;
    // Set once restore holds a layout that was really loaded; later calls of mSync then leave
    // restore alone.
    BOOL restoreSet = FALSE;
    // This and the fields below keep the last value set, for mGet to return. Acting on the values
    // is left to whoever is notified of the attributes.
    LONG removeID = 0;
    IPTR contextMenus = 0;
    LONG removeAllSeparators = 0, removeAllButtons = 0;
    Object *addButton = nullptr;
};

WinToolbarPrefsData &data(IClass *cl, Object *obj)
{
    return *INST<WinToolbarPrefsData>(cl, obj);
}

// Argument 0 of a hook message is the data pointer that callHook put there. A hook function can
// therefore also be called directly with an array that starts with this pointer, as mSync does.
WinToolbarPrefsData &hookData(APTR message)
{
    return *reinterpret_cast<WinToolbarPrefsData *>(hookArg(message, 0));
}

Object *paletteButton(const WinToolbarPrefsData &d, LONG id)
{
    const int c = paletteColumnOf(id);
    if (c < 0 || !d.columns[c])
        return nullptr;
    return reinterpret_cast<Object *>(DoMethod(d.columns[c], MUIM_TheBar_GetObject, id));
}

void setPaletteDisabled(const WinToolbarPrefsData &d, LONG id, BOOL disabled)
{
    const int c = paletteColumnOf(id);
    if (c >= 0 && d.columns[c])
        DoMethod(d.columns[c], MUIM_TheBar_SetAttr, id, MUIV_TheBar_Attr_Disabled, disabled);
}

// The palette shows what the edited layout holds: a button is disabled exactly when it is on the
// bar. Taken from the list every time, so that no sequence of changes can leave it behind.
void refreshPalette(WinToolbarPrefsData &d)
{
    if (!d.palette || xget(d.self, MUIA_Window_Sleep))
        return; // asleep everything is disabled; waking refreshes it
    for (LONG id = 1; id < TOOLBAR_BUTTONS; ++id)
        setPaletteDisabled(d, id, toolbarIndexOf(*d.current, id) >= 0);
    // A bar may hold many separators, so the palette's one stays available whatever the list
    // contains.
    setPaletteDisabled(d, TBID_PALETTE_SEPARATOR, FALSE);
}

// The texts of a catalogue button, read from its palette button.
ToolbarTexts paletteTexts(const WinToolbarPrefsData &d, LONG id)
{
    Object *b = paletteButton(d, id);
    if (!b)
        return catalogToolbarTexts(id);
    return {reinterpret_cast<CONST_STRPTR>(xget(b, MUIA_subTheButtonNOTDropable_Label)),
            reinterpret_cast<CONST_STRPTR>(xget(b, MUIA_subTheButtonNOTDropable_Help))};
}

// The records of the edited layout, published; then the palette follows it.
void rebuild(WinToolbarPrefsData &d)
{
    // The same array is refilled in place, so its address stays the same for the life of the
    // window; it has room for 98 entries and the end record.
    buildToolbarRecords(
        *d.current, [&d](LONG id) { return paletteTexts(d, id); }, d.barRecords);
    // mSet stores nothing for this attribute. Passing it on to the superclass sets off the
    // notifications that tell listeners of the new contents.
    SetAttrs(d.self, MUIA_winToolbarPrefs_Buttons, d.barRecords);
    refreshPalette(d);
}

Object *app(const WinToolbarPrefsData &d)
{
    return appOf(d.self);
}

// Writes the layout; a failure is told and FALSE.
BOOL writeLayout(WinToolbarPrefsData &d, const ToolbarIDList &list, CONST_STRPTR file)
{
    if (saveToolbarPrefs(&list, file))
        return TRUE;
    // Read right after the failed write, before another DOS call can replace the error code.
    const LONG err = IoErr();
    if (err == ERROR_WRITE_PROTECTED)
        requestSupportApp(MSG_QUILLAX_ERROR, MSG_FILE_IS_WRITE_PROTECTED, MSG_OK, app(d));
    else
        tellWriteFailure(d.self, MSG_SETTINGS_NOT_WRITTEN, file, err);
    return FALSE;
}

// ---- the hooks ----

IPTR resetToDefFunc(Hook *, APTR, APTR message)
{
    // Changes the edited layout alone; used keeps its contents, so Cancel can still take the reset
    // back.
    WinToolbarPrefsData &d = hookData(message);
    createDefaultIDs(d.current);
    rebuild(d);
    return 0;
}
Hook resetToDefHook{resetToDefFunc, nullptr, nullptr};

IPTR restoreFunc(Hook *, APTR, APTR message)
{
    WinToolbarPrefsData &d = hookData(message);
    *d.current = *d.restore;
    rebuild(d);
    return 0;
}
Hook restoreHook{restoreFunc, nullptr, nullptr};

// The edited layout becomes the one in use; an existing ENV: copy gets it unless the caller
// wrote it already.
void useLayout(WinToolbarPrefsData &d, bool envWritten)
{
    *d.used = *d.current;
    // The ENV: copy is refreshed if it exists already and no explicit file is remembered. A failed
    // write is reported, but the layout is put to use all the same.
    if (!envWritten && !d.fileName && canLock(toolbarPrefsEnv))
        writeLayout(d, *d.current, toolbarPrefsEnv);
    // Set last, because notifications run inside this call: by then used has been updated and the
    // ENV: copy dealt with.
    SetAttrs(d.self, MUIA_winToolbarPrefs_Done, TRUE);
}

IPTR useFunc(Hook *, APTR, APTR message)
{
    useLayout(hookData(message), false);
    return 0;
}
Hook useHook{useFunc, nullptr, nullptr};

// After a Save that wrote ENV: itself.
IPTR savedFunc(Hook *, APTR, APTR message)
{
    useLayout(hookData(message), true);
    return 0;
}
Hook savedHook{savedFunc, nullptr, nullptr};

IPTR removeFunc(Hook *, APTR, APTR message)
{
    WinToolbarPrefsData &d = hookData(message);
    *d.current = *d.used;
    // The bar may have been showing the edits, so the layout in use is published again before the
    // window reports that it is done.
    rebuild(d);
    Object *a = app(d);
    // Done is set directly when there is no application or muiPush reports failure, so that Cancel
    // still ends the editing.
    if (!a || !muiPush(a, d.self, MUIM_Set, MUIA_winToolbarPrefs_Done, TRUE))
        SetAttrs(d.self, MUIA_winToolbarPrefs_Done, TRUE);
    return 0;
}
Hook removeHook{removeFunc, nullptr, nullptr};

// Opened: the layout in use is what the bar shows and will report back.
IPTR updatePrefsFunc(Hook *, APTR, APTR message)
{
    WinToolbarPrefsData &d = hookData(message);
    *d.current = *d.used;
    // Only the palette is brought up to date here; the records are not published again.
    refreshPalette(d);
    return 0;
}
Hook updatePrefsHook{updatePrefsFunc, nullptr, nullptr};

IPTR lastSavedFunc(Hook *, APTR, APTR message)
{
    WinToolbarPrefsData &d = hookData(message);
    // The copy in the program's directory wins over the one in ENVARC:. Because a file is named,
    // mSync changes current and leaves used alone, so Cancel still works. With neither file
    // present the restore layout stands in, and the message is handed on because restoreFunc finds
    // its data there.
    if (canLock(toolbarPrefsProgDir))
        DoMethod(d.self, MUIM_winToolbarPrefs_Sync, toolbarPrefsProgDir);
    else if (canLock(toolbarPrefsEnvArc))
        DoMethod(d.self, MUIM_winToolbarPrefs_Sync, toolbarPrefsEnvArc);
    else
        restoreFunc(nullptr, nullptr, message);
    return 0;
}
Hook lastSavedHook{lastSavedFunc, nullptr, nullptr};

// The settings-file requester: an allocated path, or NULL.
STRPTR askLayoutFile(WinToolbarPrefsData &d, BOOL saveMode)
{
    // The application sleeps while the requesters are up. There is no return between here and the
    // waking at the end; an early one would leave the application asleep.
    Object *a = app(d);
    set(a, MUIA_Application_Sleep, TRUE);
    char path[SAVE_PATH_SIZE];
    STRPTR result = nullptr;
    CONST_STRPTR title = getMenuString(saveMode ? MSG_MENU_SAVE_AS : MSG_MENU_OPEN);
    // On AROS a file name of one or two characters counts as no choice, just like a cancelled
    // requester.
    if (askPath(d.self, {title, "PROGDIR:", "#?.prefs", saveMode}, path) == SavePath::Chosen &&
        (system() != System::AROS || std::strlen(FilePart(path)) > 2)) {
        // Saving over an existing file needs the user's OK, which is answer 1. Opening a file that
        // does not exist is refused with a message.
        const BOOL exists = canLock(path);
        bool take = true;
        if (exists && saveMode)
            take = requestSupportApp(MSG_QUILLAX_ERROR, MSG_OVERWRITE_FILE, MSG_BUTTONS_OK_CANCEL, a) == 1;
        else if (!exists && !saveMode) {
            requestSupportApp(MSG_QUILLAX_ERROR, MSG_YOU_DID_SPECIFY_AN_INCOMPATIBLE, MSG_OK, a);
            take = false;
        }
        // The copy from strdup belongs to the caller, who passes it to remember or frees it. If
        // strdup runs out of memory the result is NULL, which callers treat as a cancel.
        if (take)
            result = strdup(path);
    }
    set(a, MUIA_Application_Sleep, FALSE);
    return result;
}

// Takes ownership of path and frees the one held before, so the caller must not free path
// afterwards.
void remember(WinToolbarPrefsData &d, STRPTR path)
{
    std::free(d.fileName);
    d.fileName = path;
}

IPTR openFunc(Hook *, APTR, APTR message)
{
    WinToolbarPrefsData &d = hookData(message);
    STRPTR path = askLayoutFile(d, FALSE);
    if (!path)
        return 0;
    // The path is kept only if a layout could be loaded from it, because a later plain Save writes
    // to the remembered file.
    if (DoMethod(d.self, MUIM_winToolbarPrefs_Sync, path))
        remember(d, path);
    else
        std::free(path);
    return 0;
}
Hook openHook{openFunc, nullptr, nullptr};

IPTR saveAsFunc(Hook *, APTR, APTR message)
{
    WinToolbarPrefsData &d = hookData(message);
    STRPTR path = askLayoutFile(d, TRUE);
    if (!path)
        return 0;
    // Remembered before saving: mSave may run useLayout at once, and that leaves the ENV: copy
    // alone only if fileName is set.
    remember(d, path);
    DoMethod(d.self, MUIM_winToolbarPrefs_Save, d.fileName);
    return 0;
}
Hook saveAsHook{saveAsFunc, nullptr, nullptr};

IPTR EnableDisableCMButsFunc(Hook *, APTR, APTR message)
{
    const WinToolbarPrefsData &d = hookData(message);
    // Argument 1 is the button ID fixed when the notification was installed, and argument 2 is the
    // attribute's new value.
    if (Object *b = paletteButton(d, asLong(hookArg(message, 1))))
        SetAttrs(b, MUIA_subTheButtonNOTDropable_ContextMenu, hookArg(message, 2));
    return 0;
}
Hook EnableDisableCMButsHook{EnableDisableCMButsFunc, nullptr, nullptr};

IPTR SaveUDataBarsFunc(Hook *, APTR, APTR message)
{
    const WinToolbarPrefsData &d = hookData(message);
    // The columns themselves get the same value as their user data, in addition to the single
    // buttons.
    for (Object *c : d.columns)
        if (c)
            SetAttrs(c, MUIA_UserData, hookArg(message, 1));
    return 0;
}
Hook SaveUDataBarsHook{SaveUDataBarsFunc, nullptr, nullptr};

// ---- making the window ----

Object *smallButton(LONG number)
{
    return MUI_NewObject(MUIC_Text, MUIA_Text_Contents, _(number), MUIA_Frame, MUIV_Frame_Button,
                         MUIA_Background, MUII_ButtonBack, MUIA_InputMode, MUIV_InputMode_RelVerify,
                         MUIA_Font, MUIV_Font_Tiny, MUIA_Text_PreParse, "\33c");
}

Object *space()
{
    return MUI_NewObject(MUIC_Rectangle, TAG_DONE, 0);
}

// The catalogue buttons of one column, in ID order, as palette buttons.
void fillColumn(ToolbarButtonRecord *records, int column)
{
    // Column 2 gets IDs 16 to 23. The last column runs from 40 up to TOOLBAR_BUTTONS and so gets 6
    // records, not 8. With the end record that is at most 9 of the 20 places.
    const LONG first = PER_COLUMN * column;
    const LONG end = column == COLUMNS - 1 ? TOOLBAR_BUTTONS : first + PER_COLUMN;
    int n = 0;
    for (LONG id = first; id < end; ++id, ++n) {
        const ToolbarTexts t = catalogToolbarTexts(id);
        // Image number and ID are the same. The class entry makes the bar create its buttons from
        // the palette's own button class, which supplies the attributes paletteTexts and the
        // notifications use.
        records[n] = {static_cast<IPTR>(id),
                      static_cast<IPTR>(id),
                      toIPTR(t.text),
                      toIPTR(t.help),
                      0,
                      0,
                      toIPTR(subTheButtonNOTDropableClass->mcc_Class),
                      0};
    }
    records[n] = {};
    records[n].image = static_cast<IPTR>(static_cast<SIPTR>(TOOLBAR_END));
}

Object *newColumn(ToolbarButtonRecord *records)
{
    return MUI_NewObject(MUIC_TheBar, MUIA_UserData, 0, MUIA_Group_Horiz, FALSE, MUIA_Background, MUII_SHINE,
                         MUIA_TheBar_Buttons, records, MUIA_TheBar_MinVer, 21, MUIA_TheBar_PicsDrawer, ImgDir,
                         MUIA_TheBar_Strip, "strip.png", MUIA_TheBar_SelStrip, "strip_s.png",
                         MUIA_TheBar_DisStrip, "strip_g.png", MUIA_TheBar_StripCols, TOOLBAR_BUTTONS);
}

// The pointers are reset after freeing, and null ones do no harm, so this also works on data that
// was only partly set up. The window's objects are not touched.
void freeLists(WinToolbarPrefsData &d)
{
    for (ToolbarButtonRecord *&r : d.columnRecords) {
        delete[] r;
        r = nullptr;
    }
    delete[] d.barRecords;
    d.barRecords = nullptr;
    for (ToolbarIDList **l : {&d.current, &d.used, &d.restore}) {
        delete *l;
        *l = nullptr;
    }
    std::free(d.fileName);
    d.fileName = nullptr;
}

// The lists, the record arrays and the palette's columns; false when memory ran out (what was
// made is freed).
bool createALLButtons(WinToolbarPrefsData &d)
{
    // A failure here or in the allocations below leaves the arrays and lists already made in d;
    // mNew releases them with freeLists. The columns are disposed of in this function.
    for (ToolbarButtonRecord *&r : d.columnRecords)
        if (!(r = new (std::nothrow) ToolbarButtonRecord[COLUMN_RECORDS]()))
            return false;
    d.barRecords = new (std::nothrow) ToolbarButtonRecord[TOOLBAR_RECORDS]();
    d.current = new (std::nothrow) ToolbarIDList;
    d.used = new (std::nothrow) ToolbarIDList;
    d.restore = new (std::nothrow) ToolbarIDList;
    if (!d.barRecords || !d.current || !d.used || !d.restore)
        return false;
    for (ToolbarIDList *l : {d.current, d.used, d.restore})
        createDefaultIDs(l);
    // The palette's buttons do not exist yet, so the texts come straight from the catalog and not
    // through paletteTexts as in rebuild.
    buildToolbarRecords(*d.current, catalogToolbarTexts, d.barRecords);
    for (int c = 0; c < COLUMNS; ++c) {
        fillColumn(d.columnRecords[c], c);
        if (!(d.columns[c] = newColumn(d.columnRecords[c]))) {
            for (Object *&made : d.columns)
                if (made) {
                    DisposeObject(made);
                    made = nullptr;
                }
            return false;
        }
    }
    return true;
}

Object *buildFace(WinToolbarPrefsData &d)
{
    d.menuStrip = menuStrip({menuOf(MSG_PROJECT, {menuItem(MSG_MENU_OPEN), menuItem(MSG_MENU_SAVE_AS),
                                                  menuBar(), menuItem(MSG_MENU_QUIT)}),
                             menuOf(MSG_EDIT, {menuItem(MSG_MENU_RESET_TO_DEFAULTS),
                                               menuItem(MSG_MENU_LAST_SAVED), menuItem(MSG_MENU_RESTORE)})});
    d.removeSeparators = smallButton(MSG_REMOVE_ALL_SEPARATORS);
    d.removeButtons = smallButton(MSG_REMOVE_ALL_BUTTONS);
    d.restoreUsed = smallButton(MSG_RESTORE_USED_TOOLBAR);
    Object *options =
        MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Frame, MUIV_Frame_Group, MUIA_FrameTitle,
                      _(MSG_QUILLAX_BAR_OPTIONS), MUIA_Group_SameSize, FALSE, MUIA_VertWeight, 0,
                      MUIA_Group_Child, space(), MUIA_Group_Child, d.removeSeparators, MUIA_Group_Child,
                      d.removeButtons, MUIA_Group_Child, d.restoreUsed, MUIA_Group_Child, space());
    // Eight group columns for eight children, a spacer, the six bars and another spacer, put them
    // all in one row.
    d.palette =
        NewObject(subVirtGrpDDClass->mcc_Class, nullptr, MUIA_Background, MUII_SHINE, MUIA_Group_SameSize,
                  FALSE, MUIA_Group_Horiz, FALSE, MUIA_Group_Columns, 8, MUIA_Group_Child, space(),
                  MUIA_Group_Child, d.columns[0], MUIA_Group_Child, d.columns[1], MUIA_Group_Child,
                  d.columns[2], MUIA_Group_Child, d.columns[3], MUIA_Group_Child, d.columns[4],
                  MUIA_Group_Child, d.columns[5], MUIA_Group_Child, space(), TAG_DONE, 0);
    // The group has taken the columns, or disposed of them.
    Object *scroll = d.palette ? MUI_NewObject(MUIC_Scrollgroup, MUIA_Scrollgroup_FreeHoriz, FALSE,
                                               MUIA_Scrollgroup_Contents, d.palette)
                               : nullptr;
    Object *paletteFrame = scroll ? MUI_NewObject(MUIC_Group, MUIA_Frame, MUIV_Frame_Group, MUIA_FrameTitle,
                                                  _(MSG_DRAG_A_BUTTON_ON_QUILLAX), MUIA_Group_Child, scroll)
                                  : nullptr;
    d.saveButton = muiMakeButton(_(MSG_SAVE));
    d.useButton = muiMakeButton(_(MSG_USE));
    d.cancelButton = muiMakeButton(_(MSG_CANCEL_198));
    Object *buttons =
        MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_SameSize, TRUE, MUIA_Group_Child,
                      d.saveButton, MUIA_Group_Child, space(), MUIA_Group_Child, d.useButton,
                      MUIA_Group_Child, space(), MUIA_Group_Child, d.cancelButton);
    d.buttonRow = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_VertWeight, 0, MUIA_Group_Child,
                                space(), MUIA_Group_Child, buttons);
    // A MUI group that is given a null child fails and disposes of its other children. A gadget
    // that could not be made above therefore shows up here as a null root, and one test covers
    // them all.
    d.root = MUI_NewObject(MUIC_Group, MUIA_Group_Child, options, MUIA_Group_Child, paletteFrame,
                           MUIA_Group_Child, d.buttonRow);
    // Neither the root nor the menu strip belongs to a window yet, so whichever of the two was
    // made has to be disposed of here.
    if (!d.root || !d.menuStrip) {
        if (d.root)
            MUI_DisposeObject(d.root);
        if (d.menuStrip)
            MUI_DisposeObject(d.menuStrip);
        d.root = d.menuStrip = d.palette = nullptr;
        // The columns went with their group, so these pointers would otherwise lead to objects
        // that no longer exist.
        for (Object *&c : d.columns)
            c = nullptr;
        return nullptr;
    }
    return d.root;
}

void callHook(Object *src, IPTR attr, IPTR trigger, Object *win, Hook *hook, WinToolbarPrefsData &d)
{
    // &d becomes argument 0 of the hook's message, where hookData looks for it. It has to be the
    // object's own instance data, since the notification outlives this call.
    muiNotify(src, attr, trigger, win, MUIM_CallHook, hook, &d);
}

void installNotifications(Object *win, WinToolbarPrefsData &d)
{
    const std::pair<LONG, Hook *> items[] = {
        {MSG_MENU_OPEN, &openHook},
        {MSG_MENU_SAVE_AS, &saveAsHook},
        {MSG_MENU_QUIT, &removeHook},
        {MSG_MENU_RESET_TO_DEFAULTS, &resetToDefHook},
        {MSG_MENU_LAST_SAVED, &lastSavedHook},
        {MSG_MENU_RESTORE, &restoreHook},
    };
    // The items are found by their catalog number, which menuItem was given when the strip was
    // built; an entry that is not found is skipped.
    for (auto [number, hook] : items)
        if (auto *item = reinterpret_cast<Object *>(DoMethod(d.menuStrip, MUIM_FindUData, number)))
            callHook(item, MUIA_Menuitem_Trigger, MUIV_EveryTime, win, hook, d);
    callHook(win, MUIA_Window_CloseRequest, TRUE, win, &removeHook, d);
    // Escape leaves it as the desktop's dialogs do: as Cancel.
    callHook(win, MUIA_Window_InputEvent, toIPTR("esc"), win, &removeHook, d);
    callHook(d.cancelButton, MUIA_Pressed, FALSE, win, &removeHook, d);
    callHook(d.useButton, MUIA_Pressed, FALSE, win, &useHook, d);
    // A null file leaves the choice of where to save to mSave.
    muiNotify(d.saveButton, MUIA_Pressed, FALSE, win, MUIM_winToolbarPrefs_Save, nullptr);
    // The window only announces the wish through its attribute; the list itself is not changed
    // here.
    muiNotify(d.removeSeparators, MUIA_Pressed, FALSE, win, MUIM_Set,
              MUIA_winToolbarPrefs_RemoveAllSeparators, TRUE);
    muiNotify(d.removeButtons, MUIA_Pressed, FALSE, win, MUIM_Set, MUIA_winToolbarPrefs_RemoveAllButtons,
              TRUE);
    callHook(d.restoreUsed, MUIA_Pressed, FALSE, win, &restoreHook, d);
    callHook(win, MUIA_Window_Open, TRUE, win, &updatePrefsHook, d);
    muiNotify(d.palette, MUIA_subVirtGrpDD_DroppedID, MUIV_EveryTime, win,
              MUIM_winToolbarPrefs_AskToUpdateAddBars, MUIV_TriggerValue);
    for (LONG id = 0; id < TOOLBAR_BUTTONS; ++id) {
        Object *b = paletteButton(d, id);
        if (!b)
            continue;
        muiNotify(b, MUIA_subTheButtonNOTDropable_Add, MUIV_EveryTime, win, MUIM_Set,
                  MUIA_winToolbarPrefs_AddButton, MUIV_TriggerValue);
        // One notification for each button, because the ID has to be passed along: a change of the
        // window's attribute then reaches all the palette buttons found here.
        muiNotify(win, MUIA_winToolbarPrefs_ContextMenu, MUIV_EveryTime, win, MUIM_CallHook,
                  &EnableDisableCMButsHook, &d, id, MUIV_TriggerValue);
    }
    muiNotify(win, MUIA_winToolbarPrefs_ContextMenu, MUIV_EveryTime, win, MUIM_CallHook, &SaveUDataBarsHook,
              &d, MUIV_TriggerValue);
}

// ---- the methods ----

IPTR mNew(IClass *cl, Object *obj, opSet *msg)
{
    // The contents are built before the window because they are passed to its constructor. With no
    // object yet, there is no instance data to hold them, so a local takes its place.
    WinToolbarPrefsData local;
    if (!createALLButtons(local)) {
        freeLists(local);
        return 0;
    }
    Object *root = buildFace(local);
    if (!root) {
        freeLists(local);
        return 0;
    }
    obj = reinterpret_cast<Object *>(DoSuperNew(
        cl, obj, msg->ops_AttrList, MUIA_Window_Title, _(MSG_TOOLBARS_PREFS), MUIA_Window_ScreenTitle,
        _(MSG_QUILLAX), MUIA_Window_ID, MAKE_ID('Q', 'L', 'X', '9'), MUIA_Window_SizeGadget, TRUE,
        MUIA_Window_Menustrip, local.menuStrip, MUIA_Window_RootObject, root));
    if (!obj) {
        // The superclass disposed of what it was given.
        freeLists(local);
        return 0;
    }
    // The copy takes over the pointers, and local ends without freeing them. From here on mDispose
    // is responsible for them.
    WinToolbarPrefsData &d = *new (INST_DATA(cl, obj)) WinToolbarPrefsData(local);
    d.self = obj;
    // Has to be given d, not local: the hooks keep its address and use it long after this function
    // has returned.
    installNotifications(obj, d);
    return toIPTR(obj);
}

IPTR mDispose(IClass *cl, Object *obj, Msg msg)
{
    WinToolbarPrefsData &d = data(cl, obj);
    // The window's contents go with it; the arrays they were made from after them.
    WinToolbarPrefsData keep = d;
    d.~WinToolbarPrefsData();
    // The superclass frees the instance data along with the object, so the pointers were copied to
    // keep first. The record arrays are freed only after this call because the bars were created
    // with them.
    const IPTR result = DoSuperMethodA(cl, obj, msg);
    freeLists(keep);
    return result;
}

IPTR mSet(IClass *cl, Object *obj, opSet *msg)
{
    WinToolbarPrefsData &d = data(cl, obj);
    bool sleep = false, ids = false;
    TagItem *walk = msg->ops_AttrList;
    while (TagItem *t = NextTagItem(&walk)) {
        switch (t->ti_Tag) {
        case MUIA_winToolbarPrefs_Done:
            d.done = static_cast<BOOL>(t->ti_Data);
            break;
        case MUIA_winToolbarPrefs_Buttons:
            // The window's own array is the only one it publishes.
            break;
        case MUIA_winToolbarPrefs_IDs:
            // The list is copied, so the caller keeps its own; a null pointer is ignored. Only the
            // palette follows, after the superclass call: the records are not published again, so
            // setting the IDs does not notify the listeners of Buttons.
            if (const auto *l = reinterpret_cast<const ToolbarIDList *>(t->ti_Data)) {
                *d.current = *l;
                ids = true;
            }
            break;
        case MUIA_winToolbarPrefs_AddButton:
            d.addButton = reinterpret_cast<Object *>(t->ti_Data);
            break;
        case MUIA_winToolbarPrefs_RemoveID:
            d.removeID = asLong(t->ti_Data);
            break;
        case MUIA_winToolbarPrefs_ContextMenu:
            d.contextMenus = t->ti_Data;
            break;
        case MUIA_winToolbarPrefs_RemoveAllSeparators:
            d.removeAllSeparators = asLong(t->ti_Data);
            break;
        case MUIA_winToolbarPrefs_RemoveAllButtons:
            d.removeAllButtons = asLong(t->ti_Data);
            break;
        case MUIA_Window_Open:
            // Asked again while open: it comes to the front, and the opening's refresh, which
            // would take back what was rearranged in it, does not run.
            if (t->ti_Data && xget(obj, MUIA_Window_Open)) {
                // Hides the tag from the superclass while the other tags of the call still reach
                // it. The caller's tag list is changed in doing so.
                t->ti_Tag = TAG_IGNORE;
                DoMethod(obj, MUIM_Window_ToFront);
                SetAttrs(obj, MUIA_Window_Activate, TRUE);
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
    if (sleep)
        greyWhileAsleep(obj, {d.root});
    // The window is asked instead of reading the tag, because sleep calls nest in MUI and a FALSE
    // may leave it asleep. This has to follow the superclass call, which changes the state. IDs
    // set during sleep show up here on waking, since refreshPalette does nothing before.
    if (ids || (sleep && !xget(obj, MUIA_Window_Sleep)))
        refreshPalette(d);
    return result;
}

IPTR mGet(IClass *cl, Object *obj, opGet *msg)
{
    const WinToolbarPrefsData &d = data(cl, obj);
    IPTR *store = msg->opg_Storage;
    switch (msg->opg_AttrID) {
    case MUIA_winToolbarPrefs_Done:
        *store = d.done;
        return TRUE;
    case MUIA_winToolbarPrefs_Buttons:
        *store = toIPTR(d.barRecords);
        return TRUE;
    case MUIA_winToolbarPrefs_AddButton:
        *store = toIPTR(d.addButton);
        return TRUE;
    // Going through the signed SIPTR keeps a negative LONG negative where IPTR is wider than LONG.
    case MUIA_winToolbarPrefs_RemoveID:
        *store = static_cast<IPTR>(static_cast<SIPTR>(d.removeID));
        return TRUE;
    case MUIA_winToolbarPrefs_ContextMenu:
        *store = d.contextMenus;
        return TRUE;
    case MUIA_winToolbarPrefs_RemoveAllSeparators:
        *store = static_cast<IPTR>(static_cast<SIPTR>(d.removeAllSeparators));
        return TRUE;
    case MUIA_winToolbarPrefs_RemoveAllButtons:
        *store = static_cast<IPTR>(static_cast<SIPTR>(d.removeAllButtons));
        return TRUE;
    default:
        return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    }
}

IPTR mSync(IClass *cl, Object *obj, MUIP_winToolbarPrefs_Sync *msg)
{
    WinToolbarPrefsData &d = data(cl, obj);
    CONST_STRPTR file = msg->file;
    CONST_STRPTR chosen = file ? file : findToolbarPrefs();
    // Loaded into a local first, so a file that fails to load leaves the edited layout as it was.
    ToolbarIDList loaded;
    const BOOL ok = chosen && loadToolbarLayout(chosen, &loaded);
    if (ok) {
        *d.current = loaded;
        rebuild(d);
        // Without a named file this is the program's own layout, so it also becomes the one in
        // use, and the first one loaded this way becomes restore. A file the user opened stays a
        // mere edit until Use or Save.
        if (!file) {
            *d.used = *d.current;
            if (!d.restoreSet) {
                *d.restore = *d.current;
                d.restoreSet = TRUE;
            }
        }
    } else if (file) {
        // A file the user named that holds no layout changes nothing.
        requestSupportApp(MSG_QUILLAX_ERROR, MSG_YOU_DID_SPECIFY_AN_INCOMPATIBLE, MSG_OK, app(d));
    } else {
        // Stands in for a hook message, whose argument 0 is the data pointer. restoreSet stays
        // FALSE on this path, so the first layout loaded later without a named file still replaces
        // the defaults in restore.
        IPTR words[] = {toIPTR(&d)};
        resetToDefFunc(nullptr, obj, words);
        *d.used = *d.current;
        *d.restore = *d.current;
    }
    return ok;
}

IPTR mSave(IClass *cl, Object *obj, MUIP_winToolbarPrefs_Save *msg)
{
    WinToolbarPrefsData &d = data(cl, obj);
    // The target is the first that applies: the file given, the file remembered, an existing file
    // in the program's directory, an existing one in ENVARC:. If none applies, a new file is made
    // in the program's directory.
    const ToolbarIDList local = *d.current;
    bool envWritten = false;
    if (msg->file)
        writeLayout(d, local, msg->file);
    else if (d.fileName)
        writeLayout(d, local, d.fileName);
    else if (canLock(toolbarPrefsProgDir))
        writeLayout(d, local, toolbarPrefsProgDir);
    else if (canLock(toolbarPrefsEnvArc)) {
        // ENV: is written only after ENVARC: succeeded, and envWritten is true only if both did.
        // It selects the hook below, so that useLayout does not write ENV: a second time.
        if (writeLayout(d, local, toolbarPrefsEnvArc))
            envWritten = writeLayout(d, local, toolbarPrefsEnv);
    } else
        writeLayout(d, local, toolbarPrefsProgDir);
    Object *a = app(d);
    // The layout is put to use even if writing failed, since writeLayout has told the user
    // already. Without an application, or if muiPush fails, this happens at once.
    if (!a || !muiPush(a, obj, MUIM_CallHook, envWritten ? &savedHook : &useHook, &d))
        useLayout(d, envWritten);
    return TRUE;
}

IPTR mUpdateIDs(IClass *cl, Object *obj, MUIP_winToolbarPrefs_UpdateIDs *msg)
{
    // Greys one palette button without touching the list; the next refreshPalette sets its state
    // from the list again.
    setPaletteDisabled(data(cl, obj), asLong(msg->id), TRUE);
    return TRUE;
}

IPTR mAskToUpdateAddBars(IClass *cl, Object *obj, MUIP_winToolbarPrefs_AskToUpdateAddBars *msg)
{
    WinToolbarPrefsData &d = data(cl, obj);
    const LONG id = asLong(msg->id);
    // A catalogue button that is not on the bar has nothing to leave it.
    if (id < TBID_FIRST_SEPARATOR && toolbarIndexOf(*d.current, id) < 0)
        return FALSE;
    // The button becomes available in the palette first, then the ID is announced as the one to
    // remove. The edited list still contains it when this returns. In the default layout 4
    // (TB_NEW) gets this far, while 20 (TB_QUIT) is turned away above.
    setPaletteDisabled(d, id, FALSE);
    SetAttrs(obj, MUIA_winToolbarPrefs_RemoveID, id);
    return TRUE;
}

IPTR winToolbarPrefsDispatcher(IClass *cl, Object *obj, Msg msg)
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
    case MUIM_winToolbarPrefs_Sync:
        return mSync(cl, obj, reinterpret_cast<MUIP_winToolbarPrefs_Sync *>(msg));
    case MUIM_winToolbarPrefs_Save:
        return mSave(cl, obj, reinterpret_cast<MUIP_winToolbarPrefs_Save *>(msg));
    case MUIM_winToolbarPrefs_UpdateIDs:
        return mUpdateIDs(cl, obj, reinterpret_cast<MUIP_winToolbarPrefs_UpdateIDs *>(msg));
    case MUIM_winToolbarPrefs_AskToUpdateAddBars:
        return mAskToUpdateAddBars(cl, obj, reinterpret_cast<MUIP_winToolbarPrefs_AskToUpdateAddBars *>(msg));
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

} // namespace

int paletteColumnOf(LONG id)
{
    // ID 17 gives column 2, and 45 gives 5, although 45 / 8 is 5 only because the last column is
    // short. Larger IDs, such as separator 510, also give 5, though that column was filled with 40
    // to 45 only; callers must not take the result as proof that the button exists.
    if (id < 0)
        return -1;
    return id >= PER_COLUMN * (COLUMNS - 1) ? COLUMNS - 1 : static_cast<int>(id / PER_COLUMN);
}

MUI_CustomClass *initWinToolbarPrefsClass()
{
    // The size reserves room for the instance data in each object; mNew constructs it there, and
    // data() finds it again.
    return MUI_CreateCustomClass(nullptr, MUIC_Window, nullptr, sizeof(WinToolbarPrefsData),
                                 winToolbarPrefsDispatcher);
}
