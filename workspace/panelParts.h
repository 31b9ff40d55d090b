// What the panels below the pages share: their small bars, the colour of a string for the last
// result, and their height.
#pragma once

#include "core/loc.h"
#include "mui/area.h"
#include "mui/muimaster.h"

// A bar of the panels' small buttons, pictures from the image drawer (normal, selected,
// ghosted, each a null-ended list by image index).
struct PanelPictures {
    const char *const *normal;
    const char *const *selected;
    const char *const *ghosted;
};
Object *panelBar(ToolbarButtonRecord *buttons, const PanelPictures &pictures, LONG viewMode);
// The pictures of a panel's close button.
extern const PanelPictures panelClosePictures;
// A bar with text only, framed buttons; or with `imagesMode` and borderless buttons.
void showPanelBarText(Object *bar, bool textOnly, LONG imagesMode);
// The button of a bar by its ID, or null.
Object *panelButton(Object *bar, LONG id);

// A string's colour for the result of the last command: 1 green (done), 0 red (not done),
// anything else the string's usual colour.
void showPanelResult(Object *string, LONG result);

// A clipboard command of the menus ("CUT", "COPY", "PASTE", "SELECTALL", "UNDO", "REDO") done by a
// panel's string: what the string answered, or 0 where the command is none of these.
IPTR panelStringClip(Object *string, CONST_STRPTR command);

// The object the keys go to in the window of `obj`, or null.
Object *activeObjectOf(Object *obj);
// Gives the keys to `target` when `obj` is in a window.
void giveKeysTo(Object *obj, Object *target);
// Whether the keys go to `panel` or something in it.
bool hasTheKeys(Object *panel);

// A panel is as tall as its contents: across it is virtual, so a narrow window may cut it,
// but it never takes height from the pages.
void fixPanelHeight(MUIP_AskMinMax *msg);
