/*
 * Checks the layout arithmetic through plain function calls, with no window opened: sharing room
 * among spans, moving a balance between two sides, and bringing a remembered window box back onto
 * the screens. Each test walks a table of named inputs and expected results, and a mismatch
 * reports the case's name. The box tests build on one another: first the place alone, then place
 * and size, then both with the window's frame counted in.
 */
#include "mui/group.h"
#include "mui/widgets.h"
#include "mui/window.h"

#include <gtest/gtest.h>

namespace
{

struct DistributeCase {
    const char *name;
    int avail;
    // A span reads as minimum, maximum, weight; 10000 is a maximum that no case reaches.
    std::vector<MuiSpan> spans;
    std::vector<int> sizes;
};

TEST(Layout, DistributeSharesByWeightWithinLimits)
{
    // Limits override the weighted shares, and the other spans absorb the difference. With 300 and
    // equal weights each would get 150, but a maximum of 50 leaves 250 for the second. The sizes
    // need not add up to the room: two minimums of 40 overflow 50, and two maximums of 100 leave
    // 300 of 500 unused.
    const std::vector<DistributeCase> cases = {
        {"equal weights", 200, {{0, 10000, 100}, {0, 10000, 100}}, {100, 100}},
        {"one to three", 400, {{0, 10000, 100}, {0, 10000, 300}}, {100, 300}},
        {"rounding goes to the first", 101, {{0, 10000, 100}, {0, 10000, 100}}, {51, 50}},
        {"a maximum gives its rest away", 300, {{0, 50, 100}, {0, 10000, 100}}, {50, 250}},
        {"a minimum takes its due first", 100, {{80, 10000, 100}, {0, 10000, 100}}, {80, 20}},
        {"weight 0 keeps its minimum", 300, {{30, 10000, 0}, {0, 10000, 100}}, {30, 270}},
        {"fixed size", 300, {{40, 40, 100}, {0, 10000, 100}}, {40, 260}},
        {"too little room: minimums", 50, {{40, 10000, 100}, {40, 10000, 100}}, {40, 40}},
        {"everything at its maximum", 500, {{0, 100, 100}, {0, 100, 100}}, {100, 100}},
        {"no spans", 100, {}, {}},
    };
    for (const DistributeCase &c : cases)
        EXPECT_EQ(muiDistribute(c.avail, c.spans), c.sizes) << c.name;
}

struct BalanceCase {
    const char *name;
    // A side reads as current size, minimum, maximum, weight.
    BalanceSide a, b;
    int delta;
    std::pair<LONG, LONG> weights;
};

TEST(Layout, BalanceWeightsFollowTheSizes)
{
    // The new sizes are scaled to the old sum of weights. Dragging 150 and 450 by -30 gives 120
    // and 480 of 600, which at a weight sum of 1000 is 200 and 800. A limit on either side cuts
    // the drag short: a right side of 100 with minimum 90 gives up 10 of the 50 asked.
    const std::vector<BalanceCase> cases = {
        {"drag right", {100, 0, 10000, 100}, {100, 0, 10000, 100}, 20, {120, 80}},
        {"drag left keeps the sum", {150, 0, 10000, 250}, {450, 0, 10000, 750}, -30, {200, 800}},
        {"stops at the right side's minimum", {100, 0, 10000, 100}, {100, 90, 10000, 100}, 50, {110, 90}},
        {"stops at the left side's maximum", {100, 0, 105, 100}, {100, 0, 10000, 100}, 50, {105, 95}},
        {"no weights yet: a sum of 200", {50, 0, 10000, 0}, {150, 0, 10000, 0}, 0, {50, 150}},
    };
    for (const BalanceCase &c : cases)
        EXPECT_EQ(muiBalanceWeights(c.a, c.b, c.delta), c.weights) << c.name;
}

} // namespace

// Must stay outside the unnamed namespace: gtest finds it by argument-dependent lookup in the
// namespace of MuiBox. It prints size before place, 640x480+100+50, while the tables list x, y,
// width, height.
void PrintTo(const MuiBox &b, std::ostream *o)
{
    *o << b.w << "x" << b.h << "+" << b.x << "+" << b.y;
}

TEST(Layout, AKeptPlaceOffEveryScreenComesOntoTheNearestOne)
{
    const std::vector<MuiBox> screens = {{0, 0, 1280, 1024}, {1280, 0, 1920, 1080}};
    struct Case {
        const char *name;
        MuiBox kept, want;
    };
    // Only the place may change here, even for a box larger than the screen. Far right, x becomes
    // 1280 + 1920 - 640 = 2560, so the right edges meet.
    const Case cases[] = {
        {"on the first screen", {100, 50, 640, 480}, {100, 50, 640, 480}},
        {"on the second screen", {2000, 500, 640, 480}, {2000, 500, 640, 480}},
        {"hanging over the right edge, still held by its top", {1200, 10, 640, 480}, {1200, 10, 640, 480}},
        {"far up and left", {-30000, -30000, 640, 480}, {0, 0, 640, 480}},
        {"far right", {30000, 200, 640, 480}, {1280 + 1920 - 640, 200, 640, 480}},
        {"below the second screen", {1500, 5000, 640, 480}, {1500, 1080 - 480, 640, 480}},
        {"its title bar above the top", {300, -10, 640, 480}, {300, 0, 640, 480}},
        {"larger than the screen", {-30000, -30000, 1600, 1200}, {0, 0, 1600, 1200}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(muiVisiblePlace(c.kept, screens), c.want) << c.name;
    EXPECT_EQ(muiVisiblePlace({-30000, -30000, 10, 10}, {}), (MuiBox{-30000, -30000, 10, 10}))
        << "no screen known: left alone";
}

TEST(Layout, AKeptSizeIsFittedToTheScreenItLandsOn)
{
    const std::vector<MuiBox> screens = {{0, 0, 1280, 1024}, {1280, 0, 1920, 1080}};
    struct Case {
        const char *name;
        MuiBox kept, want;
    };
    // Each axis is fitted by itself: a width of 4000 becomes 1920 and pulls x from 1400 to 1280,
    // while y and height stay.
    const Case cases[] = {
        {"fits: left as it is", {100, 50, 640, 480}, {100, 50, 640, 480}},
        {"huge on the first screen", {0, 0, 100000, 100000}, {0, 0, 1280, 1024}},
        {"huge from inside the first screen", {300, 200, 100000, 100000}, {0, 0, 1280, 1024}},
        {"too tall on the second screen", {1500, 100, 800, 5000}, {1500, 0, 800, 1080}},
        {"too wide only: the height and top stay", {1400, 300, 4000, 400}, {1280, 300, 1920, 400}},
        {"off every screen and huge", {-30000, -30000, 100000, 100000}, {0, 0, 1280, 1024}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(muiFitKeptBox(c.kept, screens, 200, 100), c.want) << c.name;
    EXPECT_EQ(muiFitKeptBox({0, 0, 5000, 5000}, screens, 1500, 1100), (MuiBox{0, 0, 1500, 1100}))
        << "a least size larger than the screen wins";
}

// The kept place is the frame's, the size the inner one: the window lands whole on the screen,
// its frame (title bar above, a resize handle below) included.
TEST(Layout, AKeptBoxLandsOnTheScreenWithItsFrame)
{
    const std::vector<MuiBox> screens = {{0, 0, 1280, 1024}};
    // Left, top, right, bottom. The room for the inner size is 1280 - 1 - 1 = 1278 by 1024 - 20 -
    // 5 = 999.
    const MuiFrame frame{1, 20, 1, 5};
    struct Case {
        const char *name;
        MuiBox kept, want;
    };
    // For the box half off the screen, the outer size is 1002 by 825, so the place becomes 1280 -
    // 1002 = 278 and 1024 - 825 = 199.
    const Case cases[] = {
        {"fits with its frame: left as it is", {100, 50, 640, 480}, {100, 50, 640, 480}},
        {"half off the bottom right", {500, 500, 1000, 800}, {278, 199, 1000, 800}},
        {"the screen's size: the frame's room is taken off", {0, 0, 1280, 1024}, {0, 0, 1278, 999}},
        {"too tall, low on the screen", {200, 600, 640, 1200}, {200, 0, 640, 999}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(muiFitKeptBox(c.kept, screens, 200, 100, frame), c.want) << c.name;
    EXPECT_EQ(muiFitScreen({0, 0, 5000, 5000}, screens, 200, 100, frame), (MuiBox{0, 0, 1278, 999}))
        << "a first size leaves room for the frame too";
}
