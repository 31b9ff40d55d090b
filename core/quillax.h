// Start-up and shut-down: the libraries, class libraries, drawers and custom classes
// the program needs before its first object exists.
#pragma once

#include "exec/exec.h"
#include "mui/muimaster.h"

struct WBStartup;

extern Library *GfxBase, *IntuitionBase, *UtilityBase, *LocaleBase, *MUIMasterBase, *DataTypesBase,
    *IFFParseBase, *IconBase, *LayersBase, *AslBase, *DiskfontBase, *AsyncIOBase, *CyberGfxBase, *KeymapBase,
    *UniBase;
extern Library *ArosBase;                        // AROS build only
extern Library *ApplicationBase, *ExpansionBase; // AmigaOS 4 build only
extern Library *TheButtonBASE, *TheBarBASE, *TextEditorBASE, *BetterStringBASE, *HotkeyStringBASE,
    *NBalanceBASE, *UrlTextBASE, *NListBASE, *NListviewBASE, *NListtreeBASE;

extern WORD MCCNotInstalled;
extern CONST_STRPTR ImgDir;
extern WBStartup *_WBenchMsg;

extern MUI_CustomClass *appClass, *winClass, *subVirtGrpDDClass, *subTheBarClass, *subTheButtonDropableClass,
    *subTheButtonNOTDropableClass, *subTheButtonRecentsClass, *minMaxGrpClass, *littleGrpClass, *tabButClass,
    *aboutClass, *EDClass, *pagEDClass, *grpEDClass, *listClass, *MGroupClass, *rootBarClass, *findBarClass,
    *subNListtreeClass, *findIntoFilesBarClass, *listButGrpClass, *buTitleGrpClass, *titleButClass,
    *counterClass, *winPrefsClass, *winToolbarPrefsClass, *printWinClass, *goToLineClass, *customStrClass,
    *requesterFormatClass, *wrapCustomClass, *infoEOLClass, *infoEncodClass, *infoBarClass;
extern MUI_CustomClass *appDockClass; // AmigaOS 4 build only

// The main stack the program asks its start-up code for.
inline constexpr unsigned long quillaxStackSize = 80000;

// The whole run: what the executable's entry calls once its system is fixed.
int quillaxMain(int argc, char **argv);

LONG openStuff();
void closeStuff();
BOOL openLib(Library **base, CONST_STRPTR name, ULONG version, ULONG revision);
void closeLib(Library *base, CONST_STRPTR name);
BOOL openMCC(CONST_STRPTR name, ULONG version, ULONG revision, Library **base);
void closeMCC(Library *base, CONST_STRPTR name);
BOOL createDirs();
void requester(LONG number);

// The program's version and its date: the version text and the About window show them.
inline constexpr char programVersion[] = "0.83";
inline constexpr char programDate[] = "29.07.2012";

// The version text carried by the program file.
CONST_STRPTR versionString();
