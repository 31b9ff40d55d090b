// clipboard.device: unit 0 is the system clipboard, seen as IFF. Text on the system clipboard
// reads as a FORM FTXT with one CHRS chunk (anything else reads as an empty clip); a FORM FTXT
// written and then updated (CMD_UPDATE) becomes the clipboard's text. With no GUI application
// the clipboard is empty and cannot be written.
#pragma once

#include "exec/io.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct IFFHandle;

inline constexpr CONST_STRPTR CLIPBOARDNAME = "clipboard.device";
inline constexpr ULONG PRIMARY_CLIP = 0;

// CMD_READ: io_Length bytes from io_Offset into io_Data (NULL skips them); a read at offset 0
// takes a fresh look at the clipboard. CMD_WRITE: io_Length bytes at io_Offset; offset 0 with
// io_ClipID 0 starts a new clip. CMD_UPDATE: the written clip goes to the clipboard. The
// device advances io_Offset by io_Actual.
struct IOClipReq : IOStdReq {
    LONG io_ClipID = 0;
};

// Device errors of our own, beside the IOERR_ codes.
inline constexpr BYTE CBERR_NOCLIPBOARD = 1; // no system clipboard to write to
inline constexpr BYTE CBERR_NOTTEXT = 2;     // the written clip holds no FORM FTXT

struct ClipboardHandle {
    IOClipReq *cbh_Req = nullptr;
    MsgPort *cbh_Port = nullptr;
};

// Makes clipboard.device known to OpenDevice; more calls do nothing (OpenClipboard calls it).
void InstallClipboardDevice();

// NULL when the unit cannot be opened.
ClipboardHandle *OpenClipboard(LONG unit);
void CloseClipboard(ClipboardHandle *clip); // NULL is allowed

// An IFF stream over the clipboard handle in iff->iff_Stream. Closing a handle that was
// written updates the clipboard.
void InitIFFasClip(IFFHandle *iff);

// Between the clipboard's text (UTF-8) and the clip's bytes (the 8-bit character set). Latin-1
// by default, '?' for what it cannot hold; the code-set layer installs its own.
struct ClipboardConversion {
    std::string (*toBytes)(std::string_view utf8) = nullptr;
    std::string (*toText)(std::string_view bytes) = nullptr;
};
void SetClipboardConversion(const ClipboardConversion &conversion); // {} restores Latin-1
std::string clipBytesFromText(std::string_view utf8);
std::string clipTextFromBytes(std::string_view bytes);

// A FORM FTXT with one CHRS chunk of the bytes.
std::vector<UBYTE> makeFtxtClip(std::string_view bytes);
// The CHRS bytes of the clip's FORM FTXT chunks, joined; nullopt when it holds no FTXT.
std::optional<std::string> ftxtClipText(std::span<const UBYTE> clip);
