// Start arguments: the Shell template or the Workbench icons and the program icon's
// tool types; and the tool-type writer behind "Save ToolTypes".
#pragma once

#include "exec/types.h"

// Filled by readArguments, handed to the application object, freed by freeArguments.
struct StartArgs {
    STRPTR *files; // NULL-ended, each string and the array owned here; NULL when none
    LONG noFixedFont;
    LONG createIcon;
    LONG hideList;
    LONG hideToolBar;
    LONG hideInfoBar;
    LONG convertTabs;
};

inline constexpr CONST_STRPTR ARGS_TEMPLATE =
    "FILES/M,NOFXFONT/S,CREATEICON/S,HLIST/S,HTBAR/S,HINFOBAR/S,CONVERTTABS/S";

// The six switches in the order of the template and of the record.
inline constexpr CONST_STRPTR switchNames[6] = {"NOFXFONT", "CREATEICON", "HLIST",
                                                "HTBAR",    "HINFOBAR",   "CONVERTTABS"};

// 0 filled; 5 no room for the argument structure (nothing read); 10 unreadable arguments
// or no memory for a copy.
LONG readArguments(StartArgs *args);
void freeArguments(StartArgs *args);

// A Shell start that asks for "--help" (anywhere among its arguments) gets the template and
// the extended help on standard output instead of a window.
bool shellHelpWanted(int argc, char **argv);
void printShellHelp();

// What putNewToolType returns when memory ran out.
STRPTR *toolTypesNoMemory();

// A new tool-type array with the switch `name` in the wanted state (bare when on, in
// parentheses when off); NULL when the array already holds that form.
STRPTR *putNewToolType(STRPTR *toolTypes, CONST_STRPTR name, BOOL on);
// Frees an array made by putNewToolType with all its strings.
void freeToolTypes(STRPTR *toolTypes);

// The allocator behind the tool-type writer; tests make it fail.
using ToolTypeAlloc = void *(*)(std::size_t size);
void setToolTypeAlloc(ToolTypeAlloc alloc);
