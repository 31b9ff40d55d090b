// The small built-in classes: Rectangle, Balance, Gauge and String, and the simple button.
#pragma once

#include "mui/text.h"

#include <span>

// ---- Rectangle: space, or a bar ----
inline constexpr IPTR MUIA_Rectangle_HBar = 0x8F420701;     // I.G BOOL: a horizontal line across
inline constexpr IPTR MUIA_Rectangle_VBar = 0x8F420702;     // I.G BOOL: a vertical line
inline constexpr IPTR MUIA_Rectangle_BarTitle = 0x8F420703; // I.G STRPTR: text in a horizontal bar
inline constexpr const char *MUIC_Rectangle = "Rectangle.mui";
IClass *RectangleClass();

// ---- Balance: a divider that moves the weights of its two neighbours ----
inline constexpr IPTR MUIA_Balance_Quiet = 0x8F420801; // I.. BOOL: accepted
inline constexpr const char *MUIC_Balance = "Balance.mui";
IClass *BalanceClass();
// New weights for the two neighbours of a divider moved by `delta` pixels: their sizes change
// by delta within their limits, their weight sum stays, and the weights follow the sizes.
struct BalanceSide {
    int size;
    int min;
    int max;
    LONG weight;
};
std::pair<LONG, LONG> muiBalanceWeights(const BalanceSide &before, const BalanceSide &after, int delta);
// Moves the divider as a drag by delta pixels does (through the neighbours' own OM_SET).
void muiBalanceMove(Object *balance, int delta);

// ---- Gauge ----
inline constexpr IPTR MUIA_Gauge_Current = 0x8F420901;  // ISG LONG
inline constexpr IPTR MUIA_Gauge_Horiz = 0x8F420902;    // I.. BOOL
inline constexpr IPTR MUIA_Gauge_InfoText = 0x8F420903; // ISG STRPTR: %ld is the current value
inline constexpr IPTR MUIA_Gauge_Max = 0x8F420904;      // ISG LONG, default 100
inline constexpr IPTR MUIA_Gauge_Divide = 0x8F420905;   // ISG LONG: the value shown is Current / Divide
inline constexpr const char *MUIC_Gauge = "Gauge.mui";
IClass *GaugeClass();

// ---- String: a line edit ----
inline constexpr IPTR MUIA_String_Accept = 0x8F420A01;      // ISG STRPTR: the only characters taken
inline constexpr IPTR MUIA_String_Acknowledge = 0x8F420A02; // ..G STRPTR: notified on Return
inline constexpr IPTR MUIA_String_Contents = 0x8F420A03;    // ISG STRPTR (copied)
inline constexpr IPTR MUIA_String_Integer = 0x8F420A04;     // ISG ULONG
inline constexpr IPTR MUIA_String_MaxLen = 0x8F420A05;      // I.G LONG: bytes including the end, default 2048
inline constexpr IPTR MUIA_String_Reject = 0x8F420A06;      // ISG STRPTR: characters refused
inline constexpr IPTR MUIA_String_Secret = 0x8F420A07;      // I.G BOOL
inline constexpr IPTR MUIA_String_BufferPos = 0x8F420A08;   // ISG LONG: cursor position
inline constexpr LONG MUI_DefaultStringMaxLen = 2048;
inline constexpr const char *MUIC_String = "String.mui";
IClass *StringClass();

// ---- Image: one of the built-in pictures ----
// I.G LONG: a MUII_ number; MUII_TapePlay and MUII_TapePlayBack are arrows right and left, the
// check mark and the pop pictures are described in mui/gadgets.h, any other number is an empty
// box of the same size.
inline constexpr IPTR MUIA_Image_Spec = 0x8F420F01;
inline constexpr const char *MUIC_Image = "Image.mui";
IClass *ImageClass();

// A text button: centred label, button frame, RelVerify, in the cycle chain; '_' in the label
// marks its key.
Object *muiMakeButton(const char *label);
