// Menus made from catalog numbers: each item's label and key come from its menu string, and
// its user data is its number, so MUIM_FindUData finds it.
#pragma once

#include "mui/muimaster.h"

#include <initializer_list>

enum class MenuItemKind { Plain, Check, Toggle };

// An item labelled by its catalog string, with the string's key as its shortcut when it has
// one; with a command string that string is the shortcut instead.
Object *menuItem(LONG number, MenuItemKind kind = MenuItemKind::Plain, CONST_STRPTR commandString = nullptr);
Object *menuBar();
// An item holding a submenu; a child that failed (NULL) fails it, and the others go with it.
Object *menuSub(LONG number, std::initializer_list<Object *> children);
Object *menuOf(LONG number, std::initializer_list<Object *> children);
Object *menuStrip(std::initializer_list<Object *> menus);
