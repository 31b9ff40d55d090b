// The print job: a process of its own that draws every text line into a strip and sends it to
// printer.device, with a status window of its own application.
#pragma once

#include "devices/printer.h"
#include "exec/exec.h"
#include "graphics/rastport.h"

inline constexpr LONG PRINT_WRAP_LINES = 20;
inline constexpr LONG PRINT_TEXT_ADAPTED = 21;

inline constexpr LONG PM_START = 2000;
inline constexpr LONG PM_ASK_TURBOPRINT = 2001;
inline constexpr LONG PM_USE_TURBOPRINT = 2002;
inline constexpr LONG PM_NO_TURBOPRINT = 2003;
inline constexpr LONG PM_EMPTY_TEXT = 2004;
inline constexpr LONG PM_DONE = 2005;

inline constexpr CONST_STRPTR PrintProcessName = "QuillaxPrintProcess";

// What the job prints and how. The application fills it when the job starts and frees it when
// the job has ended; the main window's font, pens and colours are copied into it then, so the
// window may close (iconify) while the job runs.
struct PrintStartMsg {
    Message psm_Message;
    STRPTR psm_Text = nullptr;        // the document, LF line ends
    RastPort *psm_RastPort = nullptr; // = &psm_RastPortCopy
    LONG psm_TextMode = PRINT_WRAP_LINES;
    STRPTR psm_Font = nullptr; // "name/size", a copy the message owns; nullptr: the window's font
    LONG psm_Code = PM_START;
    LONG psm_TurboPrint = 0;            // 1 use, 3 ask, anything else do not use
    RastPort psm_RastPortCopy;          // the main window's rast port as it was
    TextFont *psm_WindowFont = nullptr; // opened for the job: its own reference to the window's font
    ColorMap psm_Colours;               // the screen's colours
    ULONG psm_ModeID = 0;               // the screen's display mode
};

// Text adapted to the paper is printed no smaller than lines this many points high.
inline constexpr double PRINT_LEAST_LINE_POINTS = 4;
// The widest strip a bitmap can hold, padded to 16 pixels.
inline constexpr ULONG PRINT_WIDEST_STRIP = 32752;

// The page as the printer's settings make it, in printer dots unless said.
struct PrintGeometry {
    ULONG maxX = 0, maxY = 0;              // printable width and height
    ULONG stripWidth = 0, stripHeight = 0; // pixels: w and h + 2
    LONG destRows = 0;                     // dots high each strip prints
    BYTE error = 0;                        // a printer error the settings make (PDERR_...)
};

// The printable area from the settings; a dimension flag is taken out of prefs for the job.
PrintGeometry printPageGeometry(Preferences &prefs, const PrinterExtendedData &ped);
// The strip of a text mode: wrap lines at 96 pixels an inch, or the widest line as
// StringPixelWidth measures it (one M of margin included) plus an M on the right, no wider than
// lines of PRINT_LEAST_LINE_POINTS allow.
void printStripGeometry(PrintGeometry &g, const PrinterExtendedData &ped, LONG textMode, ULONG fontHeight,
                        ULONG widestLine, ULONG marginM);

// The process's code (NP_Entry).
LONG subPrintProcess();
