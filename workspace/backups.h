// The register group's timed backups: a timer on the main task and "QuillaxBackupProcess",
// which writes the texts it is sent into the backup drawer.
#pragma once

#include "devices/timer.h"
#include "exec/exec.h"
#include "mui/application.h"
#include "mui/muimaster.h"

#include <cstdint>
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
};

// What a tick sends: the pages whose text changed since their last backup, in page order.
using BackupItems = std::vector<BackupItem>;

// True when a page's text of this revision has not been sent yet.
bool backupDue(const BackupState &s, IPTR page, std::uint64_t revision);
// The item for a page's copied text; from now on that revision counts as sent.
BackupItem backupItem(BackupState &s, IPTR page, std::uint64_t revision, std::string text, LONG eol);

// Starts timer and process; false when something could not be made (then nothing is left).
bool startBackups(BackupState &s, Object *group, Object *app, LONG seconds);
// Switched off: the timer stops at once, the process when it has answered what is out.
void stopBackups(BackupState &s);
// The timer handler: false when the timer was not done. Otherwise `collect` gives the items
// and they go out, unless a write is still out (then this tick is skipped).
template <class Collect> bool tickBackups(BackupState &s, LONG seconds, CONST_STRPTR drawer, Collect collect);
bool backupTimerDone(BackupState &s);
void sendBackupItems(BackupState &s, BackupItems items, CONST_STRPTR drawer);
void rearmBackupTimer(BackupState &s, LONG seconds);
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

template <class Collect> bool tickBackups(BackupState &s, LONG seconds, CONST_STRPTR drawer, Collect collect)
{
    if (!backupTimerDone(s))
        return false;
    if (s.pending == 0 && !s.quitWanted && !s.quitSent)
        sendBackupItems(s, collect(), drawer);
    rearmBackupTimer(s, seconds);
    return true;
}
