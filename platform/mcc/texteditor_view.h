// The Qt view of the text editor: paints the visible visual rows of a text model, takes keys,
// the mouse, input methods and the clipboard, and keeps its scroll bar (or the one it was
// given) on the visual rows. Text goes through the code set both ways.
#pragma once

#include "textmodel/textmodel.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

class QLabel;
class QScrollBar;
class QTextLayout;

// The code set's case table (length-keeping: a byte whose other case the set does not hold
// maps to itself).
textmodel::CaseTable textEditorCaseTable();

// Bytes of the code set for a text. Characters the set cannot hold become '?', counted in lost.
// CR LF and lone CR become LF.
std::string textEditorEncode(const QString &text, std::size_t &lost);

class TextEditorView : public QAbstractScrollArea
{
  public:
    // What the view needs from the object around it.
    struct Host {
        virtual ~Host() = default;
        // A change the user makes: run when the application takes input, then published.
        virtual void userAction(std::function<void()> action) = 0;
        // A change of the view's own (a new width): run at once, then published.
        virtual void batch(std::function<void()> action) = 0;
        // A paste put in `lost` '?' for characters the code set could not hold.
        virtual void pasted(std::size_t lost) = 0;
    };

    TextEditorView(textmodel::TextModel &model, Host &host);
    ~TextEditorView() override;

    // After a batch of model changes.
    void modelChanged(const textmodel::ChangeInfo &info);
    void setQuiet(bool quiet);
    bool quiet() const { return quiet_; }
    // What stands in for the text while quiet; none for a page with nothing to show.
    bool hasQuietPicture() const { return !quietPicture_.isNull(); }
    void setFixedFont(bool fixed);
    // The editor is gone: the model and host are no longer there for the widget to use.
    void forgetHost() { hostGone_ = true; }
    // Rows break at this column; 0 breaks them at the view's width.
    void setWrapColumn(std::size_t column);
    // Another scroll bar that follows the text (the view's own is then hidden).
    void setSlider(QScrollBar *bar);
    // The cursor's box in viewport coordinates.
    QRect cursorRect() const;
    // The clipboard through the code set. Copy and cut do nothing without a marking.
    bool copy();
    bool cut();
    void paste();
    // The text shown in the transient note (empty when none is shown).
    QString noteText() const;

    // Row layouts made so far (for checks of the cache).
    std::size_t layoutsMade() const { return layoutsMade_; }
    std::size_t layoutsKept() const { return cache_.size(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    // For the accessibility interface: offsets are bytes of the text with LF between lines.
    textmodel::TextModel &model() { return model_; }
    std::size_t offsetOf(textmodel::Pos pos) const;
    textmodel::Pos posOf(std::size_t offset) const;
    QString decode(std::string_view bytes) const;
    int rowAt(int y) const;
    textmodel::Pos hit(QPoint viewportPoint) const;
    QRect rectOf(textmodel::Pos pos) const;
    void setMarking(textmodel::Pos anchor, textmodel::Pos cursor);

  protected:
    void paintEvent(QPaintEvent *e) override;
    // The visible rows that meet the area, in viewport coordinates.
    void paintRows(QPainter &p, const QRect &area);
    void resizeEvent(QResizeEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void inputMethodEvent(QInputMethodEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;
    bool focusNextPrevChild(bool next) override;
    bool viewportEvent(QEvent *e) override;
    bool event(QEvent *e) override;

  private:
    struct CachedRow {
        std::size_t end = 0;
        std::unique_ptr<QTextLayout> layout;
        qreal width = 0;
    };

    void refreshCodeset();
    void applyFont();
    void applyWrap();
    void clearCache();
    void updateScrollBars();
    void ensureCursorVisible();
    int visibleRows() const;
    int textWidth() const;
    CachedRow &layoutOf(const textmodel::TextModel::Row &row);
    qreal rowX(const textmodel::TextModel::Row &row, const CachedRow &cr) const;
    int rowY(std::size_t rowIndex) const;
    // The rows a change touches, to repaint only those; and what the screen shows now.
    QRegion changedRows(const textmodel::ChangeInfo &info) const;
    QRect rowsRect(std::size_t first, std::size_t end) const;
    void rememberShown();
    void typeText(const QString &text);
    void moveCursor(textmodel::Pos to, bool extend, bool keepGoal = false);
    std::size_t goalFor(textmodel::Pos pos);
    void showNote(const QString &text);
    void syncSlider();

    textmodel::TextModel &model_;
    Host &host_;
    QFont font_;
    bool fixed_ = false;
    int lineHeight_ = 1;
    bool hostGone_ = false; // the editor was disposed; the widget waits for its deletion
    qreal tabDistance_ = 8;
    std::array<QChar, 256> decode_{};
    std::shared_ptr<std::array<float, 256>> advance_;
    std::size_t wrapColumn_ = 0;
    int wrapPixels_ = -1;
    bool quiet_ = false;
    bool dirty_ = false;
    std::map<std::pair<std::size_t, std::size_t>, CachedRow> cache_;
    std::size_t layoutsMade_ = 0;
    std::optional<std::size_t> goal_;
    bool dragging_ = false;
    QElapsedTimer doubleClick_;
    QPoint doubleClickAt_;
    QString preedit_;
    QImage quietPicture_; // 16 bits a pixel: it only stands in while a load runs
    QPointer<QScrollBar> slider_;
    QLabel *note_ = nullptr;
    QTimer noteTimer_;
    bool syncing_ = false;
    // The rows, cursor row and marked rows [first, end) as last shown.
    std::size_t shownRows_ = 0;
    std::size_t shownCursorRow_ = 0;
    std::pair<std::size_t, std::size_t> shownMark_{0, 0};
};
