// The print strips: an off-screen rast port one text line high, with a 24-bit copy for the
// printer's extended dump, and the two text routines that measure a text and draw one line with
// tab stops and word wrapping.
#pragma once

#include "devices/printer.h"
#include "graphics/rastport.h"

struct DumpRastPortExt {
    RastPort *owner = nullptr;  // the strip it belongs to
    BitMap *bitmap24 = nullptr; // the 24-bit copy of the strip (PIXFMT_RGB24)
    BitMap pixelHeader;         // one plane over the 24-bit pixels, three bytes a pixel
    TPExtIODRP tpExtension;     // the extended dump's record
    RastPort rastPort24;        // draws nowhere; the printer reads its bitmap
};

// A strip's width raised to the next multiple of 16 pixels.
ULONG paddedStripWidth(ULONG width);

RastPort *ObtainDumpRastPort(RastPort *source, ULONG width, ULONG height, BOOL with24bit);
void FreeDumpRastPort(RastPort *strip);
void SyncBitMaps(RastPort *strip);
RastPort *GetTPsDumpRP(RastPort *strip);
TPExtIODRP *GetTPExtension(RastPort *strip);

void StringPixelWidth(RastPort *rp, CONST_STRPTR text, ULONG *width, ULONG *height);
// Draws a line from the pen position; returns the characters that did not fit.
LONG RPTextLineWrap(RastPort *rp, CONST_STRPTR text, LONG length, LONG tabSize, ULONG maxWidth);

// The document's text on strips: the line a strip began, while it goes on over more strips.
inline constexpr LONG PRINT_TAB_SIZE = 4;
struct PrintLine {
    ULONG end = 0;       // where the line ends (its LF, or the text's end)
    bool goesOn = false; // the last strip left part of it for the next
};
// Draws one strip of the text from pos (the pen at the strip's margin) and returns where the
// next strip begins: after the characters that fit of the line at pos, breaking at its last
// blank; past the line's LF when it is done. A line of which nothing fits is given up, so that
// the text always moves on. Costs what the strip's own characters cost, however long the line.
ULONG printStripOfText(RastPort *strip, CONST_STRPTR text, ULONG length, ULONG pos, ULONG width,
                       PrintLine &line);
