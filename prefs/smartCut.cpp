/*
 * Creates, fills, copies and frees the tables of twelve snippets, and copies a table into a
 * profile record; a table owns its buffers, and the texts are copied into them and not shared.
 */
#include "prefs/smartCut.h"

#include <cstring>
#include <new>

const CONST_STRPTR defaultSnippets[SMARTCUT_KEYS] = {
    "<BR>",
    "<A HREF=\"\" TITLE=\"\"></A>",
    "&nbsp;",
    "<IMG SRC=\"\" BORDER=\"0\" ALT=\"\" WIDTH=\"\" HEIGHT=\"\">",
    "<TABLE></TABLE>",
    "<TR></TR>",
    "<TD WIDTH=\"\" ALIGN=\"\" VALIGN=\"\"></TD>",
    "<P></P>",
    "<FONT SIZE=\"\"></FONT>",
    "<UL></UL>",
    "<LI></LI>",
    "<B></B>",
};

void setSnippet(SmartCutTable *table, int key, CONST_STRPTR text)
{
    copyPrefsText(table->text[key], text);
}

// Also takes a half-built table, as makeTable passes one when memory runs out.
void freeSmartCutTable(SmartCutTable *table)
{
    if (!table)
        return;
    for (char *t : table->text)
        delete[] t;
    delete table;
}

namespace
{

template <class Fill> SmartCutTable *makeTable(Fill fill)
{
    // The braces set the pointers to NULL: entries not yet reached can then be deleted, and entry
    // 12 stays as the end mark.
    auto *table = new (std::nothrow) SmartCutTable{};
    if (!table)
        return nullptr;
    for (int k = 0; k < SMARTCUT_KEYS; ++k) {
        table->text[k] = new (std::nothrow) char[PREFS_TEXT_SIZE];
        if (!table->text[k]) {
            freeSmartCutTable(table);
            return nullptr;
        }
        setSnippet(table, k, fill(k));
    }
    return table;
}

} // namespace

SmartCutTable *newSmartCutTable(CONST_STRPTR fill)
{
    return makeTable([fill](int) { return fill; });
}

SmartCutTable *newDefaultSmartCutTable()
{
    return makeTable([](int k) { return defaultSnippets[k]; });
}

// Overwrites the texts in place, so the buffers and any pointers to them remain valid.
void copySmartCutTable(SmartCutTable *to, const SmartCutTable *from)
{
    for (int k = 0; k < SMARTCUT_KEYS; ++k)
        setSnippet(to, k, from->text[k]);
}

void smartCutsToProfile(const SmartCutTable *table, ProfileRecord *record)
{
    for (int k = 0; k < SMARTCUT_KEYS; ++k)
        copyPrefsText(record->snippet[k], table->text[k]);
}
