// A line of a list or tree as its display text made it: runs of text in their styles.
#pragma once

#include "mui/text.h"

#include <QFont>
#include <QString>

#include <string_view>
#include <vector>

class QAbstractItemView;
class QModelIndex;
class QPainter;
class QStyleOptionViewItem;

struct MuiShownRun {
    QString text;
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

struct MuiShownLine {
    QString plain;
    MuiAlign align = MuiAlign::Left;
    std::vector<MuiShownRun> runs;
};

// A line of a list is one line: the lines of a display text follow each other, a blank between.
MuiShownLine muiShownLine(std::string_view display);

QFont muiRunFont(QFont f, const MuiShownRun &run);
int muiRunsWidth(const MuiShownLine &line, const QFont &base);

// Draws a line's cell as the style does, without its text, then the line's runs in their styles
// (none where `line` is null). `o` is the view's option as the delegate made it; `pad` is the
// room left and right of the text; the line's own alignment places it.
void muiPaintShownLine(QPainter *p, QStyleOptionViewItem o, const QFont &font, const MuiShownLine *line,
                       int pad);

// The view shows `at` as its one chosen line, or none where `at` is not valid.
void muiShowChosen(QAbstractItemView *view, const QModelIndex &at);
// A list's view as the lists look and act: no frame, one chosen line, nothing edited in place.
void muiSetUpListView(QAbstractItemView *view);
