#include "workspace/backups.h"

#include "core/catalog_ids.h"
#include "core/format.h"
#include "core/loc.h"
#include "core/utils.h"
#include "dos/dos.h"
#include "exec/io.h"
#include "workspace/backupNames.h"
#include "workspace/ed.h"
#include "workspace/grpED.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <set>
#include <span>

namespace
{

// ---- the process's side ----

std::string joinPath(const std::string &drawer, const std::string &name)
{
    if (drawer.empty())
        return name;
    const char last = drawer.back();
    return last == '/' || last == ':' ? drawer + name : drawer + '/' + name;
}

// The drawer exists as a drawer, or has just been made. A plain file of that name is in the
// way: writing under it could never succeed.
bool drawerReady(const std::string &drawer)
{
    // Another copy may be making it at this moment, and holds its new drawer locked for that
    // moment: then it is looked for again.
    BPTR lock = 0;
    for (int attempt = 0; attempt < 100 && !lock; ++attempt) {
        lock = Lock(drawer.c_str(), SHARED_LOCK);
        if (!lock)
            lock = CreateDir(drawer.c_str());
        if (!lock) {
            const LONG err = IoErr();
            if (err != ERROR_OBJECT_IN_USE && err != ERROR_OBJECT_EXISTS)
                return false;
            Delay(1);
        }
    }
    if (!lock)
        return false;
    FileInfoBlock fib;
    const bool isDrawer = Examine(lock, &fib) && fib.fib_DirEntryType > 0;
    UnLock(lock);
    return isDrawer;
}

// ---- what this run owns ----

struct Ledger {
    std::mutex lock;
    std::set<std::string> owned;
    bool removalAllowed = false;
};

Ledger &ledger()
{
    static Ledger l;
    return l;
}

void own(const std::string &path)
{
    std::lock_guard guard(ledger().lock);
    ledger().owned.insert(path);
}

void disown(const std::string &path)
{
    std::lock_guard guard(ledger().lock);
    ledger().owned.erase(path);
}

// The date and time a backup's name is made of: the locale's, or, when the locale's texts do
// not make a name of our form (digits of another script, an overlong text), the international
// form, so every backup written is found again.
DateStrings backupStamp()
{
    DateTime dt;
    DateStamp(&dt.dat_Stamp);
    dt.dat_Format = FORMAT_DEF;
    dt.dat_Flags = DTF_FUTURE;
    DateStrings when;
    if (DateToStr(&dt, &when) && isBackupFileName(backupFileName(when.date, when.time, 0)))
        return when;
    dt.dat_Format = FORMAT_INT;
    if (!DateToStr(&dt, &when))
        when = {};
    return when;
}

// The text with the page's own line ends (the copy holds LF).
void putLineEnds(std::string &text, LONG eol)
{
    if (eol == EOL_CR) {
        std::replace(text.begin(), text.end(), '\n', '\r');
    } else if (eol == EOL_CRLF) {
        std::string out;
        out.reserve(text.size() + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
        for (char c : text) {
            if (c == '\n')
                out += '\r';
            out += c;
        }
        text.swap(out);
    }
}

// Writes one page's text under a name no file has yet (another copy of the program may write
// into the same drawer in the same second), then removes the page's previous backup.
LONG writeItem(BackupItem &item, const std::string &drawer, const DateStrings &when, LONG &counter,
               std::string &path)
{
    putLineEnds(item.text, item.eol);
    const auto bytes = std::as_bytes(std::span(item.text.data(), item.text.size()));
    constexpr int TRIES = 1000;
    LONG err = ERROR_OBJECT_EXISTS;
    for (int i = 0; i < TRIES && err == ERROR_OBJECT_EXISTS; ++i) {
        path = joinPath(drawer, backupFileName(when.date, when.time, counter++));
        // Through a temporary file: a killed write never leaves a half backup under the name.
        err = WriteNewFileSafely(path.c_str(), bytes);
    }
    std::string().swap(item.text);
    if (err)
        return err;
    own(path);
    item.written = path;
    if (!item.replaces.empty() && item.replaces != path) {
        DeleteFile(item.replaces.c_str());
        disown(item.replaces);
    }
    return 0;
}

void writeItems(BackupMessage &m, LONG &counter)
{
    // One stamp for the whole request: the files of one tick share their date and time.
    const DateStrings when = backupStamp();
    for (BackupItem &item : m.bm_Items) {
        std::string path;
        if (const LONG err = writeItem(item, m.bm_Drawer, when, counter, path)) {
            if (m.bm_Failed++ == 0) {
                m.bm_Error = err;
                m.bm_FailedPath = path;
            }
        } else {
            ++m.bm_Written;
        }
    }
}

// Temporaries of backup writes that were killed stay for good unless someone clears them; the
// ones a live writer holds (also another copy's) are left alone.
void sweepTemporaries(const std::string &drawer)
{
    RemoveStaleTemporariesIn(drawer.c_str(),
                             [](std::string_view target) { return isBackupFileName(target); });
}

// The backups (names of our own form only) in a locked drawer, sorted; false when the scan
// could not be made or failed part way.
bool backupNamesIn(BPTR lock, std::vector<std::string> &names)
{
    auto *control = static_cast<ExAllControl *>(AllocDosObject(DOS_EXALLCONTROL, nullptr));
    if (!control)
        return false; // nothing scanned: callers must not take this as an empty drawer
    alignas(ExAllData) char buffer[2048];
    control->eac_LastKey = 0;
    bool ok = true;
    for (;;) {
        const LONG more = ExAll(lock, reinterpret_cast<ExAllData *>(buffer), sizeof buffer, ED_NAME, control);
        const LONG err = IoErr();
        if (control->eac_Entries > 0)
            for (auto *e = reinterpret_cast<ExAllData *>(buffer); e; e = e->ed_Next)
                if (e->ed_Name && isBackupFileName(e->ed_Name))
                    names.emplace_back(e->ed_Name);
        if (!more) {
            ok = err == ERROR_NO_MORE_ENTRIES;
            break;
        }
    }
    FreeDosObject(DOS_EXALLCONTROL, control);
    std::sort(names.begin(), names.end());
    return ok;
}

// ---- the group's side ----

void putRequest(BackupState &s, LONG code, BackupItems items, CONST_STRPTR drawer)
{
    auto *m = new BackupMessage;
    m->mn_ReplyPort = s.replyPort;
    m->bm_Code = code;
    m->bm_Items = std::move(items);
    if (drawer)
        m->bm_Drawer = drawer;
    ++s.pending;
    PutMsg(ProcessPort(s.process), m);
}

void sendQuit(BackupState &s)
{
    s.quitWanted = false;
    s.quitSent = true;
    putRequest(s, BackupQuit, {}, nullptr);
}

void stopTimer(BackupState &s)
{
    // A round under way goes with the timer that drives it; its pages are still due.
    s.round = {};
    if (s.running) {
        DoMethod(s.app, MUIM_Application_RemInputHandler, &s.timerHandler);
        if (!CheckIO(&s.request->tr_node))
            AbortIO(&s.request->tr_node);
        WaitIO(&s.request->tr_node);
        s.running = false;
    }
}

void freeTimer(BackupState &s)
{
    stopTimer(s);
    if (s.request) {
        if (s.request->tr_node.io_Device)
            CloseDevice(&s.request->tr_node);
        DeleteIORequest(&s.request->tr_node);
        s.request = nullptr;
    }
    if (s.timerPort) {
        DeleteMsgPort(s.timerPort);
        s.timerPort = nullptr;
    }
}

// The process has ended (its last reply was taken, which joined it): the group's side is off.
void processEnded(BackupState &s, bool handlerIn)
{
    if (handlerIn)
        DoMethod(s.app, MUIM_Application_RemInputHandler, &s.replyHandler);
    DeleteMsgPort(s.replyPort);
    s.replyPort = nullptr;
    s.process = nullptr;
    s.pending = 0;
    s.quitWanted = s.quitSent = false;
}

// Due after `seconds`, or at once (the next turn of the input loop) for 0.
void sendTimer(BackupState &s, ULONG seconds)
{
    s.request->tr_node.io_Command = TR_ADDREQUEST;
    s.request->tr_time.tv_secs = seconds;
    s.request->tr_time.tv_micro = 0;
    SendIO(&s.request->tr_node);
}

void sendRequest(BackupState &s, LONG seconds)
{
    sendTimer(s, static_cast<ULONG>(seconds > 0 ? seconds : 1));
}

// A page is left out of the round: the one being taken, its text so far dropped.
void dropFrontPage(BackupRound &r)
{
    r.todo.pop_front();
    std::string().swap(r.text);
    r.revision = 0;
}

void tellWriteFailureOnce(BackupState &s, const BackupMessage &m)
{
    if (m.bm_Failed == 0) {
        if (m.bm_Written > 0)
            s.failureTold = false;
        return;
    }
    if (s.failureTold)
        return;
    s.failureTold = true;
    tellWriteFailure(s.app, MSG_BACKUP_WRITE_FAILED, m.bm_FailedPath.c_str(), m.bm_Error);
}

void tellDrawerError(Object *app, const std::string &drawer)
{
    requestSupportTextApp(MSG_QUILLAX_MESSAGE,
                          formatText(_(MSG_I_CANNOT_ACCESS_THE_FOLLOW),
                                     builtinString(MSG_I_CANNOT_ACCESS_THE_FOLLOW), {drawer.c_str()})
                              .c_str(),
                          MSG_OK, app);
}

// Where each page's backup is now; a page whose write failed is sent again at the next tick.
void noteWritten(BackupState &s, const BackupMessage &m)
{
    for (const BackupItem &item : m.bm_Items) {
        auto found = s.pages.find(item.page);
        if (found == s.pages.end())
            continue;
        if (!item.written.empty())
            found->second.path = item.written;
        else if (found->second.revision == item.revision)
            found->second.revision = 0;
    }
}

// Takes the replies waiting; `wait` blocks until the process has ended. What it learns ends up
// in the state; returns the drawer of a BackupDirError (empty when none came).
bool takeReplies(BackupState &s, bool handlerIn, bool wait, std::string *dirError, bool *any)
{
    for (;;) {
        if (!s.replyPort)
            return true;
        Message *msg = GetMsg(s.replyPort);
        if (!msg) {
            if (!wait)
                return false;
            WaitPort(s.replyPort);
            continue;
        }
        *any = true;
        auto *m = static_cast<BackupMessage *>(msg);
        --s.pending;
        const LONG code = m->bm_Code;
        if (code == BackupDone || code == BackupDirError)
            noteWritten(s, *m);
        if (code == BackupDone && !wait)
            tellWriteFailureOnce(s, *m);
        if (code == BackupDirError && dirError)
            *dirError = m->bm_Drawer;
        delete m;
        if (code == BackupQuitAck || code == BackupDirError) {
            processEnded(s, handlerIn);
            return true;
        }
        if (s.quitWanted && s.pending == 0)
            sendQuit(s);
    }
}

} // namespace

LONG subBackupsProcess()
{
    MsgPort *port = ProcessPort(FindTask(nullptr));
    LONG counter = 0;
    std::set<std::string> swept;
    for (;;) {
        WaitPort(port);
        while (Message *msg = GetMsg(port)) {
            auto *m = static_cast<BackupMessage *>(msg);
            if (m->bm_Code == BackupQuit) {
                m->bm_Code = BackupQuitAck;
                // Gone once the reply can be seen: taking it joins this thread.
                Forbid();
                ReplyMsg(m);
                return 0;
            }
            if (!m->bm_Items.empty() && !m->bm_Drawer.empty() && !drawerReady(m->bm_Drawer)) {
                for (BackupItem &item : m->bm_Items)
                    std::string().swap(item.text);
                m->bm_Code = BackupDirError;
                Forbid();
                ReplyMsg(m);
                return 0;
            }
            if (!m->bm_Drawer.empty() && !m->bm_Items.empty()) {
                if (swept.insert(m->bm_Drawer).second)
                    sweepTemporaries(m->bm_Drawer);
                writeItems(*m, counter);
            }
            m->bm_Code = BackupDone;
            ReplyMsg(m);
        }
    }
}

bool startBackups(BackupState &s, Object *group, Object *app, LONG seconds)
{
    if (s.replyPort || s.timerPort || !app)
        return false;
    s.app = app;
    s.replyPort = CreateMsgPort();
    if (!s.replyPort)
        return false;
    s.process = CreateNewProcTags(NP_Entry, reinterpret_cast<IPTR>(&subBackupsProcess), NP_Name,
                                  "QuillaxBackupProcess", NP_StackSize, 10000, NP_Priority, -50, NP_CodeType,
                                  CODETYPE_PPC);
    if (!s.process) {
        DeleteMsgPort(s.replyPort);
        s.replyPort = nullptr;
        return false;
    }
    s.timerPort = CreateMsgPort();
    if (s.timerPort)
        s.request = reinterpret_cast<TimeRequest *>(CreateIORequest(s.timerPort, sizeof(TimeRequest)));
    if (!s.request || OpenDevice(TIMERNAME, UNIT_VBLANK, &s.request->tr_node, 0) != 0) {
        freeTimer(s);
        sendQuit(s);
        bool any = false;
        takeReplies(s, false, true, nullptr, &any);
        return false;
    }
    s.timerHandler = {};
    s.timerHandler.ihn_Object = group;
    s.timerHandler.ihn_Signals = PortSignalMask(s.timerPort);
    s.timerHandler.ihn_Method = MUIM_grpED_ExecuteBackups;
    s.replyHandler = {};
    s.replyHandler.ihn_Object = group;
    s.replyHandler.ihn_Signals = PortSignalMask(s.replyPort);
    s.replyHandler.ihn_Method = MUIM_grpED_FreeBackupsSPResources;
    DoMethod(app, MUIM_Application_AddInputHandler, &s.replyHandler);
    s.failureTold = false;
    resumeBackups(s, seconds);
    return true;
}

void stopBackups(BackupState &s)
{
    if (!s.replyPort)
        return;
    freeTimer(s);
    if (s.quitSent || s.quitWanted)
        return;
    if (s.pending > 0)
        s.quitWanted = true;
    else
        sendQuit(s);
}

bool tickBackups(BackupState &s, LONG seconds, CONST_STRPTR drawer, const BackupPages &pages,
                 const ReadBackupSlice &read)
{
    if (!s.running || !CheckIO(&s.request->tr_node))
        return false;
    WaitIO(&s.request->tr_node);
    if (!s.round.active && s.pending == 0 && !s.quitWanted && !s.quitSent)
        startBackupRound(s, pages());
    if (s.round.active && takeBackupSlices(s, read))
        sendBackupRound(s, drawer);
    if (s.round.active)
        sendTimer(s, 0);
    else
        sendRequest(s, seconds);
    return true;
}

bool backupDue(const BackupState &s, IPTR page, std::uint64_t revision)
{
    const auto found = s.pages.find(page);
    return found == s.pages.end() || found->second.revision != revision;
}

void startBackupRound(BackupState &s, std::vector<IPTR> pages)
{
    s.round = {};
    s.round.active = true;
    for (IPTR page : pages)
        s.round.todo.push_back({page, 0});
}

bool takeBackupSlices(BackupState &s, const ReadBackupSlice &read)
{
    BackupRound &r = s.round;
    std::size_t budget = std::max<std::size_t>(s.sliceBytes, 1);
    // Fresh memory costs its first touch, which on some machines is far dearer than the copy:
    // the turn also ends when its time is up.
    const auto deadline = std::chrono::steady_clock::now() + BACKUP_TURN_TIME;
    while (!r.todo.empty() && budget > 0 && std::chrono::steady_clock::now() < deadline) {
        BackupRound::Page &page = r.todo.front();
        PageTextCopy copy;
        copy.text = &r.text;
        copy.from = r.text.size();
        // The first look only asks: the text's room is made once, and nothing is zero-filled.
        copy.length = r.revision ? std::min(budget, BACKUP_CHUNK_BYTES) : 0;
        if (!read(page.page, copy)) {
            dropFrontPage(r);
            continue;
        }
        if (r.revision == 0) {
            if (!backupDue(s, page.page, copy.revision)) {
                dropFrontPage(r);
                continue;
            }
            r.revision = copy.revision;
            r.text.reserve(copy.size);
            continue;
        }
        if (copy.revision != r.revision) {
            // Changed since its first slice: what was taken is of two revisions.
            BackupRound::Page again = page;
            dropFrontPage(r);
            if (++again.restarts <= BACKUP_PAGE_RESTARTS)
                r.todo.push_back(again);
            return r.todo.empty();
        }
        const std::size_t took = r.text.size() - copy.from;
        budget -= std::min(budget, took);
        if (r.text.size() >= copy.size) {
            BackupItem item;
            item.page = page.page;
            item.revision = r.revision;
            item.text = std::move(r.text);
            item.eol = copy.eol;
            r.taken.push_back(std::move(item));
            dropFrontPage(r);
        } else if (took == 0) {
            dropFrontPage(r); // a text shorter than it says it is
        }
    }
    return r.todo.empty();
}

void sendBackupRound(BackupState &s, CONST_STRPTR drawer)
{
    BackupItems items = std::move(s.round.taken);
    s.round = {};
    if (items.empty())
        return;
    for (BackupItem &item : items) {
        BackupState::PageBackup &known = s.pages[item.page];
        known.revision = item.revision;
        item.replaces = known.path;
    }
    putRequest(s, BackupWrite, std::move(items), drawer);
}

bool takeBackupReplies(BackupState &s)
{
    if (!s.replyPort || !s.process)
        return false;
    std::string dirError;
    bool any = false;
    bool hadError = false;
    {
        // Taken before anything is shown: a requester must not leave replies waiting.
        const bool ended = takeReplies(s, true, false, &dirError, &any);
        hadError = ended && any && !dirError.empty();
    }
    if (hadError) {
        // Nothing more may go to the ended process: the timer stops until the setting is
        // switched off and on again.
        freeTimer(s);
        tellDrawerError(s.app, dirError);
    }
    return any;
}

void pauseBackups(BackupState &s)
{
    stopTimer(s);
}

void resumeBackups(BackupState &s, LONG seconds)
{
    if (s.running || !s.request || s.quitSent || s.quitWanted)
        return;
    sendRequest(s, seconds);
    DoMethod(s.app, MUIM_Application_AddInputHandler, &s.timerHandler);
    s.running = true;
}

void endBackups(BackupState &s)
{
    freeTimer(s);
    if (!s.replyPort)
        return;
    DoMethod(s.app, MUIM_Application_RemInputHandler, &s.replyHandler);
    bool any = false;
    // What is out comes back first; a process that ended on it is not sent anything more.
    while (s.replyPort && s.pending > 0 && !s.quitSent) {
        if (takeReplies(s, false, false, nullptr, &any))
            break; // the process has ended
        if (s.pending > 0 && !s.quitSent)
            WaitPort(s.replyPort);
    }
    if (s.replyPort && !s.quitSent)
        sendQuit(s);
    if (s.replyPort)
        takeReplies(s, false, true, nullptr, &any);
}

std::vector<std::string> backupPathsIn(CONST_STRPTR drawer, bool &scanOk)
{
    scanOk = true;
    std::vector<std::string> paths;
    if (!drawer || !*drawer)
        return paths;
    const BPTR lock = Lock(drawer, SHARED_LOCK);
    if (!lock)
        return paths;
    std::vector<std::string> names;
    scanOk = backupNamesIn(lock, names);
    std::vector<char> full(2048);
    const bool named = NameFromLock(lock, full.data(), static_cast<LONG>(full.size()));
    UnLock(lock);
    if (!named)
        return paths;
    for (const std::string &name : names) {
        std::string path(full.data());
        path.resize(path.size() + name.size() + 2);
        // A drawer, a link or a device named like a backup is none.
        if (AddPart(path.data(), name.c_str(), static_cast<ULONG>(path.size()))) {
            path.resize(std::strlen(path.c_str()));
            if (IsPlainFile(path.c_str()))
                paths.push_back(std::move(path));
        }
    }
    return paths;
}

std::vector<std::string> ownedBackups()
{
    std::lock_guard guard(ledger().lock);
    return {ledger().owned.begin(), ledger().owned.end()};
}

void adoptOfferedBackups(const std::vector<std::string> &paths)
{
    std::lock_guard guard(ledger().lock);
    ledger().owned.insert(paths.begin(), paths.end());
}

void allowBackupRemovalAtQuit()
{
    std::lock_guard guard(ledger().lock);
    ledger().removalAllowed = true;
}

void resetBackupLedger()
{
    std::lock_guard guard(ledger().lock);
    ledger().owned.clear();
    ledger().removalAllowed = false;
}

bool backupRemovalAllowed()
{
    std::lock_guard guard(ledger().lock);
    return ledger().removalAllowed;
}

void deleteOwnBackups(CONST_STRPTR drawer)
{
    std::set<std::string> owned;
    {
        std::lock_guard guard(ledger().lock);
        owned.swap(ledger().owned);
    }
    for (const std::string &path : owned)
        if (IsPlainFile(path.c_str()))
            DeleteFile(path.c_str());
    if (drawer && *drawer)
        sweepTemporaries(drawer);
}
