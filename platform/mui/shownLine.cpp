/*
 * Turns a display text with MUI codes into styled runs on a single line, and measures and draws
 * that line inside an item view's cell. muiShownLine builds the runs once; measuring and painting
 * then go through muiRunFont for each run, so that alignment and drawing agree. Two helpers set up
 * a list's view and move its one selection.
 */
#include "mui/shownLine_p.h"

#include "mui/area_p.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QItemSelectionModel>
#include <QPainter>
#include <QStyleOptionViewItem>

#include <algorithm>

MuiShownLine muiShownLine(std::string_view display)
{
    MuiShownLine line;
    const std::vector<MuiTextLine> lines = muiParseTextCodes(display);
    // The parser returns at least one line, so front() is valid even for an empty text. The first
    // line's alignment serves for all of them.
    line.align = lines.front().align;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) {
            // The blank is a run of its own without styles, so `plain` stays equal to the runs put
            // together: "a" and "b" on two lines become "a b" in three runs.
            line.runs.push_back(MuiShownRun{" "});
            line.plain += ' ';
        }
        for (const MuiTextRun &r : lines[i].runs) {
            MuiShownRun run{muiVisibleControls(muiTextToQString(r.text)), r.bold, r.italic, r.underline};
            line.plain += run.text;
            line.runs.push_back(std::move(run));
        }
    }
    return line;
}

QFont muiRunFont(QFont f, const MuiShownRun &run)
{
    f.setBold(run.bold);
    f.setItalic(run.italic);
    f.setUnderline(run.underline);
    return f;
}

int muiRunsWidth(const MuiShownLine &line, const QFont &base)
{
    int w = 0;
    for (const MuiShownRun &r : line.runs)
        w += QFontMetrics(muiRunFont(base, r)).horizontalAdvance(r.text);
    return w;
}

void muiPaintShownLine(QPainter *p, QStyleOptionViewItem o, const QFont &font, const MuiShownLine *line,
                       int pad)
{
    // With the text emptied, the style draws just the background, selection and decoration of the
    // cell.
    o.text.clear();
    const QWidget *w = o.widget;
    QStyle *style = w ? w->style() : nullptr;
    if (!style)
        return;
    style->drawControl(QStyle::CE_ItemViewItem, &o, p, w);
    if (!line)
        return;
    const QRect r = style->subElementRect(QStyle::SE_ItemViewItemText, &o, w).adjusted(pad, 0, -pad, 0);
    int x = r.left();
    if (line->align != MuiAlign::Left) {
        const int width = muiRunsWidth(*line, font);
        // A line wider than the cell starts at the left edge, so its beginning stays visible. In
        // 100 pixels a line of 60 moves by 20 when centred and by 40 when right aligned; one of
        // 130 does not move.
        x += std::max(0, line->align == MuiAlign::Center ? (r.width() - width) / 2 : r.width() - width);
    }
    const QFontMetrics fm(font);
    // One baseline from the base font serves all runs, so bold and italic pieces stand level.
    const int baseline = r.top() + (r.height() - fm.height()) / 2 + fm.ascent();
    p->save();
    p->setPen(o.palette.color(o.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled,
                              o.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    for (const MuiShownRun &run : line->runs) {
        const QFont f = muiRunFont(font, run);
        p->setFont(f);
        p->drawText(QPoint(x, baseline), run.text);
        x += QFontMetrics(f).horizontalAdvance(run.text);
    }
    p->restore();
}

void muiSetUpListView(QAbstractItemView *view)
{
    view->setFrameShape(QFrame::NoFrame);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void muiShowChosen(QAbstractItemView *view, const QModelIndex &at)
{
    // The view must have its model already, since the selection model comes with it.
    QItemSelectionModel *sel = view->selectionModel();
    if (at.isValid()) {
        sel->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
        view->scrollTo(at);
    } else {
        // Clearing the selection leaves the current index where it was, so that is reset
        // separately.
        sel->clearSelection();
        sel->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
}
