/*
 * Holds the table of tool bar buttons and turns layouts between two forms: a compact list of IDs
 * ending in TBID_END, and the array of button records a bar is made from. A button's ID doubles as
 * its index into the tables, so a lookup is a range check and an array access. Walks over an ID
 * list take its length from toolbarEntryCount, and the checks, the record building and the
 * separator numbering rest on that count. Separators carry different IDs, so that one of several
 * can be told from the rest; SeparatorNumbers hands out new ones.
 */
#include "bars/toolbarIDs.h"

#include "bars/rootbar.h"

#include <algorithm>
#include <bitset>

namespace
{

// The position in the table is the ID: TB_NEW is 4, and toolbarButton(4) returns the entry at
// index 4. A row inserted in the middle would shift the later buttons away from their enum values,
// from menuItems and from ID lists already stored.
const ToolbarButtonInfo catalogue[TOOLBAR_BUTTONS] = {
    {MSG_SEPARATOR, MSG_SEPARATOR, 0, 0}, // 0
    {MSG_BUTTON_JUSTIFY_LEFT, MSG_BUTTON_JUSTIFY_LEFT_HELP, MUIV_TheBar_ButtonFlag_Immediate,
     MUIA_rootBar_JustifyLeft}, // 1
    {MSG_BUTTON_JUSTIFY_CENTER, MSG_BUTTON_JUSTIFY_CENTER_HELP, MUIV_TheBar_ButtonFlag_Immediate,
     MUIA_rootBar_JustifyCenter}, // 2
    {MSG_BUTTON_JUSTIFY_RIGHT, MSG_BUTTON_JUSTIFY_RIGHT_HELP, MUIV_TheBar_ButtonFlag_Immediate,
     MUIA_rootBar_JustifyRight},                                                                    // 3
    {MSG_BUTTON_NEW, MSG_BUTTON_NEW_HELP, 0, MUIA_rootBar_New},                                     // 4
    {MSG_BUTTON_OPEN, MSG_BUTTON_OPEN_HELP, 0, MUIA_rootBar_Open},                                  // 5
    {MSG_BUTTON_OPEN_IN_NEW_PAGE, MSG_BUTTON_OPEN_IN_NEW_PAGE_HELP, 0, MUIA_rootBar_OpenInNewPage}, // 6
    {MSG_BUTTON_OPEN_RECENTS, MSG_BUTTON_OPEN_RECENTS_HELP, 0, MUIA_rootBar_OpenRecents},           // 7
    {MSG_BUTTON_APPEND, MSG_BUTTON_APPEND_HELP, 0, MUIA_rootBar_Append},                            // 8
    {MSG_BUTTON_SAVE, MSG_BUTTON_SAVE_HELP, 0, MUIA_rootBar_Save},                                  // 9
    {MSG_BUTTON_SAVE_AS, MSG_BUTTON_SAVE_AS_HELP, 0, MUIA_rootBar_SaveAs},                          // 10
    {MSG_BUTTON_SAVE_ALL, MSG_BUTTON_SAVE_ALL_HELP, 0, MUIA_rootBar_SaveAll},                       // 11
    {MSG_BUTTON_EXPORT, MSG_BUTTON_EXPORT_HELP, 0, MUIA_rootBar_Export},                            // 12
    {MSG_BUTTON_PRINT, MSG_BUTTON_PRINT_HELP, 0, MUIA_rootBar_Print},                               // 13
    {MSG_BUTTON_PRINT_CUSTOM, MSG_BUTTON_PRINT_CUSTOM_HELP, 0, MUIA_rootBar_PrintCustom},           // 14
    {MSG_BUTTON_CLOSE, MSG_BUTTON_CLOSE_HELP, 0, MUIA_rootBar_Close},                               // 15
    {MSG_BUTTON_CLOSE_ALL, MSG_BUTTON_CLOSE_ALL_HELP, 0, MUIA_rootBar_CloseAll},                    // 16
    {MSG_BUTTON_CLOSE_OTHERS, MSG_BUTTON_CLOSE_OTHERS_HELP, 0, MUIA_rootBar_CloseOthers},           // 17
    {MSG_BUTTON_ABOUT, MSG_BUTTON_ABOUT_HELP, 0, MUIA_rootBar_About},                               // 18
    {MSG_BUTTON_ICONIFY, MSG_BUTTON_ICONIFY_HELP, 0, MUIA_rootBar_Iconify},                         // 19
    {MSG_BUTTON_QUIT, MSG_BUTTON_QUIT_HELP, 0, MUIA_rootBar_Quit},                                  // 20
    {MSG_BUTTON_CUT, MSG_BUTTON_CUT_HELP, 0, MUIA_rootBar_Cut},                                     // 21
    {MSG_BUTTON_COPY, MSG_BUTTON_COPY_HELP, 0, MUIA_rootBar_Copy},                                  // 22
    {MSG_BUTTON_PASTE, MSG_BUTTON_PASTE_HELP, 0, MUIA_rootBar_Paste},                               // 23
    {MSG_BUTTON_DELETE, MSG_BUTTON_DELETE_HELP, 0, MUIA_rootBar_Delete},                            // 24
    {MSG_BUTTON_UNDO, MSG_BUTTON_UNDO_HELP, 0, MUIA_rootBar_Undo},                                  // 25
    {MSG_BUTTON_REDO, MSG_BUTTON_REDO_HELP, 0, MUIA_rootBar_Redo},                                  // 26
    {MSG_BUTTON_ERASE, MSG_BUTTON_ERASE_HELP, 0, MUIA_rootBar_Erase},                               // 27
    {MSG_BUTTON_SELECT_ALL, MSG_BUTTON_SELECT_ALL_HELP, 0, MUIA_rootBar_SelectAll},                 // 28
    {MSG_BUTTON_WRAP_AT_COL_79, MSG_BUTTON_WRAP_AT_COL_79_HELP, 0, MUIA_rootBar_WrapAtCol79},       // 29
    {MSG_BUTTON_WRAP_AT_COL_N, MSG_BUTTON_WRAP_AT_COL_N_HELP, 0, MUIA_rootBar_WrapAtColN},          // 30
    {MSG_BUTTON_UNWRAP, MSG_BUTTON_UNWRAP_HELP, 0, MUIA_rootBar_UnWrap},                            // 31
    {MSG_BUTTON_UPPER_CASE, MSG_BUTTON_UPPER_CASE_HELP, 0, MUIA_rootBar_UpperCase},                 // 32
    {MSG_BUTTON_LOWER_CASE, MSG_BUTTON_LOWER_CASE_HELP, 0, MUIA_rootBar_LowerCase},                 // 33
    {MSG_BUTTON_FIND, MSG_BUTTON_FIND_HELP, MUIV_TheBar_ButtonFlag_Toggle, MUIA_rootBar_Find},      // 34
    {MSG_BUTTON_FIND_NEXT, MSG_BUTTON_FIND_NEXT_HELP, 0, MUIA_rootBar_FindNext},                    // 35
    {MSG_BUTTON_FIND_MARKED, MSG_BUTTON_FIND_MARKED_HELP, 0, MUIA_rootBar_FindMarked},              // 36
    {MSG_BUTTON_FIND_IN_FILES, MSG_BUTTON_FIND_IN_FILES_HELP, MUIV_TheBar_ButtonFlag_Toggle,
     MUIA_rootBar_FindInFiles},                                                                 // 37
    {MSG_REPLACE, MSG_REPLACE_OCCURRENCE, MUIV_TheBar_ButtonFlag_Toggle, MUIA_rootBar_Replace}, // 38
    {MSG_BUTTON_REPLACE_NEXT, MSG_BUTTON_REPLACE_NEXT_HELP, 0, MUIA_rootBar_ReplaceNext},       // 39
    {MSG_BUTTON_REPLACE_ALL, MSG_BUTTON_REPLACE_ALL_HELP, 0, MUIA_rootBar_ReplaceAll},          // 40
    {MSG_BUTTON_GO_TO_LINE, MSG_BUTTON_GO_TO_LINE_HELP, MUIV_TheBar_ButtonFlag_Toggle,
     MUIA_rootBar_GoToLine},                                                                     // 41
    {MSG_BUTTON_PREFS, MSG_BUTTON_PREFS_HELP, 0, MUIA_rootBar_Prefs},                            // 42
    {MSG_BUTTON_TOOLBAR_PREFS, MSG_BUTTON_TOOLBAR_PREFS_HELP, 0, MUIA_rootBar_OpenToolbarPrefs}, // 43
    {MSG_BUTTON_MUI, MSG_BUTTON_MUI_HELP, 0, MUIA_rootBar_MUIPrefs},                             // 44
    {MSG_BUTTON_SAVE_TT, MSG_BUTTON_SAVE_TT_HELP, 0, MUIA_rootBar_SaveToolTypes},                // 45
};

// The four separators have different IDs, 510 to 513, because validToolbarIDs refuses a list that
// holds an ID twice.
constexpr LONG defaultLayout[] = {TB_NEW,  TB_OPEN,  TB_SAVE, 510,           TB_CUT,
                                  TB_COPY, TB_PASTE, 511,     TB_SELECT_ALL, 512,
                                  TB_UNDO, TB_REDO,  513,     TB_FIND,       TB_GO_TO_LINE};

// The menu item of each button's command, by ID.
constexpr LONG menuItems[TOOLBAR_BUTTONS] = {
    0,
    MSG_MENU_JUSTIFY_BLOCK_LEFT,
    MSG_MENU_JUSTIFY_BLOCK_CENTER,
    MSG_MENU_JUSTIFY_BLOCK_RIGHT,
    MSG_MENU_NEW_REGISTER,
    MSG_MENU_OPEN,
    MSG_MENU_OPEN_IN_NEW_REGISTER,
    MSG_MENU_OPEN_ALL,
    MSG_MENU_INSERT,
    MSG_MENU_SAVE,
    MSG_MENU_SAVE_AS,
    MSG_MENU_SAVE_ALL,
    MSG_MENU_EXPORT,
    MSG_MENU_NOW,
    MSG_MENU_CUSTOM,
    MSG_MENU_CURRENT_REGISTER,
    MSG_MENU_ALL_REGISTERS,
    MSG_MENU_OTHER_REGISTERS,
    MSG_MENU_ABOUT_QUILLAX,
    MSG_MENU_ICONIFY,
    MSG_MENU_QUIT,
    MSG_MENU_CUT,
    MSG_MENU_COPY,
    MSG_MENU_PASTE,
    MSG_MENU_DELETE,
    MSG_MENU_UNDO,
    MSG_MENU_REDO,
    MSG_MENU_ERASE,
    MSG_MENU_SELECT_ALL,
    MSG_MENU_COLUMN_79,
    MSG_MENU_CHOOSE,
    MSG_MENU_UNWRAP_MARKED_TEXT,
    MSG_MENU_MARKED_TEXT_WRITTEN_UPPER_CASE,
    MSG_MENU_MARKED_TEXT_WRITTEN_LOWER_CASE,
    MSG_MENU_FIND,
    MSG_MENU_FIND_NEXT,
    MSG_MENU_FIND_HIGHLIGHTED_TEXT,
    MSG_MENU_FIND_IN_OPENED_DOCUMENTS,
    MSG_MENU_REPLACE,
    MSG_MENU_REPLACE_NEXT,
    MSG_REPLACE_ALL,
    MSG_MENU_GO_TO_LINE,
    MSG_MENU_EDIT_PREFERENCES,
    MSG_EDIT_TOOLBAR_PREFS,
    MSG_MENU_MUI,
    MSG_MENU_SAVE_TOOLTYPES,
};

} // namespace

LONG toolbarMenuItem(LONG id)
{
    // ID 0, the palette's separator, passes the range check, but its entry is 0 as well, so
    // callers have a single value to test for "no menu item".
    return id >= 0 && id < TOOLBAR_BUTTONS ? menuItems[id] : 0;
}

LONG toolbarButtonOfAttr(IPTR attr)
{
    // Entry 0 is left out because its stateAttr of 0 names no attribute; that also frees 0 to mean
    // "not found".
    for (LONG id = 1; id < TOOLBAR_BUTTONS; ++id)
        if (catalogue[id].stateAttr == attr)
            return id;
    return 0;
}

const ToolbarButtonInfo *toolbarButton(LONG id)
{
    return id >= 0 && id < TOOLBAR_BUTTONS ? &catalogue[id] : nullptr;
}

void clearToolbarIDs(ToolbarIDList *list)
{
    std::fill(std::begin(list->id), std::end(list->id), TBID_END);
}

void createDefaultIDs(ToolbarIDList *list)
{
    // The clearing supplies the end marker: the 15 default entries fill slots 0 to 14, and slot 15
    // keeps its TBID_END.
    clearToolbarIDs(list);
    std::copy(std::begin(defaultLayout), std::end(defaultLayout), list->id);
}

int toolbarEntryCount(const ToolbarIDList &list)
{
    int n = 0;
    // The bound is tested before the slot is read, so a list without an end marker counts as 98
    // entries and is not read past its array.
    while (n < TOOLBAR_MAX_ENTRIES && list.id[n] != TBID_END)
        ++n;
    return n;
}

int toolbarIndexOf(const ToolbarIDList &list, LONG id)
{
    // Searching only the counted entries keeps IDs left over behind the end marker from being
    // found.
    const int n = toolbarEntryCount(list);
    for (int i = 0; i < n; ++i)
        if (list.id[i] == id)
            return i;
    return -1;
}

// An empty list passes, since the loop does not run; completeToolbarIDs can then give it the
// placeholder. In the other byte order a 4 reads as 0x04000000, which is in none of the accepted
// ranges.
bool validToolbarIDs(const ToolbarIDList &list)
{
    const int n = toolbarEntryCount(list);
    // One bit for each ID from 0 to 900. The range test below has to come before seen.test,
    // because std::bitset::test throws for a position past the end, and a negative ID turns into a
    // huge one.
    std::bitset<TBID_PLACEHOLDER + 1> seen;
    bool buttons = false;
    for (int i = 0; i < n; ++i) {
        const LONG id = list.id[i];
        // Stricter than isToolbarButton, which also takes 0 and 46 to 499; those IDs fail here.
        const bool button = id >= 1 && id <= TBID_LAST_BUTTON;
        if ((!button && !isToolbarSeparator(id) && id != TBID_PLACEHOLDER) ||
            seen.test(static_cast<std::size_t>(id)))
            return false;
        seen.set(static_cast<std::size_t>(id));
        buttons = buttons || button;
    }
    // The placeholder stands only on a bar without buttons, among its separators if it has any.
    return !(buttons && seen.test(TBID_PLACEHOLDER));
}

void completeToolbarIDs(ToolbarIDList *list)
{
    const int n = toolbarEntryCount(*list);
    for (int i = 0; i < n; ++i)
        if (isToolbarButton(list->id[i]) || list->id[i] == TBID_PLACEHOLDER)
            return;
    // A full list of separators gives up its last one.
    const int slot = std::min(n, TOOLBAR_MAX_ENTRIES - 1);
    // With 3 separators the placeholder goes into slot 3, over the old end marker, and slot 4
    // becomes the new end. With 98 entries the slot is 97: the last separator is replaced and the
    // count stays 98.
    list->id[slot] = TBID_PLACEHOLDER;
    if (slot + 1 < TOOLBAR_SLOTS)
        list->id[slot + 1] = TBID_END;
}

ToolbarTexts catalogToolbarTexts(LONG id)
{
    // An unknown ID gives two null texts. ID 0 is in the catalogue, so it gives the separator's
    // name as both label and help.
    const ToolbarButtonInfo *b = toolbarButton(id);
    if (!b)
        return {};
    return {_(b->label), _(b->help)};
}

void toolbarRecordOf(LONG id, const ToolbarTextSource &texts, ToolbarButtonRecord *out)
{
    *out = {};
    out->id = static_cast<IPTR>(id);
    if (id == TBID_PLACEHOLDER) {
        // Buttons use their ID as image number, so the placeholder shows the same picture as
        // button 43.
        out->image = PLACEHOLDER_IMAGE;
        out->text = out->help = toIPTR(_(MSG_DROP_A_BUTTON));
        out->flags = MUIV_TheBar_ButtonFlag_Disabled;
        return;
    }
    const bool button = isToolbarButton(id);
    // Separators share one spacer image, but each record keeps its own ID; that is how
    // toolbarIDsOfRecords gets the same list back.
    out->image = button ? static_cast<IPTR>(id) : static_cast<IPTR>(MUIV_TheBar_ImageSpacer);
    if (!button)
        return;
    // Calling an empty std::function would throw. Without a source the texts stay null, and the
    // flags are still filled in below.
    if (texts) {
        const ToolbarTexts t = texts(id);
        out->text = toIPTR(t.text);
        out->help = toIPTR(t.help);
    }
    // IDs 46 to 499 count as buttons above but have no catalogue entry, so their flags stay 0.
    if (const ToolbarButtonInfo *b = toolbarButton(id))
        out->flags = b->flags;
}

int buildToolbarRecords(const ToolbarIDList &list, const ToolbarTextSource &texts, ToolbarButtonRecord *out)
{
    const int n = toolbarEntryCount(list);
    for (int i = 0; i < n; ++i)
        toolbarRecordOf(list.id[i], texts, &out[i]);
    // With the full 98 entries this is out[98], the last of the TOOLBAR_RECORDS places the caller
    // provides.
    out[n] = {};
    out[n].image = TOOLBAR_END;
    return n;
}

void toolbarIDsOfRecords(const ToolbarButtonRecord *records, ToolbarIDList *out)
{
    // Clearing first means that a null record array gives an empty list, and that the slot behind
    // the last copied ID is an end marker.
    clearToolbarIDs(out);
    for (int i = 0; records && i < TOOLBAR_MAX_ENTRIES && records[i].image != TOOLBAR_END; ++i)
        out->id[i] = static_cast<LONG>(records[i].id);
}

SeparatorNumbers::SeparatorNumbers(const ToolbarIDList &onBar)
{
    const int n = toolbarEntryCount(onBar);
    // The default layout's highest separator is 513, so counting goes on at 514; a bar without
    // separators starts at 500. A bar holding 899 sets the counter to 900, and next then searches
    // from its first call.
    for (int i = 0; i < n; ++i)
        if (isToolbarSeparator(onBar.id[i]))
            counter_ = std::max(counter_, onBar.id[i] + 1);
}

LONG SeparatorNumbers::next(const ToolbarIDList &onBar)
{
    if (counter_ <= TBID_LAST_SEPARATOR)
        return counter_++;
    // The counter stays at 900 from here on, so later calls search again. They return the same ID
    // until the caller has put it into the list passed as onBar.
    for (LONG id = TBID_FIRST_SEPARATOR; id <= TBID_LAST_SEPARATOR; ++id)
        if (toolbarIndexOf(onBar, id) < 0)
            return id;
    return 0;
}
