// The program's settings files: IFF FORM PREF files with a PRHD header chunk (version, type,
// flags) and then one property chunk per setting. The tool-bar file "quillaxTB.prefs" holds one
// TBID chunk, the 400 bytes of a ToolbarIDList.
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

inline constexpr LONG ID_PREF = MAKE_ID('P', 'R', 'E', 'F');
inline constexpr LONG ID_PRHD = MAKE_ID('P', 'R', 'H', 'D');
inline constexpr LONG ID_TBID = MAKE_ID('T', 'B', 'I', 'D');

inline constexpr LONG PRHD_SIZE = 6;
inline constexpr UBYTE TOOLBAR_PREFS_VERSION = 1;
inline constexpr LONG TBID_SIZE = static_cast<LONG>(sizeof(ToolbarIDList));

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

// Writes a settings file: FORM PREF, PRHD with the version, then what `chunks` writes (FALSE from
// it stops the save). The file is replaced only by a complete file; a failed save leaves the old
// one as it was. FALSE for a NULL name or any failure (IoErr tells why when the write failed).
BOOL writePrefsFile(CONST_STRPTR file, UBYTE version, const std::function<BOOL(IFFHandle *)> &chunks);

// Reads a settings file: the first chunk must be PRHD of 6 bytes with a version of at least
// minVersion; then `chunk` is called for each chunk of type PREF whose id is among `ids`, with
// the handle positioned at its data; FALSE from it ends the read with FALSE. TRUE only when the
// file was read to its end.
BOOL readPrefsFile(CONST_STRPTR file, UBYTE minVersion, std::span<const LONG> ids,
                   const std::function<BOOL(IFFHandle *, const ContextNode &)> &chunk);

// ---- the tool-bar file ----

// TRUE when the whole file was written.
BOOL saveToolbarPrefs(const ToolbarIDList *list, CONST_STRPTR file);
// TRUE only when the file was read to its end; a TBID chunk of another size than 400 bytes is
// skipped, and the list keeps what was not read.
BOOL loadToolbarPrefs(ToolbarIDList *list, CONST_STRPTR file);

// The tool-bar file a load without a name reads: "PROGDIR:quillaxTB.prefs" when it can be
// locked, else "ENV:quillaxTB.prefs" when it can be locked, else NULL.
CONST_STRPTR findToolbarPrefs();

// The layout to use from a file (NULL: the one findToolbarPrefs names). TRUE when the file's
// layout was taken; without a file, or when it cannot be read or holds an unsound list, the
// list gets the default layout and the result is FALSE.
BOOL loadToolbarLayout(CONST_STRPTR file, ToolbarIDList *list);
