// The editor gadget on a real X display: a marked word, a centred and a right-aligned
// paragraph, a long line wrapped at the view's width and a few letters beyond ASCII. Saves a
// picture of the window for review (argument 1); nothing is compared with it.
#include "graphics/graphics.h"
#include "mcc/texteditor.h"
#include "mui/muimaster.h"
#include "mui/window.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QWidget>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s picture.png\n", argv[0]);
        return 2;
    }
    if (!graphicsOpen() || !muiOpen())
        return 1;
    Object *ed = NewObject(TextEditorClass(), nullptr, MUIA_TextEditor_FixedFont, FALSE, TAG_DONE, 0);
    Object *win = NewObject(WindowClass(), nullptr, MUIA_Window_Title, "Editor", MUIA_Window_RootObject, ed);
    SetAttrs(win, MUIA_Window_Open, TRUE);
    QWidget *top = muiWindowWidget(win);
    top->resize(640, 360);
    DoMethod(ed, MUIM_TextEditor_InsertText,
             "Plain text, left aligned, with a marked word.\n"
             "A centred paragraph.\n"
             "A paragraph on the right.\n"
             "Caf\xE9, na\xEFve, Stra\xDF"
             "e, \xE6\xF8\xE5 \x80 \xBD\n"
             "A long line that goes on and on so that the view has to break it into several "
             "visual rows at its own width, without changing the text itself in any way at all.\n"
             "\tTabbed\tcolumns\there",
             MUIV_TextEditor_InsertText_Cursor);
    SetAttrs(ed, MUIA_TextEditor_CursorY, 1);
    SetAttrs(ed, MUIA_TextEditor_Flow, MUIV_TextEditor_Flow_Center);
    SetAttrs(ed, MUIA_TextEditor_CursorY, 2);
    SetAttrs(ed, MUIA_TextEditor_Flow, MUIV_TextEditor_Flow_Right);
    DoMethod(ed, MUIM_TextEditor_Search, "marked", MUIF_TextEditor_Search_FromTop);
    textEditorView(ed)->setFocus();
    top->activateWindow();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 300)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    const bool saved = top->grab().save(QString::fromLocal8Bit(argv[1]));
    DisposeObject(win);
    muiClose();
    graphicsClose();
    return saved ? 0 : 1;
}
