#include "graphics/rastport.h"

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
    std::map<std::pair<LONG, LONG>, ULONG> ink; // (y, x) -> pen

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
        default:
            return pal.color(QPalette::Shadow);
        }
    }
};

} // namespace

struct RastPort {
    QPointer<InkLayer> layer;
    ULONG aPen = MPEN_TEXT, bPen = MPEN_BACKGROUND, mode = JAM1;
    UWORD pattern = 0xFFFF;
    LONG x = 0, y = 0;
};

void SetAPen(RastPort *rp, ULONG pen)
{
    if (rp)
        rp->aPen = pen;
}

void SetBPen(RastPort *rp, ULONG pen)
{
    if (rp)
        rp->bPen = pen;
}

void SetDrMd(RastPort *rp, ULONG mode)
{
    if (rp)
        rp->mode = mode;
}

void SetDrPt(RastPort *rp, UWORD pattern)
{
    if (rp)
        rp->pattern = pattern;
}

UWORD GetDrPt(const RastPort *rp)
{
    return rp ? rp->pattern : 0xFFFF;
}

void Move(RastPort *rp, LONG x, LONG y)
{
    if (!rp)
        return;
    rp->x = x;
    rp->y = y;
}

void Draw(RastPort *rp, LONG x, LONG y)
{
    if (!rp)
        return;
    const LONG dx = x - rp->x, dy = y - rp->y;
    const LONG steps = std::max(std::abs(dx), std::abs(dy));
    if (rp->layer) {
        for (LONG i = 0; i <= steps; ++i) {
            const LONG px = steps ? rp->x + (dx * i + (dx >= 0 ? steps : -steps) / 2) / steps : rp->x;
            const LONG py = steps ? rp->y + (dy * i + (dy >= 0 ? steps : -steps) / 2) / steps : rp->y;
            const bool set = (rp->pattern >> (15 - i % 16)) & 1;
            if (set)
                rp->layer->ink[{py, px}] = rp->aPen;
            else if (rp->mode == JAM2)
                rp->layer->ink[{py, px}] = rp->bPen;
        }
        rp->layer->refresh();
    }
    rp->x = x;
    rp->y = y;
}

LONG ReadPixel(RastPort *rp, LONG x, LONG y)
{
    if (!rp || !rp->layer)
        return -1;
    auto it = rp->layer->ink.find({y, x});
    return it == rp->layer->ink.end() ? -1 : static_cast<LONG>(it->second);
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
        rp->layer = new InkLayer(top);
        rp->layer->hide();
    }
    return rp;
}

void rastPortDelete(RastPort *rp)
{
    if (rp && rp->layer)
        delete rp->layer.data();
    delete rp;
}

void rastPortErase(RastPort *rp, const Rectangle &box)
{
    if (!rp || !rp->layer)
        return;
    auto &ink = rp->layer->ink;
    std::erase_if(ink, [&](const auto &e) {
        const auto [y, x] = e.first;
        return x >= box.MinX && x <= box.MaxX && y >= box.MinY && y <= box.MaxY;
    });
    rp->layer->refresh();
}
