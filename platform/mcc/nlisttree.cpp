/*
 * Provides a tree gadget drawn by a Qt list view, with the open part of the tree flattened into
 * numbered rows. The dispatcher changes the nodes, and the row counts kept in them let the model
 * and the delegate turn a row into a node and back. A change in view is bracketed by the model's
 * begin and end calls, with nodes and counts altered in between. Lines appended while the tree is
 * quiet wait in a list that flush must empty before rows are relied on or nodes are freed. User
 * input travels the other way, from view signals to SetAttrs on the object.
 */
#include "mcc/nlisttree.h"

#include "devices/clipboard.h"
#include "mcc/mcc.h"
#include "mui/application.h"
#include "mui/area_p.h"
#include "mui/shownLine_p.h"
#include "mui/text.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{

// A line as the display hook made it: preparse codes, then the text (which takes codes too).
MuiShownLine shownOf(const char *preparse, const char *text)
{
    // Codes in the preparse string come first, so they also govern the text after them. Either
    // pointer may be null and then adds nothing.
    std::string all = preparse ? preparse : "";
    all += text ? text : "";
    return muiShownLine(all);
}

struct FullItem;

// A node. A leaf inserted without a name is no more than this: the display hook makes its line
// whenever it is drawn, so a tree of many such lines costs little more than their number.
struct TreeItem : MUI_NListtree_TreeNode {
    FullItem *parent = nullptr;
};

// Every other node: it keeps its name and its line as shown, and may have children.
struct FullItem : TreeItem {
    // Holds the children in tree order. A node owns them: destroy walks this vector to free them.
    std::vector<TreeItem *> children;
    // tn_Name points into this string, so a FullItem must stay where it was allocated and its name
    // must not be reassigned without setting tn_Name again.
    std::string name;
    MuiShownLine shown;
    // Children the view has been told of (the first ones): while the tree is quiet, new ones at
    // the end wait.
    std::size_t announced = 0;
    // Lets rowsBefore and nodeAtRow skip the walk over a flat list, where a child's index is its
    // row offset.
    std::size_t listChildren = 0; // children that may have children of their own
    // Kept up to date while the node is closed too, so that opening it can add this number at once
    // without counting. In the root it is the row count of the whole view.
    std::size_t rows = 0;         // the view's rows under this node while it is open
    // True while the node is in TreeState's waiting list, so that it is queued once however many
    // children it gains.
    bool waiting = false;
};

FullItem *fullOf(TreeItem *n)
{
    // A non-null tn_Name is the mark of a FullItem, and the cast rests on it. A list inserted
    // without a name therefore still gets a pointer to an empty string, and so does the root.
    return n && n->tn_Name ? static_cast<FullItem *>(n) : nullptr;
}
bool isOpen(const TreeItem *n)
{
    return (n->tn_Flags & TNF_OPEN) != 0;
}
// The rows a node takes in the view: its own, and those under it while it is open.
std::size_t rowsOf(TreeItem *n)
{
    const FullItem *f = fullOf(n);
    // An open node with 3 rows under it takes 4. The same node closed takes 1, though its own
    // count stays 3.
    return 1 + (f && isOpen(n) ? f->rows : 0);
}

// The nameless leaves, a few thousand to a block, with no allocation of their own.
class LeafPool
{
  public:
    TreeItem *take()
    {
        if (!free_)
            grow();
        // The link to the next free item sits in tn_User, so it must be read before the item is
        // reset.
        TreeItem *n = free_;
        free_ = static_cast<TreeItem *>(static_cast<MUI_NListtree_TreeNode *>(n->tn_User));
        *n = TreeItem{};
        ++alive_;
        return n;
    }
    void give(TreeItem *n)
    {
        // This overwrites the node's user data, so whoever needs that value has to use it before
        // giving the node back.
        n->tn_User = static_cast<MUI_NListtree_TreeNode *>(free_);
        // <skip>
        free_ = n;
        // The last one gone gives the blocks back.
        if (--alive_ == 0) {
            // Both go together: the free list runs through the blocks, and a head left behind
            // would point into freed memory.
            blocks_.clear();
            free_ = nullptr;
        }
    }

  private:
    static constexpr std::size_t kBlock = 4096;
    void grow()
    {
        blocks_.push_back(std::make_unique<TreeItem[]>(kBlock));
        TreeItem *b = blocks_.back().get();
        // Linking from the back leaves the first item of the block at the head, so items are
        // handed out in address order.
        for (std::size_t i = kBlock; i-- > 0;) {
            b[i].tn_User = static_cast<MUI_NListtree_TreeNode *>(free_);
            free_ = &b[i];
        }
    }
    std::vector<std::unique_ptr<TreeItem[]>> blocks_;
    TreeItem *free_ = nullptr;
    // Leaves handed out and not yet given back. The blocks are freed when this reaches zero, so
    // each take needs exactly one give.
    std::size_t alive_ = 0;
};

struct TreeState;
TreeItem *nodeAtRow(TreeState *s, std::size_t row);
MuiShownLine shownLine(TreeState *s, TreeItem *n);

// The view's rows: every node whose parents are all open, one after another.
class TreeModel : public QAbstractListModel
{
  public:
    TreeModel(TreeState *s, const FullItem *root) : s_(s), root_(root) {}

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        // The tree is shown to Qt as a flat list, so a valid parent has no rows beneath it.
        return parent.isValid() ? 0 : static_cast<int>(root_->rows);
    }
    QVariant data(const QModelIndex &i, int role) const override
    {
        if (!i.isValid() || role != Qt::DisplayRole)
            return {};
        TreeItem *n = nodeAtRow(s_, static_cast<std::size_t>(i.row()));
        // For a nameless leaf this runs the display hook, so the hook can be called whenever Qt
        // asks for the text.
        return n ? shownLine(s_, n).plain : QString();
    }
    Qt::ItemFlags flags(const QModelIndex &i) const override
    {
        return i.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren
                           : Qt::ItemFlags();
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (section == 0 && o == Qt::Horizontal && role == Qt::DisplayRole)
            return title;
        return {};
    }
    void beginInsert(std::size_t first, std::size_t count)
    {
        // Qt wants the last row inclusive: first 3 and count 2 give rows 3 to 4. A count of zero
        // would put the last row before the first, so callers must not ask for an empty range.
        beginInsertRows({}, static_cast<int>(first), static_cast<int>(first + count) - 1);
    }
    void endInsert() { endInsertRows(); }
    void beginRemove(std::size_t first, std::size_t count)
    {
        beginRemoveRows({}, static_cast<int>(first), static_cast<int>(first + count) - 1);
    }
    void endRemove() { endRemoveRows(); }
    QModelIndex rowIndex(std::size_t row) const { return index(static_cast<int>(row), 0); }

    QString title;

  private:
    TreeState *s_;
    const FullItem *root_;
};

class TreeWidget;

struct TreeState {
    Object *self = nullptr;
    // Never shown and never passed to the destruct hook. It is a member here, not an allocated
    // node, and it ends every walk up the parents.
    FullItem root;
    // Null when no node is active. It has to be cleared before its node is freed, which the
    // removing methods do through SetAttrs.
    TreeItem *active = nullptr;
    Hook *construct = nullptr;
    Hook *destruct = nullptr;
    Hook *display = nullptr;
    Hook *findUser = nullptr;
    QWidget *box = nullptr;
    TreeWidget *view = nullptr;
    QHeaderView *header = nullptr;
    std::unique_ptr<TreeModel> model;
    LeafPool leaves;
    // True while the tree itself changes the view, so that the view's signal for a new current row
    // is not taken for user input. Code that sets it puts the former value back, which lets such
    // sections nest.
    bool syncing = false;
    bool quiet = false;
    // Only compared for a difference, so clearing a whole branch may count as one.
    std::uint64_t removals = 0;      // nodes taken out so far: input that waited checks its node
    std::vector<FullItem *> waiting; // parents with children the view is not yet told of
    // The view lays out every row at each change: a tree that grows turn after turn tells it
    // at most this often.
    std::chrono::steady_clock::time_point lastFlush{};
    // Single shot, and also the context object of the view's connections: deleting it cuts them.
    QTimer *later = nullptr;
};

// The instance data is just a pointer, because the state has C++ members whose constructors and
// destructors must run. mNew makes it with new and mDispose deletes it.
struct TreeData {
    TreeState *s;
};

IClass *treeClass = nullptr;

TreeState *stateOf(Object *obj)
{
    return INST<TreeData>(treeClass, obj)->s;
}

std::size_t indexIn(const FullItem *p, const TreeItem *n)
{
    // A linear search. A node that is not a child gives children.size(), which callers use as the
    // sign of absence.
    return static_cast<std::size_t>(std::find(p->children.begin(), p->children.end(), n) -
                                    p->children.begin());
}

// The rows of the first `count` children of p.
std::size_t rowsBefore(const FullItem *p, std::size_t count)
{
    // With no list among the children, each counts as one row and the index is already the answer.
    if (p->listChildren == 0)
        return count;
    std::size_t rows = 0;
    for (std::size_t i = 0; i < count; ++i)
        rows += rowsOf(p->children[i]);
    return rows;
}

// Whether p's children are in the view: p is the root, or an open node in the view.
bool showsChildren(const TreeState *s, FullItem *p)
{
    // Climbs to the root and stops at the first node that is closed, detached or not yet announced
    // to the view. A null parent on a node other than the root means it is not linked in.
    for (; p != &s->root; p = p->parent)
        if (!isOpen(p) || !p->parent || indexIn(p->parent, p) >= p->parent->announced)
            return false;
    return true;
}

// The view's row of a node; -1 for the root or a node not in the view.
std::ptrdiff_t rowOf(const TreeState *s, TreeItem *n)
{
    if (!n || n == &s->root)
        return -1;
    std::size_t row = 0;
    // Adds, level by level, the rows of earlier siblings and one for the parent's own line. Take
    // A, open with two leaves, followed by B. The second leaf gets 1 for the leaf before it plus 1
    // for A, so row 2, and B gets A's 3 rows, so row 3.
    for (TreeItem *c = n; c != &s->root; c = c->parent) {
        FullItem *p = c->parent;
        if (!p)
            return -1;
        const std::size_t at = indexIn(p, c);
        if (at >= p->announced || (p != &s->root && !isOpen(p)))
            return -1;
        row += rowsBefore(p, at) + (p != &s->root ? 1 : 0);
    }
    return static_cast<std::ptrdiff_t>(row);
}

// The first row under p (p shows its children).
std::size_t firstRowUnder(const TreeState *s, FullItem *p)
{
    return p == &s->root ? 0 : static_cast<std::size_t>(rowOf(s, p)) + 1;
}

// p has `delta` rows more under it; so have its parents, as far as they show them.
void addRows(TreeState *s, FullItem *p, std::ptrdiff_t delta)
{
    // The count of q changes before the test, so a closed node still learns of its new rows while
    // its parents do not. Opening or closing it later passes the whole number on.
    for (FullItem *q = p;; q = q->parent) {
        q->rows = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(q->rows) + delta);
        if (q == &s->root || !isOpen(q) || !q->parent || indexIn(q->parent, q) >= q->parent->announced)
            break;
    }
}

TreeItem *nodeAtRow(TreeState *s, std::size_t row)
{
    FullItem *p = &s->root;
    for (;;) {
        // In a flat level the row is the index. Only announced children count, since the view
        // knows of no others.
        if (p->listChildren == 0)
            return row < p->announced ? p->children[row] : nullptr;
        FullItem *into = nullptr;
        for (std::size_t i = 0; i < p->announced && !into; ++i) {
            TreeItem *c = p->children[i];
            if (row == 0)
                return c;
            // Steps past the child's own line, then either enters its open branch or skips it
            // whole. With A open over two leaves and then B, row 3 becomes 2 after A's line and 0
            // after its leaves, so B is returned. Row 2 becomes 1 and leads into A, to its second
            // leaf.
            --row;
            FullItem *f = fullOf(c);
            if (f && isOpen(c)) {
                if (row < f->rows)
                    into = f;
                else
                    row -= f->rows;
            }
        }
        if (!into)
            return nullptr;
        p = into;
    }
}

std::size_t depthOf(const TreeState *s, const TreeItem *n)
{
    std::size_t depth = 0;
    // Children of the root have depth 0, as the root has no line of its own.
    for (const TreeItem *c = n; c && c->parent && c->parent != &s->root; c = c->parent)
        ++depth;
    return depth;
}

MuiShownLine displayed(TreeState *s, TreeItem *n)
{
    if (!s->display)
        return shownOf(nullptr, n->tn_Name);
    // The hook fills these with pointers. Entries it leaves null count as empty text.
    STRPTR array[2] = {};
    STRPTR preparse[2] = {};
    MUIP_NListtree_DisplayMessage m{0, n, 0, array, preparse};
    CallHookPkt(s->display, s->self, &m);
    return shownOf(preparse[0], array[0]);
}

MuiShownLine shownLine(TreeState *s, TreeItem *n)
{
    // A full node shows the line made when it was inserted, so later changes to its user data do
    // not alter it. A nameless leaf asks the hook anew each time.
    if (FullItem *f = fullOf(n))
        return f->shown;
    return displayed(s, n);
}

void toggle(TreeState *s, TreeItem *n, bool open);

// The width of one level in pixels, and of the open and close sign. Painting and the mouse test
// both use it and have to agree.
constexpr int kIndent = 16;

class RunDelegate : public QStyledItemDelegate
{
  public:
    RunDelegate(TreeState *s, QObject *parent) : QStyledItemDelegate(parent), s_(s) {}

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        TreeItem *n = nodeAtRow(s_, static_cast<std::size_t>(index.row()));
        if (!n)
            return;
        // At depth 2 the sign begins 32 pixels into the row and the text 48. Leaves leave the
        // sign's column empty, so their text lines up with that of lists at the same depth.
        const int x = static_cast<int>(depthOf(s_, n)) * kIndent;
        if (n->tn_Flags & TNF_LIST) {
            QStyleOption branch;
            branch.rect = QRect(option.rect.x() + x, option.rect.y(), kIndent, option.rect.height());
            branch.palette = option.palette;
            branch.state = QStyle::State_Item | QStyle::State_Children |
                           (isOpen(n) ? QStyle::State_Open : QStyle::State_None) | QStyle::State_Enabled;
            const QWidget *w = option.widget;
            (w ? w->style() : QApplication::style())
                ->drawPrimitive(QStyle::PE_IndicatorBranch, &branch, p, w);
        }
        o.rect.setLeft(option.rect.x() + x + kIndent);
        const MuiShownLine line = shownLine(s_, n);
        muiPaintShownLine(p, o, option.font, &line, 2);
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return QStyledItemDelegate::sizeHint(option, index);
    }

  private:
    TreeState *s_;
};

class TreeWidget : public QListView
{
  public:
    explicit TreeWidget(TreeState *s) : s_(s)
    {
        muiSetUpListView(this);
        // One height for every row: the view then measures one, not each of thousands; and it
        // lays many rows out a part at a time, between the loop's other events.
        setUniformItemSizes(true);
        setLayoutMode(QListView::Batched);
        setBatchSize(20000);
        setItemDelegate(new RunDelegate(s, this));
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }

  protected:
    // An ignored event goes on to the parent widget, so the view does not swallow the request for
    // a menu.
    void contextMenuEvent(QContextMenuEvent *e) override { e->ignore(); }
    // A click on a node's sign opens or closes it.
    void mousePressEvent(QMouseEvent *e) override
    {
        const QModelIndex at = indexAt(e->position().toPoint());
        if (at.isValid() && e->button() == Qt::LeftButton) {
            TreeItem *n = nodeAtRow(s_, static_cast<std::size_t>(at.row()));
            const int x = static_cast<int>(n ? depthOf(s_, n) : 0) * kIndent;
            const int px = e->position().toPoint().x();
            // Tests the same column that paint gives the sign: at depth 2, x from 32 up to but not
            // including 48. Returning here keeps the click from also changing the current row.
            if (n && (n->tn_Flags & TNF_LIST) && px >= x && px < x + kIndent) {
                toggle(s_, n, !isOpen(n));
                return;
            }
        }
        QListView::mousePressEvent(e);
    }
    // Right opens the current node, Left closes it.
    void keyPressEvent(QKeyEvent *e) override
    {
        const QModelIndex at = currentIndex();
        TreeItem *n = at.isValid() ? nodeAtRow(s_, static_cast<std::size_t>(at.row())) : nullptr;
        if (n && (n->tn_Flags & TNF_LIST) && (e->key() == Qt::Key_Right || e->key() == Qt::Key_Left)) {
            // Toggle does nothing when the node is already in the wanted state, but the key is
            // still used up for a list node.
            toggle(s_, n, e->key() == Qt::Key_Right);
            return;
        }
        QListView::keyPressEvent(e);
    }

  private:
    TreeState *s_;
};

// Tells the view of the children that waited while the tree was quiet: one change per parent,
// however many lines a search added.
void flush(TreeState *s)
{
    if (s->waiting.empty())
        return;
    const bool was = s->syncing;
    s->syncing = true;
    std::vector<FullItem *> parents;
    // The list is emptied before any work, and each mark is cleared in turn, so a parent can be
    // queued again from then on.
    parents.swap(s->waiting);
    for (FullItem *p : parents) {
        p->waiting = false;
        // A new open node is queued along with its parent and may have gained no children, so
        // there may be nothing to tell.
        if (p->announced >= p->children.size())
            continue;
        std::size_t count = 0;
        for (std::size_t i = p->announced; i < p->children.size(); ++i)
            count += rowsOf(p->children[i]);
        const bool shown = showsChildren(s, p);
        // New rows go below those already under p. With p in row 0 and 2 rows known, they start at
        // row 3. This has to be worked out before announced and rows change.
        if (shown)
            s->model->beginInsert(firstRowUnder(s, p) + p->rows, count);
        p->announced = p->children.size();
        // Needed even when p is out of view: its count must be right by the time it is opened.
        addRows(s, p, static_cast<std::ptrdiff_t>(count));
        if (shown)
            s->model->endInsert();
    }
    s->syncing = was;
}

constexpr auto FLUSH_EVERY = std::chrono::milliseconds(250);

void flushSoon(TreeState *s)
{
    if (s->waiting.empty())
        return;
    const auto now = std::chrono::steady_clock::now();
    // After a long enough pause the view is told at once. If the last flush was 100 ms ago, the
    // timer is set for the remaining 150 ms. A timer already running is left alone, so frequent
    // calls cannot keep putting the update off.
    if (now - s->lastFlush >= FLUSH_EVERY) {
        flush(s);
        s->lastFlush = now;
        return;
    }
    if (!s->later->isActive())
        s->later->start(
            std::chrono::duration_cast<std::chrono::milliseconds>(FLUSH_EVERY - (now - s->lastFlush)));
}

void showTitle(TreeState *s)
{
    STRPTR array[2] = {};
    STRPTR preparse[2] = {};
    // A null node with position -1 asks the hook for the column title instead of a line.
    MUIP_NListtree_DisplayMessage m{0, nullptr, -1, array, preparse};
    if (s->display)
        CallHookPkt(s->display, s->self, &m);
    s->model->title = shownOf(preparse[0], array[0]).plain;
    s->header->show();
}

void syncView(TreeState *s)
{
    // The waiting rows must be in the model first, or the active node might have no row to select.
    flush(s);
    const bool was = s->syncing;
    s->syncing = true;
    const std::ptrdiff_t row = rowOf(s, s->active);
    // An active node inside a closed branch has row -1, and then no row is chosen although the
    // node stays active.
    muiShowChosen(s->view, row >= 0 ? s->model->rowIndex(static_cast<std::size_t>(row)) : QModelIndex());
    s->syncing = was;
}

bool within(const TreeItem *n, const TreeItem *ancestor)
{
    // A node counts as within itself, so callers that mean strictly below test for that
    // separately. It reads the parent links, so the node must still exist.
    for (; n; n = n->parent)
        if (n == ancestor)
            return true;
    return false;
}

// Whether the tree still holds the node, asking nothing of the node itself (it may be gone).
bool holds(const FullItem *p, const TreeItem *n)
{
    // Compares addresses only and searches the whole tree, which is why userInput calls it just
    // when something was removed in the meantime.
    for (TreeItem *c : p->children)
        if (c == n || (fullOf(c) && holds(static_cast<const FullItem *>(c), n)))
            return true;
    return false;
}

void destroy(TreeState *s, TreeItem *n)
{
    FullItem *f = fullOf(n);
    // Children go before their parent, so the destruct hook sees the deepest nodes first. The node
    // is not unlinked here: the caller must already have taken it out or be dropping the whole
    // list.
    if (f)
        for (TreeItem *c : f->children)
            destroy(s, c);
    if (s->destruct) {
        // The hook runs before the memory goes back, since the leaf pool reuses tn_User for its
        // own link.
        MUIP_NListtree_DestructMessage m{0, n->tn_Name, n->tn_User, nullptr, n->tn_Flags};
        CallHookPkt(s->destruct, s->self, &m);
    }
    if (f)
        delete f;
    else
        s->leaves.give(n);
}

// The active node leaves with what is taken out: the tree says so through its own set.
void forgetActiveIn(TreeState *s, const TreeItem *gone)
{
    if (s->active && within(s->active, gone))
        SetAttrs(s->self, MUIA_NListtree_Active, 0);
}

// Opens or closes a node: its rows come into the view or leave it.
void toggle(TreeState *s, TreeItem *n, bool open)
{
    FullItem *f = fullOf(n);
    // Only a linked list node whose state really changes goes further. The root has no parent and
    // so cannot be closed.
    if (!f || !(n->tn_Flags & TNF_LIST) || isOpen(n) == open || !f->parent)
        return;
    flush(s);
    const bool shown = showsChildren(s, f->parent) && indexIn(f->parent, f) < f->parent->announced;
    const std::size_t first = shown ? static_cast<std::size_t>(rowOf(s, f)) + 1 : 0;
    // A closed branch may not hide the active node, so that is cleared first. Closing the active
    // node itself leaves it active.
    if (!open && s->active && s->active != n && within(s->active, n))
        SetAttrs(s->self, MUIA_NListtree_Active, 0);
    const bool was = s->syncing;
    s->syncing = true;
    // An empty branch changes no rows, so the model is told nothing and just the flag changes.
    if (shown && f->rows)
        open ? s->model->beginInsert(first, f->rows) : s->model->beginRemove(first, f->rows);
    if (open) {
        n->tn_Flags |= TNF_OPEN;
        // The node's own count stays as it is. The change starts at its parent, which gains or
        // loses the rows now shown or hidden.
        addRows(s, f->parent, static_cast<std::ptrdiff_t>(f->rows));
    } else {
        addRows(s, f->parent, -static_cast<std::ptrdiff_t>(f->rows));
        n->tn_Flags &= static_cast<UWORD>(~TNF_OPEN);
    }
    if (shown && f->rows)
        open ? s->model->endInsert() : s->model->endRemove();
    s->syncing = was;
}

FullItem *listNode(TreeState *s, IPTR v)
{
    if (v == MUIV_NListtree_ListNode_Root)
        return &s->root;
    // With an active leaf the list meant is its parent, and with no active node it is the root.
    if (v == MUIV_NListtree_Node_Active)
        return s->active ? (s->active->tn_Flags & TNF_LIST ? fullOf(s->active) : s->active->parent)
                         : &s->root;
    // Null and nameless leaves give null, which callers treat as no such list.
    return fullOf(static_cast<TreeItem *>(reinterpret_cast<MUI_NListtree_TreeNode *>(v)));
}

void adopt(FullItem *parent, TreeItem *n, std::size_t at)
{
    parent->children.insert(parent->children.begin() + static_cast<std::ptrdiff_t>(at), n);
    n->parent = parent;
    // takeOut subtracts by the same flag, so TNF_LIST must not change while the node is linked.
    // The row and announced counts are left to the caller.
    parent->listChildren += (n->tn_Flags & TNF_LIST) != 0;
}

IPTR insert(TreeState *s, const MUIP_NListtree_Insert &m)
{
    FullItem *parent = listNode(s, m.listNode);
    if (!parent)
        return 0;
    const auto *name = reinterpret_cast<const char *>(m.name);
    // The node keeps just these two flags, while the construct hook is given all that were passed.
    const auto flags = static_cast<UWORD>(m.flags & (TNF_LIST | TNF_OPEN));
    TreeItem *n = nullptr;
    // A list needs a FullItem even without a name, as it has to hold children.
    if (name || (flags & TNF_LIST)) {
        auto *f = new FullItem;
        f->name = name ? name : "";
        f->tn_Name = f->name.data();
        n = f;
    } else
        n = s->leaves.take();
    n->tn_Flags = flags;
    n->tn_User = reinterpret_cast<APTR>(m.user);
    if (s->construct) {
        MUIP_NListtree_ConstructMessage c{0, n->tn_Name, n->tn_User, nullptr, static_cast<ULONG>(m.flags)};
        // What the hook returns replaces the user data. Null refuses the node: it is freed and the
        // insert returns 0. The node is not yet linked at this point, so there is nothing to undo
        // in the tree.
        n->tn_User = reinterpret_cast<APTR>(CallHookPkt(s->construct, s->self, &c));
        if (!n->tn_User) {
            FullItem *f = fullOf(n);
            f ? delete f : s->leaves.give(n);
            return 0;
        }
    }
    if (FullItem *f = fullOf(n))
        f->shown = displayed(s, n);
    std::size_t at = parent->children.size();
    if (m.prevNode == MUIV_NListtree_Insert_PrevNode_Head)
        at = 0;
    else if (m.prevNode != MUIV_NListtree_Insert_PrevNode_Tail) {
        auto *prev = static_cast<TreeItem *>(reinterpret_cast<MUI_NListtree_TreeNode *>(m.prevNode));
        // A previous node that is not a child of this parent leaves the new one at the tail.
        const std::size_t i = indexIn(parent, prev);
        if (i < parent->children.size())
            at = i + 1;
    }
    // Only additions at the very end can wait, because announced children are the first ones of
    // the vector. One in the middle would shift rows the view already knows, so it takes the path
    // below.
    if (s->quiet && at == parent->children.size() && (parent == &s->root || parent->parent)) {
        adopt(parent, n, at);
        FullItem *f = fullOf(n);
        for (FullItem *p : {parent, f})
            if (p && !p->waiting && (p == parent || isOpen(n))) {
                p->waiting = true;
                s->waiting.push_back(p);
            }
        return toIPTR(static_cast<MUI_NListtree_TreeNode *>(n));
    }
    // Once all children are announced, raising the count by one below keeps the announced part
    // unbroken.
    flush(s);
    const bool was = s->syncing;
    s->syncing = true;
    const bool shown = showsChildren(s, parent);
    const std::size_t first = shown ? firstRowUnder(s, parent) + rowsBefore(parent, at) : 0;
    if (shown)
        s->model->beginInsert(first, 1);
    adopt(parent, n, at);
    ++parent->announced;
    // A new node has no children yet, so it adds one row even if it is inserted open.
    addRows(s, parent, 1);
    if (shown)
        s->model->endInsert();
    s->syncing = was;
    return toIPTR(static_cast<MUI_NListtree_TreeNode *>(n));
}

// Takes a node out of its parent, telling the view.
void takeOut(TreeState *s, TreeItem *n)
{
    FullItem *p = n->parent;
    const std::size_t at = indexIn(p, n);
    const bool announced = at < p->announced;
    // An open node takes its branch along: with 3 rows under it, 4 rows leave. One not yet
    // announced takes none, as the view never counted it.
    const std::size_t count = announced ? rowsOf(n) : 0;
    const bool shown = announced && showsChildren(s, p);
    const bool was = s->syncing;
    s->syncing = true;
    // The range is computed while the node is still in place, since the erase below shifts the
    // later children.
    if (shown)
        s->model->beginRemove(firstRowUnder(s, p) + rowsBefore(p, at), count);
    p->children.erase(p->children.begin() + static_cast<std::ptrdiff_t>(at));
    p->listChildren -= (n->tn_Flags & TNF_LIST) != 0;
    if (announced) {
        --p->announced;
        addRows(s, p, -static_cast<std::ptrdiff_t>(count));
    }
    if (shown)
        s->model->endRemove();
    s->syncing = was;
    ++s->removals;
}

IPTR removeNodes(TreeState *s, const MUIP_NListtree_Remove &m)
{
    // The waiting list holds bare pointers to parents, so it must be empty before any of them is
    // freed.
    flush(s);
    FullItem *parent = listNode(s, m.listNode);
    if (!parent)
        return FALSE;
    std::vector<TreeItem *> gone;
    // A copy, because takeOut erases from the parent's vector while the loop runs.
    if (m.treeNode == MUIV_NListtree_Remove_TreeNode_All)
        gone = parent->children;
    else {
        TreeItem *n = m.treeNode == MUIV_NListtree_Node_Active
                          ? s->active
                          : static_cast<TreeItem *>(reinterpret_cast<MUI_NListtree_TreeNode *>(m.treeNode));
        // The node may lie at any depth below the given list, but may not be the list itself.
        if (!n || !within(n, parent) || n == parent)
            return FALSE;
        gone.push_back(n);
    }
    for (TreeItem *n : gone) {
        // The order matters: the active pointer is dropped while the node still has its parents,
        // then the view forgets the rows, and only then is the memory released.
        forgetActiveIn(s, n);
        takeOut(s, n);
        destroy(s, n);
    }
    return TRUE;
}

void clearUnder(TreeState *s, FullItem *parent)
{
    flush(s);
    if (s->active && s->active != parent && within(s->active, parent))
        SetAttrs(s->self, MUIA_NListtree_Active, 0);
    const std::size_t count = parent->rows;
    // A closed or hidden parent can have a count without showing it. Then the counts are reset and
    // the model hears nothing.
    const bool shown = count && showsChildren(s, parent);
    const bool was = s->syncing;
    s->syncing = true;
    if (shown)
        s->model->beginRemove(firstRowUnder(s, parent), count);
    std::vector<TreeItem *> gone;
    gone.swap(parent->children);
    parent->announced = 0;
    parent->listChildren = 0;
    addRows(s, parent, -static_cast<std::ptrdiff_t>(count));
    if (shown)
        s->model->endRemove();
    s->syncing = was;
    ++s->removals;
    // The nodes are freed last, when neither the tree nor the model can lead to them any more.
    for (TreeItem *n : gone)
        destroy(s, n);
}

IPTR getEntry(TreeState *s, const MUIP_NListtree_GetEntry &m)
{
    TreeItem *n = m.node == MUIV_NListtree_Node_Active
                      ? s->active
                      : static_cast<TreeItem *>(reinterpret_cast<MUI_NListtree_TreeNode *>(m.node));
    // No node means the root, so positions then select among the top level.
    if (!n)
        n = &s->root;
    const auto pos = static_cast<LONG>(static_cast<SIPTR>(m.position));
    const FullItem *f = fullOf(n);
    const std::size_t none = 0;
    const std::size_t count = f ? f->children.size() : none;
    TreeItem *out = nullptr;
    auto sibling = [&](int step) -> TreeItem * {
        if (!n->parent)
            return nullptr;
        const auto &sibs = n->parent->children;
        const auto at = static_cast<std::ptrdiff_t>(indexIn(n->parent, n)) + step;
        // Before the first or after the last gives null: from index 2 of 3, a step of 1 reaches 3,
        // which is out of range.
        return at >= 0 && at < static_cast<std::ptrdiff_t>(sibs.size()) ? sibs[static_cast<std::size_t>(at)]
                                                                        : nullptr;
    };
    switch (pos) {
    case MUIV_NListtree_GetEntry_Position_Parent:
        // A top-level node reports no parent, which keeps the root from being handed out.
        out = n->parent && n->parent != &s->root ? n->parent : nullptr;
        break;
    case MUIV_NListtree_GetEntry_Position_Next:
        out = sibling(1);
        break;
    case MUIV_NListtree_GetEntry_Position_Previous:
        out = sibling(-1);
        break;
    case MUIV_NListtree_GetEntry_Position_Tail:
        out = count ? f->children.back() : nullptr;
        break;
    default:
        if (pos >= 0 && static_cast<std::size_t>(pos) < count)
            out = f->children[static_cast<std::size_t>(pos)];
        break;
    }
    return toIPTR(static_cast<MUI_NListtree_TreeNode *>(out));
}

IPTR findUserData(TreeState *s, const MUIP_NListtree_FindUserData &m)
{
    FullItem *parent = listNode(s, m.listNode);
    if (!parent)
        return 0;
    const bool sameLevel = (m.flags & MUIV_NListtree_FindUserData_Flag_SameLevel) != 0;
    // A stack filled in reverse, so that nodes come off in tree order. For A with A1 and A2, then
    // B, it holds B, A; taking A adds A2, A1, and the visit runs A, A1, A2, B. Closed branches and
    // waiting children are searched too.
    std::vector<TreeItem *> walk(parent->children.rbegin(), parent->children.rend());
    while (!walk.empty()) {
        TreeItem *n = walk.back();
        walk.pop_back();
        bool match = false;
        if (s->findUser) {
            MUIP_NListtree_FindUserDataMessage f{0, reinterpret_cast<APTR>(m.user), n->tn_User, n->tn_Name,
                                                 0};
            // The hook works like a comparison: 0 means a match. Without one, the user pointers
            // must be equal.
            match = CallHookPkt(s->findUser, s->self, &f) == 0;
        } else
            match = n->tn_User == reinterpret_cast<APTR>(m.user);
        if (match)
            return toIPTR(static_cast<MUI_NListtree_TreeNode *>(n));
        if (FullItem *f = fullOf(n); f && !sameLevel)
            walk.insert(walk.end(), f->children.rbegin(), f->children.rend());
    }
    return 0;
}

IPTR copyToClip(TreeState *s, const MUIP_NListtree_CopyToClip &m)
{
    TreeItem *n = m.treeNode == MUIV_NListtree_Node_Active
                      ? s->active
                      : static_cast<TreeItem *>(reinterpret_cast<MUI_NListtree_TreeNode *>(m.treeNode));
    QClipboard *cb = QGuiApplication::instance() ? QGuiApplication::clipboard() : nullptr;
    if (!n || !cb || m.unit != PRIMARY_CLIP)
        return FALSE;
    // A node without a name of its own gives the line it shows.
    const FullItem *f = fullOf(n);
    // A named node gives its name, even where the display hook shows something else.
    cb->setText(f && !f->name.empty() ? QString::fromStdString(clipTextFromBytes(f->name))
                                      : shownLine(s, n).plain);
    return TRUE;
}

void userInput(TreeState *s, const QModelIndex &at, IPTR attr)
{
    Object *obj = s->self;
    const ObjectToken alive = objectToken(obj);
    auto *n = static_cast<MUI_NListtree_TreeNode *>(nodeAtRow(s, static_cast<std::size_t>(at.row())));
    if (!n)
        return;
    const std::uint64_t removals = s->removals;
    // The action may run later, so it carries a token for the object and the removal count of this
    // moment. Both are checked before the node is touched.
    muiUserInput(obj, [obj, alive, n, attr, removals] {
        if (!tokenAlive(alive))
            return;
        TreeState *st = stateOf(obj);
        // Input that waited may find the node gone.
        if (st->removals != removals && !holds(&st->root, static_cast<TreeItem *>(n)))
            return;
        SetAttrs(obj, attr, n);
        // Setting the attribute can set off other code that disposes of the object, so the token
        // is checked again and the state fetched anew.
        if (tokenAlive(alive))
            syncView(stateOf(obj));
    });
}

IPTR mNew(IClass *cl, Object *obj, opSet *msg)
{
    obj = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg)));
    if (!obj)
        return 0;
    auto *s = new TreeState;
    INST<TreeData>(cl, obj)->s = s;
    s->self = obj;
    // Marks the root as a FullItem for fullOf. Together with the flags below it can then be
    // treated like any open list.
    s->root.tn_Name = s->root.name.data();
    s->root.tn_Flags = TNF_LIST | TNF_OPEN;
    TagItem *tags = msg->ops_AttrList;
    s->construct = reinterpret_cast<Hook *>(GetTagData(MUIA_NListtree_ConstructHook, 0, tags));
    s->destruct = reinterpret_cast<Hook *>(GetTagData(MUIA_NListtree_DestructHook, 0, tags));
    s->display = reinterpret_cast<Hook *>(GetTagData(MUIA_NListtree_DisplayHook, 0, tags));
    s->findUser = reinterpret_cast<Hook *>(GetTagData(MUIA_NListtree_FindUserDataHook, 0, tags));
    s->model = std::make_unique<TreeModel>(s, &s->root);
    s->box = new QWidget;
    auto *layout = new QVBoxLayout(s->box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    s->header = new QHeaderView(Qt::Horizontal, s->box);
    // Header and list share one model: the header takes its title from headerData, the list its
    // rows.
    s->header->setModel(s->model.get());
    s->header->setStretchLastSection(true);
    s->header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    s->header->setFixedHeight(s->header->fontMetrics().height() + 8);
    s->header->hide();
    s->view = new TreeWidget(s);
    s->view->setModel(s->model.get());
    layout->addWidget(s->header);
    layout->addWidget(s->view, 1);
    s->box->setFocusPolicy(Qt::StrongFocus);
    s->box->setFocusProxy(s->view);
    s->later = new QTimer(s->view);
    s->later->setSingleShot(true);
    QObject::connect(s->later, &QTimer::timeout, s->later, [s] {
        // If the tree is quiet again when the time is up, the lines go on waiting, and the end of
        // that quiet calls flushSoon once more.
        if (!s->quiet) {
            flush(s);
            s->lastFlush = std::chrono::steady_clock::now();
        }
    });
    if (GetTagData(MUIA_NListtree_Title, FALSE, tags))
        showTitle(s);
    // The timer goes with the state (the view may outlive both): it ends the connections too.
    QObject::connect(s->view->selectionModel(), &QItemSelectionModel::currentChanged, s->later,
                     [s](const QModelIndex &now, const QModelIndex &) {
                         // Skips changes the tree made itself and a row whose node is already
                         // active, so that showing the active node does not set it again.
                         if (!s->syncing && now.isValid() &&
                             nodeAtRow(s, static_cast<std::size_t>(now.row())) != s->active)
                             userInput(s, now, MUIA_NListtree_Active);
                     });
    QObject::connect(s->view, &QListView::doubleClicked, s->later, [s](const QModelIndex &at) {
        if (at.isValid())
            userInput(s, at, MUIA_NListtree_DoubleClick);
    });
    muiAreaSetContent(obj, s->box);
    return toIPTR(obj);
}

IPTR mDispose(IClass *cl, Object *obj, Msg msg)
{
    TreeState *s = INST<TreeData>(cl, obj)->s;
    for (TreeItem *n : s->root.children)
        destroy(s, n);
    s->root.children.clear();
    // This comes before the models are detached, so no handler holding the state can run from here
    // on.
    delete s->later; // the view may outlive the object a little
    // The state owns the model, so both views let go of it before the state is deleted.
    s->view->setModel(nullptr);
    s->header->setModel(nullptr);
    delete s;
    return DoSuperMethodA(cl, obj, msg);
}

IPTR mSet(IClass *cl, Object *obj, opSet *msg)
{
    TreeState *s = INST<TreeData>(cl, obj)->s;
    TagItem *walk = msg->ops_AttrList;
    while (TagItem *t = NextTagItem(&walk)) {
        switch (t->ti_Tag) {
        case MUIA_NListtree_Active: {
            auto *n = static_cast<TreeItem *>(reinterpret_cast<MUI_NListtree_TreeNode *>(t->ti_Data));
            // A node outside this tree, or the root, becomes null. The tag is rewritten below so
            // that the superclass gets the value really set.
            s->active = n && within(n, &s->root) && n != &s->root ? n : nullptr;
            t->ti_Data = toIPTR(static_cast<MUI_NListtree_TreeNode *>(s->active));
            syncView(s);
            break;
        }
        case MUIA_NListtree_Quiet:
            s->quiet = t->ti_Data != FALSE;
            // The view is not told of lines added at the end while quiet; it repaints only
            // what a change touched, so ending the quiet does not draw it all again.
            if (!s->quiet)
                flushSoon(s);
            break;
        default:
            break;
        }
    }
    return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
}

IPTR mGet(IClass *cl, Object *obj, opGet *msg)
{
    TreeState *s = INST<TreeData>(cl, obj)->s;
    if (msg->opg_AttrID == MUIA_NListtree_Active) {
        *msg->opg_Storage = toIPTR(static_cast<MUI_NListtree_TreeNode *>(s->active));
        return TRUE;
    }
    return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
}

IPTR treeDispatcher(IClass *cl, Object *obj, Msg msg)
{
    // These are handled apart because OM_NEW arrives before there is an instance, so its state
    // must not be read yet.
    switch (msg->MethodID) {
    case OM_NEW:
        return mNew(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_DISPOSE:
        return mDispose(cl, obj, msg);
    case OM_SET:
        return mSet(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_GET:
        return mGet(cl, obj, reinterpret_cast<opGet *>(msg));
    default:
        break;
    }
    TreeState *s = INST<TreeData>(cl, obj)->s;
    switch (msg->MethodID) {
    case MUIM_NListtree_Insert:
        return insert(s, messageAs<MUIP_NListtree_Insert>(msg));
    case MUIM_NListtree_Remove:
        return removeNodes(s, messageAs<MUIP_NListtree_Remove>(msg));
    case MUIM_NListtree_Clear: {
        FullItem *p = listNode(s, messageAs<MUIP_NListtree_Clear>(msg).listNode);
        if (p)
            clearUnder(s, p);
        return 0;
    }
    case MUIM_NListtree_Open: {
        const auto &m = messageAs<MUIP_NListtree_Open>(msg);
        TreeItem *n = m.treeNode == MUIV_NListtree_Node_Active
                          ? s->active
                          : static_cast<TreeItem *>(reinterpret_cast<MUI_NListtree_TreeNode *>(m.treeNode));
        // A node that is not linked into this tree is left alone.
        if (n && within(n, &s->root))
            toggle(s, n, true);
        return 0;
    }
    case MUIM_NListtree_GetEntry:
        return getEntry(s, messageAs<MUIP_NListtree_GetEntry>(msg));
    case MUIM_NListtree_FindUserData:
        return findUserData(s, messageAs<MUIP_NListtree_FindUserData>(msg));
    case MUIM_NListtree_CopyToClip:
        return copyToClip(s, messageAs<MUIP_NListtree_CopyToClip>(msg));
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

TreeItem *nodeIn(Object *tree, MUI_NListtree_TreeNode *n)
{
    TreeState *s = stateOf(tree);
    auto *node = static_cast<TreeItem *>(n);
    // Null and nodes of another tree give null, which the functions below answer with an empty
    // result. The test follows parent links, so a node already freed must not be passed.
    return node && within(node, &s->root) ? node : nullptr;
}

} // namespace

IClass *NListtreeClass()
{
    return makePublicClass(treeClass, MUIC_NListtree, AreaClass(), sizeof(TreeData), treeDispatcher);
}

std::string muiNListtreeShownText(Object *tree, MUI_NListtree_TreeNode *node)
{
    TreeItem *n = nodeIn(tree, node);
    return n ? shownLine(stateOf(tree), n).plain.toStdString() : std::string();
}

bool muiNListtreeShownBoldItalic(Object *tree, MUI_NListtree_TreeNode *node)
{
    TreeItem *n = nodeIn(tree, node);
    if (!n)
        return false;
    const MuiShownLine line = shownLine(stateOf(tree), n);
    // The check for empty is needed because all_of is true for no runs at all, and a blank line
    // should not count as bold italic.
    return !line.runs.empty() && std::all_of(line.runs.begin(), line.runs.end(),
                                             [](const MuiShownRun &r) { return r.bold && r.italic; });
}

bool muiNListtreeShownOpen(Object *tree, MUI_NListtree_TreeNode *node)
{
    TreeItem *n = nodeIn(tree, node);
    TreeState *s = stateOf(tree);
    // A branch still waiting would be reported as not shown, so the view is brought up to date
    // first.
    flush(s);
    return n && fullOf(n) && isOpen(n) && showsChildren(s, static_cast<FullItem *>(n));
}

std::string muiNListtreeTitle(Object *tree)
{
    TreeState *s = stateOf(tree);
    return s->header->isHidden() ? std::string() : s->model->title.toStdString();
}

std::vector<MUI_NListtree_TreeNode *> muiNListtreeChildren(Object *tree, MUI_NListtree_TreeNode *node)
{
    TreeState *s = stateOf(tree);
    // Null asks for the top level, while a node not in the tree or a nameless leaf gives an empty
    // list. Children still waiting to be shown are included.
    FullItem *n = node ? fullOf(nodeIn(tree, node)) : &s->root;
    std::vector<MUI_NListtree_TreeNode *> out;
    if (n)
        for (TreeItem *c : n->children)
            out.push_back(c);
    return out;
}

void muiNListtreeDoubleClick(Object *tree, MUI_NListtree_TreeNode *node)
{
    TreeState *s = stateOf(tree);
    flush(s);
    if (TreeItem *n = nodeIn(tree, node)) {
        // A node in a closed branch has no row and cannot be clicked, so nothing happens.
        const std::ptrdiff_t row = rowOf(s, n);
        if (row < 0)
            return;
        const QModelIndex at = s->model->rowIndex(static_cast<std::size_t>(row));
        // Choosing the row first sends the change of active node ahead of the double click, the
        // order in which a user's clicks would arrive.
        s->view->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
        Q_EMIT s->view->doubleClicked(at);
    }
}
