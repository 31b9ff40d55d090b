// The editor gadget of a page: the text editor with the document's line ends, chunked loads
// with a progress count, the snippets on the function keys, its context menu and the commands
// on the marked text.
#pragma once

#include "mui/muimaster.h"

#include <string>

// The line ends of a document. Inside the editor every line ends with LF.
inline constexpr LONG EOL_CR = 1000;
inline constexpr LONG EOL_CRLF = 2000;
inline constexpr LONG EOL_LF = 3000;

// Texts handed out (Contents, RawText, MarkedText) are new malloc() copies the caller frees
// with free().
inline constexpr IPTR MUIA_ED_Contents = 0x8000000A;
inline constexpr IPTR MUIA_ED_EOL = 0x8000000C;
inline constexpr IPTR MUIA_ED_RawText = 0x8000000D;
inline constexpr IPTR MUIA_ED_FunctionKeys = 0x8000000E;
inline constexpr IPTR MUIA_ED_InsertText = 0x8000000F;
inline constexpr IPTR MUIA_ED_MarkedText = 0x80000010;
inline constexpr IPTR MUIA_ED_GaugeMax = 0x80000011;
inline constexpr IPTR MUIA_ED_GaugeCurrent = 0x80000012;
// ..G BOOL: the text the last load took mixed kinds of line ends (they were made uniform).
inline constexpr IPTR MUIA_ED_MixedEOL = 0x80000013;
// S: loads like MUIA_ED_Contents the NUL-ended text at the start of an AllocVec block, which the
// editor takes over (the caller neither uses nor frees it afterwards): a large document loaded
// into an empty editor keeps its bytes where they were read, never copied nor held twice.
inline constexpr IPTR MUIA_ED_ContentsVec = 0x80000014;

inline constexpr IPTR MUIM_ED_ClipboardPI = 0x80000032;
inline constexpr IPTR MUIM_ED_WrapMarkedToN = 0x80000033;
inline constexpr IPTR MUIM_ED_UnwrapMarkedT = 0x80000034;
inline constexpr IPTR MUIM_ED_FindMarked = 0x80000035;
inline constexpr IPTR MUIM_ED_ClearText = 0x80000036;
inline constexpr IPTR MUIM_ED_Search = 0x80000037;
inline constexpr IPTR MUIM_ED_Replace = 0x80000038;
// The whole text with the document's line ends, as Contents gives it, and its length in bytes:
// the text may hold any byte, so its length is never taken from a NUL.
inline constexpr IPTR MUIM_ED_ExportContents = 0x80000039;

// Message records: one IPTR word per argument, as DoMethod packs them.
struct MUIP_ED_ClipboardPI {
    IPTR MethodID;
    IPTR command; // CONST_STRPTR
};
struct MUIP_ED_WrapMarkedToN {
    IPTR MethodID;
    IPTR column; // LONG
};
struct MUIP_ED_Search {
    IPTR MethodID;
    IPTR text;  // CONST_STRPTR
    IPTR flags; // ULONG
};
struct MUIP_ED_Replace {
    IPTR MethodID;
    IPTR text;  // CONST_STRPTR
    IPTR flags; // ULONG
};
struct MUIP_ED_ExportContents {
    IPTR MethodID;
    IPTR length; // ULONG *: receives the length in bytes
};

// The size of one chunk handed to the text editor during a load.
inline constexpr LONG ED_CHUNK = 27075;

MUI_CustomClass *initEDClass();

// The line ends of a whole text: the first CR decides (followed by LF: CR+LF, else CR); no CR
// gives LF.
LONG detectLineEnds(const char *text, size_t length);
// The text with LF line ends: every CR LF becomes LF, then every other CR becomes LF, so no
// line break is lost or doubled whatever the mix. *mixed (when given) tells whether the text
// held more than one kind of line end (CR LF, CR, LF).
std::string toLineFeeds(const char *text, size_t length, bool *mixed = nullptr);
