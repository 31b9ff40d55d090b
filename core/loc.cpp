#include "core/loc.h"

#include "core/format.h"
#include "mui/application.h"
#include "mui/muimaster.h"
#include "mui/requester.h"

const CatCompArrayType CatCompArray[] = {
#include "core/loc_strings.inc"
};
const std::size_t CatCompCount = sizeof CatCompArray / sizeof CatCompArray[0];

Catalog *cat = nullptr;

CONST_STRPTR builtinString(LONG number)
{
    if (number < 0 || static_cast<std::size_t>(number) >= CatCompCount)
        return "";
    return CatCompArray[number].cca_Str;
}

// The catalog's translation, else the built-in text, with its length in bytes.
static CONST_STRPTR textOf(LONG number, ULONG &length)
{
    if (CONST_STRPTR s = GetCatalogStrLength(cat, number, &length))
        return s;
    if (number < 0 || static_cast<std::size_t>(number) >= CatCompCount)
        return "";
    length = CatCompArray[number].cca_Length;
    return CatCompArray[number].cca_Str;
}

CONST_STRPTR _(LONG number)
{
    ULONG length;
    return textOf(number, length);
}

// A menu string is told by its length: a translation of one character is a plain text,
// and a label is never looked for past the end of its string.
static bool isMenuString(CONST_STRPTR s, ULONG length)
{
    return length >= 2 && s[0] != 0 && s[1] == 0;
}

CONST_STRPTR getMenuString(LONG number)
{
    ULONG length;
    CONST_STRPTR s = textOf(number, length);
    return isMenuString(s, length) ? s + 2 : s;
}

CONST_STRPTR getMenuShortcut(LONG number)
{
    ULONG length;
    CONST_STRPTR s = textOf(number, length);
    return isMenuString(s, length) ? s : "?";
}

void localizeButtonsBar(ToolbarButtonRecord *buttons)
{
    for (ToolbarButtonRecord *b = buttons; b->image != TOOLBAR_END; ++b) {
        if (b->text)
            b->text = toIPTR(_(static_cast<LONG>(b->text)));
        if (b->help)
            b->help = toIPTR(_(static_cast<LONG>(b->help)));
    }
}

Catalog *openCatalogVR(CONST_STRPTR name, ULONG version, ULONG revision)
{
    Catalog *c = OpenCatalog(nullptr, name, OC_BuiltInLanguage, "english");
    if (c && (c->cat_Version < version || (c->cat_Version == version && c->cat_Revision < revision))) {
        CloseCatalog(c);
        return nullptr;
    }
    return c;
}

// The text goes in as the argument of a "%s", so nothing in it is taken as a format.
static LONG showRequester(Object *app, CONST_STRPTR title, CONST_STRPTR buttons, CONST_STRPTR text)
{
    IPTR args[] = {toIPTR(text)};
    return MUI_RequestA(app, nullptr, 0, title, buttons, "%s", args);
}

LONG requestSupportApp(LONG title, LONG text, LONG buttons, Object *app)
{
    return showRequester(app, _(title), _(buttons), _(text));
}

LONG requestSupportTextApp(LONG title, CONST_STRPTR text, LONG buttons, Object *app)
{
    Object *own = nullptr;
    if (!app)
        app = own = MUI_NewObject(MUIC_Application, MUIA_Application_UseCommodities, FALSE,
                                  MUIA_Application_UseRexx, FALSE);
    // Shown also when the temporary application could not be made.
    LONG result = showRequester(app, _(title), _(buttons), text);
    if (own)
        MUI_DisposeObject(own);
    return result;
}

std::string textWithFileName(LONG text, CONST_STRPTR name)
{
    return std::string(_(text)) + "\n" +
           formatText(_(MSG_FILE_NAME_LINE), builtinString(MSG_FILE_NAME_LINE), {name});
}
