// Locks, drawers, protection bits, dates and the batch reading of a drawer.
#include "dos/dos.h"
#include "dos/dosinternal.h"
#include "dos/rdargs.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

using namespace dosimpl;

// Tracks which file system objects are in use in this process, and builds locks, folder listings
// and file details on that. Claims are keyed by device and inode, so two names for one file meet
// in the same entry. Lock resolves the name with lockPath, and lockAbsolute claims the object
// until UnLock. Examine takes a sorted snapshot of names that ExNext walks; ExAll returns such a
// snapshot in batches and keeps its place in the control object between calls. A mutex guards the
// table, while the current directory is kept per thread.
struct ExAllState {
    std::vector<std::string> names;
    std::size_t next = 0;
};

namespace
{

// Holds either one exclusive claim or a number of shared ones. An entry with neither is erased, so
// being in the table means being in use.
struct Claims {
    int shared = 0;
    bool exclusive = false;
};

std::mutex gTableMutex;
std::map<ObjectId, Claims> gTable;

thread_local BPTR tCurrentDir = 0;

ObjectId idOf(const struct stat &st)
{
    return ObjectId{st.st_dev, st.st_ino};
}

// An empty result is no sign of failure; the caller must look at *err, which is 0 for a folder
// that is merely empty.
std::vector<std::string> readDirectory(const std::string &path, int *err)
{
    std::vector<std::string> names;
    DIR *d = ::opendir(path.c_str());
    if (!d) {
        *err = errno;
        return names;
    }
    while (dirent *e = ::readdir(d)) {
        std::string_view n = e->d_name;
        if (n != "." && n != "..")
            names.emplace_back(n);
    }
    ::closedir(d);
    // readdir promises no order; sorting makes listings repeatable.
    std::sort(names.begin(), names.end());
    *err = 0;
    return names;
}

// Days from 1 January 1970 for a civil date (proleptic Gregorian).
long daysFromCivil(long y, unsigned m, unsigned d)
{
    // The year is counted from March, which puts the leap day last; January and February belong to
    // the year before.
    y -= m <= 2;
    // An era is 400 years, or 146097 days. Taking 399 off a negative year makes the division round
    // down instead of towards zero.
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year from 1 March: that day gives 0 and 1 January gives 306. For 1 January 1970
    // the year is 1969, so era 4, year 369 of it and day 135080; 4 * 146097 + 135080 - 719468 is
    // 0.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long>(doe) - 719468;
}

} // namespace

namespace dosimpl
{

// No owner is recorded, so a second exclusive claim fails even when it comes from the same thread.
// On failure IoErr is already set.
bool claim(const ObjectId &id, LONG access)
{
    std::lock_guard<std::mutex> g(gTableMutex);
    Claims &c = gTable[id];
    bool conflict = access == EXCLUSIVE_LOCK ? (c.exclusive || c.shared > 0) : c.exclusive;
    if (conflict) {
        if (!c.exclusive && c.shared == 0)
            gTable.erase(id);
        SetIoErr(ERROR_OBJECT_IN_USE);
        return false;
    }
    if (access == EXCLUSIVE_LOCK)
        c.exclusive = true;
    else
        ++c.shared;
    return true;
}

// Must be given the access that was claimed, since that chooses which count goes down. An unknown
// id is ignored.
void release(const ObjectId &id, LONG access)
{
    std::lock_guard<std::mutex> g(gTableMutex);
    auto it = gTable.find(id);
    if (it == gTable.end())
        return;
    if (access == EXCLUSIVE_LOCK)
        it->second.exclusive = false;
    else if (it->second.shared > 0)
        --it->second.shared;
    if (!it->second.exclusive && it->second.shared == 0)
        gTable.erase(it);
}

// A shared claim counts as much as an exclusive one.
bool inUse(const ObjectId &id)
{
    std::lock_guard<std::mutex> g(gTableMutex);
    return gTable.count(id) != 0;
}

// Gives a path without empty or "." parts: "/a//b/." becomes "/a/b". The object need not exist
// unless the name holds a "..".
std::optional<std::string> lockPath(std::string_view dosName)
{
    auto posix = dosPathToPosix(dosName);
    if (!posix)
        return std::nullopt;
    std::vector<std::string_view> parts;
    bool dotdot = false;
    std::string_view p = *posix;
    std::size_t i = 0;
    // The bound includes the end of the string, so the piece after the last slash is handled too.
    while (i <= p.size()) {
        std::size_t j = p.find('/', i);
        if (j == std::string_view::npos)
            j = p.size();
        std::string_view part = p.substr(i, j - i);
        if (part == "..")
            dotdot = true;
        if (!part.empty() && part != ".")
            parts.push_back(part);
        i = j + 1;
    }
    if (dotdot) {
        // A ".." cannot be removed as text, because the folder before it may be a link that leads
        // elsewhere. realpath asks the file system instead, and fails if the path does not exist.
        char *real = ::realpath(posix->c_str(), nullptr);
        if (!real) {
            failErrno(errno, false);
            return std::nullopt;
        }
        std::string r(real);
        std::free(real);
        return r;
    }
    std::string out;
    for (auto part : parts) {
        out += '/';
        out += part;
    }
    return out.empty() ? std::string("/") : out;
}

// Empty when the thread has no current directory.
std::string currentDirPath()
{
    FileLock *l = lockOf(tCurrentDir);
    return l ? l->path : std::string();
}

// "/a/b" gives "/a", "/a" gives "/", and a path without a slash gives an empty string.
std::string parentOf(const std::string &absPath)
{
    std::size_t slash = absPath.rfind('/');
    if (slash == std::string::npos)
        return {};
    if (slash == 0)
        return "/";
    return absPath.substr(0, slash);
}

// The root is its own base name, which is how fillFib recognises it.
std::string baseOf(const std::string &absPath)
{
    if (absPath == "/")
        return "/";
    std::size_t slash = absPath.rfind('/');
    return slash == std::string::npos ? absPath : absPath.substr(slash + 1);
}

void fillFib(FileInfoBlock *fib, const std::string &name, const struct stat &st)
{
    *fib = FileInfoBlock{};
    // A longer name is cut to fit, with one byte left for the final zero.
    std::size_t n = std::min(name.size(), sizeof fib->fib_FileName - 1);
    std::memcpy(fib->fib_FileName, name.data(), n);
    fib->fib_FileName[n] = '\0';
    // No folder entry can be named "/", so that name can only mean the root. Whatever is neither
    // folder nor plain file is reported as ST_PIPEFILE.
    LONG type = S_ISDIR(st.st_mode)   ? (name == "/" ? ST_ROOT : ST_USERDIR)
                : S_ISREG(st.st_mode) ? ST_FILE
                                      : ST_PIPEFILE;
    fib->fib_DirEntryType = fib->fib_EntryType = type;
    fib->fib_Protection = protectionFromMode(st.st_mode);
    fib->fib_Size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::int64_t>(st.st_size);
    fib->fib_NumBlocks = static_cast<std::int64_t>(st.st_blocks);
    fib->fib_Date = dateStampFromTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    fib->fib_OwnerUID = st.st_uid;
    fib->fib_OwnerGID = st.st_gid;
}

} // namespace dosimpl

// ---- protection and dates ----

LONG protectionFromMode(unsigned mode)
{
    // The owner's bits are inverted, set meaning denied, while those for group and others mean
    // allowed. Mode 0644 gives FIBF_EXECUTE, FIBF_GRP_READ and FIBF_OTR_READ. A file mode has no
    // delete bit, so delete follows write.
    LONG p = 0;
    if (!(mode & S_IRUSR))
        p |= FIBF_READ;
    if (!(mode & S_IWUSR))
        p |= FIBF_WRITE | FIBF_DELETE;
    if (!(mode & S_IXUSR))
        p |= FIBF_EXECUTE;
    if (mode & S_IRGRP)
        p |= FIBF_GRP_READ;
    if (mode & S_IWGRP)
        p |= FIBF_GRP_WRITE | FIBF_GRP_DELETE;
    if (mode & S_IXGRP)
        p |= FIBF_GRP_EXECUTE;
    if (mode & S_IROTH)
        p |= FIBF_OTR_READ;
    if (mode & S_IWOTH)
        p |= FIBF_OTR_WRITE | FIBF_OTR_DELETE;
    if (mode & S_IXOTH)
        p |= FIBF_OTR_EXECUTE;
    return p;
}

// The reverse of protectionFromMode, with the delete bits ignored: 0 gives 0700, all for the owner
// and nothing for the rest.
unsigned modeFromProtection(LONG p)
{
    unsigned m = 0;
    if (!(p & FIBF_READ))
        m |= S_IRUSR;
    if (!(p & FIBF_WRITE))
        m |= S_IWUSR;
    if (!(p & FIBF_EXECUTE))
        m |= S_IXUSR;
    if (p & FIBF_GRP_READ)
        m |= S_IRGRP;
    if (p & FIBF_GRP_WRITE)
        m |= S_IWGRP;
    if (p & FIBF_GRP_EXECUTE)
        m |= S_IXGRP;
    if (p & FIBF_OTR_READ)
        m |= S_IROTH;
    if (p & FIBF_OTR_WRITE)
        m |= S_IWOTH;
    if (p & FIBF_OTR_EXECUTE)
        m |= S_IXOTH;
    return m;
}

struct DateStamp dateStampFromTime(std::int64_t unixSeconds, long nanoseconds)
{
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    struct DateStamp ds;
    // Days since 1 January 1978 in local time, so 2 January 1978 gives 1. tm_year counts from 1900
    // and tm_mon from 0.
    ds.ds_Days = static_cast<LONG>(daysFromCivil(tm.tm_year + 1900L, static_cast<unsigned>(tm.tm_mon + 1),
                                                 static_cast<unsigned>(tm.tm_mday)) -
                                   daysFromCivil(1978, 1, 1));
    ds.ds_Minute = tm.tm_hour * 60 + tm.tm_min;
    // A leap second arrives as 60 and is held at 59, so the ticks stay within the minute.
    ds.ds_Tick = std::min(tm.tm_sec, 59) * TICKS_PER_SECOND +
                 static_cast<LONG>(nanoseconds / (1000000000L / TICKS_PER_SECOND));
    return ds;
}

struct DateStamp *DateStamp(struct DateStamp *ds)
{
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Null is allowed and simply returned.
    if (ds)
        *ds = dateStampFromTime(now.tv_sec, now.tv_nsec);
    return ds;
}

// ---- DOS objects ----

APTR AllocDosObject(ULONG type, const TagItem *)
{
    // The object must go back through FreeDosObject with the same type, which decides what is
    // deleted there.
    switch (type) {
    case DOS_FIB:
        return new FileInfoBlock{};
    case DOS_EXALLCONTROL:
        return new ExAllControl{};
    case DOS_RDARGS:
        return new RDArgs{};
    default:
        SetIoErr(ERROR_BAD_NUMBER);
        return nullptr;
    }
}

APTR AllocDosObjectTagList(ULONG type, const TagItem *tags)
{
    return AllocDosObject(type, tags);
}

void FreeDosObject(ULONG type, APTR object)
{
    if (!object)
        return;
    switch (type) {
    case DOS_FIB:
        delete static_cast<FileInfoBlock *>(object);
        break;
    case DOS_EXALLCONTROL: {
        auto *c = static_cast<ExAllControl *>(object);
        // A listing that was not read to its end still has its names here.
        delete c->eac_State;
        delete c;
        break;
    }
    case DOS_RDARGS: {
        auto *r = static_cast<RDArgs *>(object);
        freeArgsStore(r);
        delete r;
        break;
    }
    default:
        break;
    }
}

// ---- locks ----

static BPTR lockAbsolute(const std::string &path, LONG mode)
{
    // stat follows links, so locking a link claims its target.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        failErrno(errno, false);
        return 0;
    }
    // Any mode but EXCLUSIVE_LOCK counts as shared.
    LONG access = mode == EXCLUSIVE_LOCK ? EXCLUSIVE_LOCK : SHARED_LOCK;
    ObjectId id = idOf(st);
    if (!claim(id, access))
        return 0;
    auto *l = new FileLock;
    l->path = path;
    l->id = id;
    l->access = access;
    return reinterpret_cast<BPTR>(l);
}

BPTR Lock(CONST_STRPTR name, LONG mode)
{
    if (!name) {
        SetIoErr(ERROR_OBJECT_NOT_FOUND);
        return 0;
    }
    auto path = lockPath(name);
    if (!path)
        return 0;
    return lockAbsolute(*path, mode);
}

// A null lock is ignored.
void UnLock(BPTR lock)
{
    FileLock *l = lockOf(lock);
    if (!l)
        return;
    if (tCurrentDir == lock)
        tCurrentDir = 0; // the caller gave its current directory away
    release(l->id, l->access);
    delete l;
}

BPTR DupLock(BPTR lock)
{
    FileLock *l = lockOf(lock);
    if (!l) {
        SetIoErr(ERROR_INVALID_LOCK);
        return 0;
    }
    // The copy would be a second claim on an object that admits only one.
    if (l->access == EXCLUSIVE_LOCK) {
        SetIoErr(ERROR_OBJECT_IN_USE);
        return 0;
    }
    // The path is looked up again and claimed once more, so the copy needs its own UnLock.
    return lockAbsolute(l->path, SHARED_LOCK);
}

BPTR ParentDir(BPTR lock)
{
    FileLock *l = lockOf(lock);
    if (!l) {
        SetIoErr(ERROR_INVALID_LOCK);
        return 0;
    }
    if (l->path == "/") {
        // Returning 0 with IoErr 0 tells the root, which has no parent, from a failure.
        SetIoErr(0);
        return 0;
    }
    return lockAbsolute(parentOf(l->path), SHARED_LOCK);
}

LONG SameLock(BPTR a, BPTR b)
{
    FileLock *x = lockOf(a), *y = lockOf(b);
    // Compares the objects, not the paths, so two names for one file match. A null lock matches
    // nothing, not even another null.
    if (x && y && !(x->id < y->id) && !(y->id < x->id))
        return LOCK_SAME;
    return LOCK_DIFFERENT;
}

LONG Examine(BPTR lock, FileInfoBlock *fib)
{
    FileLock *l = lockOf(lock);
    if (!l || !fib) {
        SetIoErr(ERROR_INVALID_LOCK);
        return DOSFALSE;
    }
    struct stat st;
    if (::stat(l->path.c_str(), &st) != 0) {
        failErrno(errno, false);
        return DOSFALSE;
    }
    fillFib(fib, baseOf(l->path), st);
    // Each Examine starts the listing again, with a fresh snapshot for ExNext.
    l->entries.clear();
    l->next = 0;
    l->examined = false;
    if (S_ISDIR(st.st_mode)) {
        int err = 0;
        l->entries = readDirectory(l->path, &err);
        // A folder that cannot be read still succeeds here; ExNext then tries again and reports
        // the error.
        l->examined = err == 0;
    }
    return DOSTRUE;
}

LONG ExNext(BPTR lock, FileInfoBlock *fib)
{
    FileLock *l = lockOf(lock);
    if (!l || !fib) {
        SetIoErr(ERROR_INVALID_LOCK);
        return DOSFALSE;
    }
    // Reached without a usable snapshot from Examine; for a plain file, reading it as a folder
    // fails with an error.
    if (!l->examined) {
        int err = 0;
        l->entries = readDirectory(l->path, &err);
        if (err) {
            failErrno(err, false);
            return DOSFALSE;
        }
        l->examined = true;
        l->next = 0;
    }
    while (l->next < l->entries.size()) {
        const std::string &name = l->entries[l->next++];
        std::string full = l->path == "/" ? "/" + name : l->path + "/" + name;
        struct stat st;
        // A link whose target is missing fails stat but not lstat, and is still listed.
        if (::stat(full.c_str(), &st) != 0 && ::lstat(full.c_str(), &st) != 0)
            continue; // gone since the snapshot
        fillFib(fib, name, st);
        return DOSTRUE;
    }
    SetIoErr(ERROR_NO_MORE_ENTRIES);
    return DOSFALSE;
}

LONG NameFromLock(BPTR lock, STRPTR buffer, LONG length)
{
    FileLock *l = lockOf(lock);
    if (!l || !buffer) {
        SetIoErr(ERROR_INVALID_LOCK);
        return DOSFALSE;
    }
    // The final zero needs room as well: "/tmp/a" has 6 characters and needs a length of 7. A path
    // that does not fit is refused, not cut.
    if (length <= 0 || l->path.size() + 1 > static_cast<std::size_t>(length)) {
        SetIoErr(ERROR_LINE_TOO_LONG);
        return DOSFALSE;
    }
    std::memcpy(buffer, l->path.c_str(), l->path.size() + 1);
    return DOSTRUE;
}

// Neither lock is copied or freed. The caller keeps ownership of both, and the new one must stay
// locked while it is current.
BPTR CurrentDir(BPTR lock)
{
    BPTR old = tCurrentDir;
    tCurrentDir = lock;
    return old;
}

BPTR CreateDir(CONST_STRPTR name)
{
    auto path = name ? lockPath(name) : std::nullopt;
    if (!path) {
        if (!name)
            SetIoErr(ERROR_OBJECT_NOT_FOUND);
        return 0;
    }
    if (::mkdir(path->c_str(), 0777) != 0) {
        failErrno(errno, true);
        return 0;
    }
    // The new folder comes back locked exclusively, so others cannot lock it until the caller
    // gives it up with UnLock.
    return lockAbsolute(*path, EXCLUSIVE_LOCK);
}

LONG DeleteFile(CONST_STRPTR name)
{
    auto path = name ? lockPath(name) : std::nullopt;
    if (!path) {
        if (!name)
            SetIoErr(ERROR_OBJECT_NOT_FOUND);
        return DOSFALSE;
    }
    struct stat st;
    // Does not follow a link, so the link itself is deleted and not its target.
    if (::lstat(path->c_str(), &st) != 0) {
        failErrno(errno, false);
        return DOSFALSE;
    }
    if (inUse(idOf(st))) {
        SetIoErr(ERROR_OBJECT_IN_USE);
        return DOSFALSE;
    }
    // rmdir refuses a folder that still has entries, which ends as ERROR_DIRECTORY_NOT_EMPTY.
    int r = S_ISDIR(st.st_mode) ? ::rmdir(path->c_str()) : ::unlink(path->c_str());
    if (r != 0) {
        failErrno(errno, true);
        return DOSFALSE;
    }
    return DOSTRUE;
}

LONG Rename(CONST_STRPTR oldName, CONST_STRPTR newName)
{
    if (!oldName || !newName) {
        SetIoErr(ERROR_OBJECT_NOT_FOUND);
        return DOSFALSE;
    }
    auto from = dosPathToPosix(oldName);
    if (!from)
        return DOSFALSE;
    auto to = dosPathToPosix(newName);
    if (!to)
        return DOSFALSE;
    // The kernel checks for the target and renames in one step; an existing target gives EEXIST,
    // which becomes ERROR_OBJECT_EXISTS.
    if (::renameat2(AT_FDCWD, from->c_str(), AT_FDCWD, to->c_str(), RENAME_NOREPLACE) == 0)
        return DOSTRUE;
    if (errno == EINVAL || errno == ENOSYS) {
        // A file system without the no-replace flag: check first, then rename.
        struct stat st;
        if (::lstat(to->c_str(), &st) == 0) {
            SetIoErr(ERROR_OBJECT_EXISTS);
            return DOSFALSE;
        }
        if (::rename(from->c_str(), to->c_str()) == 0)
            return DOSTRUE;
    }
    failErrno(errno, true);
    return DOSFALSE;
}

LONG SetProtection(CONST_STRPTR name, LONG protection)
{
    auto path = name ? dosPathToPosix(name) : std::nullopt;
    if (!path) {
        if (!name)
            SetIoErr(ERROR_OBJECT_NOT_FOUND);
        return DOSFALSE;
    }
    struct stat st;
    if (::stat(path->c_str(), &st) != 0) {
        failErrno(errno, false);
        return DOSFALSE;
    }
    // Keeps the set-user, set-group and sticky bits, which a protection value cannot express, and
    // replaces the rest: mode 01777 with protection 0 becomes 01700.
    mode_t mode = (st.st_mode & 07000) | modeFromProtection(protection);
    if (::chmod(path->c_str(), mode) != 0) {
        failErrno(errno, true);
        return DOSFALSE;
    }
    return DOSTRUE;
}

// ---- ExAll ----

LONG ExAll(BPTR lock, ExAllData *buffer, LONG size, LONG type, ExAllControl *control)
{
    // DOSTRUE means more entries follow in another call. DOSFALSE ends the listing: with
    // ERROR_NO_MORE_ENTRIES the entries in this last buffer still count, with another code it
    // failed.
    FileLock *l = lockOf(lock);
    if (!l || !buffer || !control) {
        SetIoErr(ERROR_INVALID_LOCK);
        return DOSFALSE;
    }
    if (type < ED_NAME || type > ED_DATE) {
        SetIoErr(ERROR_BAD_NUMBER);
        return DOSFALSE;
    }
    control->eac_Entries = 0;
    // A key of 0 starts a new listing and drops what an earlier one left behind.
    if (control->eac_LastKey == 0 || !control->eac_State) {
        delete control->eac_State;
        control->eac_State = nullptr;
        int err = 0;
        auto names = readDirectory(l->path, &err);
        if (err) {
            failErrno(err, false);
            return DOSFALSE;
        }
        control->eac_State = new ExAllState{std::move(names), 0};
    }
    ExAllState &s = *control->eac_State;
    auto *base = reinterpret_cast<unsigned char *>(buffer);
    const std::size_t cap = size > 0 ? static_cast<std::size_t>(size) : 0;
    const std::size_t align = alignof(ExAllData);
    std::size_t used = 0;
    ExAllData *prev = nullptr;
    while (s.next < s.names.size()) {
        const std::string &name = s.names[s.next];
        std::size_t need = sizeof(ExAllData) + name.size() + 1;
        // Rounded up so that the next record starts aligned: with an alignment of 8, 61 bytes
        // become 64.
        need = (need + align - 1) / align * align;
        if (used + need > cap) {
            // Not even one entry fits, so calling again with the same buffer would get no further.
            if (control->eac_Entries == 0) {
                SetIoErr(ERROR_BUFFER_OVERFLOW);
                return DOSFALSE;
            }
            // Only tells the next call to go on; the real position is in the state. The entry that
            // did not fit has not been passed yet and comes first next time.
            control->eac_LastKey = s.next + 1;
            return DOSTRUE;
        }
        ++s.next;
        std::string full = l->path == "/" ? "/" + name : l->path + "/" + name;
        struct stat st {
        };
        bool linkOnly = false;
        // Names alone need no look at the file, so ED_NAME skips the stat and lists even entries
        // that have gone since.
        if (type > ED_NAME && ::stat(full.c_str(), &st) != 0) {
            if (::lstat(full.c_str(), &st) != 0)
                continue; // gone since the scan began
            linkOnly = true;
        }
        auto *ed = reinterpret_cast<ExAllData *>(base + used);
        *ed = ExAllData{};
        // The name lies right behind its record in the caller's buffer, so the pointers hold only
        // while that buffer stays where it is.
        ed->ed_Name = reinterpret_cast<STRPTR>(base + used + sizeof(ExAllData));
        std::memcpy(ed->ed_Name, name.c_str(), name.size() + 1);
        // The levels build on each other: a higher type also fills the fields of the lower ones.
        if (type >= ED_TYPE)
            ed->ed_Type = linkOnly ? ST_SOFTLINK : S_ISDIR(st.st_mode) ? ST_USERDIR : ST_FILE;
        // Larger sizes are held at the 32-bit maximum, so a file of 5 GiB shows 4294967295.
        if (type >= ED_SIZE)
            ed->ed_Size =
                S_ISDIR(st.st_mode) ? 0 : static_cast<ULONG>(std::min<long long>(st.st_size, 0xFFFFFFFFLL));
        if (type >= ED_PROTECTION)
            ed->ed_Prot = static_cast<ULONG>(protectionFromMode(st.st_mode));
        if (type >= ED_DATE) {
            struct DateStamp ds = dateStampFromTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
            ed->ed_Days = static_cast<ULONG>(ds.ds_Days);
            ed->ed_Mins = static_cast<ULONG>(ds.ds_Minute);
            ed->ed_Ticks = static_cast<ULONG>(ds.ds_Tick);
        }
        // The last record keeps the null link it was cleared to, which ends the chain.
        if (prev)
            prev->ed_Next = ed;
        prev = ed;
        used += need;
        ++control->eac_Entries;
    }
    delete control->eac_State;
    control->eac_State = nullptr;
    control->eac_LastKey = 0;
    SetIoErr(ERROR_NO_MORE_ENTRIES);
    return DOSFALSE;
}

// For a caller that stops before the end. After a finished listing the state is already null and
// this does no harm; the control can then start a new one.
void ExAllEnd(BPTR, ExAllData *, LONG, LONG, ExAllControl *control)
{
    if (!control)
        return;
    delete control->eac_State;
    control->eac_State = nullptr;
    control->eac_LastKey = 0;
}
