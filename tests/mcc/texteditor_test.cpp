// The text editor gadget on real (offscreen) windows: keys, the mouse, the clipboard, the
// attributes it reports through its own OM_SET, Quiet, its ARexx commands and the code set.
#include "devices/keymap.h"
#include "locale/locale.h"
#include "mcc/mcc.h"
#include "mcc/texteditor.h"
#include "mcc/texteditor_view.h"
#include "mui/configwindow.h"
#include "mui/group.h"
#include "mui/mui_test_support.h"
#include "mui/muimaster.h"
#include "mui/scrollbar.h"
#include "mui/text.h"
#include "mui/window.h"
#include "support/paintcounter.h"
#include "support/testwindow.h"
#include "uni/uni.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using Recorder = muitest::NotifyRecorder;

namespace
{

// One keystroke as a Qt key event carries it: the key code, the modifiers held and the text it
// produces, which is empty for keys such as Return or the arrows.
struct Key {
    int key;
    Qt::KeyboardModifiers mods = Qt::NoModifier;
    QString text = {};
};

// Turns a string into one keystroke per character. Qt numbers letter keys by their capital, so "a"
// has the code of "A" and the text "a". No Shift is reported even for capitals; the text alone
// carries the case.
std::vector<Key> typed(const QString &s)
{
    std::vector<Key> keys;
    for (QChar c : s)
        keys.push_back({c.toUpper().unicode(), Qt::NoModifier, QString(c)});
    return keys;
}

// Joins key sequences, so that a test can write its input from left to right as one expression.
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<Key> press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    return {{key, mods, {}}};
}

// ---- a subclass as the program makes one: it may drop reports and eat raw keys ----

struct SubData {
    // Drops CursorX from each OM_SET that passes through, whether it is a report by the editor or
    // a set by the program.
    bool dropCursorX;
    UWORD eatCode; // a raw key eaten before the editor sees it
    int eaten;
    int menuBuilds;
    // Belongs to the test and may be null, in which case nothing is recorded. It must be reset
    // before the vector goes away if the object lives on.
    std::vector<IPTR> *reports; // tags of the reports it saw
    // The window keeps a pointer to this node from MUIM_Setup to MUIM_Cleanup, so it lives in the
    // object's own data.
    MUI_EventHandlerNode node;
};
// Made by the first call of editorSubclass() and used again by later ones.
IClass *subClass = nullptr;

// Looks at a few methods on their way and passes the others on to the editor class unchanged.
IPTR subDispatcher(IClass *cl, Object *obj, Msg msg)
{
    auto *d = INST<SubData>(cl, obj);
    switch (msg->MethodID) {
    case OM_SET: {
        TagItem *list = reinterpret_cast<opSet *>(msg)->ops_AttrList;
        // The editor marks the sets it makes on itself with this tag, which separates its reports
        // from sets made by the program.
        const bool report = GetTagData(MUIA_TextEditor_Report, FALSE, list) != 0;
        // NextTagItem() moves the pointer it is given, so a copy walks the list and the message
        // keeps its start.
        TagItem *walk = list;
        while (TagItem *t = NextTagItem(&walk)) {
            // Recorded before the tag may be blanked below, so a dropped CursorX still appears
            // among the reports.
            if (report && d->reports && t->ti_Tag != MUIA_TextEditor_Report)
                d->reports->push_back(t->ti_Tag);
            // Blanking the tag in place removes one attribute while the others in the same list
            // still reach the editor.
            if (d->dropCursorX && t->ti_Tag == MUIA_TextEditor_CursorX)
                t->ti_Tag = TAG_IGNORE;
        }
        return DoSuperMethodA(cl, obj, msg);
    }
    case MUIM_Setup:
        // The editor sets itself up first; if that fails, no handler is registered and there is
        // none to remove.
        if (!DoSuperMethodA(cl, obj, msg))
            return FALSE;
        d->node = MUI_EventHandlerNode{};
        // The raised priority puts this handler ahead of the editor's, so a key eaten here never
        // becomes text.
        d->node.ehn_Priority = 1;
        d->node.ehn_Object = obj;
        // Names this class as the one to receive the event, so that MUIM_HandleEvent enters at
        // this dispatcher.
        d->node.ehn_Class = cl;
        d->node.ehn_Events = IDCMP_RAWKEY;
        DoMethod(reinterpret_cast<Object *>(xget(obj, MUIA_WindowObject)), MUIM_Window_AddEventHandler,
                 &d->node);
        return TRUE;
    case MUIM_Cleanup:
        // Reverses the setup: the handler goes while the window object can still be asked for,
        // then the editor cleans up.
        DoMethod(reinterpret_cast<Object *>(xget(obj, MUIA_WindowObject)), MUIM_Window_RemEventHandler,
                 &d->node);
        return DoSuperMethodA(cl, obj, msg);
    case MUIM_HandleEvent: {
        auto *m = reinterpret_cast<MUIP_HandleEvent *>(msg);
        // An event may come without an input message, hence the null check. An eatCode of 0 means
        // that no key is eaten.
        if (m->imsg && m->imsg->Class == IDCMP_RAWKEY && d->eatCode && m->imsg->Code == d->eatCode) {
            ++d->eaten;
            return MUI_EventHandlerRC_Eat;
        }
        return DoSuperMethodA(cl, obj, msg);
    }
    case MUIM_ContextMenuBuild:
        // Only counts the request and does not pass it on, so no menu opens that would wait for
        // the user.
        ++d->menuBuilds;
        return 0; // no menu to show
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

IClass *editorSubclass()
{
    if (!subClass) {
        // A private class without a name, derived from the text editor, with room for one SubData
        // in each object.
        subClass = MakeClass(nullptr, nullptr, TextEditorClass(), sizeof(SubData), 0);
        subClass->cl_Dispatcher = subDispatcher;
    }
    return subClass;
}

// ---- the fixture ----

class EditorTest : public muitest::WindowFixture
{
  protected:
    // An editor (of the class given) alone in a window, focused.
    template <class... A> Object *open(IClass *cl, A... more)
    {
        // The caller's attributes come first and TAG_DONE closes them. A null class stands for the
        // plain editor.
        ed = NewObject(cl ? cl : TextEditorClass(), nullptr, more..., TAG_DONE, 0);
        if (!ed)
            return nullptr;
        openAround(ed);
        return ed;
    }
    // The root may be the editor itself or a group that holds it, but ed must be set beforehand,
    // because view() finds the widget through it.
    void openAround(Object *root, int w = 400, int h = 200)
    {
        ASSERT_NO_FATAL_FAILURE(openWindow(root, "Editor", w, h));
        // Lets the window appear and lay itself out before the focus is set and positions are
        // measured.
        QApplication::processEvents();
        view()->setFocus();
    }
    QAbstractScrollArea *view() { return textEditorView(ed); }

    // Keys go to the native window and not to the editor's widget, so they take the same way as
    // real input: through the focus and the event handlers of the window. sendEvent() returns when
    // the key has been dealt with, so the result can be checked at once.
    void keys(const std::vector<Key> &list)
    {
        for (const Key &k : list) {
            QKeyEvent p(QEvent::KeyPress, k.key, k.mods, k.text);
            QCoreApplication::sendEvent(top()->windowHandle(), &p);
            QKeyEvent r(QEvent::KeyRelease, k.key, k.mods, k.text);
            QCoreApplication::sendEvent(top()->windowHandle(), &r);
        }
    }
    // Sends an event to the viewport. The last argument is the state of the buttons after the
    // event, so a release needs Qt::NoButton; a move names no button as its cause but keeps the
    // left one held.
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons = Qt::LeftButton)
    {
        QWidget *vp = view()->viewport();
        QMouseEvent e(type, QPointF(at), vp->mapToGlobal(QPointF(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(vp, &e);
    }
    // The middle of the character at a place, in viewport coordinates.
    QPoint at(LONG x, LONG y)
    {
        // Puts the cursor after the character and then before it, and takes the middle between the
        // two left edges. The character must exist, since x + 1 has to be a place of its own.
        // Notification is off so that recorders see nothing, but the cursor is left at (x, y).
        SetAttrs(ed, MUIA_NoNotify, TRUE, MUIA_TextEditor_CursorX, x + 1, MUIA_TextEditor_CursorY, y);
        const auto *r1 = reinterpret_cast<Rectangle *>(xget(ed, MUIA_TextEditor_CursorPosition));
        // The edge is copied out before the cursor moves, so the second query cannot change it.
        const int right = r1->MinX;
        SetAttrs(ed, MUIA_NoNotify, TRUE, MUIA_TextEditor_CursorX, x, MUIA_TextEditor_CursorY, y);
        const auto *r0 = reinterpret_cast<Rectangle *>(xget(ed, MUIA_TextEditor_CursorPosition));
        const QPoint inWindow((r0->MinX + right) / 2, (r0->MinY + r0->MaxY) / 2);
        // The cursor box is given in window coordinates, while mouse events need those of the
        // viewport.
        return view()->viewport()->mapFrom(top(), inWindow);
    }

    std::string text() { return take(DoMethod(ed, MUIM_TextEditor_ExportText)); }
    std::string block() { return take(DoMethod(ed, MUIM_TextEditor_ExportBlock, 0)); }
    // Exported text belongs to the caller, so it is copied and freed here and each pointer may be
    // passed once. A null pointer gives "<null>", which no test can mistake for empty text.
    static std::string take(IPTR p)
    {
        auto *s = reinterpret_cast<char *>(p);
        if (!s)
            return "<null>";
        std::string out = s;
        std::free(s);
        return out;
    }
    void insert(const char *t, LONG where = MUIV_TextEditor_InsertText_Cursor)
    {
        DoMethod(ed, MUIM_TextEditor_InsertText, t, where);
    }
    // Column first, then line, both counted from 0.
    std::pair<LONG, LONG> cursor()
    {
        return {static_cast<LONG>(xget(ed, MUIA_TextEditor_CursorX)),
                static_cast<LONG>(xget(ed, MUIA_TextEditor_CursorY))};
    }

    // Another name for the fixture's root object, so clearing ed after a disposal clears that
    // pointer as well.
    Object *&ed = root;
};

// ---- keys ----

TEST_F(EditorTest, KeysEditTheText)
{
    struct Case {
        const char *name;
        bool convertTabs;
        std::vector<Key> keys;
        std::string text;
        std::pair<LONG, LONG> cursor;
    };
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier;
    // Word moves: after 13 characters two Ctrl+Left go to 8 and 4, and the X leaves the cursor at
    // 5. Up twice: column 4 is remembered across the one-letter line, so Z lands at the end of
    // "abcd". Tab to spaces: two letters are filled up to column 8 with six blanks.
    const std::vector<Case> cases = {
        {"return splits", false, typed("ab") + press(Qt::Key_Return) + typed("c"), "ab\nc", {1, 1}},
        {"backspace joins",
         false,
         typed("ab") + press(Qt::Key_Return) + press(Qt::Key_Backspace) + typed("c"),
         "abc",
         {3, 0}},
        {"delete at a line's end joins",
         false,
         typed("ab") + press(Qt::Key_Return) + typed("cd") + press(Qt::Key_Home, ctrl) + press(Qt::Key_End) +
             press(Qt::Key_Delete),
         "abcd",
         {2, 0}},
        {"left and right cross lines",
         false,
         typed("ab") + press(Qt::Key_Return) + press(Qt::Key_Left) + press(Qt::Key_Left) + typed("X") +
             press(Qt::Key_Right) + press(Qt::Key_Right) + typed("Y"),
         "aXb\nY",
         {1, 1}},
        {"word moves",
         false,
         typed("one two three") + press(Qt::Key_Left, ctrl) + press(Qt::Key_Left, ctrl) + typed("X"),
         "one Xtwo three",
         {5, 0}},
        {"shift marks and typing replaces",
         false,
         typed("hello") + press(Qt::Key_Home, shift) + typed("j"),
         "j",
         {1, 0}},
        {"shift+left then backspace",
         false,
         typed("hello") + press(Qt::Key_Left, shift) + press(Qt::Key_Left, shift) + press(Qt::Key_Backspace),
         "hel",
         {3, 0}},
        {"up and down keep the column",
         false,
         typed("abcd") + press(Qt::Key_Return) + typed("x") + press(Qt::Key_Return) + typed("abcd") +
             press(Qt::Key_Up) + press(Qt::Key_Up) + typed("Z"),
         "abcdZ\nx\nabcd",
         {5, 0}},
        {"ctrl+end",
         false,
         typed("ab") + press(Qt::Key_Return) + typed("cd") + press(Qt::Key_Home, ctrl) +
             press(Qt::Key_End, ctrl) + typed("!"),
         "ab\ncd!",
         {3, 1}},
        {"tab as it is", false, typed("ab") + press(Qt::Key_Tab), "ab\t", {3, 0}},
        {"tab to spaces", true, typed("ab") + press(Qt::Key_Tab), "ab      ", {8, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new editor, so neither text nor undo steps carry over from the one
        // before.
        ASSERT_NE(open(nullptr, MUIA_TextEditor_ConvertTabs, c.convertTabs), nullptr);
        keys(c.keys);
        EXPECT_EQ(text(), c.text);
        EXPECT_EQ(cursor(), c.cursor);
        DisposeObject(win);
        // The window took the editor with it; both pointers are cleared so that nothing later uses
        // the dead objects.
        win = ed = nullptr;
    }
}

TEST_F(EditorTest, RowsMoveByVisualRowsAtAColumnAndAtTheViewsWidth)
{
    open(nullptr, MUIA_TextEditor_WrapBorder, 10);
    // At a border of 10 these 25 characters make rows starting at 0, 10 and 20, so two steps down
    // from the start reach column 20 of the same line.
    insert("0123456789abcdefghijKLMNO");
    keys(press(Qt::Key_Home, Qt::ControlModifier) + press(Qt::Key_Down) + press(Qt::Key_Down));
    EXPECT_EQ(cursor(), std::make_pair(LONG(20), LONG(0))) << "the third row of the first line";

    // At the view's width a long line makes many rows, and the scroll bar counts them.
    SetAttrs(ed, MUIA_TextEditor_WrapBorder, 0);
    DoMethod(ed, MUIM_TextEditor_ClearText);
    // A line without blanks offers no place between words, so it has to be broken inside the word
    // to fit the view.
    const std::string longLine(2000, 'w');
    insert(longLine.c_str());
    EXPECT_GT(view()->verticalScrollBar()->maximum(), 10);
    keys(press(Qt::Key_Home, Qt::ControlModifier) + press(Qt::Key_Down));
    const auto [x, y] = cursor();
    EXPECT_EQ(y, 0);
    EXPECT_GT(x, 10);
    EXPECT_LT(x, 200);
}

// ---- the mouse ----

TEST_F(EditorTest, MouseClicksDragsAndMultipleClicksMark)
{
    open(nullptr);
    insert("alpha beta\ngamma");
    // All places are worked out before the first click, because at() moves the cursor and would
    // disturb a marking.
    const QPoint l = at(2, 0), g = at(3, 1), b = at(7, 0);

    mouse(QEvent::MouseButtonPress, l);
    mouse(QEvent::MouseButtonRelease, l, Qt::NoButton);
    EXPECT_EQ(cursor(), std::make_pair(LONG(2), LONG(0)));
    EXPECT_FALSE(xget(ed, MUIA_TextEditor_AreaMarked));

    mouse(QEvent::MouseButtonPress, l);
    mouse(QEvent::MouseMove, g);
    mouse(QEvent::MouseButtonRelease, g, Qt::NoButton);
    EXPECT_TRUE(xget(ed, MUIA_TextEditor_AreaMarked));
    // The marking runs from column 2 of the first line, before the p, to column 3 of the second,
    // after "gam".
    EXPECT_EQ(block(), "pha beta\ngam");
    // Starting at -1 makes a value that the method failed to fill in stand out.
    LONG x1 = -1, y1 = -1, x2 = -1, y2 = -1;
    EXPECT_TRUE(DoMethod(ed, MUIM_TextEditor_BlockInfo, &x1, &y1, &x2, &y2));
    EXPECT_EQ((std::vector<LONG>{x1, y1, x2, y2}), (std::vector<LONG>{2, 0, 3, 1}));

    mouse(QEvent::MouseButtonPress, b);
    mouse(QEvent::MouseButtonRelease, b, Qt::NoButton);
    // Qt delivers a double click as press, release, double click, release; the sequence is copied
    // here because the editor counts clicks from it.
    mouse(QEvent::MouseButtonDblClick, b);
    mouse(QEvent::MouseButtonRelease, b, Qt::NoButton);
    EXPECT_EQ(block(), "beta");
    mouse(QEvent::MouseButtonPress, b);
    mouse(QEvent::MouseButtonRelease, b, Qt::NoButton);
    // Only the first ten characters are compared, so the check holds whether or not the marking
    // takes in the line's end.
    EXPECT_EQ(block().substr(0, 10), "alpha beta") << "a third click marks the line";
}

// ---- the clipboard ----

TEST_F(EditorTest, CutCopyAndPasteGoThroughTheSystemClipboard)
{
    open(nullptr);
    insert("alpha beta\ngamma");
    QClipboard *clip = QGuiApplication::clipboard();
    // The insertion left the cursor in the second line. Up and End bring it behind "beta", and
    // Shift+Ctrl+Left marks that word before it is cut.
    keys(press(Qt::Key_Up) + press(Qt::Key_End) +
         press(Qt::Key_Left, Qt::ShiftModifier | Qt::ControlModifier) +
         press(Qt::Key_X, Qt::ControlModifier));
    EXPECT_EQ(clip->text(), "beta");
    EXPECT_EQ(text(), "alpha \ngamma");
    keys(press(Qt::Key_End, Qt::ControlModifier) + press(Qt::Key_V, Qt::ControlModifier));
    EXPECT_EQ(text(), "alpha \ngammabeta");

    // The ARexx commands use the same clipboard; line ends of other programs become LF.
    DoMethod(ed, MUIM_TextEditor_ARexxCmd, "SELECTALL");
    // COPY answers 1 when it had something to copy; CUT below answers 0 because the paste left no
    // marking.
    EXPECT_EQ(DoMethod(ed, MUIM_TextEditor_ARexxCmd, "COPY"), 1u);
    EXPECT_EQ(clip->text(), "alpha \ngammabeta");
    clip->setText("x\r\ny");
    DoMethod(ed, MUIM_TextEditor_ARexxCmd, "PASTE");
    EXPECT_EQ(text(), "x\ny") << "the paste replaced the marking";
    EXPECT_EQ(DoMethod(ed, MUIM_TextEditor_ARexxCmd, "CUT"), 0u) << "nothing marked";
}

// ---- attributes through OM_SET ----

TEST_F(EditorTest, StateChangesAreReportedThroughOwnSetAndNotify)
{
    open(nullptr);
    Recorder x(ed, MUIA_TextEditor_CursorX), y(ed, MUIA_TextEditor_CursorY),
        marked(ed, MUIA_TextEditor_AreaMarked), changed(ed, MUIA_TextEditor_HasChanged),
        undo(ed, MUIA_TextEditor_UndoAvailable), redo(ed, MUIA_TextEditor_RedoAvailable);
    keys(typed("ab") + press(Qt::Key_Left, Qt::ShiftModifier));
    // Column 1 and 2 from the letters, then 1 again from the step to the left.
    EXPECT_EQ(x.values, (std::vector<IPTR>{1, 2, 1}));
    EXPECT_EQ(marked.values, (std::vector<IPTR>{TRUE}));
    EXPECT_EQ(changed.values, (std::vector<IPTR>{TRUE, TRUE})) << "each edit reports the changed text";
    // Two edits give a single value: undo is reported when it becomes available and not again
    // while it stays so.
    EXPECT_EQ(undo.values, (std::vector<IPTR>{TRUE}));
    EXPECT_TRUE(y.values.empty());

    // Both letters were typed in one go and are taken back by a single undo.
    keys(press(Qt::Key_Z, Qt::ControlModifier));
    EXPECT_EQ(text(), "");
    EXPECT_EQ(redo.values, (std::vector<IPTR>{TRUE}));
    EXPECT_EQ(undo.values.back(), FALSE);

    // A set by the program notifies once, with the value set; what follows from it is reported.
    insert("one\ntwo\nthree");
    // Forgets what the insertion reported, so that the lists below hold the effects of the one set
    // alone.
    x.values.clear();
    y.values.clear();
    // The cursor stands at column 5 behind "three"; "two" has room for 3, so the move up also
    // changes the column.
    SetAttrs(ed, MUIA_TextEditor_CursorY, 1);
    EXPECT_EQ(y.values, (std::vector<IPTR>{1}));
    EXPECT_EQ(x.values, (std::vector<IPTR>{3})) << "the column clamped to the shorter line";
    // MUIA_NoNotify is honoured, and the state is still in force.
    SetAttrs(ed, MUIA_NoNotify, TRUE, MUIA_TextEditor_HasChanged, FALSE);
    EXPECT_FALSE(xget(ed, MUIA_TextEditor_HasChanged));
    // The last recorded value is still the old TRUE, so the set to FALSE reached no recorder.
    EXPECT_EQ(changed.values.back(), TRUE);
}

TEST_F(EditorTest, SubclassSeesReportsMayDropThemAndEatsRawKeysFirst)
{
    std::vector<IPTR> reports;
    ASSERT_NE(open(editorSubclass()), nullptr);
    // Reaches into the subclass's part of the object to switch its behaviour while the window is
    // already open.
    auto *d = INST<SubData>(editorSubclass(), ed);
    d->reports = &reports;
    d->dropCursorX = true;
    // The subclass compares raw key codes and not characters, so the letter is translated first.
    d->eatCode = rawKeyForChar('q');
    Recorder x(ed, MUIA_TextEditor_CursorX), y(ed, MUIA_TextEditor_CursorY);

    keys(typed("aqb") + press(Qt::Key_Return));
    EXPECT_EQ(text(), "ab\n") << "the subclass ate the q";
    EXPECT_EQ(d->eaten, 1);
    EXPECT_TRUE(x.values.empty()) << "every CursorX report was dropped";
    EXPECT_EQ(y.values, (std::vector<IPTR>{1}));
    // Return put the cursor at the start of the new line. Dropping the report hides the change
    // from listeners but does not undo it.
    EXPECT_EQ(xget(ed, MUIA_TextEditor_CursorX), 0u) << "the editor's state stays its own";
    EXPECT_NE(std::find(reports.begin(), reports.end(), MUIA_TextEditor_HasChanged), reports.end());
    EXPECT_NE(std::find(reports.begin(), reports.end(), MUIA_TextEditor_CursorX), reports.end());
    // The vector is local and goes before the fixture closes the window, so the object must stop
    // writing to it.
    d->reports = nullptr;

    // A right click in the text asks the object for its context menu.
    SetAttrs(ed, MUIA_ContextMenu, 1);
    QWidget *vp = view()->viewport();
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), vp->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(vp, &menu);
    EXPECT_EQ(d->menuBuilds, 1);
}

// ---- Quiet ----

TEST_F(EditorTest, NothingIsDrawnWhileQuiet)
{
    open(nullptr);
    QAbstractScrollArea *v = view();
    SetAttrs(ed, MUIA_TextEditor_Quiet, TRUE);
    QScrollBar *bar = v->verticalScrollBar();
    // Both the scroll range and the picture are taken after Quiet began, so any difference later
    // comes from the insertions.
    const int maxBefore = bar->maximum();
    QImage before = v->viewport()->grab().toImage();
    for (int i = 0; i < 100; ++i)
        insert("some line of text\n", MUIV_TextEditor_InsertText_Bottom);
    EXPECT_EQ(bar->maximum(), maxBefore) << "no layout while quiet";
    EXPECT_EQ(v->viewport()->grab().toImage(), before) << "nothing drawn while quiet";
    SetAttrs(ed, MUIA_TextEditor_Quiet, FALSE);
    // The hundred lines are laid out now, in one go; the range must grow far beyond what the small
    // window shows.
    EXPECT_GT(bar->maximum(), 50);
    EXPECT_NE(v->viewport()->grab().toImage(), before);
    EXPECT_EQ(cursor(), std::make_pair(LONG(0), LONG(0))) << "inserting at the bottom leaves the cursor";
}

// The picture that stands in while quiet is taken only of a page that shows something: an
// empty page about to be filled (a file being opened) gets none.
TEST_F(EditorTest, AnEmptyPageGoesQuietWithoutAPicture)
{
    open(nullptr);
    auto *v = static_cast<TextEditorView *>(view());
    v->clearFocus();
    SetAttrs(ed, MUIA_TextEditor_Quiet, TRUE);
    EXPECT_FALSE(v->hasQuietPicture());
    insert("some line of text\n", MUIV_TextEditor_InsertText_Bottom);
    SetAttrs(ed, MUIA_TextEditor_Quiet, FALSE);
    // The text arrived in the middle of the first quiet spell, so a second one has to begin before
    // there is a page worth keeping.
    SetAttrs(ed, MUIA_TextEditor_Quiet, TRUE);
    EXPECT_TRUE(v->hasQuietPicture()) << "a page with text keeps its picture while quiet";
    SetAttrs(ed, MUIA_TextEditor_Quiet, FALSE);
}

// A page out of sight keeps no row layouts (hundreds of open pages would each keep theirs);
// shown again it looks as before.
TEST_F(EditorTest, AHiddenEditorKeepsNoRowLayouts)
{
    open(nullptr);
    std::string t;
    for (int i = 0; i < 40; ++i)
        t += "ligne " + std::to_string(i) + " du texte, déjà écrite\n";
    insert(t.c_str(), MUIV_TextEditor_InsertText_Bottom);
    QAbstractScrollArea *v = view();
    // Grabbing draws the page, so the layouts of the visible rows exist before they are counted.
    const QImage shown = v->viewport()->grab().toImage();
    auto *editor = static_cast<TextEditorView *>(v);
    EXPECT_GT(editor->layoutsKept(), 5u);
    v->hide();
    EXPECT_EQ(editor->layoutsKept(), 0u);
    v->show();
    QApplication::processEvents();
    // The layouts were thrown away, so an equal picture shows that they were rebuilt the same.
    EXPECT_EQ(v->viewport()->grab().toImage(), shown);
}

// A key repaints the rows it changed and little else; every pixel that changed is among them.
TEST_F(EditorTest, AKeyRepaintsOnlyTheRowsItChanged)
{
    open(nullptr);
    std::string t;
    for (int i = 0; i < 60; ++i)
        t += "line " + std::to_string(i) + " of the text\n";
    insert(t.c_str(), MUIV_TextEditor_InsertText_Bottom);
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    struct Case {
        const char *name;
        std::vector<Key> keys;
        int rows; // at most this many rows repainted; 0: every row below the cursor's may move
    };
    // The cases share one text and run in this order, each starting where the last one ended:
    // "typing over the marking" needs the marking from shift+down, and the last backspace joins
    // the line that Return split.
    const std::vector<Case> cases = {
        {"a letter", typed("x"), 1},
        {"backspace", press(Qt::Key_Backspace), 1},
        {"delete", press(Qt::Key_Delete), 1},
        {"right", press(Qt::Key_Right), 1},
        {"down", press(Qt::Key_Down), 2},
        {"shift+down marks", press(Qt::Key_Down, shift), 2},
        {"typing over the marking joins its lines", typed("y"), 0},
        {"up", press(Qt::Key_Up), 2},
        {"return", press(Qt::Key_Return), 0},
        {"backspace joins", press(Qt::Key_Backspace), 0},
    };
    SetAttrs(ed, MUIA_TextEditor_CursorY, 3, MUIA_TextEditor_CursorX, 4);
    QApplication::processEvents();
    const auto *box = reinterpret_cast<Rectangle *>(xget(ed, MUIA_TextEditor_CursorPosition));
    // The edges of the rectangle are both inside it, hence the + 1.
    const int rowHeight = box->MaxY - box->MinY + 1;
    QWidget *vp = view()->viewport();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Grabbing sends a paint event of its own, so it is done before the counter goes in and
        // again after it comes out.
        const QImage before = vp->grab().toImage();
        PaintCounter counter;
        vp->installEventFilter(&counter);
        keys(c.keys);
        QApplication::processEvents();
        vp->removeEventFilter(&counter);
        const QImage after = vp->grab().toImage();
        ASSERT_EQ(before.size(), after.size());
        ASSERT_NE(before, after) << "the key shows";
        // Counts pixels that differ between the two pictures but lie outside the area painted,
        // which would mean that the screen showed something out of date.
        int missed = 0;
        for (int y = 0; y < after.height(); ++y)
            for (int x = 0; x < after.width(); ++x)
                missed += before.pixel(x, y) != after.pixel(x, y) && !counter.painted.contains(QPoint(x, y));
        EXPECT_EQ(missed, 0) << "changed pixels that were not repainted";
        long long area = 0;
        for (const QRect &r : counter.painted)
            area += static_cast<long long>(r.width()) * r.height();
        if (c.rows > 0) {
            // The limit is an area, rows times row height times the full width. For a step down it
            // allows two rows, the one the cursor left and the one it entered.
            EXPECT_LE(area, static_cast<long long>(c.rows) * rowHeight * vp->width());
        }
    }
}

// ---- methods and ARexx commands ----

TEST_F(EditorTest, MethodsInsertExportSearchReplaceAndClear)
{
    open(nullptr);
    insert("first\n");
    insert("last", MUIV_TextEditor_InsertText_Bottom);
    // The cursor is still at the start of the second line, because inserting at the bottom did not
    // move it, so the ">" lands before "last".
    insert(">");
    EXPECT_EQ(text(), "first\n>last");
    EXPECT_FALSE(DoMethod(ed, MUIM_TextEditor_BlockInfo, nullptr, nullptr, nullptr, nullptr));

    // The capitals in the search text show that case is ignored unless a flag asks for it.
    EXPECT_TRUE(DoMethod(ed, MUIM_TextEditor_Search, "FIRST", MUIF_TextEditor_Search_FromTop));
    EXPECT_EQ(block(), "first");
    // Replace works on the marking the search left, and puts the cursor behind the new text.
    EXPECT_TRUE(DoMethod(ed, MUIM_TextEditor_Replace, "1st", 0));
    EXPECT_EQ(text(), "1st\n>last");
    EXPECT_EQ(cursor(), std::make_pair(LONG(3), LONG(0)));
    EXPECT_FALSE(DoMethod(ed, MUIM_TextEditor_Replace, "x", 0)) << "nothing marked";
    EXPECT_FALSE(DoMethod(ed, MUIM_TextEditor_Search, "absent", MUIF_TextEditor_Search_FromTop));

    EXPECT_TRUE(xget(ed, MUIA_TextEditor_HasChanged));
    DoMethod(ed, MUIM_TextEditor_ClearText);
    EXPECT_EQ(text(), "");
    // Clearing the text starts afresh, so it does not count as a change, unlike deleting the same
    // text by key.
    EXPECT_FALSE(xget(ed, MUIA_TextEditor_HasChanged));
}

// A run of searches close together (Replace All on a large text) keeps the window painting
// and its timers running, without waiting for the run to end.
TEST_F(EditorTest, ARunOfSearchesKeepsTheWindowPainting)
{
    open(nullptr);
    std::string t;
    for (int i = 0; i < 2000; ++i)
        t += "a cat and a dog\n";
    insert(t.c_str(), MUIV_TextEditor_InsertText_Bottom);
    QApplication::processEvents();
    PaintCounter counter;
    view()->viewport()->installEventFilter(&counter);
    // The timer also asks for a search in the middle of the run: refused, the run goes on.
    bool timerRan = false;
    // Starts at a value other than 0, so that the 0 checked below must come from the refused
    // search.
    IPTR nested = 1;
    QTimer::singleShot(0, [&] {
        timerRan = true;
        nested = DoMethod(ed, MUIM_TextEditor_Search, "cat", MUIF_TextEditor_Search_FromTop);
    });
    // Only asks for a repaint. The loop below never runs the event loop itself, so the paint and
    // the timer can happen only from within the searches.
    view()->viewport()->update();

    const auto t0 = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - t0 < std::chrono::milliseconds(400))
        if (!DoMethod(ed, MUIM_TextEditor_Search, "dog", MUIF_TextEditor_Search_Next))
            DoMethod(ed, MUIM_TextEditor_Search, "dog", MUIF_TextEditor_Search_FromTop);
    EXPECT_TRUE(timerRan);
    EXPECT_EQ(nested, 0u);
    // The nested search looked for "cat"; had it been carried out, the marking would be there.
    EXPECT_EQ(block(), "dog") << "the run's own marking stays";
    EXPECT_GT(counter.paints, 0);
    view()->viewport()->removeEventFilter(&counter);
}

TEST_F(EditorTest, ARexxCommandsAndTheGotoLineReply)
{
    open(nullptr);
    insert("one\ntwo\nthree");
    struct Case {
        const char *command;
        const char *reply; // nullptr: no reply text
        IPTR result;       // without a reply
        LONG line;         // the cursor's line afterwards
    };
    // The reply is the line really reached: with three lines, 9 gives "2" and -1 gives "0". The
    // order matters, since commands without a reply must leave the cursor where the row before put
    // it.
    const std::vector<Case> cases = {
        {"GOTOLINE 1", "1", 0, 1},     {"gotoline 9", "2", 0, 2},     {"GOTOLINE 0", "0", 0, 0},
        {"GOTOLINE -1", "0", 0, 0},    {"GOTOLINE", nullptr, 0, 0},   {"GOTOLINE x", nullptr, 0, 0},
        {"FROBNICATE", nullptr, 0, 0}, {"SELECTNONE", nullptr, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        const IPTR r = DoMethod(ed, MUIM_TextEditor_ARexxCmd, c.command);
        // Where a reply is expected, the result is a string to be compared and freed; otherwise it
        // is a plain number.
        if (c.reply)
            EXPECT_EQ(take(r), c.reply);
        else
            EXPECT_EQ(r, c.result);
        EXPECT_EQ(cursor().second, c.line);
    }
    DoMethod(ed, MUIM_TextEditor_ARexxCmd, "SELECTALL");
    // Mixed case on purpose: the names of commands are matched without regard to case.
    DoMethod(ed, MUIM_TextEditor_ARexxCmd, "ToUpper");
    EXPECT_EQ(text(), "ONE\nTWO\nTHREE");
    DoMethod(ed, MUIM_TextEditor_ARexxCmd, "SELECTNONE");
    EXPECT_FALSE(xget(ed, MUIA_TextEditor_AreaMarked));
    DoMethod(ed, MUIM_TextEditor_ARexxCmd, "SELECTALL");
    DoMethod(ed, MUIM_TextEditor_ARexxCmd, "ERASE");
    EXPECT_EQ(text(), "");
    DoMethod(ed, MUIM_TextEditor_ARexxCmd, "UNDO");
    EXPECT_EQ(text(), "ONE\nTWO\nTHREE");
    DoMethod(ed, MUIM_TextEditor_ARexxCmd, "REDO");
    EXPECT_EQ(text(), "");
}

// ---- the code set ----

// ISO-8859-2 for the editor's text, as the locale layer would install it.
QString latin2Decode(std::string_view bytes)
{
    const UniCodePage *page = UniGetCodePage(CODESET_ISO_8859_2);
    QString s;
    // The cast to UBYTE keeps bytes from 0x80 up positive where char is signed, so they index the
    // upper half of the page.
    for (char c : bytes)
        s += QChar(static_cast<char16_t>(UniPageToUnicode(page, static_cast<UBYTE>(c))));
    return s;
}
std::string latin2Encode(const QString &text)
{
    const UniCodePage *page = UniGetCodePage(CODESET_ISO_8859_2);
    std::string out;
    // Going through UCS-4 makes a character outside the basic plane a single value and gives one
    // "?" for it, not two.
    for (uint cp : text.toUcs4()) {
        // ASCII passes unchanged. A result above 0xFF means the set has no place for the
        // character, and "?" stands in for it.
        const ULONG b = cp < 0x80 ? cp : UniPageFromUnicode(page, cp);
        out += b > 0xFF ? '?' : static_cast<char>(b);
    }
    return out;
}

// Runs the editor with ISO-8859-2 text in place of the default conversion, so that some characters
// can be held and others cannot.
class CodesetTest : public EditorTest
{
  protected:
    void SetUp() override
    {
        muiSetTextDecoder(latin2Decode);
        muiSetTextEncoder(latin2Encode);
    }
    void TearDown() override
    {
        // The fixture's own teardown runs while this code set is still installed; the null
        // pointers then take it out for the tests that follow.
        EditorTest::TearDown();
        muiSetTextDecoder(nullptr);
        muiSetTextEncoder(nullptr);
    }
};

TEST_F(CodesetTest, UnholdableTypedCharactersAreRefusedAndPastedOnesCounted)
{
    open(nullptr);
    Recorder lost(ed, MUIA_TextEditor_PasteLost);
    // The text of each event decides what is inserted; the key codes are mere fillers here.
    keys({{Qt::Key_A, Qt::NoModifier, QString(QChar(0x0142))}, // ł is in the set
          {Qt::Key_E, Qt::NoModifier, QString(QChar(0x20AC))}, // € is not
          {Qt::Key_A, Qt::NoModifier, QString(QChar(0x00E4))}});
    // ł is byte B3 and ä byte E4 in this set. The typed € leaves no trace at all, whereas a pasted
    // one becomes a question mark.
    EXPECT_EQ(text(), "\xB3\xE4");

    // NUL has no place in a line: it is lost like a character the set lacks.
    QGuiApplication::clipboard()->setText(QString::fromUtf8("[\u0141\u20AC\u03A9") + QChar(u'\0') + "]");
    keys(press(Qt::Key_V, Qt::ControlModifier));
    // Ł becomes A3, while €, Ω and the NUL become one "?" each, which gives the 3 reported as
    // lost. The backslashes before the question marks keep the compiler from reading a trigraph.
    EXPECT_EQ(text(), "\xB3\xE4[\xA3?\?\?]");
    EXPECT_EQ(xget(ed, MUIA_TextEditor_TextBytes), text().size());
    EXPECT_EQ(lost.values, (std::vector<IPTR>{3}));
    const QString note = view()->findChild<QLabel *>()->text();
    EXPECT_TRUE(note.contains("3")) << note.toStdString();

    // Copy gives the characters back; case mapping uses the set's own table.
    DoMethod(ed, MUIM_TextEditor_ARexxCmd, "SELECTALL");
    DoMethod(ed, MUIM_TextEditor_ARexxCmd, "COPY");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("\u0142\u00E4[\u0141?\?\?]"));
    DoMethod(ed, MUIM_TextEditor_ARexxCmd, "TOUPPER");
    // B3 becomes A3 and E4 becomes C4, the capitals in ISO-8859-2; Ł and the question marks stay
    // as they are.
    EXPECT_EQ(text(), "\xA3\xC4[\xA3?\?\?]");
}

// ---- slider, cursor box, screen readers ----

TEST_F(EditorTest, PagesScrollBarFollowsTheRows)
{
    // The page's Scrollbar object, or any bare area, shows a scroll bar that follows the text.
    for (IClass *sliderClass : {ScrollbarClass(), AreaClass()}) {
        SCOPED_TRACE(sliderClass->cl_ID);
        Object *slider = NewObject(sliderClass, nullptr, TAG_DONE, 0);
        // The slider object has to exist first, since the editor is told of it when it is made;
        // both then go into one group.
        ed = NewObject(TextEditorClass(), nullptr, MUIA_TextEditor_Slider, slider);
        ASSERT_NE(ed, nullptr);
        openAround(NewObject(GroupClass(), nullptr, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, ed,
                             MUIA_Group_Child, slider));
        auto *bar = qobject_cast<QScrollBar *>(muiAreaContent(slider));
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(reinterpret_cast<Object *>(xget(ed, MUIA_TextEditor_Slider)), slider);
        std::string many;
        for (int i = 0; i < 200; ++i)
            many += "line\n";
        insert(many.c_str());
        // The bar on the page must agree with the editor's own, in range and in position.
        EXPECT_EQ(bar->maximum(), view()->verticalScrollBar()->maximum());
        EXPECT_EQ(bar->value(), view()->verticalScrollBar()->value()) << "follows the cursor at the end";
        EXPECT_GT(bar->value(), 0);
        // The link works in the other direction too: moving the page's bar scrolls the text.
        bar->setValue(10);
        EXPECT_EQ(view()->verticalScrollBar()->value(), 10);
        DisposeObject(win);
        win = ed = nullptr;
    }
}

TEST_F(EditorTest, CursorBoxAndScreenReaderText)
{
    open(nullptr);
    insert("ab\ncd");
    // Copied by value, because the same attribute is asked for again after the cursor has moved.
    const auto box = *reinterpret_cast<Rectangle *>(xget(ed, MUIA_TextEditor_CursorPosition));
    keys(press(Qt::Key_Up));
    const auto up = *reinterpret_cast<Rectangle *>(xget(ed, MUIA_TextEditor_CursorPosition));
    EXPECT_LT(box.MinY, box.MaxY);
    EXPECT_LT(up.MaxY, box.MaxY);
    EXPECT_EQ(up.MinX, box.MinX);

    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(view());
    ASSERT_NE(a, nullptr);
    QAccessibleTextInterface *t = a->textInterface();
    ASSERT_NE(t, nullptr);
    // The line break counts as one character: two letters, the break and two letters.
    EXPECT_EQ(t->characterCount(), 5);
    EXPECT_EQ(t->text(0, 5), "ab\ncd");
    // After the step up the cursor stands behind "ab", which is offset 2 in the text as a whole.
    EXPECT_EQ(t->cursorPosition(), 2);
    t->setSelection(0, 1, 4);
    // Offsets 1 to 4, with the end left out, cover the b, the line break and the c.
    EXPECT_EQ(block(), "b\nc");
    int s = 0, e = 0;
    t->selection(0, &s, &e);
    EXPECT_EQ(std::make_pair(s, e), std::make_pair(1, 4));
}

// New fonts from the settings reach an editor that is open already: the normal font an ordinary
// one, the fixed font one set to it.
TEST_F(EditorTest, AnOpenEditorTakesTheSettingsFontsAtOnce)
{
    // The font table is shared by the whole program, so it is kept here and put back after each
    // case.
    const MuiFontTable before = muiFontTable();
    // The family is the one the application already uses, so it is sure to exist and only the size
    // can differ.
    const std::string family = QApplication::font().family().toStdString();
    struct Case {
        const char *name;
        BOOL fixed;
        MuiFontSlot slot;
    };
    for (const Case c :
         {Case{"normal", FALSE, MuiFontSlot::Normal}, Case{"fixed", TRUE, MuiFontSlot::Fixed}}) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(open(nullptr, MUIA_TextEditor_FixedFont, c.fixed), nullptr);
        // Two sizes in a row, so that at least one differs from what the editor had when it
        // opened.
        for (int points : {17, 23}) {
            // Starting from the old table changes one slot alone, so a size that arrives must have
            // come through that slot.
            MuiFontTable t = before;
            t[c.slot] = {family, points};
            muiUseFontTable(t);
            EXPECT_EQ(view()->viewport()->font().pointSize(), points);
        }
        muiUseFontTable(before);
        DisposeObject(win);
        win = nullptr;
        ed = nullptr;
    }
}

} // namespace
