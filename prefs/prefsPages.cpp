// The preferences window's face: its menus, the page bar, the four pages with their gadgets,
// the buttons at the bottom, and the notifications that tie every gadget to its setting.
#include "asl/asl.h"
#include "core/loc.h"
#include "core/menuBuild.h"
#include "core/quillax.h"
#include "mcc/mcc.h"
#include "mcc/thebar.h"
#include "mui/calls.h"
#include "mui/gadgets.h"
#include "mui/menu.h"
#include "mui/scrollgroup.h"
#include "mui/window.h"
#include "prefs/labels.h"
#include "prefs/prefsSettings.h"
#include "prefs/winPrefs_p.h"
#include "system/system.h"
#include "workspace/littleGrp.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>
#include <vector>

namespace
{

// ---- the page bar ----

ToolbarButtonRecord pageButtons[] = {
    {0, 0, MSG_GUI, MSG_IF_YOU_SELECT_THIS_BUTTON,
     MUIV_TheBar_ButtonFlag_Toggle | MUIV_TheBar_ButtonFlag_Selected, 14, 0, 0},
    {1, 1, MSG_SMARTCUTS, MSG_IF_YOU_SELECT_THIS_BUTTON_YOU_CAN_MANAGE, MUIV_TheBar_ButtonFlag_Toggle, 13, 0,
     0},
    {2, 2, MSG_BACKUP, MSG_IF_YOU_SELECT_THIS_BUTTON_YOU, MUIV_TheBar_ButtonFlag_Toggle, 11, 0, 0},
    {3, 3, MSG_MISC, MSG_IF_YOU_SELECT_THIS_BUTTON_YOU_CAN, MUIV_TheBar_ButtonFlag_Toggle, 7, 0, 0},
    {TOOLBAR_END, 0, 0, 0, 0, 0, 0, 0},
};
// Has to match the buttons in pageButtons and the children of d.pageGroup, since
// installPrefsNotifications links button k to page k for k from 0 to 3.
constexpr int PAGES = 4;
constexpr IPTR PREFS_MARGIN = 8;

CONST_STRPTR pagePics[] = {"brush", "key_fn", "historysave", "edit", nullptr};
CONST_STRPTR pageSelPics[] = {"brush_s", "key_fn_s", "historysave_s", "edit_s", nullptr};

// ---- making objects ----

Object *group(bool horiz, std::initializer_list<Object *> members, std::vector<TagItem> more = {})
{
    // Members become child tags first, then comes the direction, then the extra tags. So the
    // Columns tag from buildPageMisc follows Horiz and lays its check rows out in two columns.
    std::vector<TagItem> t = withChildren({}, members);
    t.push_back({MUIA_Group_Horiz, horiz});
    t.insert(t.end(), more.begin(), more.end());
    return makeObject(MUIC_Group, std::move(t));
}

// A frame title as shown: "%%" in a catalog text stands for one '%'. The frame keeps a copy.
std::string frameTitle(LONG number)
{
    std::string t = _(number);
    // Each search resumes one past the '%' that was kept, so a kept sign is never paired again:
    // "50%%" becomes "50%", and "%%%%" becomes "%%".
    for (std::size_t at = t.find("%%"); at != std::string::npos; at = t.find("%%", at + 1))
        t.erase(at, 1);
    return t;
}

Object *frame(LONG title, std::initializer_list<Object *> members, std::vector<TagItem> more = {})
{
    // Has to live until group() returns, as the tag holds only a pointer to its characters.
    const std::string shown = frameTitle(title);
    more.push_back({MUIA_Frame, MUIV_Frame_Group});
    more.push_back({MUIA_FrameTitle, toIPTR(shown.c_str())});
    // As tall as its gadgets: a page's spare height goes below its last frame, as in the
    // desktop's dialogs, never into bands between the frames.
    more.push_back({MUIA_VertWeight, 0});
    return group(false, members, std::move(more));
}

// Room between the frames of a page: a small fixed gap.
Object *space()
{
    return makeObject(MUIC_Rectangle, {{MUIA_FixHeight, 4}});
}

// The rest of a page's height, below its last frame.
Object *filler()
{
    return makeObject(MUIC_Rectangle, {});
}

// Room that grows only sideways.
Object *hspace()
{
    return makeObject(MUIC_Rectangle, {{MUIA_VertWeight, 0}});
}

Object *label(LONG number)
{
    return makeObject(MUIC_Text, {{MUIA_Text_Contents, toIPTR(_(number))}, {MUIA_Text_SetMax, TRUE}});
}

// A check mark and its text, left-aligned in the row.
Object *checkRow(Object *&check, BOOL selected, LONG number, LONG help = 0)
{
    // The gadget is stored through the reference before the row is built, so the caller's slot in
    // d.gadgets is filled as a side effect of laying out the page. The help text is set only when
    // there is a gadget and a message number other than 0.
    check = muiMakeCheckMark(selected);
    if (check && help)
        set(check, MUIA_ShortHelp, _(help));
    return group(true, {check, label(number), hspace()}, {{MUIA_VertWeight, 0}});
}

Object *slider(LONG min, LONG max, LONG value)
{
    // The start value is clamped, so a setting outside the range still gives a valid slider: with
    // a range of 10 to 50, a value of 80 shows as 50. Only the gadget is adjusted here; the
    // setting in d.current keeps its value.
    return makeObject(MUIC_Slider, {{MUIA_Numeric_Min, static_cast<IPTR>(min)},
                                    {MUIA_Numeric_Max, static_cast<IPTR>(max)},
                                    {MUIA_Numeric_Value, static_cast<IPTR>(std::clamp(value, min, max))},
                                    {MUIA_CycleChain, TRUE}});
}

Object *radio(STRPTR *entries, LONG active, bool horiz)
{
    return makeObject(MUIC_Radio,
                      {{MUIA_Radio_Entries, toIPTR(entries)},
                       {MUIA_Radio_Active, static_cast<IPTR>(active)},
                       {horiz ? MUIA_Group_Horiz : MUIA_Group_Columns, static_cast<IPTR>(horiz ? TRUE : 2)},
                       {MUIA_CycleChain, TRUE}});
}

Object *cycle(STRPTR *entries, LONG active)
{
    return makeObject(MUIC_Cycle, {{MUIA_Cycle_Entries, toIPTR(entries)},
                                   {MUIA_Cycle_Active, static_cast<IPTR>(active)},
                                   {MUIA_CycleChain, TRUE}});
}

// The length limit is the size of the buffer into which textFunc copies the contents, so both have
// to go on using PREFS_TEXT_SIZE.
Object *string(CONST_STRPTR contents, LONG contextMenus)
{
    // The string class itself leaves the menu out where the build has none.
    return NewObject(customStrClass->mcc_Class, nullptr, MUIA_Frame, MUIV_Frame_String, MUIA_String_Contents,
                     contents, MUIA_String_MaxLen, PREFS_TEXT_SIZE, MUIA_ContextMenu, contextMenus != 0);
}

Object *popAsl(Object *str, LONG image, std::vector<TagItem> asl)
{
    // The string and the button become parts of the returned popup object, which owns them from
    // then on. Callers keep the string's pointer for notifications and put only the popup in a
    // group.
    asl.push_back({MUIA_Popstring_String, toIPTR(str)});
    asl.push_back({MUIA_Popstring_Button, toIPTR(muiMakePopButton(image))});
    asl.push_back({MUIA_Popasl_Type, ASL_FileRequest});
    return makeObject(MUIC_Popasl, std::move(asl));
}

// The entry of a setting's current value in its gadget.
LONG entry(const WinPrefsData &d, PrefsSetting s)
{
    return prefsEntryOfValue(prefsSettings[s], d.current[s]);
}

// ---- label arrays ----

bool makeLabels(WinPrefsData &d)
{
    // Text order is part of the mapping: left comes first because entry 0 stands for the first
    // code, POS_LEFT, in the settings table. Swapping two texts would make the gadget say the
    // opposite of what it sets.
    const std::initializer_list<LONG> sides = {MSG_CONTAINER_LEFT, MSG_CONTAINER_RIGHT};
    d.labels[L_SCROLL_DIVISION] = catalogLabels({MSG_LEFT_AND_RIGHT, MSG_SAME_SIDE});
    d.labels[L_SCROLL_SIDE] = catalogLabels(sides);
    d.labels[L_LINECOL] = catalogLabels(sides);
    d.labels[L_LIST_POS] = catalogLabels({MSG_LEFT, MSG_RIGHT});
    d.labels[L_EOL_POS] = catalogLabels(sides);
    d.labels[L_ENCOD_POS] = catalogLabels(sides);
    d.labels[L_INFOBAR] = catalogLabels({MSG_ABOVE_EDITOR, MSG_BOTTOM_EDITOR});
    // This array has three texts and no pair of codes, so the entry number is itself the stored
    // value; new texts can go only at the end without changing what saved settings mean.
    d.labels[L_DROP_MODE] = catalogLabels({MSG_OPEN_DROPPED_FILE_INTO_CURRENT, MSG_OPEN_DROPPED_FILE_INTO_NEW,
                                           MSG_INSERT_PATH_OF_DROPPED_FILE});
    d.labels[L_REGISTER] = catalogLabels({MSG_INFORMATION_BAR, MSG_ADDITIONAL});
    for (STRPTR *a : d.labels)
        if (!a)
            return false;
    return true;
}

// ---- the pages ----

Object *buildPageGUI(WinPrefsData &d)
{
    auto &g = d.gadgets;
    g[G_INFOBAR] = radio(d.labels[L_INFOBAR], entry(d, S_INFOBAR_POS), true);
    g[G_SCROLL_DIVISION] = cycle(d.labels[L_SCROLL_DIVISION], entry(d, S_SCROLL_DIVISION));
    g[G_SCROLL_SIDE] = cycle(d.labels[L_SCROLL_SIDE], entry(d, S_SCROLL_POS));
    g[G_LINECOL] = radio(d.labels[L_LINECOL], entry(d, S_LINECOL_POS), true);
    g[G_EOL_POS] = radio(d.labels[L_EOL_POS], entry(d, S_EOL_POS), false);
    g[G_ENCOD_POS] = radio(d.labels[L_ENCOD_POS], entry(d, S_ENCOD_POS), false);
    d.infoBarTab = group(
        false,
        {
            frame(MSG_INFOBAR_INFORMATION, {g[G_INFOBAR]}),
            space(),
            frame(MSG_SCROLL_BUTTONS_INFORMATION, {group(true, {g[G_SCROLL_DIVISION], g[G_SCROLL_SIDE]})}),
            space(),
            frame(MSG_LINE_COLUMN_INFORMATION, {g[G_LINECOL]}),
            space(),
            frame(MSG_EOL_INFORMATION, {checkRow(g[G_EOL], d.current[S_EOL_INFO], MSG_ENABLE), g[G_EOL_POS]}),
            space(),
            frame(MSG_ENCODER_INFORMATION,
                  {checkRow(g[G_ENCOD], d.current[S_ENCOD_INFO], MSG_ENABLE), g[G_ENCOD_POS]}),
            filler(),
        });

    g[G_RECENTS_WIDTH] = slider(RECENTS_WIDTH_MIN, RECENTS_WIDTH_MAX, d.current[S_RECENTS_WIDTH]);
    // On AROS the check mark is not made and G_BAR_IMAGES is left as it was; a gap takes the place
    // of the frame. installPrefsNotifications passes over null gadget slots for cases like this
    // one.
    Object *images = system() == System::AROS
                         ? space()
                         : frame(MSG_BARS_CUSTOM_IMAGES,
                                 {checkRow(g[G_BAR_IMAGES], FALSE, MSG_NO_IMAGES_FOR_BUTTONS_CUSTOM,
                                           MSG_FOR_ENTHUSIASTS_OF_THE_CLASSIC)});
    g[G_DROP_MODE] = cycle(d.labels[L_DROP_MODE], d.current[S_DROP_MODE]);
    g[G_LIST_POS] = radio(d.labels[L_LIST_POS], entry(d, S_LIST_POS), true);
    g[G_LIST_SIZE] = slider(LIST_SIZE_MIN, LIST_SIZE_MAX, d.current[S_LIST_SIZE]);
    d.additionalTab =
        group(false, {
                         frame(MSG_MENU_WIDTH_OF_RECENTLY_USED, {g[G_RECENTS_WIDTH]}),
                         images,
                         frame(MSG_DRAG_DROP_AND_CONTEXT_MENUS,
                               {g[G_DROP_MODE], checkRow(g[G_CONTEXT_MENUS], FALSE, MSG_CONTEXT_MENUS,
                                                         MSG_IF_YOU_ENABLE_THIS_CHECKMARK)}),
                         frame(MSG_FILE_LISTS_POSITION, {g[G_LIST_POS]}),
                         frame(MSG_FILE_LISTS_DIMENSIONS_PERCENT, {g[G_LIST_SIZE]}),
                         filler(),
                     });
    // The children pair with the titles by position: the information bar tab first, then the
    // additional one, in the order of L_REGISTER. Moving one without the other would put a title
    // over the wrong tab.
    d.guiRegister = makeObject(MUIC_Register, {{MUIA_Register_Titles, toIPTR(d.labels[L_REGISTER])},
                                               {MUIA_Group_Child, toIPTR(d.infoBarTab)},
                                               {MUIA_Group_Child, toIPTR(d.additionalTab)}});
    return d.guiRegister;
}

Object *buildPageSmartCut(WinPrefsData &d)
{
    d.gadgets[G_PROFILE_STRING] = string("", d.current[S_CONTEXT_MENUS]);
    Object *profile = popAsl(d.gadgets[G_PROFILE_STRING], MUII_PopFile,
                             {{ASLFR_TitleText, toIPTR(_(MSG_SMARTCUT_PROFILE_FILE))},
                              {ASLFR_InitialPattern, toIPTR("#?.profile")},
                              {ASLFR_RejectIcons, TRUE}});
    std::vector<TagItem> first, second;
    // Each key gives two children, its name and its popup string, so a group with two columns
    // shows one key per row. Pushing them in another order would break the pairs apart.
    for (int k = 0; k < SMARTCUT_KEYS; ++k) {
        // With k at 11 the name is "F12", which fills the four bytes together with its ending
        // zero. The Text object copies its contents, so the buffer can go at the end of each pass.
        char key[4];
        std::snprintf(key, sizeof key, "F%d", k + 1);
        Object *keyText =
            makeObject(MUIC_Text, {{MUIA_Text_Contents, toIPTR(key)}, {MUIA_Frame, MUIV_Frame_Text}});
        Object *name = NewObject(littleGrpClass->mcc_Class, nullptr, MUIA_littleGrp_Narrow, TRUE,
                                 MUIA_Group_Child, keyText);
        // smartCuts[0] has to be set before the page is built, as its texts are the starting
        // contents. The strings are kept per key so that installPrefsNotifications can tie string
        // k to snippet k.
        d.snippetStrings[k] = string(d.smartCuts[0]->text[k], d.current[S_CONTEXT_MENUS]);
        d.snippetPops[k] = muiMakePopButton(MUII_PopDrawer);
        Object *pop = makeObject(MUIC_Popasl, {{MUIA_Popstring_String, toIPTR(d.snippetStrings[k])},
                                               {MUIA_Popstring_Button, toIPTR(d.snippetPops[k])},
                                               {MUIA_Popasl_Type, ASL_FileRequest}});
        auto &half = k < 10 ? first : second;
        half.push_back({MUIA_Group_Child, toIPTR(name)});
        half.push_back({MUIA_Group_Child, toIPTR(pop)});
    }
    first.push_back({MUIA_Group_Columns, 2});
    second.push_back({MUIA_Group_Columns, 2});
    Object *virt = makeObject(MUIC_Virtgroup, {{MUIA_Group_Child, toIPTR(makeObject(MUIC_Group, first))},
                                               {MUIA_Group_Child, toIPTR(makeObject(MUIC_Group, second))}});
    Object *scroll = makeObject(
        MUIC_Scrollgroup, {{MUIA_Scrollgroup_FreeHoriz, FALSE}, {MUIA_Scrollgroup_Contents, toIPTR(virt)}});
    return group(false, {frame(MSG_SMARTCUT_PROFILE_FILE, {profile}), hspace(),
                         group(false, {scroll}, {{MUIA_Frame, MUIV_Frame_Group}})});
}

Object *buildPageBackup(WinPrefsData &d)
{
    auto &g = d.gadgets;
    g[G_BACKUP_MINUTES] = slider(TIMER_MINUTES_MIN, TIMER_MINUTES_MAX, d.current[S_BACKUP_MINUTES]);
    g[G_DRAWER_STRING] = string(d.backupDir.current, d.current[S_CONTEXT_MENUS]);
    g[G_DRAWER_POP] =
        popAsl(g[G_DRAWER_STRING], MUII_PopDrawer,
               {{ASLFR_TitleText, toIPTR(_(MSG_PLEASE_SELECT_A_DRAWER))}, {ASLFR_DrawersOnly, TRUE}});
    Object *perform = checkRow(g[G_BACKUPS], FALSE, MSG_PERFORM_BACKUPS);
    d.backupOptions = group(
        false,
        {
            frame(MSG_BACKUP_INTERVALS,
                  {group(true, {label(MSG_MINUTES_BETWEEN_BACKUPS), g[G_BACKUP_MINUTES]})}),
            frame(MSG_BACKUP_DRAWER, {checkRow(g[G_DEFAULT_DRAWER], TRUE, MSG_DEFAULT_372), g[G_DRAWER_POP]}),
            frame(MSG_BACKUP_OPTIONS, {checkRow(g[G_DELETE_BACKUPS], FALSE, MSG_DELETE_BACKUPS_ON_QUIT)}),
        },
        {{MUIA_VertWeight, 0}});
    return group(false, {perform, d.backupOptions, filler()});
}

Object *buildPageMisc(WinPrefsData &d)
{
    auto &g = d.gadgets;
    g[G_AUTOSAVE_MINUTES] = slider(TIMER_MINUTES_MIN, TIMER_MINUTES_MAX, d.current[S_AUTOSAVE_MINUTES]);
    g[G_WRAP_COLUMN] = slider(WRAP_COLUMN_MIN, WRAP_COLUMN_MAX, d.current[S_WRAP_COLUMN]);
    Object *options =
        frame(MSG_DUVIRUD_OPTIONS,
              {group(false,
                     {checkRow(g[G_SINGLE_INSTANCE], TRUE, MSG_SINGLE_INSTANCE,
                               MSG_WHEN_YOU_ASSOCIATE_QUILLAX_WITH),
                      checkRow(g[G_CONFIRM_QUIT], FALSE, MSG_CONFIRM_QUIT_WITH_SEVERAL_REGISTERS,
                               MSG_IF_YOU_ENABLE_THIS_CHECKMARK_WHEN),
                      checkRow(g[G_FULL_PATH], FALSE, MSG_ENTIRE_PATH_AS_WINDOWS_TITLE,
                               MSG_IF_YOU_ENABLE_THIS_CHECKMARK_QUILLAX)},
                     {{MUIA_Group_Columns, 2}})});
    Object *autoSave = frame(MSG_AUTO_SAVE_OPTIONS,
                             {checkRow(g[G_AUTOSAVE], FALSE, MSG_AUTO_SAVE, MSG_IF_YOU_ENABLE_THIS_OPTION),
                              group(true, {label(MSG_MINUTES_BETWEEN_AUTOSAVINGS), g[G_AUTOSAVE_MINUTES]})});
    Object *wrap =
        frame(MSG_AUTO_LINE_WRAP_WYSIWYG,
              {checkRow(g[G_AUTO_WRAP], FALSE, MSG_ENABLE_AUTO_WRAP, MSG_IF_YOU_ENABLE_THIS_OPTION_AND),
               group(true, {label(MSG_LINE_WRAP_AT_COLUMN), g[G_WRAP_COLUMN]})});
    // Only OS4 gets the dock and print frames. Elsewhere the function returns before checkRow runs
    // for G_AMIDOCK and G_TURBOPRINT, so those slots stay as they were, and a null slot gets no
    // notification.
    if (system() != System::OS4)
        return group(false, {options, space(), autoSave, space(), wrap, filler()});
    Object *dock =
        frame(MSG_RED_OPTIONS,
              {checkRow(g[G_AMIDOCK], FALSE, MSG_AMIDOCK_SUPPORT, MSG_IF_YOU_ENABLE_THIS_OPTION_YOU)});
    Object *print =
        frame(MSG_PRINT_OPTIONS, {checkRow(g[G_TURBOPRINT], FALSE, MSG_USE_IN_CASE_INSTALLED_TURBOPRINT,
                                           MSG_IF_YOU_ENABLE_THIS_CHECKMARK_QUILLAX_WILL)});
    return group(false, {options, space(), autoSave, space(), wrap, space(), dock, space(), print, filler()});
}

// ---- actions ----

enum class Action { Open, SaveAs, Cancel, ResetToDefaults, LastSaved, Restore, Use, Refresh, DefaultDrawer };

// Mirrors the arguments that onAction puts after the hook in MUIM_CallHook: first &d, then the
// action. CallHook hands over a pointer to them, so the order and size of the fields have to
// match, each in a slot of one IPTR.
struct ActionMsg {
    IPTR data;
    IPTR action;
};

IPTR actionFunc(Hook *, APTR object, APTR message)
{
    auto *win = static_cast<Object *>(object);
    auto *m = static_cast<ActionMsg *>(message);
    // The pointer was stored when the notification was installed, so d has to stay at the same
    // address for as long as the notifications can fire.
    WinPrefsData &d = *reinterpret_cast<WinPrefsData *>(m->data);
    switch (static_cast<Action>(m->action)) {
    case Action::Open:
        prefsOpen(win, d);
        break;
    case Action::SaveAs:
        prefsSaveAs(win, d);
        break;
    case Action::Cancel:
        prefsCancel(win, d);
        break;
    case Action::ResetToDefaults:
        prefsResetToDefaults(win, d);
        break;
    case Action::LastSaved:
        prefsLastSaved(win, d);
        break;
    case Action::Restore:
        prefsRestore(win, d);
        break;
    case Action::Use:
        prefsUse(win, d);
        break;
    case Action::Refresh:
        prefsRefresh(win, d);
        break;
    case Action::DefaultDrawer:
        prefsBackupDirChanged(win, d, nullptr);
        break;
    }
    return 0;
}
Hook actionHook{actionFunc};

// Laid out like the arguments in onText: &d, the key, then the slot where MUI puts the new
// contents in place of MUIV_TriggerValue.
struct TextMsg {
    IPTR data;
    IPTR key; // 0 to 11: a snippet; else the string below
    IPTR text;
};
// Kept clear of the snippet numbers, which share the key field: 0 for F1 up to 11 for F12.
// textFunc tests for these two first and takes any other key as a snippet index.
constexpr IPTR KEY_PROFILE = 100, KEY_DRAWER = 101;

IPTR textFunc(Hook *, APTR object, APTR message)
{
    auto *win = static_cast<Object *>(object);
    auto *m = static_cast<TextMsg *>(message);
    WinPrefsData &d = *reinterpret_cast<WinPrefsData *>(m->data);
    const auto *t = reinterpret_cast<CONST_STRPTR>(m->text);
    // The string's own buffer changes with the next keystroke: work on a copy.
    char copy[PREFS_TEXT_SIZE];
    copyPrefsText(copy, t);
    if (m->key == KEY_PROFILE)
        prefsProfilePathChanged(win, d, copy);
    else if (m->key == KEY_DRAWER)
        prefsBackupDirChanged(win, d, copy);
    else
        prefsSnippetChanged(win, d, static_cast<int>(m->key), copy);
    return 0;
}
Hook textHook{textFunc};

void onAction(Object *source, IPTR attr, IPTR trigger, Object *win, WinPrefsData &d, Action a)
{
    muiNotify(source, attr, trigger, win, MUIM_CallHook, &actionHook, &d, static_cast<IPTR>(a));
}

} // namespace

Object *buildPrefsFace(WinPrefsData &d)
{
    // Comes first because the radios, cycles and register take pointers from d.labels as they are
    // made.
    if (!makeLabels(d))
        return nullptr;
    // The numbers serve twice: installPrefsNotifications finds each item again by the same message
    // number, so an item added here needs a row in its table to do anything.
    d.menuStrip = menuStrip({menuOf(MSG_PROJECT, {menuItem(MSG_MENU_OPEN), menuItem(MSG_MENU_SAVE_AS),
                                                  menuBar(), menuItem(MSG_MENU_QUIT)}),
                             menuOf(MSG_EDIT, {menuItem(MSG_MENU_RESET_TO_DEFAULTS),
                                               menuItem(MSG_MENU_LAST_SAVED), menuItem(MSG_MENU_RESTORE)})});
    // Without an image drawer the tag becomes TAG_IGNORE, which is skipped, so the bar is not
    // given a null drawer.
    d.pageBar = makeObject(MUIC_TheBar, {{MUIA_Group_Horiz, TRUE},
                                         {MUIA_TheBar_MinVer, 21},
                                         {MUIA_Background, MUII_SHINE},
                                         {MUIA_TheBar_Borderless, TRUE},
                                         {MUIA_TheBar_Buttons, toIPTR(pageButtons)},
                                         {ImgDir ? MUIA_TheBar_PicsDrawer : TAG_IGNORE, toIPTR(ImgDir)},
                                         {MUIA_TheBar_Pics, toIPTR(pagePics)},
                                         {MUIA_TheBar_SelPics, toIPTR(pageSelPics)}});
    d.guiPage = buildPageGUI(d);
    d.smartCutsPage = buildPageSmartCut(d);
    d.backupPage = buildPageBackup(d);
    d.miscPage = buildPageMisc(d);
    d.pageGroup =
        group(false, {d.guiPage, d.smartCutsPage, d.backupPage, d.miscPage}, {{MUIA_Group_PageMode, TRUE}});
    d.saveButton = muiMakeButton(_(MSG_SAVE));
    d.useButton = muiMakeButton(_(MSG_USE));
    d.cancelButton = muiMakeButton(_(MSG_CANCEL_198));
    d.buttonRow =
        group(true, {space(), group(true, {d.saveButton, hspace(), d.useButton, hspace(), d.cancelButton},
                                    {{MUIA_Group_SameSize, TRUE}})});
    Object *line = makeObject(MUIC_Rectangle, {{MUIA_Rectangle_HBar, TRUE}, {MUIA_FixHeight, 4}});
    // Margins round the whole, as the desktop's dialogs have.
    d.root = group(false, {d.pageBar, line, d.pageGroup, d.buttonRow},
                   {{MUIA_InnerLeft, PREFS_MARGIN},
                    {MUIA_InnerRight, PREFS_MARGIN},
                    {MUIA_InnerTop, PREFS_MARGIN},
                    {MUIA_InnerBottom, PREFS_MARGIN}});
    // Either part may have been made without the other, so each is disposed of by itself. Labels
    // go last, after the gadgets that show them, and d.gadgets is cleared because its pointers led
    // into the disposed tree.
    if (!d.root || !d.menuStrip) {
        if (d.root)
            MUI_DisposeObject(d.root);
        if (d.menuStrip)
            MUI_DisposeObject(d.menuStrip);
        d.root = d.menuStrip = nullptr;
        d.gadgets = {};
        freePrefsLabels(d);
        return nullptr;
    }
    return d.root;
}

// Each pointer is cleared as its array is freed and null ones are passed over, so a second call
// does nothing. A face still in use would be left pointing at freed texts.
void freePrefsLabels(WinPrefsData &d)
{
    for (STRPTR *&array : d.labels)
        freeCatalogLabels(array);
}

void localizePrefsPageBar()
{
    localizeButtonsBar(pageButtons);
}

// Needs a face that buildPrefsFace made with success: the menu strip, bar, buttons and strings are
// used without a test. Run it once per window, as another run would add a second set of
// notifications and make the actions fire twice.
void installPrefsNotifications(Object *win, WinPrefsData &d)
{
    // Quit shares Cancel with the close gadget, Escape and the Cancel button, so leaving the
    // window without saving has one path whichever way it is asked for.
    const std::pair<LONG, Action> items[] = {
        {MSG_MENU_OPEN, Action::Open},
        {MSG_MENU_SAVE_AS, Action::SaveAs},
        {MSG_MENU_QUIT, Action::Cancel},
        {MSG_MENU_RESET_TO_DEFAULTS, Action::ResetToDefaults},
        {MSG_MENU_LAST_SAVED, Action::LastSaved},
        {MSG_MENU_RESTORE, Action::Restore},
    };
    for (auto [number, action] : items)
        if (auto *item = reinterpret_cast<Object *>(DoMethod(d.menuStrip, MUIM_FindUData, number)))
            onAction(item, MUIA_Menuitem_Trigger, MUIV_EveryTime, win, d, action);
    // A page changes only when its button becomes selected; a button that is deselected sends
    // nothing. Button ids and page numbers both run from 0 to 3, so k serves as both.
    for (int k = 0; k < PAGES; ++k)
        if (auto *button = reinterpret_cast<Object *>(DoMethod(d.pageBar, MUIM_TheBar_GetObject, k)))
            muiNotify(button, MUIA_Selected, TRUE, d.pageGroup, MUIM_Set, MUIA_Group_ActivePage, k);
    onAction(win, MUIA_Window_CloseRequest, TRUE, win, d, Action::Cancel);
    // Escape leaves it as the desktop's dialogs do: as Cancel.
    onAction(win, MUIA_Window_InputEvent, toIPTR("esc"), win, d, Action::Cancel);
    onAction(d.cancelButton, MUIA_Pressed, FALSE, win, d, Action::Cancel);
    onAction(d.useButton, MUIA_Pressed, FALSE, win, d, Action::Use);
    muiNotify(d.saveButton, MUIA_Pressed, FALSE, win, MUIM_winPrefs_Save, nullptr);
    onAction(win, MUIA_Window_Open, TRUE, win, d, Action::Refresh);

    for (int s = 0; s < S_COUNT; ++s) {
        const PrefsSettingInfo &info = prefsSettings[s];
        Object *g = d.gadgets[info.gadget];
        if (!g)
            continue;
        const IPTR attr = prefsGadgetAttr(info.shown);
        // A gadget reports an entry, not a code. With two codes, one notification per entry
        // carries the value ready mapped: for S_EOL_POS, entry 0 sets POS_LEFT and entry 1 sets
        // POS_RIGHT. Passing MUIV_TriggerValue there would hand over 0 or 1 instead.
        if (info.codes[0] != info.codes[1]) {
            for (LONG e = 0; e < 2; ++e)
                muiNotify(g, attr, e, win, MUIM_Set, info.attr, prefsValueOfEntry(info, e));
        } else {
            // Here the gadget's value is the setting's value, so MUI can fill it in: a wrap slider
            // moved to 72 sets the wrap column attribute to 72.
            muiNotify(g, attr, MUIV_EveryTime, win, MUIM_Set, info.attr, MUIV_TriggerValue);
        }
    }
    // The one link here from the window back to a gadget. NoNotifySet moves the slider without
    // waking the slider's own notification from the loop above, which would otherwise set the list
    // size again.
    muiNotify(win, MUIA_winPrefs_ListSizeNoNotify, MUIV_EveryTime, d.gadgets[G_LIST_SIZE], MUIM_NoNotifySet,
              MUIA_Numeric_Value, MUIV_TriggerValue);
    onAction(d.gadgets[G_DEFAULT_DRAWER], MUIA_Selected, TRUE, win, d, Action::DefaultDrawer);

    // MUI replaces MUIV_TriggerValue with the new contents, which arrive as the text field of
    // TextMsg. EveryTime means once per change, so typing a word runs textFunc for each letter.
    auto onText = [&](Object *string, IPTR key) {
        muiNotify(string, MUIA_String_Contents, MUIV_EveryTime, win, MUIM_CallHook, &textHook, &d, key,
                  MUIV_TriggerValue);
    };
    onText(d.gadgets[G_PROFILE_STRING], KEY_PROFILE);
    onText(d.gadgets[G_DRAWER_STRING], KEY_DRAWER);
    for (int k = 0; k < SMARTCUT_KEYS; ++k)
        onText(d.snippetStrings[k], static_cast<IPTR>(k));
}
