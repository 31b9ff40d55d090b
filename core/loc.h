// The program's texts: the built-in English table, the catalog lookup by number, menu
// strings with their shortcut key, tool-bar tables, and the message requesters.
#pragma once

#include "core/catalog_ids.h"
#include "exec/types.h"
#include "intuition/classes.h"
#include "locale/locale.h"
#include "mcc/thebar.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>

struct CatCompArrayType {
    LONG cca_ID;
    CONST_STRPTR cca_Str;
    ULONG cca_Length; // in bytes, the NUL of a menu string counted
};

// One entry per catalog number, in number order: CatCompArray[n].cca_ID == n.
extern const CatCompArrayType CatCompArray[];
extern const std::size_t CatCompCount;

// The program's catalog, or NULL: opened by openStuff, closed by closeStuff.
extern Catalog *cat;

// The text of a catalog number: the catalog's translation, else the built-in text.
CONST_STRPTR _(LONG number);
// The built-in English text of a number, whatever the catalog says ("" outside the table).
CONST_STRPTR builtinString(LONG number);

// A menu string is a key, a NUL and a label ("N\0New Register").
CONST_STRPTR getMenuString(LONG number);   // the label; any other string as it is
CONST_STRPTR getMenuShortcut(LONG number); // the key as a one-character string, or "?"

// A tool-bar button record. Before localisation text and help hold catalog numbers
// (0 for none); a table ends with a record whose image is -1.
using ToolbarButtonRecord = MUIS_TheBar_Button; // the bar takes the records as they are
inline constexpr IPTR TOOLBAR_END = static_cast<IPTR>(-1);

// Replaces every non-zero text and help number by its text, in place. Once per table.
void localizeButtonsBar(ToolbarButtonRecord *buttons);

// Fills `table` from its catalog numbers and localises it: for a class that may be made again.
template <std::size_t N>
void localizeButtonsBarFrom(const ToolbarButtonRecord (&numbers)[N], ToolbarButtonRecord (&table)[N])
{
    std::copy(std::begin(numbers), std::end(numbers), std::begin(table));
    localizeButtonsBar(table);
}

// Opens a catalog of the built-in language "english"; one older than version.revision is
// closed again and NULL returned.
Catalog *openCatalogVR(CONST_STRPTR name, ULONG version, ULONG revision);

// Message requesters; the text is shown as it is (a '%' stays a '%'). The result is the
// chosen button: 1, 2, ... from the left, the rightmost 0.
LONG requestSupportApp(LONG title, LONG text, LONG buttons, Object *app);
// app may be NULL: a temporary application is made for the requester.
LONG requestSupportTextApp(LONG title, CONST_STRPTR text, LONG buttons, Object *app);

// A message about one file: the catalog text as it stands, then the file's name on a line
// of its own, so that a message among several opened files says which one it means.
std::string textWithFileName(LONG text, CONST_STRPTR name);
