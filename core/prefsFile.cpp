#include "core/prefsFile.h"

#include "dos/dos.h"
#include "system/system.h"

#include <cstring>
#include <memory>
#include <vector>

namespace
{

struct IFFDeleter {
    void operator()(IFFHandle *iff) const { FreeIFF(iff); }
};
using IFFPtr = std::unique_ptr<IFFHandle, IFFDeleter>;

// Closes the file under a reading handle once the handle is done with it.
struct FileCloser {
    BPTR fh = 0;
    ~FileCloser()
    {
        if (fh)
            Close(fh);
    }
};

bool bigEndianLongs()
{
    return system() != System::AROS;
}

} // namespace

void putPrefsLong(LONG value, UBYTE out[4])
{
    const ULONG u = static_cast<ULONG>(value);
    for (int i = 0; i < 4; ++i) {
        const int shift = bigEndianLongs() ? 24 - 8 * i : 8 * i;
        out[i] = static_cast<UBYTE>(u >> shift);
    }
}

LONG getPrefsLong(const UBYTE in[4])
{
    ULONG u = 0;
    for (int i = 0; i < 4; ++i) {
        const int shift = bigEndianLongs() ? 24 - 8 * i : 8 * i;
        u |= static_cast<ULONG>(in[i]) << shift;
    }
    return static_cast<LONG>(u);
}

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
    const LONG length = static_cast<LONG>(std::strlen(text));
    if (PushChunk(iff, ID_PREF, id, IFFSIZE_UNKNOWN) != 0)
        return FALSE;
    if (WriteChunkBytes(iff, text, length) != length)
        return FALSE;
    return PopChunk(iff) == 0 ? TRUE : FALSE;
}

BOOL writePrefsFile(CONST_STRPTR file, UBYTE version, const std::function<BOOL(IFFHandle *)> &chunks)
{
    if (!file)
        return FALSE;
    // The whole file is made in memory first: nothing reaches the disk unless it is complete.
    std::vector<UBYTE> bytes;
    {
        IFFPtr iff(AllocIFF());
        if (!iff) {
            SetIoErr(ERROR_NO_FREE_STORE);
            return FALSE;
        }
        InitIFFasBuffer(iff.get(), &bytes);
        if (OpenIFF(iff.get(), IFFF_WRITE) != 0)
            return FALSE;
        const UBYTE header[PRHD_SIZE] = {version, 0, 0, 0, 0, 0};
        const bool written = PushChunk(iff.get(), ID_PREF, ID_FORM, IFFSIZE_UNKNOWN) == 0 &&
                             simpleSave(iff.get(), ID_PRHD, header, PRHD_SIZE) && chunks(iff.get()) &&
                             PopChunk(iff.get()) == 0;
        CloseIFF(iff.get());
        if (!written)
            return FALSE;
    }
    return WriteFileSafely(file, std::as_bytes(std::span(bytes.data(), bytes.size())),
                           SafeWriteKind::Other) == 0
               ? TRUE
               : FALSE;
}

BOOL readPrefsFile(CONST_STRPTR file, UBYTE minVersion, std::span<const LONG> ids,
                   const std::function<BOOL(IFFHandle *, const ContextNode &)> &chunk)
{
    if (!file)
        return FALSE;
    FileCloser closer; // declared first: the handle lets go of the file before it is closed
    IFFPtr iff(AllocIFF());
    if (!iff)
        return FALSE;
    // Only a plain file: a FIFO or a device named as the settings file must not block the start.
    closer.fh = OpenRegularFile(file);
    if (!closer.fh)
        return FALSE;
    iff->iff_Stream = closer.fh;
    InitIFFasDOS(iff.get());
    if (OpenIFF(iff.get(), IFFF_READ) != 0)
        return FALSE;
    if (StopChunk(iff.get(), ID_PREF, ID_PRHD) != 0)
        return FALSE;
    for (LONG id : ids)
        if (StopChunk(iff.get(), ID_PREF, id) != 0)
            return FALSE;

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
        if (err == IFFERR_EOF)
            return TRUE;
        if (err != 0)
            return FALSE;
        cn = CurrentChunk(iff.get());
        if (!cn)
            return FALSE;
        if (cn->cn_Type != ID_PREF || cn->cn_ID == ID_PRHD)
            continue;
        if (!chunk(iff.get(), *cn))
            return FALSE;
    }
}

BOOL saveToolbarPrefs(const ToolbarIDList *list, CONST_STRPTR file)
{
    if (!list)
        return FALSE;
    return writePrefsFile(file, TOOLBAR_PREFS_VERSION, [list](IFFHandle *iff) {
        UBYTE bytes[TBID_SIZE];
        for (int i = 0; i < TOOLBAR_SLOTS; ++i)
            putPrefsLong(list->id[i], bytes + 4 * i);
        return simpleSave(iff, ID_TBID, bytes, TBID_SIZE);
    });
}

BOOL loadToolbarPrefs(ToolbarIDList *list, CONST_STRPTR file)
{
    if (!list)
        return FALSE;
    const LONG ids[] = {ID_TBID};
    return readPrefsFile(file, TOOLBAR_PREFS_VERSION, ids, [list](IFFHandle *iff, const ContextNode &cn) {
        if (cn.cn_ID != ID_TBID || cn.cn_Size != TBID_SIZE)
            return TRUE;
        // Read whole before the list changes, so a short read leaves it as it was.
        UBYTE bytes[TBID_SIZE];
        if (ReadChunkBytes(iff, bytes, TBID_SIZE) != TBID_SIZE)
            return FALSE;
        for (int i = 0; i < TOOLBAR_SLOTS; ++i)
            list->id[i] = getPrefsLong(bytes + 4 * i);
        return TRUE;
    });
}

CONST_STRPTR findToolbarPrefs()
{
    for (CONST_STRPTR name : {toolbarPrefsProgDir, toolbarPrefsEnv}) {
        if (BPTR lock = Lock(name, SHARED_LOCK)) {
            UnLock(lock);
            return name;
        }
    }
    return nullptr;
}

BOOL loadToolbarLayout(CONST_STRPTR file, ToolbarIDList *list)
{
    if (!file)
        file = findToolbarPrefs();
    ToolbarIDList loaded;
    createDefaultIDs(&loaded);
    // A file without a TBID chunk reads TRUE and gives the defaults it started with.
    if (file && loadToolbarPrefs(&loaded, file) && validToolbarIDs(loaded)) {
        *list = loaded;
        return TRUE;
    }
    createDefaultIDs(list);
    return FALSE;
}
