// The two scroll buttons of a strip that may be wider than its room (the tool bar, the
// register tabs). The strip sits in a virtual group, the view, inside an outer group; the
// buttons are members of the outer group only while the strip does not fit, and each step
// moves the view by a reference width of the owner's choosing.
#pragma once

#include "mui/area.h"
#include "mui/muimaster.h"

#include <array>
#include <cstddef>

// Where the buttons stand: one at each end, or both together on one side.
inline constexpr LONG SCROLL_BOTH_ENDS = 4;
inline constexpr LONG SCROLL_SAME_SIDE = 5;
// The side of both buttons with SCROLL_SAME_SIDE: right of the strip; any other value is left.
inline constexpr LONG POS_RIGHT = 3;

// The direction of one step (the image of the button that makes it).
inline constexpr LONG SCROLL_TO_LEFT = 2;
inline constexpr LONG SCROLL_TO_RIGHT = 3;

// The extra pixels one step moves beyond the reference width.
inline constexpr LONG SCROLL_STEP_EXTRA = 3;

struct ScrollButs {
    Object *outer = nullptr; // the group the buttons join
    Object *view = nullptr;  // the virtual group; null until it exists
    Object *left = nullptr;
    Object *right = nullptr;
    BOOL hidden = FALSE; // the buttons are not members of the outer group
    LONG division = SCROLL_BOTH_ENDS;
    LONG side = POS_RIGHT;
    IPTR pendingPush = 0; // a pushed show or hide not yet run; 0 for none
    LONG lastWidth = -1;  // the outer group's size at the last check
    LONG lastHeight = -1;
};

// The members of the outer group in order while the buttons are shown.
std::array<Object *, 3> scrollButsOrder(LONG division, LONG side, Object *left, Object *right, Object *view);

// The view's offset after one step that way; the offset as it is when that end is reached or
// there is no reference to step by (refWidth 0 or less).
LONG scrollButsStepTarget(LONG left, LONG virtWidth, LONG width, LONG refWidth, LONG direction);

// Adds (show) or removes the buttons and sorts the outer group; true when the members changed.
// Nothing without a view.
bool scrollButsShowHide(ScrollButs &s, bool show);
// Puts the members in the order of the current division and side (when the buttons are shown),
// as one change of an open window.
void scrollButsSort(ScrollButs &s);
// A new division: the members in its order. 0 without a view, else 1.
IPTR scrollButsDivisionChanged(ScrollButs &s);
// A new side: the same, but only when both buttons stand together.
IPTR scrollButsSideChanged(ScrollButs &s);
// The buttons as tall as the strip's own heights, from the next layout on.
void scrollButsFloors(const ScrollButs &s, const MUI_MinMax &strip);
// One step of the view by refWidth + SCROLL_STEP_EXTRA.
void scrollButsStep(const ScrollButs &s, LONG refWidth, LONG direction);
// The strip is wider than the view shows.
bool scrollButsOverflow(const ScrollButs &s);
// A changed size of the outer group: a pending show or hide is withdrawn and the one the view
// now needs is pushed, to run `hook` with {instance, show} once the current drawing is over.
// False when the size is unchanged or the outer group is in no application.
bool scrollButsSizeChanged(ScrollButs &s, LONG width, LONG height, Hook *hook, APTR instance);
// Withdraws a pending pushed show or hide.
void scrollButsKillPush(ScrollButs &s);
