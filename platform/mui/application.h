// The Application class: one program's (or one task's) windows, input loop, pushed
// methods and input handlers.
#pragma once

#include "exec/exec.h"
#include "mui/notify.h"

#include <functional>
#include <vector>

// Attributes
inline constexpr IPTR MUIA_Application_Active = 0x8F420101;      // ISG BOOL, default TRUE
inline constexpr IPTR MUIA_Application_Author = 0x8F420102;      // I.G STRPTR
inline constexpr IPTR MUIA_Application_Base = 0x8F420103;        // I.G STRPTR
inline constexpr IPTR MUIA_Application_Copyright = 0x8F420104;   // I.G STRPTR
inline constexpr IPTR MUIA_Application_Description = 0x8F420105; // I.G STRPTR
inline constexpr IPTR MUIA_Application_DiskObject = 0x8F420106;  // ISG DiskObject *
inline constexpr IPTR MUIA_Application_DropObject = 0x8F420107;  // ISG Object *
inline constexpr IPTR MUIA_Application_ForceQuit = 0x8F420108;   // .SG BOOL
inline constexpr IPTR MUIA_Application_Iconified = 0x8F420109;   // .SG BOOL: hides/shows every window
inline constexpr IPTR MUIA_Application_Sleep =
    0x8F42010A; // .SG BOOL, counted: TRUE n times needs FALSE n times
inline constexpr IPTR MUIA_Application_Title = 0x8F42010B;          // I.G STRPTR
inline constexpr IPTR MUIA_Application_UseCommodities = 0x8F42010C; // I.G BOOL
inline constexpr IPTR MUIA_Application_UseRexx = 0x8F42010D;        // I.G BOOL
inline constexpr IPTR MUIA_Application_UsedClasses = 0x8F42010E;    // I.G STRPTR * (NULL-ended)
inline constexpr IPTR MUIA_Application_Version = 0x8F42010F;        // I.G STRPTR
inline constexpr IPTR MUIA_Application_Window = 0x8F420110;         // I.. Object *, one tag per window
inline constexpr IPTR MUIA_Application_Owner = 0x8F420111;          // ..G Task *: the task that made it
inline constexpr IPTR MUIA_Application_InputSignal = 0x8F420112;    // ..G ULONG mask of its input signal

// Methods
inline constexpr IPTR MUIM_Application_AddInputHandler = 0x8F420201;  // MUI_InputHandlerNode *
inline constexpr IPTR MUIM_Application_CheckRefresh = 0x8F420202;     // (none)
inline constexpr IPTR MUIM_Application_InputBuffered = 0x8F420203;    // (none)
inline constexpr IPTR MUIM_Application_NewInput = 0x8F420204;         // ULONG *signals
inline constexpr IPTR MUIM_Application_OpenConfigWindow = 0x8F420205; // flags
inline constexpr IPTR MUIM_Application_PushMethod = 0x8F420206;       // dest, count, method, args...
inline constexpr IPTR MUIM_Application_RemInputHandler = 0x8F420207;  // MUI_InputHandlerNode *
inline constexpr IPTR MUIM_Application_ReturnID = 0x8F420208;         // id
inline constexpr IPTR MUIM_Application_KillPushMethod = 0x80429954;   // dest, token (0: all), method (0: all)
// Runs the input loop until the quit value arrives (or CTRL-C); returns 0.
inline constexpr IPTR MUIM_Application_Run = 0x90420103;

inline constexpr IPTR MUIV_Application_ReturnID_Quit = static_cast<IPTR>(-1);

// At most this many pushed methods wait per application; a push beyond it is refused
// (PushMethod returns 0) and the caller tries again later.
inline constexpr std::size_t MUI_MaxPendingPushes = 1024;
// Most words a pushed method may carry (method id included).
inline constexpr IPTR MUI_MaxPushWords = 64;

// An input handler: when one of ihn_Signals arrives, NewInput sends ihn_Method to
// ihn_Object, once per NewInput. The node belongs to the caller and stays in place while added.
struct MUI_InputHandlerNode {
    Node ihn_Node;
    Object *ihn_Object = nullptr;
    ULONG ihn_Signals = 0;
    ULONG ihn_Flags = 0;
    IPTR ihn_Method = 0;
};

inline constexpr const char *MUIC_Application = "Application.mui";

IClass *ApplicationClass();

// The union of the input signals of the applications the main task owns: a main-task
// Wait whose mask meets it is that application's input loop.
ULONG muiMainTaskInputSignals();

// The one way user input changes MUI state (a click, a key, a drop): apply does the change
// through the object's own OM_SET. For an application of the calling task, while user input
// is allowed, it runs at once; otherwise it is queued and runs from the owner's NewInput.
// Either way the application's input signal is raised.
void muiUserInput(Object *obj, std::function<void()> apply);

// The windows of an application, in the order they were added.
std::vector<Object *> muiApplicationWindows(Object *app);

// Who opens the settings window of MUIM_Application_OpenConfigWindow (set by the settings dialog).
void muiSetConfigWindowOpener(bool (*open)(Object *app));
