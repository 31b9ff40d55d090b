#include "mui/window.h"
#include "graphics/rastport.h"

#include "devices/keymap.h"
#include "dos/dos.h"
#include "intuition/pointer_p.h"
#include "mui/application.h"
#include "mui/appmessage_p.h"
#include "mui/area_p.h"
#include "mui/eventloop.h"
#include "mui/group.h"
#include "mui/menu.h"
#include "mui/muimaster.h"
#include "mui/text.h"
#include "mui/windowsfile.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDropEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>

namespace
{

class WindowWidget;
class InputFilter;
struct WindowState;
int menuBarHeight(const WindowState *s);
void fitInFrame(WindowState *s);

struct WindowState {
    Object *self = nullptr;
    WindowWidget *widget = nullptr;
    InputFilter *filter = nullptr;
    Object *root = nullptr;
    Object *menustrip = nullptr;
    QMenuBar *menuBar = nullptr;
    // Key strings of MUIA_Window_InputEvent notifications, with the value each was given as.
    std::vector<std::pair<IPTR, MuiKeyString>> keyStrings;
    IPTR inputEvent = 0;
    IPTR title = 0;
    IPTR screenTitle = 0;
    ULONG id = 0;
    bool open = false;     // as the program sees it
    bool onScreen = false; // set up and shown right now
    bool iconified = false;
    LONG closeRequest = 0;
    LONG sleepCount = 0;
    Object *refWindow = nullptr;
    Object *defaultObject = nullptr;
    bool borderless = false;
    bool closeGadget = true;
    bool sizeGadget = true;
    bool depthGadget = true;
    bool dragBar = true;
    bool appWindow = false; // takes desktop files dropped on it
    // Contents that cannot grow or shrink make a window of fixed size, size gadget or not.
    bool fixedContents = false;
    // Set while an activation the window system reported is told to the program: that one is
    // done already, and asking the window system for it again would start an endless exchange
    // of activations with it as soon as two windows each ask for theirs.
    bool activationReported = false;
    // Just shown: the frame the window manager puts around it is not known yet. Once it is, the
    // window is fitted again so that it lies on the screen whole.
    bool fitFrame = false;
    int initLeft = -1, initTop = -1, initWidth = -1, initHeight = -1;
    // The inner box the window had when it last left the screen in this run; it comes back
    // there (un-iconify), wherever the window manager had put it.
    std::optional<QRect> keptBox;
    int inRelayout = 0;
    std::vector<MUI_EventHandlerNode *> handlers;
    // The drawn pointer shown, by its picture's key (an object's address may be taken again
    // after it is disposed); 0 for none. The bars set it on every mouse move.
    qint64 shownPointer = 0;
    Window intuiWindow;
};

struct WindowData {
    WindowState *s;
};

IClass *windowClass = nullptr;

std::vector<WindowState *> &allWindows()
{
    static std::vector<WindowState *> v;
    return v;
}

int menuBarHeight(const WindowState *s)
{
    return s->menuBar ? s->menuBar->sizeHint().height() : 0;
}

WindowState *wstate(Object *obj)
{
    if (!obj || !windowClass || !IsInstanceOf(obj, windowClass))
        return nullptr;
    return INST<WindowData>(windowClass, obj)->s;
}

Object *appOf(Object *win)
{
    IPTR v = 0;
    GetAttr(MUIA_ApplicationObject, win, &v);
    return reinterpret_cast<Object *>(v);
}

// ---- remembered window boxes ----

using Boxes = std::map<ULONG, QRect>;

Boxes readBoxes()
{
    Boxes boxes;
    std::istringstream in(muiReadWindowsFile().value_or(""));
    for (std::string line; std::getline(in, line);) {
        std::istringstream ls(line);
        std::string id;
        int x = 0, y = 0, w = 0, h = 0;
        if (!(ls >> id >> x >> y >> w >> h) || id.size() != 8 || w <= 0 || h <= 0 || w > 100000 || h > 100000)
            continue;
        char *end = nullptr;
        const unsigned long v = std::strtoul(id.c_str(), &end, 16);
        if (*end)
            continue;
        boxes[static_cast<ULONG>(v)] = QRect(x, y, w, h);
    }
    return boxes;
}

void writeBox(ULONG id, QRect box)
{
    Boxes boxes = readBoxes();
    boxes[id] = box;
    std::ostringstream out;
    for (const auto &[key, r] : boxes) {
        char idText[16];
        std::snprintf(idText, sizeof idText, "%08lx", static_cast<unsigned long>(key));
        out << idText << ' ' << r.x() << ' ' << r.y() << ' ' << r.width() << ' ' << r.height() << '\n';
    }
    muiWriteWindowsFile(out.str());
}

// ---- the top-level widget ----

class WindowWidget : public QWidget
{
  public:
    explicit WindowWidget(WindowState *s) : state(s) {}
    WindowState *state;

  protected:
    void closeEvent(QCloseEvent *e) override
    {
        // The close button only asks; the program decides.
        e->ignore();
        if (!state || state->sleepCount > 0)
            return;
        Object *win = state->self;
        muiUserInput(win, [win] { SetAttrs(win, MUIA_Window_CloseRequest, TRUE); });
    }
    void changeEvent(QEvent *e) override
    {
        QWidget::changeEvent(e);
        if (e->type() == QEvent::ActivationChange && state && state->onScreen && isActiveWindow()) {
            Object *win = state->self;
            muiUserInput(win, [win] {
                WindowState *s = wstate(win);
                if (!s)
                    return;
                const ObjectToken alive = objectToken(win);
                s->activationReported = true;
                SetAttrs(win, MUIA_Window_Activate, TRUE);
                if (tokenAlive(alive))
                    s->activationReported = false;
            });
        }
    }
    void resizeEvent(QResizeEvent *e) override
    {
        QWidget::resizeEvent(e);
        if (!state || !state->root || state->inRelayout)
            return;
        layoutRoot();
        if (state->onScreen)
            muiShowTree(state->root);
    }
    bool event(QEvent *e) override
    {
        if ((e->type() == QEvent::Move || e->type() == QEvent::Resize) && state && state->fitFrame)
            fitInFrame(state);
        if (e->type() == QEvent::LayoutRequest && state && state->onScreen && !state->inRelayout) {
            // Some widget's own size changed, and no object said which: every size is asked again.
            muiForgetSizes(state->root);
            muiWindowRelayout(state->self);
            return true;
        }
        return QWidget::event(e);
    }

  public:
    void layoutRoot()
    {
        AreaState *r = areaState(state->root);
        if (!r)
            return;
        ++muiArranging;
        const int barHeight = menuBarHeight(state);
        if (state->menuBar)
            state->menuBar->setGeometry(0, 0, width(), barHeight);
        r->widget->setGeometry(rect().adjusted(0, barHeight, 0, 0));
        r->widget->placeContent();
        if (r->arrange)
            r->arrange(state->root);
        --muiArranging;
    }
};

// Sees every input event of a window before its widgets do: sleep, handler nodes, keys.
class InputFilter : public QObject
{
  public:
    explicit InputFilter(WindowState *s) : state(s) {}
    WindowState *state;

    bool eventFilter(QObject *, QEvent *e) override
    {
        if (!state)
            return false;
        switch (e->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::DragLeave:
        case QEvent::Drop:
            return fileDrag(e);
        default:
            break;
        }
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::ContextMenu:
            break;
        default:
            return false;
        }
        if (state->sleepCount > 0)
            return true; // asleep: no input at all
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return key(static_cast<QKeyEvent *>(e));
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
            return mouse(static_cast<QMouseEvent *>(e));
        default:
            return false;
        }
    }

  private:
    bool filesDragging_ = false;

    // A button pressed and let go, as a click on it does.
    static void click(Object *button)
    {
        muiUserInput(button, [button] {
            SetAttrs(button, MUIA_Selected, TRUE, MUIA_Pressed, TRUE);
            SetAttrs(button, MUIA_Selected, FALSE, MUIA_Pressed, FALSE);
        });
    }

    // Desktop files dragged over an app window: taken here, before any widget, and accepted only
    // where someone listens to MUIA_AppMessage. Other drags go on to the widgets.
    bool fileDrag(QEvent *e)
    {
        if (e->type() == QEvent::DragLeave) {
            const bool ours = filesDragging_;
            filesDragging_ = false;
            return ours;
        }
        auto *d = static_cast<QDropEvent *>(e);
        std::vector<std::string> files =
            state->appWindow ? muiDraggedFiles(d->mimeData()) : std::vector<std::string>{};
        if (files.empty()) {
            filesDragging_ = false;
            return false;
        }
        const QPoint at = d->position().toPoint();
        Object *target = state->sleepCount > 0 ? nullptr : muiAppWindowDropTarget(state->self, at);
        if (e->type() == QEvent::Drop) {
            filesDragging_ = false;
            if (!target || !muiAcceptFileDrop(d) ||
                !muiDeliverAppMessage(target, files, AMTYPE_APPWINDOW, at))
                d->ignore();
            return true;
        }
        filesDragging_ = true;
        if (target)
            muiAcceptFileDrop(d);
        else
            d->ignore();
        return true;
    }

    bool deliver(const IntuiMessage &m)
    {
        Object *win = state->self;
        auto copy = std::make_shared<IntuiMessage>(m);
        auto eaten = std::make_shared<bool>(false);
        copy->IDCMPWindow = &state->intuiWindow;
        muiUserInput(win, [win, copy, eaten] { *eaten = muiWindowDispatchEvent(win, copy.get()); });
        return *eaten;
    }

    bool key(QKeyEvent *e)
    {
        const RawKey rk = rawKeyFromQt(e);
        if (rk.code == IECODE_NOKEY)
            return false;
        if (e->type() == QEvent::KeyPress) {
            // A key string wins over a menu shortcut on the same keys.
            if (!keyStrings(e) && state->menustrip && muiMenustripKey(state->menustrip, e))
                return true;
        }
        IntuiMessage m;
        m.Class = IDCMP_RAWKEY;
        m.Code = rk.code;
        m.Qualifier = rk.qualifier;
        if (deliver(m))
            return true;
        if (e->type() == QEvent::KeyPress)
            return defaultButton(e) || controlChar(e) || escape(e);
        return false;
    }

    // Return presses the window's default button, unless the key is for the object that has the
    // keyboard: a text field, the editor, a list, or a button (which presses itself).
    bool defaultButton(QKeyEvent *e)
    {
        if ((e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter) ||
            (e->modifiers() & ~Qt::KeypadModifier) || e->isAutoRepeat())
            return false;
        Object *button = state->defaultObject;
        AreaState *b = areaState(button);
        if (!b || b->inputMode != MUIV_InputMode_RelVerify || b->disabled || !muiAreaVisible(button))
            return false;
        QWidget *focus = state->widget->focusWidget();
        if (qobject_cast<QLineEdit *>(focus) || qobject_cast<QAbstractScrollArea *>(focus) ||
            qobject_cast<QAbstractSpinBox *>(focus))
            return false;
        if (AreaState *f = areaState(muiObjectOfWidget(focus)); f && f->inputMode == MUIV_InputMode_RelVerify)
            return false;
        click(button);
        return true;
    }

    // A window without a menu is a dialog: Escape asks to close it, as its close button does.
    bool escape(QKeyEvent *e)
    {
        if (e->key() != Qt::Key_Escape || e->modifiers() != Qt::NoModifier || state->menustrip)
            return false;
        Object *win = state->self;
        muiUserInput(win, [win] { SetAttrs(win, MUIA_Window_CloseRequest, TRUE); });
        return true;
    }

    // The key strings are watched, not taken: the objects still get the key.
    bool keyStrings(QKeyEvent *e)
    {
        std::vector<IPTR> hits;
        for (const auto &[value, keys] : state->keyStrings)
            if (muiKeyStringMatches(keys, e))
                hits.push_back(value);
        Object *win = state->self;
        for (IPTR value : hits)
            muiUserInput(win, [win, value] { SetAttrs(win, MUIA_Window_InputEvent, value); });
        return !hits.empty();
    }

    // A key that is some object's control character presses that object, unless the key goes
    // to a text field.
    bool controlChar(QKeyEvent *e)
    {
        if (e->text().size() != 1 || (e->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)))
            return false;
        QWidget *focus = state->widget->focusWidget();
        if (qobject_cast<QLineEdit *>(focus) || qobject_cast<QAbstractScrollArea *>(focus) ||
            qobject_cast<QAbstractSpinBox *>(focus))
            return false;
        const QChar typed = e->text().at(0).toLower();
        Object *hit = find(state->root, typed);
        if (!hit)
            return false;
        Object *obj = hit;
        AreaState *a = areaState(obj);
        if (a->inputMode == MUIV_InputMode_RelVerify) {
            click(obj);
        } else if (a->inputMode == MUIV_InputMode_Toggle) {
            muiUserInput(obj, [obj] {
                if (AreaState *st = areaState(obj))
                    SetAttrs(obj, MUIA_Selected, st->selected ? FALSE : TRUE);
            });
        } else if (a->inputMode == MUIV_InputMode_Immediate) {
            muiUserInput(obj, [obj] { SetAttrs(obj, MUIA_Selected, TRUE); });
        } else if (QWidget *w = muiWidget(obj)) {
            w->setFocus(Qt::ShortcutFocusReason);
        }
        return true;
    }

    Object *find(Object *obj, QChar typed)
    {
        AreaState *a = areaState(obj);
        if (!a || !muiAreaVisible(obj) || a->disabled)
            return nullptr;
        if (a->controlChar && QChar(static_cast<char16_t>(a->controlChar & 0xFF)).toLower() == typed)
            return obj;
        for (Object *m : a->members)
            if (Object *hit = find(m, typed))
                return hit;
        return nullptr;
    }

    bool mouse(QMouseEvent *e)
    {
        IntuiMessage m;
        const QPoint p = e->position().toPoint();
        m.MouseX = static_cast<WORD>(p.x());
        m.MouseY = static_cast<WORD>(p.y());
        m.Qualifier = qualifierFromQt(static_cast<unsigned>(e->modifiers().toInt()),
                                      static_cast<unsigned>(e->buttons().toInt()));
        if (e->type() == QEvent::MouseMove) {
            m.Class = IDCMP_MOUSEOBJECT;
            bool eaten = deliver(m);
            m.Class = IDCMP_MOUSEMOVE;
            return deliver(m) || eaten;
        }
        m.Class = IDCMP_MOUSEBUTTONS;
        const bool up = e->type() == QEvent::MouseButtonRelease;
        switch (e->button()) {
        case Qt::LeftButton:
            m.Code = up ? SELECTUP : SELECTDOWN;
            break;
        case Qt::RightButton:
            m.Code = up ? MENUUP : MENUDOWN;
            break;
        case Qt::MiddleButton:
            m.Code = up ? MIDDLEUP : MIDDLEDOWN;
            break;
        default:
            return false;
        }
        return deliver(m);
    }
};

void updateIntuiWindow(WindowState *s)
{
    const QRect g = s->widget->frameGeometry();
    s->intuiWindow.LeftEdge = static_cast<WORD>(g.x());
    s->intuiWindow.TopEdge = static_cast<WORD>(g.y());
    s->intuiWindow.Width = static_cast<WORD>(g.width());
    s->intuiWindow.Height = static_cast<WORD>(g.height());
    s->intuiWindow.UserData = nullptr;
    s->intuiWindow.MUIWindow = s->self;
}

void applyTitle(WindowState *s)
{
    const char *t = reinterpret_cast<const char *>(s->title);
    s->widget->setWindowTitle(t ? muiLiteralWindowTitle(muiTextToQString(t)) : QString());
}

// A window of fixed size asks for no maximize button: the window manager could not grow it.
void applyFlags(WindowState *s)
{
    const bool fixed = !s->sizeGadget || s->fixedContents;
    Qt::WindowFlags f = Qt::Window;
    if (s->borderless)
        f |= Qt::FramelessWindowHint;
    if (!s->closeGadget || !s->depthGadget || fixed) {
        f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
        if (s->closeGadget)
            f |= Qt::WindowCloseButtonHint;
        if (s->depthGadget)
            f |= Qt::WindowMinimizeButtonHint;
        if (!fixed)
            f |= Qt::WindowMaximizeButtonHint;
        else
            f |= Qt::MSWindowsFixedSizeDialogHint;
    }
    s->widget->setWindowFlags(f);
}

// The width a window's title needs in the window manager's title bar, with the bar's buttons
// beside it: a window the user cannot widen is made that wide, so its title shows whole.
int titleRoom(const WindowState *s)
{
    if (s->borderless || s->widget->windowTitle().isEmpty())
        return 0;
    QFont bold = QApplication::font();
    bold.setBold(true);
    const QFontMetrics fm(bold);
    constexpr int buttons = 5; // the window's icon, its buttons and the gaps between them
    return fm.horizontalAdvance(s->widget->windowTitle()) + buttons * (fm.height() + 8);
}

// Window limits from the root's sizes. A window without a size gadget keeps the size it opens
// at (`opening`), else the one it has.
void applyLimits(WindowState *s, std::optional<QSize> opening = std::nullopt)
{
    if (!s->root)
        return;
    const MUI_MinMax mm = muiMinMax(s->root);
    const int barHeight = menuBarHeight(s);
    const QSize least(mm.MinWidth, mm.MinHeight + barHeight);
    if (!s->sizeGadget) {
        // Both limits in one go: the window manager never sees the window sizeable in between.
        const QSize fixed =
            opening.value_or(s->widget->size()).expandedTo(least).expandedTo({titleRoom(s), 0});
        s->widget->setFixedSize(fixed);
        return;
    }
    s->widget->setMinimumSize(least);
    s->widget->setMaximumSize(mm.MaxWidth >= MUI_MAXMAX ? QWIDGETSIZE_MAX : mm.MaxWidth,
                              mm.MaxHeight >= MUI_MAXMAX ? QWIDGETSIZE_MAX : mm.MaxHeight + barHeight);
}

std::vector<MuiBox> availableScreens()
{
    std::vector<MuiBox> out;
    for (const QScreen *sc : QGuiApplication::screens()) {
        const QRect r = sc->availableGeometry();
        out.push_back({r.x(), r.y(), r.width(), r.height()});
    }
    return out;
}

QRect toQRect(const MuiBox &b)
{
    return {b.x, b.y, b.w, b.h};
}

MuiBox toBox(const QRect &r)
{
    return {r.x(), r.y(), r.width(), r.height()};
}

// The frame last seen around one of our windows: the frame a new one will get, as near as can
// be told before the window manager has framed it.
std::optional<MuiFrame> &seenFrame()
{
    static std::optional<MuiFrame> f;
    return f;
}

MuiFrame expectedFrame(const WindowState *s)
{
    return s->borderless ? MuiFrame{} : seenFrame().value_or(MuiFrame{});
}

// The first time the window's frame is known after it was shown: the frame is remembered, and a
// window that then reaches past its screen is fitted onto it, frame and all.
void fitInFrame(WindowState *s)
{
    const QRect outer = s->widget->frameGeometry(), inner = s->widget->geometry();
    if (!s->fitFrame || !s->onScreen || outer == inner)
        return;
    s->fitFrame = false;
    const MuiFrame frame{inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom()};
    seenFrame() = frame;
    const QSize least = s->widget->minimumSize();
    const MuiBox want = muiFitKeptBox({outer.x(), outer.y(), inner.width(), inner.height()},
                                      availableScreens(), least.width(), least.height(), frame);
    if (want == MuiBox{outer.x(), outer.y(), inner.width(), inner.height()})
        return;
    applyLimits(s, QSize(want.w, want.h));
    s->widget->resize(want.w, want.h);
    s->widget->move(want.x, want.y);
}

// The size a window opens at when nothing is kept for it: what its contents ask for, with
// the whole menu bar in view.
QSize firstSize(const WindowState *s, const MUI_MinMax &mm)
{
    const int barHeight = menuBarHeight(s);
    const int barWidth = s->menuBar ? s->menuBar->sizeHint().width() : 0;
    return {std::max<int>(mm.DefWidth, barWidth), mm.DefHeight + barHeight};
}

// The window a new one opens over: its reference window, else the one the user is in, as a
// desktop's dialogs open over the window they came from.
QWidget *placingRef(WindowState *s)
{
    if (QWidget *ref = muiWindowWidget(s->refWindow); ref && ref->isVisible())
        return ref;
    QWidget *active = QApplication::activeWindow();
    return active && active != s->widget && active->isVisible() ? active : nullptr;
}

// Set-up, placement and showing of an opening window; false when an object refused set-up.
bool goOnScreen(WindowState *s)
{
    if (s->onScreen)
        return true;
    Object *win = s->self;
    if (!s->root)
        return false;
    muiWindowRefreshFamily(win);
    if (!DoMethod(win, MUIM_Window_Setup))
        return false;
    MUI_RenderInfo ri{win, nullptr, &s->intuiWindow};
    if (!muiSetupTree(s->root, &ri)) {
        DoMethod(win, MUIM_Window_Cleanup);
        return false;
    }
    ++s->inRelayout;
    muiForgetSizes(s->root);
    const MUI_MinMax mm = muiMinMax(s->root);
    const int barHeight = menuBarHeight(s);
    QRect box(QPoint(0, 0), firstSize(s, mm));
    bool placed = false;
    const bool kept = s->keptBox.has_value();
    if (kept) {
        box = *s->keptBox;
        placed = true;
    } else if (s->id) {
        const Boxes boxes = readBoxes();
        if (auto it = boxes.find(s->id); it != boxes.end()) {
            box = it->second;
            placed = true;
        }
    }
    if (s->initWidth > 0)
        box.setWidth(s->initWidth);
    if (s->initHeight > 0)
        box.setHeight(s->initHeight);
    box.setWidth(std::clamp<int>(box.width(), mm.MinWidth, mm.MaxWidth));
    box.setHeight(std::clamp<int>(box.height(), mm.MinHeight + barHeight, mm.MaxHeight + barHeight));
    const MuiFrame frame = expectedFrame(s);
    if (!placed && !(s->initWidth > 0 && s->initHeight > 0))
        box = toQRect(
            muiFitScreen(toBox(box), availableScreens(), mm.MinWidth, mm.MinHeight + barHeight, frame));
    if (placed) {
        // The box kept in this run is the inner one; the one read from the file starts at the frame.
        const QPoint inner = kept ? QPoint(frame.left, frame.top) : QPoint();
        box = toQRect(muiFitKeptBox(toBox(box.translated(-inner)), availableScreens(), mm.MinWidth,
                                    mm.MinHeight + barHeight, frame))
                  .translated(inner);
    }
    s->fitFrame = !s->borderless;
    // Told to the window manager before the window is shown: it reads the buttons at mapping.
    if (const bool fixed = mm.MinWidth == mm.MaxWidth && mm.MinHeight == mm.MaxHeight;
        fixed != s->fixedContents) {
        s->fixedContents = fixed;
        applyFlags(s);
    }
    applyLimits(s, box.size());
    if (kept) {
        // Inner coordinates: the frame goes around them wherever the manager draws it. A window
        // shown before has its native window already, which must ask for the place itself, or the
        // window manager places it anew.
        s->widget->setGeometry(box);
        if (QWindow *h = s->widget->windowHandle())
            h->setGeometry(box);
    } else if (placed) {
        s->widget->resize(box.size());
        s->widget->move(box.topLeft());
    } else if (s->initLeft >= 0 && s->initTop >= 0) {
        s->widget->resize(box.size());
        s->widget->move(s->initLeft, s->initTop);
    } else if (QWidget *ref = placingRef(s); ref) {
        s->widget->resize(box.size());
        const QPoint c = ref->frameGeometry().center();
        s->widget->move(c.x() - box.width() / 2, c.y() - box.height() / 2);
    } else {
        s->widget->resize(box.size());
    }
    applyTitle(s);
    s->widget->show();
    if (QWindow *h = s->widget->windowHandle()) {
        h->removeEventFilter(s->filter);
        h->installEventFilter(s->filter);
    }
    s->widget->setCursor(s->sleepCount > 0 ? Qt::BusyCursor : Qt::ArrowCursor);
    s->shownPointer = 0;
    s->onScreen = true;
    --s->inRelayout;
    updateIntuiWindow(s);
    muiWindowRelayout(win);
    return true;
}

void goOffScreen(WindowState *s)
{
    if (!s->onScreen)
        return;
    // A window that never had a size of its own (not yet laid out) leaves the kept box alone.
    if (s->id && !s->widget->size().isEmpty())
        writeBox(s->id, QRect(s->widget->pos(), s->widget->size()));
    if (!s->widget->size().isEmpty())
        s->keptBox = s->widget->geometry();
    s->onScreen = false;
    if (s->root)
        muiHideTree(s->root);
    s->widget->hide();
    if (s->root)
        muiCleanupTree(s->root);
    DoMethod(s->self, MUIM_Window_Cleanup);
}

void setRoot(WindowState *s, Object *root)
{
    if (s->root == root)
        return;
    if (s->root) {
        muiHideTree(s->root);
        muiCleanupTree(s->root);
        if (QWidget *w = muiWidget(s->root)) {
            w->hide();
            w->setParent(nullptr);
        }
    }
    s->root = areaState(root) ? root : nullptr;
    if (!s->root)
        return;
    QWidget *w = muiWidget(s->root);
    w->setParent(s->widget);
    w->show();
    muiWindowRefreshFamily(s->self);
    if (s->onScreen) {
        MUI_RenderInfo ri{s->self, nullptr, &s->intuiWindow};
        muiSetupTree(s->root, &ri);
        muiForgetSizes(s->root);
        muiWindowRelayout(s->self);
    }
}

void setActiveObject(WindowState *s, Object *obj)
{
    QWidget *w = muiWidget(obj);
    if (!obj || !w) {
        if (QWidget *f = s->widget->focusWidget())
            f->clearFocus();
        return;
    }
    QWidget *target = w->focusProxy() ? w->focusProxy() : w;
    if (target->focusPolicy() == Qt::NoFocus)
        target->setFocusPolicy(Qt::ClickFocus);
    target->setFocus(Qt::OtherFocusReason);
}

// The strip shows as the window's menu bar; the window owns it from now on.
void setMenustrip(WindowState *s, Object *strip)
{
    s->menustrip = strip;
    s->menuBar = new QMenuBar(s->widget);
    s->menuBar->setNativeMenuBar(false);
    muiMenustripAttach(strip, s->menuBar);
    muiMenustripSetFamily(strip, s->self, appOf(s->self));
}

// An InputEvent notification on a key string: remember the string's keys with the very value
// the notification compares with.
void watchKeyString(WindowState *s, IPTR trigger)
{
    if (!trigger || trigger == MUIV_EveryTime)
        return;
    for (const auto &k : s->keyStrings)
        if (k.first == trigger)
            return;
    if (auto keys = muiParseKeyString(reinterpret_cast<const char *>(trigger)))
        s->keyStrings.emplace_back(trigger, *keys);
}

// ---- method handlers ----

void readTags(WindowState *s, TagItem *list, bool creation)
{
    TagItem *walk = list;
    while (TagItem *t = NextTagItem(&walk)) {
        const IPTR v = t->ti_Data;
        const auto n = static_cast<LONG>(static_cast<SIPTR>(v));
        switch (t->ti_Tag) {
        case MUIA_Window_Title:
            s->title = v;
            applyTitle(s);
            break;
        case MUIA_Window_ScreenTitle:
            s->screenTitle = v;
            break;
        case MUIA_Window_ID:
            s->id = static_cast<ULONG>(v);
            break;
        case MUIA_Window_RootObject:
            setRoot(s, reinterpret_cast<Object *>(v));
            break;
        case MUIA_Window_RefWindow:
            s->refWindow = reinterpret_cast<Object *>(v);
            break;
        case MUIA_Window_DefaultObject:
            s->defaultObject = reinterpret_cast<Object *>(v);
            break;
        case MUIA_Window_ActiveObject:
            setActiveObject(s, reinterpret_cast<Object *>(v));
            break;
        case MUIA_Window_Menustrip:
            if (creation && !s->menustrip && v)
                setMenustrip(s, reinterpret_cast<Object *>(v));
            break;
        default:
            break;
        }
        if (!creation)
            continue;
        switch (t->ti_Tag) {
        case MUIA_Window_Borderless:
            s->borderless = n != 0;
            break;
        case MUIA_Window_CloseGadget:
            s->closeGadget = n != 0;
            break;
        case MUIA_Window_SizeGadget:
            s->sizeGadget = n != 0;
            break;
        case MUIA_Window_DepthGadget:
            s->depthGadget = n != 0;
            break;
        case MUIA_Window_DragBar:
            s->dragBar = n != 0;
            break;
        case MUIA_Window_AppWindow:
            s->appWindow = n != 0;
            break;
        case MUIA_Window_LeftEdge:
            s->initLeft = n;
            break;
        case MUIA_Window_TopEdge:
            s->initTop = n;
            break;
        case MUIA_Window_Width:
            s->initWidth = n;
            break;
        case MUIA_Window_Height:
            s->initHeight = n;
            break;
        default:
            break;
        }
    }
}

IPTR mNew(IClass *cl, Object *obj, opSet *msg)
{
    obj = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg)));
    if (!obj)
        return 0;
    auto *s = new WindowState;
    s->self = obj;
    INST<WindowData>(cl, obj)->s = s;
    s->widget = new WindowWidget(s);
    s->filter = new InputFilter(s);
    s->intuiWindow.MUIWindow = obj;
    s->intuiWindow.RPort = rastPortNew(s->widget);
    allWindows().push_back(s);
    muiSetFamily(obj, nullptr, obj, nullptr);
    readTags(s, msg->ops_AttrList, true);
    applyFlags(s);
    applyTitle(s);
    return toIPTR(obj);
}

IPTR mDispose(IClass *cl, Object *obj, Msg msg)
{
    WindowState *s = INST<WindowData>(cl, obj)->s;
    goOffScreen(s);
    std::erase(allWindows(), s);
    muiWindowForgetObject(obj);
    rastPortDelete(s->intuiWindow.RPort);
    s->intuiWindow.RPort = nullptr;
    if (s->root)
        DisposeObject(s->root);
    if (s->menustrip)
        DisposeObject(s->menustrip);
    s->widget->state = nullptr;
    s->filter->state = nullptr;
    if (QWindow *h = s->widget->windowHandle())
        h->removeEventFilter(s->filter);
    s->widget->hide();
    s->widget->deleteLater();
    s->filter->deleteLater();
    delete s;
    INST<WindowData>(cl, obj)->s = nullptr;
    return DoSuperMethodA(cl, obj, msg);
}

IPTR mSet(IClass *cl, Object *obj, opSet *msg)
{
    WindowState *s = INST<WindowData>(cl, obj)->s;
    readTags(s, msg->ops_AttrList, false);
    TagItem *walk = msg->ops_AttrList;
    while (TagItem *t = NextTagItem(&walk)) {
        const auto n = static_cast<LONG>(static_cast<SIPTR>(t->ti_Data));
        switch (t->ti_Tag) {
        case MUIA_Window_Open:
            if (n && !s->open) {
                s->open = true;
                if (!s->iconified && !goOnScreen(s)) {
                    s->open = false;
                    t->ti_Tag = TAG_IGNORE; // refused: nobody hears of an open window
                }
            } else if (!n && s->open) {
                s->open = false;
                goOffScreen(s);
            }
            break;
        case MUIA_Window_CloseRequest:
            s->closeRequest = n;
            break;
        case MUIA_Window_InputEvent:
            s->inputEvent = t->ti_Data;
            break;
        case MUIA_Window_Activate:
            if (n && s->onScreen && !s->activationReported && !s->widget->isActiveWindow()) {
                s->widget->raise();
                s->widget->activateWindow();
            }
            break;
        case MUIA_Window_Sleep: {
            const LONG before = s->sleepCount;
            s->sleepCount = std::max<LONG>(0, s->sleepCount + (n ? 1 : -1));
            if ((before > 0) != (s->sleepCount > 0)) {
                s->widget->setCursor(s->sleepCount > 0 ? Qt::BusyCursor : Qt::ArrowCursor);
                s->shownPointer = 0;
            }
            break;
        }
        default:
            break;
        }
    }
    return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
}

IPTR mGet(IClass *cl, Object *obj, opGet *msg)
{
    WindowState *s = INST<WindowData>(cl, obj)->s;
    IPTR *store = msg->opg_Storage;
    switch (msg->opg_AttrID) {
    case MUIA_Window_Title:
        *store = s->title;
        return TRUE;
    case MUIA_Window_ScreenTitle:
        *store = s->screenTitle;
        return TRUE;
    case MUIA_Window_ID:
        *store = s->id;
        return TRUE;
    case MUIA_Window_RootObject:
        *store = toIPTR(s->root);
        return TRUE;
    case MUIA_Window_Menustrip:
        *store = toIPTR(s->menustrip);
        return TRUE;
    case MUIA_Window_InputEvent:
        *store = s->inputEvent;
        return TRUE;
    case MUIA_Window_Open:
        *store = s->open;
        return TRUE;
    case MUIA_Window_CloseRequest:
        *store = static_cast<IPTR>(s->closeRequest);
        return TRUE;
    case MUIA_Window_Activate:
        *store = s->onScreen && s->widget->isActiveWindow();
        return TRUE;
    case MUIA_Window_Sleep:
        *store = s->sleepCount > 0;
        return TRUE;
    case MUIA_Window_ActiveObject:
        *store = toIPTR(muiWindowActiveObject(obj));
        return TRUE;
    case MUIA_Window_DefaultObject:
        *store = toIPTR(s->defaultObject);
        return TRUE;
    case MUIA_Window_Window:
        if (s->onScreen)
            updateIntuiWindow(s);
        *store = s->onScreen ? toIPTR(&s->intuiWindow) : 0;
        return TRUE;
    case MUIA_Window_LeftEdge:
        *store = static_cast<IPTR>(static_cast<LONG>(s->widget->x()));
        return TRUE;
    case MUIA_Window_TopEdge:
        *store = static_cast<IPTR>(static_cast<LONG>(s->widget->y()));
        return TRUE;
    case MUIA_Window_Width:
        *store = static_cast<IPTR>(static_cast<LONG>(s->widget->width()));
        return TRUE;
    case MUIA_Window_Height:
        *store = static_cast<IPTR>(static_cast<LONG>(s->widget->height()));
        return TRUE;
    default:
        return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    }
}

IPTR mAddEventHandler(WindowState *s, MUI_EventHandlerNode *node)
{
    if (!node || std::find(s->handlers.begin(), s->handlers.end(), node) != s->handlers.end())
        return FALSE;
    // After every node of the same or higher priority.
    auto at = std::find_if(s->handlers.begin(), s->handlers.end(), [node](const MUI_EventHandlerNode *n) {
        return n->ehn_Priority < node->ehn_Priority;
    });
    s->handlers.insert(at, node);
    return TRUE;
}

IPTR windowDispatcher(IClass *cl, Object *obj, Msg msg)
{
    auto *w = reinterpret_cast<IPTR *>(msg);
    switch (msg->MethodID) {
    case OM_NEW:
        return mNew(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_DISPOSE:
        return mDispose(cl, obj, msg);
    case OM_SET:
        return mSet(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_GET:
        return mGet(cl, obj, reinterpret_cast<opGet *>(msg));
    case MUIM_Window_AddEventHandler:
        return mAddEventHandler(INST<WindowData>(cl, obj)->s, reinterpret_cast<MUI_EventHandlerNode *>(w[1]));
    case MUIM_Window_RemEventHandler:
        std::erase(INST<WindowData>(cl, obj)->s->handlers, reinterpret_cast<MUI_EventHandlerNode *>(w[1]));
        return TRUE;
    case MUIM_Window_ToFront: {
        WindowState *s = INST<WindowData>(cl, obj)->s;
        if (s->onScreen)
            s->widget->raise();
        return TRUE;
    }
    case MUIM_Window_ToBack: {
        WindowState *s = INST<WindowData>(cl, obj)->s;
        if (s->onScreen)
            s->widget->lower();
        return TRUE;
    }
    case MUIM_Window_Setup:
    case MUIM_Window_Cleanup:
        return TRUE;
    case MUIM_Notify:
        if (w[1] == MUIA_Window_InputEvent)
            watchKeyString(INST<WindowData>(cl, obj)->s, w[2]);
        return DoSuperMethodA(cl, obj, msg);
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

} // namespace

IClass *WindowClass()
{
    if (!windowClass) {
        windowClass = MakeClass(MUIC_Window, nullptr, NotifyClass(), sizeof(WindowData), 0);
        windowClass->cl_Dispatcher = windowDispatcher;
        AddClass(windowClass);
        muiAddGuiThreadClass(windowClass);
    }
    return windowClass;
}

void muiWindowSetIconified(Object *win, bool iconified)
{
    WindowState *s = wstate(win);
    if (!s || s->iconified == iconified)
        return;
    s->iconified = iconified;
    if (iconified)
        goOffScreen(s);
    else if (s->open && !goOnScreen(s))
        s->open = false;
}

void muiWindowRelayout(Object *win)
{
    WindowState *s = wstate(win);
    if (!s || !s->root)
        return;
    // Objects whose sizes changed have forgotten them, with their groups (muiAreaInvalidate):
    // the others keep theirs, so a relayout costs what changed, not the whole window.
    ++s->inRelayout;
    applyLimits(s);
    const QSize want =
        s->widget->size().expandedTo(s->widget->minimumSize()).boundedTo(s->widget->maximumSize());
    if (want != s->widget->size())
        s->widget->resize(want);
    s->widget->layoutRoot();
    --s->inRelayout;
    if (s->onScreen)
        muiShowTree(s->root);
}

QWidget *muiWindowWidget(Object *win)
{
    WindowState *s = wstate(win);
    return s ? s->widget : nullptr;
}

Object *muiWindowOfWidget(QWidget *widget)
{
    if (!widget)
        return nullptr;
    auto *top = dynamic_cast<WindowWidget *>(widget->window());
    return top && top->state ? top->state->self : nullptr;
}

void muiWindowRefreshFamily(Object *win)
{
    WindowState *s = wstate(win);
    if (s && s->root)
        muiSetFamilyTree(s->root, win, win, appOf(win));
    if (s && s->menustrip)
        muiMenustripSetFamily(s->menustrip, win, appOf(win));
}

bool muiWindowDispatchEvent(Object *win, IntuiMessage *msg)
{
    WindowState *s = wstate(win);
    if (!s || !msg)
        return false;
    Object *active = msg->Class == IDCMP_RAWKEY ? muiWindowActiveObject(win) : nullptr;
    if (msg->Class == IDCMP_RAWKEY && !active)
        return false;
    const ObjectToken alive = objectToken(win);
    const std::vector<MUI_EventHandlerNode *> snapshot = s->handlers;
    for (MUI_EventHandlerNode *n : snapshot) {
        if (!tokenAlive(alive))
            return true;
        WindowState *now = wstate(win);
        if (std::find(now->handlers.begin(), now->handlers.end(), n) == now->handlers.end())
            continue; // removed by an earlier handler
        if (!(n->ehn_Events & msg->Class) || !n->ehn_Object)
            continue;
        if (msg->Class == IDCMP_RAWKEY && n->ehn_Object != active)
            continue;
        const IPTR r = n->ehn_Class
                           ? CoerceMethod(n->ehn_Class, n->ehn_Object, MUIM_HandleEvent, msg, MUIKEY_NONE)
                           : DoMethod(n->ehn_Object, MUIM_HandleEvent, msg, MUIKEY_NONE);
        if (r & MUI_EventHandlerRC_Eat)
            return true;
    }
    return false;
}

Object *muiWindowActiveObject(Object *win)
{
    WindowState *s = wstate(win);
    if (!s)
        return nullptr;
    if (QWidget *f = s->widget->focusWidget())
        if (Object *o = muiObjectOfWidget(f))
            return o;
    return s->defaultObject;
}

void muiWindowForgetObject(Object *obj)
{
    for (WindowState *s : allWindows()) {
        std::erase_if(s->handlers, [obj](const MUI_EventHandlerNode *n) { return n->ehn_Object == obj; });
        if (s->defaultObject == obj)
            s->defaultObject = nullptr;
        if (s->refWindow == obj)
            s->refWindow = nullptr;
    }
}

std::string muiWindowGeometryFile()
{
    // ENVARC: is each build's own folder: the three keep their window places and fonts apart,
    // like every other setting.
    const std::optional<std::string> dir = assignDirectory("ENVARC");
    return (dir ? *dir : std::string(".")) + "/MUI/windows.cfg";
}

MuiBox muiVisiblePlace(const MuiBox &box, const std::vector<MuiBox> &screens)
{
    if (screens.empty())
        return box;
    // Enough of the top edge to take hold of the window with the mouse.
    const QRect grip(box.x, box.y, std::min(box.w, 64), std::min(box.h, 32));
    for (const MuiBox &sc : screens)
        if (toQRect(sc).intersected(grip).size() == grip.size())
            return box;
    // Off every screen: into the screen it is nearest to, whole where it fits.
    const MuiBox *best = &screens.front();
    long bestDist = -1;
    for (const MuiBox &sc : screens) {
        const long dx =
            std::max({0L, static_cast<long>(sc.x) - box.x, static_cast<long>(box.x) - (sc.x + sc.w - 1)});
        const long dy =
            std::max({0L, static_cast<long>(sc.y) - box.y, static_cast<long>(box.y) - (sc.y + sc.h - 1)});
        const long dist = dx * dx + dy * dy;
        if (bestDist < 0 || dist < bestDist)
            best = &sc, bestDist = dist;
    }
    const int x = std::clamp(box.x, best->x, std::max(best->x, best->x + best->w - box.w));
    const int y = std::clamp(box.y, best->y, std::max(best->y, best->y + best->h - box.h));
    return {x, y, box.w, box.h};
}

MuiBox muiFitKeptBox(const MuiBox &box, const std::vector<MuiBox> &screens, int minWidth, int minHeight,
                     const MuiFrame &frame)
{
    if (screens.empty())
        return box;
    MuiBox r = muiVisiblePlace(box, screens);
    const MuiBox *on = &screens.front();
    for (const MuiBox &sc : screens)
        if (toQRect(sc).contains(r.x, r.y)) {
            on = &sc;
            break;
        }
    // Along one axis, frame included: the size cut to the screen, the whole then put on it.
    auto fit = [](int &pos, int &size, int start, int room, int least, int border) {
        size = std::max(std::min(size, room - border), least);
        pos = std::clamp(pos, start, std::max(start, start + room - size - border));
    };
    fit(r.x, r.w, on->x, on->w, minWidth, frame.left + frame.right);
    fit(r.y, r.h, on->y, on->h, minHeight, frame.top + frame.bottom);
    return r;
}

MuiBox muiFitScreen(const MuiBox &box, const std::vector<MuiBox> &screens, int minWidth, int minHeight,
                    const MuiFrame &frame)
{
    MuiBox r = box;
    if (!screens.empty()) {
        r.w = std::min(r.w, screens.front().w - frame.left - frame.right);
        r.h = std::min(r.h, screens.front().h - frame.top - frame.bottom);
    }
    r.w = std::max(r.w, minWidth);
    r.h = std::max(r.h, minHeight);
    return r;
}

// Intuition's window pointer lives here, where the windows' widgets are. While a drag of ours
// runs, the window system shows the drag's pointer: that one changes too.
void SetWindowPointerA(Window *window, const TagItem *tagList)
{
    WindowState *s = window ? wstate(window->MUIWindow) : nullptr;
    if (!s || !s->widget)
        return;
    if (const TagItem *t = FindTagItem(WA_Pointer, tagList)) {
        if (const PointerShown *shown = pointerShown(reinterpret_cast<Object *>(t->ti_Data))) {
            if (s->shownPointer != shown->pixmap.cacheKey()) {
                s->widget->setCursor(shown->cursor);
                s->shownPointer = shown->pixmap.cacheKey();
            }
            muiSetDragPointer(&shown->dragPixmap);
        } else {
            s->widget->unsetCursor();
            s->shownPointer = 0;
            muiSetDragPointer(nullptr);
        }
        return;
    }
    s->shownPointer = 0;
    switch (GetTagData(WA_PointerType, POINTERTYPE_NORMAL, tagList)) {
    case POINTERTYPE_HAND:
        s->widget->setCursor(Qt::PointingHandCursor);
        break;
    case POINTERTYPE_DROP:
        s->widget->setCursor(Qt::DragMoveCursor);
        break;
    default:
        s->widget->unsetCursor();
        break;
    }
}

BOOL muiAddEventHandler(Object *obj, IClass *cl, MUI_EventHandlerNode &handler, ULONG events, BYTE priority)
{
    handler = {};
    handler.ehn_Priority = priority;
    handler.ehn_Object = obj;
    handler.ehn_Class = cl;
    handler.ehn_Events = events;
    auto *win = reinterpret_cast<Object *>(xget(obj, MUIA_WindowObject));
    if (!win)
        return FALSE;
    DoMethod(win, MUIM_Window_AddEventHandler, &handler);
    return TRUE;
}

void muiRemEventHandler(Object *obj, MUI_EventHandlerNode &handler, BOOL &added)
{
    if (added)
        if (auto *win = reinterpret_cast<Object *>(xget(obj, MUIA_WindowObject)))
            DoMethod(win, MUIM_Window_RemEventHandler, &handler);
    added = FALSE;
}
