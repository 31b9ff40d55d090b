/*
 * Implements five classes on top of Area: a rectangle with optional bars, an image, a divider to
 * drag between group members, a progress bar and a one-line text field. Each dispatcher lets the
 * superclass create the object first, then gives it a Qt widget through muiAreaSetContent where it
 * needs one, and passes on the methods it does not handle. Rectangle, Gauge and String keep their
 * state on the heap behind a pointer in the instance data, freed in OM_DISPOSE. What the user does
 * comes back through muiUserInput as ordinary attribute sets, so typing and program changes share
 * one path.
 */
#include "mui/widgets.h"

#include "intuition/intuition.h"
#include "mui/application.h"
#include "mui/area_p.h"
#include "mui/gadgets.h"
#include "mui/gadgets_p.h"
#include "mui/group.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygon>
#include <QStyleOption>
#include <QValidator>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{

IPTR superNew(IClass *cl, Object *obj, Msg msg)
{
    return DoSuperMethodA(cl, obj, msg);
}

// v starts at 0, so an object without a parent gives null.
Object *parentOf(Object *obj)
{
    IPTR v = 0;
    GetAttr(MUIA_Parent, obj, &v);
    return reinterpret_cast<Object *>(v);
}

// Without a parent the answer is false, the same as for a vertical group.
bool parentHoriz(Object *obj)
{
    Object *p = parentOf(obj);
    IPTR v = 0;
    if (p)
        GetAttr(MUIA_Group_Horiz, p, &v);
    return v != 0;
}

// ================= Rectangle =================

struct RectState {
    bool hbar = false, vbar = false;
    std::string title;
};
struct RectData {
    RectState *s;
};
IClass *rectClass = nullptr;

// Draws straight from the RectState that the object owns and keeps no copy of it. Mouse events
// pass through to the widget beneath.
class BarWidget : public QWidget
{
  public:
    explicit BarWidget(RectState *s) : s_(s) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    QSize sizeHint() const override
    {
        // The text plus 16: paintEvent clears the text plus 8 in the middle, so at this width 4
        // pixels of the line remain visible at either end.
        if (s_->hbar && !s_->title.empty())
            return {fontMetrics().horizontalAdvance(muiTextToQString(s_->title)) + 16,
                    fontMetrics().height()};
        // A bar without a title needs 2 pixels, one for the dark line and one for the light line
        // beside it.
        return {s_->vbar ? 2 : 0, s_->hbar ? 2 : 0};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!s_->hbar && !s_->vbar)
            return;
        QPainter p(this);
        const QColor dark = palette().color(QPalette::Mid), light = palette().color(QPalette::Light);
        if (s_->hbar) {
            // The pair of lines sits around the middle: a height of 10 puts the dark one at 4 and
            // the light one at 5, a height of 2 puts them at 0 and 1.
            const int y = height() / 2 - 1;
            p.setPen(dark);
            p.drawLine(0, y, width(), y);
            p.setPen(light);
            p.drawLine(0, y + 1, width(), y + 1);
            if (!s_->title.empty()) {
                const QString t = muiTextToQString(s_->title);
                const int tw = fontMetrics().horizontalAdvance(t) + 8;
                const QRect r((width() - tw) / 2, 0, tw, height());
                // The window colour goes over the finished line, so that the title interrupts it
                // instead of being crossed by it.
                p.fillRect(r, palette().window());
                p.setPen(palette().color(QPalette::WindowText));
                p.drawText(r, Qt::AlignCenter, t);
            }
        }
        if (s_->vbar) {
            const int x = width() / 2 - 1;
            p.setPen(dark);
            p.drawLine(x, 0, x, height());
            p.setPen(light);
            p.drawLine(x + 1, 0, x + 1, height());
        }
    }

  private:
    RectState *s_;
};

IPTR rectDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        obj = reinterpret_cast<Object *>(superNew(cl, obj, msg));
        if (!obj)
            return 0;
        auto *s = new RectState;
        INST<RectData>(cl, obj)->s = s;
        TagItem *list = reinterpret_cast<opSet *>(msg)->ops_AttrList;
        // Read only here: the class has no OM_SET case, so the bars and the title stay as created.
        s->hbar = GetTagData(MUIA_Rectangle_HBar, FALSE, list) != 0;
        s->vbar = GetTagData(MUIA_Rectangle_VBar, FALSE, list) != 0;
        if (const char *t = reinterpret_cast<const char *>(GetTagData(MUIA_Rectangle_BarTitle, 0, list)))
            s->title = t;
        if (s->hbar || s->vbar) {
            auto *bar = new BarWidget(s);
            // The widget stretches only along its bar: a horizontal one takes any width but keeps
            // its height, and with both bars set it stretches both ways.
            bar->setSizePolicy(s->hbar ? QSizePolicy::Expanding : QSizePolicy::Fixed,
                               s->vbar ? QSizePolicy::Expanding : QSizePolicy::Fixed);
            muiAreaSetContent(obj, bar);
        }
        return toIPTR(obj);
    }
    case OM_DISPOSE:
        delete INST<RectData>(cl, obj)->s;
        return DoSuperMethodA(cl, obj, msg);
    case OM_GET: {
        auto *m = reinterpret_cast<opGet *>(msg);
        RectState *s = INST<RectData>(cl, obj)->s;
        switch (m->opg_AttrID) {
        case MUIA_Rectangle_HBar:
            *m->opg_Storage = s->hbar;
            return TRUE;
        case MUIA_Rectangle_VBar:
            *m->opg_Storage = s->vbar;
            return TRUE;
        // An empty title reads as 0. Otherwise the pointer leads into the object's own string and
        // ends with the object.
        case MUIA_Rectangle_BarTitle:
            *m->opg_Storage = s->title.empty() ? 0 : toIPTR(s->title.c_str());
            return TRUE;
        default:
            return DoSuperMethodA(cl, obj, msg);
        }
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

// ================= Image =================

struct ImageData {
    LONG spec;
};
IClass *imageClass = nullptr;

// Sized from the font, as the system's images follow the screen's text.
class ArrowWidget : public QWidget
{
  public:
    explicit ArrowWidget(LONG spec) : spec_(spec) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    QSize sizeHint() const override
    {
        // A font height of 18 gives 12 high and 11 wide (12 * 3 / 4 + 2); very small fonts still
        // get a height of 6.
        const int h = std::max(6, fontMetrics().height() * 2 / 3);
        return {h * 3 / 4 + 2, h};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent *) override
    {
        // Any other spec stays blank but keeps the same size.
        if (spec_ != MUII_TapePlay && spec_ != MUII_TapePlayBack)
            return;
        const QSize hint = sizeHint();
        // The triangle shrinks with a widget smaller than the hint but does not grow with a larger
        // one; it is centred there instead.
        const int h = std::min(height(), hint.height()), w = std::min(width(), hint.width() - 2);
        const int x0 = (width() - w) / 2, y0 = (height() - h) / 2;
        QPolygon tri;
        if (spec_ == MUII_TapePlay)
            tri << QPoint(x0, y0) << QPoint(x0 + w, y0 + h / 2) << QPoint(x0, y0 + h);
        else
            tri << QPoint(x0 + w, y0) << QPoint(x0, y0 + h / 2) << QPoint(x0 + w, y0 + h);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(
            palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        p.drawPolygon(tri);
    }

  private:
    LONG spec_;
};

IPTR imageDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        obj = reinterpret_cast<Object *>(superNew(cl, obj, msg));
        if (!obj)
            return 0;
        TagItem *list = reinterpret_cast<opSet *>(msg)->ops_AttrList;
        const auto spec = static_cast<LONG>(GetTagData(MUIA_Image_Spec, MUII_BACKGROUND, list));
        INST<ImageData>(cl, obj)->spec = spec;
        // A null result means there is no ready picture for this spec, and ArrowWidget takes its
        // place.
        QWidget *picture =
            muiGadgetImageWidget(obj, spec, GetTagData(MUIA_Image_FontMatch, FALSE, list) != 0);
        muiAreaSetContent(obj, picture ? picture : new ArrowWidget(spec));
        return toIPTR(obj);
    }
    case OM_SET: {
        // The superclass handles the set first, so that the redraw requested below finds the new
        // state.
        const IPTR r = DoSuperMethodA(cl, obj, msg);
        // A check mark shows the state in its picture.
        if (FindTagItem(MUIA_Selected, reinterpret_cast<opSet *>(msg)->ops_AttrList))
            if (QWidget *c = muiAreaContent(obj))
                c->update();
        return r;
    }
    case OM_GET: {
        auto *m = reinterpret_cast<opGet *>(msg);
        if (m->opg_AttrID == MUIA_Image_Spec) {
            *m->opg_Storage = static_cast<IPTR>(INST<ImageData>(cl, obj)->spec);
            return TRUE;
        }
        return DoSuperMethodA(cl, obj, msg);
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

// ================= Balance =================

constexpr int balanceThickness = 8;

// Turns a drag into small steps: each mouse move hands the distance since the previous one to
// muiBalanceMove, which shifts weight between the neighbours.
class BalanceHandle : public QWidget
{
  public:
    explicit BalanceHandle(Object *obj) : obj_(obj) { setMouseTracking(true); }

  protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QStyleOption o;
        o.initFrom(this);
        if (width() > height())
            o.state |= QStyle::State_Horizontal;
        else
            o.state &= ~QStyle::State_Horizontal;
        style()->drawControl(QStyle::CE_Splitter, &o, &p, this);
    }
    void enterEvent(QEnterEvent *) override
    {
        // Looked up at each entry, because the object does not belong to a group yet when the
        // handle is built.
        setCursor(parentHoriz(obj_) ? Qt::SplitHCursor : Qt::SplitVCursor);
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        // An ignored press goes on to the parent widget, so other buttons still work over the
        // handle.
        if (e->button() != Qt::LeftButton) {
            e->ignore();
            return;
        }
        // Global coordinates are needed: each step lays the group out again and moves the handle
        // itself, which would falsify distances measured inside it.
        last_ = e->globalPosition().toPoint();
        dragging_ = true;
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        // With mouse tracking on, moves also arrive while no button is down; they are dropped
        // here.
        if (!dragging_)
            return;
        const QPoint now = e->globalPosition().toPoint();
        const int delta = parentHoriz(obj_) ? now.x() - last_.x() : now.y() - last_.y();
        last_ = now;
        if (delta)
            muiBalanceMove(obj_, delta);
    }
    void mouseReleaseEvent(QMouseEvent *) override { dragging_ = false; }

  private:
    Object *obj_;
    QPoint last_;
    bool dragging_ = false;
};

IClass *balanceClass = nullptr;

IPTR balanceDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        obj = reinterpret_cast<Object *>(superNew(cl, obj, msg));
        if (!obj)
            return 0;
        auto *h = new BalanceHandle(obj);
        h->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        muiAreaSetContent(obj, h);
        return toIPTR(obj);
    }
    case MUIM_AskMinMax: {
        // The superclass fills in its own limits first; the values below then overwrite them in
        // both directions.
        DoSuperMethodA(cl, obj, msg);
        MUI_MinMax *mm = reinterpret_cast<MUIP_AskMinMax *>(msg)->MinMaxInfo;
        if (!mm)
            return 0;
        // Thin along the row it divides, as long as the row across.
        if (parentHoriz(obj)) {
            mm->MinWidth = mm->DefWidth = mm->MaxWidth = balanceThickness;
            mm->MinHeight = 0;
            mm->DefHeight = 0;
            mm->MaxHeight = MUI_MAXMAX;
        } else {
            mm->MinHeight = mm->DefHeight = mm->MaxHeight = balanceThickness;
            mm->MinWidth = 0;
            mm->DefWidth = 0;
            mm->MaxWidth = MUI_MAXMAX;
        }
        return 0;
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

// ================= Gauge =================

// A plain bar of our own: a load sets it hundreds of times in a row, so drawing must cost next
// to nothing, and on X every drawing is a round trip to the server. A set that leaves the drawn
// fill and the text as they were draws nothing; a moved fill redraws only the strip between its
// drawn and its new edge, at once when the bar was last drawn a frame ago or more, or when it
// reaches an end; else it is left to the next set that comes a frame later or to the next turn
// of the event loop. The bar never shows a fill older than one frame while the sets go on.
class GaugeBar : public QWidget
{
  public:
    explicit GaugeBar(bool horiz) : horiz_(horiz)
    {
        setSizePolicy(horiz ? QSizePolicy::Expanding : QSizePolicy::Fixed,
                      horiz ? QSizePolicy::Fixed : QSizePolicy::Expanding);
        // Promises Qt that every pixel gets painted, so the background is not cleared first.
        // paintEvent keeps this by filling the whole rectangle.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    void set(LONG value, LONG max, const QString &text)
    {
        value_ = value;
        max_ = max;
        const bool newText = text != text_;
        if (newText) {
            text_ = text;
            setAccessibleName(text); // what a screen reader (and a test) reads
            setProperty("text", text);
        }
        // While hidden, only the values are kept; the painting that comes with showing the bar
        // uses them.
        if (!isVisible())
            return;
        // The text is centred over the fill, so a new one can change pixels anywhere and no strip
        // would be enough.
        if (newText) {
            repaint(); // shown now, also in the middle of a long operation
            return;
        }
        const QRect fill = fillRect();
        if (fill == drawnFill_)
            return;
        const QRect strip = changedStrip(drawnFill_, fill);
        const bool atEnd = value_ <= 0 || value_ >= max_;
        // repaint draws before it returns, while update only queues the strip, and Qt merges
        // queued strips. With the last drawing 5 ms ago the strip is queued; after 20 ms it is
        // drawn at once.
        if (atEnd || !drawnAt_.isValid() || drawnAt_.elapsed() >= kFrameMs)
            repaint(strip);
        else
            update(strip);
    }
    const QString &text() const { return text_; }
    QSize sizeHint() const override
    {
        const int h = fontMetrics().height() + 6;
        return horiz_ ? QSize(std::max(120, fontMetrics().horizontalAdvance(text_) + 16), h) : QSize(h, 120);
    }
    QSize minimumSizeHint() const override
    {
        return horiz_ ? QSize(40, sizeHint().height()) : QSize(sizeHint().width(), 40);
    }

  protected:
    void paintEvent(QPaintEvent *e) override
    {
        const QRect fill = fillRect();
        QPainter p(this);
        const QRect r = rect().adjusted(0, 0, -1, -1);
        // The fills name the whole bar, but Qt clips them to the area being repainted, so a strip
        // costs only its own pixels.
        p.fillRect(rect(), palette().color(QPalette::Base));
        p.fillRect(fill, palette().color(QPalette::Highlight));
        p.setPen(palette().color(QPalette::Mid));
        p.drawRect(r);
        if (!text_.isEmpty()) {
            p.setPen(palette().color(QPalette::Text));
            p.drawText(r, Qt::AlignCenter, text_);
        }
        // The fill counts as drawn only if this painting covered all that moved. When just a
        // corner is exposed the old edge stays on screen, and drawnFill_ must go on saying so, or
        // set would skip the strip still due.
        if (e->rect().contains(changedStrip(drawnFill_, fill)) || e->rect().contains(rect())) {
            drawnFill_ = fill;
            drawnAt_.start();
        }
    }

  private:
    static constexpr qint64 kFrameMs = 16;

    // The filled part inside the frame, as drawn.
    QRect fillRect() const
    {
        // A maximum of 0 or less gives an empty bar. Otherwise 50 of 200 is 0.25, which fills 24
        // of 98 inner pixels, the fraction being cut off.
        const double part = max_ > 0 ? std::clamp(static_cast<double>(value_) / max_, 0.0, 1.0) : 0.0;
        QRect fill = rect().adjusted(1, 1, -1, -1);
        if (horiz_) {
            fill.setWidth(static_cast<int>(fill.width() * part));
        } else {
            // A vertical bar fills from the bottom up: for a bar 100 high the inside runs from 1
            // to 98, and half of it gives 49 rows, from 50 to 98.
            const int h = static_cast<int>(fill.height() * part);
            fill.setTop(fill.bottom() - h + 1);
        }
        return fill;
    }
    // What differs between two fills that share their start edge.
    QRect changedStrip(const QRect &a, const QRect &b) const
    {
        // Right edges at 24 and 40 give the columns 25 to 40; for a vertical bar, tops at 50 and
        // 30 give the rows 30 to 49. The order of the two fills does not matter, so a falling
        // value works as well.
        const QRect inside = rect().adjusted(1, 1, -1, -1);
        if (horiz_)
            return QRect(QPoint(std::min(a.right(), b.right()) + 1, inside.top()),
                         QPoint(std::max(a.right(), b.right()), inside.bottom()));
        return QRect(QPoint(inside.left(), std::min(a.top(), b.top())),
                     QPoint(inside.right(), std::max(a.top(), b.top()) - 1));
    }

    // What the screen shows, as opposed to what value_ asks for; only paintEvent changes it.
    QRect drawnFill_;
    // Invalid until the first complete painting, which makes set draw at once.
    QElapsedTimer drawnAt_;

  private:
    bool horiz_;
    LONG value_ = 0, max_ = 1;
    QString text_;
};

// The values as the program set them, without limits; gaugeRefresh clamps them only for the bar,
// so OM_GET returns what was set.
struct GaugeState {
    LONG current = 0, max = 100, divide = 0;
    bool horiz = true;
    std::string info;
    GaugeBar *bar = nullptr;
};
struct GaugeData {
    GaugeState *s;
};
IClass *gaugeClass = nullptr;

void gaugeRefresh(GaugeState *s)
{
    // The divisor affects only the number in the text, not the fill: 2500 divided by 100 shows as
    // 25. A divisor of 0 or less leaves the number alone.
    const LONG shown = s->divide > 0 ? s->current / s->divide : s->current;
    const IPTR args[] = {static_cast<IPTR>(static_cast<SIPTR>(shown)), 0};
    // The info text is a format that receives the shown number. It is formatted first and stripped
    // of its codes afterwards, so codes are taken out of the finished text.
    std::string text = s->info.empty() ? std::string() : muiStripTextCodes(formatArgs(s->info.c_str(), args));
    // The gauge shows one line: a line end after the text only pushed it out of the bar.
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    // The maximum is raised to at least 1 and the value kept between 0 and it: 150 of 100 shows a
    // full bar, and -5 an empty one.
    s->bar->set(std::clamp<LONG>(s->current, 0, std::max<LONG>(1, s->max)), std::max<LONG>(1, s->max),
                muiTextToQString(text));
}

// Serves both creation and OM_SET. It only stores the values, so the caller has to follow it with
// gaugeRefresh; if a tag appears twice, the later one wins.
void gaugeTags(GaugeState *s, TagItem *list)
{
    TagItem *walk = list;
    while (TagItem *t = NextTagItem(&walk)) {
        const auto n = static_cast<LONG>(static_cast<SIPTR>(t->ti_Data));
        switch (t->ti_Tag) {
        case MUIA_Gauge_Current:
            s->current = n;
            break;
        case MUIA_Gauge_Max:
            s->max = n;
            break;
        case MUIA_Gauge_Divide:
            s->divide = n;
            break;
        case MUIA_Gauge_InfoText:
            // Copied into the state, so the program's string need not outlive the call; a null
            // pointer clears the text.
            s->info = t->ti_Data ? reinterpret_cast<const char *>(t->ti_Data) : "";
            break;
        default:
            break;
        }
    }
}

IPTR gaugeDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        obj = reinterpret_cast<Object *>(superNew(cl, obj, msg));
        if (!obj)
            return 0;
        auto *s = new GaugeState;
        INST<GaugeData>(cl, obj)->s = s;
        TagItem *list = reinterpret_cast<opSet *>(msg)->ops_AttrList;
        // Decided once, since the bar takes its direction in the constructor. Without the tag the
        // gauge is vertical, whatever default the state holds.
        s->horiz = GetTagData(MUIA_Gauge_Horiz, FALSE, list) != 0;
        s->bar = new GaugeBar(s->horiz);
        gaugeTags(s, list);
        // The bar is not visible yet, so this only stores the value and text for its size hint and
        // first painting.
        gaugeRefresh(s);
        muiAreaSetContent(obj, s->bar);
        return toIPTR(obj);
    }
    case OM_DISPOSE:
        delete INST<GaugeData>(cl, obj)->s;
        return DoSuperMethodA(cl, obj, msg);
    case OM_SET: {
        GaugeState *s = INST<GaugeData>(cl, obj)->s;
        gaugeTags(s, reinterpret_cast<opSet *>(msg)->ops_AttrList);
        // Done before the superclass call, so that whatever reacts to the set from there finds the
        // bar up to date.
        gaugeRefresh(s);
        return DoSuperMethodA(cl, obj, msg);
    }
    case OM_GET: {
        auto *m = reinterpret_cast<opGet *>(msg);
        GaugeState *s = INST<GaugeData>(cl, obj)->s;
        switch (m->opg_AttrID) {
        case MUIA_Gauge_Current:
            *m->opg_Storage = static_cast<IPTR>(static_cast<SIPTR>(s->current));
            return TRUE;
        case MUIA_Gauge_Max:
            *m->opg_Storage = static_cast<IPTR>(static_cast<SIPTR>(s->max));
            return TRUE;
        case MUIA_Gauge_Divide:
            *m->opg_Storage = static_cast<IPTR>(static_cast<SIPTR>(s->divide));
            return TRUE;
        // Points into the object's own string, so it holds only until the text is next set or the
        // object goes.
        case MUIA_Gauge_InfoText:
            *m->opg_Storage = toIPTR(s->info.c_str());
            return TRUE;
        default:
            return DoSuperMethodA(cl, obj, msg);
        }
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

// ================= String =================

struct StringState {
    // Bytes in the code set, while the edit holds the same text as a QString. OM_GET hands out
    // this copy.
    std::string contents;
    // An empty accept list allows every character. Both lists apply together, so a character found
    // in both is refused.
    std::string accept, reject;
    // Counts the closing zero byte: a length of 10 leaves room for 9 bytes of text.
    LONG maxLen = MUI_DefaultStringMaxLen;
    QLineEdit *edit = nullptr;
};
struct StringData {
    StringState *s;
};
IClass *stringClass = nullptr;

// Reads the lists through the shared state at each check, so a list changed by OM_SET applies from
// the next edit on.
class CharFilter : public QValidator
{
  public:
    CharFilter(StringState *s, QObject *parent) : QValidator(parent), s_(s) {}
    State validate(QString &input, int &) const override
    {
        // The lists hold code set bytes, so the input is converted before comparing. One refused
        // byte makes the whole input invalid, and the line edit then rejects that change; empty
        // input passes.
        const std::string bytes = muiQStringToCodeset(input);
        for (char c : bytes) {
            if (!s_->accept.empty() && s_->accept.find(c) == std::string::npos)
                return Invalid;
            if (s_->reject.find(c) != std::string::npos)
                return Invalid;
        }
        return Acceptable;
    }

  private:
    StringState *s_;
};

void stringShow(StringState *s)
{
    if (muiQStringToCodeset(s->edit->text()) == s->contents)
        return; // the user's own typing: leave the cursor where it is
    // Keeps a text set by the program from reaching anything connected to the edit's signals.
    // setText also moves the cursor to the end, which is why equal text returns early above.
    const QSignalBlocker block(s->edit);
    s->edit->setText(muiCodesetToQString(s->contents));
}

// MaxLen and Secret count only at creation, the other tags in OM_SET too. Tags are applied in list
// order, so a BufferPos has to follow Contents, or showing the new text moves the cursor again.
void stringTags(StringState *s, TagItem *list, bool creation)
{
    TagItem *walk = list;
    while (TagItem *t = NextTagItem(&walk)) {
        const char *str = reinterpret_cast<const char *>(t->ti_Data);
        switch (t->ti_Tag) {
        case MUIA_String_Contents:
            s->contents = str ? str : "";
            // With a maximum length of 10, a string of 12 bytes is cut to its first 9.
            if (s->maxLen > 0 && s->contents.size() > static_cast<std::size_t>(s->maxLen - 1))
                s->contents.resize(static_cast<std::size_t>(s->maxLen - 1));
            stringShow(s);
            break;
        case MUIA_String_Integer:
            // Goes through an unsigned type, so a negative number is stored as a large positive
            // one.
            s->contents = std::to_string(static_cast<ULONG>(t->ti_Data));
            stringShow(s);
            break;
        case MUIA_String_Accept:
            s->accept = str ? str : "";
            break;
        case MUIA_String_Reject:
            s->reject = str ? str : "";
            break;
        case MUIA_String_BufferPos:
            s->edit->setCursorPosition(static_cast<int>(t->ti_Data));
            break;
        case MUIA_String_MaxLen:
            if (creation) {
                s->maxLen = std::max<LONG>(1, static_cast<LONG>(t->ti_Data));
                s->edit->setMaxLength(std::max<LONG>(1, s->maxLen - 1));
            }
            break;
        case MUIA_String_Secret:
            if (creation && t->ti_Data)
                s->edit->setEchoMode(QLineEdit::Password);
            break;
        default:
            break;
        }
    }
}

IPTR stringDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        obj = reinterpret_cast<Object *>(superNew(cl, obj, msg));
        if (!obj)
            return 0;
        auto *s = new StringState;
        INST<StringData>(cl, obj)->s = s;
        s->edit = new QLineEdit;
        s->edit->setMaxLength(MUI_DefaultStringMaxLen - 1);
        s->edit->setFrame(false);
        // The edit is the validator's parent and deletes it along with itself.
        s->edit->setValidator(new CharFilter(s, s->edit));
        s->edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Maximum length first, so that the contents are cut to it.
        TagItem *list = reinterpret_cast<opSet *>(msg)->ops_AttrList;
        if (const IPTR ml = GetTagData(MUIA_String_MaxLen, 0, list)) {
            s->maxLen = std::max<LONG>(1, static_cast<LONG>(ml));
            s->edit->setMaxLength(std::max<LONG>(1, s->maxLen - 1));
        }
        // The edit has to exist by now, since several tags write to it directly.
        stringTags(s, list, true);
        // Qt sends textEdited for the user's edits but not for setText. The set made here comes
        // back through OM_SET into stringTags, where stringShow finds the text unchanged and
        // leaves the cursor alone.
        QObject::connect(s->edit, &QLineEdit::textEdited, s->edit, [obj, s](const QString &text) {
            std::string bytes = muiQStringToCodeset(text);
            (void)s;
            // The closure holds its own copy of the bytes, so the pointer given to SetAttrs is
            // valid whenever it runs.
            muiUserInput(obj, [obj, bytes] { SetAttrs(obj, MUIA_String_Contents, bytes.c_str()); });
        });
        // Return sets Acknowledge to the current contents. stringTags has no case for that tag, so
        // it changes nothing here and simply goes on to the superclass.
        QObject::connect(s->edit, &QLineEdit::returnPressed, s->edit, [obj] {
            muiUserInput(obj, [obj] {
                // Read inside the closure, so that it picks up the contents as they are when it
                // runs.
                IPTR contents = 0;
                GetAttr(MUIA_String_Contents, obj, &contents);
                SetAttrs(obj, MUIA_String_Acknowledge, contents);
            });
        });
        muiAreaSetContent(obj, s->edit);
        return toIPTR(obj);
    }
    case OM_DISPOSE:
        delete INST<StringData>(cl, obj)->s;
        return DoSuperMethodA(cl, obj, msg);
    case OM_SET:
        stringTags(INST<StringData>(cl, obj)->s, reinterpret_cast<opSet *>(msg)->ops_AttrList, false);
        return DoSuperMethodA(cl, obj, msg);
    case OM_GET: {
        auto *m = reinterpret_cast<opGet *>(msg);
        StringState *s = INST<StringData>(cl, obj)->s;
        switch (m->opg_AttrID) {
        case MUIA_String_Contents:
        // Acknowledge has no value of its own and reads as the current contents.
        case MUIA_String_Acknowledge:
            *m->opg_Storage = toIPTR(s->contents.c_str());
            return TRUE;
        // Reading stops at the first character that is not a digit: "12ab" gives 12, and an empty
        // string gives 0.
        case MUIA_String_Integer:
            *m->opg_Storage =
                static_cast<IPTR>(static_cast<ULONG>(std::strtoul(s->contents.c_str(), nullptr, 10)));
            return TRUE;
        case MUIA_String_MaxLen:
            *m->opg_Storage = static_cast<IPTR>(s->maxLen);
            return TRUE;
        case MUIA_String_Accept:
            *m->opg_Storage = s->accept.empty() ? 0 : toIPTR(s->accept.c_str());
            return TRUE;
        case MUIA_String_Reject:
            *m->opg_Storage = s->reject.empty() ? 0 : toIPTR(s->reject.c_str());
            return TRUE;
        case MUIA_String_BufferPos:
            *m->opg_Storage = static_cast<IPTR>(s->edit->cursorPosition());
            return TRUE;
        default:
            return DoSuperMethodA(cl, obj, msg);
        }
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

} // namespace

IClass *RectangleClass()
{
    return makePublicClass(rectClass, MUIC_Rectangle, AreaClass(), sizeof(RectData), rectDispatcher);
}
IClass *ImageClass()
{
    return makePublicClass(imageClass, MUIC_Image, AreaClass(), sizeof(ImageData), imageDispatcher);
}
IClass *BalanceClass()
{
    // No instance data: the handle widget keeps the object pointer and the state of the drag.
    return makePublicClass(balanceClass, MUIC_Balance, AreaClass(), 0, balanceDispatcher);
}
IClass *GaugeClass()
{
    return makePublicClass(gaugeClass, MUIC_Gauge, AreaClass(), sizeof(GaugeData), gaugeDispatcher);
}
IClass *StringClass()
{
    return makePublicClass(stringClass, MUIC_String, AreaClass(), sizeof(StringData), stringDispatcher);
}

// Turns a move in pixels into new weights with the same sum. Sizes of 100 and 300 with weights of
// 100 each and a delta of 50 become 150 and 250, so the weights become 75 and 125, if the limits
// allow the move.
std::pair<LONG, LONG> muiBalanceWeights(const BalanceSide &a, const BalanceSide &b, int delta)
{
    // Within what both sides allow.
    const int grow = std::min(a.max - a.size, b.size - b.min);
    const int shrink = std::min(a.size - a.min, b.max - b.size);
    // A side already outside its limits gives negative room, which counts as 0; this keeps the
    // lower bound of the clamp from passing the upper one.
    delta = std::clamp(delta, -std::max(0, shrink), std::max(0, grow));
    const int na = a.size + delta, nb = b.size - delta;
    LONG total = a.weight + b.weight;
    // Two weights of 0 leave nothing to share out, so a sum of 200 is used instead.
    if (total <= 0)
        total = 200;
    // With no space on either side there is nothing to divide by, and the weights stay.
    if (na + nb <= 0)
        return {a.weight, b.weight};
    // Only the first weight is rounded; the second takes the remainder, so repeated steps cannot
    // make the sum drift.
    const auto wa = static_cast<LONG>(std::lround(static_cast<double>(total) * na / (na + nb)));
    return {wa, total - wa};
}

// Does nothing unless the balance sits in a group with a visible member on both sides. A positive
// delta enlarges the member before it and shrinks the one after it.
void muiBalanceMove(Object *balance, int delta)
{
    Object *group = parentOf(balance);
    if (!group || !muiAreaIsGroup(group))
        return;
    const std::vector<Object *> &members = muiMembers(group);
    auto it = std::find(members.begin(), members.end(), balance);
    if (it == members.end())
        return;
    Object *prev = nullptr, *next = nullptr;
    // Looks for the nearest visible member before the balance, passing over hidden ones, and the
    // loop below does the same after it.
    for (auto p = it; p != members.begin();) {
        --p;
        if (muiAreaVisible(*p)) {
            prev = *p;
            break;
        }
    }
    for (auto n = it + 1; n != members.end(); ++n) {
        if (muiAreaVisible(*n)) {
            next = *n;
            break;
        }
    }
    if (!prev || !next)
        return;
    const bool horiz = parentHoriz(balance);
    const IPTR attr = horiz ? MUIA_HorizWeight : MUIA_VertWeight;
    // Collects size, limits and weight along the direction of the group: widths in a horizontal
    // one, heights in a vertical one.
    auto side = [&](Object *o) {
        const MUI_MinMax mm = muiMinMax(o);
        QWidget *w = muiWidget(o);
        IPTR weight = 0;
        GetAttr(attr, o, &weight);
        return BalanceSide{horiz ? w->width() : w->height(), horiz ? mm.MinWidth : mm.MinHeight,
                           horiz ? mm.MaxWidth : mm.MaxHeight, static_cast<LONG>(weight)};
    };
    // Plain names, not a structured binding: older compilers cannot capture those.
    const std::pair<LONG, LONG> weights = muiBalanceWeights(side(prev), side(next), delta);
    const LONG wa = weights.first, wb = weights.second;
    // The closure captures by value, as the locals here may be gone when it runs.
    muiUserInput(balance, [group, prev, next, attr, wa, wb] {
        SetAttrs(prev, attr, wa);
        SetAttrs(next, attr, wb);
        // No member is added or removed between the two calls; the pair serves to have the group
        // laid out again with the new weights.
        DoMethod(group, MUIM_Group_InitChange);
        DoMethod(group, MUIM_Group_ExitChange);
    });
}

Object *muiMakeButton(const char *label)
{
    std::string text = label ? label : "";
    LONG key = 0;
    // The first underscore marks the key and is removed: "Save _As" becomes "Save As" with the key
    // A. An underscore at the very end marks nothing and stays in the text.
    if (auto u = text.find('_'); u != std::string::npos && u + 1 < text.size()) {
        key = static_cast<unsigned char>(text[u + 1]);
        text.erase(u, 1);
    }
    // The key keeps its case for the underline but becomes lower case as the control character.
    // The text is a local string, which works because the Text class copies its contents.
    return NewObject(TextClass(), nullptr, MUIA_Frame, MUIV_Frame_Button, MUIA_Background, MUII_ButtonBack,
                     MUIA_InputMode, MUIV_InputMode_RelVerify, MUIA_CycleChain, TRUE, MUIA_Text_PreParse,
                     "\033c", MUIA_Text_Contents, text.c_str(), MUIA_Text_HiChar, key, MUIA_ControlChar,
                     key ? std::tolower(key) : 0);
}
