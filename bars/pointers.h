// The pointers of the tool bar's edit mode: a hand over what can be picked up, and an arrow
// with a dashed box while a button is dragged over a place that takes it. The MorphOS build
// takes both from the system; the others draw them.
#pragma once

#include "intuition/intuition.h"
#include "mui/muimaster.h"

// New pointer objects over the built-in pictures; NULL when none can be made. The caller
// disposes of them.
Object *getHandPointer();
Object *getDropPointer();

enum class DragPointer { Normal, Hand, Drop };

// The pointer objects the bar classes show, one pair for all: made on first use where the build
// draws its own, none in the MorphOS build.
struct DragPointers {
    Object *hand = nullptr;
    Object *drop = nullptr;
};
const DragPointers &dragPointers();
// Disposes of the pair (when the classes go); the next use makes it again.
void disposeDragPointers();
// Shows one of the three over the window: a system pointer type in the MorphOS build, the drawn
// pointers in the others.
void showDragPointer(Window *window, DragPointer which);
// Over the object: the drop pointer while dragging, else the hand; outside it the normal one.
DragPointer dragPointerAt(Object *obj, const IntuiMessage *im, BOOL dragging);
// The window an object of the bar is in, or nullptr while it is not shown.
Window *windowOf(Object *obj);
