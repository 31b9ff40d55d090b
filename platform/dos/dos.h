// Files, locks, paths, assigns and the safe write of a user's file.
//
// Names are bytes. Only "PROGDIR:", "ENV:", "ENVARC:", "T:" and "RAM:" at the start of a name are
// logical (matched without regard to case); every other name is a POSIX path, and a ':' anywhere
// else is an ordinary character. Relative names are taken from the calling task's current
// directory (CurrentDir), else the process's working directory. Every failure sets IoErr.
#pragma once

#include "exec/errors.h"
#include "exec/exec.h"
#include "exec/types.h"
#include "utility/tagitem.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// ---- access modes ----
inline constexpr LONG MODE_READWRITE = 1004; // open or create, never truncate
inline constexpr LONG MODE_OLDFILE = 1005;   // an existing file, reading (and writing where allowed)
inline constexpr LONG MODE_NEWFILE = 1006;   // created or emptied

inline constexpr LONG SHARED_LOCK = -2;
inline constexpr LONG ACCESS_READ = SHARED_LOCK;
inline constexpr LONG EXCLUSIVE_LOCK = -1;
inline constexpr LONG ACCESS_WRITE = EXCLUSIVE_LOCK;

inline constexpr LONG OFFSET_BEGINNING = -1;
inline constexpr LONG OFFSET_CURRENT = 0;
inline constexpr LONG OFFSET_END = 1;

// ---- protection bits ----
// The owner's read/write/execute/delete bits are set when the action is NOT allowed; the group
// and other bits are set when it is allowed.
inline constexpr LONG FIBF_DELETE = 1 << 0;
inline constexpr LONG FIBF_EXECUTE = 1 << 1;
inline constexpr LONG FIBF_WRITE = 1 << 2;
inline constexpr LONG FIBF_READ = 1 << 3;
inline constexpr LONG FIBF_GRP_DELETE = 1 << 8;
inline constexpr LONG FIBF_GRP_EXECUTE = 1 << 9;
inline constexpr LONG FIBF_GRP_WRITE = 1 << 10;
inline constexpr LONG FIBF_GRP_READ = 1 << 11;
inline constexpr LONG FIBF_OTR_DELETE = 1 << 12;
inline constexpr LONG FIBF_OTR_EXECUTE = 1 << 13;
inline constexpr LONG FIBF_OTR_WRITE = 1 << 14;
inline constexpr LONG FIBF_OTR_READ = 1 << 15;

// Directory entry types: above 0 a drawer, below 0 a file.
inline constexpr LONG ST_ROOT = 1;
inline constexpr LONG ST_USERDIR = 2;
inline constexpr LONG ST_SOFTLINK = 3;
inline constexpr LONG ST_FILE = -3;
inline constexpr LONG ST_PIPEFILE = -5; // a FIFO, a device or a socket: not a plain file

// Days since 1 January 1978, minutes since midnight, ticks (1/50 s) in the minute; local time.
struct DateStamp {
    LONG ds_Days = 0;
    LONG ds_Minute = 0;
    LONG ds_Tick = 0;
};
inline constexpr LONG TICKS_PER_SECOND = 50;
DateStamp *DateStamp(struct DateStamp *ds); // now
struct DateStamp dateStampFromTime(std::int64_t unixSeconds, long nanoseconds);

// ---- dates as text ----
inline constexpr UBYTE FORMAT_DOS = 0; // dd-mmm-yy
inline constexpr UBYTE FORMAT_INT = 1; // yy-mm-dd
inline constexpr UBYTE FORMAT_USA = 2; // mm-dd-yy
inline constexpr UBYTE FORMAT_CDN = 3; // dd-mm-yy
inline constexpr UBYTE FORMAT_DEF = 4; // the locale's own date and time formats (LC_TIME)
inline constexpr UBYTE DTF_SUBST = 1;  // "Today", "Yesterday", ... (not given here: always the date)
inline constexpr UBYTE DTF_FUTURE = 2;

struct DateTime {
    struct DateStamp dat_Stamp;
    UBYTE dat_Format = FORMAT_DEF;
    UBYTE dat_Flags = 0;
};
// What DateToStr gives. Strings, not fixed buffers: a locale's date may be longer than any
// buffer a caller would guess.
struct DateStrings {
    std::string day, date, time;
};
// The stamp as text in the format asked for; FORMAT_DEF takes the LC_TIME locale of the
// environment at the moment of the call (LC_ALL, LC_TIME, LANG), "C" when it cannot be had.
// DOSFALSE for an unknown format or a stamp out of range.
LONG DateToStr(const DateTime *dt, DateStrings *out);

struct FileInfoBlock {
    LONG fib_DirEntryType = 0;
    LONG fib_EntryType = 0;
    char fib_FileName[256] = {};
    LONG fib_Protection = 0;
    std::int64_t fib_Size = 0;
    std::int64_t fib_NumBlocks = 0;
    struct DateStamp fib_Date;
    char fib_Comment[4] = {};
    ULONG fib_OwnerUID = 0;
    ULONG fib_OwnerGID = 0;
};

// Protection bits from a POSIX mode and back (SetProtection keeps the set-id and sticky bits).
LONG protectionFromMode(unsigned mode);
unsigned modeFromProtection(LONG protection);

// ---- DOS objects ----
inline constexpr ULONG DOS_FIB = 1;
inline constexpr ULONG DOS_EXALLCONTROL = 2;
inline constexpr ULONG DOS_RDARGS = 3;
APTR AllocDosObject(ULONG type, const TagItem *tags);
APTR AllocDosObjectTagList(ULONG type, const TagItem *tags);
void FreeDosObject(ULONG type, APTR object);

// ---- locks and drawers ----
BPTR Lock(CONST_STRPTR name, LONG mode);
void UnLock(BPTR lock);
// Sleeps for so many ticks (fiftieths of a second); the main task's windows keep redrawing.
void Delay(LONG ticks);
BPTR DupLock(BPTR lock);
BPTR ParentDir(BPTR lock);     // 0 for the root (IoErr 0)
LONG SameLock(BPTR a, BPTR b); // LOCK_SAME or LOCK_DIFFERENT
inline constexpr LONG LOCK_SAME = 0;
inline constexpr LONG LOCK_DIFFERENT = -1;
LONG Examine(BPTR lock, FileInfoBlock *fib);
// After Examine of a drawer, each call fills the next entry; DOSFALSE with
// ERROR_NO_MORE_ENTRIES at the end.
LONG ExNext(BPTR lock, FileInfoBlock *fib);
// The absolute name of the locked object; DOSFALSE with ERROR_LINE_TOO_LONG when it does not fit.
LONG NameFromLock(BPTR lock, STRPTR buffer, LONG length);
BPTR CurrentDir(BPTR lock);         // per task; returns the previous one (0: the process's directory)
BPTR CreateDir(CONST_STRPTR name);  // an exclusive lock on the new drawer
LONG DeleteFile(CONST_STRPTR name); // a file or an empty drawer
LONG Rename(CONST_STRPTR oldName, CONST_STRPTR newName); // never replaces an existing object
LONG SetProtection(CONST_STRPTR name, LONG protection);

// ---- reading a drawer in batches ----
inline constexpr LONG ED_NAME = 1;
inline constexpr LONG ED_TYPE = 2;
inline constexpr LONG ED_SIZE = 3;
inline constexpr LONG ED_PROTECTION = 4;
inline constexpr LONG ED_DATE = 5;

struct ExAllData {
    ExAllData *ed_Next;
    STRPTR ed_Name;
    LONG ed_Type;
    ULONG ed_Size;
    ULONG ed_Prot;
    ULONG ed_Days;
    ULONG ed_Mins;
    ULONG ed_Ticks;
};

struct ExAllState;
struct ExAllControl {
    ULONG eac_Entries = 0; // entries in the last batch
    IPTR eac_LastKey = 0;  // 0 starts a scan
    ExAllState *eac_State = nullptr;
};

// Fills the buffer with the next entries (the records are chained by ed_Next). Returns DOSTRUE
// while more remain; DOSFALSE at the end (IoErr ERROR_NO_MORE_ENTRIES) or on an error.
LONG ExAll(BPTR lock, ExAllData *buffer, LONG size, LONG type, ExAllControl *control);
void ExAllEnd(BPTR lock, ExAllData *buffer, LONG size, LONG type, ExAllControl *control);

// ---- files ----
BPTR Open(CONST_STRPTR name, LONG mode);
LONG Close(BPTR file);                                 // DOSFALSE when the final write failed
LONG Read(BPTR file, APTR buffer, LONG length);        // bytes, 0 at the end, -1 on error
LONG Write(BPTR file, CONST_APTR buffer, LONG length); // bytes, -1 on error
LONG Seek(BPTR file, LONG position, LONG mode);        // the previous position, -1 on error
LONG Flush(BPTR file);
LONG FPuts(BPTR file, CONST_STRPTR text);             // 0 on success, -1 on error
STRPTR FGets(BPTR file, STRPTR buffer, ULONG length); // a line with its LF; NULL at the end
LONG PutStr(CONST_STRPTR text);                       // to Output()

// The task's standard streams; by default the process's stdin and stdout. Select* return the
// previous handle; the caller keeps ownership of the ones it selects.
BPTR Input();
BPTR Output();
BPTR SelectInput(BPTR file);
BPTR SelectOutput(BPTR file);

// The kinds of user file the safe write knows.
enum class SafeWriteKind {
    Document, // written with the target's mode minus the execute bits
    Other     // settings, tool bars, profiles, recents, backups, icons: the mode is kept
};

// One state of a file on disk: its identity (device and inode), size and modification time
// to the nanosecond. Another program's write, or a rename over the name, gives another stamp.
struct FileStamp {
    bool exists = false;
    std::uint64_t device = 0, inode = 0;
    std::int64_t size = 0, seconds = 0, nanoseconds = 0;
    bool operator==(const FileStamp &) const = default;
};

// The stamp of the file a name stands for now (links followed); exists is false when there
// is no such file or it cannot be examined.
FileStamp StampFile(CONST_STRPTR dosName);

// Writes a user's file so that a failure leaves the old one as it was: the link's target is
// written, an existing target we may not write gives ERROR_WRITE_PROTECTED and one that is no
// plain file (a FIFO, a device) ERROR_OBJECT_WRONG_TYPE. The new content goes to a temporary
// file ".NAME.quillax-XXXXXX" beside the target that is renamed over it; ones that a killed
// save of the same target left behind are removed first. In place when the drawer is not
// writable or the file has other hard links, with the room reserved (or the part beyond the
// old end written) before any old byte changes. Returns 0 or the IoErr number (also set).
// `written`, when given, receives the stamp of the file as this write left it.
LONG WriteFileSafely(CONST_STRPTR dosName, std::span<const std::byte> content, SafeWriteKind kind,
                     FileStamp *written = nullptr);

// The same for a file that must not exist yet: the complete file appears under the name at once,
// or, when the name is taken (also by a write that got there first), nothing is written and the
// result is ERROR_OBJECT_EXISTS.
LONG WriteNewFileSafely(CONST_STRPTR dosName, std::span<const std::byte> content);

// True for a plain file; a symbolic link (whatever it points to), a drawer or a device is not.
bool IsPlainFile(CONST_STRPTR dosName);

// Removes from a drawer the temporary files of writes that were killed (no write holds them),
// for the targets whose names `targetAccepted` takes. Returns how many targets were looked at.
LONG RemoveStaleTemporariesIn(CONST_STRPTR drawer,
                              const std::function<bool(std::string_view)> &targetAccepted);

// Opens a file whose content is collected in memory and written with WriteFileSafely when it
// is closed; Close then returns DOSFALSE with IoErr on a failed write. The write-protection
// check happens here already, so a protected target fails to open with ERROR_WRITE_PROTECTED.
BPTR OpenSafely(CONST_STRPTR name, SafeWriteKind kind);

// Outside files (settings, catalogs, icons, lists) are read only when they are plain files: a
// FIFO, a device or a socket gives 0 with ERROR_OBJECT_WRONG_TYPE, without waiting on it.
BPTR OpenRegularFile(CONST_STRPTR name);
// The whole content of such a file when it holds at most limit bytes; nullopt with IoErr set
// (ERROR_OBJECT_NOT_FOUND, ERROR_OBJECT_WRONG_TYPE, ERROR_BUFFER_OVERFLOW when larger).
std::optional<std::string> ReadRegularFile(CONST_STRPTR name, std::size_t limit);

// ---- names ----
LONG AddPart(STRPTR dirName, CONST_STRPTR fileName, ULONG size); // refuses what does not fit
STRPTR FilePart(CONST_STRPTR path);
STRPTR PathPart(CONST_STRPTR path);

// ---- errors ----
// Writes "header: text" (or the text alone) into the buffer, cut to fit; returns its length.
LONG Fault(LONG code, CONST_STRPTR header, STRPTR buffer, LONG length);
// Prints the same with a line end to Output(); DOSTRUE when printed.
LONG PrintFault(LONG code, CONST_STRPTR header);
// The text alone, "" for 0; unknown numbers get "Error <n>".
std::string faultText(LONG code);
// errno to IoErr; forWrite picks ERROR_WRITE_PROTECTED over ERROR_READ_PROTECTED for EACCES.
LONG ioErrFromErrno(int err, bool forWrite);

// ---- assigns ----
// The POSIX path a DOS name stands for (absolute, not resolved further). nullopt with IoErr set
// when an assign cannot be made ready or the name is empty.
std::optional<std::string> dosPathToPosix(std::string_view dosName);
// The directory each assign stands for (created where the assign owns it); nullopt with IoErr.
std::optional<std::string> assignDirectory(std::string_view assign); // "PROGDIR", "ENV", ...
// The program's drawer, when QUILLAX_PROGDIR is not set (else the directory of the executable).
void SetProgDir(CONST_STRPTR path);

// ---- the process's command line (what ReadArgs reads without a source of its own) ----
void SetArgStr(std::string_view line);
std::string GetArgStr();
