// Inside the preferences window: its instance data, shared by the model and the page builders.
#pragma once

#include "core/prefsFile.h"
#include "prefs/smartCut.h"
#include "prefs/winPrefs.h"

#include <array>

// The settings held as numbers, in the order of their triples.
enum PrefsSetting {
    S_FULL_PATH,
    S_CONFIRM_QUIT,
    S_INFOBAR_POS,
    S_EOL_INFO,
    S_ENCOD_INFO,
    S_EOL_POS,
    S_ENCOD_POS,
    S_LINECOL_POS,
    S_SCROLL_DIVISION,
    S_SCROLL_POS,
    S_RECENTS_WIDTH,
    S_LIST_SIZE,
    S_LIST_POS,
    S_NO_BAR_IMAGES,
    S_BACKUPS,
    S_BACKUP_MINUTES,
    S_DELETE_BACKUPS,
    S_SINGLE_INSTANCE,
    S_DROP_MODE,
    S_AUTOSAVE,
    S_AUTOSAVE_MINUTES,
    S_CONTEXT_MENUS,
    S_AUTO_WRAP,
    S_WRAP_COLUMN,
    S_BACKUP_DIR_DEFAULT,
    S_AMIDOCK,    // AmigaOS 4 build
    S_TURBOPRINT, // AmigaOS 4 build
    S_COUNT
};

// The gadgets that carry a setting.
enum PrefsGadget {
    G_SCROLL_DIVISION,
    G_SCROLL_SIDE,
    G_LINECOL,
    G_LIST_POS,
    G_EOL_POS,
    G_ENCOD_POS,
    G_INFOBAR,
    G_DROP_MODE,
    G_DRAWER_POP,
    G_DRAWER_STRING,
    G_PROFILE_STRING,
    G_SINGLE_INSTANCE,
    G_AUTOSAVE,
    G_EOL,
    G_ENCOD,
    G_BACKUPS,
    G_DELETE_BACKUPS,
    G_CONTEXT_MENUS,
    G_BAR_IMAGES,
    G_CONFIRM_QUIT,
    G_FULL_PATH,
    G_AUTO_WRAP,
    G_DEFAULT_DRAWER,
    G_LIST_SIZE,
    G_AUTOSAVE_MINUTES,
    G_BACKUP_MINUTES,
    G_RECENTS_WIDTH,
    G_WRAP_COLUMN,
    G_AMIDOCK,    // AmigaOS 4 build
    G_TURBOPRINT, // AmigaOS 4 build
    G_COUNT
};

// The label arrays of the radios and cycles.
enum PrefsLabels {
    L_SCROLL_DIVISION,
    L_SCROLL_SIDE,
    L_LINECOL,
    L_LIST_POS,
    L_EOL_POS,
    L_ENCOD_POS,
    L_INFOBAR,
    L_DROP_MODE,
    L_REGISTER,
    L_COUNT
};

// A text setting's three buffers of PREFS_TEXT_SIZE + 1 bytes.
struct TextTriple {
    char *current = nullptr, *used = nullptr, *saved = nullptr;
};

struct WinPrefsData {
    Object *root = nullptr;
    Object *menuStrip = nullptr;
    Object *pageBar = nullptr;
    Object *buttonRow = nullptr, *saveButton = nullptr, *useButton = nullptr, *cancelButton = nullptr;
    Object *infoBarTab = nullptr, *additionalTab = nullptr;
    Object *pageGroup = nullptr;
    Object *guiPage = nullptr, *smartCutsPage = nullptr, *backupPage = nullptr, *backupOptions = nullptr,
           *miscPage = nullptr;
    Object *guiRegister = nullptr;
    std::array<Object *, G_COUNT> gadgets{};
    std::array<Object *, SMARTCUT_KEYS> snippetStrings{};
    std::array<Object *, SMARTCUT_KEYS> snippetPops{};
    std::array<STRPTR *, L_COUNT> labels{};
    BOOL hideList = TRUE;
    BOOL hideInfoBar = FALSE;
    BOOL close = FALSE;
    STRPTR rememberedFile = nullptr;
    BOOL savedSet = FALSE;
    std::array<LONG, S_COUNT> current{}, used{}, saved{};
    std::array<SmartCutTable *, 3> smartCuts{}; // current, used, saved
    TextTriple backupDir, profilePath;
    Object *app = nullptr; // the application, for requesters and pushed methods
};

inline constexpr std::size_t PREFS_TEXT_BUFFER = PREFS_TEXT_SIZE + 1;

// ---- the page builders ----

// Builds the menus, the page bar, the four pages and the button row into `d`, the gadgets
// showing d's current values; the root group, or NULL (what was made is freed).
Object *buildPrefsFace(WinPrefsData &d);
// Frees the label arrays the builders made.
void freePrefsLabels(WinPrefsData &d);
// Puts the catalog's texts into the page bar's buttons; once, before the first window.
void localizePrefsPageBar();
// Installs the notifications between the gadgets and the window's attributes.
void installPrefsNotifications(Object *win, WinPrefsData &d);

// ---- the model's hooks the face calls ----
void prefsOpen(Object *win, WinPrefsData &d);
void prefsSaveAs(Object *win, WinPrefsData &d);
void prefsCancel(Object *win, WinPrefsData &d);
void prefsResetToDefaults(Object *win, WinPrefsData &d);
void prefsLastSaved(Object *win, WinPrefsData &d);
void prefsRestore(Object *win, WinPrefsData &d);
void prefsUse(Object *win, WinPrefsData &d);
void prefsRefresh(Object *win, WinPrefsData &d);
// A snippet string (key 0 to 11), the profile path and the drawer string changed.
void prefsSnippetChanged(Object *win, WinPrefsData &d, int key, CONST_STRPTR text);
void prefsProfilePathChanged(Object *win, WinPrefsData &d, CONST_STRPTR text);
void prefsBackupDirChanged(Object *win, WinPrefsData &d, CONST_STRPTR text);
// Gives every dependent gadget the disabled state its setting asks for.
void prefsApplyEnableRules(WinPrefsData &d);
