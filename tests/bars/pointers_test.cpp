// The drag pointers: each row of the two pictures as drawn, colour by colour, with its hot spot;
// and the pointer a window shows while the bar is edited, in each build.
#include "bars/pointers.h"
#include "intuition/intuition.h"
#include "system/system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// A row as its two plane words give it: one colour digit (0 to 3) per pixel.
std::string rowOf(ULONG plane0, ULONG plane1)
{
    std::string row;
    for (int x = 31; x >= 0; --x)
        row += static_cast<char>('0' + ((plane0 >> x) & 1) + 2 * ((plane1 >> x) & 1));
    return row;
}

// The same row read from the picture a pointer shows.
std::string shownRow(const PointerPicture &p, int y)
{
    std::string row;
    for (int x = 0; x < p.width; ++x) {
        const ULONG argb = p.argb[static_cast<std::size_t>(y * p.width + x)];
        int colour = -1;
        for (int c = 0; c < 4; ++c)
            if (argb == pointerColours[c])
                colour = c;
        row += colour < 0 ? '?' : static_cast<char>('0' + colour);
    }
    return row;
}

struct Row {
    int y;
    ULONG plane0, plane1;
};

struct PointerCase {
    const char *name;
    Object *(*make)();
    LONG height, hotX, hotY;
    std::vector<Row> rows;
};

const PointerCase pointerCases[] = {
    {"hand",
     getHandPointer,
     19,
     7,
     1,
     {{0, 0x00000000, 0x00E00000},
      {1, 0x00E00000, 0x01F40000},
      {2, 0x00E40000, 0x01FE0000},
      {3, 0x00EE0000, 0x1DFF0000},
      {4, 0x1CEE0000, 0x3FFF0000},
      {5, 0x1CEE0000, 0x3FFFC000},
      {6, 0x1EEEC000, 0x3FFFE000},
      {7, 0x0EEEC000, 0x1FFFE000},
      {8, 0x0EEEC000, 0x1FFFE000},
      {9, 0x0FFFC000, 0x7FFFE000},
      {10, 0x67FFC000, 0xFFFFE000},
      {11, 0x77FFC000, 0xFFFFE000},
      {12, 0x7FFFC000, 0xFFFFE000},
      {13, 0x3FFF8000, 0x7FFFC000},
      {14, 0x1FFF8000, 0x3FFFC000},
      {15, 0x0FFF0000, 0x1FFF8000},
      {16, 0x07FF0000, 0x0FFF8000},
      {17, 0x01FC0000, 0x07FF0000},
      {18, 0x00000000, 0x01FC0000}}},
    {"drop",
     getDropPointer,
     26,
     0,
     0,
     {{0, 0x00000000, 0xC0000000},  {1, 0x40000000, 0xA0000000},  {2, 0x60000000, 0x90000000},
      {3, 0x70000000, 0x88000000},  {4, 0x78000000, 0x84000000},  {5, 0x7C000000, 0x82000000},
      {6, 0x7E000000, 0x81000000},  {7, 0x7F000000, 0x80800000},  {8, 0x7F800000, 0x80400000},
      {9, 0x7C000000, 0x83E00000},  {10, 0x6C000000, 0x92000000}, {11, 0x46000000, 0xA91BBB00},
      {12, 0x061BBB00, 0xC93BBB80}, {13, 0x03100100, 0x84B00180}, {14, 0x03000000, 0x04800000},
      {15, 0x00100100, 0x03300180}, {16, 0x00100100, 0x00300180}, {17, 0x00100100, 0x00300180},
      {18, 0x00000000, 0x00000000}, {19, 0x00100100, 0x00300180}, {20, 0x00100100, 0x00300180},
      {21, 0x00100100, 0x00300180}, {22, 0x00000000, 0x00000000}, {23, 0x00100100, 0x00300180},
      {24, 0x001BBB00, 0x003BBB80}, {25, 0x00000000, 0x001BBB00}}},
};

TEST(DragPointers, EachRowShowsItsPlanesColoursAndTheHotSpotIsWhereItPoints)
{
    for (const PointerCase &c : pointerCases) {
        SCOPED_TRACE(c.name);
        // Every call makes an object of its own over the same picture.
        Object *first = c.make();
        Object *second = c.make();
        ASSERT_TRUE(first && second);
        EXPECT_NE(first, second);
        const PointerPicture *pp = pointerPicture(first), *qq = pointerPicture(second);
        ASSERT_TRUE(pp && qq);
        const PointerPicture &p = *pp, &q = *qq;
        EXPECT_EQ(p.argb, q.argb);
        EXPECT_EQ(p.width, 32);
        EXPECT_EQ(p.height, c.height);
        EXPECT_EQ(p.hotX, c.hotX);
        EXPECT_EQ(p.hotY, c.hotY);
        ASSERT_EQ(static_cast<LONG>(c.rows.size()), c.height);
        for (const Row &r : c.rows)
            EXPECT_EQ(shownRow(p, r.y), rowOf(r.plane0, r.plane1)) << "row " << r.y;
        DisposeObject(first);
        DisposeObject(second);
    }
    // The colours: 0 lets the window show through, the others are opaque and apart.
    EXPECT_EQ(pointerColours[0] >> 24, 0u);
    for (int c = 1; c < 4; ++c)
        EXPECT_EQ(pointerColours[c] >> 24, 0xFFu);
    EXPECT_NE(pointerColours[1], pointerColours[2]);
    EXPECT_NE(pointerColours[2], pointerColours[3]);
    EXPECT_EQ(pointerPicture(nullptr), nullptr);
}

// The MorphOS build takes its pointers from the system: it makes none of its own. The others
// make one pair for all the bar's objects, again after it is disposed of.
TEST(DragPointers, OnlyTheBuildsThatDrawThemMakeThem)
{
    for (System s : {System::MOS, System::OS4, System::AROS}) {
        setSystem(s);
        const DragPointers &p = dragPointers();
        EXPECT_EQ(p.hand != nullptr, s != System::MOS);
        EXPECT_EQ(p.drop != nullptr, s != System::MOS);
        const DragPointers &again = dragPointers();
        EXPECT_EQ(again.hand, p.hand);
        EXPECT_EQ(again.drop, p.drop);
        disposeDragPointers();
        EXPECT_TRUE(!p.hand && !p.drop);
    }
    setSystem(System::MOS);
}

} // namespace
