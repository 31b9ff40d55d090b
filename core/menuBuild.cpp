/*
 * Builds MUI menu objects bottom-up from tag lists: the innermost calls make items, whose pointers
 * become Family_Child tags of the submenu, menu or strip around them. Tags are collected in a
 * vector and must end with TAG_DONE; newItem adds it for items, while menuOf and menuStrip add it
 * themselves since they make other classes.
 */
#include "core/menuBuild.h"

#include "core/loc.h"
#include "mui/menu.h"

#include <vector>

namespace
{

bool isMenuString(LONG number)
{
    CONST_STRPTR s = _(number);
    return s[0] != 0 && s[1] == 0;
}

Object *newItem(std::vector<TagItem> t)
{
    t.push_back({TAG_DONE, 0});
    return NewObjectA(MenuitemClass(), nullptr, t.data());
}

// Children are added in the order given, NULL ones included, so that a failed child reaches the
// parent's constructor and fails it.
std::vector<TagItem> childTags(std::initializer_list<Object *> children)
{
    std::vector<TagItem> t;
    for (Object *c : children)
        t.push_back({MUIA_Family_Child, toIPTR(c)});
    return t;
}

} // namespace

Object *menuItem(LONG number, MenuItemKind kind, CONST_STRPTR commandString)
{
    std::vector<TagItem> t = {{MUIA_Menuitem_Title, toIPTR(getMenuString(number))},
                              {MUIA_UserData, static_cast<IPTR>(number)}};
    // Takes precedence over the key in the catalog string, which is then not used at all.
    if (commandString) {
        t.push_back({MUIA_Menuitem_Shortcut, toIPTR(commandString)});
        t.push_back({MUIA_Menuitem_CommandString, TRUE});
    } else if (isMenuString(number)) {
        t.push_back({MUIA_Menuitem_Shortcut, toIPTR(getMenuShortcut(number))});
    }
    // Toggle gets both tags: Checkit makes the item checkable, Toggle lets a second choice clear
    // the mark again.
    if (kind != MenuItemKind::Plain)
        t.push_back({MUIA_Menuitem_Checkit, TRUE});
    if (kind == MenuItemKind::Toggle)
        t.push_back({MUIA_Menuitem_Toggle, TRUE});
    return newItem(std::move(t));
}

Object *menuBar()
{
    return newItem({{MUIA_Menuitem_Title, NM_BARLABEL}});
}

Object *menuSub(LONG number, std::initializer_list<Object *> children)
{
    std::vector<TagItem> t = childTags(children);
    t.push_back({MUIA_Menuitem_Title, toIPTR(getMenuString(number))});
    t.push_back({MUIA_UserData, static_cast<IPTR>(number)});
    return newItem(std::move(t));
}

Object *menuOf(LONG number, std::initializer_list<Object *> children)
{
    std::vector<TagItem> t = childTags(children);
    t.push_back({MUIA_Menu_Title, toIPTR(_(number))});
    t.push_back({MUIA_UserData, static_cast<IPTR>(number)});
    t.push_back({TAG_DONE, 0});
    return NewObjectA(MenuClass(), nullptr, t.data());
}

Object *menuStrip(std::initializer_list<Object *> menus)
{
    std::vector<TagItem> t = childTags(menus);
    t.push_back({TAG_DONE, 0});
    return NewObjectA(MenustripClass(), nullptr, t.data());
}
