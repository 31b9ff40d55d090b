// graphics.library's drawing into a window: a RastPort with pens, a draw mode and a line
// pattern, lines drawn with Move and Draw, and regions for clipping redraws. What is drawn
// lies over the window's contents until that place is redrawn.
#pragma once

#include "exec/types.h"
#include "utility/tagitem.h"

#include <vector>

struct Layer;
struct BitMap;
struct TextFont;

// A rast port: where drawing goes (a window's layer, or an off-screen bitmap), the font, the
// pens, the draw mode and the pen position. A plain copy of the record draws into the same
// place with the same font; the font and the bitmap stay their owners'.
struct RastPort {
    struct Layer *Layer = nullptr;   // a window's drawing layer; nullptr off screen
    struct BitMap *BitMap = nullptr; // where an off-screen rast port draws
    TextFont *Font = nullptr;        // the font Text and TextLength use
    APTR RP_User = nullptr;          // the owner's
    ULONG FgPen = 5, BgPen = 2;      // MPEN_TEXT and MPEN_BACKGROUND
    ULONG DrawMode = 0;              // JAM1
    UWORD LinePtrn = 0xFFFF;
    LONG cp_x = 0, cp_y = 0; // the pen position; Text draws with its baseline there
};

struct Rectangle {
    WORD MinX = 0, MinY = 0, MaxX = 0, MaxY = 0; // inclusive
};

// A set of rectangles.
struct Region {
    std::vector<Rectangle> rects;
};

// Draw modes: JAM1 draws the pattern's set bits only, JAM2 the clear bits in the B pen too.
inline constexpr ULONG JAM1 = 0;
inline constexpr ULONG JAM2 = 1;

// The pens drawing uses are the MUI pens, shown in the window's colours.
inline constexpr ULONG MPEN_SHINE = 0;
inline constexpr ULONG MPEN_HALFSHINE = 1;
inline constexpr ULONG MPEN_BACKGROUND = 2;
inline constexpr ULONG MPEN_HALFSHADOW = 3;
inline constexpr ULONG MPEN_SHADOW = 4;
inline constexpr ULONG MPEN_TEXT = 5;
inline constexpr ULONG MPEN_FILL = 6;
inline constexpr ULONG MPEN_MARK = 7;

void SetAPen(RastPort *rp, ULONG pen);
void SetBPen(RastPort *rp, ULONG pen);
void SetDrMd(RastPort *rp, ULONG mode);
// The line pattern: bit 15 is the first pixel of a line; every line starts the pattern anew.
void SetDrPt(RastPort *rp, UWORD pattern);
UWORD GetDrPt(const RastPort *rp);
void Move(RastPort *rp, LONG x, LONG y);
// A line from the current position to (x, y), which becomes the current position.
void Draw(RastPort *rp, LONG x, LONG y);
// The pen drawn at a place, or -1 where nothing is drawn over the contents.
LONG ReadPixel(RastPort *rp, LONG x, LONG y);

// ---- off-screen bitmaps ----
// A bitmap's pixels are colours; pens are drawn as the colours the screen's colour map gives
// them. A 24-bit bitmap of PIXFMT_RGB24 keeps three bytes a pixel, rows of BytesPerRow bytes
// from Planes[0]; any other depth is the platform's own and only reached through the calls.
using PLANEPTR = UBYTE *;
struct BitMapPixels;
struct BitMap {
    UWORD BytesPerRow = 0;
    UWORD Rows = 0;
    UBYTE Flags = 0;
    UBYTE Depth = 0;
    PLANEPTR Planes[8] = {};
    BitMapPixels *pixels = nullptr; // the platform's; null in a header made by InitBitMap
};

inline constexpr ULONG BMF_CLEAR = 1 << 0;
inline constexpr ULONG BMF_DISPLAYABLE = 1 << 1;
inline constexpr ULONG BMF_INTERLEAVED = 1 << 2;
inline constexpr ULONG BMF_STANDARD = 1 << 3;
inline constexpr ULONG BMF_MINPLANES = 1 << 4;
inline constexpr ULONG BMF_SPECIALFMT = 1 << 7; // the pixel format in bits 24 and up
inline constexpr ULONG PIXFMT_RGB24 = 9;
inline constexpr ULONG SHIFT_PIXFMT(ULONG fmt)
{
    return fmt << 24;
}

inline constexpr ULONG BMA_HEIGHT = 0;
inline constexpr ULONG BMA_DEPTH = 4;
inline constexpr ULONG BMA_WIDTH = 8;
inline constexpr ULONG BMA_FLAGS = 12;

// A cleared bitmap; nullptr without memory or with a zero size. friendBitMap is accepted.
BitMap *AllocBitMap(ULONG width, ULONG height, ULONG depth, ULONG flags, const BitMap *friendBitMap);
void FreeBitMap(BitMap *bm); // nullptr allowed
ULONG GetBitMapAttr(const BitMap *bm, ULONG attribute);
// A header over pixels of the caller's: fills Depth, BytesPerRow (width / 8, words) and Rows.
void InitBitMap(BitMap *bm, BYTE depth, UWORD width, UWORD height);
// Copies a box between bitmaps (minterm 0xC0: copy); returns the planes touched (0 on failure).
LONG BltBitMap(const BitMap *src, LONG srcX, LONG srcY, BitMap *dst, LONG dstX, LONG dstY, LONG width,
               LONG height, ULONG minterm, ULONG mask, PLANEPTR temp);
// A bitmap's colour at a place as 0xRRGGBB; 0 outside.
ULONG ReadRGBPixel(const BitMap *bm, LONG x, LONG y);

// cybergraphics.library: lock a bitmap to read its base address.
inline constexpr Tag LBMI_BASEADDRESS = 0x84001007;
inline constexpr Tag LBMI_BYTESPERROW = 0x84001008;
APTR LockBitMapTagList(BitMap *bm, const TagItem *tags); // a handle, or nullptr
void UnLockBitMap(APTR handle);
template <class... A> APTR LockBitMapTags(BitMap *bm, A... a)
{
    return LockBitMapTagList(bm, tags(a...));
}
// True once cybergraphics.library is open (it is part of the platform: always).
bool CyberGfxAvailable();
void SetCyberGfxAvailable(bool on); // for tests of the path without it

// ---- the screen's colours ----
// A colour map: colour n is pen n.
struct ColorMap {
    std::vector<ULONG> rgb; // 0xRRGGBB per pen
};
struct ViewPort {
    struct ColorMap *ColorMap = nullptr;
    ULONG ModeID = 0;
};
inline constexpr ULONG INVALID_ID = 0xFFFFFFFF;
ULONG GetVPModeID(const ViewPort *vp);
// The pen whose colour is nearest; maxPen -1: any pen. -1 for an empty map.
LONG FindColor(const ColorMap *cm, ULONG r, ULONG g, ULONG b, LONG maxPen);
// The colour map of the screen the windows are on: one colour per MPEN_ pen, as the windows show them.
// Call on the GUI thread; the map lives for the run.
ViewPort *screenViewPort();
struct TextAttr;
// The font the screen's windows write with, for text drawn without a window. GUI thread.
const TextAttr *screenFontAttr();

// ---- fonts and text ----
struct TextAttr {
    CONST_STRPTR ta_Name = nullptr; // "Family.font"
    UWORD ta_YSize = 0;             // pixels
    UBYTE ta_Style = 0;
    UBYTE ta_Flags = 0;
};
inline constexpr UBYTE FPF_PROPORTIONAL = 0x20;
struct FontFace;
struct TextFont {
    UWORD tf_YSize = 0;
    UBYTE tf_Style = 0;
    UBYTE tf_Flags = 0;
    UWORD tf_XSize = 0;
    UWORD tf_Baseline = 0;
    FontFace *face = nullptr; // the platform's
};
// Opens a font of the system by family and pixel size ("DejaVu Sans Mono.font", 12); nullptr
// when no such family is installed. Each open is closed with CloseFont.
TextFont *OpenDiskFont(const TextAttr *attr);
TextFont *OpenFont(const TextAttr *attr);
void CloseFont(TextFont *font); // nullptr allowed
// The fonts opened and not yet closed.
ULONG OpenFontCount();
void SetFont(RastPort *rp, TextFont *font);
// The rast port's font as an attribute to open it again with (the name lives with the font).
void AskFont(RastPort *rp, TextAttr *attr);
inline constexpr Tag RPTAG_Font = 0x80000000;
void SetRPAttrsA(RastPort *rp, const TagItem *tags);
template <class... A> void SetRPAttrs(RastPort *rp, A... a)
{
    SetRPAttrsA(rp, tags(a...));
}
// The width of count characters in the rast port's font.
WORD TextLength(RastPort *rp, CONST_STRPTR text, ULONG count);
// Draws count characters with the baseline at the pen position; the pen moves past them.
// Only off screen (into the rast port's bitmap).
void Text(RastPort *rp, CONST_STRPTR text, ULONG count);
// Fills a box (inclusive) with the foreground pen; only off screen.
void RectFill(RastPort *rp, LONG xMin, LONG yMin, LONG xMax, LONG yMax);
void InitRastPort(RastPort *rp);

// ---- regions ----
Region *NewRegion();
void DisposeRegion(Region *region);
BOOL OrRectRegion(Region *region, const Rectangle *rect);

// ---- for the platform ----

// A rast port over a top-level widget (passed as void * so that callers need no Qt); the
// widget must outlive it. Without a font set, AskFont gives the widget's font as it is then.
RastPort *rastPortNew(void *qwidget);
void rastPortDelete(RastPort *rp);
// The place is drawn anew from the contents: what was drawn over it goes.
void rastPortErase(RastPort *rp, const Rectangle &box);
