// The register group's timed backups: a timer on the main task and "QuillaxBackupProcess",
// which writes the texts it is sent into the backup drawer.
#pragma once

#include "devices/timer.h"
#include "exec/exec.h"
#include "mui/application.h"
#include "mui/muimaster.h"

#include "workspace/paged.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Command and reply codes between the group and the process.
inline constexpr LONG BackupWrite = 2000;
inline constexpr LONG BackupDone = 2001;
inline constexpr LONG BackupQuit = 2002;
inline constexpr LONG BackupQuitAck = 2003;
inline constexpr LONG BackupDirError = 2004;

// One page's text in a request. The group fills the first four fields; the process puts the
// page's line ends in, writes the text under a name no other file has, and then removes the
// page's previous backup of this run, so the page keeps one backup and never none.
struct BackupItem {
    IPTR page = 0;              // the group's key for the page
    std::uint64_t revision = 0; // the text's revision this is a copy of
    std::string text;           // LF line ends; emptied once written
    LONG eol = 0;               // EOL_..., the page's own line ends
    std::string replaces;       // the page's previous backup, removed once this one is written
    std::string written;        // filled by the process: the new backup's path, empty on failure
};

// One request. Everything the process reads travels in it as its own copy (the texts and the
// drawer), so no thread ever reads a buffer the GUI thread may change.
struct BackupMessage : Message {
    std::vector<BackupItem> bm_Items; // the pages to back up, in page order
    std::string bm_Drawer;
    LONG bm_Code = 0;
    // Filled by the process in its BackupDone.
    LONG bm_Written = 0, bm_Failed = 0;
    LONG bm_Error = 0;         // IoErr of the first failed file
    std::string bm_FailedPath; // and its path
};

// The process's code: takes requests at its own port until BackupQuit.
LONG subBackupsProcess();

using BackupItems = std::vector<BackupItem>;

// The most of the pages' texts a tick copies in one turn of the input loop, and the time after
// which a turn copies no further chunk: a tick costs the window a few milliseconds whatever the
// pages' size, and goes on at the next turns.
inline constexpr std::size_t BACKUP_SLICE_BYTES = std::size_t(4) << 20;
inline constexpr std::chrono::microseconds BACKUP_TURN_TIME{2000};
inline constexpr std::size_t BACKUP_CHUNK_BYTES = std::size_t(64) << 10;
// How often a page whose text changed while it was being taken is started again before it is
// left to the next tick.
inline constexpr int BACKUP_PAGE_RESTARTS = 3;

// The pages one tick takes, in page order, a slice at a time. A page's copy is of one revision
// only: a page changed between two of its slices is started again at a later turn.
struct BackupRound {
    struct Page {
        IPTR page = 0;
        int restarts = 0;
    };
    bool active = false;
    std::deque<Page> todo;      // the front one is being taken
    std::string text;           // its text so far
    std::uint64_t revision = 0; // the revision that text is of; 0 before its first look
    BackupItems taken;          // the pages taken whole
};

// The group's side. Off: no ports, no process. Running: both ports, the request out and its
// handler in. Paused (window hidden): the request back, its handler out. Stopping: the quit
// sent, the reply port waiting for its answer.
struct BackupState {
    Object *app = nullptr; // where the input handlers live
    MsgPort *timerPort = nullptr, *replyPort = nullptr;
    Process *process = nullptr;
    TimeRequest *request = nullptr;
    MUI_InputHandlerNode timerHandler, replyHandler;
    bool running = false;    // the request is out and its handler in
    LONG pending = 0;        // requests sent and not yet answered (at most one write)
    bool quitWanted = false; // send the quit once the write that is out comes back
    bool quitSent = false;
    bool failureTold = false; // a failed write has been reported; again only after a success
    // Per page: the revision last sent and the backup on disk.
    struct PageBackup {
        std::uint64_t revision = 0;
        std::string path;
    };
    std::map<IPTR, PageBackup> pages;
    BackupRound round;
    std::size_t sliceBytes = BACKUP_SLICE_BYTES;
};

// True when a page's text of this revision has not been sent yet.
bool backupDue(const BackupState &s, IPTR page, std::uint64_t revision);

// A tick's callers: the changed pages in page order, and a slice of one page's text (false
// when the page is gone or has nothing to back up any more).
using BackupPages = std::function<std::vector<IPTR>()>;
using ReadBackupSlice = std::function<bool(IPTR page, PageTextCopy &copy)>;
// A round over these pages: those whose text is due are taken, the others left out.
void startBackupRound(BackupState &s, std::vector<IPTR> pages);
// One turn of the round: at most `s.sliceBytes` copied; true when every page is taken.
bool takeBackupSlices(BackupState &s, const ReadBackupSlice &read);
// The round's texts go out to the process; from now on their revisions count as sent.
void sendBackupRound(BackupState &s, CONST_STRPTR drawer);

// Starts timer and process; false when something could not be made (then nothing is left).
bool startBackups(BackupState &s, Object *group, Object *app, LONG seconds);
// Switched off: the timer stops at once, the process when it has answered what is out.
void stopBackups(BackupState &s);
// The timer handler: false when the timer was not done. Otherwise a round over `pages` starts,
// unless a write is still out (then this tick is skipped), or the round under way goes on; a
// whole round goes out, and the timer is armed for the next turn or for the next tick.
bool tickBackups(BackupState &s, LONG seconds, CONST_STRPTR drawer, const BackupPages &pages,
                 const ReadBackupSlice &read);
// The reply handler: takes every reply waiting; false when there was none.
bool takeBackupReplies(BackupState &s);
// Window hidden and shown again: the timer pauses, and starts a full interval when shown.
void pauseBackups(BackupState &s);
void resumeBackups(BackupState &s, LONG seconds);
// At disposal: the timer stops, the process is told to end and joined; never waits for a
// process that has ended, never sends to one.
void endBackups(BackupState &s);
// The backups this run owns: the ones it wrote and still keeps, and the ones it offered at its
// start. Another copy's backups are never among them.
std::vector<std::string> ownedBackups();
// The backups found and offered at the start become this run's: they go at its next quit.
void adoptOfferedBackups(const std::vector<std::string> &paths);
// The user has answered for every page (saved it or let it go) and the program ends: the
// disposal may remove the backups this run owns. Any other end (a signal, a lost display) keeps
// them for the next start.
void allowBackupRemovalAtQuit();
bool backupRemovalAllowed();
// A run's start: nothing owned, no removal allowed (tests run many in one process).
void resetBackupLedger();
// Removes the backups this run owns, and the drawer's temporaries of backup writes that were
// killed.
void deleteOwnBackups(CONST_STRPTR drawer);
// The full paths of the backups (plain files with names of our own form) in `drawer`, sorted; none when the
// drawer cannot be locked or named. `scanOk` is false when the scan could not be made or failed
// part way (what was found before the failure is still given).
std::vector<std::string> backupPathsIn(CONST_STRPTR drawer, bool &scanOk);
