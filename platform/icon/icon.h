// Icons and tool types, kept in a text sidecar "NAME.info" beside the object:
//
//   QUILLAX-ICON 1
//   TYPE WBPROJECT
//   TOOL <default tool, may be empty>
//   TT <tool type>            (one line per tool type, in order)
//
// Lines end with LF (a CR before it is dropped). A sidecar that does not start with the magic
// line, or breaks any rule, is foreign or damaged: reading it gives NULL with IoErr, never more.
#pragma once

#include "exec/types.h"
#include "utility/tagitem.h"

#include <cstddef>
#include <span>
#include <string>

inline constexpr UBYTE WBDISK = 1;
inline constexpr UBYTE WBDRAWER = 2;
inline constexpr UBYTE WBTOOL = 3;
inline constexpr UBYTE WBPROJECT = 4;
inline constexpr UBYTE WBGARBAGE = 5;

inline constexpr LONG NO_ICON_POSITION = static_cast<LONG>(0x80000000);

struct DiskObject {
    UBYTE do_Type = WBPROJECT;
    STRPTR do_DefaultTool = nullptr;
    STRPTR *do_ToolTypes = nullptr; // NULL-ended; the program may point it at an array of its own
    LONG do_CurrentX = NO_ICON_POSITION;
    LONG do_CurrentY = NO_ICON_POSITION;
    LONG do_StackSize = 0;
};

// ---- tags ----
inline constexpr Tag ICONA_Dummy = 0x8F420900;
inline constexpr Tag ICONA_ErrorCode = ICONA_Dummy + 1;             // LONG *: 0 or the IoErr number
inline constexpr Tag ICONGETA_GetDefaultType = ICONA_Dummy + 2;     // type of the default icon to give
inline constexpr Tag ICONGETA_FailIfUnavailable = ICONA_Dummy + 3;  // default TRUE
inline constexpr Tag ICONPUTA_NotifyWorkbench = ICONA_Dummy + 4;    // accepted, nothing to notify here
inline constexpr Tag ICONPUTA_OnlyUpdatePosition = ICONA_Dummy + 5; // accepted; the whole icon is written
inline constexpr Tag ICONDUPA_DuplicateToolTypes = 0x80009052;      // duplicates always copy everything

// The icon of an object ("NAME" reads "NAME.info"); NULL with IoErr when there is none or it
// is unreadable.
DiskObject *GetDiskObject(CONST_STRPTR name);
// As GetDiskObject, else a default icon for the kind of object (drawer, tool or project).
DiskObject *GetDiskObjectNew(CONST_STRPTR name);
DiskObject *GetDefDiskObject(LONG type);
// Writes "NAME.info" with the safe write; FALSE with IoErr on failure.
BOOL PutDiskObject(CONST_STRPTR name, const DiskObject *icon);
BOOL DeleteDiskObject(CONST_STRPTR name);
DiskObject *DupDiskObjectA(const DiskObject *icon, const TagItem *tags);
void FreeDiskObject(DiskObject *icon);
ULONG DiskObjectsInUse(); // icons got and not yet freed (tests)

DiskObject *GetIconTagList(CONST_STRPTR name, const TagItem *tags);
BOOL PutIconTagList(CONST_STRPTR name, const DiskObject *icon, const TagItem *tags);
template <class... A> DiskObject *GetIconTags(CONST_STRPTR name, A... tagPairs)
{
    auto t = tags(tagPairs...);
    return GetIconTagList(name, t);
}
template <class... A> BOOL PutIconTags(CONST_STRPTR name, const DiskObject *icon, A... tagPairs)
{
    auto t = tags(tagPairs...);
    return PutIconTagList(name, icon, t);
}

// The value of a tool type: "NAME=value" gives "value", a bare "NAME" gives "". Names compare
// without regard to case, up to '='. NULL when absent.
STRPTR FindToolType(CONST_STRPTR const *toolTypes, CONST_STRPTR typeName);
// TRUE when value is one of the '|'-separated alternatives of typeString (case ignored).
BOOL MatchToolValue(CONST_STRPTR typeString, CONST_STRPTR value);

// The sidecar format itself, for the readers and writers above and for tests.
DiskObject *parseDiskObject(std::span<const std::byte> bytes);   // NULL with IoErr when invalid
bool formatDiskObject(const DiskObject *icon, std::string &out); // false (IoErr) when unwritable
