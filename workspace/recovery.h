// Work recovered from timed backups: how a backup's bytes become a page, the order Recover All
// opens them in, and the name each recovered page carries.
#pragma once

#include "core/encodings.h"
#include "dos/dos.h"
#include "exec/types.h"

#include <string>
#include <string_view>
#include <vector>

// A backup holds a page's text as the page held it: in the editor's 8-bit set, with the page's
// line ends. Nothing is guessed: the bytes are the page's bytes.
struct RecoveredText {
    std::string text; // LF line ends and no NUL: what the editor takes
    LONG eol = 0;     // the backup's line ends (EOLKind)
    EncodingKind kind = ENC_ASCII;
    // Saving the page writes exactly the backup's bytes. False when the backup held what no page
    // can hold (a NUL, which became '?') or more than one kind of line end.
    bool whole = true;
};
RecoveredText recoveredText(std::string_view bytes);

// A backup file met in the drawer: its path and when it was last written.
struct BackupFile {
    std::string path;
    struct DateStamp written;
};
// Oldest first; backups of one moment by their counter (the shorter name first, then by name).
void sortOldestFirst(std::vector<BackupFile> &files);

// The name of a page recovered from a backup written at `when`: says it is recovered work and
// when it was saved, so that pages from several backups can be told apart.
std::string recoveredPageName(const struct DateStamp &when);

// Where a backup that could not be recovered whole is kept: a name the backups are never
// written, offered or deleted under.
std::string keptBackupPath(std::string_view backup);
