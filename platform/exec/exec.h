// Tasks, signals, message ports, messages, processes and the library list.
#pragma once

#include "exec/types.h"
#include "utility/tagitem.h"

#include <string>

struct Task;
struct MsgPort;

struct Node {
    Node *ln_Succ = nullptr;
    Node *ln_Pred = nullptr;
    UBYTE ln_Type = 0;
    BYTE ln_Pri = 0;
    STRPTR ln_Name = nullptr;
};

struct Message {
    Node mn_Node;
    MsgPort *mn_ReplyPort = nullptr;
    UWORD mn_Length = 0;
};

// ---- signals ----
inline constexpr ULONG SIGBREAKB_CTRL_C = 12;
inline constexpr ULONG SIGBREAKF_CTRL_C = 1UL << 12;
inline constexpr ULONG SIGBREAKF_CTRL_D = 1UL << 13;
inline constexpr ULONG SIGBREAKF_CTRL_E = 1UL << 14;
inline constexpr ULONG SIGBREAKF_CTRL_F = 1UL << 15;

Task *FindTask(CONST_STRPTR name); // nullptr: the calling task
BYTE AllocSignal(BYTE signalNum);  // -1: any free bit; returns -1 when none
void FreeSignal(BYTE signalNum);
ULONG SetSignal(ULONG newSignals, ULONG signalMask);
void Signal(Task *task, ULONG signals);
ULONG Wait(ULONG signalMask);

// The task of the thread that owns the GUI (the process's first thread).
Task *MainTask();

// The GUI layer takes over Wait on the main task once it exists: it runs its event loop
// until one of the signals arrives. wake() is called (from any thread) whenever a signal
// reaches the main task, so that a waiting event loop looks again.
struct MainTaskWaiter {
    ULONG (*wait)(ULONG mask) = nullptr;
    void (*wake)() = nullptr;
};
void SetMainTaskWaiter(const MainTaskWaiter &w);

// ---- message ports ----
MsgPort *CreateMsgPort();
void DeleteMsgPort(MsgPort *port);
void PutMsg(MsgPort *port, Message *msg);
Message *GetMsg(MsgPort *port);
void ReplyMsg(Message *msg);
Message *WaitPort(MsgPort *port);
ULONG PortSignalMask(MsgPort *port); // 1 << mp_SigBit
void AddPort(MsgPort *port, CONST_STRPTR name);
void RemPort(MsgPort *port);
MsgPort *FindPort(CONST_STRPTR name);

void Forbid();
void Permit();

// ---- per-task error ----
LONG IoErr();
LONG SetIoErr(LONG code);

// ---- libraries ----
struct Library {
    Node lib_Node;
    UWORD lib_Version = 0;
    UWORD lib_Revision = 0;
    ULONG lib_OpenCnt = 0;
};

Library *OpenLibrary(CONST_STRPTR nameOrPath, ULONG version);
void CloseLibrary(Library *lib);
void RemLibrary(Library *lib);
Library *FindLibrary(CONST_STRPTR name); // in the list of loaded libraries, by name
