/*
 * Keeps line drawing over a window as a sparse map from pixel to pen, which a transparent child
 * widget paints on top of the other contents. The setters and Move only store state in the
 * RastPort; Draw reads that state, writes pens into the map and refreshes the widget, while
 * ReadPixel and rastPortErase work on the same map. Pens become colours only at paint time, from
 * the widget's palette. A rast port without a layer keeps its state and position, but its lines
 * leave no ink.
 */
#include "graphics/rastport.h"
#include "graphics/offscreen_p.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <utility>

namespace
{

// Lies over the whole window, above every other child, and shows the ink; the mouse goes
// through it.
class InkLayer : public QWidget
{
  public:
    explicit InkLayer(QWidget *top) : QWidget(top)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        top->installEventFilter(this);
        setGeometry(top->rect());
    }
    // One pen per pixel, so later drawing replaces earlier. Places outside the window are kept too
    // and show once it grows.
    std::map<std::pair<LONG, LONG>, ULONG> ink; // (y, x) -> pen

    // Must follow each change to the ink. An empty layer is hidden, and raise() puts it back above
    // children that were added to the window since.
    void refresh()
    {
        setGeometry(parentWidget()->rect());
        setVisible(!ink.empty());
        raise();
        update();
    }

  protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (watched == parentWidget() && e->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        // The base class's answer lets the resize go on to the window itself.
        return QWidget::eventFilter(watched, e);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        for (const auto &[at, pen] : ink)
            p.fillRect(at.second, at.first, 1, 1, colour(pen));
    }

  private:
    QColor colour(ULONG pen) const
    {
        const QPalette &pal = palette();
        switch (pen) {
        case MPEN_SHINE:
            return pal.color(QPalette::Light);
        case MPEN_HALFSHINE:
            return pal.color(QPalette::Midlight);
        case MPEN_BACKGROUND:
            return pal.color(QPalette::Window);
        case MPEN_HALFSHADOW:
            return pal.color(QPalette::Mid);
        case MPEN_SHADOW:
            return pal.color(QPalette::Dark);
        case MPEN_TEXT:
            return pal.color(QPalette::WindowText);
        case MPEN_FILL:
        case MPEN_MARK:
            return pal.color(QPalette::Highlight);
        // Pens above MPEN_MARK have no role of their own and share this colour.
        default:
            return pal.color(QPalette::Shadow);
        }
    }
};

} // namespace

struct Layer {
    // The window is the widget's Qt parent and may destroy it first; the QPointer then turns null,
    // and inkOf answers as for an off-screen port.
    QPointer<InkLayer> ink;
    TextFont *widgetFont = nullptr; // made when asked: only printing asks
};

namespace
{

// The window's ink behind a rast port; nullptr off screen.
InkLayer *inkOf(RastPort *rp)
{
    return rp && rp->Layer ? rp->Layer->ink.data() : nullptr;
}

} // namespace

void SetAPen(RastPort *rp, ULONG pen)
{
    if (rp)
        rp->FgPen = pen;
}

void SetBPen(RastPort *rp, ULONG pen)
{
    if (rp)
        rp->BgPen = pen;
}

void SetDrMd(RastPort *rp, ULONG mode)
{
    if (rp)
        rp->DrawMode = mode;
}

void SetDrPt(RastPort *rp, UWORD pattern)
{
    if (rp)
        rp->LinePtrn = pattern;
}

UWORD GetDrPt(const RastPort *rp)
{
    return rp ? rp->LinePtrn : 0xFFFF;
}

void Move(RastPort *rp, LONG x, LONG y)
{
    if (!rp)
        return;
    rp->cp_x = x;
    rp->cp_y = y;
}

void Draw(RastPort *rp, LONG x, LONG y)
{
    if (!rp)
        return;
    const LONG dx = x - rp->cp_x, dy = y - rp->cp_y;
    // The longer axis sets the count, so the line has no gaps and both ends are drawn: steps + 1
    // pixels.
    const LONG steps = std::max(std::abs(dx), std::abs(dy));
    InkLayer *layer = inkOf(rp);
    if (layer) {
        for (LONG i = 0; i <= steps; ++i) {
            // Division truncates towards zero, so the added half takes the sign of the delta to
            // round alike both ways. From (0,0) to (4,2) the rows are 0, 1, 1, 2, 2. Zero steps
            // would divide by zero, so a line to its own start is a single pixel.
            const LONG px = steps ? rp->cp_x + (dx * i + (dx >= 0 ? steps : -steps) / 2) / steps : rp->cp_x;
            const LONG py = steps ? rp->cp_y + (dy * i + (dy >= 0 ? steps : -steps) / 2) / steps : rp->cp_y;
            // Pattern 0xF0F0 sets pixels 0 to 3 and clears 4 to 7; in JAM1 the clear ones leave
            // older ink as it was.
            const bool set = (rp->LinePtrn >> (15 - i % 16)) & 1;
            if (set)
                layer->ink[{py, px}] = rp->FgPen;
            else if (rp->DrawMode == JAM2)
                layer->ink[{py, px}] = rp->BgPen;
        }
        layer->refresh();
    }
    rp->cp_x = x;
    rp->cp_y = y;
}

LONG ReadPixel(RastPort *rp, LONG x, LONG y)
{
    InkLayer *layer = inkOf(rp);
    if (!layer)
        return -1;
    auto it = layer->ink.find({y, x});
    return it == layer->ink.end() ? -1 : static_cast<LONG>(it->second);
}

Region *NewRegion()
{
    return new Region;
}

void DisposeRegion(Region *region)
{
    delete region;
}

BOOL OrRectRegion(Region *region, const Rectangle *rect)
{
    if (!region || !rect)
        return FALSE;
    region->rects.push_back(*rect);
    return TRUE;
}

RastPort *rastPortNew(void *qwidget)
{
    auto *rp = new RastPort;
    if (auto *top = static_cast<QWidget *>(qwidget)) {
        rp->Layer = new Layer;
        rp->Layer->ink = new InkLayer(top);
        rp->Layer->ink->hide();
    }
    return rp;
}

void rastPortDelete(RastPort *rp)
{
    if (!rp)
        return;
    if (rp->Layer) {
        // Null if the window has already destroyed the widget, which delete accepts; the font and
        // the Layer still have to be freed here.
        delete rp->Layer->ink.data();
        graphicsFreeWidgetFont(rp->Layer->widgetFont);
        delete rp->Layer;
    }
    delete rp;
}

TextFont *rastPortWidgetFont(RastPort *rp)
{
    InkLayer *layer = inkOf(rp);
    QWidget *top = layer ? layer->parentWidget() : nullptr;
    if (!top)
        return nullptr;
    // Made afresh: the widget's font may have changed since the last time.
    graphicsFreeWidgetFont(rp->Layer->widgetFont);
    rp->Layer->widgetFont = graphicsWidgetFont(top->font());
    return rp->Layer->widgetFont;
}

void rastPortErase(RastPort *rp, const Rectangle &box)
{
    InkLayer *layer = inkOf(rp);
    if (!layer)
        return;
    auto &ink = layer->ink;
    // Keys hold y before x. Both edges are inclusive, so a box with equal corners clears one
    // pixel.
    std::erase_if(ink, [&](const auto &e) {
        const auto [y, x] = e.first;
        return x >= box.MinX && x <= box.MaxX && y >= box.MinY && y <= box.MaxY;
    });
    layer->refresh();
}
