#include "workspace/paged.h"

#include "core/encodings.h"
#include "core/format.h"
#include "core/loc.h"
#include "core/quillax.h"
#include "core/utils.h"
#include "dos/dos.h"
#include "exec/errors.h"
#include "exec/exec.h"
#include "exec/memory.h"
#include "icon/icon.h"
#include "mcc/texteditor.h"
#include "mui/application.h"
#include "mui/area.h"
#include "mui/calls.h"
#include "mui/group.h"
#include "mui/scrollbar.h"
#include "mui/widgets.h"
#include "mui/window.h"
#include "system/system.h"
#include "uni/uni.h"
#include "workspace/ed.h"
#include "workspace/mgroup.h"
#include "workspace/recovery.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <vector>

struct SmartCutTable;

namespace
{

struct PagEDData {
    std::string fileName;
    std::string untitledName;
    Object *editor = nullptr;
    Object *editorGroup = nullptr;
    Object *gaugeGroup = nullptr;
    Object *gauge = nullptr;
    Object *scrollBar = nullptr;
    std::string path;
    BOOL changed = FALSE, areaMarked = FALSE, undo = FALSE, redo = FALSE;
    LONG cursorX = -1, cursorY = -1;
    BOOL fixedFont = TRUE, convertTabs = TRUE;
    LONG eol = -1;
    LONG encoding = -1;
    LONG codeSet = 0;
    BOOL contextMenu = TRUE, wrapEnabled = FALSE;
    LONG wrapColumn = 0;
    BOOL notificationsInstalled = FALSE;
    LONG align = 2;
    BOOL gaugeShown = FALSE;
    LONG gaugeCurrent = 0;
    APTR functionKeys = nullptr;
    // The AROS build's pending pushed sets of the six state mirrors, by StateSlot.
    IPTR pendingSets[6] = {};
    // The page holds only part of its file (cut at the read limit or at a NUL byte): saving
    // over that file would cut it.
    BOOL partial = FALSE;
    // The file as this page last read or wrote it, and a later state of it the user chose not
    // to overwrite.
    FileStamp diskStamp;
    FileStamp declinedStamp;
    // The match the last successful find marked; only that is replaced.
    bool foundValid = false;
    LONG found[4] = {};
};

PagEDData *data(IClass *cl, Object *obj)
{
    return INST<PagEDData>(cl, obj);
}

Object *application(Object *obj)
{
    return reinterpret_cast<Object *>(xget(obj, MUIA_ApplicationObject));
}

void error(Object *obj, LONG text)
{
    requestSupportApp(MSG_QUILLAX_ERROR, text, MSG_OK, application(obj));
}

void errorText(Object *obj, const std::string &text)
{
    requestSupportTextApp(MSG_QUILLAX_ERROR, text.c_str(), MSG_OK, application(obj));
}

// A catalog text with one name in it.
std::string withName(LONG number, CONST_STRPTR name)
{
    return formatText(_(number), builtinString(number), {name});
}

// ---- state hooks ----

// The six mirrored states, in the order of the page's pending pushes.
enum StateSlot { SLOT_CHANGED, SLOT_MARKED, SLOT_UNDO, SLOT_REDO, SLOT_X, SLOT_Y, SLOTS };

constexpr IPTR slotAttr[SLOTS] = {MUIA_pagED_Changed,       MUIA_pagED_AreaMarked, MUIA_pagED_UndoAvailable,
                                  MUIA_pagED_RedoAvailable, MUIA_pagED_CursorX,    MUIA_pagED_CursorY};

LONG storedState(const PagEDData &d, StateSlot slot)
{
    const LONG values[SLOTS] = {d.changed, d.areaMarked, d.undo, d.redo, d.cursorX, d.cursorY};
    return values[slot];
}

// The sets a new value of one state makes stale: its own, and for undo and redo those an
// undo step changes with them.
std::vector<StateSlot> staleWith(StateSlot slot)
{
    switch (slot) {
    case SLOT_UNDO:
        return {SLOT_UNDO, SLOT_CHANGED, SLOT_MARKED, SLOT_X, SLOT_Y};
    case SLOT_REDO:
        return {SLOT_REDO, SLOT_CHANGED, SLOT_UNDO, SLOT_X, SLOT_Y};
    default:
        return {slot};
    }
}

// The AROS build sets the mirror after the current input event, so a burst of editor reports
// leaves one set per state: pending sets the new value replaces are withdrawn first.
void deferState(Object *page, PagEDData &d, StateSlot slot, LONG value)
{
    Object *app = application(page);
    if (!app) {
        SetAttrs(page, slotAttr[slot], value);
        return;
    }
    for (StateSlot stale : staleWith(slot)) {
        if (d.pendingSets[stale])
            DoMethod(app, MUIM_Application_KillPushMethod, page, d.pendingSets[stale], MUIM_Set);
        d.pendingSets[stale] = 0;
    }
    d.pendingSets[slot] = muiPush(app, page, MUIM_Set, slotAttr[slot], value);
}

IPTR stateFunc(Hook *hook, APTR object, APTR message)
{
    auto *page = static_cast<Object *>(object);
    auto *args = static_cast<IPTR *>(message);
    auto &d = *reinterpret_cast<PagEDData *>(args[0]);
    const auto value = static_cast<LONG>(args[1]);
    const auto slot = static_cast<StateSlot>(reinterpret_cast<IPTR>(hook->h_Data));
    if (system() == System::AROS)
        deferState(page, d, slot, value);
    else if (value != storedState(d, slot))
        SetAttrs(page, slotAttr[slot], value);
    return 0;
}

Hook hasChangedHook{stateFunc, nullptr, reinterpret_cast<APTR>(SLOT_CHANGED)};
Hook areaMarkedHook{stateFunc, nullptr, reinterpret_cast<APTR>(SLOT_MARKED)};
Hook undoAvailableHook{stateFunc, nullptr, reinterpret_cast<APTR>(SLOT_UNDO)};
Hook redoAvailableHook{stateFunc, nullptr, reinterpret_cast<APTR>(SLOT_REDO)};
Hook cursorXHook{stateFunc, nullptr, reinterpret_cast<APTR>(SLOT_X)};
Hook cursorYHook{stateFunc, nullptr, reinterpret_cast<APTR>(SLOT_Y)};

LONG alignOfFlow(LONG flow)
{
    return flow == 0 ? ALIGN_LEFT : flow == 2 ? ALIGN_RIGHT : ALIGN_CENTER;
}

IPTR syncAlignValueFunc(Hook *, APTR object, APTR message)
{
    const auto flow = static_cast<LONG>(static_cast<IPTR *>(message)[1]);
    SetAttrs(static_cast<Object *>(object), MUIA_pagED_Align, alignOfFlow(flow));
    return 0;
}

Hook syncAlignValueHook{syncAlignValueFunc, nullptr, nullptr};

void notifyState(Object *obj, PagEDData &d, IPTR attr, Hook *hook)
{
    muiNotify(d.editor, attr, MUIV_EveryTime, obj, MUIM_CallHook, hook, &d, MUIV_TriggerValue);
}

// ---- helpers on the editor ----

IPTR editorGet(PagEDData &d, IPTR attr)
{
    return xget(d.editor, attr);
}

void applyWrap(PagEDData &d)
{
    const LONG column = d.wrapEnabled ? d.wrapColumn : 0;
    SetAttrs(d.editor, MUIA_TextEditor_WrapBorder, column, MUIA_TextEditor_ExportWrap, column);
}

bool blockInfo(PagEDData &d, LONG out[4])
{
    return DoMethod(d.editor, MUIM_TextEditor_BlockInfo, &out[0], &out[1], &out[2], &out[3]) != 0;
}

// ---- load ----

PageLoadSteps lastLoadSteps;

double secondsSince(std::chrono::steady_clock::time_point &mark)
{
    const auto now = std::chrono::steady_clock::now();
    const double s = std::chrono::duration<double>(now - mark).count();
    mark = now;
    return s;
}

struct LoadedText {
    // The text in the editor's code set, line ends as in the file: the read buffer itself or
    // the converted copy, NUL-ended.
    char *read = nullptr;
    char *converted = nullptr;
    const char *text = "";
    LONG length = 0; // bytes of text
    ~LoadedText()
    {
        std::free(converted);
        FreeVec(read);
    }
    EncodingKind kind = ENC_ASCII;
    LONG codeSet = 0;
    ULONG lost = 0;
    bool overLimit = false; // the file is longer than the read limit
    bool cut = false;       // stopped at the read limit or at a NUL byte
    bool cutAtNul = false;  // stopped at a NUL byte
    FileStamp stamp;        // the file as it was when the read began
    LONG nulsReplaced = 0;  // NUL characters of an inserted text that became '?'
};

// A file cut at the read limit may end inside a character. Which bytes of the end belong to
// an incomplete UTF-8 sequence (0 when the end is whole or is no UTF-8 lead at all).
LONG incompleteUTF8Tail(const char *text, LONG length)
{
    for (LONG back = 1; back <= 3 && back <= length; ++back) {
        const auto c = static_cast<unsigned char>(text[length - back]);
        if ((c & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for the lead
        const LONG need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return need > back ? back : 0;
    }
    return 0;
}

// The same for UTF-16 and UTF-32: a part of a code unit, or a UTF-16 lead surrogate whose
// partner was not read, is no character yet.
LONG incompleteUnitTail(const char *text, LONG length, EncodingKind kind)
{
    const auto mark = static_cast<LONG>(std::min<ULONG>(UniMarkLength(kind), static_cast<ULONG>(length)));
    const bool sixteen = kind == ENC_UTF16LE || kind == ENC_UTF16BE;
    const LONG unit = sixteen ? 2 : 4;
    LONG drop = (length - mark) % unit;
    if (sixteen && length - drop - mark >= 2) {
        const char *last = text + length - drop - 2;
        const auto high = static_cast<unsigned char>(kind == ENC_UTF16LE ? last[1] : last[0]);
        if (high >= 0xD8 && high <= 0xDB)
            drop += 2;
    }
    return drop;
}

// The kind of the bytes read. A text cut at the read limit is judged without the piece of a
// character the limit cut off, and without that piece when it is loaded.
EncodingKind detectKind(char *buffer, LONG &length, bool overLimit, LONG *codeSet)
{
    if (overLimit) {
        if (const LONG tail = incompleteUTF8Tail(buffer, length)) {
            LONG cs = *codeSet;
            const EncodingKind kind = checkUTF(buffer, length - tail, &cs);
            if (kind == ENC_UTF8 || kind == ENC_UTF8_BOM) {
                length -= tail;
                buffer[length] = '\0';
                *codeSet = cs;
                return kind;
            }
        }
    }
    EncodingKind kind = checkUTF(buffer, length, codeSet);
    if (overLimit && kind >= ENC_UTF16LE && kind <= ENC_UTF32BE) {
        length -= incompleteUnitTail(buffer, length, kind);
        buffer[length] = '\0';
    }
    return kind;
}

// NUL has no place in a line of text. A load takes the text before the first one (the page
// then holds part of its file); an insert puts '?' in place of each.
void settleNuls(char *text, LONG &length, bool load, LoadedText &out)
{
    char *nul = static_cast<char *>(std::memchr(text, '\0', static_cast<size_t>(length)));
    if (!nul)
        return;
    if (load) {
        length = static_cast<LONG>(nul - text);
        out.cut = out.cutAtNul = true;
        return;
    }
    for (char *p = nul; p < text + length; ++p) {
        if (*p == '\0') {
            *p = '?';
            ++out.nulsReplaced;
        }
    }
}

// The read limit may fall between the CR and the LF of a CR LF line end: the file goes on with
// the LF, so that CR is the first half of a pair and not a line end of another kind.
void completeCutPair(LoadedText &out, LONG &length)
{
    if (!out.overLimit || out.cutAtNul || length < 1 || out.text[length - 1] != '\r' ||
        detectLineEnds(out.text, static_cast<size_t>(length)) != EOL_CRLF)
        return;
    char *text = out.read; // text read in place has room behind it
    if (out.converted) {
        text = static_cast<char *>(std::realloc(out.converted, static_cast<size_t>(length) + 2));
        if (!text)
            return;
        out.converted = text;
    }
    text[length++] = '\n';
    text[length] = '\0';
    out.text = text;
}

// Reads and converts the whole file before the page is touched, so a failure changes nothing.
// 0 when loaded; otherwise the message to show.
LONG readDocument(CONST_STRPTR path, bool load, LoadedText &out)
{
    auto clock = std::chrono::steady_clock::now();
    lastLoadSteps = {};
    const BPTR lock = Lock(path, ACCESS_READ);
    if (!lock) {
        switch (IoErr()) {
        case ERROR_OBJECT_NOT_FOUND:
            return MSG_FILE_NOT_FOUND;
        case ERROR_DEVICE_NOT_MOUNTED:
            return MSG_DEVICE_NOT_MOUNTED;
        case ERROR_READ_PROTECTED:
            return MSG_FILE_IS_READ_PROTECTED;
        default:
            return MSG_UNKNOWN_FILE_ERROR;
        }
    }
    FileInfoBlock fib;
    const bool examined = Examine(lock, &fib);
    UnLock(lock);
    if (!examined || fib.fib_DirEntryType >= 0)
        return MSG_UNKNOWN_FILE_ERROR; // a drawer is no document
    // Taken before the read: a write while we read makes the later save ask, not overwrite.
    out.stamp = StampFile(path);
    if (fib.fib_Size == 0)
        return 0; // an empty file is an empty page
    AnyFile *file = openFile(path, MODE_OLDFILE);
    if (!file)
        return IoErr() == ERROR_READ_PROTECTED ? MSG_FILE_IS_READ_PROTECTED : MSG_UNKNOWN_FILE_ERROR;
    const LONG size = fib.fib_Size > PAGE_READ_LIMIT ? PAGE_READ_LIMIT : static_cast<LONG>(fib.fib_Size);
    out.overLimit = fib.fib_Size > PAGE_READ_LIMIT;
    out.cut = out.overLimit;
    // Not cleared: every byte that is used is read first.
    out.read = static_cast<char *>(AllocVec(static_cast<ULONG>(size) + 17, MEMF_ANY));
    if (!out.read) {
        closeFile(file);
        return MSG_NO_MEMORY_FOR_FILE;
    }
    char *buffer = out.read;
    LONG got = 0;
    while (got < size) {
        const LONG n = readFile(file, buffer + got, size - got);
        if (n < 1)
            break;
        got += n;
    }
    closeFile(file);
    if (got < size)
        return MSG_UNKNOWN_FILE_ERROR; // a read error: the file is not what it claimed
    buffer[got] = '\0';
    lastLoadSteps.read = secondsSince(clock);

    out.codeSet = 0;
    LONG length = got;
    out.kind = detectKind(buffer, length, out.overLimit, &out.codeSet);
    if (out.kind == ENC_NONE) {
        // Bytes with NUL among them: the rest is judged on its own, so a UTF-8 or 8-bit text
        // keeps its kind and its bytes when it is saved again.
        settleNuls(buffer, length, load, out);
        buffer[length] = '\0';
        out.codeSet = 0;
        out.kind = checkUTF(buffer, length, &out.codeSet);
    }
    out.text = buffer;
    if (out.kind != ENC_ASCII_EXT && out.kind != ENC_ASCII) {
        STRPTR converted = convertUTFbuf(buffer, length, out.kind, out.codeSet, &length, &out.lost);
        if (!converted)
            return MSG_CANNOT_LOAD_FILE;
        if (converted != buffer)
            out.converted = converted;
        out.text = converted;
        // A wide text may hold the character NUL too.
        settleNuls(converted, length, load, out);
        converted[length] = '\0';
    }
    completeCutPair(out, length);
    out.length = length;
    lastLoadSteps.convert = secondsSince(clock);
    return 0;
}

// What the user is told after a load or an insert.
void tellAboutLoad(Object *obj, CONST_STRPTR path, bool load, const LoadedText &doc, bool mixedLineEnds)
{
    if (doc.cut)
        errorText(obj, withName(load ? MSG_LOAD_CUT_SHORT : MSG_INSERT_CUT_SHORT, path));
    if (doc.nulsReplaced)
        errorText(obj, formatText(_(MSG_INSERT_NULS_REPLACED), builtinString(MSG_INSERT_NULS_REPLACED),
                                  {static_cast<long>(doc.nulsReplaced)}));
    if (doc.lost)
        errorText(obj, formatText(_(MSG_LOAD_CHARS_LOST), builtinString(MSG_LOAD_CHARS_LOST),
                                  {static_cast<long>(doc.lost)}));
    if (mixedLineEnds)
        errorText(obj, withName(MSG_LINE_ENDS_MIXED, path));
}

// ---- recovery ----

// A backup's whole bytes and when it was written; 0, or the message to show. No read limit: a
// backup holds what a page held, and a page may hold more than a file load reads.
LONG readBackup(CONST_STRPTR path, std::string &bytes, struct DateStamp &written)
{
    const BPTR lock = Lock(path, ACCESS_READ);
    if (!lock)
        return IoErr() == ERROR_OBJECT_NOT_FOUND ? MSG_FILE_NOT_FOUND : MSG_UNKNOWN_FILE_ERROR;
    FileInfoBlock fib;
    const bool examined = Examine(lock, &fib);
    UnLock(lock);
    if (!examined || fib.fib_DirEntryType >= 0)
        return MSG_UNKNOWN_FILE_ERROR;
    written = fib.fib_Date;
    AnyFile *file = openFile(path, MODE_OLDFILE);
    if (!file)
        return MSG_UNKNOWN_FILE_ERROR;
    try {
        bytes.resize(static_cast<std::size_t>(fib.fib_Size));
    } catch (const std::bad_alloc &) {
        closeFile(file);
        return MSG_NO_MEMORY_FOR_FILE;
    }
    std::size_t got = 0;
    while (got < bytes.size()) {
        const LONG want = static_cast<LONG>(std::min<std::size_t>(bytes.size() - got, 1 << 24));
        const LONG n = readFile(file, bytes.data() + got, want);
        if (n < 1)
            break;
        got += static_cast<std::size_t>(n);
    }
    closeFile(file);
    return got == bytes.size() ? 0 : MSG_UNKNOWN_FILE_ERROR;
}

// A backup that did not come back whole is moved out of the way of the quit that deletes the
// backups, and the user is told where it is.
void keepBackup(Object *obj, CONST_STRPTR path)
{
    const std::string kept = keptBackupPath(path);
    CONST_STRPTR where = Rename(path, kept.c_str()) ? kept.c_str() : path;
    errorText(obj, formatText(_(MSG_BACKUP_KEPT), builtinString(MSG_BACKUP_KEPT), {path, where}));
}

// The page becomes the backup's text, with its line ends, unsaved and untitled: Save asks where.
IPTR recoverProc(IClass *cl, Object *obj, CONST_STRPTR path)
{
    PagEDData &d = *data(cl, obj);
    RecoveredText r;
    struct DateStamp written;
    LONG message = 0;
    {
        std::string bytes;
        message = readBackup(path, bytes, written);
        try {
            if (!message)
                r = recoveredText(bytes);
        } catch (const std::bad_alloc &) {
            message = MSG_NO_MEMORY_FOR_FILE;
        }
    }
    if (message == MSG_FILE_NOT_FOUND) {
        errorText(obj, textWithFileName(message, path));
        return 0;
    }
    if (message) {
        error(obj, message);
        keepBackup(obj, path);
        return 0;
    }
    const IPTR undoLevels = editorGet(d, MUIA_TextEditor_UndoLevels);
    SetAttrs(d.editor, MUIA_TextEditor_UndoLevels, 0);
    SetAttrs(d.editor, MUIA_TextEditor_Quiet, TRUE);
    DoMethod(d.editor, MUIM_ED_ClearText);
    SetAttrs(d.editor, MUIA_NoNotify, TRUE, MUIA_ED_EOL, EOL_LF);
    SetAttrs(d.editor, MUIA_ED_Contents, r.text.c_str());
    r.text = std::string();
    SetAttrs(d.editor, MUIA_ED_EOL, r.eol);
    SetAttrs(d.editor, MUIA_TextEditor_CursorY, 0, MUIA_TextEditor_CursorX, 0);
    SetAttrs(d.editor, MUIA_TextEditor_Quiet, FALSE);
    SetAttrs(d.editor, MUIA_TextEditor_UndoLevels, undoLevels);
    SetAttrs(d.editor, MUIA_NoNotify, TRUE, MUIA_TextEditor_HasChanged, TRUE);
    d.encoding = r.kind;
    d.codeSet = 0;
    d.partial = FALSE;
    d.diskStamp = d.declinedStamp = {};
    d.fileName.clear();
    d.path.clear();
    SetAttrs(obj, MUIA_pagED_UntitledName, recoveredPageName(written).c_str());
    SetAttrs(obj, MUIA_pagED_Encoding, r.kind);
    if (!r.whole)
        keepBackup(obj, path);
    return 1;
}

IPTR openProc(IClass *cl, Object *obj, CONST_STRPTR path, LONG mode)
{
    if (mode == PAGE_OPEN_RECOVER)
        return recoverProc(cl, obj, path);
    PagEDData &d = *data(cl, obj);
    if (!path || !*path)
        return 0;
    const bool load = mode == PAGE_OPEN_LOAD;
    LoadedText doc;
    if (const LONG message = readDocument(path, load, doc)) {
        if (message == MSG_FILE_NOT_FOUND)
            errorText(obj, textWithFileName(message, path));
        else
            error(obj, message);
        return 0;
    }
    auto clock = std::chrono::steady_clock::now();
    const IPTR undoLevels = editorGet(d, MUIA_TextEditor_UndoLevels);
    if (load)
        SetAttrs(d.editor, MUIA_TextEditor_UndoLevels, 0);
    SetAttrs(d.editor, MUIA_TextEditor_Quiet, TRUE);
    if (load) {
        d.encoding = doc.kind;
        d.codeSet = doc.codeSet;
        DoMethod(d.editor, MUIM_ED_ClearText);
        SetAttrs(d.editor, MUIA_NoNotify, TRUE, MUIA_ED_EOL, EOL_LF);
        // Text read in place goes to the editor with its buffer, which the editor takes over.
        if (doc.text == doc.read) {
            SetAttrs(d.editor, MUIA_ED_ContentsVec, doc.read);
            doc.read = nullptr;
        } else {
            SetAttrs(d.editor, MUIA_ED_Contents, doc.text);
        }
    } else {
        SetAttrs(d.editor, MUIA_ED_InsertText, doc.text);
    }
    const bool mixedLineEnds = load && editorGet(d, MUIA_ED_MixedEOL);
    if (load)
        SetAttrs(d.editor, MUIA_TextEditor_CursorY, 0, MUIA_TextEditor_CursorX, 0);
    SetAttrs(d.editor, MUIA_TextEditor_Quiet, FALSE);
    if (load)
        SetAttrs(d.editor, MUIA_TextEditor_UndoLevels, undoLevels);
    SetAttrs(d.editor, MUIA_NoNotify, TRUE, MUIA_TextEditor_HasChanged, load ? FALSE : TRUE);
    lastLoadSteps.editor = secondsSince(clock);
    if (load) {
        d.partial = doc.cut;
        d.diskStamp = doc.stamp;
        d.declinedStamp = {};
        SetAttrs(obj, MUIA_pagED_FileName, FilePart(path));
        SetAttrs(obj, MUIA_pagED_Path, path);
        SetAttrs(obj, MUIA_pagED_Encoding, doc.kind);
    }
    tellAboutLoad(obj, path, load, doc, mixedLineEnds);
    return 1;
}

// ---- save ----

// The bytes to write: the editor's text with the page's line ends, in the page's encoding.
// False: no memory for it.
bool documentBytes(PagEDData &d, std::string &out)
{
    ULONG length = 0;
    auto *text = reinterpret_cast<char *>(DoMethod(d.editor, MUIM_ED_ExportContents, &length));
    if (!text)
        return false;
    if (d.encoding == ENC_ASCII_EXT || d.encoding == ENC_ASCII) {
        out.assign(text, length);
        std::free(text);
        return true;
    }
    LONG utfLength = 0;
    STRPTR utf = convertbufToUTF(text, static_cast<LONG>(length), d.codeSet, &utfLength);
    if (!utf) {
        std::free(text);
        return false;
    }
    out.clear();
    if (d.encoding == ENC_UTF8_BOM)
        out = "\xEF\xBB\xBF";
    out.append(utf, static_cast<size_t>(utfLength));
    if (utf != text)
        std::free(utf);
    std::free(text);
    return true;
}

// The target names the file the page was loaded from, under whatever spelling (a relative
// name, "./", a link): the same file, not the same text.
bool isPagesFile(const PagEDData &d, const std::string &target)
{
    if (target == d.path)
        return true;
    const BPTR a = Lock(target.c_str(), SHARED_LOCK);
    if (!a)
        return false;
    const BPTR b = Lock(d.path.c_str(), SHARED_LOCK);
    const bool same = b && SameLock(a, b) == LOCK_SAME;
    if (b)
        UnLock(b);
    UnLock(a);
    return same;
}

// An autosave leaves the editor's changed state and clears only the page's.
enum class SaveKind { Save, AutoSave };

// Someone else wrote the page's file since the page read or last wrote it: a save would lose
// that text unseen, so the user decides. A state of the file the user chose to keep is not
// asked about again by an autosave, which the user did not start; a Save asks each time.
bool mayOverwriteChanged(Object *obj, PagEDData &d, const std::string &target, const FileStamp &onDisk,
                         SaveKind kind)
{
    if (kind == SaveKind::AutoSave && onDisk == d.declinedStamp)
        return false;
    const std::string text = withName(MSG_FILE_CHANGED_ON_DISK, target.c_str());
    if (requestSupportTextApp(MSG_QUILLAX_MESSAGE, text.c_str(), MSG_BUTTONS_YES_NO, application(obj)) == 1)
        return true;
    d.declinedStamp = onDisk;
    return false;
}

IPTR saveProc(IClass *cl, Object *obj, BOOL createIcon, CONST_STRPTR newPath, SaveKind kind)
{
    PagEDData &d = *data(cl, obj);
    const std::string target = newPath ? std::string(newPath) : d.path;
    if (!newPath && !editorGet(d, MUIA_TextEditor_HasChanged))
        return 0;
    if (d.encoding >= ENC_UTF16LE && d.encoding <= ENC_UTF32BE) {
        error(obj, MSG_CANNOT_SAVE_IN_ORIGINAL_FORMAT);
        return 0;
    }
    if (target.empty())
        return 0;
    // Writing a cut text over its own file would cut the file.
    const bool ownFile = isPagesFile(d, target);
    if (d.partial && ownFile) {
        errorText(obj, withName(MSG_SAVE_PARTIAL_REFUSED, target.c_str()));
        return 0;
    }
    const FileStamp onDisk = ownFile && d.diskStamp.exists ? StampFile(target.c_str()) : FileStamp{};
    if (onDisk.exists && onDisk != d.diskStamp) {
        if (!mayOverwriteChanged(obj, d, target, onDisk, kind))
            return 0;
    } else if (newPath) {
        if (const BPTR lock = Lock(target.c_str(), SHARED_LOCK)) {
            UnLock(lock);
            if (requestSupportApp(MSG_QUILLAX_MESSAGE, MSG_OVERWRITE_FILE, MSG_BUTTONS_OK_CANCEL,
                                  application(obj)) != 1)
                return 0;
        }
    }
    std::string bytes;
    if (!documentBytes(d, bytes)) {
        error(obj, MSG_CANNOT_SAVE_IN_ORIGINAL_FORMAT);
        return 0;
    }
    // A failed write leaves the old file as it was; nothing is created before the text is whole.
    FileStamp written;
    if (const LONG err = WriteFileSafely(target.c_str(), std::as_bytes(std::span(bytes.data(), bytes.size())),
                                         SafeWriteKind::Document, &written)) {
        if (err == ERROR_WRITE_PROTECTED)
            errorText(obj, withName(MSG_THE_FILE_IS_WRITE_PROTECTED, target.c_str()));
        else if (err == ERROR_OBJECT_IN_USE)
            error(obj, MSG_FILE_IS_IN_USE);
        else
            errorText(obj, withName(MSG_SAVE_FAILED, target.c_str()));
        return 0;
    }
    d.diskStamp = written;
    d.declinedStamp = {};
    SetAttrs(obj, MUIA_pagED_FileName, FilePart(target.c_str()));
    if (!ownFile)
        d.partial = FALSE; // the new file holds all the page shows
    if (target != d.path)
        SetAttrs(obj, MUIA_pagED_Path, target.c_str());
    if (createIcon) {
        DiskObject *icon = GetDefDiskObject(WBPROJECT);
        if (!icon || !PutDiskObject(target.c_str(), icon))
            error(obj, MSG_ICON_FILE_IS_WRITE_PROTECTED);
        if (icon)
            FreeDiskObject(icon);
    }
    if (kind == SaveKind::AutoSave) {
        SetAttrs(obj, MUIA_NoNotify, TRUE, MUIA_pagED_Changed, FALSE);
    } else {
        SetAttrs(d.editor, MUIA_NoNotify, TRUE, MUIA_TextEditor_HasChanged, FALSE);
        // Said aloud: the Save item, the tab's and the list's marks follow the saved page.
        SetAttrs(obj, MUIA_pagED_Changed, FALSE);
    }
    return 1;
}

IPTR exportProc(IClass *cl, Object *obj, BOOL createIcon, LONG encoding, LONG eol, CONST_STRPTR path)
{
    PagEDData &d = *data(cl, obj);
    const LONG oldEncoding = d.encoding;
    const auto oldEol = static_cast<LONG>(editorGet(d, MUIA_ED_EOL));
    SetAttrs(d.editor, MUIA_NoNotify, TRUE, MUIA_ED_EOL, eol);
    d.encoding = encoding == ENC_UTF8 || encoding == ENC_UTF8_BOM ? encoding : ENC_ASCII_EXT;
    if (saveProc(cl, obj, createIcon, path, SaveKind::Save)) {
        SetAttrs(d.editor, MUIA_ED_EOL, eol);
        const LONG exported = d.encoding;
        d.encoding = oldEncoding;
        SetAttrs(obj, MUIA_pagED_Encoding, exported);
        return 1;
    }
    d.encoding = oldEncoding;
    SetAttrs(d.editor, MUIA_NoNotify, TRUE, MUIA_ED_EOL, oldEol);
    return 0;
}

// ---- search and replace ----

IPTR search(PagEDData &d, CONST_STRPTR text, ULONG flags)
{
    const IPTR found = DoMethod(d.editor, MUIM_ED_Search, text, flags);
    d.foundValid = found && blockInfo(d, d.found);
    return found;
}

// Replaces the marking only when it is the match the last find marked.
IPTR replace(PagEDData &d, CONST_STRPTR text, ULONG flags)
{
    LONG marking[4];
    if (!d.foundValid || !blockInfo(d, marking) || std::memcmp(marking, d.found, sizeof marking) != 0)
        return 0;
    d.foundValid = false;
    return DoMethod(d.editor, MUIM_ED_Replace, text, flags);
}

// Returns how many matches were replaced.
IPTR replaceAll(PagEDData &d, CONST_STRPTR what, CONST_STRPTR with, ULONG flags)
{
    if (!what || !with)
        return 0;
    IPTR replaced = 0;
    // The user's case and pattern choices hold for every match.
    const ULONG kind = flags & (MUIF_TextEditor_Search_CaseSensitive | MUIF_TextEditor_Search_DOSPattern);
    // Where this run began: the pass from the top stops there, so no match is replaced twice
    // (also when the replacement holds the searched text).
    const bool bounded = d.foundValid;
    LONG stopLine = d.found[1], stopCol = d.found[0];
    while (replace(d, with, 0)) {
        ++replaced;
        search(d, what, MUIF_TextEditor_Search_Next | kind);
    }
    if (!(flags & MUIF_TextEditor_Search_FromTop))
        return replaced;
    search(d, what, MUIF_TextEditor_Search_FromTop | kind);
    while (d.foundValid) {
        const LONG sl = d.found[1], sc = d.found[0], el = d.found[3], ec = d.found[2];
        if (bounded && (sl > stopLine || (sl == stopLine && sc >= stopCol) || el > stopLine ||
                        (el == stopLine && ec > stopCol)))
            break;
        if (!replace(d, with, 0))
            break;
        ++replaced;
        if (bounded) {
            // The stop place moves with the text before it.
            const auto endLine = static_cast<LONG>(editorGet(d, MUIA_TextEditor_CursorY));
            const auto endCol = static_cast<LONG>(editorGet(d, MUIA_TextEditor_CursorX));
            if (el == stopLine)
                stopCol = endCol + (stopCol - ec);
            stopLine += endLine - el;
        }
        search(d, what, MUIF_TextEditor_Search_Next | kind);
    }
    return replaced;
}

// ---- gauge ----

IPTR addRemoveGauge(Object *obj, PagEDData &d, LONG count)
{
    if (count > 0 && !d.gaugeShown) {
        d.gaugeShown = TRUE;
        DoMethod(obj, MUIM_Group_InitChange);
        d.gaugeCurrent = 0;
        SetAttrs(d.gauge, MUIA_Gauge_Max, count, MUIA_Gauge_Current, 0);
        DoMethod(obj, OM_ADDMEMBER, d.gaugeGroup);
        DoMethod(obj, MUIM_Group_Sort, d.gaugeGroup, d.editorGroup, nullptr);
        DoMethod(obj, MUIM_Group_ExitChange);
    } else if (count == 0 && d.gaugeShown) {
        DoMethod(obj, MUIM_Group_InitChange);
        DoMethod(obj, OM_REMMEMBER, d.gaugeGroup);
        DoMethod(obj, MUIM_Group_ExitChange);
        d.gaugeShown = FALSE;
    }
    return 1;
}

// ---- the rest of the methods ----

IPTR isChanged(Object *obj, PagEDData &d)
{
    if (!editorGet(d, MUIA_TextEditor_HasChanged))
        return 0;
    // An untitled page is asked about by the name its list entry shows.
    CONST_STRPTR name = !d.path.empty()           ? d.path.c_str()
                        : !d.untitledName.empty() ? d.untitledName.c_str()
                                                  : _(MSG_NEW_FILE);
    const std::string text = withName(MSG_THE_FILE_HAS_BEEN_MODIFIED, name);
    const LONG answer =
        requestSupportTextApp(MSG_QUILLAX_MESSAGE, text.c_str(), MSG_BUTTONS_YES_NO_CANCEL, application(obj));
    return answer == 1 ? 1 : answer == 2 ? 2 : 0;
}

IPTR clipED(Object *obj, PagEDData &d, CONST_STRPTR command)
{
    if (!command)
        return 0;
    if (std::strncmp(command, "UNDO", 4) == 0 || std::strncmp(command, "REDO", 4) == 0) {
        const IPTR rc = DoMethod(d.editor, MUIM_ED_ClipboardPI, command);
        SetAttrs(obj, MUIA_pagED_Changed, editorGet(d, MUIA_TextEditor_HasChanged));
        return rc;
    }
    if (std::strncmp(command, "GOTOLINE", 8) == 0) {
        DoMethod(d.editor, MUIM_KillNotifyObj, MUIA_TextEditor_CursorY, obj);
        const IPTR rc = DoMethod(d.editor, MUIM_ED_ClipboardPI, command);
        muiNotify(d.editor, MUIA_TextEditor_CursorY, MUIV_EveryTime, obj, MUIM_Set, MUIA_pagED_CursorY,
                  MUIV_TriggerValue);
        SetAttrs(obj, MUIA_pagED_CursorY, editorGet(d, MUIA_TextEditor_CursorY));
        return rc;
    }
    return DoMethod(d.editor, MUIM_ED_ClipboardPI, command);
}

IPTR updateNotify(Object *obj, PagEDData &d, BOOL withChanged)
{
    if (withChanged)
        SetAttrs(obj, MUIA_pagED_Changed, editorGet(d, MUIA_TextEditor_HasChanged));
    SetAttrs(obj, MUIA_pagED_AreaMarked, editorGet(d, MUIA_TextEditor_AreaMarked));
    SetAttrs(obj, MUIA_pagED_UndoAvailable, editorGet(d, MUIA_TextEditor_UndoAvailable));
    SetAttrs(obj, MUIA_pagED_RedoAvailable, editorGet(d, MUIA_TextEditor_RedoAvailable));
    SetAttrs(obj, MUIA_pagED_CursorX, editorGet(d, MUIA_TextEditor_CursorX));
    SetAttrs(obj, MUIA_pagED_CursorY, editorGet(d, MUIA_TextEditor_CursorY));
    SetAttrs(obj, MUIA_pagED_EOL, editorGet(d, MUIA_ED_EOL));
    SetAttrs(obj, MUIA_pagED_Encoding, d.encoding);
    SetAttrs(obj, MUIA_pagED_ContextMenu, d.contextMenu);
    // The cursor paragraph's alignment too: the justify checks show the page that is shown.
    SetAttrs(obj, MUIA_pagED_Align, alignOfFlow(static_cast<LONG>(editorGet(d, MUIA_TextEditor_Flow))));
    return 1;
}

IPTR restoreInitialStatus(PagEDData &d)
{
    const IPTR levels = editorGet(d, MUIA_TextEditor_UndoLevels);
    SetAttrs(d.editor, MUIA_NoNotify, TRUE, MUIA_TextEditor_UndoLevels, 0);
    SetAttrs(d.editor, MUIA_NoNotify, TRUE, MUIA_TextEditor_CursorX, 0, MUIA_TextEditor_CursorY, 0);
    d.encoding = ENC_ASCII;
    d.codeSet = 0;
    d.partial = FALSE;
    d.diskStamp = d.declinedStamp = {};
    SetAttrs(d.editor, MUIA_NoNotify, TRUE, MUIA_ED_EOL, EOL_LF);
    DoMethod(d.editor, MUIM_ED_ClearText);
    // Only after the clearing, whatever it reported: the emptied page has nothing to save.
    SetAttrs(d.editor, MUIA_NoNotify, TRUE, MUIA_TextEditor_HasChanged, FALSE);
    SetAttrs(d.editor, MUIA_NoNotify, TRUE, MUIA_TextEditor_UndoLevels, levels);
    d.fileName.clear();
    d.untitledName.clear();
    d.path.clear();
    return 1;
}

// ---- life ----

IPTR mNew(IClass *cl, Object *obj, opSet *msg)
{
    TagItem *tags = msg->ops_AttrList;
    PagEDData local;
    local.fixedFont = static_cast<BOOL>(GetTagData(MUIA_pagED_FixedFont, TRUE, tags));
    local.convertTabs = static_cast<BOOL>(GetTagData(MUIA_pagED_ConvertTabs, TRUE, tags));
    local.contextMenu = static_cast<BOOL>(GetTagData(MUIA_pagED_ContextMenu, TRUE, tags));
    local.functionKeys = reinterpret_cast<APTR>(GetTagData(MUIA_pagED_FunctionKeys, 0, tags));
    local.wrapEnabled = static_cast<BOOL>(GetTagData(MUIA_pagED_WrapEnabled, FALSE, tags));
    local.wrapColumn = static_cast<LONG>(GetTagData(MUIA_pagED_WrapColumn, 0, tags));

    local.gauge = MUI_NewObject(MUIC_Gauge, MUIA_Frame, MUIV_Frame_Gauge, MUIA_Gauge_Horiz, TRUE,
                                MUIA_Gauge_Current, 0, MUIA_Gauge_InfoText, _(MSG_LOADING));
    local.gaugeGroup =
        local.gauge
            ? MUI_NewObject(MUIC_Group, MUIA_Group_Child, MUI_NewObject(MUIC_Rectangle), MUIA_Group_Child,
                            MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Spacing, 0,
                                          MUIA_Group_Child, local.gauge))
            : nullptr;
    local.scrollBar = MUI_NewObject(MUIC_Scrollbar);
    local.editor =
        NewObject(EDClass->mcc_Class, nullptr, MUIA_CycleChain, TRUE, MUIA_ContextMenu, local.contextMenu,
                  MUIA_TextEditor_Slider, local.scrollBar, MUIA_TextEditor_FixedFont, local.fixedFont,
                  MUIA_TextEditor_ConvertTabs, local.convertTabs, MUIA_TextEditor_Option_0039, TRUE,
                  MUIA_ED_FunctionKeys, local.functionKeys);
    if (local.editor && local.scrollBar)
        local.editorGroup = MUI_NewObject(MUIC_Group, MUIA_Group_Columns, 2, MUIA_Group_Spacing, 0,
                                          MUIA_Group_Child, local.editor, MUIA_Group_Child, local.scrollBar);
    Object *self = local.editorGroup && local.gaugeGroup
                       ? DoSuperNew(cl, obj, tags, MUIA_Group_Child, local.editorGroup)
                       : nullptr;
    if (!self) {
        if (local.editorGroup) {
            MUI_DisposeObject(local.editorGroup);
        } else {
            if (local.editor)
                MUI_DisposeObject(local.editor);
            if (local.scrollBar)
                MUI_DisposeObject(local.scrollBar);
        }
        if (local.gaugeGroup)
            MUI_DisposeObject(local.gaugeGroup);
        else if (local.gauge)
            MUI_DisposeObject(local.gauge);
        return 0;
    }
    PagEDData &d = *new (INST_DATA(cl, self)) PagEDData(std::move(local));
    d.cursorX = d.cursorY = -1;
    d.eol = -1;
    d.encoding = -1;
    applyWrap(d);
    muiNotify(d.editor, MUIA_ED_EOL, MUIV_EveryTime, self, MUIM_Set, MUIA_pagED_EOL, MUIV_TriggerValue);
    muiNotify(self, MUIA_pagED_ContextMenu, MUIV_EveryTime, d.editor, MUIM_Set, MUIA_ContextMenu,
              MUIV_TriggerValue);
    muiNotify(d.editor, MUIA_TextEditor_Flow, MUIV_EveryTime, self, MUIM_CallHook, &syncAlignValueHook, &d,
              MUIV_TriggerValue);
    muiNotify(self, MUIA_pagED_FunctionKeys, MUIV_EveryTime, d.editor, MUIM_Set, MUIA_ED_FunctionKeys,
              MUIV_TriggerValue);
    muiNotify(d.editor, MUIA_ED_GaugeMax, MUIV_EveryTime, self, MUIM_pagED_AddRemoveGauge, MUIV_TriggerValue);
    muiNotify(d.editor, MUIA_ED_GaugeCurrent, MUIV_EveryTime, self, MUIM_Set, MUIA_pagED_GaugeCurrent,
              MUIV_TriggerValue);
    SetAttrs(self, MUIA_pagED_Encoding, ENC_ASCII, MUIA_pagED_EOL, EOL_LF, MUIA_pagED_Align, 2);
    return toIPTR(self);
}

IPTR mDispose(IClass *cl, Object *obj, Msg msg)
{
    PagEDData &d = *data(cl, obj);
    if (!d.gaugeShown)
        MUI_DisposeObject(d.gaugeGroup);
    d.~PagEDData();
    return DoSuperMethodA(cl, obj, msg);
}

IPTR mSet(IClass *cl, Object *obj, opSet *msg)
{
    // Every set notifies, also with an unchanged value.
    const IPTR rc = DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    PagEDData &d = *data(cl, obj);
    TagItem *walk = msg->ops_AttrList;
    while (TagItem *t = NextTagItem(&walk)) {
        const IPTR v = t->ti_Data;
        const auto text = [v] { return v ? std::string(reinterpret_cast<CONST_STRPTR>(v)) : std::string(); };
        switch (t->ti_Tag) {
        case MUIA_pagED_FileName:
            d.fileName = text();
            break;
        case MUIA_pagED_UntitledName:
            d.untitledName = text();
            break;
        case MUIA_pagED_Path:
            d.path = text();
            break;
        case MUIA_pagED_Changed:
            d.changed = static_cast<BOOL>(v);
            break;
        case MUIA_pagED_AreaMarked:
            d.areaMarked = static_cast<BOOL>(v);
            break;
        case MUIA_pagED_UndoAvailable:
            d.undo = static_cast<BOOL>(v);
            break;
        case MUIA_pagED_RedoAvailable:
            d.redo = static_cast<BOOL>(v);
            break;
        case MUIA_pagED_CursorX:
            d.cursorX = static_cast<LONG>(v);
            break;
        case MUIA_pagED_CursorY:
            d.cursorY = static_cast<LONG>(v);
            break;
        case MUIA_pagED_Activate:
            if (v) {
                if (auto *win = reinterpret_cast<Object *>(xget(obj, MUIA_WindowObject)))
                    SetAttrs(win, MUIA_Window_ActiveObject, d.editor);
            }
            break;
        case MUIA_pagED_Align:
            d.align = static_cast<LONG>(v);
            break;
        case MUIA_pagED_Encoding:
            d.encoding = static_cast<LONG>(v);
            break;
        case MUIA_pagED_EOL:
            d.eol = static_cast<LONG>(v);
            break;
        case MUIA_pagED_ContextMenu:
            d.contextMenu = static_cast<BOOL>(v);
            break;
        case MUIA_pagED_FunctionKeys:
            d.functionKeys = reinterpret_cast<APTR>(v);
            break;
        case MUIA_pagED_WrapEnabled:
            d.wrapEnabled = static_cast<BOOL>(v);
            applyWrap(d);
            break;
        case MUIA_pagED_WrapColumn:
            d.wrapColumn = static_cast<LONG>(v);
            if (d.wrapEnabled)
                applyWrap(d);
            break;
        case MUIA_pagED_ConvertTabs:
            d.convertTabs = static_cast<BOOL>(v);
            SetAttrs(d.editor, MUIA_TextEditor_ConvertTabs, d.convertTabs);
            break;
        case MUIA_pagED_GaugeCurrent:
            if (static_cast<LONG>(v) != d.gaugeCurrent) {
                d.gaugeCurrent = static_cast<LONG>(v);
                SetAttrs(d.gauge, MUIA_Gauge_Current, d.gaugeCurrent);
            }
            break;
        default:
            break;
        }
    }
    return rc;
}

bool mGet(PagEDData &d, opGet *msg)
{
    IPTR *s = msg->opg_Storage;
    auto put = [s](IPTR v) {
        *s = v;
        return true;
    };
    switch (msg->opg_AttrID) {
    case MUIA_pagED_FileName:
        return put(toIPTR(d.fileName.c_str()));
    case MUIA_pagED_UntitledName:
        return put(toIPTR(d.untitledName.c_str()));
    case MUIA_pagED_Path:
        return put(toIPTR(d.path.c_str()));
    case MUIA_pagED_Changed:
        return put(static_cast<IPTR>(d.changed));
    case MUIA_pagED_AreaMarked:
        return put(static_cast<IPTR>(d.areaMarked));
    case MUIA_pagED_UndoAvailable:
        return put(static_cast<IPTR>(d.undo));
    case MUIA_pagED_RedoAvailable:
        return put(static_cast<IPTR>(d.redo));
    case MUIA_pagED_CursorX:
        return put(static_cast<IPTR>(d.cursorX));
    case MUIA_pagED_CursorY:
        return put(static_cast<IPTR>(d.cursorY));
    case MUIA_pagED_FixedFont:
        return put(static_cast<IPTR>(d.fixedFont));
    case MUIA_pagED_Align:
        return put(static_cast<IPTR>(d.align));
    case MUIA_pagED_Encoding:
        return put(static_cast<IPTR>(d.encoding));
    case MUIA_pagED_EOL:
        return put(static_cast<IPTR>(d.eol));
    case MUIA_pagED_ContextMenu:
        return put(static_cast<IPTR>(d.contextMenu));
    case MUIA_pagED_FunctionKeys:
        return put(toIPTR(d.functionKeys));
    case MUIA_pagED_WrapEnabled:
        return put(static_cast<IPTR>(d.wrapEnabled));
    case MUIA_pagED_WrapColumn:
        return put(static_cast<IPTR>(d.wrapColumn));
    case MUIA_pagED_ConvertTabs:
        return put(static_cast<IPTR>(d.convertTabs));
    case MUIA_pagED_MarkedText:
        return put(xget(d.editor, MUIA_ED_MarkedText));
    case MUIA_pagED_Text:
        return put(xget(d.editor, MUIA_ED_Contents));
    case MUIA_pagED_TextRevision:
        return put(xget(d.editor, MUIA_TextEditor_Revision));
    case MUIA_pagED_TextLength: {
        ULONG n = 0;
        std::free(reinterpret_cast<char *>(DoMethod(d.editor, MUIM_ED_ExportContents, &n)));
        return put(n);
    }
    case MUIA_pagED_TextLF: {
        const IPTR eol = xget(d.editor, MUIA_ED_EOL);
        SetAttrs(d.editor, MUIA_NoNotify, TRUE, MUIA_ED_EOL, EOL_LF);
        auto *text = reinterpret_cast<char *>(xget(d.editor, MUIA_ED_Contents));
        SetAttrs(d.editor, MUIA_NoNotify, TRUE, MUIA_ED_EOL, eol);
        if (text && !*text) {
            std::free(text);
            text = nullptr;
        }
        return put(toIPTR(text));
    }
    default:
        return false;
    }
}

IPTR pagEDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return mNew(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_DISPOSE:
        return mDispose(cl, obj, msg);
    case OM_SET:
        return mSet(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_GET:
        if (mGet(*data(cl, obj), reinterpret_cast<opGet *>(msg)))
            return TRUE;
        return DoSuperMethodA(cl, obj, msg);
    case MUIM_Setup: {
        if (!DoSuperMethodA(cl, obj, msg))
            return FALSE;
        PagEDData &d = *data(cl, obj);
        if (!d.notificationsInstalled) {
            d.notificationsInstalled = TRUE;
            notifyState(obj, d, MUIA_TextEditor_HasChanged, &hasChangedHook);
            notifyState(obj, d, MUIA_TextEditor_AreaMarked, &areaMarkedHook);
            notifyState(obj, d, MUIA_TextEditor_UndoAvailable, &undoAvailableHook);
            notifyState(obj, d, MUIA_TextEditor_RedoAvailable, &redoAvailableHook);
            notifyState(obj, d, MUIA_TextEditor_CursorX, &cursorXHook);
            notifyState(obj, d, MUIA_TextEditor_CursorY, &cursorYHook);
        }
        return TRUE;
    }
    default:
        break;
    }
    PagEDData &d = *data(cl, obj);
    auto str = [](IPTR word) { return fromIPTR<CONST_STRPTR>(word); };
    switch (msg->MethodID) {
    case MUIM_pagED_SaveProcQ: {
        const auto &m = messageAs<MUIP_pagED_SaveProcQ>(msg);
        return saveProc(cl, obj, static_cast<BOOL>(m.createIcon), str(m.newPath),
                        m.autosave ? SaveKind::AutoSave : SaveKind::Save);
    }
    case MUIM_pagED_ClipED:
        return clipED(obj, d, str(messageAs<MUIP_pagED_ClipED>(msg).command));
    case MUIM_pagED_isChanged:
        return isChanged(obj, d);
    case MUIM_pagED_isChangedQuiet:
        return editorGet(d, MUIA_TextEditor_HasChanged);
    case MUIM_pagED_UpdateNotify:
        return updateNotify(obj, d, static_cast<BOOL>(messageAs<MUIP_pagED_UpdateNotify>(msg).withChanged));
    case MUIM_pagED_Search: {
        const auto &m = messageAs<MUIP_pagED_Search>(msg);
        if (m.mode == MUIV_pagED_Search_Replace)
            return replace(d, str(m.text), static_cast<ULONG>(m.flags));
        return search(d, str(m.text), static_cast<ULONG>(m.flags));
    }
    case MUIM_pagED_MarkHit: {
        const auto &m = messageAs<MUIP_pagED_MarkHit>(msg);
        const IPTR marked =
            DoMethod(d.editor, MUIM_TextEditor_MarkInLine, m.line, m.column, m.bytes, m.length);
        d.foundValid = marked && blockInfo(d, d.found);
        return marked;
    }
    case MUIM_pagED_OpenProcQ: {
        const auto &m = messageAs<MUIP_pagED_OpenProcQ>(msg);
        return openProc(cl, obj, str(m.path), static_cast<LONG>(m.mode));
    }
    case MUIM_pagED_ExportProc: {
        const auto &m = messageAs<MUIP_pagED_ExportProc>(msg);
        return exportProc(cl, obj, static_cast<BOOL>(m.createIcon), static_cast<LONG>(m.encoding),
                          static_cast<LONG>(m.eol), str(m.path));
    }
    case MUIM_pagED_WrapMarkedToN:
        return DoMethod(d.editor, MUIM_ED_WrapMarkedToN, messageAs<MUIP_pagED_WrapMarkedToN>(msg).column);
    case MUIM_pagED_UnwrapMarkedT:
        return DoMethod(d.editor, MUIM_ED_UnwrapMarkedT);
    case MUIM_pagED_FindMarked:
        return DoMethod(d.editor, MUIM_ED_FindMarked);
    case MUIM_pagED_RestoreInitialStatusED:
        return restoreInitialStatus(d);
    case MUIM_pagED_ReplaceAll: {
        const auto &m = messageAs<MUIP_pagED_ReplaceAll>(msg);
        return replaceAll(d, str(m.search), str(m.replacement), static_cast<ULONG>(m.flags));
    }
    case MUIM_pagED_ChangeAlignText: {
        const auto code = static_cast<LONG>(messageAs<MUIP_pagED_ChangeAlignText>(msg).align);
        SetAttrs(d.editor, MUIA_TextEditor_Flow, code == ALIGN_LEFT ? 0 : code == ALIGN_RIGHT ? 2 : 1);
        return 1;
    }
    case MUIM_pagED_InsertLink:
        if (CONST_STRPTR text = str(messageAs<MUIP_pagED_InsertLink>(msg).text)) {
            SetAttrs(d.editor, MUIA_ED_InsertText, text);
            SetAttrs(d.editor, MUIA_NoNotify, TRUE, MUIA_TextEditor_HasChanged, TRUE);
            SetAttrs(obj, MUIA_pagED_Changed, TRUE);
        }
        return 1;
    case MUIM_pagED_AddRemoveGauge:
        return addRemoveGauge(obj, d, static_cast<LONG>(messageAs<MUIP_pagED_AddRemoveGauge>(msg).count));
    case MUIM_pagED_CopyText: {
        // With the LF line ends the editor keeps: the page's own line ends are put in by whoever
        // reads the copy, off this thread.
        auto *copy = fromIPTR<PageTextCopy *>(messageAs<MUIP_pagED_CopyText>(msg).copy);
        if (!copy || !copy->text)
            return FALSE;
        copy->revision = static_cast<std::uint64_t>(xget(d.editor, MUIA_TextEditor_Revision));
        copy->eol = static_cast<LONG>(xget(d.editor, MUIA_ED_EOL));
        copy->size = static_cast<std::size_t>(xget(d.editor, MUIA_TextEditor_TextBytes));
        return copy->length == 0 ||
               DoMethod(d.editor, MUIM_TextEditor_ExportTo, copy->text, copy->from, copy->length);
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

} // namespace

PageLoadSteps pagEDLastLoadSteps()
{
    return lastLoadSteps;
}

MUI_CustomClass *initpagEDClass()
{
    return MUI_CreateCustomClass(nullptr, MUIC_Group, nullptr, sizeof(PagEDData), pagEDispatcher);
}
