// application.library: the registry of running applications. Here the desktop's system tray is
// the dock: every registered application gets a tray icon whose clicks and menu post registry
// messages into the application's registry port. On X11 registration succeeds whether a tray runs
// yet or not, and a tray that starts later shows the icons; where no tray can ever come (no X11
// and no tray service), registration fails, as it does on a system without the registry, unless
// a test stands in for the dock.
//
// Everything runs on the main task: the tray's clicks arrive through the input loop, and the
// application serves its port from an input handler.
#pragma once

#include "exec/exec.h"
#include "utility/tagitem.h"

#include <map>
#include <optional>
#include <string>

struct DiskObject;

// ---- attributes (register, set, get) ----
inline constexpr Tag REGAPP_Port = 1;         // get: MsgPort **, the application's registry port
inline constexpr Tag REGAPP_Hidden = 6;       // set: BOOL, the application is iconified
inline constexpr Tag REGAPP_Icon = 7;         // set: ApplicationIcon *, a new icon for the dock
inline constexpr Tag REGAPP_OffersHide = 19;  // set: BOOL, the dock's menu offers Hide and Show
inline constexpr Tag REGAPP_OffersNew = 20;   // set: BOOL, the dock's menu offers a new document
inline constexpr Tag REGAPP_OffersPrefs = 21; // set: BOOL, the dock's menu offers the settings
inline constexpr Tag REGAPP_Description = 23; // register: STRPTR, copied
inline constexpr Tag REGAPP_IconRecord = 32;  // register: ApplicationIcon *
inline constexpr Tag REGAPP_ToolTip = 50;     // set: STRPTR shown over the icon (copied), NULL: the name

// The icon an application hands to the registry; the registry reads it, never owns it.
struct ApplicationIcon {
    LONG ai_Type = 0;
    DiskObject *ai_Icon = nullptr;
};
inline constexpr LONG APPICON_DiskObject = 2;

// ---- the messages an application receives ----
inline constexpr ULONG REGMSG_Refresh = 4;         // sent by the application to itself
inline constexpr ULONG REGMSG_Quit = 100;          // the dock's Quit
inline constexpr ULONG REGMSG_ForceQuit = 101;     // the dock is going away
inline constexpr ULONG REGMSG_Hide = 102;          // iconify
inline constexpr ULONG REGMSG_Unhide = 103;        // un-iconify (version 53: before the click's 104)
inline constexpr ULONG REGMSG_ToggleVisible = 104; // a click on the icon
inline constexpr ULONG REGMSG_OpenPrefs = 200;     // the dock's Preferences
inline constexpr ULONG REGMSG_NewDocument = 300;   // the dock's New document
inline constexpr ULONG REGMSG_OpenDocument = 301;  // a document to open, in rm_FileName

struct RegistryMsg {
    Message rm_Message;
    ULONG rm_Sender = 0; // identifier of the sending application, 0 for the dock
    ULONG rm_Type = 0;
    // REGMSG_OpenDocument: the file's name. It belongs to the registry and is gone once the
    // message is replied.
    STRPTR rm_FileName = nullptr;
};

// Registers under name with REGAPP_Description and REGAPP_IconRecord; the application's
// identifier, 0 when the registry refuses (no dock, no icon record).
ULONG RegisterApplicationA(CONST_STRPTR name, const TagItem *tags);
template <class... A> ULONG RegisterApplication(CONST_STRPTR name, A... tagPairs)
{
    auto t = tags(tagPairs...);
    return RegisterApplicationA(name, t);
}
// FALSE when refused; the application stays registered then. Messages still waiting in the
// port are taken back by the registry.
BOOL UnregisterApplication(ULONG id);
BOOL SetApplicationAttr(ULONG id, Tag attr, IPTR value);
BOOL GetApplicationAttr(ULONG id, Tag attr, IPTR *storage);
// Posts a message of type to the receiver's port; data is not used here. FALSE when refused.
BOOL SendApplicationMsg(ULONG sender, ULONG receiver, APTR data, ULONG type);
// The registry's version: its library's. Version 53 sends REGMSG_Unhide before the
// REGMSG_ToggleVisible of a click on a hidden application; 52 sends only the latter.
UWORD RegistryVersion();

// ---- the dock's side, for the tray and for tests standing in for it ----
// With a stand-in, registration needs no tray (the tray is still used where there is one).
void RegistrySetStandIn(bool on);
// Whether a tray is there to show icons.
bool RegistryTrayAvailable();
// The words of the dock's menu and of its file requester's title, in the program's language.
struct RegistryMenuWords {
    std::string newDocument = "New", open = "Open...", openTitle = "Open", prefs = "Preferences...",
                hide = "Hide", show = "Show", quit = "Quit";
};
void RegistrySetMenuWords(const RegistryMenuWords &words);
// The identifier registered under name, 0 when none.
ULONG RegistryFind(CONST_STRPTR name);
// Posts a message as the dock does; the file name is the registry's copy. FALSE when id is unknown.
BOOL RegistryPost(ULONG id, ULONG type, CONST_STRPTR fileName = nullptr);
// A click on the application's icon, as the registry's version sends it.
BOOL RegistryClick(ULONG id);

// Refusals to put the application's patience to the test: the next `times` calls of op are
// refused (-1: all of them, 0: none from now on). Each call counts as an attempt.
enum class RegistryOp { Register, Unregister, Send, SetIcon };
void RegistryRefuse(RegistryOp op, int times);
ULONG RegistryAttempts(RegistryOp op);

struct RegistryEntryState {
    std::string name, description;
    DiskObject *icon = nullptr; // the icon the dock shows
    ULONG iconsSet = 0;         // icons received through REGAPP_Icon
    bool hidden = false;
    std::map<Tag, IPTR> attrs; // every attribute set, as set
    ULONG unreplied = 0;       // messages posted and not yet replied
    bool trayShown = false;
    UBYTE trayPicture = 0; // the icon type whose picture the tray shows; 0 without a tray icon
};
std::optional<RegistryEntryState> RegistryState(ULONG id);
// Forgets every application and refusal (tests).
void RegistryReset();
