// The Area class: every visible MUI object. Each has a Qt widget that calls back into the
// object for set-up, showing, sizes, drawing, context menus, input events and drag and drop.
#pragma once

#include "intuition/intuition.h"
#include "mui/notify.h"

#include <vector>

class QWidget;
struct Screen;
struct Region;

// ---- methods ----
inline constexpr IPTR MUIM_AskMinMax = 0x8F420301;         // MUI_MinMax *
inline constexpr IPTR MUIM_Cleanup = 0x8F420302;           //
inline constexpr IPTR MUIM_ContextMenuBuild = 0x8F420303;  // LONG mx, LONG my: returns the menu strip
inline constexpr IPTR MUIM_ContextMenuChoice = 0x8F420304; // Object *item
inline constexpr IPTR MUIM_Draw = 0x8F420305;              // ULONG flags, then the box
inline constexpr IPTR MUIM_DragBegin = 0x8F420306;         // Object *dragged
inline constexpr IPTR MUIM_DragDrop = 0x8F420307;          // Object *dragged, LONG x, LONG y
inline constexpr IPTR MUIM_DragFinish = 0x8F420308;        // Object *dragged
inline constexpr IPTR MUIM_DragQuery = 0x8F420309;         // Object *dragged
inline constexpr IPTR MUIM_DragReport = 0x8F42030A;        // Object *dragged, LONG x, LONG y, LONG update
inline constexpr IPTR MUIM_HandleEvent = 0x8F42030B;       // IntuiMessage *, LONG muikey
inline constexpr IPTR MUIM_Hide = 0x8F42030C;              //
inline constexpr IPTR MUIM_Setup = 0x8F42030D;             // MUI_RenderInfo *
inline constexpr IPTR MUIM_Show = 0x8F42030E;              //
// LONG x, LONG y (in the window), CONST_STRPTR text, ULONG flags: a bubble handle or NULL.
inline constexpr IPTR MUIM_CreateBubble = 0x8F42030F;
inline constexpr IPTR MUIM_DeleteBubble = 0x8F420310; // APTR bubble (NULL does nothing)

// ---- attributes ----
inline constexpr IPTR MUIA_Background = 0x8F420320;    // IS. an image description or MUII_ number
inline constexpr IPTR MUIA_ContextMenu = 0x8F420321;   // ISG Object * (menu strip) or any non-zero value
inline constexpr IPTR MUIA_ControlChar = 0x8F420322;   // ISG char: the key that presses the object
inline constexpr IPTR MUIA_CycleChain = 0x8F420323;    // ISG BOOL: reachable with Tab
inline constexpr IPTR MUIA_Disabled = 0x8F420324;      // ISG BOOL
inline constexpr IPTR MUIA_Draggable = 0x8F420325;     // ISG BOOL
inline constexpr IPTR MUIA_Dropable = 0x8F420326;      // ISG BOOL
inline constexpr IPTR MUIA_FixHeight = 0x8F420327;     // I.. LONG
inline constexpr IPTR MUIA_FixHeightTxt = 0x8F420328;  // I.. STRPTR
inline constexpr IPTR MUIA_FixWidth = 0x8F420329;      // I.. LONG
inline constexpr IPTR MUIA_FixWidthTxt = 0x8F42032A;   // IS. STRPTR
inline constexpr IPTR MUIA_Font = 0x8F42032B;          // ISG MUIV_Font_ value or TextFont *
inline constexpr IPTR MUIA_Frame = 0x8F42032C;         // I.. MUIV_Frame_ value
inline constexpr IPTR MUIA_FrameTitle = 0x8F42032D;    // I.. STRPTR
inline constexpr IPTR MUIA_Height = 0x8F42032E;        // ..G
inline constexpr IPTR MUIA_HorizWeight = 0x8F42032F;   // ISG LONG, default 100
inline constexpr IPTR MUIA_InnerBottom = 0x8F420330;   // I.G LONG
inline constexpr IPTR MUIA_InnerLeft = 0x8F420331;     // I.G LONG
inline constexpr IPTR MUIA_InnerRight = 0x8F420332;    // I.G LONG
inline constexpr IPTR MUIA_InnerTop = 0x8F420333;      // I.G LONG
inline constexpr IPTR MUIA_InputMode = 0x8F420334;     // I.. MUIV_InputMode_ value
inline constexpr IPTR MUIA_Left = 0x8F420335;          // ..G window coordinates
inline constexpr IPTR MUIA_Pressed = 0x8F420336;       // ..G BOOL: TRUE on press, FALSE on release inside
inline constexpr IPTR MUIA_Selected = 0x8F420337;      // ISG BOOL
inline constexpr IPTR MUIA_ShowMe = 0x8F420338;        // ISG BOOL, default TRUE
inline constexpr IPTR MUIA_Timer = 0x8F420339;         // ..G LONG: counts while a RelVerify object is held
inline constexpr IPTR MUIA_Top = 0x8F42033A;           // ..G window coordinates
inline constexpr IPTR MUIA_VertWeight = 0x8F42033B;    // ISG LONG, default 100
inline constexpr IPTR MUIA_Weight = 0x8F42033C;        // I.. both weights
inline constexpr IPTR MUIA_Width = 0x8F42033D;         // ..G
inline constexpr IPTR MUIA_Window = 0x8F42033E;        // ..G Window * of the window the object is in
inline constexpr IPTR MUIA_BackgroundPen = 0x8F42033F; // IS. accepted
inline constexpr IPTR MUIA_ShortHelp = 0x80428FE3;     // ISG STRPTR: tooltip

// ---- values ----
inline constexpr LONG MUIV_Frame_None = 0;
inline constexpr LONG MUIV_Frame_Button = 1;
inline constexpr LONG MUIV_Frame_ImageButton = 2;
inline constexpr LONG MUIV_Frame_Text = 3;
inline constexpr LONG MUIV_Frame_String = 4;
inline constexpr LONG MUIV_Frame_ReadList = 5;
inline constexpr LONG MUIV_Frame_InputList = 6;
inline constexpr LONG MUIV_Frame_Prop = 7;
inline constexpr LONG MUIV_Frame_Gauge = 8;
inline constexpr LONG MUIV_Frame_Group = 9;
inline constexpr LONG MUIV_Frame_PopUp = 10;
inline constexpr LONG MUIV_Frame_Virtual = 11;
inline constexpr LONG MUIV_Frame_Slider = 12;

inline constexpr LONG MUIV_InputMode_None = 0;
inline constexpr LONG MUIV_InputMode_RelVerify = 1;
inline constexpr LONG MUIV_InputMode_Immediate = 2;
inline constexpr LONG MUIV_InputMode_Toggle = 3;

inline constexpr LONG MUIV_Font_Inherit = 0;
inline constexpr LONG MUIV_Font_Normal = -1;
inline constexpr LONG MUIV_Font_List = -2;
inline constexpr LONG MUIV_Font_Tiny = -3;
inline constexpr LONG MUIV_Font_Fixed = -4;
inline constexpr LONG MUIV_Font_Title = -5;
inline constexpr LONG MUIV_Font_Big = -6;
inline constexpr LONG MUIV_Font_Button = -7;

// Backgrounds (accepted; the ones with a meaning here are drawn with the palette).
inline constexpr LONG MUII_WindowBack = 0;
inline constexpr LONG MUII_RequesterBack = 1;
inline constexpr LONG MUII_ButtonBack = 2;
inline constexpr LONG MUII_ListBack = 3;
inline constexpr LONG MUII_TextBack = 4;
inline constexpr LONG MUII_PropBack = 5;
inline constexpr LONG MUII_PopUp = 18;
inline constexpr LONG MUII_GroupBack = 24;
inline constexpr LONG MUII_TapePlay = 30;
inline constexpr LONG MUII_TapePlayBack = 31;
inline constexpr LONG MUII_BACKGROUND = 128;
inline constexpr LONG MUII_SHADOW = 129;
inline constexpr LONG MUII_SHINE = 130;
inline constexpr LONG MUII_FILL = 131;

inline constexpr LONG MUIV_DragQuery_Refuse = 0;
inline constexpr LONG MUIV_DragQuery_Accept = 1;
inline constexpr LONG MUIV_DragReport_Abort = 0;
inline constexpr LONG MUIV_DragReport_Continue = 1;
inline constexpr LONG MUIV_DragReport_Lock = 2;
inline constexpr LONG MUIV_DragReport_Refresh = 3;

inline constexpr WORD MUI_MAXMAX = 10000;

struct MUI_MinMax {
    WORD MinWidth = 0;
    WORD MinHeight = 0;
    WORD MaxWidth = MUI_MAXMAX;
    WORD MaxHeight = MUI_MAXMAX;
    WORD DefWidth = 0;
    WORD DefHeight = 0;
};

struct MUI_RenderInfo {
    Object *mri_WindowObject = nullptr;
    Screen *mri_Screen = nullptr;
    Window *mri_Window = nullptr;
};

// ---- messages ----
struct MUIP_AskMinMax {
    IPTR MethodID;
    MUI_MinMax *MinMaxInfo; // on return from the superclass: the full sizes, which a subclass may change
};
struct MUIP_Setup {
    IPTR MethodID;
    MUI_RenderInfo *RenderInfo;
};
inline constexpr ULONG MADF_DRAWOBJECT = 1 << 0;
inline constexpr ULONG MADF_DRAWUPDATE = 1 << 1;
struct MUIP_Draw {
    IPTR MethodID;
    ULONG flags;
    LONG left, top, width, height; // the object's box in window coordinates
};
struct MUIP_HandleEvent {
    IPTR MethodID;
    IntuiMessage *imsg;
    LONG muikey;
};
struct MUIP_ContextMenuBuild {
    IPTR MethodID;
    SIPTR mx, my; // one message word each
};
struct MUIP_CreateBubble {
    IPTR MethodID;
    SIPTR x, y; // one message word each
    CONST_STRPTR text;
    IPTR flags;
};
struct MUIP_DeleteBubble {
    IPTR MethodID;
    APTR bubble;
};
struct MUIP_ContextMenuChoice {
    IPTR MethodID;
    Object *item;
};
struct MUIP_DragQuery {
    IPTR MethodID;
    Object *obj;
};
struct MUIP_DragBegin {
    IPTR MethodID;
    Object *obj;
};
struct MUIP_DragFinish {
    IPTR MethodID;
    Object *obj;
};
struct MUIP_DragReport {
    IPTR MethodID;
    Object *obj;
    SIPTR x, y;  // one message word each
    IPTR update; // FALSE, then TRUE when asked again after a refresh
};
struct MUIP_DragDrop {
    IPTR MethodID;
    Object *obj;
    SIPTR x, y; // one message word each
};

inline constexpr LONG MUIKEY_NONE = -1;
inline constexpr LONG MUIKEY_PRESS = 0;
inline constexpr ULONG MUI_EventHandlerRC_Eat = 1 << 0;

inline constexpr const char *MUIC_Area = "Area.mui";
IClass *AreaClass();

// The rast port of the object's window (null while it is not in an open window).
RastPort *_rp(Object *obj);
// Draws the object anew (MADF_DRAWOBJECT): what was drawn over its box goes.
void MUI_Redraw(Object *obj, ULONG flags);
// The same, only inside the region (the system's clip region around a redraw).
void muiRedrawClipped(Object *obj, ULONG flags, const Region *clip);

// ---- for the platform's own classes ----

// The object's widget (null for objects that are not areas).
// Bubbles: a small frameless text shown at a place of an object's window until deleted.
APTR muiCreateBubble(Object *obj, LONG x, LONG y, CONST_STRPTR text);
void muiDeleteBubble(APTR bubble);

QWidget *muiWidget(Object *obj);
// The area object a widget belongs to: the nearest area widget at or above it.
Object *muiObjectOfWidget(QWidget *widget);
// Puts a widget inside the area's frame (a label, a line edit, a view); the area owns it.
void muiAreaSetContent(Object *obj, QWidget *content);
QWidget *muiAreaContent(Object *obj);
// The sizes the object asks for now (MUIM_AskMinMax, cached until the next relayout).
MUI_MinMax muiMinMax(Object *obj);
// The object's size needs may have changed: forget cached sizes here and above. They count from
// the next layout (ExitChange, opening, resizing), as texts that change do not relayout a window.
void muiAreaInvalidate(Object *obj);

// The height in pixels of the object's font (its line height), as text in it is laid out.
LONG muiFontHeight(Object *obj);

// The members of a group (empty for other areas), in order.
const std::vector<Object *> &muiMembers(Object *obj);
// Marks an area as a group (its widget is laid out by the group; Disabled goes to members).
void muiAreaMarkGroup(Object *obj);
bool muiAreaIsGroup(Object *obj);
// Set up and shown state, as the method bridge last left them.
bool muiIsSetup(Object *obj);
bool muiIsShown(Object *obj);
// Whether the object takes part in the layout (ShowMe, page mode).
bool muiAreaVisible(Object *obj);

// The tree walks of the bridge (parents first for set-up and showing, children first for
// hiding and clean-up). Objects already in the wanted state are left alone, except that Show
// is sent again after every relayout.
bool muiSetupTree(Object *obj, MUI_RenderInfo *ri);
void muiCleanupTree(Object *obj);
void muiShowTree(Object *obj);
void muiHideTree(Object *obj);
// Records the family (parent, window, application) of a whole subtree.
void muiSetFamilyTree(Object *obj, Object *parent, Object *window, Object *app);

// Called by a group when a member leaves it for good (the member's widget is detached).
void muiAreaDetach(Object *obj);

// Who shows context menus once menu strips exist: returns the chosen item or null.
using ContextMenuPopup = Object *(*)(Object *menustrip, Object *owner, LONG screenX, LONG screenY);
void muiSetContextMenuPopup(ContextMenuPopup popup);
