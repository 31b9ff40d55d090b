/*
 * Writes and reads IFF FORM PREF files for three records: the tool-bar layout, the settings and
 * the profile snippets. Each record supplies a writer or reader callback; buildPrefsBytes and
 * readPrefsBytes do the common work of the FORM, the version header and the error handling, and
 * the file functions only add disk access around them. A save is built whole in memory before it
 * is written. A load puts chunks into the record as they come and skips unknown or wrongly sized
 * ones, so the record must hold its defaults beforehand and may be partly changed when FALSE is
 * returned.
 */
#include "core/prefsFile.h"
#include "core/utils.h"

#include "bars/scrollButs.h"
#include "dos/dos.h"
#include "system/system.h"
#include "workspace/mgroup.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{

struct IFFDeleter {
    void operator()(IFFHandle *iff) const { FreeIFF(iff); }
};
using IFFPtr = std::unique_ptr<IFFHandle, IFFDeleter>;

// AROS files carry their LONGs with the low byte first, files of the other systems with the high
// byte first, so a number does not survive a move between the two kinds.
bool bigEndianLongs()
{
    return system() != System::AROS;
}

} // namespace

void putPrefsLong(LONG value, UBYTE out[4])
{
    // Unsigned, so that shifting a negative value is well defined too. For 258 the bytes are 0 0 1
    // 2, and 2 1 0 0 on AROS.
    const ULONG u = static_cast<ULONG>(value);
    for (int i = 0; i < 4; ++i) {
        const int shift = bigEndianLongs() ? 24 - 8 * i : 8 * i;
        out[i] = static_cast<UBYTE>(u >> shift);
    }
}

LONG getPrefsLong(const UBYTE in[4])
{
    // The same shifts as putPrefsLong, so the two undo each other on one system; each byte is
    // widened before the shift, since 200 << 24 would overflow an int.
    ULONG u = 0;
    for (int i = 0; i < 4; ++i) {
        const int shift = bigEndianLongs() ? 24 - 8 * i : 8 * i;
        u |= static_cast<ULONG>(in[i]) << shift;
    }
    return static_cast<LONG>(u);
}

// A failure returns with the chunk still open: the caller has to give up the whole FORM, as
// buildPrefsBytes does.
BOOL simpleSave(IFFHandle *iff, LONG id, CONST_APTR data, LONG size)
{
    if (PushChunk(iff, ID_PREF, id, size) != 0)
        return FALSE;
    if (WriteChunkBytes(iff, data, size) != size)
        return FALSE;
    return PopChunk(iff) == 0 ? TRUE : FALSE;
}

BOOL stringSave(IFFHandle *iff, LONG id, CONST_STRPTR text)
{
    // The NUL is not written; a reader takes the length from the chunk size, which PopChunk fills
    // in.
    const LONG length = static_cast<LONG>(std::strlen(text));
    if (PushChunk(iff, ID_PREF, id, IFFSIZE_UNKNOWN) != 0)
        return FALSE;
    if (WriteChunkBytes(iff, text, length) != length)
        return FALSE;
    return PopChunk(iff) == 0 ? TRUE : FALSE;
}

// On FALSE bytes may hold the start of a FORM, so it is to be used only after TRUE.
BOOL buildPrefsBytes(UBYTE version, const PrefsChunkWriter &chunks, std::vector<UBYTE> &bytes)
{
    bytes.clear();
    IFFPtr iff(AllocIFF());
    if (!iff) {
        SetIoErr(ERROR_NO_FREE_STORE);
        return FALSE;
    }
    InitIFFasBuffer(iff.get(), &bytes);
    if (OpenIFF(iff.get(), IFFF_WRITE) != 0)
        return FALSE;
    const UBYTE header[PRHD_SIZE] = {version, 0, 0, 0, 0, 0};
    // The header goes first because readPrefsBytes accepts no wanted chunk before it. The && chain
    // stops at the first failure, and CloseIFF follows either way.
    const bool made = PushChunk(iff.get(), ID_PREF, ID_FORM, IFFSIZE_UNKNOWN) == 0 &&
                      simpleSave(iff.get(), ID_PRHD, header, PRHD_SIZE) && chunks(iff.get()) &&
                      PopChunk(iff.get()) == 0;
    CloseIFF(iff.get());
    return made ? TRUE : FALSE;
}

BOOL writePrefsFile(CONST_STRPTR file, UBYTE version, const PrefsChunkWriter &chunks)
{
    if (!file)
        return FALSE;
    // The whole file is made in memory first: nothing reaches the disk unless it is complete.
    std::vector<UBYTE> bytes;
    // Cleared so that a failure which sets no error of its own does not show the caller an older
    // one.
    SetIoErr(0);
    if (!buildPrefsBytes(version, chunks, bytes))
        return FALSE;
    const LONG err =
        WriteFileSafely(file, std::as_bytes(std::span(bytes.data(), bytes.size())), SafeWriteKind::Other);
    SetIoErr(err);
    return err == 0 ? TRUE : FALSE;
}

namespace
{

// IFF sizes and ids are big-endian on every system, unlike the LONGs inside the chunks, hence not
// getPrefsLong.
ULONG getBE(const UBYTE *p)
{
    return static_cast<ULONG>(p[0]) << 24 | static_cast<ULONG>(p[1]) << 16 | static_cast<ULONG>(p[2]) << 8 |
           p[3];
}

// A file cut right after a complete chunk of its FORM still holds whole chunks: its FORM is made
// to end there, so that the reader takes them. A file cut inside a chunk is left as it is, and
// refused.
void endFormAtLastChunk(std::vector<UBYTE> &bytes)
{
    constexpr std::size_t formHeader = 12; // "FORM", size, type
    // Left alone: too short for a header, no FORM, or a FORM that is all there. The sum is done in
    // 64 bits because a size near 4 GB plus 8 would wrap and look complete.
    if (bytes.size() < formHeader || getBE(bytes.data()) != static_cast<ULONG>(ID_FORM) ||
        std::uint64_t(getBE(bytes.data() + 4)) + 8 <= bytes.size())
        return;
    std::uint64_t at = formHeader;
    bool odd = false;
    // Goes from chunk header to chunk header: 8 bytes, the data, and a pad byte after odd data. at
    // may end up behind the file, which shows that the last chunk is cut.
    while (at + 8 <= bytes.size()) {
        const std::uint64_t size = getBE(bytes.data() + at + 4);
        odd = size & 1;
        at += 8 + size + (size & 1);
    }
    // One chunk of 5 bytes at offset 12 leads to 12 + 8 + 5 + 1 = 26; a file of 25 bytes then
    // lacks just the pad byte.
    if (odd && at == bytes.size() + 1)
        bytes.push_back(0); // only the last chunk's pad byte is missing
    else if (at != bytes.size())
        return;
    // The FORM size leaves out the first 8 bytes: 26 bytes in the file give 18.
    const auto body = static_cast<ULONG>(bytes.size() - 8);
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = static_cast<UBYTE>(body >> (24 - 8 * i));
}

} // namespace

BOOL readPrefsBytes(std::span<const UBYTE> bytes, UBYTE minVersion, std::span<const LONG> ids,
                    const PrefsChunkReader &chunk)
{
    // A copy, as the repair below may write into it or lengthen it.
    std::vector<UBYTE> file(bytes.begin(), bytes.end());
    endFormAtLastChunk(file);
    IFFPtr iff(AllocIFF());
    if (!iff)
        return FALSE;
    InitIFFasBuffer(iff.get(), &file);
    if (OpenIFF(iff.get(), IFFF_READ) != 0)
        return FALSE;
    // Stops have to be set before parsing; a chunk with no stop is passed over by the parser
    // without reaching the callback.
    if (StopChunk(iff.get(), ID_PREF, ID_PRHD) != 0)
        return FALSE;
    for (LONG id : ids)
        if (StopChunk(iff.get(), ID_PREF, id) != 0)
            return FALSE;

    // The first stop must be the header: a file with a wanted chunk in front of it is refused.
    if (ParseIFF(iff.get(), IFFPARSE_SCAN) != 0)
        return FALSE;
    const ContextNode *cn = CurrentChunk(iff.get());
    if (!cn || cn->cn_ID != ID_PRHD || cn->cn_Type != ID_PREF || cn->cn_Size != PRHD_SIZE)
        return FALSE;
    UBYTE header[PRHD_SIZE];
    if (ReadChunkBytes(iff.get(), header, PRHD_SIZE) != PRHD_SIZE || header[0] < minVersion)
        return FALSE;

    for (;;) {
        const LONG err = ParseIFF(iff.get(), IFFPARSE_SCAN);
        // EOF is the one good end. Any other error gives FALSE, though the chunks before it have
        // already been handed to the callback.
        if (err == IFFERR_EOF)
            return TRUE;
        if (err != 0)
            return FALSE;
        cn = CurrentChunk(iff.get());
        if (!cn)
            return FALSE;
        // A second header, or a chunk from a FORM of another type, is ignored.
        if (cn->cn_Type != ID_PREF || cn->cn_ID == ID_PRHD)
            continue;
        if (!chunk(iff.get(), *cn))
            return FALSE;
    }
}

namespace
{

// The bytes of a plain file (a FIFO or a device named as a settings file must not block the
// start) of at most PREFS_FILE_MAX bytes.
std::optional<std::vector<UBYTE>> readPrefsFileBytes(CONST_STRPTR file)
{
    if (!file)
        return std::nullopt;
    std::optional<std::string> text = ReadRegularFile(file, PREFS_FILE_MAX);
    if (!text)
        return std::nullopt;
    return std::vector<UBYTE>(text->begin(), text->end());
}

} // namespace

BOOL readPrefsFile(CONST_STRPTR file, UBYTE minVersion, std::span<const LONG> ids,
                   const PrefsChunkReader &chunk)
{
    const std::optional<std::vector<UBYTE>> bytes = readPrefsFileBytes(file);
    return bytes ? readPrefsBytes(*bytes, minVersion, ids, chunk) : FALSE;
}

namespace
{

// The lambda keeps only the pointer, so the list must live until the writer has run; the callers
// here run it at once.
PrefsChunkWriter toolbarWriter(const ToolbarIDList *list)
{
    return [list](IFFHandle *iff) {
        UBYTE bytes[TBID_SIZE];
        for (int i = 0; i < TOOLBAR_SLOTS; ++i)
            putPrefsLong(list->id[i], bytes + 4 * i);
        return simpleSave(iff, ID_TBID, bytes, TBID_SIZE);
    };
}

// `found`, when given, is set once a layout chunk comes.
PrefsChunkReader toolbarReader(ToolbarIDList *list, bool *found = nullptr)
{
    return [list, found](IFFHandle *iff, const ContextNode &cn) {
        // A layout of another size is skipped as if it were not there, and found stays as it was.
        if (cn.cn_ID != ID_TBID || cn.cn_Size != TBID_SIZE)
            return TRUE;
        if (found)
            *found = true;
        // Read whole before the list changes, so a short read leaves it as it was.
        UBYTE bytes[TBID_SIZE];
        if (ReadChunkBytes(iff, bytes, TBID_SIZE) != TBID_SIZE)
            return FALSE;
        for (int i = 0; i < TOOLBAR_SLOTS; ++i)
            list->id[i] = getPrefsLong(bytes + 4 * i);
        return TRUE;
    };
}

constexpr LONG toolbarIds[] = {ID_TBID};

} // namespace

BOOL saveToolbarPrefs(const ToolbarIDList *list, CONST_STRPTR file)
{
    return list ? writePrefsFile(file, TOOLBAR_PREFS_VERSION, toolbarWriter(list)) : FALSE;
}

BOOL saveToolbarPrefsBytes(const ToolbarIDList *list, std::vector<UBYTE> &bytes)
{
    return list ? buildPrefsBytes(TOOLBAR_PREFS_VERSION, toolbarWriter(list), bytes) : FALSE;
}

// TRUE means only that the file was readable to its end; without a usable layout chunk the list is
// unchanged. toolbarLayoutOfBytes tells the two apart.
BOOL loadToolbarPrefs(ToolbarIDList *list, CONST_STRPTR file)
{
    return list ? readPrefsFile(file, TOOLBAR_PREFS_VERSION, toolbarIds, toolbarReader(list)) : FALSE;
}

BOOL loadToolbarPrefsBytes(ToolbarIDList *list, std::span<const UBYTE> bytes)
{
    return list ? readPrefsBytes(bytes, TOOLBAR_PREFS_VERSION, toolbarIds, toolbarReader(list)) : FALSE;
}

// The order is the precedence: the first name that can be locked is taken, and the other is not
// looked at.
CONST_STRPTR findToolbarPrefs()
{
    for (CONST_STRPTR name : {toolbarPrefsProgDir, toolbarPrefsEnv})
        if (canLock(name))
            return name;
    return nullptr;
}

BOOL toolbarLayoutOfBytes(std::span<const UBYTE> bytes, ToolbarIDList *list)
{
    // Read into a separate list, so a rejected layout never reaches the caller's. The caller's
    // list is filled either way, with the defaults on FALSE.
    ToolbarIDList loaded;
    clearToolbarIDs(&loaded);
    // A file that reads to its end without a TBID chunk of 400 bytes holds no layout.
    bool layoutRead = false;
    if (readPrefsBytes(bytes, TOOLBAR_PREFS_VERSION, toolbarIds, toolbarReader(&loaded, &layoutRead)) &&
        layoutRead && validToolbarIDs(loaded)) {
        completeToolbarIDs(&loaded);
        *list = loaded;
        return TRUE;
    }
    createDefaultIDs(list);
    return FALSE;
}

BOOL loadToolbarLayout(CONST_STRPTR file, ToolbarIDList *list)
{
    // May still be NULL when neither file can be locked; readPrefsFileBytes then gives nothing and
    // the defaults are used.
    if (!file)
        file = findToolbarPrefs();
    if (const std::optional<std::vector<UBYTE>> bytes = readPrefsFileBytes(file))
        return toolbarLayoutOfBytes(*bytes, list);
    createDefaultIDs(list);
    return FALSE;
}

// ---- the settings file and the profile files ----

namespace
{

// These ids are the file format: with one changed, that setting would be skipped in files already
// written.
constexpr LONG ID_IBO2 = MAKE_ID('I', 'B', 'O', '2'), ID_CPOS = MAKE_ID('C', 'P', 'O', 'S'),
               ID_EOLT = MAKE_ID('E', 'O', 'L', 'T'), ID_EOLP = MAKE_ID('E', 'O', 'L', 'P'),
               ID_ENCD = MAKE_ID('E', 'N', 'C', 'D'), ID_ECDT = MAKE_ID('E', 'C', 'D', 'T'),
               ID_SSID = MAKE_ID('S', 'S', 'I', 'D'), ID_SPOS = MAKE_ID('S', 'P', 'O', 'S'),
               ID_RLEN = MAKE_ID('R', 'L', 'E', 'N'), ID_TXTM = MAKE_ID('T', 'X', 'T', 'M'),
               ID_LSIZ = MAKE_ID('L', 'S', 'I', 'Z'), ID_LPOS = MAKE_ID('L', 'P', 'O', 'S'),
               ID_BAKS = MAKE_ID('B', 'A', 'K', 'S'), ID_BKTM = MAKE_ID('B', 'K', 'T', 'M'),
               ID_BKDD = MAKE_ID('B', 'K', 'D', 'D'), ID_BKDR = MAKE_ID('B', 'K', 'D', 'R'),
               ID_BKDL = MAKE_ID('B', 'K', 'D', 'L'), ID_SIST = MAKE_ID('S', 'I', 'S', 'T'),
               ID_CQIT = MAKE_ID('C', 'Q', 'I', 'T'), ID_TPAT = MAKE_ID('T', 'P', 'A', 'T'),
               ID_DRPG = MAKE_ID('D', 'R', 'P', 'G'), ID_AWRP = MAKE_ID('A', 'W', 'R', 'P'),
               ID_4WRC = MAKE_ID('4', 'W', 'R', 'C'), ID_ASAV = MAKE_ID('A', 'S', 'A', 'V'),
               ID_ASAT = MAKE_ID('A', 'S', 'A', 'T'), ID_ADOK = MAKE_ID('A', 'D', 'O', 'K'),
               ID_CMEN = MAKE_ID('C', 'M', 'E', 'N'), ID_TPEB = MAKE_ID('T', 'P', 'E', 'B'),
               ID_PPRF = MAKE_ID('P', 'P', 'R', 'F');

using TextField = char (SettingsRecord::*)[PREFS_TEXT_SIZE];

// Where each chunk of the settings file goes: a LONG field or a text field.
struct SettingChunk {
    LONG id;
    // Exactly one of number and text is set. settingsWriter and settingsReader test text first and
    // then use number without a check.
    LONG SettingsRecord::*number;
    TextField text;
};

// A new setting needs a row here, and its id in the write and read lists below. An id in a write
// list without a row would make settingsWriter follow a NULL pointer.
constexpr SettingChunk settingChunks[] = {
    {ID_IBO2, &SettingsRecord::infoBarPos, nullptr},
    {ID_CPOS, &SettingsRecord::lineColPos, nullptr},
    {ID_EOLT, &SettingsRecord::eolInfo, nullptr},
    {ID_EOLP, &SettingsRecord::eolInfoPos, nullptr},
    {ID_ENCD, &SettingsRecord::encodInfo, nullptr},
    {ID_ECDT, &SettingsRecord::encodInfoPos, nullptr},
    {ID_SSID, &SettingsRecord::scrollDivision, nullptr},
    {ID_SPOS, &SettingsRecord::scrollPos, nullptr},
    {ID_RLEN, &SettingsRecord::recentsWidth, nullptr},
    {ID_TXTM, &SettingsRecord::noBarImages, nullptr},
    {ID_LSIZ, &SettingsRecord::listSize, nullptr},
    {ID_LPOS, &SettingsRecord::listPos, nullptr},
    {ID_BAKS, &SettingsRecord::backups, nullptr},
    {ID_BKTM, &SettingsRecord::backupMinutes, nullptr},
    {ID_BKDD, &SettingsRecord::backupDirDefault, nullptr},
    {ID_BKDR, nullptr, &SettingsRecord::backupDir},
    {ID_BKDL, &SettingsRecord::deleteBackups, nullptr},
    {ID_SIST, &SettingsRecord::singleInstance, nullptr},
    {ID_CQIT, &SettingsRecord::confirmQuit, nullptr},
    {ID_TPAT, &SettingsRecord::fullPathTitle, nullptr},
    {ID_DRPG, &SettingsRecord::dropMode, nullptr},
    {ID_AWRP, &SettingsRecord::autoWrap, nullptr},
    {ID_4WRC, &SettingsRecord::wrapColumn, nullptr},
    {ID_ASAV, &SettingsRecord::autoSave, nullptr},
    {ID_ASAT, &SettingsRecord::autoSaveMinutes, nullptr},
    {ID_ADOK, &SettingsRecord::amiDock, nullptr},
    {ID_CMEN, &SettingsRecord::contextMenus, nullptr},
    {ID_TPEB, &SettingsRecord::turboPrint, nullptr},
    {ID_PPRF, nullptr, &SettingsRecord::profilePath},
};

const SettingChunk *settingChunk(LONG id)
{
    for (const SettingChunk &c : settingChunks)
        if (c.id == id)
            return &c;
    return nullptr;
}

// The order files are written in; the AmigaOS 4 build adds its dock and TurboPrint chunks.
constexpr LONG writeOrder[] = {ID_IBO2, ID_CPOS, ID_EOLT, ID_EOLP, ID_ENCD, ID_ECDT, ID_SSID,
                               ID_SPOS, ID_LSIZ, ID_LPOS, ID_BAKS, ID_BKTM, ID_BKDD, ID_BKDR,
                               ID_BKDL, ID_SIST, ID_DRPG, ID_CMEN, ID_ASAV, ID_ASAT, ID_RLEN,
                               ID_TXTM, ID_CQIT, ID_TPAT, ID_AWRP, ID_4WRC, ID_PPRF};
constexpr LONG writeOrderOS4[] = {ID_IBO2, ID_CPOS, ID_EOLT, ID_EOLP, ID_ENCD, ID_ECDT, ID_SSID, ID_SPOS,
                                  ID_LSIZ, ID_LPOS, ID_BAKS, ID_BKTM, ID_BKDD, ID_BKDR, ID_BKDL, ID_SIST,
                                  ID_DRPG, ID_CMEN, ID_ASAV, ID_ASAT, ID_ADOK, ID_RLEN, ID_TXTM, ID_CQIT,
                                  ID_TPAT, ID_AWRP, ID_TPEB, ID_4WRC, ID_PPRF};
// Holds the same ids as writeOrder; their order here has no effect, since chunks are taken as the
// file has them. ADOK and TPEB chunks are passed over where this list is used.
constexpr LONG readIds[] = {ID_IBO2, ID_CPOS, ID_EOLT, ID_EOLP, ID_ENCD, ID_ECDT, ID_SSID, ID_SPOS, ID_LSIZ,
                            ID_LPOS, ID_BAKS, ID_BKDD, ID_BKTM, ID_BKDR, ID_BKDL, ID_SIST, ID_DRPG, ID_CMEN,
                            ID_ASAV, ID_ASAT, ID_RLEN, ID_TXTM, ID_AWRP, ID_4WRC, ID_CQIT, ID_TPAT, ID_PPRF};
constexpr LONG readIdsOS4[] = {ID_IBO2, ID_CPOS, ID_EOLT, ID_EOLP, ID_ENCD, ID_ECDT, ID_SSID, ID_SPOS,
                               ID_LSIZ, ID_LPOS, ID_BAKS, ID_BKDD, ID_BKTM, ID_BKDR, ID_BKDL, ID_SIST,
                               ID_DRPG, ID_CMEN, ID_ASAV, ID_ASAT, ID_ADOK, ID_RLEN, ID_TXTM, ID_AWRP,
                               ID_4WRC, ID_CQIT, ID_TPAT, ID_TPEB, ID_PPRF};

constexpr LONG LONG_CHUNK_SIZE = 4;

// A text chunk from a buffer that may lack its NUL: never more than the buffer holds, and never
// more than a reader takes back.
BOOL textSave(IFFHandle *iff, LONG id, const char (&text)[PREFS_TEXT_SIZE])
{
    // A buffer without a NUL gives 2,047 bytes, the longest chunk textRead takes; 2,048 would be
    // skipped on loading.
    const LONG length = static_cast<LONG>(strnlen(text, PREFS_TEXT_SIZE - 1));
    if (PushChunk(iff, ID_PREF, id, IFFSIZE_UNKNOWN) != 0)
        return FALSE;
    if (WriteChunkBytes(iff, text, length) != length)
        return FALSE;
    return PopChunk(iff) == 0 ? TRUE : FALSE;
}

BOOL longSave(IFFHandle *iff, LONG id, LONG value)
{
    UBYTE bytes[LONG_CHUNK_SIZE];
    putPrefsLong(value, bytes);
    return simpleSave(iff, id, bytes, LONG_CHUNK_SIZE);
}

// Reads a text chunk of 0 to 2,047 bytes into the field; a longer one is skipped. The chunk is
// read whole before the field changes, so a short read leaves it as it was.
BOOL textRead(IFFHandle *iff, const ContextNode &cn, char (&text)[PREFS_TEXT_SIZE])
{
    // TRUE, so that reading goes on with the next chunk and the field keeps its value.
    if (cn.cn_Size < 0 || cn.cn_Size >= PREFS_TEXT_SIZE)
        return TRUE;
    char bytes[PREFS_TEXT_SIZE];
    if (ReadChunkBytes(iff, bytes, cn.cn_Size) != cn.cn_Size)
        return FALSE;
    // Cleared behind the text too, so no remains of the old text stay in the record.
    std::memset(text, 0, PREFS_TEXT_SIZE);
    // At most 2,047 bytes are copied over 2,048 zeros, so the text ends in a NUL whatever the file
    // holds.
    std::memcpy(text, bytes, static_cast<std::size_t>(cn.cn_Size));
    return TRUE;
}

void copyText(char (&to)[PREFS_TEXT_SIZE], CONST_STRPTR from)
{
    std::strncpy(to, from, PREFS_TEXT_SIZE - 1);
    to[PREFS_TEXT_SIZE - 1] = '\0';
}

LONG clampBool(LONG v)
{
    return v ? TRUE : FALSE;
}

// Returns v when it is one of the choices, else reset, so an unknown value is replaced and not
// moved to a neighbour.
LONG clampChoice(LONG v, std::initializer_list<LONG> choices, LONG reset)
{
    return std::find(choices.begin(), choices.end(), v) != choices.end() ? v : reset;
}

} // namespace

void fillNewSettings(SettingsRecord *record)
{
    if (!record)
        return;
    *record = SettingsRecord{};
    record->infoBarPos = INFOBAR_ABOVE;
    record->lineColPos = POS_LEFT;
    record->eolInfo = FALSE;
    record->eolInfoPos = POS_LEFT;
    record->encodInfo = FALSE;
    record->encodInfoPos = POS_LEFT;
    record->scrollDivision = SCROLL_BOTH_ENDS;
    record->scrollPos = POS_RIGHT;
    record->recentsWidth = RECENTS_WIDTH_DEFAULT;
    record->noBarImages = FALSE;
    record->listSize = LIST_SIZE_DEFAULT;
    record->listPos = POS_LEFT;
    record->backups = FALSE;
    record->backupMinutes = TIMER_MINUTES_MIN;
    record->backupDirDefault = TRUE;
    record->deleteBackups = FALSE;
    record->singleInstance = TRUE;
    record->confirmQuit = FALSE;
    record->fullPathTitle = FALSE;
    record->dropMode = DROP_CURRENT_PAGE;
    record->autoWrap = FALSE;
    record->wrapColumn = 0; // no wrap column chosen yet; the slider shows its minimum
    record->autoSave = FALSE;
    record->autoSaveMinutes = TIMER_MINUTES_MIN;
    record->amiDock = FALSE;
    record->contextMenus = FALSE;
    record->turboPrint = FALSE;
}

void fillResetSettings(SettingsRecord *record)
{
    if (!record)
        return;
    // Must come first, as it overwrites the whole record; the lines after it are the points in
    // which a reset differs from a new record.
    fillNewSettings(record);
    record->confirmQuit = TRUE;
    record->contextMenus = TRUE;
    record->wrapColumn = WRAP_COLUMN_DEFAULT;
    record->turboPrint = TURBOPRINT_ON;
    copyText(record->backupDir, defaultBackupDir);
    copyText(record->profilePath, defaultProfilePath);
}

// Brings a record read from a file into range, since the readers store numbers as they come. A
// wrong choice takes its reset value, a number out of range the nearest limit, and a flag becomes
// TRUE or FALSE.
void clampSettings(SettingsRecord *record)
{
    if (!record)
        return;
    SettingsRecord &r = *record;
    SettingsRecord reset;
    fillResetSettings(&reset);
    r.infoBarPos = clampChoice(r.infoBarPos, {INFOBAR_ABOVE, INFOBAR_BELOW}, reset.infoBarPos);
    r.lineColPos = clampChoice(r.lineColPos, {POS_LEFT, POS_RIGHT}, reset.lineColPos);
    r.eolInfoPos = clampChoice(r.eolInfoPos, {POS_LEFT, POS_RIGHT}, reset.eolInfoPos);
    r.encodInfoPos = clampChoice(r.encodInfoPos, {POS_LEFT, POS_RIGHT}, reset.encodInfoPos);
    r.scrollDivision =
        clampChoice(r.scrollDivision, {SCROLL_BOTH_ENDS, SCROLL_SAME_SIDE}, reset.scrollDivision);
    r.scrollPos = clampChoice(r.scrollPos, {POS_LEFT, POS_RIGHT}, reset.scrollPos);
    r.listPos = clampChoice(r.listPos, {POS_LEFT, POS_RIGHT}, reset.listPos);
    r.dropMode =
        clampChoice(r.dropMode, {DROP_CURRENT_PAGE, DROP_NEW_PAGE, DROP_INSERT_NAME}, reset.dropMode);
    r.recentsWidth = std::clamp(r.recentsWidth, RECENTS_WIDTH_MIN, RECENTS_WIDTH_MAX);
    r.listSize = std::clamp(r.listSize, LIST_SIZE_MIN, LIST_SIZE_MAX);
    r.backupMinutes = std::clamp(r.backupMinutes, TIMER_MINUTES_MIN, TIMER_MINUTES_MAX);
    r.autoSaveMinutes = std::clamp(r.autoSaveMinutes, TIMER_MINUTES_MIN, TIMER_MINUTES_MAX);
    // The 0 that fillNewSettings leaves for a column not yet chosen is raised to WRAP_COLUMN_MIN
    // if that is higher.
    r.wrapColumn = std::clamp(r.wrapColumn, WRAP_COLUMN_MIN, WRAP_COLUMN_MAX);
    // turboPrint is not among these flags, because clampBool would turn TURBOPRINT_ON into TRUE.
    for (LONG *flag : {&r.eolInfo, &r.encodInfo, &r.noBarImages, &r.backups, &r.backupDirDefault,
                       &r.deleteBackups, &r.singleInstance, &r.confirmQuit, &r.fullPathTitle, &r.autoWrap,
                       &r.autoSave, &r.amiDock, &r.contextMenus})
        *flag = clampBool(*flag);
    r.turboPrint = clampChoice(r.turboPrint, {FALSE, TRUE, TURBOPRINT_ON}, TURBOPRINT_ON);
    r.backupDir[PREFS_TEXT_SIZE - 1] = '\0';
    r.profilePath[PREFS_TEXT_SIZE - 1] = '\0';
}

std::span<const LONG> settingsChunkOrder()
{
    if (system() == System::OS4)
        return writeOrderOS4;
    return writeOrder;
}

std::span<const LONG> settingsChunkIds()
{
    if (system() == System::OS4)
        return readIdsOS4;
    return readIds;
}

namespace
{

PrefsChunkWriter settingsWriter(const SettingsRecord *record)
{
    return [record](IFFHandle *iff) {
        for (LONG id : settingsChunkOrder()) {
            const SettingChunk *c = settingChunk(id);
            const BOOL ok =
                c->text ? textSave(iff, id, record->*(c->text)) : longSave(iff, id, record->*(c->number));
            if (!ok)
                return FALSE;
        }
        return TRUE;
    };
}

PrefsChunkReader settingsReader(SettingsRecord *record)
{
    return [record](IFFHandle *iff, const ContextNode &cn) -> BOOL {
        const SettingChunk *c = settingChunk(cn.cn_ID);
        if (!c)
            return TRUE;
        if (c->text)
            return textRead(iff, cn, record->*(c->text));
        // A number chunk of another size is skipped and the field keeps its earlier value.
        if (cn.cn_Size != LONG_CHUNK_SIZE)
            return TRUE;
        UBYTE bytes[LONG_CHUNK_SIZE];
        if (ReadChunkBytes(iff, bytes, LONG_CHUNK_SIZE) != LONG_CHUNK_SIZE)
            return FALSE;
        record->*(c->number) = getPrefsLong(bytes);
        return TRUE;
    };
}

} // namespace

BOOL savePrefs(const SettingsRecord *record, CONST_STRPTR file)
{
    return record ? writePrefsFile(file, SETTINGS_PREFS_VERSION, settingsWriter(record)) : FALSE;
}

BOOL savePrefsBytes(const SettingsRecord *record, std::vector<UBYTE> &bytes)
{
    return record ? buildPrefsBytes(SETTINGS_PREFS_VERSION, settingsWriter(record), bytes) : FALSE;
}

// Fields whose chunks are missing keep what they had, so defaults go into the record first; the
// values are sure to be in range only after clampSettings.
BOOL loadPrefs(SettingsRecord *record, CONST_STRPTR file)
{
    return record ? readPrefsFile(file, SETTINGS_PREFS_VERSION, settingsChunkIds(), settingsReader(record))
                  : FALSE;
}

BOOL loadPrefsBytes(SettingsRecord *record, std::span<const UBYTE> bytes)
{
    return record ? readPrefsBytes(bytes, SETTINGS_PREFS_VERSION, settingsChunkIds(), settingsReader(record))
                  : FALSE;
}

// Key 0 gives SCF1, key 8 SCF9, key 9 SCFA and key 11 SCFC. The result is 0 for a key out of
// range.
LONG profileChunkID(int key)
{
    if (key < 0 || key >= SMARTCUT_KEYS)
        return 0;
    // F1 to F9 end in their digit, F10 to F12 in A, B and C.
    const char last = key < 9 ? static_cast<char>('1' + key) : static_cast<char>('A' + key - 9);
    return MAKE_ID('S', 'C', 'F', last);
}

namespace
{

PrefsChunkWriter profileWriter(const ProfileRecord *record)
{
    return [record](IFFHandle *iff) {
        // Every key is written, an empty snippet as a chunk of 0 bytes, so that loading clears an
        // old text in the record.
        for (int key = 0; key < SMARTCUT_KEYS; ++key)
            if (!textSave(iff, profileChunkID(key), record->snippet[key]))
                return FALSE;
        return TRUE;
    };
}

// Kept in key order: profileReader takes the place of an id in the array as the key number.
std::array<LONG, SMARTCUT_KEYS> profileIds()
{
    std::array<LONG, SMARTCUT_KEYS> ids{};
    for (int key = 0; key < SMARTCUT_KEYS; ++key)
        ids[key] = profileChunkID(key);
    return ids;
}

PrefsChunkReader profileReader(ProfileRecord *record)
{
    return [record](IFFHandle *iff, const ContextNode &cn) -> BOOL {
        static const std::array<LONG, SMARTCUT_KEYS> ids = profileIds();
        const auto at = std::find(ids.begin(), ids.end(), cn.cn_ID);
        if (at == ids.end())
            return TRUE;
        // SCFA is found at place 9 and so fills snippet[9].
        return textRead(iff, cn, record->snippet[at - ids.begin()]);
    };
}

} // namespace

BOOL saveProfiles(const ProfileRecord *record, CONST_STRPTR file)
{
    return record ? writePrefsFile(file, PROFILE_PREFS_VERSION, profileWriter(record)) : FALSE;
}

BOOL saveProfilesBytes(const ProfileRecord *record, std::vector<UBYTE> &bytes)
{
    return record ? buildPrefsBytes(PROFILE_PREFS_VERSION, profileWriter(record), bytes) : FALSE;
}

BOOL loadProfiles(ProfileRecord *record, CONST_STRPTR file)
{
    // The array from profileIds() is a temporary that lives to the end of this statement, long
    // enough for the span made from it.
    return record ? readPrefsFile(file, PROFILE_PREFS_VERSION, profileIds(), profileReader(record)) : FALSE;
}

BOOL loadProfilesBytes(ProfileRecord *record, std::span<const UBYTE> bytes)
{
    return record ? readPrefsBytes(bytes, PROFILE_PREFS_VERSION, profileIds(), profileReader(record)) : FALSE;
}

// to must have room for PREFS_TEXT_SIZE bytes. A longer text is cut to one byte less, and NULL
// gives an empty text.
void copyPrefsText(char *to, CONST_STRPTR from)
{
    const std::size_t n = from ? strnlen(from, PREFS_TEXT_SIZE - 1) : 0;
    // memcpy may not get a null pointer even for 0 bytes, hence the empty string.
    std::memcpy(to, from ? from : "", n);
    to[n] = 0;
}
