// Intuition: windows as the program sees them, the messages input handlers get, and the plain
// system requester.
#pragma once

#include "exec/types.h"
#include "utility/tagitem.h"

#include <string>
#include <vector>

struct RastPort;
struct Screen;
struct Object;
struct IClass;

// The system window under a MUI window (MUIA_Window_Window). Sizes are the window's outer box.
struct Window {
    WORD LeftEdge = 0;
    WORD TopEdge = 0;
    WORD Width = 0;
    WORD Height = 0;
    RastPort *RPort = nullptr;
    Screen *WScreen = nullptr;
    APTR UserData = nullptr;
    Object *MUIWindow = nullptr; // the MUI window object it belongs to
};

// ---- message classes ----
inline constexpr ULONG IDCMP_SIZEVERIFY = 0x00000001;
inline constexpr ULONG IDCMP_NEWSIZE = 0x00000002;
inline constexpr ULONG IDCMP_REFRESHWINDOW = 0x00000004;
inline constexpr ULONG IDCMP_MOUSEBUTTONS = 0x00000008;
inline constexpr ULONG IDCMP_MOUSEMOVE = 0x00000010;
inline constexpr ULONG IDCMP_CLOSEWINDOW = 0x00000200;
inline constexpr ULONG IDCMP_RAWKEY = 0x00000400;
inline constexpr ULONG IDCMP_ACTIVEWINDOW = 0x00040000;
inline constexpr ULONG IDCMP_INACTIVEWINDOW = 0x00080000;
inline constexpr ULONG IDCMP_INTUITICKS = 0x00400000;
// The pointer moved over the window (MUI's mouse-object event).
inline constexpr ULONG IDCMP_MOUSEOBJECT = 0x40000000;

// Mouse button codes of IDCMP_MOUSEBUTTONS (IECODE_UP_PREFIX marks the release).
inline constexpr UWORD SELECTDOWN = 0x68;
inline constexpr UWORD SELECTUP = 0xE8;
inline constexpr UWORD MENUDOWN = 0x69;
inline constexpr UWORD MENUUP = 0xE9;
inline constexpr UWORD MIDDLEDOWN = 0x6A;
inline constexpr UWORD MIDDLEUP = 0xEA;

struct IntuiMessage {
    ULONG Class = 0;
    UWORD Code = 0;
    UWORD Qualifier = 0;
    APTR IAddress = nullptr;
    WORD MouseX = 0; // window coordinates
    WORD MouseY = 0;
    ULONG Seconds = 0;
    ULONG Micros = 0;
    Window *IDCMPWindow = nullptr;
};

// ---- the window's mouse pointer ----
inline constexpr Tag WA_PointerType = 0x8F423001; // ULONG POINTERTYPE_ value
inline constexpr ULONG POINTERTYPE_NORMAL = 0;
inline constexpr ULONG POINTERTYPE_HAND = 14;
inline constexpr ULONG POINTERTYPE_DROP = 16; // an arrow over a box: a drag may be dropped here
// A pointer drawn by the program: an object of "pointerclass" made from a planar bitmap of
// depth 2 (colour 0 transparent, 1 to 3 the pointer's colours), shown with WA_Pointer.
inline constexpr Tag WA_Pointer = 0x8F423002; // Object *; NULL the normal pointer
inline constexpr CONST_STRPTR POINTERCLASS = "pointerclass";
inline constexpr Tag POINTERA_BitMap = 0x8F423101;      // I.. BitMap *: read at creation
inline constexpr Tag POINTERA_XOffset = 0x8F423102;     // I.. LONG: the hot spot's x in the picture
inline constexpr Tag POINTERA_YOffset = 0x8F423103;     // I.. LONG: the hot spot's y in the picture
inline constexpr Tag POINTERA_WordWidth = 0x8F423104;   // I.. ULONG: 16-pixel words per row
inline constexpr Tag POINTERA_XResolution = 0x8F423105; // I.. ULONG: accepted
inline constexpr Tag POINTERA_YResolution = 0x8F423106; // I.. ULONG: accepted
inline constexpr ULONG POINTERXRESN_HIRES = 6;
inline constexpr ULONG POINTERYRESN_HIGH = 2;
// The colours a drawn pointer shows for its colours 1, 2 and 3 (0xAARRGGBB).
inline constexpr ULONG pointerColours[4] = {0x00000000, 0xFFFFFFFF, 0xFF000000, 0xFFF2D8B0};
// What a drawn pointer shows: its pixels row by row and the hot spot inside them.
struct PointerPicture {
    LONG width = 0, height = 0;
    LONG hotX = 0, hotY = 0;
    std::vector<ULONG> argb;
};
// The class, made on first use; FindClass(POINTERCLASS) finds it.
IClass *PointerClass();
// The picture the pointer object keeps; nullptr when obj is no pointer object.
const PointerPicture *pointerPicture(Object *pointer);

// The pointer shown over the whole window: WA_Pointer (a drawn pointer, NULL the normal one)
// when given, else a system pointer type (unknown types show the normal one).
void SetWindowPointerA(Window *window, const TagItem *tagList);
template <class... A> void SetWindowPointer(Window *window, A... a)
{
    auto t = tags(a...);
    SetWindowPointerA(window, t);
}

// ---- the plain system requester ----
struct EasyStruct {
    ULONG es_StructSize = sizeof(EasyStruct);
    ULONG es_Flags = 0;
    CONST_STRPTR es_Title = nullptr;
    CONST_STRPTR es_TextFormat = nullptr;
    CONST_STRPTR es_GadgetFormat = nullptr; // "Yes|No": 1, 2, ... from the left, the rightmost 0
};

// Shows the requester (through the responder) and returns the chosen button's number.
// argList holds one word per format argument, the text's first, then the gadgets'.
LONG EasyRequestArgs(Window *window, const EasyStruct *easy, ULONG *idcmp, const IPTR *argList);
template <class... A> LONG EasyRequest(Window *window, const EasyStruct *easy, ULONG *idcmp, A... args)
{
    IPTR a[] = {toIPTR(args)..., 0};
    return EasyRequestArgs(window, easy, idcmp, a);
}

// printf-like formatting with one word per argument (%s %c %d %ld %u %lu %x %lx %%, flags '-' '0',
// width, precision). Returns the text; *used receives the number of words taken. A NULL args
// leaves the format as it stands.
std::string formatArgs(const char *format, const IPTR *args, std::size_t *used = nullptr);

// Hands the bell to the display.
void DisplayBeep(Screen *screen);
