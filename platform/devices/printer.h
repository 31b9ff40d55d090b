// printer.device, unit 0: raster dumps of rast ports and a few bytes of text go to a real printer.
//
// The printer is chosen when the device opens: QUILLAX_PRINTER=pdf:FILE prints into a PDF file,
// QUILLAX_PRINTER=queue:NAME into that print queue, and without the variable the system's default
// print queue (CUPS) takes the job. With none of them the open fails. The printer settings the
// program reads (resolution, margins, paper length) come from the queue's page layout, as the
// printer setup dialog leaves it. Each dump is drawn on the page at the running height, scaled to
// its destination size; a form feed (CMD_WRITE of 0x0C) ends the page. The pages wait in a spool
// file until CMD_UPDATE hands the job over (the file written, or the queue's print command run);
// a job closed before that is dropped whole, so a cancelled job prints nothing. The hand-over
// can be aborted (AbortIO) at any time, also while the queue or a FIFO does not answer.
#pragma once

#include "exec/io.h"

#include <optional>
#include <string>
#include <vector>

struct RastPort;
struct ColorMap;

inline constexpr CONST_STRPTR PRINTERNAME = "printer.device";

inline constexpr UWORD PRD_RAWWRITE = CMD_NONSTD;
inline constexpr UWORD PRD_DUMPRPORT = CMD_NONSTD + 2;
inline constexpr UWORD PRD_QUERY = CMD_NONSTD + 3;
// The extended dump of 24-bit rast ports: io_Modes points to a TPExtIODRP.
inline constexpr UWORD PRD_TPEXTDUMPRPORT = PRD_DUMPRPORT | 0x80;

// io_Special of a dump.
inline constexpr UWORD SPECIAL_CENTER = 0x0040;
inline constexpr UWORD SPECIAL_DENSITYMASK = 0x0700;
inline constexpr UWORD SPECIAL_NOFORMFEED = 0x0800;
inline constexpr UWORD SPECIAL_TRUSTME = 0x1000;
inline constexpr UWORD SPECIAL_NOPRINT = 0x2000; // check and compute, print nothing

// io_Error of the printer's own.
inline constexpr BYTE PDERR_NOERR = 0;
inline constexpr BYTE PDERR_CANCEL = 1;
inline constexpr BYTE PDERR_NOTGRAPHICS = 2;
inline constexpr BYTE PDERR_BADDIMENSION = 4;
inline constexpr BYTE PDERR_DIMENSIONOVFLOW = 5;
inline constexpr BYTE PDERR_INTERNALMEMORY = 6;
inline constexpr BYTE PDERR_OUTPUT = 8; // the page could not be written or sent

// The printer settings of the user's printer preferences the device keeps.
inline constexpr UWORD CENTER_IMAGE = 0x0008;
inline constexpr UWORD BOUNDED_DIMENSIONS = 0x0010;
inline constexpr UWORD ABSOLUTE_DIMENSIONS = 0x0020;
inline constexpr UWORD PIXEL_DIMENSIONS = 0x0040;
inline constexpr UWORD MULTIPLY_DIMENSIONS = 0x0080;
struct Preferences {
    UWORD PrintSpacing = 0;    // 0: six lines an inch, else eight
    UWORD PrintLeftMargin = 1; // characters at ten an inch, from 1
    UWORD PrintRightMargin = 80;
    UWORD PaperLength = 66; // lines
    UWORD PrintFlags = 0;
    UWORD PrintMaxWidth = 0; // tenths of an inch, or dots with PIXEL_DIMENSIONS
    UWORD PrintMaxHeight = 0;
    UBYTE PrintDensity = 1; // 1 to 7
};

// The dots between the margins (characters at ten an inch), 0 when they leave no room, and down
// the paper length (lines at six an inch, or eight).
ULONG PrinterLineDots(const Preferences &p, UWORD xDpi);
ULONG PrinterPageDots(const Preferences &p, UWORD yDpi);

inline constexpr ULONG PPCF_NOSTRIP = 0x02;
struct PrinterExtendedData {
    CONST_STRPTR ped_PrinterName = nullptr;
    ULONG ped_MaxXDots = 0;
    ULONG ped_MaxYDots = 0;
    UWORD ped_XDotsInch = 0;
    UWORD ped_YDotsInch = 0;
    ULONG ped_PrinterClass = 0;
};

// The identification word of a printer device that takes the extended dump.
inline constexpr ULONG TPMATCHWORD = 0xF10A57EF;
struct PrinterData {
    Preferences pd_Preferences;
    PrinterExtendedData pd_ExtData;
    ULONG pd_TurboPrintId = TPMATCHWORD;
};
// The open device's data behind a request; nullptr while not open.
PrinterData *PrinterDeviceData(IORequest *req);
// Why the request's job last failed, as the system or the print queue put it (for a request
// that could not be opened, why the calling task's last open failed); empty when nothing was
// said. An open gives up after a few seconds when the print scheduler does not answer, and at
// once when the opening task is told to stop (a break).
std::string PrinterErrorText(IORequest *req);

// A raster dump (also CMD_WRITE and PRD_QUERY, through the IOStdReq fields).
struct IODRPReq : IOStdReq {
    RastPort *io_RastPort = nullptr;
    ColorMap *io_ColorMap = nullptr;
    IPTR io_Modes = 0; // a display mode, or a TPExtIODRP * for the extended dump
    UWORD io_SrcX = 0, io_SrcY = 0, io_SrcWidth = 0, io_SrcHeight = 0;
    LONG io_DestCols = 0, io_DestRows = 0;
    UWORD io_Special = 0;
};

inline constexpr UWORD TPFMT_RGB24 = 0x14;
struct TPExtIODRP {
    UWORD PixAspX = 1;
    UWORD PixAspY = 1;
    UWORD Mode = TPFMT_RGB24;
};

// Makes printer.device known to OpenDevice; more calls do nothing.
void InstallPrinterDevice();

// What the device was asked, in order, for tests: kept only while enabled.
struct PrinterTraceEntry {
    UWORD command = 0;
    UWORD special = 0;
    LONG destCols = 0, destRows = 0;
    UWORD srcWidth = 0, srcHeight = 0;
    LONG y = 0;          // the running height (dots) where a dump went, before it
    LONG page = 0;       // the page it went on, from 1
    UBYTE firstByte = 0; // CMD_WRITE
    BYTE error = 0;
};
void PrinterTraceEnable(bool on);
std::vector<PrinterTraceEntry> PrinterTrace();
void PrinterClearTrace();

// For tests: the work printing took, counted by its kind since the last reset.
struct PrinterWorkCounts {
    ULONG textsLaidOut = 0;       // texts put on the page through the toolkit's text layout
    ULONG bitmapTextsLaidOut = 0; // texts drawn into bitmaps (the strips) through it
    ULONG fontsPrepared = 0;      // fonts made ready for the page (a job prepares each once)
    ULONG pixelConversions = 0;   // whole images converted from one pixel format to another
};
PrinterWorkCounts PrinterWorkCount();
void PrinterResetWorkCount();

// For tests: the n-th dump printed from now on (from 1, across jobs) fails with `error` and
// prints nothing; 0 fails none.
void PrinterFailAt(ULONG n, BYTE error);

// Settings the next opens take instead of the queue's page layout (nullopt: the queue's again).
struct PrinterSettings {
    Preferences prefs;
    UWORD dotsPerInch = 300;
};
void PrinterUseSettings(const std::optional<PrinterSettings> &settings);
// The settings a page layout gives: the printable area in inches at a resolution.
PrinterSettings PrinterSettingsForPage(double printableWidthInch, double printableHeightInch,
                                       UWORD dotsPerInch);

// The printer setup a printer preferences command line opens: the system's printer dialog for
// the queue ("Sys:Prefs/PrinterPS" the page setup). Returns when the user has closed it. The
// dialog answers (its responder question, kind "printer") with where to print, "pdf:FILE" for
// Print to File or "queue:NAME"; the next jobs go there, before QUILLAX_PRINTER.
void RunPrinterPreferences(CONST_STRPTR commandLine);
// For tests: forgets what the setup dialog chose.
void PrinterForgetChoice();
