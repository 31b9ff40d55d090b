/*
 * Builds a MUI text editor class on top of TextEditor, adding line-end handling, chunked loading
 * with a gauge, snippets on the function keys, bubbles and a context menu. The editor is given LF
 * text only: takeText() examines and converts what arrives, and contents() puts the document's
 * line ends back on the way out. Method calls enter through eDispatcher(), and the instance data
 * carries what they share, such as the line-end kind, the marked state and the open bubbles. The
 * class also sets attributes on itself, which come back through mSet() and go on to the
 * superclass.
 */
#include "workspace/ed.h"

#include "core/loc.h"
#include "core/utils.h"
#include "devices/keymap.h"
#include "exec/memory.h"
#include "intuition/intuition.h"
#include "mcc/mcc.h"
#include "mcc/texteditor.h"
#include "mui/area.h"
#include "mui/calls.h"
#include "mui/menu.h"
#include "mui/window.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

struct SmartCutTable;

namespace
{

// Made by placement new in mNew() after the superclass has built the object, and destroyed by hand
// in mDispose(). `functionKeys` is borrowed: the array is neither copied nor freed here, so it
// must outlive its use and hold twelve entries, one for each number snippetOfKey() can give.
struct EDData {
    Object *contextMenu = nullptr;
    APTR notFoundBubble = nullptr;
    APTR previewBubble = nullptr;
    // Set only around the superclass's insert in insertInChunks(), so that mSet() can drop a
    // HasChanged raised meanwhile: a chunk going in does not report the text as changed.
    BOOL inserting = FALSE;
    BOOL selectAll = FALSE;
    std::array<LONG, 4> selectedAll{}; // the block the last Select All marked
    BOOL menuTitlesSet = FALSE;
    LONG eol = EOL_LF;
    BOOL areaMarked = FALSE;
    MUI_EventHandlerNode handler;
    BOOL handlerAdded = FALSE;
    LONG gaugeMax = 0;
    LONG gaugeCurrent = 0;
    char **functionKeys = nullptr;
    BOOL mixedEOL = FALSE;
};

EDData *data(IClass *cl, Object *obj)
{
    return INST<EDData>(cl, obj);
}

// ---- loading ----

// A loaded text becomes the document and brings its line ends; an inserted one takes the
// document's.
enum class Arrival { Load, Insert };

// The LFs of a text, eight bytes at a time: a large load counts its lines before it goes in.
[[gnu::always_inline]] inline size_t lineFeedsIn(const char *text, size_t length)
{
    // Byte by byte: an LF (0x0A) becomes 0x00, adding 0x7F leaves the high bit clear, and the
    // inversion gives 0x80, one bit to count. 0x0B becomes 0x01, the sum is 0x80 and nothing is
    // left; 0x8A becomes 0x80, which `| w` keeps out. Masking with `low7` first holds each sum to
    // 0xFE at most, so no byte carries into the next.
    constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL, lf = 0x0A0A0A0A0A0A0A0AULL;
    size_t count = 0, at = 0;
    for (; at + 8 <= length; at += 8) {
        std::uint64_t w;
        std::memcpy(&w, text + at, 8);
        w ^= lf; // a zero byte where an LF was
        // The high bit of each byte that is zero, with no carry from its neighbours.
        count += static_cast<size_t>(std::popcount(~(((w & low7) + low7) | w | low7)));
    }
    for (; at < length; ++at)
        count += text[at] == '\n';
    return count;
}

#if defined(__x86_64__) || defined(__i386__)
// The same with the processor's own bit count, which the build's baseline does not assume.
[[gnu::target("popcnt")]] size_t lineFeedsWithPopcnt(const char *text, size_t length)
{
    // The shared body is inlined here, so it is compiled for this function's target and
    // std::popcount can become the single instruction. Call this only after the test in
    // countLineFeeds(): a processor without the instruction would stop on it.
    return lineFeedsIn(text, length);
}

size_t countLineFeeds(const char *text, size_t length)
{
    static const bool popcnt = __builtin_cpu_supports("popcnt");
    return popcnt ? lineFeedsWithPopcnt(text, length) : lineFeedsIn(text, length);
}
#else
size_t countLineFeeds(const char *text, size_t length)
{
    return lineFeedsIn(text, length);
}
#endif

// Hands text to the editor in chunks, so the gauge can move between them. The line ends were
// decided and converted over the whole text before, so no pair is split at a chunk border.
// Text that lies in the editor's own storage already (`inPlace`) is taken where it lies: each
// chunk's end is marked for the moment the editor takes it, then gets its byte back.
void insertInChunks(IClass *cl, Object *obj, const char *text, size_t length, Arrival arrival,
                    char *inPlace = nullptr)
{
    EDData &d = *data(cl, obj);
    const size_t chunk = ED_CHUNK;
    if (length > chunk)
        SetAttrs(obj, MUIA_ED_GaugeMax, static_cast<LONG>(length / chunk));
    // `n` is at most `chunk`, so the NUL at piece[n] fits the buffer. In place there is no buffer,
    // and piece[n] is the next chunk's first byte or, after the last chunk, the text's own NUL.
    std::vector<char> buffer(inPlace ? 0 : chunk + 2);
    LONG number = 1;
    for (size_t at = 0; at < length; at += chunk, ++number) {
        SetAttrs(obj, MUIA_ED_GaugeCurrent, number);
        const size_t n = std::min(chunk, length - at);
        char *piece = inPlace ? inPlace + at : buffer.data();
        // Read before the NUL goes in: in place this byte belongs to the text, and would be lost
        // without the restoring below.
        const char end = piece[n];
        if (!inPlace)
            std::memcpy(piece, text + at, n);
        piece[n] = '\0';
        d.inserting = TRUE;
        // An insert is one undo step however many chunks it takes.
        const LONG where = arrival == Arrival::Load ? MUIV_TextEditor_InsertText_Bottom
                           : at == 0                ? MUIV_TextEditor_InsertText_Cursor
                                                    : MUIV_TextEditor_InsertText_CursorMore;
        DoSuperMethod(cl, obj, MUIM_TextEditor_InsertText, piece, where);
        d.inserting = FALSE;
        if (inPlace)
            piece[n] = end;
    }
    SetAttrs(obj, MUIA_ED_GaugeMax, 0);
}

// `source`: the AllocVec block the text starts, which the editor takes over and frees. A large one
// loaded into an empty editor becomes the text's storage itself: the text is neither copied nor
// held twice.
void takeText(IClass *cl, Object *obj, const char *text, Arrival arrival, APTR source = nullptr)
{
    EDData &d = *data(cl, obj);
    if (!text)
        return;
    const size_t length = std::strlen(text);
    const LONG kind = detectLineEnds(text, length);
    if (arrival == Arrival::Load) {
        if (kind == EOL_LF)
            d.eol = EOL_LF; // stored quietly, as a text without CR always was
        else
            SetAttrs(obj, MUIA_ED_EOL, kind);
    } else if (kind != EOL_LF) {
        SetAttrs(obj, MUIA_ED_EOL, d.eol); // the document keeps its own line ends
    }
    // The text's size and line count are known: the editor makes room once.
    auto reserve = [&](const char *bytes, size_t n, bool storageToo) {
        SetAttrs(obj, storageToo ? MUIA_TextEditor_Reserve : TAG_IGNORE, n, MUIA_TextEditor_ReserveLines,
                 countLineFeeds(bytes, n));
    };
    bool mixed = false;
    // A text without CR can go in as it lies. Its block is offered as storage only when it was
    // handed over with the text, the text is loaded rather than inserted and the editor is still
    // empty, because the storage then becomes the whole document.
    if (kind == EOL_LF) {
        std::size_t capacity = 0;
        char *storage = source && arrival == Arrival::Load && xget(obj, MUIA_TextEditor_TextBytes) == 0
                            ? TakeVecMapping(source, &capacity)
                            : nullptr;
        if (storage) {
            source = nullptr; // the block is the mapping now, its text at the start
            text = storage;
            // Refused storage is still ours: the text is inserted from it by copying, then the
            // pages go back, and `text` is cleared so that the insert below does not run a second
            // time.
            if (!DoSuperMethod(cl, obj, MUIM_TextEditor_TakeStorage, storage, capacity)) {
                reserve(text, length, true);
                insertInChunks(cl, obj, text, length, arrival);
                FreeLargePages(storage, capacity);
                storage = nullptr;
                text = nullptr;
            }
        }
        if (text) {
            reserve(text, length, !storage);
            insertInChunks(cl, obj, text, length, arrival, storage);
        }
    } else {
        const std::string lines = toLineFeeds(text, length, &mixed);
        // `lines` is a full copy, so the source goes before the insert and not after it; otherwise
        // a large text would be held three times while the editor fills. The pointer is then
        // cleared, which keeps the FreeVec() at the end from freeing the block again.
        FreeVec(source);
        source = nullptr;
        reserve(lines.data(), lines.size(), true);
        insertInChunks(cl, obj, lines.data(), lines.size(), arrival);
    }
    FreeVec(source);
    if (arrival == Arrival::Load)
        d.mixedEOL = mixed ? TRUE : FALSE;
}

// The whole text with the document's line ends and its length in bytes.
char *contents(IClass *cl, Object *obj, LONG eol, ULONG *outLength)
{
    // The export is a heap block that passes to the caller, and its length comes from the editor
    // instead of being counted again; a failed export gives null with length 0.
    auto *text = reinterpret_cast<char *>(DoSuperMethod(cl, obj, MUIM_TextEditor_ExportText));
    const auto length = static_cast<size_t>(text ? xget(obj, MUIA_TextEditor_TextBytes) : 0);
    if (outLength)
        *outLength = static_cast<ULONG>(length);
    if (!text || eol == EOL_LF)
        return text;
    if (eol == EOL_CR) {
        std::replace(text, text + length, '\n', '\r');
        return text;
    }
    // Each line end grows by one byte: "a", LF, "b", LF has 4 bytes and 2 line ends, so 4 + 2 + 1
    // = 7 bytes are asked for, 6 of text and the NUL. When that memory is missing, the result is
    // null and the length 0; the export is freed on both paths.
    const size_t lines = static_cast<size_t>(std::count(text, text + length, '\n'));
    auto *out = static_cast<char *>(std::malloc(length + lines + 1));
    if (out) {
        char *w = out;
        for (const char *r = text; r < text + length; ++r) {
            if (*r == '\n')
                *w++ = '\r';
            *w++ = *r;
        }
        *w = '\0';
        if (outLength)
            *outLength = static_cast<ULONG>(length + lines);
    } else if (outLength) {
        *outLength = 0;
    }
    std::free(text);
    return out;
}

// ---- the bubbles ----

void deleteBubble(Object *obj, APTR &bubble)
{
    if (bubble)
        DoMethod(obj, MUIM_DeleteBubble, bubble);
    bubble = nullptr;
}

APTR bubbleAtCursor(Object *obj, CONST_STRPTR text)
{
    auto *r = reinterpret_cast<Rectangle *>(xget(obj, MUIA_TextEditor_CursorPosition));
    if (!r)
        return nullptr;
    return reinterpret_cast<APTR>(DoMethod(obj, MUIM_CreateBubble, r->MinX - 1, r->MinY, text, 1));
}

IPTR deleteNotFoundFunc(Hook *, APTR object, APTR message)
{
    auto *obj = static_cast<Object *>(object);
    // The hook's message starts with the extra argument mNew() gave its notification, the address
    // of the object's instance data.
    auto *d = reinterpret_cast<EDData *>(static_cast<IPTR *>(message)[0]);
    deleteBubble(obj, d->notFoundBubble);
    return 0;
}

Hook deleteNotFoundHook{deleteNotFoundFunc, nullptr, nullptr};

// ---- methods on the marked text ----

char *exportBlock(IClass *cl, Object *obj)
{
    return reinterpret_cast<char *>(DoSuperMethod(cl, obj, MUIM_TextEditor_ExportBlock, 0));
}

// The marked text as it stands, without the breaks the export wrap column would add.
char *markedAsItStands(IClass *cl, Object *obj)
{
    const IPTR wrap = xget(obj, MUIA_TextEditor_ExportWrap);
    if (!wrap)
        return exportBlock(cl, obj);
    // The wrap column is put to 0 for one export and then back, both with MUIA_NoNotify, so that
    // nothing listening to the attribute sees the passing value.
    SetAttrs(obj, MUIA_NoNotify, TRUE, MUIA_TextEditor_ExportWrap, 0);
    char *block = exportBlock(cl, obj);
    SetAttrs(obj, MUIA_NoNotify, TRUE, MUIA_TextEditor_ExportWrap, wrap);
    return block;
}

// The editor does the wrapping: the export breaks lines at the column it is set to, so the block
// is exported with `column` in force and then put in place of the marking. The old setting is back
// before the replace, and with nothing exported the text is left alone. The result is 1 in every
// case.
IPTR wrapMarked(IClass *cl, Object *obj, LONG column)
{
    const IPTR before = xget(obj, MUIA_TextEditor_ExportWrap);
    SetAttrs(obj, MUIA_NoNotify, TRUE, MUIA_TextEditor_ExportWrap, column);
    char *block = exportBlock(cl, obj);
    SetAttrs(obj, MUIA_NoNotify, TRUE, MUIA_TextEditor_ExportWrap, before);
    if (block && *block)
        DoSuperMethod(cl, obj, MUIM_TextEditor_Replace, block, 0);
    std::free(block);
    return 1;
}

IPTR unwrapMarked(IClass *cl, Object *obj)
{
    char *block = markedAsItStands(cl, obj);
    if (block && *block) {
        // Each LF becomes one blank, so the length stays and the block can be changed in place:
        // "one", LF, "two" becomes "one two", and two LFs in a row become two blanks.
        std::replace(block, block + std::strlen(block), '\n', ' ');
        DoSuperMethod(cl, obj, MUIM_TextEditor_Replace, block, 0);
    }
    std::free(block);
    return 1;
}

// The marked text is copied out first, so the pattern no longer depends on the marking once the
// cursor is moved. Nothing marked gives 0 without a bubble; a failed search gives 0 and puts one
// up, which goes when the marking ends, at the next search from here or at disposal.
IPTR findMarked(IClass *cl, Object *obj)
{
    EDData &d = *data(cl, obj);
    char *block = markedAsItStands(cl, obj);
    if (!block || !*block) {
        std::free(block);
        return 0;
    }
    deleteBubble(obj, d.notFoundBubble);
    LONG x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    DoSuperMethod(cl, obj, MUIM_TextEditor_BlockInfo, &x1, &y1, &x2, &y2);
    // The search starts behind the marked text: the whole cursor position, so a wrapped or
    // multi-line block is not searched from its own start again.
    SetAttrs(obj, MUIA_TextEditor_CursorY, y2, MUIA_TextEditor_CursorX, x2);
    const IPTR found = DoSuperMethod(cl, obj, MUIM_TextEditor_Search, block, 0);
    if (!found)
        d.notFoundBubble = bubbleAtCursor(obj, _(MSG_HIGHLIGHTED_TEXT_NOT_FOUND));
    std::free(block);
    return found;
}

IPTR clipboardPI(IClass *cl, Object *obj, CONST_STRPTR command)
{
    EDData &d = *data(cl, obj);
    // Nothing to run is no success (an empty go-to-line field turns red).
    if (!command || !*command)
        return 0;
    if (std::strncmp(command, "GOTOLINE", 8) == 0) {
        // The reply is either a small number or a heap string: a value above 1 is taken as a
        // pointer that must be freed, as in the general case at the end.
        const IPTR reply = DoSuperMethod(cl, obj, MUIM_TextEditor_ARexxCmd, command);
        if (reply <= 1)
            return FALSE;
        auto *text = reinterpret_cast<char *>(reply);
        // The text behind "GOTOLINE " starts at index 9. For "GOTOLINE 120" the reply "120" is
        // success and "80" is not; the strings are compared, not the numbers. A command without a
        // number fails too.
        const bool reached = std::strlen(command) > 9 && std::strcmp(text, command + 9) == 0;
        std::free(text);
        return reached ? TRUE : FALSE;
    }
    if (std::strcmp(command, "SELECTALL") == 0) {
        // Alternates with select none only while the block it marked is still marked: once the
        // user has typed, clicked or marked something else, Select All selects all again.
        auto block = [&] {
            std::array<LONG, 4> b{-1, -1, -1, -1};
            if (!DoMethod(obj, MUIM_TextEditor_BlockInfo, &b[0], &b[1], &b[2], &b[3]))
                b = {-1, -1, -1, -1};
            return b;
        };
        // The remembered block is compared with the present one; four times -1 stands for no
        // block, so a marking that has gone counts as different from the one remembered.
        if (d.selectAll && block() != d.selectedAll)
            d.selectAll = FALSE;
        DoSuperMethod(cl, obj, MUIM_TextEditor_ARexxCmd, d.selectAll ? "SELECTNONE" : "SELECTALL");
        d.selectAll = !d.selectAll;
        if (d.selectAll)
            d.selectedAll = block();
        return 1;
    }
    const IPTR reply = DoSuperMethod(cl, obj, MUIM_TextEditor_ARexxCmd, command);
    if (reply > 1)
        std::free(reinterpret_cast<char *>(reply));
    return 1;
}

// ---- function keys ----

int snippetOfKey(UWORD code)
{
    // F1 to F10 have consecutive raw codes and give 0 to 9; F11 and F12 are asked for one by one.
    // -1 means another key.
    if (code >= RAWKEY_F1 && code <= RAWKEY_F1 + 9)
        return code - RAWKEY_F1;
    if (code == RAWKEY_F11)
        return 10;
    if (code == RAWKEY_F12)
        return 11;
    return -1;
}

IPTR handleEvent(IClass *cl, Object *obj, MUIP_HandleEvent *msg)
{
    EDData &d = *data(cl, obj);
    IntuiMessage *im = msg->imsg;
    if (!d.functionKeys || !im || im->Class != IDCMP_RAWKEY)
        return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    // Handled before the snippets, since the up prefix is part of the code and snippetOfKey()
    // would not know the key. A release closes the preview, whichever key it is.
    if (im->Code & IECODE_UP_PREFIX) {
        deleteBubble(obj, d.previewBubble);
        return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    }
    const bool control = (im->Qualifier & IEQUALIFIER_CONTROL) != 0;
    InputEvent ie;
    ie.ie_Class = IECLASS_RAWKEY;
    ie.ie_Code = im->Code;
    ie.ie_Qualifier = im->Qualifier;
    char keys[4];
    // The window's own Control keys (find previous, replace all, tool-bar settings).
    if (MapRawKey(&ie, keys, sizeof keys, nullptr) == 1 && control &&
        (keys[0] == '.' || keys[0] == 'r' || keys[0] == 't'))
        return MUI_EventHandlerRC_Eat;
    const int snippet = snippetOfKey(im->Code);
    if (snippet < 0)
        return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    const char *text = d.functionKeys[snippet];
    if (!control) {
        // A snippet replaces the marking if there is one, and otherwise goes in at the cursor. An
        // empty snippet changes nothing, but its key is still eaten.
        if (text && *text) {
            if (d.areaMarked)
                DoSuperMethod(cl, obj, MUIM_TextEditor_Replace, text, 0);
            else
                DoSuperMethod(cl, obj, MUIM_TextEditor_InsertText, text, MUIV_TextEditor_InsertText_Cursor);
        }
    } else if (!(im->Qualifier & IEQUALIFIER_REPEAT)) {
        // Only a fresh press gets here: a held key repeats, and each repeat would otherwise switch
        // the preview off and on again.
        if (d.previewBubble)
            deleteBubble(obj, d.previewBubble);
        else
            d.previewBubble = bubbleAtCursor(obj, text ? text : "");
    }
    return MUI_EventHandlerRC_Eat;
}

// ---- context menu ----

Object *menuItem(Object *strip, LONG number)
{
    return reinterpret_cast<Object *>(DoMethod(strip, MUIM_FindUData, number));
}

IPTR contextMenuBuild(IClass *, Object *obj, EDData &d)
{
    if (!d.contextMenu)
        return 0;
    if (!d.menuTitlesSet) {
        SetAttrs(menuItem(d.contextMenu, MSG_EDITOR), MUIA_Menu_Title, _(MSG_EDITOR));
        for (LONG n : {MSG_CUT, MSG_COPY, MSG_PASTE, MSG_FIND_HIGHLIGHTED})
            SetAttrs(menuItem(d.contextMenu, n), MUIA_Menuitem_Title, _(n));
        d.menuTitlesSet = TRUE;
    }
    const BOOL marked = static_cast<BOOL>(xget(obj, MUIA_TextEditor_AreaMarked));
    for (LONG n : {MSG_CUT, MSG_COPY, MSG_FIND_HIGHLIGHTED})
        SetAttrs(menuItem(d.contextMenu, n), MUIA_Menuitem_Enabled, marked);
    SetAttrs(menuItem(d.contextMenu, MSG_PASTE), MUIA_Menuitem_Enabled, clipContent());
    return toIPTR(d.contextMenu);
}

IPTR contextMenuChoice(IClass *cl, Object *obj, Object *item)
{
    switch (static_cast<LONG>(xget(item, MUIA_UserData))) {
    case MSG_CUT:
        DoSuperMethod(cl, obj, MUIM_TextEditor_ARexxCmd, "CUT");
        break;
    case MSG_COPY:
        DoSuperMethod(cl, obj, MUIM_TextEditor_ARexxCmd, "COPY");
        break;
    case MSG_PASTE:
        DoSuperMethod(cl, obj, MUIM_TextEditor_ARexxCmd, "PASTE");
        break;
    case MSG_FIND_HIGHLIGHTED:
        DoMethod(obj, MUIM_ED_FindMarked);
        break;
    default:
        break;
    }
    return 1;
}

Object *buildContextMenu()
{
    auto item = [](LONG number) {
        return MUI_NewObject(MUIC_Menuitem, MUIA_Menuitem_Title, "?", MUIA_UserData, number);
    };
    return MUI_NewObject(MUIC_Menustrip, MUIA_Family_Child,
                         MUI_NewObject(MUIC_Menu, MUIA_Menu_Title, "?", MUIA_UserData, MSG_EDITOR,
                                       MUIA_Family_Child, item(MSG_CUT), MUIA_Family_Child, item(MSG_COPY),
                                       MUIA_Family_Child, item(MSG_PASTE), MUIA_Family_Child,
                                       MUI_NewObject(MUIC_Menuitem, MUIA_Menuitem_Title, NM_BARLABEL),
                                       MUIA_Family_Child, item(MSG_FIND_HIGHLIGHTED)));
}

// ---- life ----

IPTR mNew(IClass *cl, Object *obj, opSet *msg)
{
    TagItem *tags = msg->ops_AttrList;
    const IPTR keys = GetTagData(MUIA_ED_FunctionKeys, 0, tags);
    obj = DoSuperNew(cl, obj, tags, MUIA_TextEditor_Slider, GetTagData(MUIA_TextEditor_Slider, 0, tags),
                     MUIA_TextEditor_FixedFont, GetTagData(MUIA_TextEditor_FixedFont, FALSE, tags),
                     MUIA_TextEditor_ConvertTabs, GetTagData(MUIA_TextEditor_ConvertTabs, FALSE, tags),
                     MUIA_TextEditor_Option_0039, GetTagData(MUIA_TextEditor_Option_0039, 0, tags),
                     MUIA_TextEditor_Option_0034, FALSE, MUIA_TextEditor_Option_001B, TRUE,
                     MUIA_TextEditor_Option_003B, 0, MUIA_TextEditor_Option_003C, 0);
    if (!obj)
        return 0;
    EDData &d = *new (INST_DATA(cl, obj)) EDData;
    d.functionKeys = reinterpret_cast<char **>(keys);
    d.contextMenu = buildContextMenu();
    d.eol = EOL_LF;
    // When the marking ends, the bubble saying that the text was not found goes too. `&d` can be
    // passed because the notification sits on the object whose instance memory it points into.
    muiNotify(obj, MUIA_TextEditor_AreaMarked, FALSE, obj, MUIM_CallHook, &deleteNotFoundHook, &d);
    return toIPTR(obj);
}

IPTR mDispose(IClass *cl, Object *obj, Msg msg)
{
    EDData &d = *data(cl, obj);
    if (d.contextMenu)
        MUI_DisposeObject(d.contextMenu);
    // The bubbles are removed while the object can still take methods; then the instance data is
    // destroyed, and the superclass frees the memory last.
    deleteBubble(obj, d.notFoundBubble);
    deleteBubble(obj, d.previewBubble);
    d.~EDData();
    return DoSuperMethodA(cl, obj, msg);
}

// Acts on the tags the class knows, then passes the entire list on, its own attributes included. A
// tag is held back by turning it into TAG_IGNORE, which changes the caller's list in place. Tags
// are taken in list order, so an EOL tag behind a loaded text overrides the line ends found in
// that text.
IPTR mSet(IClass *cl, Object *obj, opSet *msg)
{
    EDData &d = *data(cl, obj);
    TagItem *walk = msg->ops_AttrList;
    while (TagItem *t = NextTagItem(&walk)) {
        const IPTR v = t->ti_Data;
        switch (t->ti_Tag) {
        case MUIA_ED_Contents:
            takeText(cl, obj, reinterpret_cast<const char *>(v), Arrival::Load);
            break;
        case MUIA_ED_ContentsVec:
            // The same address goes in twice, as the text and as the block to free: the text must
            // begin where the AllocVec block does.
            takeText(cl, obj, reinterpret_cast<const char *>(v), Arrival::Load, reinterpret_cast<APTR>(v));
            break;
        case MUIA_ED_InsertText:
            takeText(cl, obj, reinterpret_cast<const char *>(v), Arrival::Insert);
            break;
        case MUIA_ED_EOL:
            d.eol = static_cast<LONG>(v);
            break;
        case MUIA_ED_FunctionKeys:
            d.functionKeys = reinterpret_cast<char **>(v);
            break;
        case MUIA_ED_GaugeMax:
            d.gaugeMax = static_cast<LONG>(v);
            break;
        case MUIA_ED_GaugeCurrent:
            d.gaugeCurrent = static_cast<LONG>(v);
            break;
        case MUIA_TextEditor_HasChanged:
            if (d.inserting)
                t->ti_Tag = TAG_IGNORE;
            break;
        case MUIA_TextEditor_AreaMarked:
            if (static_cast<BOOL>(v) == d.areaMarked)
                t->ti_Tag = TAG_IGNORE;
            d.areaMarked = static_cast<BOOL>(v);
            break;
        default:
            break;
        }
    }
    return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
}

// The text attributes build a fresh heap block at each get, which the caller frees. RawText keeps
// the LFs, Contents has the document's line ends, and MarkedText gives null instead of an empty
// block.
IPTR mGet(IClass *cl, Object *obj, opGet *msg)
{
    EDData &d = *data(cl, obj);
    IPTR *store = msg->opg_Storage;
    switch (msg->opg_AttrID) {
    case MUIA_ED_Contents:
        *store = toIPTR(contents(cl, obj, d.eol, nullptr));
        return TRUE;
    case MUIA_ED_MixedEOL:
        *store = static_cast<IPTR>(d.mixedEOL);
        return TRUE;
    case MUIA_ED_EOL:
        *store = static_cast<IPTR>(d.eol);
        return TRUE;
    case MUIA_ED_RawText:
        *store = DoSuperMethod(cl, obj, MUIM_TextEditor_ExportText);
        return TRUE;
    case MUIA_ED_FunctionKeys:
        *store = toIPTR(d.functionKeys);
        return TRUE;
    case MUIA_ED_MarkedText: {
        char *block = d.areaMarked ? markedAsItStands(cl, obj) : nullptr;
        if (block && !*block) {
            std::free(block);
            block = nullptr;
        }
        *store = toIPTR(block);
        return TRUE;
    }
    case MUIA_ED_GaugeMax:
        *store = static_cast<IPTR>(d.gaugeMax);
        return TRUE;
    case MUIA_ED_GaugeCurrent:
        *store = static_cast<IPTR>(d.gaugeCurrent);
        return TRUE;
    default:
        return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    }
}

IPTR eDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return mNew(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_DISPOSE:
        return mDispose(cl, obj, msg);
    case OM_SET:
        return mSet(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_GET:
        return mGet(cl, obj, reinterpret_cast<opGet *>(msg));
    case MUIM_Setup: {
        // The superclass goes first at setup and last at cleanup, so the key handler is in place
        // only while the object is set up. `handlerAdded` carries a failed adding over to the
        // cleanup, and the setup succeeds regardless.
        if (!DoSuperMethodA(cl, obj, msg))
            return FALSE;
        EDData &d = *data(cl, obj);
        d.handlerAdded = muiAddEventHandler(obj, cl, d.handler, IDCMP_RAWKEY, 1);
        return TRUE;
    }
    case MUIM_Cleanup: {
        EDData &d = *data(cl, obj);
        muiRemEventHandler(obj, d.handler, d.handlerAdded);
        return DoSuperMethodA(cl, obj, msg);
    }
    case MUIM_HandleEvent:
        return handleEvent(cl, obj, reinterpret_cast<MUIP_HandleEvent *>(msg));
    case MUIM_ContextMenuBuild:
        return contextMenuBuild(cl, obj, *data(cl, obj));
    case MUIM_ContextMenuChoice:
        return contextMenuChoice(cl, obj, reinterpret_cast<MUIP_ContextMenuChoice *>(msg)->item);
    case MUIM_ED_ClipboardPI:
        return clipboardPI(cl, obj, fromIPTR<CONST_STRPTR>(messageAs<MUIP_ED_ClipboardPI>(msg).command));
    case MUIM_ED_WrapMarkedToN:
        return wrapMarked(cl, obj, static_cast<LONG>(messageAs<MUIP_ED_WrapMarkedToN>(msg).column));
    case MUIM_ED_UnwrapMarkedT:
        return unwrapMarked(cl, obj);
    case MUIM_ED_FindMarked:
        return findMarked(cl, obj);
    case MUIM_ED_ClearText:
        return DoSuperMethod(cl, obj, MUIM_TextEditor_ClearText);
    case MUIM_ED_Search: {
        const auto &m = messageAs<MUIP_ED_Search>(msg);
        return DoSuperMethod(cl, obj, MUIM_TextEditor_Search, m.text, m.flags);
    }
    case MUIM_ED_Replace: {
        const auto &m = messageAs<MUIP_ED_Replace>(msg);
        return DoSuperMethod(cl, obj, MUIM_TextEditor_Replace, m.text, m.flags);
    }
    case MUIM_ED_ExportContents:
        return toIPTR(contents(cl, obj, data(cl, obj)->eol,
                               fromIPTR<ULONG *>(messageAs<MUIP_ED_ExportContents>(msg).length)));
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

} // namespace

LONG detectLineEnds(const char *text, size_t length)
{
    // The first CR decides for the whole text: followed by an LF it means CRLF, otherwise CR, also
    // when it is the last byte. So "a", CR LF, "b", CR counts as CRLF, and LFs before the first CR
    // play no part. Without a CR the answer is LF, for an empty text too.
    const void *cr = std::memchr(text, '\r', length);
    if (!cr)
        return EOL_LF;
    const size_t at = static_cast<size_t>(static_cast<const char *>(cr) - text);
    return at + 1 < length && text[at + 1] == '\n' ? EOL_CRLF : EOL_CR;
}

// Turns CR LF pairs and lone CRs into LF, copying the stretches between them whole. For "a", CR
// LF, "b", CR, "c", LF, 7 bytes, the result is "a", LF, "b", LF, "c", LF, 6 bytes, and `mixed`
// becomes true because a pair, a lone CR and a lone LF were all seen. One kind alone gives false;
// `mixed` may be null.
std::string toLineFeeds(const char *text, size_t length, bool *mixed)
{
    std::string out;
    out.resize(length);
    char *w = out.data();
    const char *r = text, *end = text + length;
    bool crlf = false, cr = false, lf = false;
    while (r < end) {
        const char *p = static_cast<const char *>(std::memchr(r, '\r', static_cast<size_t>(end - r)));
        const char *stop = p ? p : end;
        // Every LF between two CRs stands alone: a CR LF pair is taken whole.
        lf = lf || std::memchr(r, '\n', static_cast<size_t>(stop - r));
        std::memcpy(w, r, static_cast<size_t>(stop - r));
        w += stop - r;
        if (!p)
            break;
        *w++ = '\n';
        const bool pair = p + 1 < end && p[1] == '\n';
        (pair ? crlf : cr) = true;
        r = p + (pair ? 2 : 1);
    }
    out.resize(static_cast<size_t>(w - out.data()));
    if (mixed)
        *mixed = int(crlf) + int(cr) + int(lf) > 1;
    return out;
}

MUI_CustomClass *initEDClass()
{
    return MUI_CreateCustomClass(nullptr, MUIC_TextEditor, nullptr, sizeof(EDData), eDispatcher);
}
