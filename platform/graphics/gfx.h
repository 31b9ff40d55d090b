// graphics.library's planar bitmaps: planes of bits, the most significant bit of a byte the
// leftmost pixel, and a pixel's colour the sum of its plane bits (plane i counting 2^i).
#pragma once

#include "exec/types.h"

using PLANEPTR = UBYTE *;

struct BitMap {
    UWORD BytesPerRow = 0;
    UWORD Rows = 0;
    UBYTE Flags = 0;
    UBYTE Depth = 0;
    UWORD pad = 0;
    PLANEPTR Planes[8] = {};
};

// Fills in the sizes; the planes are the caller's to set.
inline void InitBitMap(BitMap *bm, BYTE depth, UWORD width, UWORD height)
{
    if (!bm)
        return;
    bm->Depth = static_cast<UBYTE>(depth < 0 ? 0 : depth > 8 ? 8 : depth);
    bm->BytesPerRow = static_cast<UWORD>(((width + 15) / 16) * 2);
    bm->Rows = height;
    bm->Flags = 0;
}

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
