/*
 * Holds the preferences window's number settings as one constant table, where a row ties a window
 * attribute to a field of SettingsRecord, a gadget and the way the gadget shows the value. Rows
 * are found by setting number or, through prefsSettingOfAttr, by attribute. The two conversion
 * functions translate between stored values and gadget entries and have to stay a matching pair,
 * as one fills the gadgets and the other feeds their changes back. Two separate lists give the
 * orders in which the settings are worked through.
 */
#include "prefs/prefsSettings.h"

#include "bars/scrollButs.h"
#include "mui/gadgets.h"
#include "workspace/mgroup.h"

namespace
{

using R = SettingsRecord;
// Index 0 is left and 1 is right, the order of the label texts in makeLabels; the two have to
// change together.
constexpr LONG SIDES[2] = {POS_LEFT, POS_RIGHT};
// Two equal codes mark a setting whose entry is its value; the conversions compare the pair and
// skip the mapping.
constexpr LONG NONE[2] = {0, 0};

constexpr PrefsSettingInfo info(IPTR attr, LONG R::*field, Equal equal, PrefsGadget gadget, Shown shown,
                                const LONG (&codes)[2] = NONE)
{
    return {attr, field, equal, gadget, shown, {codes[0], codes[1]}};
}

constexpr LONG INFOBAR[2] = {INFOBAR_ABOVE, INFOBAR_BELOW};
constexpr LONG DIVISION[2] = {SCROLL_BOTH_ENDS, SCROLL_SAME_SIDE};

constexpr PrefsSetting setOrder[] = {
    S_INFOBAR_POS,    S_LINECOL_POS,     S_EOL_POS,     S_EOL_INFO,       S_ENCOD_POS,
    S_ENCOD_INFO,     S_SCROLL_DIVISION, S_SCROLL_POS,  S_LIST_POS,       S_LIST_SIZE,
    S_RECENTS_WIDTH,  S_NO_BAR_IMAGES,   S_BACKUPS,     S_BACKUP_MINUTES, S_BACKUP_DIR_DEFAULT,
    S_DELETE_BACKUPS, S_SINGLE_INSTANCE, S_DROP_MODE,   S_CONFIRM_QUIT,   S_FULL_PATH,
    S_CONTEXT_MENUS,  S_AUTO_WRAP,       S_WRAP_COLUMN, S_AUTOSAVE,       S_AUTOSAVE_MINUTES,
    S_AMIDOCK,        S_TURBOPRINT,
};

constexpr PrefsSetting syncOrder[] = {
    S_INFOBAR_POS,        S_LINECOL_POS,    S_SCROLL_DIVISION, S_SCROLL_POS,
    S_LIST_SIZE,          S_LIST_POS,       S_RECENTS_WIDTH,   S_NO_BAR_IMAGES,
    S_DROP_MODE,          S_CONTEXT_MENUS,  S_BACKUPS,         S_BACKUP_MINUTES,
    S_BACKUP_DIR_DEFAULT, S_DELETE_BACKUPS, S_SINGLE_INSTANCE, S_CONFIRM_QUIT,
    S_FULL_PATH,          S_AUTO_WRAP,      S_WRAP_COLUMN,     S_AUTOSAVE,
    S_AUTOSAVE_MINUTES,   S_EOL_INFO,       S_EOL_POS,         S_ENCOD_INFO,
    S_ENCOD_POS,          S_AMIDOCK,        S_TURBOPRINT,
};
// Adding a setting stops the build until both lists grow. Only the lengths are compared, so the
// new setting has to be put in each list exactly once by hand.
static_assert(std::size(setOrder) == S_COUNT && std::size(syncOrder) == S_COUNT);

} // namespace

// Row order has to follow the PrefsSetting numbers, since code such as entry() indexes the table
// with them. A row in the wrong place would pair d.current[s] with another setting's codes.
const PrefsSettingInfo prefsSettings[S_COUNT] = {
    info(MUIA_winPrefs_FullPathTitle, &R::fullPathTitle, Equal::Keep, G_FULL_PATH, Shown::Check),
    info(MUIA_winPrefs_ConfirmQuit, &R::confirmQuit, Equal::Keep, G_CONFIRM_QUIT, Shown::Check),
    info(MUIA_winPrefs_InfoBarPos, &R::infoBarPos, Equal::Drop, G_INFOBAR, Shown::Radio, INFOBAR),
    info(MUIA_winPrefs_EOLInfo, &R::eolInfo, Equal::Drop, G_EOL, Shown::Check),
    info(MUIA_winPrefs_EncodInfo, &R::encodInfo, Equal::Drop, G_ENCOD, Shown::Check),
    info(MUIA_winPrefs_EOLInfoPos, &R::eolInfoPos, Equal::Drop, G_EOL_POS, Shown::Radio, SIDES),
    info(MUIA_winPrefs_EncodInfoPos, &R::encodInfoPos, Equal::Drop, G_ENCOD_POS, Shown::Radio, SIDES),
    info(MUIA_winPrefs_LineColPos, &R::lineColPos, Equal::Drop, G_LINECOL, Shown::Radio, SIDES),
    info(MUIA_winPrefs_ScrollDivision, &R::scrollDivision, Equal::Drop, G_SCROLL_DIVISION, Shown::Cycle,
         DIVISION),
    info(MUIA_winPrefs_ScrollPos, &R::scrollPos, Equal::Drop, G_SCROLL_SIDE, Shown::Cycle, SIDES),
    info(MUIA_winPrefs_RecentsWidth, &R::recentsWidth, Equal::Keep, G_RECENTS_WIDTH, Shown::Slider),
    info(MUIA_winPrefs_ListSize, &R::listSize, Equal::Keep, G_LIST_SIZE, Shown::Slider),
    info(MUIA_winPrefs_ListPos, &R::listPos, Equal::Drop, G_LIST_POS, Shown::Radio, SIDES),
    info(MUIA_winPrefs_NoBarImages, &R::noBarImages, Equal::Keep, G_BAR_IMAGES, Shown::Check),
    info(MUIA_winPrefs_Backups, &R::backups, Equal::Drop, G_BACKUPS, Shown::Check),
    info(MUIA_winPrefs_BackupMinutes, &R::backupMinutes, Equal::Drop, G_BACKUP_MINUTES, Shown::Slider),
    info(MUIA_winPrefs_DeleteBackups, &R::deleteBackups, Equal::Drop, G_DELETE_BACKUPS, Shown::Check),
    info(MUIA_winPrefs_SingleInstance, &R::singleInstance, Equal::Drop, G_SINGLE_INSTANCE, Shown::Check),
    info(MUIA_winPrefs_DropMode, &R::dropMode, Equal::Keep, G_DROP_MODE, Shown::Cycle),
    info(MUIA_winPrefs_AutoSave, &R::autoSave, Equal::Drop, G_AUTOSAVE, Shown::Check),
    info(MUIA_winPrefs_AutoSaveMinutes, &R::autoSaveMinutes, Equal::Drop, G_AUTOSAVE_MINUTES, Shown::Slider),
    info(MUIA_winPrefs_ContextMenus, &R::contextMenus, Equal::Keep, G_CONTEXT_MENUS, Shown::Check),
    info(MUIA_winPrefs_AutoWrap, &R::autoWrap, Equal::Drop, G_AUTO_WRAP, Shown::Check),
    info(MUIA_winPrefs_WrapColumn, &R::wrapColumn, Equal::Drop, G_WRAP_COLUMN, Shown::Slider),
    info(MUIA_winPrefs_BackupDirDefault, &R::backupDirDefault, Equal::Drop, G_DEFAULT_DRAWER, Shown::Check),
    info(MUIA_winPrefs_AmiDock, &R::amiDock, Equal::Drop, G_AMIDOCK, Shown::Check),
    info(MUIA_winPrefs_TurboPrint, &R::turboPrint, Equal::Drop, G_TURBOPRINT, Shown::Check),
};

const std::span<const PrefsSetting> prefsSetOrder = setOrder;
const std::span<const PrefsSetting> prefsSyncOrder = syncOrder;

const PrefsSettingInfo *prefsSettingOfAttr(IPTR attr)
{
    // An attribute without a row gives nullptr, which the caller has to test for.
    for (const PrefsSettingInfo &i : prefsSettings)
        if (i.attr == attr)
            return &i;
    return nullptr;
}

IPTR prefsGadgetAttr(Shown shown)
{
    switch (shown) {
    case Shown::Check:
        return MUIA_Selected;
    case Shown::Radio:
        return MUIA_Radio_Active;
    case Shown::Cycle:
        return MUIA_Cycle_Active;
    case Shown::Slider:
        return MUIA_Numeric_Value;
    }
    return TAG_IGNORE;
}

LONG prefsEntryOfValue(const PrefsSettingInfo &info, LONG value)
{
    // Any non-zero value ticks the box: 5 gives 1.
    if (info.shown == Shown::Check)
        return value != 0;
    // Only the first code is compared, so a value that is neither code shows as entry 1. With
    // SIDES, POS_LEFT gives 0, and POS_RIGHT or a stray value gives 1.
    if ((info.shown == Shown::Radio || info.shown == Shown::Cycle) && info.codes[0] != info.codes[1])
        return value == info.codes[0] ? 0 : 1;
    return value;
}

LONG prefsValueOfEntry(const PrefsSettingInfo &info, LONG entry)
{
    // The same test as in prefsEntryOfValue, so both directions treat the same settings as mapped.
    // Entry 0 gives codes[0] and any other entry codes[1], which keeps the index within the pair.
    if ((info.shown == Shown::Radio || info.shown == Shown::Cycle) && info.codes[0] != info.codes[1])
        return info.codes[entry == 0 ? 0 : 1];
    return entry;
}
