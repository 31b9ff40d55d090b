// The Text class, and the MUI text codes it understands.
#pragma once

#include "mui/area.h"

#include <string>
#include <string_view>
#include <vector>

class QString;

// ---- attributes ----
inline constexpr IPTR MUIA_Text_Contents = 0x8F420601; // ISG STRPTR (copied)
inline constexpr IPTR MUIA_Text_HiChar = 0x8F420602;   // ISG char: underlined where it first appears
inline constexpr IPTR MUIA_Text_PreParse = 0x8F420603; // ISG STRPTR: codes put in front of the contents
inline constexpr IPTR MUIA_Text_SetMax = 0x8F420604;   // I.. BOOL, default FALSE: no wider than the text
inline constexpr IPTR MUIA_Text_SetMin = 0x8F420605;   // I.. BOOL, default TRUE: no narrower than the text
inline constexpr IPTR MUIA_Text_SetVMax = 0x8F420606;  // I.. BOOL, default TRUE: no taller than the text

inline constexpr const char *MUIC_Text = "Text.mui";
IClass *TextClass();

// ---- the text codes ----
// ESC b bold, ESC i italic, ESC u underline, ESC n plain; ESC l, ESC c, ESC r align the line
// and those after it; ESC - makes the rest of the text literal, codes and line breaks included.
// Every other character is literal (an unknown code stays as written).
enum class MuiAlign { Left, Center, Right };

struct MuiTextRun {
    std::string text;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const MuiTextRun &) const = default;
};

struct MuiTextLine {
    MuiAlign align = MuiAlign::Left;
    std::vector<MuiTextRun> runs; // empty for an empty line
    bool operator==(const MuiTextLine &) const = default;
};

std::vector<MuiTextLine> muiParseTextCodes(std::string_view text);
// The text without its codes (lines joined with '\n').
std::string muiStripTextCodes(std::string_view text);

// How bytes become display text: labels that are valid UTF-8 show as UTF-8, others go through
// the code set (Latin-1 until the locale layer installs its decoder).
// Whether a label shows as UTF-8: valid UTF-8 with a byte of 0x80 or more.
bool muiLabelIsUtf8(std::string_view bytes);
using TextDecoder = QString (*)(std::string_view bytes);
void muiSetTextDecoder(TextDecoder decode);
QString muiTextToQString(std::string_view bytes);
// A window title as it stands: Qt would take "[*]" for its modified-mark placeholder.
QString muiLiteralWindowTitle(const QString &title);
// Through the code set only (document text in string gadgets).
QString muiCodesetToQString(std::string_view bytes);
using TextEncoder = std::string (*)(const QString &text);
void muiSetTextEncoder(TextEncoder encode);
std::string muiQStringToCodeset(const QString &text);
// Rich text (HTML) for a label showing the codes; hiChar underlines its first appearance.
QString muiTextToHtml(std::string_view text, char hiChar = 0);
