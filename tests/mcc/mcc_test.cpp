/*
 * Exercises the external gadget classes through the object interface a program uses and through
 * the Qt widgets behind them. Objects are made by class name and changed with attributes and
 * methods, and the effect is then read from the list view's model, its paint events, or attributes
 * read back. Because drawing, scrolling and the deletion of views happen on later turns of the Qt
 * event loop, several tests run that loop themselves, with time limits so that a failure cannot
 * hang them.
 */
#include "graphics/graphics.h"
#include "mcc/mcc.h"
#include "mcc/nlisttree.h"
#include "mui/group.h"
#include "mui/muimaster.h"
#include "mui/text.h"
#include "mui/virtgroup.h"
#include "mui/widgets.h"
#include "mui/window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QListView>
#include <QPointer>
#include <QStandardItemModel>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace
{

// A null class with a name makes NewObject() look the class up. The object must descend from the
// built-in class given, and its class must be the very one mccClass() returns for that name.
TEST(ExternalClasses, EachIsMadeByNameOverItsBuiltin)
{
    struct Case {
        const char *name;
        const char *builtin;
    };
    const std::vector<Case> cases = {
        {MUIC_TheButton, "Area.mui"},      {MUIC_TheBar, "Group.mui"},        {MUIC_TextEditor, "Area.mui"},
        {MUIC_BetterString, "String.mui"}, {MUIC_HotkeyString, "String.mui"}, {MUIC_NBalance, "Balance.mui"},
        {MUIC_Urltext, "Text.mui"},        {MUIC_NList, "Group.mui"},         {MUIC_NListview, "Group.mui"},
        {MUIC_NListtree, "Area.mui"},      {MUIC_Crawling, "Group.mui"},
    };
    for (const Case &c : cases) {
        Object *o = NewObject(nullptr, c.name, TAG_DONE, 0);
        ASSERT_NE(o, nullptr) << c.name;
        EXPECT_TRUE(IsInstanceOf(o, FindClass(c.builtin))) << c.name;
        EXPECT_EQ(mccClass(c.name), OCLASS(o)) << c.name;
        DisposeObject(o);
    }
}

// The lines the tree's view lays out, top to bottom, as their names.
std::vector<std::string> linesShown(Object *tree)
{
    // Reads the view's model and not the tree's nodes, so lines inside a closed list do not appear
    // and a wrong layout shows up in the result.
    auto *view = muiWidget(tree)->findChild<QListView *>();
    std::vector<std::string> shown;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        shown.push_back(view->model()->index(row, 0).data().toString().toStdString());
    return shown;
}

// Lists among leaves, told of at once or while the tree is quiet: each opens and shows its
// lines, and leaves never look like lists.
TEST(NListtree, ListsAmongLeavesOpenAndShowTheirLines)
{
    // The same steps run twice, with the view following each insertion or catching up once at the
    // end; both ways must give the same lines.
    for (const bool quiet : {false, true}) {
        Object *tree = NewObject(nullptr, MUIC_NListtree, TAG_DONE, 0);
        ASSERT_NE(tree, nullptr);
        SetAttrs(tree, MUIA_NListtree_Quiet, quiet, TAG_DONE, 0);
        // Adds a node at the end of the given list, or at the root when it is null, and returns
        // the node so that it can serve as a parent.
        auto insert = [&](const char *name, MUI_NListtree_TreeNode *in, UWORD flags) {
            return reinterpret_cast<MUI_NListtree_TreeNode *>(
                DoMethod(tree, MUIM_NListtree_Insert, name, 0,
                         in ? reinterpret_cast<IPTR>(in) : MUIV_NListtree_ListNode_Root,
                         MUIV_NListtree_Insert_PrevNode_Tail, flags));
        };
        MUI_NListtree_TreeNode *doc = insert("doc", nullptr, TNF_LIST | TNF_OPEN);
        insert("leaf 1", doc, 0);
        MUI_NListtree_TreeNode *sub = insert("sub", doc, TNF_LIST | TNF_OPEN);
        insert("inner", sub, 0);
        insert("leaf 2", doc, 0);
        // Ends the quiet spell before the view is looked at. In the first round the tree was not
        // quiet and this changes nothing.
        SetAttrs(tree, MUIA_NListtree_Quiet, FALSE, TAG_DONE, 0);
        EXPECT_TRUE(muiNListtreeShownOpen(tree, sub)) << quiet;
        EXPECT_EQ(linesShown(tree), (std::vector<std::string>{"doc", "leaf 1", "sub", "inner", "leaf 2"}))
            << quiet;

        // With its only list gone, a new one among the leaves still opens.
        DoMethod(tree, MUIM_NListtree_Remove, reinterpret_cast<IPTR>(doc), reinterpret_cast<IPTR>(sub), 0);
        // Removing "sub" took "inner" with it and left "doc" with leaves alone; this list comes
        // last, after both of them.
        MUI_NListtree_TreeNode *again = insert("again", doc, TNF_LIST | TNF_OPEN);
        insert("under", again, 0);
        EXPECT_TRUE(muiNListtreeShownOpen(tree, again)) << quiet;
        EXPECT_EQ(linesShown(tree), (std::vector<std::string>{"doc", "leaf 1", "leaf 2", "again", "under"}))
            << quiet;
        DisposeObject(tree);
    }
}

// A search fills the tree in slices, each quiet: ending a quiet spell in which nothing the
// view shows changed draws nothing again, or every slice would repaint the whole list.
TEST(NListtree, EndingAQuietSpellRepaintsNothingUnchanged)
{
    Object *tree = NewObject(nullptr, MUIC_NListtree, TAG_DONE, 0);
    ASSERT_NE(tree, nullptr);
    auto *doc = reinterpret_cast<MUI_NListtree_TreeNode *>(
        DoMethod(tree, MUIM_NListtree_Insert, "doc", 0, MUIV_NListtree_ListNode_Root,
                 MUIV_NListtree_Insert_PrevNode_Tail, TNF_LIST | TNF_OPEN));
    for (int i = 0; i < 200; ++i)
        DoMethod(tree, MUIM_NListtree_Insert, "line", 0, reinterpret_cast<IPTR>(doc),
                 MUIV_NListtree_Insert_PrevNode_Tail, 0);
    // The box is shown at a fixed size because paint events come only for a visible widget.
    QWidget *box = muiWidget(tree);
    box->resize(300, 200);
    box->show();
    auto *view = box->findChild<QListView *>();
    ASSERT_NE(view, nullptr);
    // Counts paint events and returns false, so that the view still receives them and draws as
    // usual.
    struct Paints : QObject {
        int count = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            count += e->type() == QEvent::Paint;
            return false;
        }
    } paints;
    // A scrolling view is painted on its viewport, so a filter on the view itself would miss the
    // painting of the lines.
    view->viewport()->installEventFilter(&paints);
    QElapsedTimer waited;
    waited.start();
    while (paints.count == 0 && waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    // A view that never draws would also give the count of zero wanted below, so one real paint
    // must be seen first.
    ASSERT_GT(paints.count, 0) << "the view was never drawn";
    // Lets events still waiting from the first showing run out before the count starts at zero.
    QApplication::processEvents();
    paints.count = 0;
    for (int slice = 0; slice < 5; ++slice) {
        SetAttrs(tree, MUIA_NListtree_Quiet, TRUE, TAG_DONE, 0);
        SetAttrs(tree, MUIA_NListtree_Quiet, FALSE, TAG_DONE, 0);
        // Runs after each slice because Qt merges pending repaints; without it five unwanted
        // repaints could count as one.
        QApplication::processEvents();
    }
    EXPECT_EQ(paints.count, 0);
    // A line added at the end while quiet is shown all the same.
    SetAttrs(tree, MUIA_NListtree_Quiet, TRUE, TAG_DONE, 0);
    DoMethod(tree, MUIM_NListtree_Insert, "last", 0, reinterpret_cast<IPTR>(doc),
             MUIV_NListtree_Insert_PrevNode_Tail, 0);
    SetAttrs(tree, MUIA_NListtree_Quiet, FALSE, TAG_DONE, 0);
    waited.restart();
    // The model is complete at 202 rows: "doc", the 200 lines and "last". The time limit ends the
    // wait if the row never comes.
    while (view->model()->rowCount() < 202 && waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(linesShown(tree).back(), "last");
    // The filter is a local object and the view may outlive the tree for a moment, so it is taken
    // off before the disposal.
    view->viewport()->removeEventFilter(&paints);
    DisposeObject(tree);
}

// The view outlives the tree a little (it goes at the next turn): what it signals meanwhile
// reaches nothing of the tree, whose state is gone.
TEST(NListtree, TheViewLeftAfterDisposalSignalsToNothing)
{
    Object *tree = NewObject(nullptr, MUIC_NListtree, TAG_DONE, 0);
    ASSERT_NE(tree, nullptr);
    DoMethod(tree, MUIM_NListtree_Insert, "doc", 0, MUIV_NListtree_ListNode_Root,
             MUIV_NListtree_Insert_PrevNode_Tail, 0);
    // A QPointer becomes null when its object is deleted, which lets the test see whether the view
    // still exists without touching freed memory.
    QPointer<QListView> view = muiWidget(tree)->findChild<QListView *>();
    ASSERT_TRUE(view);
    QPointer<QItemSelectionModel> selection = view->selectionModel();
    DisposeObject(tree);
    // Disposing of the tree only schedules the view's deletion, so it must still be there for the
    // signals below to mean anything.
    ASSERT_TRUE(view);
    // The tree's own model may be gone, so a valid index is borrowed from an unrelated one.
    QStandardItemModel other(1, 1);
    const QModelIndex at = other.index(0, 0);
    Q_EMIT view->doubleClicked(at);
    if (selection)
        Q_EMIT selection->currentChanged(at, QModelIndex());
    // Carries out the pending deletions at once, without a running event loop; afterwards the
    // pointer must have become null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(view);
}

TEST(ExternalClasses, UrltextKeepsItsLinkAndStringsTheirLength)
{
    Object *u = NewObject(nullptr, MUIC_Urltext, MUIA_Urltext_Url, "mailto:someone@example.org");
    ASSERT_NE(u, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char *>(xget(u, MUIA_Urltext_Url)), "mailto:someone@example.org");
    DisposeObject(u);
    Object *s = NewObject(nullptr, MUIC_BetterString, TAG_DONE, 0);
    // No length was asked for, so this is the default of the class.
    EXPECT_EQ(xget(s, MUIA_String_MaxLen), 2048u);
    DisposeObject(s);
    Object *c = NewObject(nullptr, MUIC_Crawling, 0x80424D0A, 0, MUIA_FixHeightTxt, "\n\n");
    EXPECT_NE(c, nullptr);
    DisposeObject(c);
}

// Credits listed twice scroll up by themselves and, past the first copy, go back by half,
// where the view looks the same; a click on a link opens it (here: writes it to the log).
TEST(ExternalClasses, CrawlingScrollsForEverAndLinksOpenOnAClick)
{
    setenv("QUILLAX_TIME_SCALE", "10", 1);
    // The children are collected as a tag list because their number comes from loops: two copies
    // of six lines, closed by TAG_DONE.
    std::vector<TagItem> lines;
    Object *link = nullptr;
    for (int copy = 0; copy < 2; ++copy)
        for (const char *line : {"one", "two", "three", "four", "five", "six"}) {
            // Only the first line of the first copy is a link; once it is set, the other eleven
            // become plain texts.
            Object *o = copy == 0 && !link ? (link = NewObject(nullptr, MUIC_Urltext, MUIA_Urltext_Text, line,
                                                               MUIA_Urltext_Url, "https://example.org/"))
                                           : MUI_NewObject(MUIC_Text, MUIA_Text_Contents, line);
            lines.push_back({MUIA_Group_Child, toIPTR(o)});
        }
    lines.push_back({TAG_DONE, 0});
    Object *crawl = NewObject(nullptr, MUIC_Crawling, MUIA_FixHeightTxt, "\n\n", MUIA_Group_Child,
                              MUI_NewObjectA(MUIC_Group, lines.data()));
    Object *win = MUI_NewObject(MUIC_Window, MUIA_Window_Title, "crawl", MUIA_Window_RootObject, crawl);
    ASSERT_NE(win, nullptr);
    set(win, MUIA_Window_Open, TRUE);
    // The height covers both copies, so half of it is the height of one, and jumping back by that
    // much leaves the picture unchanged.
    const auto virtH = static_cast<LONG>(xget(crawl, MUIA_Virtgroup_Height));
    ASSERT_GT(virtH, 0);

    // Up one step at a time; never past the end, and round again.
    LONG highest = 0;
    bool wrapped = false;
    LONG last = static_cast<LONG>(xget(crawl, MUIA_Virtgroup_Top));
    QElapsedTimer clock;
    clock.start();
    // Follows the position until it drops, which is the jump back. The 20 second limit turns a
    // crawl that stands still into a failed check below.
    while (!wrapped && clock.elapsed() < 20000) {
        QApplication::processEvents();
        const auto top = static_cast<LONG>(xget(crawl, MUIA_Virtgroup_Top));
        if (top < last)
            wrapped = true;
        else if (top == last)
            std::this_thread::sleep_for(std::chrono::milliseconds(5)); // until the next step is due
        // The position may grow by one line at most between two looks. A jump back gives a
        // negative difference and passes.
        EXPECT_LE(top - last, 1);
        highest = std::max(highest, top);
        last = top;
    }
    EXPECT_TRUE(wrapped) << "virtual height " << virtH << " after " << clock.elapsed() << " ms";
    // The jump must not come early: at a height of 200 the top has to reach at least 99, and after
    // the jump it must lie below 100.
    EXPECT_GE(highest, virtH / 2 - 1) << clock.elapsed();
    EXPECT_LT(last, virtH / 2);

    const std::filesystem::path log = std::filesystem::temp_directory_path() / "qx-links-test";
    // A log left from an earlier run could otherwise supply the expected line.
    std::filesystem::remove(log);
    setenv("QUILLAX_LINK_LOG", log.c_str(), 1);
    // Pressed and then released is what a click amounts to; the log variable is set only around
    // these two calls.
    SetAttrs(link, MUIA_Pressed, TRUE);
    SetAttrs(link, MUIA_Pressed, FALSE);
    unsetenv("QUILLAX_LINK_LOG");
    std::ifstream in(log);
    std::string line;
    // If no log was written, the line stays empty and the comparison fails.
    std::getline(in, line);
    EXPECT_EQ(line, "https://example.org/");
    std::filesystem::remove(log);
    DisposeObject(win);
}

} // namespace
