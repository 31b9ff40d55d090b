/*
 * Gives the rest of the program one way to handle files, whichever of asyncio.library or DOS does
 * the work, plus small checks on the clipboard and on paths, and the reporting of failed writes.
 * The backend is picked once, when a file is opened; later reads, writes and the close follow the
 * handle stored in it. A failed write reaches the user as an error code turned into a phrase,
 * which is put into a message beside the file's path.
 */
#include "core/utils.h"

#include "core/catalog_ids.h"
#include "core/format.h"
#include "core/loc.h"
#include "core/quillax.h"
#include "devices/clipboard.h"
#include "dos/asyncio.h"
#include "dos/dos.h"
#include "iffparse/iffparse.h"
#include "mui/area.h"
#include "mui/notify.h"
#include "mui/window.h"
#include "system/system.h"

#include <new>

// An opened file has exactly one of the two handles set. The other functions test async alone and
// take dos when it is null.
struct AnyFile {
    AsyncFile *async = nullptr; // opened by asyncio.library
    BPTR dos = 0;               // opened by DOS
};

namespace
{

constexpr LONG ID_FTXT = MAKE_ID('F', 'T', 'X', 'T');
constexpr LONG ID_CHRS = MAKE_ID('C', 'H', 'R', 'S');

// The AROS build never uses asyncio.library, even where it could be opened.
bool useAsync()
{
    return AsyncIOBase && system() != System::AROS;
}

AnyFile *openAsync(CONST_STRPTR name, LONG mode)
{
    LONG asyncMode;
    if (mode == MODE_OLDFILE)
        asyncMode = MODE_READ;
    else if (mode == MODE_NEWFILE)
        asyncMode = MODE_WRITE;
    else {
        // Only reading an old file and writing a new one have an asyncio mode here. Any other mode
        // fails before anything is allocated, whereas openDos hands every mode on to Open.
        SetIoErr(ERROR_BAD_NUMBER);
        return nullptr;
    }
    auto *file = new (std::nothrow) AnyFile;
    if (!file) {
        SetIoErr(ERROR_NO_FREE_STORE);
        return nullptr;
    }
    file->async = OpenAsync(name, asyncMode, asyncFileBufferSize);
    if (!file->async) {
        delete file;
        return nullptr;
    }
    return file;
}

AnyFile *openDos(CONST_STRPTR name, LONG mode)
{
    auto *file = new (std::nothrow) AnyFile;
    if (!file) {
        SetIoErr(ERROR_NO_FREE_STORE);
        return nullptr;
    }
    file->dos = Open(name, mode);
    if (!file->dos) {
        delete file;
        return nullptr;
    }
    return file;
}

// Scans the open clip for the first FTXT or CHRS chunk.
BOOL clipHoldsText(IFFHandle *iff)
{
    // StopChunk takes the FORM type first, then the chunk ID, so the first call stops the scan at
    // a CHRS chunk inside an FTXT form.
    if (StopChunk(iff, ID_FTXT, ID_CHRS) != 0 || StopChunk(iff, ID_FTXT, ID_FTXT) != 0)
        return FALSE;
    for (;;) {
        // Reaching the end of the clip also gives a nonzero result, so a clip without such a chunk
        // ends the loop here.
        if (ParseIFF(iff, IFFPARSE_SCAN) != 0)
            return FALSE;
        ContextNode *cn = CurrentChunk(iff);
        if (!cn)
            return FALSE;
        // cn_Type is the type of the enclosing form, not the chunk's own ID: a CHRS chunk in a
        // FORM FTXT passes through its type FTXT.
        if (cn->cn_Type == ID_FTXT || cn->cn_Type == ID_CHRS)
            return TRUE;
    }
}

} // namespace

AnyFile *openFile(CONST_STRPTR name, LONG mode)
{
    return useAsync() ? openAsync(name, mode) : openDos(name, mode);
}

LONG readFile(AnyFile *file, APTR buffer, LONG length)
{
    if (!file) {
        SetIoErr(ERROR_INVALID_LOCK);
        return -1;
    }
    return file->async ? ReadAsync(file->async, buffer, length) : Read(file->dos, buffer, length);
}

LONG writeFile(AnyFile *file, CONST_APTR buffer, LONG length)
{
    if (!file) {
        SetIoErr(ERROR_INVALID_LOCK);
        return -1;
    }
    return file->async ? WriteAsync(file->async, buffer, length) : Write(file->dos, buffer, length);
}

BOOL closeFile(AnyFile *file)
{
    if (!file)
        return TRUE;
    // Buffered data may be written out only now, so a writer must check this result too.
    // CloseAsync and Close signal success differently, hence the two tests. The AnyFile is freed
    // even when closing fails.
    const BOOL written = file->async ? CloseAsync(file->async) == 0 : Close(file->dos) != DOSFALSE;
    delete file;
    return written;
}

BOOL clipContent()
{
    ClipboardHandle *clip = OpenClipboard(PRIMARY_CLIP);
    IFFHandle *iff = AllocIFF();
    if (!iff) {
        if (clip)
            CloseClipboard(clip);
        return FALSE;
    }
    BOOL result = FALSE;
    // The stream must be set before OpenIFF, which uses it. A clipboard that did not open is
    // caught by the test of clip below.
    iff->iff_Stream = reinterpret_cast<IPTR>(clip);
    InitIFFasClip(iff);
    if (clip && OpenIFF(iff, IFFF_READ) == 0) {
        result = clipHoldsText(iff);
        CloseIFF(iff);
    }
    FreeIFF(iff);
    if (clip)
        CloseClipboard(clip);
    return result;
}

BOOL canLock(CONST_STRPTR name)
{
    if (BPTR lock = Lock(name, SHARED_LOCK)) {
        UnLock(lock);
        return TRUE;
    }
    return FALSE;
}

BOOL isDrawer(CONST_STRPTR path)
{
    if (!path || !*path)
        return FALSE;
    const BPTR lock = Lock(path, SHARED_LOCK);
    if (!lock)
        return FALSE;
    FileInfoBlock fib;
    // DOS marks directories with a positive entry type and files with a negative one.
    const BOOL drawer = Examine(lock, &fib) && fib.fib_DirEntryType > 0;
    UnLock(lock);
    return drawer;
}

// ---- telling a failed write ----

// Why a write failed, in the user's words.
std::string writeCause(LONG err)
{
    LONG text = 0;
    switch (err) {
    case ERROR_DISK_FULL:
        text = MSG_CAUSE_DISK_FULL;
        break;
    case ERROR_OBJECT_NOT_FOUND:
        text = MSG_CAUSE_NO_FOLDER;
        break;
    case ERROR_OBJECT_WRONG_TYPE:
        text = MSG_CAUSE_NOT_A_FILE;
        break;
    case ERROR_WRITE_PROTECTED:
    case ERROR_READ_PROTECTED:
        text = MSG_CAUSE_WRITE_PROTECTED;
        break;
    case ERROR_OBJECT_IN_USE:
        text = MSG_CAUSE_IN_USE;
        break;
    case ERROR_DEVICE_NOT_MOUNTED:
        text = MSG_CAUSE_DEVICE;
        break;
    case ERROR_NO_FREE_STORE:
        text = MSG_CAUSE_NO_MEMORY;
        break;
    default:
        return formatText(_(MSG_CAUSE_ERROR_NUMBER), builtinString(MSG_CAUSE_ERROR_NUMBER),
                          {static_cast<long>(err)});
    }
    return _(text);
}

void tellWriteFailure(Object *app, LONG message, CONST_STRPTR file, LONG err)
{
    // Any MUI object will do as app: it is replaced by the application it belongs to, or kept when
    // it has none.
    if (app)
        if (auto *owner = reinterpret_cast<Object *>(xget(app, MUIA_ApplicationObject)))
            app = owner;
    // A path that cannot be converted is shown in its DOS form. Both strings need names, as the
    // message is built from their raw pointers.
    const std::string shown = dosPathToPosix(file).value_or(file);
    const std::string cause = writeCause(err);
    requestSupportTextApp(
        MSG_QUILLAX_ERROR,
        formatText(_(message), builtinString(message), {shown.c_str(), cause.c_str()}).c_str(), MSG_OK, app);
}

void greyWhileAsleep(Object *window, std::initializer_list<Object *> parts)
{
    // Each call sets the state both ways, so it must run again after the window wakes to enable
    // the parts. Null entries are skipped.
    const IPTR asleep = xget(window, MUIA_Window_Sleep) ? TRUE : FALSE;
    for (Object *o : parts)
        if (o)
            set(o, MUIA_Disabled, asleep);
}
