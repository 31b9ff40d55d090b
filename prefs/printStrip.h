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
