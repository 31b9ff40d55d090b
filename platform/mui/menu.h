// Menus: the Family behaviour (an ordered list of children) and the Menustrip, Menu and
// Menuitem classes built on it, shown as a window's menu bar or as a context menu; and the
// key strings windows watch for.
#pragma once

#include "devices/keytable.h"
#include "mui/group.h" // MUIA_Family_List: ..G Object ** (NULL-ended, valid until the next change)
#include "mui/notify.h"

#include <optional>
#include <string_view>

class QAction;
class QKeyEvent;
class QMenu;
class QMenuBar;

// ---- Family ----
inline constexpr IPTR MUIM_Family_AddHead = 0x8F421001; // Object *child
inline constexpr IPTR MUIM_Family_AddTail = 0x8F421002; // Object *child
inline constexpr IPTR MUIM_Family_Insert = 0x8F421003;  // Object *child, Object *pred (after pred)
inline constexpr IPTR MUIM_Family_Remove = 0x8F421004;  // Object *child (not disposed)
inline constexpr IPTR MUIM_Family_Sort = 0x8F421005;    // Object *first, ..., NULL: the new order

inline constexpr IPTR MUIA_Family_Child = 0x8F421010;      // I.. Object *, one tag per child (owned)
inline constexpr IPTR MUIA_Family_ChildCount = 0x8F421012; // ..G LONG

// ---- Menustrip ----
inline constexpr IPTR MUIA_Menustrip_Enabled = 0x8F421020; // ISG BOOL

// ---- Menu ----
inline constexpr IPTR MUIA_Menu_Title = 0x8F421030;   // ISG STRPTR (copied)
inline constexpr IPTR MUIA_Menu_Enabled = 0x8F421031; // ISG BOOL

// ---- Menuitem ----
inline constexpr IPTR MUIA_Menuitem_Title = 0x8F421040;         // ISG STRPTR (copied) or NM_BARLABEL
inline constexpr IPTR MUIA_Menuitem_Shortcut = 0x8F421041;      // ISG STRPTR: one character, Ctrl + it
inline constexpr IPTR MUIA_Menuitem_CommandString = 0x8F421042; // ISG BOOL: the shortcut is a key string
inline constexpr IPTR MUIA_Menuitem_Checkit = 0x8F421043;       // ISG BOOL
inline constexpr IPTR MUIA_Menuitem_Checked = 0x8F421044;       // ISG BOOL, notified when the user changes it
inline constexpr IPTR MUIA_Menuitem_Toggle = 0x8F421045;  // ISG BOOL: choosing a checked item unchecks it
inline constexpr IPTR MUIA_Menuitem_Exclude = 0x8F421046; // ISG LONG: sibling positions unchecked by this one
inline constexpr IPTR MUIA_Menuitem_Enabled = 0x8F421047; // ISG BOOL
inline constexpr IPTR MUIA_Menuitem_Trigger = 0x8F421048; // ..G Object *: notified with the item when chosen
// ISG BOOL: the title in bold type (the title itself is always shown as it stands).
inline constexpr IPTR MUIA_Menuitem_Bold = 0x8F421049;

// The title of a menu item that is a separator bar.
inline constexpr IPTR NM_BARLABEL = static_cast<IPTR>(-1);

inline constexpr const char *MUIC_Family = "Family.mui";
inline constexpr const char *MUIC_Menustrip = "Menustrip.mui";
inline constexpr const char *MUIC_Menu = "Menu.mui";
inline constexpr const char *MUIC_Menuitem = "Menuitem.mui";

IClass *FamilyClass();
IClass *MenustripClass();
IClass *MenuClass();
IClass *MenuitemClass();

// ---- for the platform ----

// Shows the strip's menus in a menu bar (a strip has at most one bar; a new one replaces it).
void muiMenustripAttach(Object *strip, QMenuBar *bar);
// Records the window and application of every object of the strip.
void muiMenustripSetFamily(Object *strip, Object *window, Object *app);
// A key press that is the shortcut of an enabled item chooses that item: true when one took it.
bool muiMenustripKey(Object *strip, const QKeyEvent *event);
// The Qt side, for tests and the context menu: the action an item or menu shows as, and the
// menu of a Menu or of an item with sub-items (null otherwise).
QAction *muiMenuAction(Object *obj);
QMenu *muiMenuQMenu(Object *obj);

// The keyboard layout menu shortcuts are checked against: $QUILLAX_KEYBOARD_LAYOUT ("us",
// "gb", "de", "fr", also "uk" and names with a variant), "us" when unset or unknown.
keytable::Layout muiKeyboardLayout();

// The physical key of a Qt key event as a raw code (US positions): from the native scan code
// where the platform gives evdev codes, else from the Qt key as a US keyboard types it.
// IECODE_NOKEY when unknown.
UWORD muiPhysicalKey(const QKeyEvent *event);

// A key string such as "-capslock ctrl t", "f1" or "ctrl f1": qualifiers, then the key.
// "-word" means that qualifier does not matter. Ctrl with a character key means Ctrl+Shift and
// the key that types it on a US keyboard, so these never meet the menu shortcuts.
struct MuiKeyString {
    UWORD code = 0;
    unsigned required = 0; // MuiKeyQual bits
    unsigned ignored = 0;
};
inline constexpr unsigned MuiKeyQual_Ctrl = 1, MuiKeyQual_Shift = 2, MuiKeyQual_Alt = 4, MuiKeyQual_Meta = 8;
std::optional<MuiKeyString> muiParseKeyString(std::string_view text);
bool muiKeyStringMatches(const MuiKeyString &keys, const QKeyEvent *event);
