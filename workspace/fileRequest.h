// The workspace's file requesters: the settings they all share, and the Save As question that
// the commands and the close questions both ask.
#pragma once

#include "mui/muimaster.h"

#include <cstddef>

// A path the commands build: a drawer and a name, its NUL included.
inline constexpr std::size_t SAVE_PATH_SIZE = 2048;

// A file requester with the settings every one of ours has (patterns, no icons, the application
// as user data, its windows redrawn while it is up, the window of obj as parent); NULL when it
// cannot be made. Free it with MUI_FreeAslRequest.
APTR allocFileRequest(Object *obj);

enum class SavePath {
    Chosen,    // path holds the drawer with the name added
    Cancelled, // cancelled, or no name or no drawer given
    NoRequest, // the requester could not be made
};
// What a requester for one path asks.
struct PathQuestion {
    CONST_STRPTR title;
    CONST_STRPTR initialDrawer; // NULL or empty: anywhere
    CONST_STRPTR pattern;       // NULL: every file
    BOOL saveMode;              // a name that need not exist
};
// Asks for one path: the chosen drawer with the chosen name added.
SavePath askPath(Object *obj, const PathQuestion &question, char (&path)[SAVE_PATH_SIZE]);
// Asks for a file to save into, starting in initialDrawer (NULL or empty: anywhere).
SavePath askSavePath(Object *obj, CONST_STRPTR initialDrawer, char (&path)[SAVE_PATH_SIZE]);
