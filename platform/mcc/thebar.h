// The button bar classes. TheBar is a group of buttons made from button records; TheButton
// is one button: a picture, a label or both, plain, toggle or immediate, or a separator.
// Both may be subclassed: a record names the class its button is made with.
#pragma once

#include "intuition/classes.h"

#include <vector>

// One button as a bar takes it. Before a table is localised, text and help may hold catalog
// numbers; the bar reads them as strings. An array ends with a record whose image is
// MUIV_TheBar_End.
struct MUIS_TheBar_Button {
    IPTR image;       // picture index (LONG); MUIV_TheBar_ImageSpacer makes a separator
    IPTR id;          // names the button from then on (LONG)
    IPTR text;        // STRPTR label, not copied
    IPTR help;        // STRPTR bubble help, not copied
    IPTR flags;       // MUIV_TheBar_ButtonFlag_ bits
    IPTR exclude;     // bit n set: selecting this button deselects the button of ID n
    IPTR buttonClass; // IClass * the button is made with; 0 for TheButton itself
    IPTR object;      // Object *: the button, written by the bar
};

inline constexpr LONG MUIV_TheBar_End = -1;
inline constexpr LONG MUIV_TheBar_ImageSpacer = -4;

inline constexpr ULONG MUIV_TheBar_ButtonFlag_NoClick = 1;
inline constexpr ULONG MUIV_TheBar_ButtonFlag_Immediate = 2;
inline constexpr ULONG MUIV_TheBar_ButtonFlag_Toggle = 4;
inline constexpr ULONG MUIV_TheBar_ButtonFlag_Disabled = 8;
inline constexpr ULONG MUIV_TheBar_ButtonFlag_Selected = 16;

inline constexpr LONG MUIV_TheBar_ViewMode_ImagesAndText = 0;
inline constexpr LONG MUIV_TheBar_ViewMode_Images = 1;
inline constexpr LONG MUIV_TheBar_ViewMode_Text = 2;

inline constexpr LONG MUIV_TheBar_LabelPos_Bottom = 0;
inline constexpr LONG MUIV_TheBar_LabelPos_Top = 1;
inline constexpr LONG MUIV_TheBar_LabelPos_Right = 2;
inline constexpr LONG MUIV_TheBar_LabelPos_Left = 3;

// ---- TheBar attributes ----
// Any other creation value is accepted and changes nothing (spacing and frame variants).
inline constexpr IPTR MUIA_TheBar_Buttons = 0x8F421801;    // I.. MUIS_TheBar_Button *, image -1 ends
inline constexpr IPTR MUIA_TheBar_DisPics = 0x8F421802;    // I.. CONST_STRPTR *, null-ended: ghosted pictures
inline constexpr IPTR MUIA_TheBar_StripRows = 0x8F421803;  // I.. LONG, default 1
inline constexpr IPTR MUIA_TheBar_MinVer = 0xF76B0236;     // I.. LONG: creation fails for a newer version
inline constexpr IPTR MUIA_TheBar_Pics = 0xF76B0239;       // I.. CONST_STRPTR *, null-ended, by image index
inline constexpr IPTR MUIA_TheBar_PicsDrawer = 0xF76B023A; // I.. STRPTR: the drawer of pictures and strips
inline constexpr IPTR MUIA_TheBar_ViewMode = 0xF76B023B;   // ISG LONG MUIV_TheBar_ViewMode_
inline constexpr IPTR MUIA_TheBar_Borderless = 0xF76B023C; // ISG BOOL: buttons without frames
inline constexpr IPTR MUIA_TheBar_Sunny = 0xF76B023E; // ISG BOOL: pictures grey until the pointer is over
inline constexpr IPTR MUIA_TheBar_SpacerIndex = 0xF76B0240; // I.. LONG: the picture separators show
inline constexpr IPTR MUIA_TheBar_Strip = 0xF76B0241;       // I.. STRPTR: strip of the normal pictures
inline constexpr IPTR MUIA_TheBar_LabelPos = 0xF76B0245;    // ISG LONG MUIV_TheBar_LabelPos_
inline constexpr IPTR MUIA_TheBar_SelPics = 0xF76B0255;     // I.. CONST_STRPTR *: selected pictures
inline constexpr IPTR MUIA_TheBar_SelStrip = 0xF76B0257;    // I.. STRPTR: strip of the selected pictures
inline constexpr IPTR MUIA_TheBar_DisStrip = 0xF76B0258;    // I.. STRPTR: strip of the ghosted pictures
inline constexpr IPTR MUIA_TheBar_StripCols = 0xF76B025C;   // I.. LONG: pictures in a strip row

// ---- TheBar methods ----
inline constexpr IPTR MUIM_TheBar_AddButton = 0xF76B022F;       // MUIS_TheBar_Button *: appends; TRUE
inline constexpr IPTR MUIM_TheBar_GetObject = 0xF76B0231;       // ID: the button or null
inline constexpr IPTR MUIM_TheBar_SetAttr = 0xF76B0233;         // ID, attr, value: TRUE when the ID is on
inline constexpr IPTR MUIM_TheBar_Sort = 0xF76B0236;            // IDs ended by -1: these first, in order
inline constexpr IPTR MUIM_TheBar_Remove = 0xF76B0237;          // ID: disposes of that button; TRUE
inline constexpr IPTR MUIM_TheBar_NoNotifySetAttr = 0x8F421820; // as SetAttr, notifying nobody

// SetAttr's attributes; any other attribute is set on the button as it is.
inline constexpr IPTR MUIV_TheBar_Attr_Disabled = 0xF76B022E;
inline constexpr IPTR MUIV_TheBar_Attr_Selected = 0xF76B022F;

struct MUIP_TheBar_AddButton {
    IPTR MethodID;
    MUIS_TheBar_Button *button;
};
struct MUIP_TheBar_GetObject {
    IPTR MethodID;
    IPTR ID;
};
struct MUIP_TheBar_Remove {
    IPTR MethodID;
    IPTR ID;
};
struct MUIP_TheBar_SetAttr {
    IPTR MethodID;
    IPTR ID;
    IPTR attr;
    IPTR value;
};
struct MUIP_TheBar_Sort {
    IPTR MethodID;
    IPTR ID[1]; // as many as given, then -1
};

// ---- TheButton attributes (the bar passes them at creation) ----
inline constexpr IPTR MUIA_TheButton_TheBar = 0xF76B01CC;     // I.G Object *: the bar the button is on
inline constexpr IPTR MUIA_TheButton_Label = 0xF76B01CE;      // ISG STRPTR, not copied
inline constexpr IPTR MUIA_TheButton_NoClick = 0xF76B01D5;    // I.G BOOL: shown, never pressed
inline constexpr IPTR MUIA_TheButton_Toggle = 0xF76B01D6;     // I.G BOOL: a click flips MUIA_Selected
inline constexpr IPTR MUIA_TheButton_Immediate = 0xF76B01D7;  // I.G BOOL: a press selects at once
inline constexpr IPTR MUIA_TheButton_ID = 0xF76B01EB;         // I.G LONG
inline constexpr IPTR MUIA_TheButton_ViewMode = 0x8F421901;   // ISG LONG MUIV_TheBar_ViewMode_
inline constexpr IPTR MUIA_TheButton_Borderless = 0x8F421902; // ISG BOOL
inline constexpr IPTR MUIA_TheButton_Sunny = 0x8F421903;      // ISG BOOL
inline constexpr IPTR MUIA_TheButton_LabelPos = 0x8F421904;   // ISG LONG MUIV_TheBar_LabelPos_
inline constexpr IPTR MUIA_TheButton_Spacer = 0x8F421905;     // I.G BOOL: a separator
inline constexpr IPTR MUIA_TheButton_Pictures = 0x8F421906;   // I.. the bar's pictures for it (internal)
inline constexpr IPTR MUIA_TheButton_Exclude = 0x8F421907;    // I.G ULONG exclusion mask
inline constexpr IPTR MUIA_TheButton_Horiz = 0x8F421908;      // I.. BOOL: the bar runs across (default)

// The classes, made and added under their names ("TheBar.mcc", "TheButton.mcc") on first use.
IClass *TheBarClass();
IClass *TheButtonClass();

// A picture a button holds, as 0xAARRGGBB pixels row by row (empty when it has none).
struct TheButtonPicture {
    LONG width = 0;
    LONG height = 0;
    std::vector<ULONG> argb;
};
inline constexpr LONG TheButton_Normal = 0;
inline constexpr LONG TheButton_SelectedPic = 1;
inline constexpr LONG TheButton_Ghosted = 2;
// False when obj is no TheButton.
bool theButtonPicture(Object *button, LONG which, TheButtonPicture *out);
