// Process entry: a Shell start or a desktop (Workbench) start.
//
// The desktop entry runs the program as "PROGRAM --wb FILE...". That start becomes a start-up
// message whose argument 0 is the program itself (a lock on PROGDIR: and the program's file
// name) and each further argument one file as (a lock on its drawer, its name), or a drawer as
// (a lock on the drawer, ""). Every other start is a Shell start: the arguments become the line
// ReadArgs reads.
#pragma once

#include "dos/dos.h"
#include "exec/exec.h"

struct WBArg {
    BPTR wa_Lock = 0;
    STRPTR wa_Name = nullptr;
};

struct WBStartup {
    Message sm_Message;
    MsgPort *sm_Process = nullptr;
    LONG sm_NumArgs = 0;
    STRPTR sm_ToolWindow = nullptr;
    WBArg *sm_ArgList = nullptr;
};

struct StartupInfo {
    WBStartup *si_WBench = nullptr; // a desktop start; NULL for a Shell start
    STRPTR si_ArgStr = nullptr;     // a Shell start: the argument line, ending in a line end
};

// Reads the process's argv. A Shell start also becomes the process's argument line
// (SetArgStr), so ReadArgs without a source of its own reads it. Relative file names are made
// absolute against the current directory. NULL with IoErr when the program's drawer cannot be
// locked. Files that cannot be reached (their drawer does not exist) are left out.
StartupInfo *CreateStartupInfo(int argc, const char *const argv[]);
void DeleteStartupInfo(StartupInfo *info);
