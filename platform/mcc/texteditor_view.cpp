/*
 * Shows a text model of single-byte characters in a scrolling Qt widget and turns keys, mouse,
 * clipboard, input methods and accessibility requests into changes of that model. Input handlers
 * pass a closure to the host's userAction, and the model is changed inside it. modelChanged takes
 * in what changed: it drops stale row layouts, adjusts the scroll bars, follows the cursor and
 * repaints the rows that differ from those recorded by rememberShown. Rows are laid out on demand
 * and cached, and one byte always decodes to one QChar, so byte columns and layout indexes are the
 * same numbers. While quiet, changes only set dirty_, and the end of quiet rebuilds everything
 * once.
 */
#include "mcc/texteditor_view.h"

#include "mui/configwindow.h"
#include "mui/text.h"

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

using textmodel::Move;
using textmodel::Pos;
using textmodel::TextModel;

namespace
{

// rowY adds this margin and rowAt takes it off again; painting and hit testing agree only while
// both use the same value.
constexpr int margin = 3;
constexpr int cursorWidth = 2;
constexpr int noteMillis = 4000;
// A bound on row layouts held at once; layoutOf empties the whole cache on reaching it.
constexpr std::size_t cacheLimit = 4000;

// Decodes one byte to exactly one QChar. A byte that gives no character, or more than one UTF-16
// unit, becomes U+FFFD, so a decoded string is as long as its bytes.
QChar decodeByte(unsigned char b)
{
    const char c = static_cast<char>(b);
    const QString s = muiCodesetToQString(std::string_view(&c, 1));
    return s.size() == 1 ? s.at(0) : QChar(QChar::ReplacementCharacter);
}

// ---- accessibility: the text, the cursor and the marking ----

class EditorAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
  public:
    // The role tells assistive tools that this is an editor; the text itself reaches them through
    // the text interface below.
    explicit EditorAccessible(TextEditorView *v) : QAccessibleWidget(v, QAccessible::EditableText) {}

    // With two base classes the text interface lies at another address than the object, so the
    // cast must be made here before the pointer becomes void *.
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return view()->decode(view()->model().exportText());
        return QAccessibleWidget::text(t);
    }

    // Reports the marking as offsets into the exported text, where a line end counts as one
    // character. Without a marking, or for an index other than 0, both ends stay 0.
    void selection(int index, int *start, int *end) const override
    {
        *start = *end = 0;
        TextModel &m = view()->model();
        if (index != 0 || !m.hasMark())
            return;
        *start = static_cast<int>(view()->offsetOf(m.mark().start));
        *end = static_cast<int>(view()->offsetOf(m.mark().end));
    }
    int selectionCount() const override { return view()->model().hasMark() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    // Equal ends make setMarking place the cursor instead of marking, so the cursor stays where it
    // is.
    void removeSelection(int) override
    {
        view()->setMarking(view()->model().cursor(), view()->model().cursor());
    }
    // start becomes the anchor and end the cursor. Negative offsets are raised to 0 before the
    // cast, since as std::size_t they would turn into huge ones; too large offsets end at the end
    // of the text in posOf.
    void setSelection(int, int start, int end) override
    {
        view()->setMarking(view()->posOf(static_cast<std::size_t>(std::max(0, start))),
                           view()->posOf(static_cast<std::size_t>(std::max(0, end))));
    }
    int cursorPosition() const override
    {
        return static_cast<int>(view()->offsetOf(view()->model().cursor()));
    }
    void setCursorPosition(int position) override
    {
        const Pos p = view()->posOf(static_cast<std::size_t>(std::max(0, position)));
        view()->setMarking(p, p);
    }
    // Clamps start into the text and end into the part from start on, so a reversed range gives an
    // empty string. For a text of 5 bytes, 3 to 99 gives the bytes 3 and 4.
    QString text(int start, int end) const override
    {
        const std::string all = view()->model().exportText();
        const auto s = static_cast<std::size_t>(std::clamp<int>(start, 0, static_cast<int>(all.size())));
        const auto e =
            static_cast<std::size_t>(std::clamp<int>(end, static_cast<int>(s), static_cast<int>(all.size())));
        return view()->decode(std::string_view(all).substr(s, e - s));
    }
    int characterCount() const override { return static_cast<int>(view()->model().size()); }
    // rectOf works in viewport coordinates, while the accessibility interface deals in screen
    // coordinates; offsetAtPoint maps the other way.
    QRect characterRect(int offset) const override
    {
        const QRect r = view()->rectOf(view()->posOf(static_cast<std::size_t>(std::max(0, offset))));
        return QRect(view()->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        return static_cast<int>(view()->offsetOf(view()->hit(view()->viewport()->mapFromGlobal(point))));
    }
    // Scrolls by moving the cursor there; the view then follows the cursor, and a marking is given
    // up.
    void scrollToSubstring(int start, int) override { setCursorPosition(start); }
    QString attributes(int offset, int *start, int *end) const override
    {
        *start = *end = offset;
        return {};
    }

  private:
    TextEditorView *view() const { return static_cast<TextEditorView *>(widget()); }
};

// Returns null for objects of other classes, which lets Qt go on to its other factories.
QAccessibleInterface *accessibleFactory(const QString &, QObject *object)
{
    if (auto *v = dynamic_cast<TextEditorView *>(object))
        return new EditorAccessible(v);
    return nullptr;
}

} // namespace

// ---- code set ----

textmodel::CaseTable textEditorCaseTable()
{
    textmodel::CaseTable t{};
    // The counter is an int because an unsigned char could never reach 256 and the loop would not
    // end.
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        // Each byte starts as its own upper and lower case.
        t.upper[byte] = t.lower[byte] = byte;
        const QChar c = decodeByte(byte);
        // Takes the other case only if it survives the way to one byte and back. 'a' gives 'A',
        // whose byte decodes to 'A' again, so it is used; a letter whose other case the encoder
        // drops or replaces keeps its own byte.
        const auto mapped = [&](QChar to) -> unsigned char {
            if (to == c)
                return byte;
            const std::string back = muiQStringToCodeset(QString(to));
            if (back.size() != 1 || decodeByte(static_cast<unsigned char>(back[0])) != to)
                return byte; // the set does not hold the other case
            return static_cast<unsigned char>(back[0]);
        };
        t.upper[byte] = mapped(c.toUpper());
        t.lower[byte] = mapped(c.toLower());
    }
    return t;
}

// Encodes a text for the model with one byte per code point and LF line ends. Each character that
// does not come back unchanged from its byte becomes '?' and is counted in lost.
std::string textEditorEncode(const QString &text, std::size_t &lost)
{
    QString t = text;
    // CR LF has to go first: the next replacement would otherwise turn its CR into a second LF and
    // double each line break.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Counted in code points, not QChars, so a character outside the BMP, which takes two QChars,
    // is lost as one '?' and not as two.
    const QList<uint> points = t.toUcs4();
    std::string out = muiQStringToCodeset(t);
    // The check below pairs byte i with code point i, which holds only when both counts are equal.
    if (out.size() != static_cast<std::size_t>(points.size())) {
        // The encoder did not give one byte per character: one at a time.
        out.clear();
        for (uint cp : points) {
            const char32_t c = cp;
            const std::string b = muiQStringToCodeset(QString::fromUcs4(&c, 1));
            out += b.size() == 1 ? b[0] : '?';
        }
    }
    // Decoding back finds characters the encoder replaced on its own. If it gave '?' for some
    // letter, '?' differs from that letter and counts as lost; a '?' that was in the text compares
    // equal and does not. A code point above 0xFFFF can never equal one QChar.
    lost = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const QChar back = decodeByte(static_cast<unsigned char>(out[i]));
        // NUL has no place in a line of text: it is lost like a character the set lacks.
        if (out[i] == '\0' || back.unicode() != points[static_cast<qsizetype>(i)]) {
            out[i] = '?';
            ++lost;
        }
    }
    return out;
}

// ---- the view ----

TextEditorView::TextEditorView(TextModel &model, Host &host) : model_(model), host_(host)
{
    // The static's initializer installs the factory once per process, however many views are made.
    static const bool factory = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    (void)factory;
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::NoFrame);
    note_ = new QLabel(this);
    note_->setAutoFillBackground(true);
    note_->setBackgroundRole(QPalette::ToolTipBase);
    note_->setForegroundRole(QPalette::ToolTipText);
    note_->setMargin(3);
    note_->hide();
    noteTimer_.setSingleShot(true);
    connect(&noteTimer_, &QTimer::timeout, note_, &QLabel::hide);
    // Both signals are needed: the slider has to follow a change of the text's length as well as
    // scrolling.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { syncSlider(); });
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { syncSlider(); });
    // The decode table comes first, because applyFont measures the width of each of its entries.
    refreshCodeset();
    applyFont();
}

TextEditorView::~TextEditorView() = default;

// Fills the table decode() reads. The byte widths and cached layouts are derived from it, so
// applyFont has to run after a refresh for them to match.
void TextEditorView::refreshCodeset()
{
    for (int b = 0; b < 256; ++b)
        decode_[static_cast<std::size_t>(b)] = decodeByte(static_cast<unsigned char>(b));
}

// A table lookup per byte. The result has the length of the input, so an index into it is also a
// byte offset.
QString TextEditorView::decode(std::string_view bytes) const
{
    QString s(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar *out = s.data();
    for (char c : bytes)
        *out++ = decode_[static_cast<unsigned char>(c)];
    return s;
}

// Rebuilds all that depends on the font: line height, tab distance, byte widths, layouts and row
// breaks. The scroll bars come after applyWrap because a new font can change the number of rows.
void TextEditorView::applyFont()
{
    font_ = muiTableFont(fixed_ ? MuiFontSlot::Fixed : MuiFontSlot::Normal);
    if (fixed_)
        font_.setFixedPitch(true);
    viewport()->setFont(font_);
    const QFontMetricsF fm(font_);
    // At least 1, since rowAt, visibleRows and paintRows divide by it.
    lineHeight_ = std::max(1, static_cast<int>(std::ceil(fm.lineSpacing())));
    tabDistance_ = fm.horizontalAdvance(QLatin1Char(' ')) * TextModel::tabWidth;
    // A new array instead of writing into the old one: a measure closure from applyWrap may still
    // share the old widths and must not see them change.
    auto adv = std::make_shared<std::array<float, 256>>();
    for (std::size_t b = 0; b < 256; ++b)
        (*adv)[b] = static_cast<float>(fm.horizontalAdvance(decode_[b]));
    advance_ = std::move(adv);
    clearCache();
    // Matches none of the states applyWrap compares with, so the rows are broken anew even at the
    // same width.
    wrapPixels_ = -1;
    applyWrap();
    updateScrollBars();
    viewport()->update();
    updateGeometry();
}

// The settings' fonts changed: the text takes them at once, as every other widget does.
bool TextEditorView::event(QEvent *e)
{
    // applyFont reaches the host through applyWrap, so it must not run once hostGone_ is set.
    if (e->type() == QEvent::ApplicationFontChange && !hostGone_)
        applyFont();
    return QAbstractScrollArea::event(e);
}

void TextEditorView::setFixedFont(bool fixed)
{
    if (fixed == fixed_)
        return;
    fixed_ = fixed;
    applyFont();
}

// A column above 0 wraps there; 0 goes back to wrapping at the view's width. Forgetting
// wrapPixels_ makes applyWrap act even if only the column differs.
void TextEditorView::setWrapColumn(std::size_t column)
{
    wrapColumn_ = column;
    wrapPixels_ = -1;
    applyWrap();
}

// Leaves the margin on both sides and room for a cursor behind the last character: a viewport 400
// pixels wide has 400 - 6 - 2 = 392 for text. Never less than 1, so a real width cannot be
// mistaken for the special values of wrapPixels_.
int TextEditorView::textWidth() const
{
    return std::max(1, viewport()->width() - 2 * margin - cursorWidth);
}

// Rows break at the column, or where the measured width passes the view's text width. Before
// the view has a size of its own the text stays unbroken.
void TextEditorView::applyWrap()
{
    // wrapPixels_ records what the model was last told, so an unchanged state causes no new
    // wrapping: 0 is wrapping at a column, -2 unbroken text, -1 nothing valid, and a positive
    // value the pixel width in force.
    if (wrapColumn_ > 0) {
        if (wrapPixels_ == 0)
            return;
        wrapPixels_ = 0;
        host_.batch([this] { model_.setWrapColumn(wrapColumn_); });
        return;
    }
    if (!testAttribute(Qt::WA_Resized) && !isVisible()) {
        if (wrapPixels_ != -2) {
            wrapPixels_ = -2;
            host_.batch([this] { model_.setWrapColumn(0); });
        }
        return;
    }
    const int px = textWidth();
    if (px == wrapPixels_)
        return;
    wrapPixels_ = px;
    // The closure takes a share of the widths and a copy of the tab distance, not the view, so it
    // stays valid when applyFont replaces both.
    const std::shared_ptr<std::array<float, 256>> adv = advance_;
    const float tab = static_cast<float>(tabDistance_);
    textmodel::Measure measure = [adv, tab](std::string_view bytes) {
        float x = 0;
        for (char c : bytes) {
            // A tab goes on to the next stop, and from a stop to the one after it. With stops
            // every 40 pixels, x = 50 becomes 80, and x = 40 becomes 80 too.
            if (c == '\t')
                x = (std::floor(x / tab) + 1) * tab;
            else
                x += (*adv)[static_cast<unsigned char>(c)];
        }
        // Rounded up, so a row that passes the limit by a fraction of a pixel counts as too wide.
        return static_cast<int>(std::ceil(x));
    };
    host_.batch([this, px, measure] { model_.setWrapWidth(px, measure); });
}

// Starting quiet keeps a picture of the page for paintEvent to show once the text has changed.
// Ending it rebuilds the view, but only if a change or a skipped update set dirty_ meanwhile.
void TextEditorView::setQuiet(bool quiet)
{
    // An empty page, or one not laid out yet, shows the background alone: no picture of it.
    const bool somethingShown =
        !viewport()->size().isEmpty() && (model_.size() > 0 || hasFocus() || !preedit_.isEmpty());
    // The picture is taken only on the step from not quiet to quiet; a repeated TRUE keeps the
    // first one, as the model may have moved on since.
    if (quiet && !quiet_ && isVisible() && somethingShown) {
        // The image is sized in device pixels and then told its ratio, so painting goes on in
        // logical coordinates. At a ratio of 2, a viewport of 300 by 200 gets an image of 600 by
        // 400.
        const qreal ratio = viewport()->devicePixelRatioF();
        quietPicture_ = QImage(viewport()->size() * ratio, QImage::Format_RGB16);
        quietPicture_.setDevicePixelRatio(ratio);
        // Painted here rather than through render(), which first walks every widget of the
        // window: with many pages open that cost grows with each page loaded.
        quietPicture_.fill(viewport()->palette().color(viewport()->backgroundRole()));
        QPainter p(&quietPicture_);
        paintRows(p, viewport()->rect());
    }
    quiet_ = quiet;
    if (!quiet)
        quietPicture_ = QImage();
    if (quiet || !dirty_)
        return;
    // quiet_ is already FALSE here; with it set, updateScrollBars and ensureCursorVisible would
    // only raise dirty_ again. What changed in the meantime was not recorded, so the cache is
    // dropped and the whole viewport repainted.
    dirty_ = false;
    clearCache();
    updateScrollBars();
    ensureCursorVisible();
    viewport()->update();
    rememberShown();
}

void TextEditorView::clearCache()
{
    cache_.clear();
}

// Brings the view in line with one change of the model. The steps build on each other: layouts,
// scroll range, cursor position, then the repaint.
void TextEditorView::modelChanged(const textmodel::ChangeInfo &info)
{
    if (quiet_) {
        dirty_ = true;
        return;
    }
    // Lines before the first changed one keep their layouts. All later ones go, because an
    // inserted or removed line shifts their numbers and the cache is keyed by line number.
    if (info.what & textmodel::CHANGE_TEXT)
        cache_.erase(cache_.lower_bound({info.firstLine, 0}), cache_.end());
    else if (info.what & textmodel::CHANGE_ROWS)
        clearCache();
    // Has to precede ensureCursorVisible: a scroll bar clamps its value to its range, so a cursor
    // on a row just added at the bottom would otherwise stay out of reach.
    if (info.what & (textmodel::CHANGE_TEXT | textmodel::CHANGE_ROWS))
        updateScrollBars();
    if (info.what & textmodel::CHANGE_CURSOR)
        ensureCursorVisible();
    // offsetOf walks all lines before the cursor, so the event is built only when an accessibility
    // client is active.
    if (info.what & (textmodel::CHANGE_CURSOR | textmodel::CHANGE_MARK) && QAccessible::isActive()) {
        QAccessibleTextCursorEvent ev(this, static_cast<int>(offsetOf(model_.cursor())));
        QAccessible::updateAccessibility(&ev);
    }
    if (info.what & (textmodel::CHANGE_CURSOR | textmodel::CHANGE_MARK))
        if (QGuiApplication::focusObject() == this)
            QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImSurroundingText |
                                                   Qt::ImCursorPosition | Qt::ImAnchorPosition);
    // A key changes a row or two: repainting the whole area would cost far more than the edit.
    viewport()->update(changedRows(info));
    // Has to follow changedRows, which still needs the rows, cursor and marking as they were last
    // shown.
    rememberShown();
}

// The part of the viewport that the rows from first up to, but not including, end cover; empty
// when none of them is in view. With row 10 on top and rows 20 pixels high, row 12 alone gives y
// from 43 to 63.
QRect TextEditorView::rowsRect(std::size_t first, std::size_t end) const
{
    const auto top = static_cast<std::size_t>(verticalScrollBar()->value());
    // One more than the whole rows that fit, for the row cut off at the lower edge.
    const std::size_t bottom = top + static_cast<std::size_t>(visibleRows()) + 1;
    first = std::max(first, top);
    end = std::min(end, bottom);
    if (first >= end)
        return {};
    // The top row takes the margin above it along, and the last one everything down to the lower
    // edge, so no strip is left with old pixels.
    const int y0 = first == top ? 0 : rowY(first);
    const int y1 = end == bottom ? viewport()->height() : rowY(end);
    return QRect(0, y0, viewport()->width(), y1 - y0);
}

// Collects the rows whose picture can differ from the last one: the edited lines, the old and new
// cursor rows, and the old and new marking.
QRegion TextEditorView::changedRows(const textmodel::ChangeInfo &info) const
{
    using namespace textmodel;
    // The changes that can be narrowed down to rows. Any flag outside this set repaints the whole
    // viewport.
    constexpr unsigned rowWise =
        CHANGE_TEXT | CHANGE_ROWS | CHANGE_CURSOR | CHANGE_MARK | CHANGE_UNDO | CHANGE_MODIFIED;
    // Alignment, or rows broken anew without an edit (a new wrap width): the whole area.
    if ((info.what & ~rowWise) || (info.what & (CHANGE_ROWS | CHANGE_TEXT)) == CHANGE_ROWS)
        return QRegion(viewport()->rect());
    constexpr std::size_t all = std::numeric_limits<std::size_t>::max();
    QRegion dirty;
    if (info.what & CHANGE_TEXT) {
        const std::size_t lines = model_.lineCount();
        // Clamped because an edit that removed lines at the end may name a first line that is
        // gone.
        const std::size_t first = model_.firstRowOfLine(std::min(info.firstLine, lines - 1));
        // Rows below the edit stay where they were when the edit kept the count of rows.
        if (info.lastLine == ChangeInfo{}.lastLine || model_.rowCount() != shownRows_) {
            // Without a last line, or with another number of rows than shown before, everything
            // below may have moved, so the region runs from the edit to the bottom.
            dirty += rowsRect(first, all);
        } else {
            const std::size_t last = std::min(info.lastLine, lines - 1);
            dirty += rowsRect(first, model_.firstRowOfLine(last) + model_.rowsOfLine(last));
        }
    }
    if (info.what & (CHANGE_TEXT | CHANGE_CURSOR | CHANGE_MARK)) {
        const std::size_t cursorRow = model_.rowOf(model_.cursor());
        // The cursor is part of the painted row: its old row must be repainted to wipe it, its new
        // one to draw it.
        dirty += rowsRect(shownCursorRow_, shownCursorRow_ + 1);
        dirty += rowsRect(cursorRow, cursorRow + 1);
    }
    if (info.what & (CHANGE_TEXT | CHANGE_MARK)) {
        // The old marking's rows are repainted even when no marking is left, or their highlight
        // would stay.
        dirty += rowsRect(shownMark_.first, shownMark_.second);
        if (model_.hasMark()) {
            const Range m = model_.mark();
            dirty += rowsRect(model_.rowOf(m.start), model_.rowOf(m.end) + 1);
        }
    }
    return dirty;
}

// Records the state the next changedRows compares with. The marking is kept as a half-open range
// of rows, and {0, 0} gives an empty rectangle in rowsRect.
void TextEditorView::rememberShown()
{
    shownRows_ = model_.rowCount();
    shownCursorRow_ = model_.rowOf(model_.cursor());
    shownMark_ = {0, 0};
    if (model_.hasMark()) {
        const textmodel::Range m = model_.mark();
        shownMark_ = {model_.rowOf(m.start), model_.rowOf(m.end) + 1};
    }
}

// Counts whole rows only: a height of 203 with rows of 20 pixels gives 10. At least 1, so a page
// step always moves in a very low view too.
int TextEditorView::visibleRows() const
{
    return std::max(1, (viewport()->height() - margin) / lineHeight_);
}

void TextEditorView::updateScrollBars()
{
    if (quiet_) {
        dirty_ = true;
        return;
    }
    const auto rows = static_cast<long long>(model_.rowCount());
    const int page = visibleRows();
    QScrollBar *v = verticalScrollBar();
    v->setPageStep(page);
    v->setSingleStep(1);
    // The vertical bar counts rows, not pixels. 100 rows with a page of 10 give 0 to 90, so the
    // last page is a full one; fewer rows than a page give 0 to 0.
    v->setRange(0, static_cast<int>(std::clamp<long long>(rows - page, 0, INT32_MAX)));
    QScrollBar *h = horizontalScrollBar();
    if (wrapColumn_ > 0) {
        // The content's width is an upper estimate, the column times the widest byte, so no row
        // needs measuring. Bytes below 32 are left out. 80 columns of at most 10 pixels give 800 +
        // 6 + 2 = 808, and a viewport of 500 can then scroll by 308.
        const float widest = *std::max_element(advance_->begin() + 32, advance_->end());
        const int content =
            static_cast<int>(static_cast<float>(wrapColumn_) * widest) + 2 * margin + cursorWidth;
        h->setPageStep(viewport()->width());
        h->setRange(0, std::max(0, content - viewport()->width()));
    } else {
        h->setRange(0, 0);
    }
}

// Copies range, steps and value from the view's own bar, which holds the true position, to the
// slider.
void TextEditorView::syncSlider()
{
    if (!slider_ || syncing_)
        return;
    // setRange may clamp the slider's old value and emit valueChanged; the flag keeps the handler
    // in setSlider from writing that half-set value back to the view.
    syncing_ = true;
    const QScrollBar *v = verticalScrollBar();
    slider_->setRange(v->minimum(), v->maximum());
    slider_->setPageStep(v->pageStep());
    slider_->setSingleStep(v->singleStep());
    slider_->setValue(v->value());
    syncing_ = false;
}

// Links an outside scroll bar with the view, both ways. The view's own bar is then hidden but
// still keeps the position; null undoes the link and shows it again.
void TextEditorView::setSlider(QScrollBar *bar)
{
    // Without this the former bar would go on scrolling the view.
    if (slider_)
        disconnect(slider_, nullptr, this, nullptr);
    slider_ = bar;
    setVerticalScrollBarPolicy(bar ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
    if (!bar)
        return;
    bar->setOrientation(Qt::Vertical);
    connect(bar, &QScrollBar::valueChanged, this, [this](int value) {
        if (!syncing_)
            verticalScrollBar()->setValue(value);
    });
    syncSlider();
}

// The viewport y of a row's top edge; negative for rows scrolled out above. The difference is
// taken in signed 64 bits, since an unsigned one would wrap for those rows.
int TextEditorView::rowY(std::size_t rowIndex) const
{
    const auto top = static_cast<long long>(verticalScrollBar()->value());
    return margin + static_cast<int>((static_cast<long long>(rowIndex) - top) * lineHeight_);
}

// The row at a viewport y, clamped to the rows there are. Dividing as double and rounding down
// matters above the top: y = -10 with rows of 20 pixels gives -0.65 and so the row above the first
// visible one, which lets a drag past the edge scroll. Integer division would give 0.
int TextEditorView::rowAt(int y) const
{
    const long long top = verticalScrollBar()->value();
    const long long r =
        top + static_cast<long long>(std::floor(static_cast<double>(y - margin) / lineHeight_));
    const auto last = static_cast<long long>(model_.rowCount()) - 1;
    return static_cast<int>(std::clamp<long long>(r, 0, std::max(0LL, last)));
}

// Returns the row's layout, made on first use and keyed by line and start column. The end is
// compared too, because a row broken elsewhere keeps its start but not its text. The reference
// holds only until the cache is next cleared, which a later call of this method can do.
TextEditorView::CachedRow &TextEditorView::layoutOf(const TextModel::Row &row)
{
    const auto key = std::make_pair(row.line, row.start);
    auto it = cache_.find(key);
    if (it != cache_.end() && it->second.end == row.end)
        return it->second;
    if (cache_.size() >= cacheLimit)
        cache_.clear();
    CachedRow &cr = cache_[key];
    cr.end = row.end;
    const std::string_view bytes = model_.line(row.line).substr(row.start, row.end - row.start);
    const QString text = decode(bytes);
    cr.layout = std::make_unique<QTextLayout>(text, font_);
    QTextOption opt;
    opt.setWrapMode(QTextOption::NoWrap);
    opt.setTabStopDistance(tabDistance_);
    opt.setTextDirection(Qt::LayoutDirectionAuto);
    cr.layout->setTextOption(opt);
    cr.layout->setCacheEnabled(true);
    cr.layout->beginLayout();
    QTextLine line = cr.layout->createLine();
    if (line.isValid()) {
        // The model has already decided where rows break, so the line gets a width it cannot
        // reach.
        line.setLineWidth(1e7);
        cr.width = line.naturalTextWidth();
        if (text.isRightToLeft())
            line.setLineWidth(std::ceil(cr.width) + 1); // keep a right-to-left row at its start
        line.setPosition(QPointF(0, 0));
    }
    cr.layout->endLayout();
    ++layoutsMade_;
    return cr;
}

// The x where a row's layout is drawn: margin, plus the shift of its flow, minus the horizontal
// scroll.
qreal TextEditorView::rowX(const TextModel::Row &row, const CachedRow &cr) const
{
    // Centred and right-aligned rows relate to the view's width, or with a wrap column to the
    // whole scrollable width. A viewport of 500 with a scroll maximum of 308 has 308 + 500 - 6 - 2
    // = 800, so a right-aligned row 200 wide starts at 603 before scrolling.
    qreal avail = textWidth();
    if (wrapColumn_ > 0)
        avail = std::max<qreal>(avail, horizontalScrollBar()->maximum() + viewport()->width() - 2 * margin -
                                           cursorWidth);
    qreal x = margin;
    switch (model_.flow(row.line)) {
    case textmodel::Flow::Center:
        x += std::max<qreal>(0, (avail - cr.width) / 2);
        break;
    case textmodel::Flow::Right:
        x += std::max<qreal>(0, avail - cr.width);
        break;
    default:
        break;
    }
    return x - horizontalScrollBar()->value();
}

void TextEditorView::paintEvent(QPaintEvent *e)
{
    // Quiet alone does not stop painting: as long as nothing has changed, the model still matches
    // the layouts and the rows are drawn as usual.
    if (quiet_ && dirty_) {
        // The text changed while quiet: the last picture stays until Quiet ends.
        if (!quietPicture_.isNull())
            QPainter(viewport()).drawImage(0, 0, quietPicture_);
        return;
    }
    QPainter p(viewport());
    // Band by band: the rows of two places far apart, not everything between them.
    for (const QRect &r : e->region())
        paintRows(p, r);
}

// Paints the rows that touch area. It serves both paintEvent and the picture setQuiet takes, so it
// relies on the caller for the background.
void TextEditorView::paintRows(QPainter &p, const QRect &area)
{
    p.setFont(font_);
    const QPalette &pal = palette();
    p.setPen(pal.color(QPalette::Text));
    const std::size_t rows = model_.rowCount();
    const auto top = static_cast<std::size_t>(verticalScrollBar()->value());
    // With row 10 on top and rows of 20 pixels, an area from y = 43 to 62 gives first = 10 + 40 /
    // 20 = 12 and last = 10 + 59 / 20 + 1 = 13, so only row 12 is drawn.
    const std::size_t first =
        top + static_cast<std::size_t>(std::max(0, (area.top() - margin) / lineHeight_));
    const std::size_t last =
        std::min(rows, top + static_cast<std::size_t>((area.bottom() - margin) / lineHeight_) + 1);
    const bool marked = model_.hasMark();
    const textmodel::Range mark = marked ? model_.mark() : textmodel::Range{};
    const Pos cursor = model_.cursor();
    const std::size_t cursorRow = model_.rowOf(cursor);
    const bool focused = hasFocus();
    QTextCharFormat sel;
    sel.setBackground(pal.brush(focused ? QPalette::Active : QPalette::Inactive, QPalette::Highlight));
    sel.setForeground(pal.brush(focused ? QPalette::Active : QPalette::Inactive, QPalette::HighlightedText));
    for (std::size_t r = first; r < last; ++r) {
        const TextModel::Row row = model_.row(r);
        CachedRow &cr = layoutOf(row);
        const QPointF at(rowX(row, cr), rowY(r));
        QList<QTextLayout::FormatRange> ranges;
        if (marked) {
            const Pos rs{row.line, row.start}, re{row.line, row.end};
            // The part of the marking inside this row, turned into indexes from the row's start. A
            // row of columns 10 to 20 with columns 15 to 30 marked gets a highlight at index 5
            // with length 5.
            const Pos from = std::max(rs, mark.start), to = std::min(re, mark.end);
            if (from < to)
                ranges.push_back(
                    {static_cast<int>(from.col - row.start), static_cast<int>(to.col - from.col), sel});
            // The line's end is marked: show it as a blank after the last row of the line.
            const bool lastRow = row.end == model_.line(row.line).size();
            if (lastRow && mark.start <= re && re < mark.end)
                p.fillRect(QRectF(at.x() + cr.width, at.y(), QFontMetricsF(font_).horizontalAdvance(' '),
                                  lineHeight_),
                           sel.background());
        }
        // The highlight is passed in at drawing time and is no part of the cached layout, so a
        // change of the marking needs no new layouts.
        cr.layout->draw(&p, at, ranges);
        if (r == cursorRow && focused) {
            const int index = static_cast<int>(cursor.col - row.start);
            cr.layout->drawCursor(&p, at, index, cursorWidth);
            // Text still being composed is not in the model. It is painted over whatever follows
            // the cursor, on a filled box so the row's own text does not show through.
            if (!preedit_.isEmpty()) {
                const qreal x = at.x() + cr.layout->lineAt(0).cursorToX(index);
                QFont f = font_;
                f.setUnderline(true);
                p.save();
                p.setFont(f);
                const QRectF box(x + cursorWidth, at.y(), QFontMetricsF(f).horizontalAdvance(preedit_),
                                 lineHeight_);
                p.fillRect(box, pal.brush(QPalette::Base));
                p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, preedit_);
                p.restore();
            }
        }
    }
}

// The cursor's box at a position, in viewport coordinates; it lies outside the viewport when the
// position is scrolled away.
QRect TextEditorView::rectOf(Pos pos) const
{
    // layoutOf may fill the cache, which leaves the visible state as it is, so the const methods
    // cast for it.
    auto *self = const_cast<TextEditorView *>(this);
    const std::size_t r = model_.rowOf(pos);
    const TextModel::Row row = model_.row(r);
    CachedRow &cr = self->layoutOf(row);
    const qreal x = rowX(row, cr) + cr.layout->lineAt(0).cursorToX(static_cast<int>(pos.col - row.start));
    return QRect(static_cast<int>(x), rowY(r), cursorWidth, lineHeight_);
}

QRect TextEditorView::cursorRect() const
{
    return rectOf(model_.cursor());
}

// The text position nearest to a viewport point. Points above, below or beside the text end at the
// closest row and column.
Pos TextEditorView::hit(QPoint pt) const
{
    auto *self = const_cast<TextEditorView *>(this);
    const auto r = static_cast<std::size_t>(rowAt(pt.y()));
    const TextModel::Row row = model_.row(r);
    CachedRow &cr = self->layoutOf(row);
    const int index = cr.layout->lineAt(0).xToCursor(pt.x() - rowX(row, cr));
    std::size_t col = row.start + static_cast<std::size_t>(std::max(0, index));
    // A click past the end of a row that is not its line's last stays on that row.
    const bool lastRow = row.end == model_.line(row.line).size();
    // In a row of columns 10 to 20 that its line continues, a click far to the right gives column
    // 20 and becomes 19.
    if (!lastRow && col >= row.end && row.end > row.start)
        col = row.end - 1;
    return Pos{row.line, std::min(col, row.end)};
}

// Scrolls by the least amount that brings the cursor's row into view, and with a wrap column its x
// as well.
void TextEditorView::ensureCursorVisible()
{
    if (quiet_) {
        dirty_ = true;
        return;
    }
    const auto r = static_cast<long long>(model_.rowOf(model_.cursor()));
    QScrollBar *v = verticalScrollBar();
    const long long top = v->value();
    const int page = visibleRows();
    // With row 5 on top and a page of 10, a cursor on row 15 sets the bar to 6, which makes row 15
    // the last full row. A row above the top becomes the top row.
    if (r < top)
        v->setValue(static_cast<int>(r));
    else if (r >= top + page)
        v->setValue(static_cast<int>(r - page + 1));
    // cursorRect already has the scroll value taken off, so the distance it lies beyond the margin
    // is just what has to be added to the bar.
    if (wrapColumn_ > 0) {
        QScrollBar *h = horizontalScrollBar();
        const QRect c = cursorRect();
        if (c.left() < margin)
            h->setValue(h->value() + c.left() - margin);
        else if (c.right() > viewport()->width() - margin)
            h->setValue(h->value() + c.right() - viewport()->width() + margin);
    }
}

// The deltas come in scroll bar units, which vertically are rows and not pixels, so the viewport
// is repainted at the new values instead of being shifted by them.
void TextEditorView::scrollContentsBy(int, int)
{
    viewport()->update();
}

void TextEditorView::resizeEvent(QResizeEvent *e)
{
    QAbstractScrollArea::resizeEvent(e);
    // Wrapping goes first, since the new width decides how many rows the scroll bar has to cover.
    applyWrap();
    updateScrollBars();
    note_->move(width() - note_->width() - margin -
                    (verticalScrollBar()->isVisible() ? verticalScrollBar()->width() : 0),
                margin);
}

void TextEditorView::showEvent(QShowEvent *e)
{
    QAbstractScrollArea::showEvent(e);
    // Text left unbroken while the view had no size gets its real row breaks here.
    applyWrap();
    updateScrollBars();
}

void TextEditorView::hideEvent(QHideEvent *e)
{
    QAbstractScrollArea::hideEvent(e);
    // A page out of sight keeps no row layouts: with hundreds of pages open they were most
    // of what each page held, and the rows in view are laid out again in no time.
    clearCache();
}

QSize TextEditorView::sizeHint() const
{
    // A page one can write in: about 80 columns by 25 lines of its own font.
    const QFontMetrics fm(font_);
    const int bar = verticalScrollBar()->sizeHint().width();
    return {fm.horizontalAdvance(QLatin1Char('x')) * 80 + 2 * margin + bar, lineHeight_ * 25 + 2 * margin};
}

QSize TextEditorView::minimumSizeHint() const
{
    const QFontMetrics fm(font_);
    return {fm.averageCharWidth() * 6 + 2 * margin + 16, lineHeight_ * 2 + 2 * margin};
}

// Returning false tells Qt that the focus does not move, and the TAB then arrives in
// keyPressEvent.
bool TextEditorView::focusNextPrevChild(bool next)
{
    // TAB types; Shift+TAB still leaves the editor.
    return next ? false : QAbstractScrollArea::focusNextPrevChild(next);
}

void TextEditorView::focusInEvent(QFocusEvent *e)
{
    QAbstractScrollArea::focusInEvent(e);
    // The cursor is drawn only with the focus, and the marking changes its colours with it.
    viewport()->update();
}

void TextEditorView::focusOutEvent(QFocusEvent *e)
{
    QAbstractScrollArea::focusOutEvent(e);
    viewport()->update();
}

bool TextEditorView::viewportEvent(QEvent *e)
{
    // The object's context menu is the area's: let the event go up to it.
    if (e->type() == QEvent::ContextMenu) {
        e->ignore();
        return false;
    }
    return QAbstractScrollArea::viewportEvent(e);
}

// ---- editing ----

std::size_t TextEditorView::offsetOf(Pos pos) const
{
    std::size_t off = 0;
    const std::size_t n = std::min(pos.line, model_.lineCount() - 1);
    for (std::size_t l = 0; l < n; ++l)
        off += model_.line(l).size() + 1;
    return off + std::min(pos.col, model_.line(n).size());
}

Pos TextEditorView::posOf(std::size_t offset) const
{
    const std::size_t lines = model_.lineCount();
    for (std::size_t l = 0; l < lines; ++l) {
        const std::size_t len = model_.line(l).size();
        if (offset <= len || l + 1 == lines)
            return Pos{l, std::min(offset, len)};
        offset -= len + 1;
    }
    return {};
}

// Marks from anchor to cursor, with the cursor left at the second. Equal positions just set the
// cursor, so no empty marking arises.
void TextEditorView::setMarking(Pos anchor, Pos cursor)
{
    host_.userAction([this, anchor, cursor] {
        if (anchor == cursor)
            model_.setCursor(cursor);
        else
            model_.setMark(anchor, cursor);
    });
}

// The column that moves by rows aim for, taken at the first of them and kept until goal_ is reset.
// Going down from column 30 through a short line thus comes back to column 30 in the next long
// one.
std::size_t TextEditorView::goalFor(Pos pos)
{
    if (!goal_)
        goal_ = model_.goalColumn(pos);
    return *goal_;
}

// Every move but one by rows forgets the goal column, so the next move up or down starts from
// where the cursor then is.
void TextEditorView::moveCursor(Pos to, bool extend, bool keepGoal)
{
    if (!keepGoal)
        goal_.reset();
    model_.setCursor(to, extend);
}

// Types a string, leaving out control characters except TAB. Unlike paste, a character the code
// set lacks is dropped with a beep and not replaced by '?'.
void TextEditorView::typeText(const QString &text)
{
    std::string bytes;
    for (uint cp : text.toUcs4()) {
        if (cp < 0x20 && cp != '\t')
            continue;
        const char32_t c = cp;
        const QString one = QString::fromUcs4(&c, 1);
        const std::string b = muiQStringToCodeset(one);
        // The byte is decoded again and compared, because an encoder may quietly put in a
        // substitute. A character that takes two QChars is refused as well.
        if (b.size() != 1 || decode_[static_cast<unsigned char>(b[0])] != one.at(0) || one.size() != 1) {
            QApplication::beep(); // the code set cannot hold it
            continue;
        }
        bytes += b;
    }
    goal_.reset();
    // Byte by byte through typeChar, so that a string from an input method follows the same rules
    // in the model as single keys.
    for (char c : bytes)
        model_.typeChar(static_cast<unsigned char>(c));
}

bool TextEditorView::copy()
{
    if (!model_.hasMark())
        return false;
    QGuiApplication::clipboard()->setText(decode(model_.markedText()));
    return true;
}

// The text is on the clipboard before it is deleted; with nothing marked neither the clipboard nor
// the text is touched.
bool TextEditorView::cut()
{
    if (!copy())
        return false;
    goal_.reset();
    model_.deleteMarked();
    return true;
}

void TextEditorView::paste()
{
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty())
        return;
    std::size_t lost = 0;
    const std::string bytes = textEditorEncode(text, lost);
    goal_.reset();
    if (model_.hasMark())
        model_.replaceMarked(bytes);
    else
        model_.insertText(bytes, true);
    if (lost)
        showNote(
            tr("%n pasted character(s) could not be kept and became '?'", nullptr, static_cast<int>(lost)));
    // Reported after each paste, with 0 too, so the host's count always belongs to the last one.
    host_.pasted(lost);
}

// The size is adjusted before the move, because the note is aligned to the right by its own width.
// A new note replaces the text of the old one and starts the time anew.
void TextEditorView::showNote(const QString &text)
{
    note_->setText(text);
    note_->adjustSize();
    note_->move(std::max(0, width() - note_->width() - margin -
                                (verticalScrollBar()->isVisible() ? verticalScrollBar()->width() : 0)),
                margin);
    note_->show();
    note_->raise();
    noteTimer_.start(noteMillis);
}

QString TextEditorView::noteText() const
{
    // A label in a hidden window is not visible although its time still runs, so the timer is
    // asked as well.
    return note_->isVisible() || noteTimer_.isActive() ? note_->text() : QString();
}

namespace
{
// The keys that move the cursor; the rules of each move are the model's.
std::optional<Move> moveForKey(int key, bool ctrl)
{
    struct Entry {
        int key;
        Move plain, withCtrl;
    };
    static constexpr Entry table[] = {
        {Qt::Key_Left, Move::Left, Move::WordLeft},
        {Qt::Key_Right, Move::Right, Move::WordRight},
        {Qt::Key_Up, Move::Up, Move::Up},
        {Qt::Key_Down, Move::Down, Move::Down},
        {Qt::Key_PageUp, Move::PageUp, Move::PageUp},
        {Qt::Key_PageDown, Move::PageDown, Move::PageDown},
        {Qt::Key_Home, Move::RowStart, Move::TextStart},
        {Qt::Key_End, Move::RowEnd, Move::TextEnd},
    };
    for (const Entry &e : table)
        if (e.key == key)
            return ctrl ? e.withCtrl : e.plain;
    return std::nullopt;
}
} // namespace

// Tries the platform's standard shortcuts first, then scrolling and cursor keys, then editing keys
// and last plain text. What none of them takes goes to the base class.
void TextEditorView::keyPressEvent(QKeyEvent *e)
{
    const int key = e->key();
    const Qt::KeyboardModifiers mods = e->modifiers();
    const bool shift = mods & Qt::ShiftModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    const QString text = e->text();

    if (e == QKeySequence::Copy) {
        host_.userAction([this] { copy(); });
        return;
    }
    if (e == QKeySequence::Cut) {
        host_.userAction([this] { cut(); });
        return;
    }
    if (e == QKeySequence::Paste) {
        host_.userAction([this] { paste(); });
        return;
    }
    if (e == QKeySequence::Undo) {
        host_.userAction([this] { model_.undo(); });
        return;
    }
    if (e == QKeySequence::Redo) {
        host_.userAction([this] { model_.redo(); });
        return;
    }
    if (e == QKeySequence::SelectAll) {
        host_.userAction([this] { model_.selectAll(); });
        return;
    }

    // Scrolls by one row and leaves the cursor alone. It has to stand before moveForKey, whose
    // table also has a move for these two keys with Ctrl.
    if (ctrl && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        verticalScrollBar()->setValue(verticalScrollBar()->value() + (key == Qt::Key_Up ? -1 : 1));
        return;
    }
    if (const std::optional<Move> move = moveForKey(key, ctrl)) {
        const auto page = static_cast<std::size_t>(std::max(visibleRows(), 0));
        host_.userAction([this, move = *move, shift, page] {
            const bool byRows =
                move == Move::Up || move == Move::Down || move == Move::PageUp || move == Move::PageDown;
            const Pos c = model_.cursor();
            const std::size_t goal = byRows ? goalFor(c) : 0;
            const Pos to = model_.moveTarget({move, goal, page, shift});
            // The view scrolls by as many rows as the cursor is about to move, so the cursor keeps
            // its height in the view: from row 12 to 22 the top goes from 10 to 20. It happens
            // before the move, so that following the cursor has nothing left to scroll.
            if (move == Move::PageUp || move == Move::PageDown)
                verticalScrollBar()->setValue(verticalScrollBar()->value() +
                                              static_cast<int>(static_cast<long long>(model_.rowOf(to)) -
                                                               static_cast<long long>(model_.rowOf(c))));
            moveCursor(to, shift, byRows);
        });
        return;
    }
    switch (key) {
    case Qt::Key_Backspace:
        host_.userAction([this] {
            goal_.reset();
            model_.backspace();
        });
        return;
    case Qt::Key_Delete:
        if (shift) {
            host_.userAction([this] { cut(); });
            return;
        }
        host_.userAction([this] {
            goal_.reset();
            model_.deleteForward();
        });
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        host_.userAction([this] {
            goal_.reset();
            model_.newline();
        });
        return;
    case Qt::Key_Tab:
        if (ctrl)
            break;
        host_.userAction([this] {
            goal_.reset();
            model_.typeChar('\t');
        });
        return;
    case Qt::Key_Insert:
        if (shift) {
            host_.userAction([this] { paste(); });
            return;
        }
        if (ctrl) {
            host_.userAction([this] { copy(); });
            return;
        }
        break;
    default:
        break;
    }
    // Keys held with Ctrl or Meta are commands, not text, even if Qt gives them a text; characters
    // below 0x20 are left out as well.
    if (!text.isEmpty() && !(mods & (Qt::ControlModifier | Qt::MetaModifier)) && text.at(0) >= QChar(0x20)) {
        host_.userAction([this, text] { typeText(text); });
        return;
    }
    QAbstractScrollArea::keyPressEvent(e);
}

void TextEditorView::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(e);
        return;
    }
    const QPoint at = e->position().toPoint();
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    // Qt has no event for a triple click: it is a press soon after the last double click and close
    // to it.
    const bool triple = doubleClick_.isValid() &&
                        doubleClick_.elapsed() < QApplication::doubleClickInterval() &&
                        (at - doubleClickAt_).manhattanLength() <= QApplication::startDragDistance();
    // Ends the sequence, so that a fourth press is a plain click again.
    doubleClick_.invalidate();
    // No dragging after a triple click, or the slightest movement would replace the marked line by
    // a marking up to the pointer.
    dragging_ = !triple;
    host_.userAction([this, at, shift, triple] {
        const Pos p = hit(at);
        if (triple) {
            const textmodel::Range r = model_.lineAt(p);
            model_.setMark(r.start, r.end);
            return;
        }
        moveCursor(p, shift);
    });
}

void TextEditorView::mouseMoveEvent(QMouseEvent *e)
{
    if (!dragging_ || !(e->buttons() & Qt::LeftButton))
        return;
    const QPoint at = e->position().toPoint();
    // Extends the marking to the pointer. A position above or below the view makes the cursor
    // leave it, and the view scrolls after it.
    host_.userAction([this, at] { moveCursor(hit(at), true); });
}

void TextEditorView::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        dragging_ = false;
    QAbstractScrollArea::mouseReleaseEvent(e);
}

void TextEditorView::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const QPoint at = e->position().toPoint();
    // Starts the time in which a further press counts as the third click.
    doubleClick_.start();
    doubleClickAt_ = at;
    dragging_ = false;
    host_.userAction([this, at] {
        const textmodel::Range r = model_.wordAt(hit(at));
        // Where there is no word, the cursor is set instead of an empty marking.
        if (r.start == r.end)
            model_.setCursor(r.start);
        else
            model_.setMark(r.start, r.end);
    });
}

// ---- input methods ----

void TextEditorView::inputMethodEvent(QInputMethodEvent *e)
{
    const QString commit = e->commitString();
    // Each event brings the whole composed text, so it replaces the former one; an empty string
    // ends the composition. Only committed text reaches the model, so composing leaves no trace in
    // undo.
    preedit_ = e->preeditString();
    if (!commit.isEmpty())
        host_.userAction([this, commit] { typeText(commit); });
    viewport()->update();
    e->accept();
}

// To the input method the cursor's line is the whole surrounding text, and cursor and anchor are
// columns in it. The three answers have to refer to the same line.
QVariant TextEditorView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    const Pos c = model_.cursor();
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
        // cursorRect is relative to the viewport, the answer to the view itself.
        return cursorRect().translated(viewport()->pos());
    case Qt::ImFont:
        return font_;
    case Qt::ImCursorPosition:
        return static_cast<int>(c.col);
    case Qt::ImAnchorPosition: {
        if (!model_.hasMark())
            return static_cast<int>(c.col);
        const textmodel::Range m = model_.mark();
        // The anchor is the end of the marking where the cursor is not. If it lies in another line
        // it has no column in the surrounding text, so the cursor's column is given, which means
        // no selection.
        const Pos anchor = m.start == c ? m.end : m.start;
        return anchor.line == c.line ? static_cast<int>(anchor.col) : static_cast<int>(c.col);
    }
    case Qt::ImSurroundingText:
        return decode(model_.line(c.line));
    case Qt::ImCurrentSelection:
        return model_.hasMark() ? decode(model_.markedText()) : QString();
    case Qt::ImHints:
        return static_cast<int>(Qt::ImhMultiLine | Qt::ImhNoPredictiveText);
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}
