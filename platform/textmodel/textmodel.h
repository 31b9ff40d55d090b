// The text editor's model: an 8-bit text as lines of bytes, a cursor, a marking, undo and redo,
// search and replace, case mapping, paragraph alignment and visual rows. Plain C++: the view
// over it (Qt) and the MUI class around it live elsewhere, so all of this is tested alone.
//
// Positions are logical: a line index and a byte column, both from 0. Lines hold no LF; the
// text is the lines joined with LF, and a text that ends with LF ends with an empty last line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace textmodel
{

struct Pos {
    std::size_t line = 0;
    std::size_t col = 0;
    friend bool operator==(const Pos &, const Pos &) = default;
    friend auto operator<=>(const Pos &, const Pos &) = default;
};

// A marked range, start before end.
struct Range {
    Pos start;
    Pos end;
};

enum class Flow : std::uint8_t { Left = 0, Center = 1, Right = 2 };

// Search flags, combined.
enum SearchFlags : unsigned {
    SEARCH_FROM_TOP = 1,    // start at the top (or the bottom, backwards)
    SEARCH_FROM_CURSOR = 2, // start at the marking's end (or the cursor); without it, at its start
    SEARCH_CASE = 4,        // case-sensitive
    SEARCH_PATTERN = 8,     // a DOS pattern, matched within one line
    SEARCH_BACKWARDS = 16,
};

// Upper and lower case of every byte of the code set, length-keeping.
struct CaseTable {
    std::array<unsigned char, 256> upper;
    std::array<unsigned char, 256> lower;
    static CaseTable ascii();
};

// What changed, for the object around the model to publish and the view to repaint.
enum Change : unsigned {
    CHANGE_TEXT = 1,      // lines changed (firstLine .. the end of the text may have moved)
    CHANGE_CURSOR = 2,    // cursor line or column
    CHANGE_MARK = 4,      // marking appeared, moved or went
    CHANGE_UNDO = 8,      // undo or redo availability
    CHANGE_MODIFIED = 16, // the changed flag
    CHANGE_FLOW = 32,     // a paragraph's alignment
    CHANGE_ROWS = 64,     // visual rows (wrap width or text)
};
struct ChangeInfo {
    unsigned what = 0;
    std::size_t firstLine = 0; // with CHANGE_TEXT: the first line touched
    // With CHANGE_TEXT and an unchanged line count: the last line touched. npos when lines
    // came or went, so everything from firstLine on may have moved.
    std::size_t lastLine = static_cast<std::size_t>(-1);
};
using Listener = std::function<void(const ChangeInfo &)>;

// Measures a run of bytes for soft wrapping at a pixel width; the view provides it.
using Measure = std::function<int(std::string_view bytes)>;

// Cursor moves of the keyboard. Rows are visual rows; Up, Down and the page moves keep a goal
// column within the row.
enum class Move : std::uint8_t {
    Left,  // a byte back, to the end of the line above at column 0
    Right, // a byte on, to the start of the line below at the line end
    WordLeft,
    WordRight,
    Up,
    Down,
    PageUp, // `page` rows up, clamped to the first row
    PageDown,
    RowStart, // the start of the cursor's visual row
    RowEnd,   // its last place: before a soft break, at a hard one
    TextStart,
    TextEnd,
};
struct MoveRequest {
    Move move = Move::Left;
    std::size_t goal = 0; // goal column in the row, for Up, Down and the page moves
    std::size_t page = 1; // rows a page move goes
    // Without extending, Left and Right first leave a marking at its side.
    bool extend = false;
};

// Sizes where the model changes its ways, settable so small texts reach them.
struct Limits {
    std::size_t mappedBytes = std::size_t(1) << 20; // storage from here on is its own mapping
    std::size_t breakCacheLines = 256;              // lines whose row breaks are kept
    std::size_t trimKeep = 4096;                    // the least gap a finished bulk load keeps
    // Debug builds check the whole model after each change up to this many bytes, and the
    // lines around the change beyond.
    std::size_t checkAllBytes = 64 << 10;
};

class TextModel
{
  public:
    TextModel();
    ~TextModel();
    TextModel(const TextModel &) = delete;
    TextModel &operator=(const TextModel &) = delete;

    void setListener(Listener listener);
    void setLimits(const Limits &limits);
    const Limits &limits() const;
    // Every rule the storage, the line index and the rows rely on; returns what is broken, or an
    // empty text. Debug builds run it after each change and abort on a broken rule.
    std::string checkInvariants() const;

    // ---- content ----
    std::size_t lineCount() const; // at least 1
    std::string_view line(std::size_t index) const;
    std::size_t size() const; // bytes of the whole text with its LFs
    // Inserts at the cursor (the cursor ends after the text) or at the end of the text (the
    // cursor stays). One undo step; with sameStep an insert at the cursor joins the step of the
    // insert just before it, so a text handed over in pieces is undone at once.
    void insertText(std::string_view text, bool atCursor, bool sameStep = false);
    std::string exportText() const;
    // The same bytes written to out, which holds size() of them.
    void exportInto(char *out) const;
    // Bytes [from, from + length) of the text, cut at its end, appended to out: a big text can be
    // taken in slices, each costing only its own copy.
    void exportRange(std::size_t from, std::size_t length, std::string &out) const;
    // A number that changes with every change of the text and is never given twice in a
    // process, so a text kept elsewhere can be known to be still the current one.
    std::uint64_t revision() const;
    // The marked text with its lines broken at the export-wrap column (0: unbroken).
    std::string exportBlock() const;
    std::string markedText() const;
    // Empties the text, the marking and the undo history; the changed flag is cleared.
    void clearText();

    // ---- cursor and marking ----
    Pos cursor() const;
    // Moves the cursor (clamped to the text); with extend the marking runs from its anchor (or
    // from the old cursor) to the new place, else the marking goes.
    void setCursor(Pos pos, bool extend = false);
    bool hasMark() const;
    Range mark() const; // valid when hasMark()
    void setMark(Pos anchor, Pos cursor);
    void clearMark();
    void selectAll();
    // Word and line around a position, for double and triple clicks.
    Range wordAt(Pos pos) const;
    Range lineAt(Pos pos) const;
    // Word moves for Ctrl+Left/Right.
    Pos wordLeft(Pos pos) const;
    Pos wordRight(Pos pos) const;

    // ---- editing (each one undo step, typing in a row merged) ----
    void typeChar(unsigned char c); // replaces the marking; TAB follows convertTabs
    void newline();
    void backspace();
    void deleteForward();
    bool deleteMarked();                       // false when nothing is marked
    bool replaceMarked(std::string_view text); // the cursor ends after the new text
    void toUpper(const CaseTable &table);      // the marking, or the character at the cursor
    void toLower(const CaseTable &table);

    // ---- undo ----
    void setUndoLevels(int levels); // 0 switches undo off and empties the history
    int undoLevels() const;
    bool canUndo() const;
    bool canRedo() const;
    bool undo();
    bool redo();

    // While a bulk load runs (text put in chunk after chunk) the storage grows in big steps;
    // at its end the spare room is given back.
    void setBulkLoad(bool on);
    // Room for so many more bytes, so a load of known size grows the storage once.
    void reserve(std::size_t more);
    // An empty model takes over a mapping of `capacity` bytes (a multiple of the page size, freed
    // with munmap) as its storage; the text to come may already lie at its start. Then each
    // insert at the end whose bytes are the storage's next ones takes them where they are: a large
    // file read into the mapping becomes the text without a copy. False, taking nothing, when the
    // model holds text.
    bool adoptStorage(char *mapping, std::size_t capacity);
    // Room for so many more lines in the line index, so a load that knows its line count does not
    // leave the index's outgrown copies behind on the heap.
    void reserveLines(std::size_t more);

    // ---- state ----
    bool hasChanged() const; // differs from the last load or save
    void setChanged(bool changed);
    void setConvertTabs(bool on);
    bool convertTabs() const;
    static constexpr int tabWidth = 8;
    // The code set's case table: case-insensitive search, word bytes. ASCII until set.
    void setCaseTable(const CaseTable &table);
    const CaseTable &caseTable() const;

    // ---- alignment (per paragraph; never written into the text) ----
    Flow flow(std::size_t line) const;
    void setFlow(Flow flow); // the cursor's paragraph, or every line of the marking

    // ---- search ----
    // True when found: the match is marked, the cursor at its end. No hit changes nothing.
    bool search(std::string_view text, unsigned flags);
    // Called now and then while a long search runs (every 256 KB read), so the caller can keep
    // its window painting.
    void setBusyHook(std::function<void()> hook);
    // "GOTOLINE n": the cursor to line n (from 0), clamped; returns the line reached (from 0).
    std::size_t gotoLine(long n);

    // ---- visual rows ----
    // Wrapping never changes the text. Column mode: rows break at `column` bytes (0: off).
    // Width mode: rows break where `measure` exceeds `pixels`. Rows are cached per line and
    // re-broken from an edited line only.
    void setWrapColumn(std::size_t column);
    void setWrapWidth(int pixels, Measure measure);
    std::size_t rowCount() const; // visual rows of the whole text
    std::size_t rowsOfLine(std::size_t line) const;
    std::size_t firstRowOfLine(std::size_t line) const;
    // The row holding a position and the position at a row and byte offset in it.
    std::size_t rowOf(Pos pos) const;
    struct Row {
        std::size_t line;
        std::size_t start; // byte column where the row starts
        std::size_t end;   // one past its last byte
    };
    Row row(std::size_t index) const;
    // Up and Down by visual rows, keeping the goal column in bytes.
    Pos rowUp(Pos pos, std::size_t goalCol) const;
    Pos rowDown(Pos pos, std::size_t goalCol) const;
    // The goal column a row move keeps from a position: its offset in its visual row.
    std::size_t goalColumn(Pos pos) const;
    // Where a keyboard move takes the cursor from where it is now.
    Pos moveTarget(const MoveRequest &request) const;

    // ---- export wrap ----
    void setExportWrap(std::size_t column);
    std::size_t exportWrap() const;

  private:
    struct Impl;
    class Batch;
    std::unique_ptr<Impl> d;
};

// DOS pattern matching of one line (`#?`, `?`, `#x`, `(a|b)`, `~`, `[a-z]`, `'` escapes);
// case-insensitive unless caseSensitive. Returns the first match's start and length in
// `line`, or false. Used by the search with SEARCH_PATTERN.
bool matchPatternInLine(std::string_view pattern, std::string_view line, bool caseSensitive, std::size_t from,
                        bool backwards, std::size_t &start, std::size_t &length);
// The same with the code set's case table for the case-insensitive comparison.
bool matchPatternInLine(std::string_view pattern, std::string_view line, bool caseSensitive, std::size_t from,
                        bool backwards, std::size_t &start, std::size_t &length, const CaseTable &table);

} // namespace textmodel
