// asl.library file requesters, allocated and shown through MUI.
//
// A request asks the responder (kind "file", title = the title text, text = the initial drawer);
// the default responder shows a modal file dialog. Every answered path becomes a drawer and a
// name: a relative path is taken from the task's current drawer, a path naming a drawer gives
// that drawer with an empty name, and a path whose drawer cannot be locked or whose full name
// does not fit a 2048-byte buffer is refused (left out, with a line on standard error).
#pragma once

#include "exec/types.h"
#include "startup/startup.h"
#include "utility/hooks.h"
#include "utility/tagitem.h"

#include <array>

struct Window;

inline constexpr ULONG ASL_FileRequest = 0;
inline constexpr ULONG ASL_FontRequest = 1;

// The longest full path a choice may have, its terminating NUL included.
inline constexpr std::size_t ASL_MAX_PATH = 2048;

struct FileRequester {
    STRPTR fr_File = nullptr;    // the chosen name (the first one with multi-select); "" for a drawer
    STRPTR fr_Drawer = nullptr;  // its drawer, absolute
    LONG fr_NumArgs = 0;         // multi-select: the number of chosen entries, else 0
    WBArg *fr_ArgList = nullptr; // multi-select: (lock on the drawer, name) per entry, in order
    APTR fr_UserData = nullptr;  // ASLFR_UserData
};

// ---- tags (our own values) ----
inline constexpr Tag ASLFR_TitleText = 0x8F430501;      // CONST_STRPTR
inline constexpr Tag ASLFR_Window = 0x8F430502;         // Window *: the dialog's parent
inline constexpr Tag ASLFR_InitialDrawer = 0x8F430503;  // CONST_STRPTR (DOS name)
inline constexpr Tag ASLFR_InitialFile = 0x8F430504;    // CONST_STRPTR
inline constexpr Tag ASLFR_InitialPattern = 0x8F430505; // CONST_STRPTR, "#?" by default
inline constexpr Tag ASLFR_DoPatterns = 0x8F430506;     // BOOL: offer the pattern as a filter
inline constexpr Tag ASLFR_DoMultiSelect = 0x8F430507;  // BOOL
inline constexpr Tag ASLFR_DoSaveMode = 0x8F430508;     // BOOL: a name that need not exist
inline constexpr Tag ASLFR_DrawersOnly = 0x8F430509;    // BOOL: choose a drawer
inline constexpr Tag ASLFR_RejectIcons = 0x8F43050A;    // BOOL: hide NAME.info icon files
inline constexpr Tag ASLFR_UserData = 0x8F43050B;       // APTR, kept in fr_UserData
// Hook *: called as (hook, requester, IntuiMessage *) with IDCMP_REFRESHWINDOW when another
// window of the application needs painting while the dialog is up.
inline constexpr Tag ASLFR_IntuiMsgFunc = 0x8F43050C;
inline constexpr Tag ASLFR_PrivateIDCMP = 0x8F43050D; // BOOL, accepted; the dialog always is its own

// A font requester: asks the responder (kind "font"); the answer is "Family/size", and the
// default responder shows the system's font dialog.
struct TextAttr;
struct FontRequester {
    CONST_STRPTR fo_Name = nullptr; // "Family.font"
    UWORD fo_YSize = 0;             // pixels
    APTR fo_UserData = nullptr;
};
inline constexpr Tag ASLFO_TitleText = 0x8F430601;   // CONST_STRPTR
inline constexpr Tag ASLFO_MaxHeight = 0x8F430602;   // UWORD: the largest size offered
inline constexpr Tag ASLFO_UserData = 0x8F430603;    // APTR
inline constexpr Tag ASLFO_InitialName = 0x8F430604; // CONST_STRPTR "Family.font"
inline constexpr Tag ASLFO_InitialSize = 0x8F430605; // UWORD

// ---- through MUI ----
// A requester of the type (ASL_FileRequest or ASL_FontRequest; NULL for any other), with
// default tags for every request. Free it with MUI_FreeAslRequest.
APTR MUI_AllocAslRequest(ULONG type, TagItem *tags);
// Shows the requester; tags given here override those of the allocation for this call. TRUE
// when the user chose something usable: the fields then hold it until the next request or the
// free. FALSE on cancel (the fields are empty).
BOOL MUI_AslRequest(APTR requester, TagItem *tags);
void MUI_FreeAslRequest(APTR requester);

namespace aslimpl
{
// Tag/value pairs, with or without a closing TAG_DONE.
template <class... A> auto tagList(A... a)
{
    std::array<IPTR, sizeof...(A) + 2> flat{toIPTR(a)..., TAG_DONE, 0};
    std::array<TagItem, (sizeof...(A) + 2) / 2> items{};
    for (std::size_t i = 0; i < items.size(); ++i)
        items[i] = TagItem{flat[2 * i], flat[2 * i + 1]};
    return items;
}
} // namespace aslimpl

template <class... A> APTR MUI_AllocAslRequestTags(ULONG type, A... tagPairs)
{
    auto t = aslimpl::tagList(tagPairs...);
    return MUI_AllocAslRequest(type, t.data());
}
template <class... A> BOOL MUI_AslRequestTags(APTR requester, A... tagPairs)
{
    auto t = aslimpl::tagList(tagPairs...);
    return MUI_AslRequest(requester, t.data());
}
