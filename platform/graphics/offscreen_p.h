// Inside the platform: what the windows, the bitmaps and the printer share.
#pragma once

#include "graphics/rastport.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>

#include <optional>
#include <vector>

// One step of the drawing that made a bitmap's pixels: a fill of the box, or a text with its
// baseline (box: its advance over the font's height). A printer draws the steps again at its
// own resolution instead of enlarging the pixels.
struct BitMapDrawOp {
    QRect box;
    QRect clip; // where it may draw; null: anywhere
    QColor colour;
    QString text; // empty for a fill
    QFont font;
    QPoint baseline;
};

// A font made from a widget's font, not counted among the opened ones.
TextFont *graphicsWidgetFont(const QFont &font);
void graphicsFreeWidgetFont(TextFont *font);
// The font a window's rast port shows now, from its widget; kept until the next call or the rast
// port goes. nullptr off screen.
TextFont *rastPortWidgetFont(RastPort *rp);
// The picture of a box of a bitmap: a bitmap of ours, or a 24-bit header over RGB bytes
// (BytesPerRow, Rows, Planes[0]). A null image when neither.
QImage graphicsBitMapImage(const BitMap *bm, int x, int y, int width, int height, bool rgb24Header);
// The steps, in order and relative to the box, that make up a box of a bitmap (or of a header
// over a bitmap's pixels); nullopt when its pixels were also made some other way.
std::optional<std::vector<BitMapDrawOp>> graphicsBitMapDrawing(const BitMap *bm, int x, int y, int width,
                                                               int height);
// For tests: whole images converted from one pixel format to another, since the start.
ULONG graphicsImageConversions();
// For tests: texts drawn into bitmaps through the toolkit's text layout, since the start.
ULONG graphicsTextLayouts();
// The 8-bit text as the system's code set reads it.
QString graphicsCodeSetText(CONST_STRPTR text, ULONG count);
