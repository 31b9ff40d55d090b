// The settings file reader on any bytes, as each build reads it. A field may change only when
// the input holds its chunk id; once clamped every field is in its range and every text ends
// inside its buffer; the clamped record saves and reads back the same.
#include "core/prefsFile.h"
#include "fuzz/prefsfuzz.h"
#include "system/system.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

namespace
{

using prefsfuzz::check;
using prefsfuzz::holdsID;

// The record with a byte pattern no file is likely to give, texts included.
SettingsRecord sentinel()
{
    SettingsRecord r;
    std::memset(&r, 0xA5, sizeof r);
    return r;
}

// Which chunk each LONG of the record comes from, in the record's order.
constexpr const char *longIDs[] = {"IBO2", "CPOS", "EOLT", "EOLP", "ENCD", "ECDT", "SSID", "SPOS", "RLEN",
                                   "TXTM", "LSIZ", "LPOS", "BAKS", "BKTM", "BKDD", "BKDL", "SIST", "CQIT",
                                   "TPAT", "DRPG", "AWRP", "4WRC", "ASAV", "ASAT", "ADOK", "CMEN", "TPEB"};
constexpr LONG SettingsRecord::*longFields[] = {
    &SettingsRecord::infoBarPos,     &SettingsRecord::lineColPos,     &SettingsRecord::eolInfo,
    &SettingsRecord::eolInfoPos,     &SettingsRecord::encodInfo,      &SettingsRecord::encodInfoPos,
    &SettingsRecord::scrollDivision, &SettingsRecord::scrollPos,      &SettingsRecord::recentsWidth,
    &SettingsRecord::noBarImages,    &SettingsRecord::listSize,       &SettingsRecord::listPos,
    &SettingsRecord::backups,        &SettingsRecord::backupMinutes,  &SettingsRecord::backupDirDefault,
    &SettingsRecord::deleteBackups,  &SettingsRecord::singleInstance, &SettingsRecord::confirmQuit,
    &SettingsRecord::fullPathTitle,  &SettingsRecord::dropMode,       &SettingsRecord::autoWrap,
    &SettingsRecord::wrapColumn,     &SettingsRecord::autoSave,       &SettingsRecord::autoSaveMinutes,
    &SettingsRecord::amiDock,        &SettingsRecord::contextMenus,   &SettingsRecord::turboPrint};

LONG idOf(const char *s)
{
    return MAKE_ID(s[0], s[1], s[2], s[3]);
}

void checkRanges(const SettingsRecord &r)
{
    auto oneOf = [](LONG v, std::initializer_list<LONG> set) {
        return std::find(set.begin(), set.end(), v) != set.end();
    };
    check(oneOf(r.infoBarPos, {4, 5}));
    for (LONG v : {r.lineColPos, r.eolInfoPos, r.encodInfoPos, r.scrollPos, r.listPos})
        check(oneOf(v, {2, 3}));
    check(oneOf(r.scrollDivision, {4, 5}));
    check(oneOf(r.dropMode, {0, 1, 2}));
    check(r.recentsWidth >= RECENTS_WIDTH_MIN && r.recentsWidth <= RECENTS_WIDTH_MAX);
    check(r.listSize >= LIST_SIZE_MIN && r.listSize <= LIST_SIZE_MAX);
    for (LONG v : {r.backupMinutes, r.autoSaveMinutes})
        check(v >= TIMER_MINUTES_MIN && v <= TIMER_MINUTES_MAX);
    check(r.wrapColumn >= WRAP_COLUMN_MIN && r.wrapColumn <= WRAP_COLUMN_MAX);
    for (LONG v : {r.eolInfo, r.encodInfo, r.noBarImages, r.backups, r.backupDirDefault, r.deleteBackups,
                   r.singleInstance, r.confirmQuit, r.fullPathTitle, r.autoWrap, r.autoSave, r.amiDock,
                   r.contextMenus})
        check(v == 0 || v == 1);
    check(oneOf(r.turboPrint, {0, 1, TURBOPRINT_ON}));
    check(strnlen(r.backupDir, PREFS_TEXT_SIZE) < PREFS_TEXT_SIZE);
    check(strnlen(r.profilePath, PREFS_TEXT_SIZE) < PREFS_TEXT_SIZE);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::span<const UBYTE> in(data, size);
    std::vector<UBYTE> out;
    for (System build : {System::MOS, System::AROS, System::OS4}) {
        setSystem(build);
        const SettingsRecord before = sentinel();
        SettingsRecord r = before;
        const BOOL loaded = loadPrefsBytes(&r, in);
        if (size < 12 || std::memcmp(data, "FORM", 4) != 0)
            check(!loaded);
        for (std::size_t i = 0; i < std::size(longFields); ++i)
            if (r.*longFields[i] != before.*longFields[i])
                check(holdsID(data, size, idOf(longIDs[i])));
        // A text read from the file ends inside its buffer before any clamping.
        if (std::memcmp(r.backupDir, before.backupDir, PREFS_TEXT_SIZE) != 0)
            check(holdsID(data, size, idOf("BKDR")) &&
                  strnlen(r.backupDir, PREFS_TEXT_SIZE) < PREFS_TEXT_SIZE);
        if (std::memcmp(r.profilePath, before.profilePath, PREFS_TEXT_SIZE) != 0)
            check(holdsID(data, size, idOf("PPRF")) &&
                  strnlen(r.profilePath, PREFS_TEXT_SIZE) < PREFS_TEXT_SIZE);

        clampSettings(&r);
        checkRanges(r);
        check(savePrefsBytes(&r, out));
        SettingsRecord back;
        fillNewSettings(&back);
        // The chunks this build does not write keep what the record had.
        back.amiDock = r.amiDock;
        back.turboPrint = r.turboPrint;
        check(loadPrefsBytes(&back, out));
        check(std::strcmp(back.backupDir, r.backupDir) == 0 &&
              std::strcmp(back.profilePath, r.profilePath) == 0);
        for (auto field : longFields)
            check(back.*field == r.*field);
    }
    setSystem(System::MOS);
    return 0;
}
