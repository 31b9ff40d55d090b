// TextEditor: the 8-bit plain-text editor gadget. The text, cursor, marking, undo and search
// live in a text model; this class publishes the model's state as attributes and draws it with
// a Qt view.
//
// Every state change the editor makes itself (typing moves CursorX, a marking sets AreaMarked,
// an edit sets HasChanged and UndoAvailable, ...) goes through the object's own OM_SET, so a
// subclass sees it and may drop it (TAG_IGNORE), and notifications fire. Such a report carries
// MUIA_TextEditor_Report; a subclass passes it on like any other tag.
//
// Texts handed out (ExportText, ExportBlock, the GOTOLINE reply) are new malloc() copies the
// caller releases with free().
#pragma once

#include "mui/area.h"
#include "textmodel/textmodel.h"

#include <string>

// The cursor's box in window coordinates (inclusive corners).
struct Rectangle {
    WORD MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
};

// ---- attributes ----
inline constexpr IPTR MUIA_TextEditor_Slider =
    0x8F421A01; // I.. Object *: the scroll bar that follows the text
inline constexpr IPTR MUIA_TextEditor_FixedFont = 0x8F421A02;   // ISG BOOL: the fixed font of the font table
inline constexpr IPTR MUIA_TextEditor_ConvertTabs = 0x8F421A03; // ISG BOOL: a typed TAB becomes spaces
inline constexpr IPTR MUIA_TextEditor_Quiet = 0x8F421A04;       // ISG BOOL: no redraw while TRUE
inline constexpr IPTR MUIA_TextEditor_UndoLevels = 0x8F421A05; // ISG LONG: 0 switches undo off and empties it
inline constexpr IPTR MUIA_TextEditor_HasChanged =
    0x8F421A06; // ISGN BOOL: differs from the last load or save
inline constexpr IPTR MUIA_TextEditor_AreaMarked = 0x8F421A07;    // ..GN BOOL
inline constexpr IPTR MUIA_TextEditor_UndoAvailable = 0x8F421A08; // ..GN BOOL
inline constexpr IPTR MUIA_TextEditor_RedoAvailable = 0x8F421A09; // ..GN BOOL
inline constexpr IPTR MUIA_TextEditor_CursorX = 0x8F421A0A;       // ISGN LONG: column from 0 (bytes)
inline constexpr IPTR MUIA_TextEditor_CursorY = 0x8F421A0B;       // ISGN LONG: line from 0
// ..G Rectangle *: valid until the next get of it on this object.
inline constexpr IPTR MUIA_TextEditor_CursorPosition = 0x8F421A0C;
inline constexpr IPTR MUIA_TextEditor_Flow = 0x8F421A0D; // ISGN LONG: MUIV_TextEditor_Flow_ of the paragraph
inline constexpr IPTR MUIA_TextEditor_WrapBorder =
    0x8F421A0E; // ISG LONG: wrap column; 0 wraps at the view's width
inline constexpr IPTR MUIA_TextEditor_ExportWrap =
    0x8F421A0F; // ISG LONG: ExportBlock breaks lines here; 0 never
// ..GN LONG: characters of the last paste the code set could not hold (each became '?').
inline constexpr IPTR MUIA_TextEditor_PasteLost = 0x8F421A10;
// S: marks a set as the editor's report of its own state (the values are already in force).
inline constexpr IPTR MUIA_TextEditor_Report = 0x8F421A11;
// S. ULONG: room for so many more bytes of text, asked for before a load of known size.
inline constexpr IPTR MUIA_TextEditor_Reserve = 0x8F421A12;
// ..G ULONG: bytes of the text ExportText gives (LF line ends), its NUL not counted.
inline constexpr IPTR MUIA_TextEditor_TextBytes = 0x8F421A13;
// S: room for so many more lines, for a load that knows its line count.
inline constexpr IPTR MUIA_TextEditor_ReserveLines = 0x8F421A14;
// ..G IPTR: changes with every change of the text, never the same twice in a process.
inline constexpr IPTR MUIA_TextEditor_Revision = 0x8F421A15;

// Options set at creation that are accepted and have no effect here.
inline constexpr IPTR MUIA_TextEditor_Option_0034 = 0xAD000034;
inline constexpr IPTR MUIA_TextEditor_Option_001B = 0xAD00001B;
inline constexpr IPTR MUIA_TextEditor_Option_0039 = 0xAD000039;
inline constexpr IPTR MUIA_TextEditor_Option_003B = 0xAD00003B;
inline constexpr IPTR MUIA_TextEditor_Option_003C = 0xAD00003C;

// ---- methods ----
inline constexpr IPTR MUIM_TextEditor_InsertText = 0x8F421A40; // STRPTR text, LONG pos: TRUE
inline constexpr IPTR MUIM_TextEditor_ExportText =
    0x8F421A41; // -: malloc'd copy of the text (NULL without memory)
inline constexpr IPTR MUIM_TextEditor_ExportBlock =
    0x8F421A42; // ULONG flags (0): malloc'd copy of the marked text
inline constexpr IPTR MUIM_TextEditor_BlockInfo = 0x8F421A43; // LONG *x1, *y1, *x2, *y2: TRUE when marked
inline constexpr IPTR MUIM_TextEditor_ClearText = 0x8F421A44; // -: TRUE
inline constexpr IPTR MUIM_TextEditor_Search = 0x8F421A45;    // STRPTR text, ULONG flags: TRUE when found
inline constexpr IPTR MUIM_TextEditor_Replace = 0x8F421A46;   // STRPTR text, ULONG flags: TRUE when marked
// STRPTR command: 0 for an unknown command or one that failed, 1 when it ran, and for
// "GOTOLINE n" a malloc'd reply text (the line reached, from 0) the caller frees with free().
inline constexpr IPTR MUIM_TextEditor_ARexxCmd = 0x8F421A47;
// APTR mapping, IPTR capacity: an empty editor takes over a mapping (a page multiple, freed with
// munmap) as its text's storage; inserts at the bottom whose bytes are already its next ones
// then cost no copy. TRUE when taken; FALSE leaves the mapping the caller's.
inline constexpr IPTR MUIM_TextEditor_TakeStorage = 0x8F421A48;
// LONG line, LONG column, CONST_STRPTR bytes, IPTR length: marks those bytes where line `line`
// holds them at `column`, else at their first place in that line. FALSE, with nothing changed,
// when the line holds them nowhere (or there is no such line).
inline constexpr IPTR MUIM_TextEditor_MarkInLine = 0x8F421A4A;
// std::string *text, IPTR from, IPTR length: bytes [from, from + length) of the text (LF line
// ends), cut at its end, appended to the caller's string; TRUE. A big text taken in slices
// costs each caller's turn only its slice.
inline constexpr IPTR MUIM_TextEditor_ExportTo = 0x8F421A49;

struct MUIP_TextEditor_InsertText {
    IPTR MethodID;
    CONST_STRPTR text;
    IPTR pos; // MUIV_TextEditor_InsertText_
};
struct MUIP_TextEditor_ExportBlock {
    IPTR MethodID;
    IPTR flags;
};
// The marked block: start column and line, end column and line (the end is one past the last
// marked byte).
struct MUIP_TextEditor_BlockInfo {
    IPTR MethodID;
    LONG *startx;
    LONG *starty;
    LONG *stopx;
    LONG *stopy;
};
struct MUIP_TextEditor_Search {
    IPTR MethodID;
    CONST_STRPTR text;
    IPTR flags; // MUIF_TextEditor_Search_
};
struct MUIP_TextEditor_Replace {
    IPTR MethodID;
    CONST_STRPTR text;
    IPTR flags;
};
struct MUIP_TextEditor_ARexxCmd {
    IPTR MethodID;
    CONST_STRPTR command;
};
struct MUIP_TextEditor_MarkInLine {
    IPTR MethodID;
    IPTR line;
    IPTR column;
    IPTR bytes; // CONST_STRPTR
    IPTR length;
};
struct MUIP_TextEditor_ExportTo {
    IPTR MethodID;
    std::string *text;
    IPTR from;
    IPTR length;
};
struct MUIP_TextEditor_TakeStorage {
    IPTR MethodID;
    APTR mapping;
    IPTR capacity;
};

// ---- values ----
inline constexpr LONG MUIV_TextEditor_InsertText_Cursor = 0;
inline constexpr LONG MUIV_TextEditor_InsertText_Bottom = 2;
// At the cursor, in the same undo step as the insert just before it (a text handed over in
// pieces).
inline constexpr LONG MUIV_TextEditor_InsertText_CursorMore = 0x100;

inline constexpr LONG MUIV_TextEditor_Flow_Left = 0;
inline constexpr LONG MUIV_TextEditor_Flow_Center = 1;
inline constexpr LONG MUIV_TextEditor_Flow_Right = 2;

inline constexpr ULONG MUIF_TextEditor_Search_FromTop = 1;
inline constexpr ULONG MUIF_TextEditor_Search_Next = 2;
inline constexpr ULONG MUIF_TextEditor_Search_CaseSensitive = 4;
inline constexpr ULONG MUIF_TextEditor_Search_DOSPattern = 8;
inline constexpr ULONG MUIF_TextEditor_Search_Backwards = 16;

// The code set's case table, as the editor folds letters with it (a byte whose other case the
// set does not hold maps to itself).
textmodel::CaseTable TextEditorCaseTable();

IClass *TextEditorClass();

// ---- for tests and benchmarks ----
class QAbstractScrollArea;
// The Qt view of an editor object (null for other objects).
QAbstractScrollArea *textEditorView(Object *obj);
