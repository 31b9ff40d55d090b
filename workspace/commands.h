// Commands whose window or panel this version does not have yet: the menu item and the
// tool-bar button of one say so in place of acting.
#pragma once

#include "exec/types.h"

#include <functional>

// By the command's menu item (its catalog number).
bool commandUnavailable(LONG menuNumber);
void forEachUnavailableCommand(const std::function<void(LONG)> &f);
