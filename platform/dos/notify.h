// DOS notification: a message or a signal when a file changes.
//
// The file's drawer is watched, not the file, so a notification survives the file being replaced
// by a rename (as every safe write does). A change is the file being written and closed, created,
// moved in, deleted or moved away. A name that is a drawer reports a change of anything in it.
#pragma once

#include "exec/exec.h"
#include "exec/types.h"

inline constexpr ULONG NRF_SEND_MESSAGE = 1 << 0;
inline constexpr ULONG NRF_SEND_SIGNAL = 1 << 1;
// With NRF_SEND_MESSAGE: no new message while one is out; changes made meanwhile give exactly
// one message after the reply.
inline constexpr ULONG NRF_WAIT_REPLY = 1 << 3;
inline constexpr ULONG NRF_NOTIFY_INITIAL = 1 << 4; // a first notification when the file exists

struct NotifyRequest {
    STRPTR nr_Name = nullptr;     // the DOS name to watch (PROGDIR: and the other assigns work)
    STRPTR nr_FullName = nullptr; // set by StartNotify: the absolute path; cleared by EndNotify
    IPTR nr_UserData = 0;
    ULONG nr_Flags = 0;
    union {
        struct {
            MsgPort *nr_Port;
        } nr_Msg;
        struct {
            Task *nr_Task;
            UBYTE nr_SignalNum;
        } nr_Signal;
    } nr_stuff{};
};

// Our own values: nothing outside this program reads them.
inline constexpr ULONG NOTIFY_CLASS = 0x51580001UL;
inline constexpr UWORD NOTIFY_CODE = 0x5158;

// Sent to nr_Port; reply it when done. The message belongs to DOS: never free it.
struct NotifyMessage {
    Message nm_ExecMessage;
    ULONG nm_Class = NOTIFY_CLASS;
    UWORD nm_Code = NOTIFY_CODE;
    NotifyRequest *nm_NReq = nullptr;
};

// DOSTRUE when the watch runs; DOSFALSE with IoErr (ERROR_OBJECT_NOT_FOUND when the drawer is
// missing, ERROR_REQUIRED_ARG_MISSING for a request without name, port or task).
LONG StartNotify(NotifyRequest *req);
// Stops the watch. Messages still waiting at nr_Port are taken back; one the program holds may
// still be replied afterwards. The request may be freed once this returns.
void EndNotify(NotifyRequest *req);
