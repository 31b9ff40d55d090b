/*
 * Shows a small frameless window for an application object, with a drawn sheet of paper above the
 * application's title. The show, hide and lookup functions do their work on the GUI thread, the
 * only place where the map from application to icon widget is touched. Showing enters a widget in
 * that map; hiding takes it out before the widget is released. The widget asks its application
 * afresh for the drop receiver, so it keeps no copy of that object.
 */
#include "mui/appicon.h"
#include "mui/text.h"

#include "mui/application.h"
#include "mui/appmessage_p.h"
#include "mui/area_p.h"
#include "mui/eventloop.h"
#include "mui/window.h"

#include <QApplication>
#include <QDropEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <map>
#include <optional>

namespace
{

constexpr int PictureWidth = 32;
constexpr int PictureHeight = 40;
constexpr int Margin = 4;
constexpr int MaxTitleWidth = 120;

class AppIconWidget : public QWidget
{
  public:
    explicit AppIconWidget(Object *app) : app_(app)
    {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        setAcceptDrops(true);
        IPTR t = 0;
        GetAttr(MUIA_Application_Title, app, &t);
        title_ = t ? muiLabelText(reinterpret_cast<const char *>(t)) : QString();
        setWindowTitle(muiLiteralWindowTitle(title_));
        const QFontMetrics fm(font());
        shown_ = fm.elidedText(title_, Qt::ElideRight, MaxTitleWidth);
        // An empty title gives 32 + 8 = 40 pixels; a title elided at the full 120 gives 128.
        const int w = std::max(PictureWidth, fm.horizontalAdvance(shown_)) + 2 * Margin;
        // The three margins lie above the sheet, between sheet and title, and below the title.
        setFixedSize(w, PictureHeight + fm.height() + 3 * Margin);
    }

    // The application lets go of its icon; it goes at once unless it is handling an event of its own.
    void release()
    {
        // Cleared first, so that clicks and drops reaching a widget that still awaits deletion
        // find no application.
        app_ = nullptr;
        hide();
        if (inEvent_ > 0)
            deleteLater();
        else
            delete this;
    }

  protected:
    bool event(QEvent *e) override
    {
        // The base class deletes the widget here, so the counter must not be touched afterwards.
        if (e->type() == QEvent::DeferredDelete)
            return QWidget::event(e); // deletes this
        // Counts nested calls, so release() knows that a frame of this function still needs the
        // object and defers the deletion.
        ++inEvent_;
        const bool r = QWidget::event(e);
        --inEvent_;
        return r;
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A sheet of paper with a folded corner and a few lines of text.
        const int x = (width() - PictureWidth) / 2, y = Margin, fold = 10;
        const QPolygon sheet({QPoint(x, y), QPoint(x + PictureWidth - fold, y),
                              QPoint(x + PictureWidth, y + fold), QPoint(x + PictureWidth, y + PictureHeight),
                              QPoint(x, y + PictureHeight)});
        p.setPen(palette().color(QPalette::WindowText));
        p.setBrush(palette().color(QPalette::Base));
        p.drawPolygon(sheet);
        p.drawPolyline(
            QPolygon({QPoint(x + PictureWidth - fold, y), QPoint(x + PictureWidth - fold, y + fold),
                      QPoint(x + PictureWidth, y + fold)}));
        // With y = 4 the lines fall at 20, 26, 32 and 38.
        for (int line = y + fold + 6; line < y + PictureHeight - 4; line += 6)
            p.drawLine(x + 5, line, x + PictureWidth - 5, line);
        p.drawText(QRect(0, PictureHeight + 2 * Margin, width(), height() - PictureHeight - 2 * Margin),
                   Qt::AlignHCenter | Qt::AlignTop, shown_);
    }

    void mousePressEvent(QMouseEvent *e) override
    {
        // Keeps the pointer's offset from the window's corner: a press at (110,120) on a window at
        // (100,100) stores (10,20), which each move subtracts again.
        if (e->button() == Qt::LeftButton)
            grab_ = e->globalPosition().toPoint() - pos();
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        // The icon can be put elsewhere by dragging it.
        if (e->buttons() & Qt::LeftButton)
            move(e->globalPosition().toPoint() - grab_);
    }
    void mouseDoubleClickEvent(QMouseEvent *e) override
    {
        if (e->button() != Qt::LeftButton || !app_)
            return;
        // The lambda captures this copy and not the widget, which may be gone once the application
        // leaves its iconified state.
        Object *app = app_;
        muiUserInput(app, [app] { SetAttrs(app, MUIA_Application_Iconified, FALSE); });
    }

    void dragEnterEvent(QDragEnterEvent *e) override { answer(e); }
    void dragMoveEvent(QDragMoveEvent *e) override { answer(e); }
    void dropEvent(QDropEvent *e) override
    {
        // The receiver is looked up again, as it may have changed since the drag entered. A failed
        // delivery ends in ignore() even after the drop was accepted.
        Object *target = dropObject();
        const std::vector<std::string> files = muiDraggedFiles(e->mimeData());
        if (!target || files.empty() || !muiAcceptFileDrop(e) ||
            !muiDeliverAppMessage(target, files, AMTYPE_APPICON, e->position().toPoint()))
            e->ignore();
    }

  private:
    Object *dropObject() const
    {
        IPTR v = 0;
        if (app_)
            GetAttr(MUIA_Application_DropObject, app_, &v);
        return reinterpret_cast<Object *>(v);
    }
    // Files are taken only while the application names someone to receive them.
    void answer(QDragMoveEvent *e)
    {
        if (dropObject() && !muiDraggedFiles(e->mimeData()).empty())
            muiAcceptFileDrop(e);
        else
            e->ignore();
    }

    Object *app_;
    QString title_, shown_;
    QPoint grab_;
    int inEvent_ = 0;
};

std::map<Object *, AppIconWidget *> &icons()
{
    static std::map<Object *, AppIconWidget *> m;
    return m;
}

bool haveWidgets()
{
    // Widgets need a QApplication; the cast gives null for a plainer application object or none.
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

// Where the first open window of the application stands, else the primary screen's corner.
QPoint placeFor(Object *app, QSize size)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    std::optional<QPoint> at;
    for (Object *win : muiApplicationWindows(app)) {
        QWidget *w = muiWindowWidget(win);
        if (w && w->isVisible()) {
            at = w->frameGeometry().topLeft();
            if (QScreen *s = w->screen())
                screen = s;
            break;
        }
    }
    if (!screen)
        return at.value_or(QPoint(0, 0));
    const QRect free = screen->availableGeometry();
    const QPoint p = at.value_or(free.topLeft());
    // QRect::right() is the last pixel inside, hence the + 1: on a 1920 wide area a 128 wide icon
    // goes no further than 1792. The inner max keeps the bounds in order when the icon is larger
    // than the area, as std::clamp requires.
    return QPoint(std::clamp(p.x(), free.left(), std::max(free.left(), free.right() + 1 - size.width())),
                  std::clamp(p.y(), free.top(), std::max(free.top(), free.bottom() + 1 - size.height())));
}

} // namespace

void muiAppIconShow(Object *app)
{
    if (!app)
        return;
    muiRunOnGuiThread([app]() -> IPTR {
        // A second show leaves the existing icon where it stands.
        if (!haveWidgets() || icons().count(app))
            return 0;
        auto *icon = new AppIconWidget(app);
        icon->move(placeFor(app, icon->size()));
        icons()[app] = icon;
        icon->show();
        return 0;
    });
}

void muiAppIconHide(Object *app)
{
    muiRunOnGuiThread([app]() -> IPTR {
        auto it = icons().find(app);
        if (it == icons().end())
            return 0;
        AppIconWidget *icon = it->second;
        // Erased before release(), which may delete the widget at once; a later show then makes a
        // new icon even if the old one still awaits deletion.
        icons().erase(it);
        icon->release();
        return 0;
    });
}

// Null when the application has no icon; otherwise the pointer is good only until the icon is
// hidden.
QWidget *muiAppIconWidget(Object *app)
{
    return reinterpret_cast<QWidget *>(muiRunOnGuiThread([app]() -> IPTR {
        auto it = icons().find(app);
        return it == icons().end() ? 0 : toIPTR(it->second);
    }));
}
