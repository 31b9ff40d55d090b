// The Window class: a top-level window holding one root object.
#pragma once

#include "exec/exec.h"
#include "mui/area.h"

#include <string>
#include <vector>

// ---- attributes ----
inline constexpr IPTR MUIA_Window_Activate = 0x8F420401; // ISG BOOL: notified TRUE when the user activates it
inline constexpr IPTR MUIA_Window_ActiveObject = 0x8F420402; // .SG Object *
inline constexpr IPTR MUIA_Window_AppWindow = 0x8F420403;    // I.. BOOL: takes desktop file drops
inline constexpr IPTR MUIA_Window_Borderless = 0x8F420404;   // I.. BOOL: frameless
inline constexpr IPTR MUIA_Window_CloseGadget = 0x8F420405;  // I.. BOOL, default TRUE
inline constexpr IPTR MUIA_Window_CloseRequest = 0x8F420406; // ..G BOOL: set TRUE by the close button
inline constexpr IPTR MUIA_Window_DefaultObject =
    0x8F420407; // ISG Object *: gets the keys when nothing is active
inline constexpr IPTR MUIA_Window_DepthGadget = 0x8F420408; // I.. BOOL
inline constexpr IPTR MUIA_Window_DragBar = 0x8F420409;     // I.. BOOL
inline constexpr IPTR MUIA_Window_Height = 0x8F42040A;      // I.G LONG
inline constexpr IPTR MUIA_Window_ID = 0x8F42040B;          // ISG ULONG: size and place kept across runs
inline constexpr IPTR MUIA_Window_LeftEdge = 0x8F42040C;    // I.G LONG
inline constexpr IPTR MUIA_Window_Menustrip = 0x8F42040D;   // I.G Object * (owned)
inline constexpr IPTR MUIA_Window_Open = 0x8F42040E;        // .SG BOOL
inline constexpr IPTR MUIA_Window_RefWindow = 0x8F42040F;   // IS. Object *: opened over this window
inline constexpr IPTR MUIA_Window_RootObject = 0x8F420410;  // ISG Object * (owned)
inline constexpr IPTR MUIA_Window_ScreenTitle = 0x8F420411; // ISG STRPTR
inline constexpr IPTR MUIA_Window_SizeGadget = 0x8F420412;  // I.. BOOL
inline constexpr IPTR MUIA_Window_Sleep = 0x8F420413;       // .SG BOOL, counted
inline constexpr IPTR MUIA_Window_Title = 0x8F420414;       // ISG STRPTR, shown as it stands
inline constexpr IPTR MUIA_Window_TopEdge = 0x8F420415;     // I.G LONG
inline constexpr IPTR MUIA_Window_UseRightBorderScroller = 0x8F420416;  // I.. BOOL
inline constexpr IPTR MUIA_Window_Width = 0x8F420417;                   // I.G LONG
inline constexpr IPTR MUIA_Window_Window = 0x8F420418;                  // ..G Window *, null while closed
inline constexpr IPTR MUIA_Window_UseBottomBorderScroller = 0x8F420419; // I.. BOOL
inline constexpr IPTR MUIA_Window_UseLeftBorderScroller = 0x8F42041A;   // I.. BOOL
// ..G STRPTR: notified with a notification's key string ("-capslock ctrl t", "f1") when those
// keys are pressed in the window; the value is the very pointer given as the trigger.
inline constexpr IPTR MUIA_Window_InputEvent = 0x8F42041B;
// Window options that are accepted and have no effect here.
inline constexpr IPTR MUIA_Window_Option_E262 = 0x8042E262;
inline constexpr IPTR MUIA_Window_Option_3C55 = 0x80423C55;
inline constexpr IPTR MUIA_Window_Option_324E = 0x8042324E;
inline constexpr IPTR MUIA_Window_Option_2F40 = 0x80422F40;
inline constexpr IPTR MUIA_Window_Option_BC26 = 0x8042BC26;
inline constexpr IPTR MUIA_Window_Option_C05E = 0x8042C05E;

// ---- methods ----
inline constexpr IPTR MUIM_Window_AddEventHandler = 0x8F420440; // MUI_EventHandlerNode *
inline constexpr IPTR MUIM_Window_RemEventHandler = 0x8F420441; // MUI_EventHandlerNode *
inline constexpr IPTR MUIM_Window_ToFront = 0x8F420442;         //
inline constexpr IPTR MUIM_Window_ToBack = 0x8F420443;          //
inline constexpr IPTR MUIM_Window_Setup = 0x8F420444;   // sent when the window opens, before its objects
inline constexpr IPTR MUIM_Window_Cleanup = 0x8F420445; // sent when it closes, after its objects

struct MUI_EventHandlerNode {
    Node ehn_Node;
    BYTE ehn_Reserved = 0;
    BYTE ehn_Priority = 0; // higher first
    UWORD ehn_Flags = 0;
    Object *ehn_Object = nullptr;
    IClass *ehn_Class = nullptr; // when set, MUIM_HandleEvent goes to this class of the object
    ULONG ehn_Events = 0;        // IDCMP_RAWKEY, IDCMP_MOUSEBUTTONS, IDCMP_MOUSEMOVE, IDCMP_MOUSEOBJECT
};

inline constexpr const char *MUIC_Window = "Window.mui";
IClass *WindowClass();

// At an object's setup: a handler for `events`, sent to its class `cl`, added to the window the
// object is in. Returns whether there was a window to add it to.
BOOL muiAddEventHandler(Object *obj, IClass *cl, MUI_EventHandlerNode &handler, ULONG events, BYTE priority);
// At its cleanup: the handler taken out of the window again, where it was added.
void muiRemEventHandler(Object *obj, MUI_EventHandlerNode &handler, BOOL &added);

// ---- for the platform ----

// Iconifies (closes the open windows, remembering them) or brings back what was open.
// While iconified, opening a window only marks it to be opened on return.
void muiWindowSetIconified(Object *win, bool iconified);
// Lays the window out now (sizes asked anew) and sends Show after the layout.
void muiWindowRelayout(Object *win);
// The top-level widget of a window object.
QWidget *muiWindowWidget(Object *win);
// The window object a widget is in (its top-level), or null.
Object *muiWindowOfWidget(QWidget *widget);
// Refreshes the family of every object of the window (after it joined an application).
void muiWindowRefreshFamily(Object *win);
// Delivers an event to the window's handler nodes (priority order, raw keys only to the
// active object's handlers). True when a handler ate it.
bool muiWindowDispatchEvent(Object *win, IntuiMessage *msg);
// The object that gets the keys: the one with the keyboard focus, else the default object.
Object *muiWindowActiveObject(Object *win);
// Drops every reference a window holds to an object that goes away (handler nodes, default and
// reference windows).
void muiWindowForgetObject(Object *obj);
// A box on the desktop (outer place, size).
struct MuiBox {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const MuiBox &) const = default;
};
// The box moved onto the screens (available areas, the primary first) when no screen shows its
// top edge, e.g. kept from a screen that is gone; otherwise the box as it is.
MuiBox muiVisiblePlace(const MuiBox &box, const std::vector<MuiBox> &screens);
// The window manager's frame around a window's inner box.
struct MuiFrame {
    int left = 0, top = 0, right = 0, bottom = 0;
};
// A kept box (the frame's outer place, the inner size) fitted to the screen it lands on: moved
// into view as muiVisiblePlace does, its size cut so that it fits with its frame (never below the
// least size), and the whole window, frame included, put on that screen.
MuiBox muiFitKeptBox(const MuiBox &box, const std::vector<MuiBox> &screens, int minWidth, int minHeight,
                     const MuiFrame &frame = {});
// A first size cut to the primary screen with its frame, but never below the window's least size.
MuiBox muiFitScreen(const MuiBox &box, const std::vector<MuiBox> &screens, int minWidth, int minHeight,
                    const MuiFrame &frame = {});
// The file holding the remembered window boxes (under ENVARC:, i.e. QUILLAX_ENVARC or
// $XDG_CONFIG_HOME/quillax).
std::string muiWindowGeometryFile();
