// The program's settings files: IFF FORM PREF files with a PRHD header chunk (version, type,
// flags) and then one property chunk per setting. "quillax.prefs" holds the SettingsRecord, one
// chunk per field; a profile file the twelve SmartCut snippets; the tool-bar file
// "quillaxTB.prefs" one TBID chunk, the 400 bytes of a ToolbarIDList.
//
// LONG values are stored in the byte order of the system the program runs as (big-endian, the
// AROS build little-endian), and readers take them in that same order; a list written in the
// other order reads as IDs no layout holds, which the layout check refuses.
#pragma once

#include "bars/toolbarIDs.h"
#include "exec/types.h"
#include "iffparse/iffparse.h"

#include <functional>
#include <span>
#include <vector>

inline constexpr LONG ID_PREF = MAKE_ID('P', 'R', 'E', 'F');
inline constexpr LONG ID_PRHD = MAKE_ID('P', 'R', 'H', 'D');
inline constexpr LONG ID_TBID = MAKE_ID('T', 'B', 'I', 'D');

inline constexpr LONG PRHD_SIZE = 6;
inline constexpr UBYTE TOOLBAR_PREFS_VERSION = 1;
inline constexpr LONG TBID_SIZE = static_cast<LONG>(sizeof(ToolbarIDList));

inline constexpr UBYTE SETTINGS_PREFS_VERSION = 9;
inline constexpr UBYTE PROFILE_PREFS_VERSION = 1;

// The texts the files hold (paths, snippets): NUL-terminated, at most PREFS_TEXT_SIZE - 1 bytes.
inline constexpr int PREFS_TEXT_SIZE = 2048;

// Copies a text into a buffer of at least PREFS_TEXT_SIZE bytes, cut to PREFS_TEXT_SIZE - 1
// bytes and ended; NULL gives an empty text.
void copyPrefsText(char *to, CONST_STRPTR from);

inline constexpr CONST_STRPTR toolbarPrefsProgDir = "PROGDIR:quillaxTB.prefs";
inline constexpr CONST_STRPTR toolbarPrefsEnv = "ENV:quillaxTB.prefs";
inline constexpr CONST_STRPTR toolbarPrefsEnvArc = "ENVARC:quillaxTB.prefs";

// ---- the framework ----

// A LONG as a chunk stores it, and back.
void putPrefsLong(LONG value, UBYTE out[4]);
LONG getPrefsLong(const UBYTE in[4]);

// One chunk of type PREF and a fixed size; TRUE when all of it was written.
BOOL simpleSave(IFFHandle *iff, LONG id, CONST_APTR data, LONG size);
// One chunk of type PREF with the text's bytes, without its NUL.
BOOL stringSave(IFFHandle *iff, LONG id, CONST_STRPTR text);

// The largest settings file a reader takes: far more than any file of the framework holds.
inline constexpr std::size_t PREFS_FILE_MAX = 1 << 20;

using PrefsChunkWriter = std::function<BOOL(IFFHandle *)>;
using PrefsChunkReader = std::function<BOOL(IFFHandle *, const ContextNode &)>;

// Makes the bytes of a settings file: FORM PREF, PRHD with the version, then what `chunks` writes
// (FALSE from it stops). TRUE when the whole file was made.
BOOL buildPrefsBytes(UBYTE version, const PrefsChunkWriter &chunks, std::vector<UBYTE> &bytes);
// Writes a settings file made as above. The file is replaced only by a complete file; a failed
// save leaves the old one as it was. FALSE for a NULL name or any failure; IoErr then tells why
// (0 when the bytes could not be made).
BOOL writePrefsFile(CONST_STRPTR file, UBYTE version, const PrefsChunkWriter &chunks);

// Reads the bytes of a settings file: the first chunk must be PRHD of 6 bytes with a version of
// at least minVersion; then `chunk` is called for each chunk of type PREF whose id is among
// `ids`, with the handle positioned at its data; FALSE from it ends the read with FALSE. TRUE
// only when the bytes were read to their end. Bytes that end right after a complete chunk,
// before the end their FORM gives, read as a file of the chunks they hold.
BOOL readPrefsBytes(std::span<const UBYTE> bytes, UBYTE minVersion, std::span<const LONG> ids,
                    const PrefsChunkReader &chunk);
// The same from a plain file of at most PREFS_FILE_MAX bytes.
BOOL readPrefsFile(CONST_STRPTR file, UBYTE minVersion, std::span<const LONG> ids,
                   const PrefsChunkReader &chunk);

// ---- the tool-bar file ----

// TRUE when the whole file was written.
BOOL saveToolbarPrefs(const ToolbarIDList *list, CONST_STRPTR file);
// TRUE only when the file was read to its end; a TBID chunk of another size than 400 bytes is
// skipped, and the list keeps what was not read.
BOOL loadToolbarPrefs(ToolbarIDList *list, CONST_STRPTR file);
// The same with the file's bytes in memory.
BOOL saveToolbarPrefsBytes(const ToolbarIDList *list, std::vector<UBYTE> &bytes);
BOOL loadToolbarPrefsBytes(ToolbarIDList *list, std::span<const UBYTE> bytes);

// The tool-bar file a load without a name reads: "PROGDIR:quillaxTB.prefs" when it can be
// locked, else "ENV:quillaxTB.prefs" when it can be locked, else NULL.
CONST_STRPTR findToolbarPrefs();

// The layout to use from a file (NULL: the one findToolbarPrefs names). TRUE when the file's
// layout was taken; without a file, or when it cannot be read or holds an unsound list, the
// list gets the default layout and the result is FALSE.
BOOL loadToolbarLayout(CONST_STRPTR file, ToolbarIDList *list);
// The same from a file's bytes in memory.
BOOL toolbarLayoutOfBytes(std::span<const UBYTE> bytes, ToolbarIDList *list);

// ---- the settings file ----

// One field per setting, each stored in its own chunk (named beside it). The dock and TurboPrint
// fields are used by the AmigaOS 4 build only; the others neither write nor read them.
struct SettingsRecord {
    LONG infoBarPos;                   // IBO2
    LONG lineColPos;                   // CPOS
    LONG eolInfo;                      // EOLT
    LONG eolInfoPos;                   // EOLP
    LONG encodInfo;                    // ENCD
    LONG encodInfoPos;                 // ECDT
    LONG scrollDivision;               // SSID
    LONG scrollPos;                    // SPOS
    LONG recentsWidth;                 // RLEN
    LONG noBarImages;                  // TXTM
    LONG listSize;                     // LSIZ
    LONG listPos;                      // LPOS
    LONG backups;                      // BAKS
    LONG backupMinutes;                // BKTM
    LONG backupDirDefault;             // BKDD
    char backupDir[PREFS_TEXT_SIZE];   // BKDR
    LONG deleteBackups;                // BKDL
    LONG singleInstance;               // SIST
    LONG confirmQuit;                  // CQIT
    LONG fullPathTitle;                // TPAT
    LONG dropMode;                     // DRPG
    LONG autoWrap;                     // AWRP
    LONG wrapColumn;                   // 4WRC
    LONG autoSave;                     // ASAV
    LONG autoSaveMinutes;              // ASAT
    LONG amiDock;                      // ADOK
    LONG contextMenus;                 // CMEN
    LONG turboPrint;                   // TPEB
    char profilePath[PREFS_TEXT_SIZE]; // PPRF
};

inline constexpr CONST_STRPTR settingsPrefsProgDir = "PROGDIR:quillax.prefs";
inline constexpr CONST_STRPTR settingsPrefsEnv = "ENV:quillax.prefs";
inline constexpr CONST_STRPTR settingsPrefsEnvArc = "ENVARC:quillax.prefs";

// The ranges of the numeric settings.
inline constexpr LONG RECENTS_WIDTH_MIN = 10;
inline constexpr LONG RECENTS_WIDTH_MAX = 30;
inline constexpr LONG RECENTS_WIDTH_DEFAULT = 20;
inline constexpr LONG LIST_SIZE_MIN = 11;
inline constexpr LONG LIST_SIZE_MAX = 98;
inline constexpr LONG LIST_SIZE_DEFAULT = 20;
inline constexpr LONG TIMER_MINUTES_MIN = 1; // backups and autosave
inline constexpr LONG TIMER_MINUTES_MAX = 60;
inline constexpr LONG WRAP_COLUMN_MIN = 1;
inline constexpr LONG WRAP_COLUMN_MAX = 999;
inline constexpr LONG WRAP_COLUMN_DEFAULT = 79;
// TurboPrint switched on by Reset to defaults; a checkmark stores 1, which means on as well.
inline constexpr LONG TURBOPRINT_ON = 3;

inline constexpr CONST_STRPTR defaultBackupDir = "PROGDIR:backups";
inline constexpr CONST_STRPTR defaultProfilePath = "PROGDIR:profiles/default.profile";

// The values the preferences window starts from before its first load.
void fillNewSettings(SettingsRecord *record);
// The values of Reset to defaults.
void fillResetSettings(SettingsRecord *record);
// Brings every field into its range: numbers to the nearest bound, a code that names no choice
// (a position, a division, a drop mode) to its reset value, a BOOL to 0 or 1 (TurboPrint: 0, 1
// or TURBOPRINT_ON), each text to a NUL within its buffer. A loaded file may hold anything.
void clampSettings(SettingsRecord *record);

// The chunk ids of the settings file in the order the running build writes them, and the ids its
// reader takes.
std::span<const LONG> settingsChunkOrder();
std::span<const LONG> settingsChunkIds();

// TRUE when the whole file was written; a text is written up to its NUL, at most 2,047 bytes.
BOOL savePrefs(const SettingsRecord *record, CONST_STRPTR file);
// TRUE only when the file was read to its end. A file older than version 9 is refused; a LONG
// chunk of another size than 4 and a text chunk of 2,048 bytes or more are skipped; the fields
// not read keep their values. Values are stored as found: clampSettings makes them usable.
BOOL loadPrefs(SettingsRecord *record, CONST_STRPTR file);
// The same with the file's bytes in memory.
BOOL savePrefsBytes(const SettingsRecord *record, std::vector<UBYTE> &bytes);
BOOL loadPrefsBytes(SettingsRecord *record, std::span<const UBYTE> bytes);

// ---- the SmartCut profile files ----

inline constexpr int SMARTCUT_KEYS = 12;
inline constexpr CONST_STRPTR profilesDrawer = "PROGDIR:profiles";

// The snippets of F1 to F12.
struct ProfileRecord {
    char snippet[SMARTCUT_KEYS][PREFS_TEXT_SIZE];
};

// The chunk ids of F1 to F12: SCF1 .. SCF9, SCFA, SCFB, SCFC.
LONG profileChunkID(int key);

// TRUE when the whole file was written; each snippet up to its NUL, at most 2,047 bytes.
BOOL saveProfiles(const ProfileRecord *record, CONST_STRPTR file);
// TRUE only when the file was read to its end; a header version of 0 is refused. A snippet chunk of
// 2,048 bytes or more is skipped; the snippets not read keep their text.
BOOL loadProfiles(ProfileRecord *record, CONST_STRPTR file);
// The same with the file's bytes in memory.
BOOL saveProfilesBytes(const ProfileRecord *record, std::vector<UBYTE> &bytes);
BOOL loadProfilesBytes(ProfileRecord *record, std::span<const UBYTE> bytes);
