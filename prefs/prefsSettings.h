// The table of the preferences window's number settings: attribute, settings-file field, how a
// set to the same value is treated, the gadget that shows it and how its entries map to values.
#pragma once

#include "prefs/winPrefs_p.h"
#include "workspace/attrTable.h"

#include <span>

enum class Shown {
    Check,  // selected is the value (non-zero: on)
    Radio,  // entry 0 or 1 stands for codes[0] or codes[1]
    Cycle,  // as a radio; without codes the entry is the value
    Slider, // the value itself
};

struct PrefsSettingInfo {
    IPTR attr;
    LONG SettingsRecord::*field;
    Equal equal;
    PrefsGadget gadget;
    Shown shown;
    LONG codes[2]; // {0, 0}: the entry is the value
};

extern const PrefsSettingInfo prefsSettings[S_COUNT];

// The order in which the operations set the settings, and the order of the settings file's load.
extern const std::span<const PrefsSetting> prefsSetOrder;
extern const std::span<const PrefsSetting> prefsSyncOrder;

const PrefsSettingInfo *prefsSettingOfAttr(IPTR attr);
// The gadget attribute that shows a setting.
IPTR prefsGadgetAttr(Shown shown);
// The gadget value for a setting's value, and back.
LONG prefsEntryOfValue(const PrefsSettingInfo &info, LONG value);
LONG prefsValueOfEntry(const PrefsSettingInfo &info, LONG entry);
