// The register tab strip on a real X display with more tabs than fit, once in the normal font
// and once in a 16-point font. Saves a picture of each for review (arguments 1 and 2) and fails
// when a tab's label or a scroll button's arrow is given less room than it needs.
#include "bars/buTitleGrp.h"
#include "bars/listButGrp.h"
#include "bars/minMaxGrp.h"
#include "bars/tabBut.h"
#include "bars/titleBut.h"
#include "core/quillax.h"
#include "graphics/graphics.h"
#include "mui/application.h"
#include "mui/area.h"
#include "mui/configwindow.h"
#include "mui/muimaster.h"
#include "mui/window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QWidget>

#include <cstdio>
#include <string>

namespace
{

// Keeps Qt's event loop turning for at least this many milliseconds, so layout, painting and
// timers go on; a plain sleep would hold them up.
void wait(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
}

// Every label and arrow at least as large as it asks to be.
int clipped(QWidget *top)
{
    int bad = 0;
    for (QWidget *w : top->findChildren<QWidget *>()) {
        // Only visible widgets without children are measured; a container's own size says nothing
        // about the text or arrow drawn inside it.
        if (!w->isVisible() || w->children().size() > 0)
            continue;
        const QSize want = w->minimumSizeHint();
        // A widget with no minimum of its own gives an invalid hint and passes. Falling short in
        // one direction is enough: 40x18 against a hint of 52x18 counts as clipped.
        if (want.isValid() && (w->width() < want.width() || w->height() < want.height())) {
            const auto *label = qobject_cast<QLabel *>(w);
            std::fprintf(stderr, "clipped: %s %dx%d < %dx%d %s\n", w->metaObject()->className(), w->width(),
                         w->height(), want.width(), want.height(),
                         label ? label->text().toUtf8().constData() : "");
            ++bad;
        }
    }
    return bad;
}

// Zero points leaves the font table alone. A table set here is not put back afterwards, so the
// normal-font picture has to be taken first.
bool shot(const char *file, int points)
{
    if (points) {
        MuiFontTable fonts;
        fonts[MuiFontSlot::Normal] = {"DejaVu Sans", points};
        fonts[MuiFontSlot::Small] = {"DejaVu Sans", points};
        muiUseFontTable(fonts);
    }
    Object *app = MUI_NewObject(MUIC_Application, MUIA_Application_Title, "tabs");
    Object *strip =
        NewObject(titleButClass->mcc_Class, nullptr, MUIA_titleBut_ContextMenu, TRUE, TAG_DONE, 0);
    Object *win = MUI_NewObject(MUIC_Window, MUIA_Window_Title, "Tabs", MUIA_Window_RootObject, strip);
    DoMethod(app, OM_ADDMEMBER, win);
    SetAttrs(win, MUIA_Window_Open, TRUE);
    QWidget *top = muiWindowWidget(win);
    top->resize(480, top->height());
    // The title is set without an index, so each new tab is made active before it gets its name.
    for (int i = 0; i < 9; ++i) {
        DoMethod(strip, MUIM_titleBut_NewBut);
        SetAttrs(strip, MUIA_titleBut_ActiveIndex, i);
        // The literal is split because a hex escape takes in every hex digit after it, and "ade"
        // would be read as part of \xA7.
        const std::string name = i == 4 ? "Fa\xC3\xA7"
                                          "ade <&> notes.txt"
                                        : "chapter" + std::to_string(i) + ".txt";
        SetAttrs(strip, MUIA_titleBut_Title, name.c_str());
    }
    DoMethod(strip, MUIM_titleBut_ChangeSel, TRUE);
    SetAttrs(strip, MUIA_titleBut_ActiveIndex, 4);
    // Qt's events and the application's own input take turns, five rounds of at least 60 ms,
    // before the last wait and the measuring.
    for (int i = 0; i < 5; ++i) {
        wait(60);
        ULONG sigs = 0;
        DoMethod(app, MUIM_Application_NewInput, &sigs);
    }
    wait(200);
    const int bad = clipped(top);
    // The picture is saved even when something is clipped, so a failed run can still be looked at.
    const bool saved = top->grab().save(QString::fromLocal8Bit(file));
    DisposeObject(app);
    return saved && bad == 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s normal.png big.png\n", argv[0]);
        return 2;
    }
    if (!graphicsOpen() || !muiOpen())
        return 1;
    ImgDir = QX_IMAGES;
    minMaxGrpClass = initMinMaxGrpClass();
    listButGrpClass = initListButGrpClass();
    tabButClass = initTabButClass();
    buTitleGrpClass = initbuTitleGrpClass();
    titleButClass = inititleButClass();
    // A failed first picture ends the run without trying the second.
    const bool ok = shot(argv[1], 0) && shot(argv[2], 16);
    // Classes go in the reverse of the order they were made in, after shot has disposed of its
    // objects.
    for (MUI_CustomClass *c : {titleButClass, buTitleGrpClass, tabButClass, listButGrpClass, minMaxGrpClass})
        MUI_DeleteCustomClass(c);
    muiClose();
    graphicsClose();
    return ok ? 0 : 1;
}
