// The tool bar's button catalogue and its layouts: the 46 buttons, the ID list a layout is kept
// in, and the button records a bar is made from.
#pragma once

#include "core/loc.h"

#include <functional>

inline constexpr int TOOLBAR_SLOTS = 100;                       // LONGs in a list: 400 bytes
inline constexpr int TOOLBAR_MAX_ENTRIES = 98;                  // walks stop after this many
inline constexpr int TOOLBAR_RECORDS = TOOLBAR_MAX_ENTRIES + 1; // with the end record
inline constexpr LONG TOOLBAR_BUTTONS = 46;                     // pictures in a strip, IDs 0 to 45

inline constexpr LONG TBID_PALETTE_SEPARATOR = 0; // the palette's separator; never in a list
inline constexpr LONG TBID_LAST_BUTTON = 45;
inline constexpr LONG TBID_FIRST_SEPARATOR = 500;
inline constexpr LONG TBID_LAST_SEPARATOR = 899;
inline constexpr LONG TBID_PLACEHOLDER = 900; // "Drop a button!", only while no button is on
inline constexpr LONG TBID_END = -300;
inline constexpr LONG TBID_BUTTON_LIMIT = 499; // IDs up to this are buttons, above separators

inline constexpr LONG PLACEHOLDER_IMAGE = 43;

// The catalogue's buttons by name.
enum ToolbarButtonID : LONG {
    TB_JUSTIFY_LEFT = 1,
    TB_JUSTIFY_CENTER = 2,
    TB_JUSTIFY_RIGHT = 3,
    TB_NEW = 4,
    TB_OPEN = 5,
    TB_OPEN_IN_NEW_PAGE = 6,
    TB_OPEN_RECENTS = 7,
    TB_APPEND = 8,
    TB_SAVE = 9,
    TB_SAVE_AS = 10,
    TB_SAVE_ALL = 11,
    TB_EXPORT = 12,
    TB_PRINT = 13,
    TB_PRINT_CUSTOM = 14,
    TB_CLOSE = 15,
    TB_CLOSE_ALL = 16,
    TB_CLOSE_OTHERS = 17,
    TB_ABOUT = 18,
    TB_ICONIFY = 19,
    TB_QUIT = 20,
    TB_CUT = 21,
    TB_COPY = 22,
    TB_PASTE = 23,
    TB_DELETE = 24,
    TB_UNDO = 25,
    TB_REDO = 26,
    TB_ERASE = 27,
    TB_SELECT_ALL = 28,
    TB_WRAP_AT_COL_79 = 29,
    TB_WRAP_AT_COL_N = 30,
    TB_UNWRAP = 31,
    TB_UPPER_CASE = 32,
    TB_LOWER_CASE = 33,
    TB_FIND = 34,
    TB_FIND_NEXT = 35,
    TB_FIND_MARKED = 36,
    TB_FIND_IN_FILES = 37,
    TB_REPLACE = 38,
    TB_REPLACE_NEXT = 39,
    TB_REPLACE_ALL = 40,
    TB_GO_TO_LINE = 41,
    TB_PREFS = 42,
    TB_TOOLBAR_PREFS = 43,
    TB_MUI_PREFS = 44,
    TB_SAVE_TOOLTYPES = 45,
};

// One button of the catalogue: its label and help (catalog numbers), the flags the main tool
// bar gives it, and the tool bar's attribute its state and presses travel through.
struct ToolbarButtonInfo {
    LONG label;
    LONG help;
    ULONG flags;
    IPTR stateAttr; // 0 for the separator
};

// IDs 0 to 45; null for any other.
const ToolbarButtonInfo *toolbarButton(LONG id);
// The menu item (its catalog number) whose command the button gives; 0 for none.
LONG toolbarMenuItem(LONG id);
// The button whose state attribute this is; 0 for none.
LONG toolbarButtonOfAttr(IPTR attr);

// A layout: IDs, then TBID_END; the slots after the end are not part of it.
struct ToolbarIDList {
    LONG id[TOOLBAR_SLOTS];
};
static_assert(sizeof(ToolbarIDList) == 400);

// Button, separator or placeholder: the record rules compare unsigned, so any other negative
// value but the end counts as a separator.
inline bool isToolbarButton(LONG id)
{
    return static_cast<ULONG>(id) <= static_cast<ULONG>(TBID_BUTTON_LIMIT);
}
inline bool isToolbarSeparator(LONG id)
{
    return id >= TBID_FIRST_SEPARATOR && id <= TBID_LAST_SEPARATOR;
}

// New, Open, Save | Cut, Copy, Paste | Select All | Undo, Redo | Find, GoToLine.
void createDefaultIDs(ToolbarIDList *list);
// Every slot the end marker.
void clearToolbarIDs(ToolbarIDList *list);
// The entries a walk sees: up to the first end marker, at most TOOLBAR_MAX_ENTRIES.
int toolbarEntryCount(const ToolbarIDList &list);
// The index of an ID among the entries, or -1.
int toolbarIndexOf(const ToolbarIDList &list, LONG id);

// Whether a list read from outside may be used: buttons 1 to 45, separators and the placeholder
// each at most once, the placeholder only where no button is, nothing else before the end (a
// list of the other byte order fails). These are the lists a bar itself can make.
bool validToolbarIDs(const ToolbarIDList &list);
// A list without buttons gets the placeholder at its end, so a bar made from it always has
// something to drop onto.
void completeToolbarIDs(ToolbarIDList *list);

// The label and help text a record of a button ID takes.
struct ToolbarTexts {
    CONST_STRPTR text = nullptr;
    CONST_STRPTR help = nullptr;
};
using ToolbarTextSource = std::function<ToolbarTexts(LONG id)>;
// The catalogue's own texts, looked up in the catalog.
ToolbarTexts catalogToolbarTexts(LONG id);

// The record of one list entry; texts come from the source for buttons only. The class is left
// null for the bar's owner to set.
void toolbarRecordOf(LONG id, const ToolbarTextSource &texts, ToolbarButtonRecord *out);
// One record per entry, then the end record; out has room for TOOLBAR_RECORDS. The count of
// records before the end.
int buildToolbarRecords(const ToolbarIDList &list, const ToolbarTextSource &texts, ToolbarButtonRecord *out);
// The ID list of a record array (up to its end record, at most TOOLBAR_MAX_ENTRIES).
void toolbarIDsOfRecords(const ToolbarButtonRecord *records, ToolbarIDList *out);

// New separator IDs of one bar: counted up from one past the highest separator it was made
// with; past 899 the lowest one not on the bar is taken again, so 900 is never handed out.
class SeparatorNumbers
{
  public:
    explicit SeparatorNumbers(const ToolbarIDList &onBar);
    // 0 when every separator ID is taken.
    LONG next(const ToolbarIDList &onBar);
    LONG peek() const { return counter_; }

  private:
    LONG counter_ = TBID_FIRST_SEPARATOR;
};
