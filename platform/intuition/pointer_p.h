// What a drawn pointer shows on the screen, for the windows that show it.
#pragma once

#include "intuition/intuition.h"

#include <QCursor>
#include <QPixmap>

struct PointerShown {
    QPixmap pixmap;
    QCursor cursor;
    // The picture placed in a larger one whose middle is the hot spot, as a drag shows it.
    QPixmap dragPixmap;
};
// Made on the first call and kept with the pointer object until it is disposed: a pointer shown
// on every mouse move builds nothing again. nullptr when obj is no pointer object.
const PointerShown *pointerShown(Object *pointer);
