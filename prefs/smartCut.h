// The SmartCut snippets: twelve texts typed by F1 to F12 in the editor, kept in tables the
// preferences window owns and the editors read live.
#pragma once

#include "core/prefsFile.h"

// Entries 0 to 11 point to the texts of F1 to F12, each a buffer of PREFS_TEXT_SIZE bytes; entry
// 12 is NULL. The editors read it as a NULL-ended array of texts.
struct SmartCutTable {
    char *text[SMARTCUT_KEYS + 1];
};

// The built-in snippets of F1 to F12.
extern const CONST_STRPTR defaultSnippets[SMARTCUT_KEYS];

// A table whose twelve texts are `fill` (cut to fit); NULL without memory.
SmartCutTable *newSmartCutTable(CONST_STRPTR fill);
// A table whose texts are the built-in snippets; NULL without memory.
SmartCutTable *newDefaultSmartCutTable();
void freeSmartCutTable(SmartCutTable *table);

// Copies a text into snippet `key` (0 to 11), cut to PREFS_TEXT_SIZE - 1 bytes; NULL empties it.
void setSnippet(SmartCutTable *table, int key, CONST_STRPTR text);
void copySmartCutTable(SmartCutTable *to, const SmartCutTable *from);

void smartCutsToProfile(const SmartCutTable *table, ProfileRecord *record);
