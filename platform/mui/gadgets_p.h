// Inside the platform: the pictures of the Image class that the choice gadgets add.
#pragma once

#include "exec/types.h"

class QWidget;
struct Object;

// The content widget that draws image `spec` of the Image object (a check mark, a pop
// picture), or null for the pictures the Image class draws itself.
QWidget *muiGadgetImageWidget(Object *obj, LONG spec, bool fontMatch);
