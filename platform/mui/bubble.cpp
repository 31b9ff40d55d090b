// Bubbles: a frameless label we show and hide ourselves, above the object's window.
#include "mui/area.h"
#include "mui/muimaster.h"
#include "mui/text.h"
#include "mui/window.h"

#include <QLabel>
#include <QPointer>

namespace
{

struct Bubble {
    QPointer<QLabel> label;
};

} // namespace

APTR muiCreateBubble(Object *obj, LONG x, LONG y, CONST_STRPTR text)
{
    auto *win = reinterpret_cast<Object *>(xget(obj, MUIA_WindowObject));
    QWidget *top = win ? muiWindowWidget(win) : nullptr;
    if (!top || !text)
        return nullptr;
    // Owned by the window, so it goes with it even when nobody deletes it.
    auto *label = new QLabel(top, Qt::ToolTip | Qt::FramelessWindowHint);
    label->setTextFormat(Qt::PlainText);
    label->setText(muiTextToQString(text));
    label->setMargin(4);
    label->setStyleSheet(
        QStringLiteral("QLabel { background: #ffffe1; color: black; border: 1px solid #808080; }"));
    label->adjustSize();
    label->move(top->mapToGlobal(QPoint(x, y)) - QPoint(0, label->height()));
    label->show();
    return new Bubble{label};
}

void muiDeleteBubble(APTR bubble)
{
    auto *b = static_cast<Bubble *>(bubble);
    if (!b)
        return;
    delete b->label.data();
    delete b;
}
