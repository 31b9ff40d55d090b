// graphics.library's drawing into a window: a RastPort with pens, a draw mode and a line
// pattern, lines drawn with Move and Draw, and regions for clipping redraws. What is drawn
// lies over the window's contents until that place is redrawn.
#pragma once

#include "exec/types.h"

#include <vector>

struct RastPort;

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

Region *NewRegion();
void DisposeRegion(Region *region);
BOOL OrRectRegion(Region *region, const Rectangle *rect);

// ---- for the platform ----

// A rast port over a top-level widget (passed as void * so that callers need no Qt); the
// widget must outlive it.
RastPort *rastPortNew(void *qwidget);
void rastPortDelete(RastPort *rp);
// The place is drawn anew from the contents: what was drawn over it goes.
void rastPortErase(RastPort *rp, const Rectangle &box);
