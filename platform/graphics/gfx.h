// graphics.library's planar bitmaps: planes of bits, the most significant bit of a byte the
// leftmost pixel, and a pixel's colour the sum of its plane bits (plane i counting 2^i).
#pragma once

#include "graphics/rastport.h"

// The colour number of a pixel; 0 outside the bitmap or where a plane is missing.
inline ULONG ReadBitMapPixel(const BitMap *bm, LONG x, LONG y)
{
    if (!bm || x < 0 || y < 0 || x >= bm->BytesPerRow * 8 || y >= bm->Rows)
        return 0;
    ULONG colour = 0;
    for (int p = 0; p < bm->Depth && p < 8; ++p) {
        const PLANEPTR plane = bm->Planes[p];
        if (plane && (plane[y * bm->BytesPerRow + x / 8] & (0x80 >> (x % 8))))
            colour |= 1u << p;
    }
    return colour;
}
