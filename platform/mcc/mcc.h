// The external MUI classes, by name. Those not yet grown in a unit of their own (TheBar and
// TheButton are, in mcc/thebar.h, TextEditor, in mcc/texteditor.h, and NListtree, in
// mcc/nlisttree.h) are named classes over the nearest built-in class.
#pragma once

#include "intuition/classes.h"

inline constexpr const char *MUIC_TheButton = "TheButton.mcc";
inline constexpr const char *MUIC_TheBar = "TheBar.mcc";
inline constexpr const char *MUIC_TextEditor = "TextEditor.mcc";
inline constexpr const char *MUIC_BetterString = "BetterString.mcc";
inline constexpr const char *MUIC_HotkeyString = "HotkeyString.mcc";
inline constexpr const char *MUIC_NBalance = "NBalance.mcc";
inline constexpr const char *MUIC_Urltext = "Urltext.mcc";
inline constexpr const char *MUIC_NList = "NList.mcc";
inline constexpr const char *MUIC_NListview = "NListview.mcc";
inline constexpr const char *MUIC_NListtree = "NListtree.mcc";
inline constexpr const char *MUIC_Crawling = "Crawling.mcc";

// Urltext: the link (kept as given) and the text shown for it (the link when none).
inline constexpr IPTR MUIA_Urltext_Url = 0xFEC900D0;
inline constexpr IPTR MUIA_Urltext_Text = 0x8F420C01;

// BetterString: a string with a few editing actions that a context menu can call.
inline constexpr IPTR MUIA_BetterString_SelectSize = 0xAD001001; // ..G LONG: bytes marked (0: none)
inline constexpr IPTR MUIA_BetterString_NoInput = 0xAD001007;    // I.. BOOL: shown, not typed into
inline constexpr IPTR MUIM_BetterString_DoAction = 0xAD000007;   // action: TRUE when it was done
inline constexpr IPTR MUIV_BetterString_DoAction_Cut = 1;
inline constexpr IPTR MUIV_BetterString_DoAction_Copy = 2;
inline constexpr IPTR MUIV_BetterString_DoAction_Paste = 3;
inline constexpr IPTR MUIV_BetterString_DoAction_SelectAll = 4;
inline constexpr IPTR MUIV_BetterString_DoAction_Undo = 6;
inline constexpr IPTR MUIV_BetterString_DoAction_Redo = 7;
struct MUIP_BetterString_DoAction {
    IPTR MethodID;
    IPTR action;
};

// Makes the eleven classes and adds them under their names (once).
void mccRegisterClasses();
// The class of that name made here, or null.
IClass *mccClass(const char *name);
