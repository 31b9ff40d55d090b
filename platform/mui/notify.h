// The Notify class: attributes every MUI object has, and the notification mechanism.
#pragma once

#include "intuition/classes.h"
#include "utility/hooks.h"

// Our own identifiers for the built-in classes live in 0x8F42xxxx (attributes and methods);
// identifiers the program relies on by number keep that number.

// Methods
inline constexpr IPTR MUIM_CallHook = 0x8F420001;      // hook, args... (the hook gets a pointer to args)
inline constexpr IPTR MUIM_KillNotify = 0x8F420002;    // attr
inline constexpr IPTR MUIM_KillNotifyObj = 0x8F420003; // attr, dest
inline constexpr IPTR MUIM_MultiSet = 0x8F420004;      // attr, value, obj, obj, ..., NULL
inline constexpr IPTR MUIM_NoNotifySet = 0x8F420005;   // attr, value
inline constexpr IPTR MUIM_Notify = 0x8F420006;        // attr, trigger, dest, n, action words (n of them)
inline constexpr IPTR MUIM_Set = 0x8F420007;           // attr, value
inline constexpr IPTR MUIM_SetAsString = 0x8F420008;   // attr, format, value
inline constexpr IPTR MUIM_FindUData = 0x8F420009;     // udata
inline constexpr IPTR MUIM_GetUData = 0x8F42000A;      // udata, attr, storage
inline constexpr IPTR MUIM_SetUData = 0x8F42000B;      // udata, attr, value
inline constexpr IPTR MUIM_SetUDataOnce = 0x8F42000C;  // udata, attr, value

// Attributes
inline constexpr IPTR MUIA_ApplicationObject = 0x8F420020; // G
inline constexpr IPTR MUIA_AppMessage = 0x8F420021;        // G, notified with the AppMessage of a drop
inline constexpr IPTR MUIA_HelpNode = 0x8F420022;          // ISG
inline constexpr IPTR MUIA_NoNotify = 0x8F420023;          // S: this set notifies nobody
inline constexpr IPTR MUIA_ObjectID = 0x8F420024;          // ISG
inline constexpr IPTR MUIA_Parent = 0x8F420025;            // G
inline constexpr IPTR MUIA_Revision = 0x8F420026;          // G
inline constexpr IPTR MUIA_UserData = 0x8F420027;          // ISG
inline constexpr IPTR MUIA_Version = 0x8F420028;           // G
inline constexpr IPTR MUIA_WindowObject = 0x8F420029;      // G

// Special values
inline constexpr IPTR MUIV_EveryTime = 0x8F42F001;
inline constexpr IPTR MUIV_TriggerValue = 0x8F42F002;
inline constexpr IPTR MUIV_NotTriggerValue = 0x8F42F003;
inline constexpr IPTR MUIV_Notify_Self = 1;
inline constexpr IPTR MUIV_Notify_Window = 2;
inline constexpr IPTR MUIV_Notify_Application = 3;
inline constexpr IPTR MUIV_Notify_Parent = 4;

inline constexpr const char *MUIC_Notify = "Notify.mui";

IClass *NotifyClass();

// Where an object stands in the tree; set by the classes that add members.
void muiSetFamily(Object *obj, Object *parent, Object *window, Object *application);

// True when obj has at least one live MUIM_Notify on attr (drops go only where someone listens).
bool muiHasNotify(Object *obj, IPTR attr);

// Called for every object whose disposal begins, before any instance data goes.
using DisposeObserver = void (*)(Object *obj);
void muiAddDisposeObserver(DisposeObserver fn);

// The version a class answers for MUIA_Version/MUIA_Revision (the nearest class up the chain).
void muiSetClassVersion(IClass *cl, ULONG version, ULONG revision);
