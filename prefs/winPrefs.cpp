// The preferences window's model: the three values of every setting, loading and saving the
// settings file and the SmartCut profile, Use, Cancel, Restore, Reset to defaults, Last saved,
// Open... and Save As..., and the relay of every setting to the application and the main window.
#include "prefs/winPrefs.h"

#include "bars/scrollButs.h"
#include "bars/winToolbarPrefs.h"
#include "core/app.h"
#include "core/format.h"
#include "core/loc.h"
#include "core/quillax.h"
#include "core/utils.h"
#include "dock/appDockClass.h"
#include "dos/dos.h"
#include "mui/application.h"
#include "mui/calls.h"
#include "mui/gadgets.h"
#include "mui/window.h"
#include "prefs/prefsSettings.h"
#include "prefs/winPrefs_p.h"
#include "system/system.h"
#include "workspace/attrTable.h"
#include "workspace/fileRequest.h"
#include "workspace/win.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace
{

WinPrefsData *data(IClass *cl, Object *obj)
{
    return INST<WinPrefsData>(cl, obj);
}

bool isOS4()
{
    return system() == System::OS4;
}

// Whether this build has the setting at all.
bool settingInBuild(PrefsSetting s)
{
    // The AmiDock and TurboPrint settings exist on AmigaOS 4 alone; setSetting, OM_SET and OM_GET
    // pass over them elsewhere.
    return (s != S_AMIDOCK && s != S_TURBOPRINT) || isOS4();
}

Object *app(Object *win)
{
    // MUI knows the application only once the window has been added to it, which createWinPrefs
    // does before the first Sync can show a message.
    return reinterpret_cast<Object *>(xget(win, MUIA_ApplicationObject));
}

// ---- moving values ----

// Shows a value in its gadget without notifying anyone.
void show(WinPrefsData &d, PrefsSetting s, LONG value)
{
    // A gadget shows an entry, not the stored value, so the value is translated first. A gadget
    // that this system's face lacks is NULL and is skipped.
    const PrefsSettingInfo &info = prefsSettings[s];
    if (Object *g = d.gadgets[info.gadget])
        SetAttrs(g, MUIA_NoNotify, TRUE, prefsGadgetAttr(info.shown), prefsEntryOfValue(info, value));
}

// Sets a setting as its gadget would, and shows it there.
void setSetting(Object *win, WinPrefsData &d, PrefsSetting s, LONG value)
{
    // The attribute comes first: OM_SET stores the value in d.current and its notification carries
    // it to the application or main window. The gadget is then moved without notifying, so it does
    // not set the same value back.
    if (!settingInBuild(s))
        return;
    SetAttrs(win, prefsSettings[s].attr, value);
    show(d, s, value);
}

void showString(Object *string, CONST_STRPTR text)
{
    if (string)
        SetAttrs(string, MUIA_NoNotify, TRUE, MUIA_String_Contents, text);
}

// Takes the same path as a text entered by the user, so an empty one turns into the default drawer
// there.
void setBackupDir(Object *win, WinPrefsData &d, CONST_STRPTR text)
{
    showString(d.gadgets[G_DRAWER_STRING], text);
    prefsBackupDirChanged(win, d, text);
}

// The operations set the path without reading its profile: the snippet strings are filled
// right after, and Sync reads the profile once at its end.
void setProfilePath(Object *win, WinPrefsData &d, CONST_STRPTR text)
{
    // An empty or NULL text means the default profile. The attribute is then set with the stored
    // copy, which stays valid after the caller's text is gone.
    copyPrefsText(d.profilePath.current, text && *text ? text : defaultProfilePath);
    showString(d.gadgets[G_PROFILE_STRING], d.profilePath.current);
    SetAttrs(win, MUIA_winPrefs_ProfilePath, d.profilePath.current);
}

// Goes through prefsSnippetChanged key by key, so the current table is filled and the main window
// told about it after each text.
void setSnippets(Object *win, WinPrefsData &d, const SmartCutTable *table)
{
    for (int k = 0; k < SMARTCUT_KEYS; ++k) {
        // The table may be the current one: copy before the strings change it.
        char text[PREFS_TEXT_SIZE];
        copyPrefsText(text, table->text[k]);
        showString(d.snippetStrings[k], text);
        prefsSnippetChanged(win, d, k, text);
    }
}

void setDefaultSnippets(Object *win, WinPrefsData &d)
{
    for (int k = 0; k < SMARTCUT_KEYS; ++k) {
        showString(d.snippetStrings[k], defaultSnippets[k]);
        prefsSnippetChanged(win, d, k, defaultSnippets[k]);
    }
}

// Every number setting from `values`, then the two texts and the snippets.
void setAll(Object *win, WinPrefsData &d, const std::array<LONG, S_COUNT> &values, CONST_STRPTR backupDir,
            CONST_STRPTR profilePath, const SmartCutTable *snippets)
{
    // The order comes from a table, not from the enum, so that settings which depend on one
    // another arrive in a fixed sequence.
    for (PrefsSetting s : prefsSetOrder)
        setSetting(win, d, s, values[s]);
    // The local copy keeps the source text apart from the record's buffers, which the setters and
    // the notifications they cause may write.
    char text[PREFS_TEXT_SIZE];
    copyPrefsText(text, backupDir);
    setBackupDir(win, d, text);
    copyPrefsText(text, profilePath);
    setProfilePath(win, d, text);
    setSnippets(win, d, snippets);
}

// Covers the numbers and the two paths but not the snippets. Whoever calls this must also bring
// smartCuts[1] up to date, as prefsUse and the profile load at start do.
void commitUsed(WinPrefsData &d)
{
    d.used = d.current;
    copyPrefsText(d.backupDir.used, d.backupDir.current);
    copyPrefsText(d.profilePath.used, d.profilePath.current);
}

// Called from sync alone, so writing a file does not move the saved values held in memory. The
// snippets are left out here as well.
void commitSaved(WinPrefsData &d)
{
    d.saved = d.current;
    copyPrefsText(d.backupDir.saved, d.backupDir.current);
    copyPrefsText(d.profilePath.saved, d.profilePath.current);
}

SettingsRecord recordOfCurrent(const WinPrefsData &d)
{
    SettingsRecord r{};
    // Walks the table of settings and writes each value through its member pointer. A setting this
    // system lacks keeps the value given in mNew, because setSetting and OM_SET skip it.
    for (int s = 0; s < S_COUNT; ++s)
        r.*prefsSettings[s].field = d.current[s];
    copyPrefsText(r.backupDir, d.backupDir.current);
    copyPrefsText(r.profilePath, d.profilePath.current);
    return r;
}

// ---- the SmartCut profile ----

enum class ProfileScope {
    CurrentOnly, // the strings change; Use and Save commit them
    AllThree,    // at start: the file is what was used and saved
};

// Loads a profile into the snippet strings; false when nothing could be read.
bool loadProfile(Object *win, WinPrefsData &d, CONST_STRPTR path, ProfileScope scope)
{
    // When the wanted file cannot be locked, the default profile takes its place, and the stored
    // path and its string change with it, so the path shown is that of the texts loaded. With
    // neither file there, nothing has changed when this returns false.
    if (!path || !canLock(path)) {
        if (!canLock(defaultProfilePath))
            return false;
        path = defaultProfilePath;
        copyPrefsText(d.profilePath.current, path);
        // At start the replaced path becomes the used and saved one too, or Cancel would go back
        // to a file that is not there.
        if (scope == ProfileScope::AllThree) {
            copyPrefsText(d.profilePath.used, path);
            copyPrefsText(d.profilePath.saved, path);
        }
        showString(d.gadgets[G_PROFILE_STRING], path);
        SetAttrs(win, MUIA_winPrefs_ProfilePath, d.profilePath.current);
    }
    auto record = std::make_unique<ProfileRecord>();
    if (!loadProfiles(record.get(), path))
        return false;
    for (int k = 0; k < SMARTCUT_KEYS; ++k) {
        showString(d.snippetStrings[k], record->snippet[k]);
        prefsSnippetChanged(win, d, k, record->snippet[k]);
    }
    // prefsSnippetChanged has just filled table 0, so at start it is copied to the used table 1
    // and the saved table 2.
    if (scope == ProfileScope::AllThree) {
        copySmartCutTable(d.smartCuts[1], d.smartCuts[0]);
        copySmartCutTable(d.smartCuts[2], d.smartCuts[0]);
    }
    return true;
}

// Writes the current snippets, whether or not Use has accepted them, and tells the user when that
// fails.
BOOL saveProfile(Object *win, WinPrefsData &d, CONST_STRPTR path)
{
    auto record = std::make_unique<ProfileRecord>();
    smartCutsToProfile(d.smartCuts[0], record.get());
    char drawer[PREFS_TEXT_BUFFER];
    // The path is cut back to its drawer: "Work:Texts/my.profile" leaves "Work:Texts". The file
    // may be new, but then its drawer has to exist.
    copyPrefsText(drawer, path);
    *PathPart(drawer) = 0;
    const BOOL placed = canLock(path) || canLock(drawer);
    // Without a place the failed lock of the drawer tells why.
    if (placed && saveProfiles(record.get(), path))
        return TRUE;
    tellWriteFailure(app(win), MSG_PROFILE_NOT_WRITTEN, path, IoErr());
    return FALSE;
}

// ---- the operations ----

BOOL writeSettings(Object *win, const SettingsRecord &r, CONST_STRPTR file)
{
    if (savePrefs(&r, file))
        return TRUE;
    // The error is read at once, since showing a requester can change it. A write-protected file
    // gets its own message; other errors go into the general one.
    const LONG err = IoErr();
    if (err == ERROR_WRITE_PROTECTED)
        requestSupportApp(MSG_QUILLAX_ERROR, MSG_FILE_IS_WRITE_PROTECTED, MSG_OK, app(win));
    else
        tellWriteFailure(app(win), MSG_SETTINGS_NOT_WRITTEN, file, err);
    return FALSE;
}

// Loads settings in two ways. With a file, as for Open, it changes the current values alone, so
// Cancel can still go back. Without one it looks for the program's own file and then the one in
// ENV, commits what it finds as used, and falls back to the defaults. The snippet profile is read
// last in both cases. The result is FALSE when no settings file was read, even if defaults were
// set.
BOOL sync(Object *win, WinPrefsData &d, CONST_STRPTR file)
{
    CONST_STRPTR chosen = file;
    if (!chosen)
        chosen = canLock(settingsPrefsProgDir) ? settingsPrefsProgDir
                 : canLock(settingsPrefsEnv)   ? settingsPrefsEnv
                                               : nullptr;
    auto record = std::make_unique<SettingsRecord>();
    const BOOL loaded = chosen && loadPrefs(record.get(), chosen);
    if (loaded) {
        // The values come from a file, so they are brought into range before a gadget or the main
        // window sees them.
        clampSettings(record.get());
        if (system() == System::AROS)
            record->noBarImages = 0; // no gadget sets it there
        std::array<LONG, S_COUNT> values{};
        for (int s = 0; s < S_COUNT; ++s)
            values[s] = record.get()->*prefsSettings[s].field;
        // The two texts are set at fixed places within the sequence. The backup drawer follows
        // right after the flag that decides whether it is the default drawer or the one in the
        // record.
        for (PrefsSetting s : prefsSyncOrder) {
            setSetting(win, d, s, values[s]);
            if (s == S_CONTEXT_MENUS)
                setProfilePath(win, d, record->profilePath);
            if (s == S_BACKUP_DIR_DEFAULT)
                setBackupDir(win, d, record->backupDirDefault ? defaultBackupDir : record->backupDir);
        }
        if (!file) {
            commitUsed(d);
            // The first load that succeeds fixes what Restore returns to, and later ones leave it
            // alone. The branch with the defaults does not touch savedSet, so a later successful
            // load can still set the saved values.
            if (!d.savedSet) {
                commitSaved(d);
                d.savedSet = TRUE;
            }
        }
    } else if (file) {
        // An explicit load that fails changes nothing.
        requestSupportApp(MSG_QUILLAX_ERROR, MSG_YOU_DID_SPECIFY_AN_INCOMPATIBLE, MSG_OK, app(win));
        return FALSE;
    } else {
        // Resetting changes only the current values, so they are committed twice here, as used and
        // as saved.
        prefsResetToDefaults(win, d);
        commitUsed(d);
        commitSaved(d);
    }
    // loadProfile may write profilePath.current, so it is given a copy and not that buffer itself.
    char path[PREFS_TEXT_SIZE];
    copyPrefsText(path, d.profilePath.current);
    if (file) {
        // A profile that cannot be read leaves the present snippets alone, and the settings just
        // loaded still count.
        loadProfile(win, d, path, ProfileScope::CurrentOnly);
    } else if (!loadProfile(win, d, path, ProfileScope::AllThree)) {
        // Without a profile the keys type the used snippets, never the placeholder.
        setSnippets(win, d, d.smartCuts[1]);
    }
    return loaded;
}

// Picks the target in order: the file asked for, the one remembered from Open or Save As, the
// program's own file, then ENVARC. If none of these exists, a new file is made beside the program.
// The snippet profile is written afterwards whatever became of the settings.
void save(Object *win, WinPrefsData &d, CONST_STRPTR file)
{
    const SettingsRecord record = recordOfCurrent(d);
    if (file)
        writeSettings(win, record, file);
    else if (d.rememberedFile)
        writeSettings(win, record, d.rememberedFile);
    else if (canLock(settingsPrefsProgDir))
        writeSettings(win, record, settingsPrefsProgDir);
    else if (canLock(settingsPrefsEnvArc)) {
        // ENV is updated only after ENVARC was written, so a failed save leaves the running copy
        // as it was and the user sees one message, not two.
        if (writeSettings(win, record, settingsPrefsEnvArc))
            writeSettings(win, record, settingsPrefsEnv);
    } else
        writeSettings(win, record, settingsPrefsProgDir);
    char path[PREFS_TEXT_SIZE];
    copyPrefsText(path, d.profilePath.current);
    saveProfile(win, d, path);
}

// Reached through the pushed call at the end of Save. It takes the record by the object's own
// class, so the window must be a direct instance of this class and not of a subclass.
IPTR useFunc(Hook *, APTR object, APTR)
{
    auto *win = static_cast<Object *>(object);
    prefsUse(win, *static_cast<WinPrefsData *>(INST_DATA(OCLASS(win), win)));
    return 0;
}

Hook useHook{useFunc};

// The settings-file requester: an allocated path, or NULL.
STRPTR askSettingsFile(Object *win, BOOL saveMode)
{
    // The application sleeps while the requester is open, and it must be woken on each way out.
    // That is why a refusal sets take to false and does not return early.
    Object *application = app(win);
    set(application, MUIA_Application_Sleep, TRUE);
    char path[SAVE_PATH_SIZE];
    STRPTR result = nullptr;
    CONST_STRPTR title = getMenuString(saveMode ? MSG_MENU_SAVE_AS : MSG_MENU_OPEN);
    if (askPath(win, {title, "PROGDIR:", "#?.prefs", saveMode}, path) == SavePath::Chosen) {
        // The two modes want opposite things. Saving to an existing file needs the user's OK,
        // where the answer 1 means yes, and opening a file that is not there is refused with a
        // message.
        const bool exists = canLock(path);
        bool take = true;
        if (exists && saveMode)
            take = requestSupportApp(MSG_QUILLAX_ERROR, MSG_OVERWRITE_FILE, MSG_BUTTONS_OK_CANCEL,
                                     application) == 1;
        else if (!exists && !saveMode) {
            requestSupportApp(MSG_QUILLAX_ERROR, MSG_YOU_DID_SPECIFY_AN_INCOMPATIBLE, MSG_OK, application);
            take = false;
        }
        if (take)
            result = strdup(path);
    }
    set(application, MUIA_Application_Sleep, FALSE);
    // NULL stands for a cancelled requester, a refusal or lack of memory. Any other result must be
    // released with std::free.
    return result;
}

void remember(WinPrefsData &d, CONST_STRPTR path)
{
    // The copy is made before the old string goes, so a failed copy keeps the former file, and
    // path may even be that old string.
    STRPTR copy = strdup(path);
    if (!copy)
        return;
    std::free(d.rememberedFile);
    d.rememberedFile = copy;
}

// ---- the class ----

bool allocTexts(TextTriple &t)
{
    // The buffers start zeroed, which makes them empty strings. On failure the ones already made
    // stay in t for freeData to release.
    for (char **p : {&t.current, &t.used, &t.saved})
        if (!(*p = new (std::nothrow) char[PREFS_TEXT_BUFFER]()))
            return false;
    return true;
}

void freeTexts(TextTriple &t)
{
    for (char *p : {t.current, t.used, t.saved})
        delete[] p;
    // The pointers are cleared, so a second call finds nothing to delete.
    t = {};
}

// Releases what the record owns apart from the objects. mNew also calls it on a record that is
// only partly filled, so the pointers have to be NULL wherever nothing was allocated.
void freeData(WinPrefsData &d)
{
    freePrefsLabels(d);
    std::free(d.rememberedFile);
    d.rememberedFile = nullptr;
    for (SmartCutTable *&t : d.smartCuts) {
        freeSmartCutTable(t);
        t = nullptr;
    }
    freeTexts(d.backupDir);
    freeTexts(d.profilePath);
}

// The placeholder the snippets show until the first load or opening.
constexpr char placeholderSnippet[] = "?????????????????????????????????????????????????";
// Makes 49 characters and the final zero.
static_assert(sizeof placeholderSnippet == 50);

// Fills a local record, builds the face from it and copies it into the new object. The real
// settings do not come from here but from the Sync that createWinPrefs sends at its end.
IPTR mNew(IClass *cl, Object *obj, opSet *msg)
{
    WinPrefsData local;
    SettingsRecord fresh{};
    fillNewSettings(&fresh);
    for (int s = 0; s < S_COUNT; ++s)
        local.current[s] = local.used[s] = fresh.*prefsSettings[s].field;
    // The creator passes the main window's state in these tags, so the enable rules are right from
    // the start. Without the tags the list counts as hidden and the info bar as visible.
    local.hideList = static_cast<BOOL>(GetTagData(MUIA_winPrefs_HideList, TRUE, msg->ops_AttrList));
    local.hideInfoBar = static_cast<BOOL>(GetTagData(MUIA_winPrefs_HideInfoBar, FALSE, msg->ops_AttrList));
    // Table 0 is the current one, 1 the used and 2 the saved. Table 2 is tried only when table 1
    // exists, so testing tables 0 and 2 below covers the three of them.
    local.smartCuts = {newSmartCutTable(placeholderSnippet), newDefaultSmartCutTable(), nullptr};
    if (local.smartCuts[1])
        local.smartCuts[2] = newSmartCutTable(nullptr);
    if (local.smartCuts[2])
        copySmartCutTable(local.smartCuts[2], local.smartCuts[1]);
    if (!allocTexts(local.backupDir) || !allocTexts(local.profilePath) || !local.smartCuts[0] ||
        !local.smartCuts[2]) {
        freeData(local);
        return 0;
    }
    Object *root = buildPrefsFace(local);
    if (!root) {
        freeData(local);
        return 0;
    }
    obj = reinterpret_cast<Object *>(DoSuperNew(
        cl, obj, msg->ops_AttrList, MUIA_Window_Title, _(MSG_QUILLAXS_DUVIRUD_PREFERENCES),
        MUIA_Window_ScreenTitle, _(MSG_QUILLAX), MUIA_Window_ID, MAKE_ID('Q', 'L', 'X', '2'),
        MUIA_Window_SizeGadget, TRUE, MUIA_Window_Menustrip, local.menuStrip, MUIA_Window_RootObject, root));
    if (!obj) {
        // The superclass disposed of what it was given.
        freeData(local);
        return 0;
    }
    // The copy takes over the tables and buffers, so the local record must not be freed after this
    // point.
    WinPrefsData &d = *new (INST_DATA(cl, obj)) WinPrefsData(local);
    for (Object *pop : d.snippetPops)
        if (pop)
            set(pop, MUIA_Disabled, TRUE);
    // The notifications are given the instance record, as the local one ends with this function.
    // The rules follow, so that the gadgets start in a state that fits the values.
    installPrefsNotifications(obj, d);
    prefsApplyEnableRules(d);
    return toIPTR(obj);
}

IPTR mDispose(IClass *cl, Object *obj, Msg msg)
{
    WinPrefsData &d = *data(cl, obj);
    freeData(d);
    d.~WinPrefsData();
    return DoSuperMethodA(cl, obj, msg);
}

// The settings whose changes move a dependent gadget's disabled state.
bool movesEnableRules(IPTR attr)
{
    // This list has to match what prefsApplyEnableRules reads. A setting missing here would leave
    // its dependent gadget in the old state until something else ran the rules.
    for (IPTR a : {MUIA_winPrefs_EOLInfo, MUIA_winPrefs_EncodInfo, MUIA_winPrefs_ScrollDivision,
                   MUIA_winPrefs_Backups, MUIA_winPrefs_BackupDirDefault, MUIA_winPrefs_AutoWrap,
                   MUIA_winPrefs_AutoSave, MUIA_winPrefs_HideList, MUIA_winPrefs_HideInfoBar})
        if (a == attr)
            return true;
    return false;
}

// Stores the values, drops tags that change nothing, and then lets the superclass notify. The
// order matters: the relays fire inside the superclass call, and whoever they reach may read the
// new values back.
IPTR mSet(IClass *cl, Object *obj, opSet *msg)
{
    WinPrefsData &d = *data(cl, obj);
    bool rules = false, sleep = false;
    TagItem *walk = msg->ops_AttrList;
    while (TagItem *t = NextTagItem(&walk)) {
        const IPTR attr = t->ti_Tag;
        rules = rules || movesEnableRules(attr);
        if (attr == MUIA_winPrefs_Close)
            storeDropEqual(d.close, t);
        else if (attr == MUIA_winPrefs_HideList)
            storeDropEqual(d.hideList, t);
        else if (attr == MUIA_winPrefs_HideInfoBar)
            storeDropEqual(d.hideInfoBar, t);
        else if (attr == MUIA_winPrefs_ListSizeNoNotify)
            d.current[S_LIST_SIZE] = static_cast<LONG>(t->ti_Data);
        else if (attr == MUIA_Window_Open && t->ti_Data) {
            // Opening clears the flag, so the next Close TRUE is a change again and gets through.
            d.close = FALSE;
            // Asked again while open: it comes to the front, and the opening's refresh, which
            // would take back what was changed in it, does not run.
            if (xget(obj, MUIA_Window_Open)) {
                t->ti_Tag = TAG_IGNORE;
                DoMethod(obj, MUIM_Window_ToFront);
                SetAttrs(obj, MUIA_Window_Activate, TRUE);
            }
        } else if (attr == MUIA_Window_Sleep)
            sleep = true;
        else if (attr == MUIA_winPrefs_ContextMenus) {
            // Stored and passed on even when the value is the same. The text gadgets take the
            // value as their own context menu attribute.
            d.current[S_CONTEXT_MENUS] = static_cast<LONG>(t->ti_Data);
            for (Object *s : d.snippetStrings)
                if (s)
                    set(s, MUIA_ContextMenu, t->ti_Data);
            for (PrefsGadget g : {G_DRAWER_STRING, G_PROFILE_STRING})
                if (d.gadgets[g])
                    set(d.gadgets[g], MUIA_ContextMenu, t->ti_Data);
        } else if (const PrefsSettingInfo *info = prefsSettingOfAttr(attr)) {
            // The entry's distance from the start of the table is the setting's number, so
            // prefsSettings has to stay in the order of the enum.
            const auto s = static_cast<PrefsSetting>(info - prefsSettings);
            if (!settingInBuild(s))
                continue;
            const auto v = static_cast<LONG>(t->ti_Data);
            // For settings marked Equal::Drop a repeated value is turned into TAG_IGNORE, so no
            // relay fires. The others are announced again each time they are set.
            if (d.current[s] == v && info->equal == Equal::Drop)
                t->ti_Tag = TAG_IGNORE;
            d.current[s] = v;
        }
    }
    const IPTR result = DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    if (sleep && d.root) {
        // MUI hands a group's disabled state down to its members. Enabling the root on waking
        // therefore also enables gadgets that should stay disabled, and the rules have to run
        // again.
        const BOOL asleep = static_cast<BOOL>(xget(obj, MUIA_Window_Sleep));
        set(d.root, MUIA_Disabled, asleep);
        rules = rules || !asleep;
    }
    if (rules)
        prefsApplyEnableRules(d);
    return result;
}

// Reads the current values, including changes that Use has not accepted yet. Texts and snippets
// come back as pointers into the record, so they are live and end with the window.
IPTR mGet(IClass *cl, Object *obj, opGet *msg)
{
    const WinPrefsData &d = *data(cl, obj);
    IPTR *store = msg->opg_Storage;
    switch (msg->opg_AttrID) {
    case MUIA_winPrefs_Close:
        *store = d.close;
        return TRUE;
    case MUIA_winPrefs_HideList:
        *store = d.hideList;
        return TRUE;
    case MUIA_winPrefs_HideInfoBar:
        *store = d.hideInfoBar;
        return TRUE;
    case MUIA_winPrefs_ListSizeNoNotify:
        *store = static_cast<IPTR>(d.current[S_LIST_SIZE]);
        return TRUE;
    case MUIA_winPrefs_SmartCuts:
        *store = toIPTR(d.smartCuts[0]);
        return TRUE;
    case MUIA_winPrefs_BackupDir:
        *store = toIPTR(d.backupDir.current);
        return TRUE;
    // These two are passed on before the table lookup below, so the class gives no value of its
    // own for them.
    case MUIA_winPrefs_BackupDirDefault:
    case MUIA_winPrefs_ProfilePath:
        return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    default:
        break;
    }
    if (const PrefsSettingInfo *info = prefsSettingOfAttr(msg->opg_AttrID)) {
        const auto s = static_cast<PrefsSetting>(info - prefsSettings);
        if (settingInBuild(s)) {
            *store = static_cast<IPTR>(d.current[s]);
            return TRUE;
        }
    }
    return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
}

IPTR winPrefsDispatcher(IClass *cl, Object *obj, Msg msg)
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
    case MUIM_winPrefs_Sync:
        return sync(obj, *data(cl, obj), reinterpret_cast<MUIP_winPrefs_Sync *>(msg)->file);
    case MUIM_winPrefs_Save: {
        WinPrefsData &d = *data(cl, obj);
        // The file may be NULL, in which case save picks the target itself.
        save(obj, d, reinterpret_cast<MUIP_winPrefs_Save *>(msg)->file);
        // Use closes the window: after the notification that started Save has ended.
        muiPush(app(obj), obj, MUIM_CallHook, &useHook);
        return TRUE;
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

} // namespace

// ---- the operations the face calls ----

void prefsUse(Object *win, WinPrefsData &d)
{
    // Makes the current values the ones Cancel returns to. Numbers and paths go through
    // commitUsed, and the snippets need the table copy after it.
    commitUsed(d);
    copySmartCutTable(d.smartCuts[1], d.smartCuts[0]);
    // Without a remembered file the values also go to the settings file in ENV, if there is one.
    // With one, ENV is left alone, because the user is working on a file of their own.
    if (!d.rememberedFile && canLock(settingsPrefsEnv))
        writeSettings(win, recordOfCurrent(d), settingsPrefsEnv);
    set(win, MUIA_winPrefs_Close, TRUE);
}

// Changes take effect while the window is open, so going back means setting the old values again
// through the attributes, which relays them to the application and main window. The profile is not
// read again, as the used snippets are in table 1.
void prefsCancel(Object *win, WinPrefsData &d)
{
    // A copy, so that the values stay fixed while setting them sends notifications.
    const auto used = d.used;
    setAll(win, d, used, d.backupDir.used, d.profilePath.used, d.smartCuts[1]);
    set(win, MUIA_winPrefs_Close, TRUE);
}

// Returns to the saved values held in memory and leaves the window open. The used values are not
// touched, so Cancel can still undo this.
void prefsRestore(Object *win, WinPrefsData &d)
{
    const auto saved = d.saved;
    setAll(win, d, saved, d.backupDir.saved, d.profilePath.saved, d.smartCuts[2]);
}

void prefsRefresh(Object *win, WinPrefsData &d)
{
    // The file list may have been dragged to another width since: that width is kept (Save
    // keeps it, Cancel returns to it).
    d.used[S_LIST_SIZE] = d.current[S_LIST_SIZE];
    // Taken after the width was stored above, or the refresh would set the list back to its former
    // size.
    const auto used = d.used;
    setAll(win, d, used, d.backupDir.used, d.profilePath.used, d.smartCuts[1]);
    // The button bar and the page group are set separately, so both must go to the first page
    // together.
    if (d.pageBar)
        DoMethod(d.pageBar, MUIM_TheBar_SetAttr, 0, MUIV_TheBar_Attr_Selected, TRUE);
    if (d.guiRegister)
        set(d.guiRegister, MUIA_Group_ActivePage, 0);
    // Every opening starts the keyboard from the first gadget again.
    set(win, MUIA_Window_ActiveObject, nullptr);
}

// Sets the defaults as current values and commits nothing, so in the window Cancel still takes
// them back. Sync uses it too and does the commits itself.
void prefsResetToDefaults(Object *win, WinPrefsData &d)
{
    auto record = std::make_unique<SettingsRecord>();
    fillResetSettings(record.get());
    for (PrefsSetting s : prefsSetOrder)
        setSetting(win, d, s, record.get()->*prefsSettings[s].field);
    setBackupDir(win, d, defaultBackupDir);
    setProfilePath(win, d, defaultProfilePath);
    setDefaultSnippets(win, d);
}

// Reads the file again as an explicit load, which changes the current values alone. The copy in
// memory serves when neither file exists. A file that is there but cannot be read gives a message
// and changes nothing.
void prefsLastSaved(Object *win, WinPrefsData &d)
{
    if (canLock(settingsPrefsProgDir))
        sync(win, d, settingsPrefsProgDir);
    else if (canLock(settingsPrefsEnvArc))
        sync(win, d, settingsPrefsEnvArc);
    else
        prefsRestore(win, d);
}

void prefsOpen(Object *win, WinPrefsData &d)
{
    STRPTR path = askSettingsFile(win, FALSE);
    if (!path)
        return;
    // The path is remembered only if its settings could be read. From then on a Save without a
    // file goes there. remember keeps its own copy, so path is freed either way.
    if (sync(win, d, path))
        remember(d, path);
    std::free(path);
}

void prefsSaveAs(Object *win, WinPrefsData &d)
{
    STRPTR path = askSettingsFile(win, TRUE);
    if (!path)
        return;
    // Remembered before saving, so the Use that Save queues finds a remembered file and does not
    // write to ENV.
    remember(d, path);
    std::free(path);
    DoMethod(win, MUIM_winPrefs_Save, d.rememberedFile);
}

void prefsSnippetChanged(Object *win, WinPrefsData &d, int key, CONST_STRPTR text)
{
    // The table's address stays the same and its text changes in place. Setting the attribute
    // again is what tells the main window that there is something new to read.
    setSnippet(d.smartCuts[0], key, text);
    SetAttrs(win, MUIA_winPrefs_SmartCuts, d.smartCuts[0]);
}

// Handles a path entered by the user. An empty one becomes the default path, without loading that
// profile.
void prefsProfilePathChanged(Object *win, WinPrefsData &d, CONST_STRPTR text)
{
    if (!text || !*text) {
        setProfilePath(win, d, nullptr);
        return;
    }
    copyPrefsText(d.profilePath.current, text);
    // The profile is read only when the path leads to a file. A path that does not exist yet is
    // kept as it is, so that Save can create the profile there.
    if (canLock(d.profilePath.current) && !isDrawer(d.profilePath.current)) {
        char path[PREFS_TEXT_SIZE];
        copyPrefsText(path, d.profilePath.current);
        loadProfile(win, d, path, ProfileScope::CurrentOnly);
    }
    SetAttrs(win, MUIA_winPrefs_ProfilePath, d.profilePath.current);
}

void prefsBackupDirChanged(Object *win, WinPrefsData &d, CONST_STRPTR text)
{
    if (!text || !*text) {
        copyPrefsText(d.backupDir.current, defaultBackupDir);
        showString(d.gadgets[G_DRAWER_STRING], d.backupDir.current);
    } else {
        copyPrefsText(d.backupDir.current, text);
        // A trailing '/' of a longer path goes; a volume's ':' and the root "/" stay.
        const std::size_t n = std::strlen(d.backupDir.current);
        // "Work:Backups/" has 13 characters, and its last one follows an 's', so it becomes
        // "Work:Backups". In "Work:/" the slash follows the colon and stays. One slash is removed
        // at most.
        if (n > 1 && d.backupDir.current[n - 1] == '/' && d.backupDir.current[n - 2] != ':')
            d.backupDir.current[n - 1] = 0;
    }
    SetAttrs(win, MUIA_winPrefs_BackupDir, d.backupDir.current);
}

// Works out the disabled states afresh from the record, so it can be run at any time and in any
// order with the setters.
void prefsApplyEnableRules(WinPrefsData &d)
{
    auto disable = [](Object *o, bool off) {
        // The state is set only where it differs, which saves needless redrawing. Gadgets that
        // this system's face lacks are NULL and are passed over.
        if (o && static_cast<bool>(xget(o, MUIA_Disabled)) != off)
            set(o, MUIA_Disabled, off);
    };
    // The snippet popups stay disabled whatever the settings are; waking the window would
    // otherwise leave them enabled.
    for (Object *pop : d.snippetPops)
        disable(pop, true);
    disable(d.infoBarTab, d.hideInfoBar);
    disable(d.gadgets[G_SCROLL_DIVISION], d.hideInfoBar);
    // The side can be chosen only while the info bar is visible and both scroll buttons share a
    // side.
    disable(d.gadgets[G_SCROLL_SIDE], d.hideInfoBar || d.current[S_SCROLL_DIVISION] != SCROLL_SAME_SIDE);
    disable(d.gadgets[G_EOL_POS], !d.current[S_EOL_INFO]);
    disable(d.gadgets[G_ENCOD_POS], !d.current[S_ENCOD_INFO]);
    disable(d.gadgets[G_LIST_SIZE], d.hideList);
    disable(d.gadgets[G_LIST_POS], d.hideList);
    disable(d.backupOptions, !d.current[S_BACKUPS]);
    disable(d.gadgets[G_DRAWER_POP], d.current[S_BACKUP_DIR_DEFAULT] != 0);
    disable(d.gadgets[G_WRAP_COLUMN], !d.current[S_AUTO_WRAP]);
    disable(d.gadgets[G_AUTOSAVE_MINUTES], !d.current[S_AUTOSAVE]);
}

MUI_CustomClass *initWinPrefsClass()
{
    // Done before the class exists, so the page bar's texts are ready for the first window.
    localizePrefsPageBar();
    return MUI_CreateCustomClass(nullptr, MUIC_Window, nullptr, sizeof(WinPrefsData), winPrefsDispatcher);
}

// ---- the relay ----

namespace
{

// One row of the relay: a change of from in the preferences window sets to on the target, with the
// same value.
struct Relay {
    IPTR from;
    IPTR to;
    bool toApp; // else the main window
};

// Holds the settings that pass on unchanged and at once on all systems. Those that are pushed,
// inverted or tied to a system are linked by hand in createWinPrefs.
constexpr Relay relays[] = {
    {MUIA_winPrefs_InfoBarPos, MUIA_Win_InfoBarPos, false},
    {MUIA_winPrefs_LineColPos, MUIA_Win_LineColPos, false},
    {MUIA_winPrefs_EOLInfo, MUIA_Win_ShowEOL, false},
    {MUIA_winPrefs_EOLInfoPos, MUIA_Win_EOLPos, false},
    {MUIA_winPrefs_EncodInfo, MUIA_Win_ShowEncoding, false},
    {MUIA_winPrefs_EncodInfoPos, MUIA_Win_EncodingPos, false},
    {MUIA_winPrefs_ScrollDivision, MUIA_Win_ScrollButsDivision, false},
    {MUIA_winPrefs_ScrollPos, MUIA_Win_ScrollButsSide, false},
    {MUIA_winPrefs_NoBarImages, MUIA_Win_NoImages, false},
    {MUIA_winPrefs_ListSize, MUIA_Win_ListSizePerc, false},
    {MUIA_winPrefs_ListPos, MUIA_Win_ListPos, false},
    {MUIA_winPrefs_SmartCuts, MUIA_Win_FunctionKeys, false},
    {MUIA_winPrefs_Backups, MUIA_App_Backups, true},
    {MUIA_winPrefs_BackupMinutes, MUIA_App_BackupTime, true},
    {MUIA_winPrefs_BackupDir, MUIA_App_BackupDir, true},
    {MUIA_winPrefs_DeleteBackups, MUIA_App_BackupsDelete, true},
    {MUIA_winPrefs_SingleInstance, MUIA_App_SingleInstance, true},
    {MUIA_winPrefs_DropMode, MUIA_Win_DropMode, false},
    {MUIA_winPrefs_ConfirmQuit, MUIA_Win_ConfirmQuit, false},
    {MUIA_winPrefs_FullPathTitle, MUIA_Win_PathInTitle, false},
    {MUIA_winPrefs_ContextMenus, MUIA_Win_ContextMenu, false},
    {MUIA_winPrefs_AutoWrap, MUIA_Win_WrapEnabled, false},
    {MUIA_winPrefs_WrapColumn, MUIA_Win_WrapColumn, false},
    {MUIA_winPrefs_AutoSave, MUIA_App_AutoSave, true},
    {MUIA_winPrefs_AutoSaveMinutes, MUIA_App_AutoSaveTime, true},
};

} // namespace

// Makes the window, ties it in both directions and then loads the settings. NULL means it could
// not be made, and nothing has been linked in that case.
Object *createWinPrefs(const WinPrefsLinks &links)
{
    Object *prefs =
        NewObject(winPrefsClass->mcc_Class, nullptr, MUIA_Window_RefWindow, links.mainWindow,
                  MUIA_winPrefs_HideList, links.listHidden, MUIA_winPrefs_HideInfoBar, links.infoBarHidden);
    if (!prefs)
        return nullptr;
    Object *win = links.mainWindow, *application = links.app;
    DoMethod(application, OM_ADDMEMBER, prefs);
    muiNotify(win, MUIA_Win_EditPrefs, MUIV_EveryTime, prefs, MUIM_Set, MUIA_Window_Open, MUIV_TriggerValue);
    muiNotify(prefs, MUIA_winPrefs_Close, MUIV_EveryTime, prefs, MUIM_Set, MUIA_Window_Open,
              MUIV_NotTriggerValue);
    for (const Relay &r : relays)
        muiNotify(prefs, r.from, MUIV_EveryTime, r.toApp ? application : win, MUIM_Set, r.to,
                  MUIV_TriggerValue);
    // The recents menu is rebuilt from the input loop, not inside the notification.
    muiNotifyPush(prefs, MUIA_winPrefs_RecentsWidth, MUIV_EveryTime, application, win, MUIM_Set,
                  MUIA_Win_RecentsMenuWidth, MUIV_TriggerValue);
    // The dragged width arrives through the attribute that stores it without setting
    // MUIA_winPrefs_ListSize, so the relay does not send it back to the window being dragged.
    muiNotify(win, MUIA_Win_ListSizeDragged, MUIV_EveryTime, prefs, MUIM_Set, MUIA_winPrefs_ListSizeNoNotify,
              MUIV_TriggerValue);
    muiNotify(win, MUIA_Win_ListHiddenState, MUIV_EveryTime, prefs, MUIM_Set, MUIA_winPrefs_HideList,
              MUIV_TriggerValue);
    muiNotify(win, MUIA_Win_InfoBarHidden, MUIV_EveryTime, prefs, MUIM_Set, MUIA_winPrefs_HideInfoBar,
              MUIV_TriggerValue);
    // The relay sets MUIA_App_AutoSave from the preferences, and these two then start or clean up
    // the autosave according to its value.
    muiNotify(application, MUIA_App_AutoSave, TRUE, application, MUIM_CallHook, &setUpAutoSaveHook,
              appData(application));
    muiNotify(application, MUIA_App_AutoSave, FALSE, application, MUIM_CallHook, &cleanUpAutoSaveHook,
              appData(application));
    // The second step for the backup settings: the preferences set them on the application, which
    // passes them to the main window from the input loop. The minutes, for instance, go to
    // MUIA_App_BackupTime and from there to MUIA_Win_IntervalMinutes.
    for (auto [from, to] : {std::pair{MUIA_App_Backups, MUIA_Win_Backups},
                            {MUIA_App_BackupDir, MUIA_Win_BackupDir},
                            {MUIA_App_BackupTime, MUIA_Win_IntervalMinutes},
                            {MUIA_App_BackupsDelete, MUIA_Win_DeleteBackups}})
        muiNotifyPush(application, from, MUIV_EveryTime, application, win, MUIM_Set, to, MUIV_TriggerValue);
    if (system() != System::MOS)
        muiNotify(prefs, MUIA_winPrefs_TurboPrint, MUIV_EveryTime, application, MUIM_Set,
                  MUIA_App_UseTurboPrint, MUIV_TriggerValue);
    // The setting says whether the dock is used and the target whether it is disabled, so the
    // value is inverted.
    if (system() == System::OS4)
        muiNotify(prefs, MUIA_winPrefs_AmiDock, MUIV_EveryTime, application, MUIM_Set, MUIA_appDock_Disabled,
                  MUIV_NotTriggerValue);
    // Must come last: the values loaded here reach the application and main window through the
    // notifications above, and a Sync before them would change this window alone.
    DoMethod(prefs, MUIM_winPrefs_Sync, nullptr);
    return prefs;
}

// The palette's menus follow the same setting as the workspace's.
void linkToolbarPrefsMenus(Object *prefs, Object *toolbarPrefsWindow)
{
    // Either window may be missing. The value is set once by hand because the notification reports
    // later changes, not the present state.
    if (!prefs || !toolbarPrefsWindow)
        return;
    set(toolbarPrefsWindow, MUIA_winToolbarPrefs_ContextMenu, xget(prefs, MUIA_winPrefs_ContextMenus));
    muiNotify(prefs, MUIA_winPrefs_ContextMenus, MUIV_EveryTime, toolbarPrefsWindow, MUIM_Set,
              MUIA_winToolbarPrefs_ContextMenu, MUIV_TriggerValue);
}
