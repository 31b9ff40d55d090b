#include "workspace/recovery.h"

#include "core/catalog_ids.h"
#include "core/format.h"
#include "core/loc.h"
#include "workspace/ed.h"

#include <algorithm>
#include <tuple>

RecoveredText recoveredText(std::string_view bytes)
{
    RecoveredText out;
    out.eol = EOL_LF;
    if (bytes.empty())
        return out;
    out.eol = detectLineEnds(bytes.data(), bytes.size());
    // One kind of line end comes back as it was: the editor's LF lines give the same bytes again
    // under that kind. A mix cannot, so the page keeps the first kind for all of them.
    bool mixed = false;
    out.text = toLineFeeds(bytes.data(), bytes.size(), &mixed);
    bool nul = false;
    bool high = false;
    for (char &c : out.text) {
        if (c == '\0') {
            c = '?';
            nul = true;
        }
        high = high || static_cast<unsigned char>(c) >= 0x80;
    }
    out.kind = high ? ENC_ASCII_EXT : ENC_ASCII;
    out.whole = !mixed && !nul;
    return out;
}

void sortOldestFirst(std::vector<BackupFile> &files)
{
    auto key = [](const BackupFile &f) {
        return std::make_tuple(f.written.ds_Days, f.written.ds_Minute, f.written.ds_Tick, f.path.size(),
                               std::string_view(f.path));
    };
    std::stable_sort(files.begin(), files.end(),
                     [&](const BackupFile &a, const BackupFile &b) { return key(a) < key(b); });
}

std::string recoveredPageName(const struct DateStamp &when)
{
    DateTime dt;
    dt.dat_Stamp = when;
    dt.dat_Format = FORMAT_DEF;
    DateStrings text;
    const std::string stamp = DateToStr(&dt, &text) ? text.date + " " + text.time : std::string("?");
    return formatText(_(MSG_RECOVERED_PAGE_NAME), builtinString(MSG_RECOVERED_PAGE_NAME), {stamp.c_str()});
}

std::string keptBackupPath(std::string_view backup)
{
    return std::string(backup) + ".kept";
}
