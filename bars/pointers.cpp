/*
 * Supplies the hand and drop pointers and sets them on a window. On MorphOS a system pointer type
 * is requested; elsewhere two built-in pictures are turned into plane bytes at compile time and
 * into pointer objects on first use. One pair of objects is shared by all callers and lasts until
 * disposeDragPointers. dragPointerAt only decides which pointer fits a mouse position;
 * showDragPointer applies it.
 */
#include "bars/pointers.h"

#include "bars/barAttrs.h"
#include "graphics/gfx.h"
#include "mui/area.h"
#include "system/system.h"

namespace
{

constexpr int HAND_ROWS = 19;
constexpr int DROP_ROWS = 26;
constexpr int BYTES_PER_ROW = 4;

// Two planes, one after the other, each row four bytes, the leftmost pixel in the top bit.
constexpr ULONG handPlanes[2][HAND_ROWS] = {
    {0x00000000, 0x00E00000, 0x00E40000, 0x00EE0000, 0x1CEE0000, 0x1CEE0000, 0x1EEEC000, 0x0EEEC000,
     0x0EEEC000, 0x0FFFC000, 0x67FFC000, 0x77FFC000, 0x7FFFC000, 0x3FFF8000, 0x1FFF8000, 0x0FFF0000,
     0x07FF0000, 0x01FC0000, 0x00000000},
    {0x00E00000, 0x01F40000, 0x01FE0000, 0x1DFF0000, 0x3FFF0000, 0x3FFFC000, 0x3FFFE000, 0x1FFFE000,
     0x1FFFE000, 0x7FFFE000, 0xFFFFE000, 0xFFFFE000, 0xFFFFE000, 0x7FFFC000, 0x3FFFC000, 0x1FFF8000,
     0x0FFF8000, 0x07FF0000, 0x01FC0000},
};

constexpr ULONG dropPlanes[2][DROP_ROWS] = {
    {0x00000000, 0x40000000, 0x60000000, 0x70000000, 0x78000000, 0x7C000000, 0x7E000000,
     0x7F000000, 0x7F800000, 0x7C000000, 0x6C000000, 0x46000000, 0x061BBB00, 0x03100100,
     0x03000000, 0x00100100, 0x00100100, 0x00100100, 0x00000000, 0x00100100, 0x00100100,
     0x00100100, 0x00000000, 0x00100100, 0x001BBB00, 0x00000000},
    {0xC0000000, 0xA0000000, 0x90000000, 0x88000000, 0x84000000, 0x82000000, 0x81000000,
     0x80800000, 0x80400000, 0x83E00000, 0x92000000, 0xA91BBB00, 0xC93BBB80, 0x84B00180,
     0x04800000, 0x03300180, 0x00300180, 0x00300180, 0x00000000, 0x00300180, 0x00300180,
     0x00300180, 0x00000000, 0x00300180, 0x003BBB80, 0x001BBB00},
};

// The planes as the bitmap takes them: bytes, plane 0 first.
template <int Rows> struct PlaneBytes {
    UBYTE bytes[2 * Rows * BYTES_PER_ROW];
    constexpr explicit PlaneBytes(const ULONG (&planes)[2][Rows]) : bytes{}
    {
        // Shifting takes the highest byte first whatever the processor's byte order: 0x12345678
        // becomes 12 34 56 78. Row 0 of the hand's plane 1 starts at byte (1 * 19 + 0) * 4 = 76.
        for (int p = 0; p < 2; ++p)
            for (int r = 0; r < Rows; ++r)
                for (int b = 0; b < BYTES_PER_ROW; ++b)
                    bytes[(p * Rows + r) * BYTES_PER_ROW + b] =
                        static_cast<UBYTE>(planes[p][r] >> (24 - 8 * b));
    }
};

// Computed at compile time but not const, because the bitmap's plane pointers need writable bytes.
constinit PlaneBytes<HAND_ROWS> handData{handPlanes};
constinit PlaneBytes<DROP_ROWS> dropData{dropPlanes};

Object *makePointer(UBYTE *block, int rows, LONG xOffset, LONG yOffset)
{
    BitMap bm;
    InitBitMap(&bm, 2, BYTES_PER_ROW * 8, static_cast<UWORD>(rows));
    // Plane 1 follows directly on plane 0, 76 bytes in for the 19 rows of the hand and 104 for the
    // 26 of the drop pointer.
    for (int i = 0; i < 2; ++i)
        bm.Planes[i] = block + i * BYTES_PER_ROW * rows;
    // The width counts 16-bit words, so four bytes per row make 2.
    return NewObject(nullptr, POINTERCLASS, POINTERA_BitMap, &bm, POINTERA_WordWidth, BYTES_PER_ROW / 2,
                     POINTERA_XOffset, xOffset, POINTERA_YOffset, yOffset, POINTERA_XResolution,
                     POINTERXRESN_HIRES, POINTERA_YResolution, POINTERYRESN_HIGH);
}

} // namespace

Object *getHandPointer()
{
    return makePointer(handData.bytes, HAND_ROWS, 7, 1);
}

Object *getDropPointer()
{
    return makePointer(dropData.bytes, DROP_ROWS, 0, 0);
}

namespace
{
DragPointers pair;
bool pairMade = false;
} // namespace

const DragPointers &dragPointers()
{
    // The flag is set even if an object could not be made, so a failure is not tried again until
    // the pair has been disposed of. On MorphOS both members stay null.
    if (!pairMade && system() != System::MOS) {
        pair = {getHandPointer(), getDropPointer()};
        pairMade = true;
    }
    return pair;
}

void disposeDragPointers()
{
    // Windows must show another pointer by now, as Intuition goes on using the object set on them.
    // Clearing each member means a second call finds nothing to dispose of.
    for (Object **o : {&pair.hand, &pair.drop}) {
        if (*o)
            DisposeObject(*o);
        *o = nullptr;
    }
    pairMade = false;
}

DragPointer dragPointerAt(Object *obj, const IntuiMessage *im, BOOL dragging)
{
    // The edges count as inside. The message is read without a null test, so the caller must pass
    // one.
    const ButtonBox b = boxOf(obj);
    if (im->MouseX < b.left || im->MouseX > b.right || im->MouseY < b.top || im->MouseY > b.bottom)
        return DragPointer::Normal;
    return dragging ? DragPointer::Drop : DragPointer::Hand;
}

Window *windowOf(Object *obj)
{
    return reinterpret_cast<Window *>(xget(obj, MUIA_Window));
}

void showDragPointer(Window *window, DragPointer which)
{
    if (system() == System::MOS) {
        SetWindowPointer(window, WA_PointerType,
                         which == DragPointer::Hand   ? POINTERTYPE_HAND
                         : which == DragPointer::Drop ? POINTERTYPE_DROP
                                                      : POINTERTYPE_NORMAL);
        return;
    }
    // The normal pointer makes no pair.
    Object *shown = which == DragPointer::Hand   ? dragPointers().hand
                    : which == DragPointer::Drop ? dragPointers().drop
                                                 : nullptr;
    // A null object gives the window back its default pointer, which also covers a pair that could
    // not be made.
    SetWindowPointer(window, WA_Pointer, shown);
}
