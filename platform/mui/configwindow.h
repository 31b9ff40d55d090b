// The "MUI..." settings window and the font table it edits: the normal, the fixed and the
// small font every window uses (MUIV_Font_Fixed is the fixed one, MUIV_Font_Tiny the small one,
// the others are drawn from the normal one). The table lives in ENVARC:MUI/settings.cfg, a
// small text of "Key=Value" lines:
//
//   FontNormal=DejaVu Sans.font/10
//   FontFixed=DejaVu Sans Mono.font/10
//   FontSmall=DejaVu Sans.font/8
//
// A missing key (or an empty value) means the system's own font for that place. Lines of other
// keys, comments and lines we cannot read are kept as they are when the table is saved.
#pragma once

#include "intuition/classes.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

class QFont;

enum class MuiFontSlot { Normal = 0, Fixed = 1, Small = 2 };
inline constexpr std::size_t MuiFontSlots = 3;

// Font sizes are in points.
inline constexpr int MuiFontMinSize = 4;
inline constexpr int MuiFontMaxSize = 127;

struct MuiFontSpec {
    std::string family; // empty: the system's own font
    int size = 0;
    bool operator==(const MuiFontSpec &) const = default;
};

struct MuiFontTable {
    std::array<MuiFontSpec, MuiFontSlots> fonts;
    MuiFontSpec &operator[](MuiFontSlot s) { return fonts[static_cast<std::size_t>(s)]; }
    const MuiFontSpec &operator[](MuiFontSlot s) const { return fonts[static_cast<std::size_t>(s)]; }
    bool operator==(const MuiFontTable &) const = default;
};

// "Family.font/size" (the ".font" is optional); false for anything else, sizes outside
// MuiFontMinSize..MuiFontMaxSize included.
bool muiParseFontSpec(std::string_view text, MuiFontSpec &out);
std::string muiFontSpecText(const MuiFontSpec &spec);

// What a settings file says: the fonts it gives, its lines as they stand (for a later save) and
// one text per line it could not read.
struct MuiSettingsText {
    MuiFontTable fonts;
    std::vector<std::string> lines;
    std::vector<std::string> problems;
};
MuiSettingsText muiParseSettings(std::string_view text);
// The file with the table's fonts: lines of ours replaced in place (or added at the end), every
// other line kept.
std::string muiFormatSettings(const std::vector<std::string> &lines, const MuiFontTable &fonts);

// ENVARC:MUI/settings.cfg, beside the remembered window boxes.
std::string muiSettingsFile();

// The table in force for this run.
const MuiFontTable &muiFontTable();
// Reads the file into the table and applies it. A file that cannot be read, or lines in it that
// cannot, give the system's fonts for what they should have given, with a message on stderr.
void muiLoadFontTable();
// Makes the table the one in force for this run and applies it at once to every open window.
void muiUseFontTable(const MuiFontTable &fonts);
// Uses the table and writes it to the file (a temporary file renamed over the old one). Returns
// 0 or the IoErr number of a failed write, which leaves the old file as it was.
LONG muiSaveFontTable(const MuiFontTable &fonts);
// The font a place of the table stands for now (the system's own where the table says nothing).
QFont muiTableFont(MuiFontSlot slot);

// Opens the settings window of an application (one per application; raised when already open).
bool muiOpenConfigWindow(Object *app);
// Installs the opener and loads the table (when the GUI classes open).
void muiConfigWindowInit();
