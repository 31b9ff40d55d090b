// The application object.
#pragma once

#include "mui/muimaster.h"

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

// The AmigaOS 4 build makes it on the dock class, which must exist first.
MUI_CustomClass *initAppClass();
