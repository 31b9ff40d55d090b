// The application object: builds the application windows, answers a second start, watches
// the recent-files file, keeps the autosave timer and runs the input loop.
#pragma once

#include "exec/exec.h"
#include "mui/muimaster.h"
#include "utility/hooks.h"

inline constexpr IPTR MUIM_App_LoadFiles = 0x8000032C;
inline constexpr IPTR MUIM_App_SaveToolTypes = 0x80000352;
inline constexpr IPTR MUIM_App_Execute = 0x80000354;
inline constexpr IPTR MUIM_App_RecentsFiles = 0x80000358;
inline constexpr IPTR MUIM_App_ExecuteAutoSave = 0x80000359;
inline constexpr IPTR MUIM_App_Print = 0x8000035C;
inline constexpr IPTR MUIM_App_FreePrintResources = 0x8000035D;
inline constexpr IPTR MUIM_App_RecoverBackups = 0x8000035E;

inline constexpr IPTR MUIA_App_FixedFont = 0x80000320;
inline constexpr IPTR MUIA_App_CreateIcon = 0x80000321;
inline constexpr IPTR MUIA_App_ListHidden = 0x80000322;
inline constexpr IPTR MUIA_App_ToolBarHidden = 0x80000323;
inline constexpr IPTR MUIA_App_Files = 0x80000324;
inline constexpr IPTR MUIA_App_SingleInstance = 0x80000327;
inline constexpr IPTR MUIA_App_LocalMCC = 0x80000328;
inline constexpr IPTR MUIA_App_BackupDir = 0x80000329;
inline constexpr IPTR MUIA_App_AutoSave = 0x8000032A;
inline constexpr IPTR MUIA_App_AutoSaveTime = 0x8000032B;
inline constexpr IPTR MUIA_App_Backups = 0x8000032D;
inline constexpr IPTR MUIA_App_BackupTime = 0x8000032E;
inline constexpr IPTR MUIA_App_BackupsDelete = 0x8000032F;
inline constexpr IPTR MUIA_App_InfoBarHidden = 0x80000330;
inline constexpr IPTR MUIA_App_Quit = 0x80000331;
inline constexpr IPTR MUIA_App_UseTurboPrint = 0x80000332;
inline constexpr IPTR MUIA_App_ConvertTabs = 0x80000333;

// The public port through which a second start hands its files to the first.
inline constexpr CONST_STRPTR SingleInstancePortName = "Quillax_port";

// What a second start sends to the first instance.
struct SingleInstanceMsg {
    Message sim_Message;
    STRPTR *sim_Files; // NULL-ended full paths, the sender's; valid until the reply
    LONG sim_Handled;  // sent as 1; the reply says whether the files were taken over
};

// The bytes a SingleInstanceMsg travels as between two processes (tested on their own).
std::vector<UBYTE> encodeSingleInstanceFiles(STRPTR const *files);
// The file list of such bytes (an empty list for none); false when they are malformed.
bool decodeSingleInstanceFiles(const UBYTE *bytes, std::size_t size, std::vector<std::string> &files);

// Hooks the preferences relay and the dock call; the message's first word is the AppData.
extern Hook setUpAutoSaveHook, cleanUpAutoSaveHook, sleepDisableHook, unIconifyQuitHook;

// The AppData of an App object, for the hooks above.
APTR appData(Object *app);

// True when the last App creation ended because a first instance took this start's files.
BOOL appStartHandedOver();

// The AmigaOS 4 build makes it on the dock class, which must exist first.
MUI_CustomClass *initAppClass();
