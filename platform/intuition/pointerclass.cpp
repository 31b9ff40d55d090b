// Intuition's pointer class: a pointer picture taken from a planar bitmap when it is made, so
// that the bitmap may go away afterwards.
#include "graphics/gfx.h"
#include "intuition/classes.h"
#include "intuition/intuition.h"
#include "intuition/pointer_p.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <memory>
#include <new>

namespace
{

// The block comes from calloc and goes with free, so no constructor or destructor runs on it. The
// pointers are therefore plain ones, owned here and deleted on OM_DISPOSE.
struct PointerData {
    PointerPicture *picture;
    PointerShown *shown; // made when first shown
};

IPTR pointerNew(IClass *cl, Object *obj, opSet *msg)
{
    const TagItem *tags = msg->ops_AttrList;
    const auto *bm = reinterpret_cast<const BitMap *>(GetTagData(POINTERA_BitMap, 0, tags));
    if (!bm)
        return 0;
    // Without a given width it follows from the row size: 4 bytes make (4 + 1) / 2 = 2 words,
    // hence 32 pixels.
    const auto words = static_cast<LONG>(GetTagData(POINTERA_WordWidth, (bm->BytesPerRow + 1) / 2, tags));
    auto *p = new (std::nothrow) PointerPicture;
    if (!p)
        return 0;
    p->width = words * 16;
    p->height = bm->Rows;
    p->hotX = static_cast<LONG>(static_cast<SIPTR>(GetTagData(POINTERA_XOffset, 0, tags)));
    p->hotY = static_cast<LONG>(static_cast<SIPTR>(GetTagData(POINTERA_YOffset, 0, tags)));
    p->argb.reserve(static_cast<std::size_t>(p->width * p->height));
    // The mask keeps the index within the four pointer colours, whatever further planes the bitmap
    // has.
    for (LONG y = 0; y < p->height; ++y)
        for (LONG x = 0; x < p->width; ++x)
            p->argb.push_back(pointerColours[ReadBitMapPixel(bm, x, y) & 3]);
    // The picture is complete before the superclass is asked, so a refusal leaves only p to delete
    // here.
    obj = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg)));
    if (!obj) {
        delete p;
        return 0;
    }
    INST<PointerData>(cl, obj)->picture = p;
    INST<PointerData>(cl, obj)->shown = nullptr;
    return reinterpret_cast<IPTR>(obj);
}

IPTR pointerDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return pointerNew(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_DISPOSE:
        // Both go before the superclass call, because the root class frees the instance block they
        // are read from.
        delete INST<PointerData>(cl, obj)->picture;
        delete INST<PointerData>(cl, obj)->shown;
        return DoSuperMethodA(cl, obj, msg);
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

IClass *pointerClassSlot = nullptr;

} // namespace

IClass *PointerClass()
{
    return makePublicClass(pointerClassSlot, POINTERCLASS, RootClass(), sizeof(PointerData),
                           pointerDispatcher);
}

const PointerPicture *pointerPicture(Object *pointer)
{
    if (!pointer || !IsInstanceOf(pointer, PointerClass()))
        return nullptr;
    // The block is looked up with the pointer class itself, as an object of a subclass keeps its
    // own data at another depth.
    return INST<PointerData>(PointerClass(), pointer)->picture;
}

const PointerShown *pointerShown(Object *pointer)
{
    if (!pointer || !IsInstanceOf(pointer, PointerClass()))
        return nullptr;
    PointerData *d = INST<PointerData>(PointerClass(), pointer);
    if (d->shown)
        return d->shown;
    const PointerPicture &pic = *d->picture;
    auto shown = std::make_unique<PointerShown>();
    // This image only borrows the vector's memory, with rows of four bytes per pixel; copy() below
    // gives the pixmap pixels of its own.
    const QImage img(reinterpret_cast<const uchar *>(pic.argb.data()), pic.width, pic.height, pic.width * 4,
                     QImage::Format_ARGB32);
    shown->pixmap = QPixmap::fromImage(img.copy());
    shown->cursor = QCursor(shown->pixmap, pic.hotX, pic.hotY);
    // The largest distance from the hot spot to an edge. A 16 by 16 picture with its hot spot at
    // (3, 2) gives 14, so it is drawn at (11, 12) in a 28 by 28 pixmap and the hot spot lands on
    // the middle, (14, 14).
    const int half = std::max({pic.hotX, pic.hotY, pic.width - pic.hotX, pic.height - pic.hotY});
    shown->dragPixmap = QPixmap(2 * half, 2 * half);
    shown->dragPixmap.fill(Qt::transparent);
    QPainter p(&shown->dragPixmap);
    p.drawPixmap(half - pic.hotX, half - pic.hotY, shown->pixmap);
    p.end();
    d->shown = shown.release();
    return d->shown;
}
