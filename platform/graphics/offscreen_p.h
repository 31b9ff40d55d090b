// Inside the platform: what the windows, the bitmaps and the printer share.
#pragma once

#include "graphics/rastport.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>

#include <vector>

// A text drawn into a bitmap: a printer lays it under the picture, so the page can be searched.
struct BitMapTextRun {
    QString text;
    QFont font;
    QPoint baseline;
    QRect box;
    QColor colour;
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
// The text runs whose middle lies in a box of a bitmap (or of a header over a bitmap's pixels),
// relative to the box.
std::vector<BitMapTextRun> graphicsBitMapText(const BitMap *bm, int x, int y, int width, int height);
