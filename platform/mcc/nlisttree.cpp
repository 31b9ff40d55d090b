#include "mcc/nlisttree.h"

#include "devices/clipboard.h"
#include "mcc/mcc.h"
#include "mui/application.h"
#include "mui/area_p.h"
#include "mui/shownLine_p.h"
#include "mui/text.h"

#include <QAbstractItemModel>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace
{

// A line as the display hook made it: preparse codes, then the text (which takes codes too).
MuiShownLine shownOf(const char *preparse, const char *text)
{
    std::string all = preparse ? preparse : "";
    all += text ? text : "";
    return muiShownLine(all);
}

struct TreeItem : MUI_NListtree_TreeNode {
    TreeItem *parent = nullptr;
    std::vector<TreeItem *> children;
    std::string name;
    MuiShownLine shown;
    // Children the view has been told of: while the tree is quiet, new ones at the end wait.
    std::size_t announced = 0;
    std::size_t listChildren = 0; // children that may have children of their own
    bool waiting = false;
};

void adopt(TreeItem *parent, TreeItem *n)
{
    n->parent = parent;
    parent->listChildren += (n->tn_Flags & TNF_LIST) != 0;
}

class TreeModel : public QAbstractItemModel
{
  public:
    explicit TreeModel(TreeItem *root) : root_(root) {}

    TreeItem *nodeOf(const QModelIndex &i) const
    {
        return i.isValid() ? reinterpret_cast<TreeItem *>(i.internalId() & ~LEAF) : root_;
    }
    QModelIndex indexOf(TreeItem *n) const
    {
        if (!n || n == root_)
            return {};
        const auto &sibs = n->parent->children;
        const auto row = std::find(sibs.begin(), sibs.end(), n) - sibs.begin();
        return createIndex(static_cast<int>(row), 0, idOf(n, !(n->tn_Flags & TNF_LIST)));
    }
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override
    {
        TreeItem *p = nodeOf(parent);
        if (column != 0 || row < 0 || row >= static_cast<int>(p->announced))
            return {};
        TreeItem *n = p->children[static_cast<std::size_t>(row)];
        // Under a parent of leaves only the node itself is not read: the view asks for every
        // open line at each layout, and reading each of thousands of nodes is what costs.
        return createIndex(row, 0, idOf(n, p->listChildren == 0 || !(n->tn_Flags & TNF_LIST)));
    }
    QModelIndex parent(const QModelIndex &child) const override
    {
        TreeItem *n = nodeOf(child);
        return n == root_ || !n->parent ? QModelIndex() : indexOf(n->parent);
    }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.column() > 0 ? 0 : static_cast<int>(nodeOf(parent)->announced);
    }
    int columnCount(const QModelIndex & = QModelIndex()) const override { return 1; }
    QVariant data(const QModelIndex &i, int role) const override
    {
        if (!i.isValid() || role != Qt::DisplayRole)
            return {};
        return nodeOf(i)->shown.plain;
    }
    // A leaf says so: the view then never asks it for children when it lays out its lines.
    Qt::ItemFlags flags(const QModelIndex &i) const override
    {
        if (!i.isValid())
            return {};
        Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
        if (i.internalId() & LEAF)
            f |= Qt::ItemNeverHasChildren;
        return f;
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (section == 0 && o == Qt::Horizontal && role == Qt::DisplayRole)
            return title;
        return {};
    }

    void add(TreeItem *parent, std::size_t at, TreeItem *n)
    {
        beginInsertRows(indexOf(parent), static_cast<int>(at), static_cast<int>(at));
        parent->children.insert(parent->children.begin() + static_cast<std::ptrdiff_t>(at), n);
        adopt(parent, n);
        ++parent->announced;
        endInsertRows();
    }
    // The children that waited, told of at once.
    void announce(TreeItem *parent)
    {
        if (parent->announced >= parent->children.size())
            return;
        beginInsertRows(indexOf(parent), static_cast<int>(parent->announced),
                        static_cast<int>(parent->children.size()) - 1);
        parent->announced = parent->children.size();
        endInsertRows();
    }
    void take(TreeItem *n)
    {
        TreeItem *p = n->parent;
        const auto row = std::find(p->children.begin(), p->children.end(), n) - p->children.begin();
        beginRemoveRows(indexOf(p), static_cast<int>(row), static_cast<int>(row));
        p->children.erase(p->children.begin() + row);
        p->listChildren -= (n->tn_Flags & TNF_LIST) != 0;
        --p->announced;
        endRemoveRows();
    }
    void takeAllOf(TreeItem *p)
    {
        if (p->children.empty())
            return;
        beginRemoveRows(indexOf(p), 0, static_cast<int>(p->children.size()) - 1);
        p->children.clear();
        p->announced = 0;
        p->listChildren = 0;
        endRemoveRows();
    }

    QString title;

  private:
    // A leaf's index says so in the spare low bit of its node's address.
    static constexpr quintptr LEAF = 1;
    static_assert(alignof(TreeItem) > LEAF);
    static quintptr idOf(TreeItem *n, bool leaf) { return reinterpret_cast<quintptr>(n) | (leaf ? LEAF : 0); }

    TreeItem *root_;
};

class RunDelegate : public QStyledItemDelegate
{
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        const TreeItem *n = static_cast<const TreeModel *>(index.model())->nodeOf(index);
        muiPaintShownLine(p, o, option.font, &n->shown, 2);
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        const TreeItem *n = static_cast<const TreeModel *>(index.model())->nodeOf(index);
        s.setWidth(std::max(s.width(), muiRunsWidth(n->shown, option.font) + 6));
        return s;
    }
};

class TreeWidget : public QTreeView
{
  public:
    TreeWidget()
    {
        muiSetUpListView(this);
        setExpandsOnDoubleClick(false); // the program opens nodes itself
        setUniformRowHeights(true);
        setItemDelegate(new RunDelegate(this));
        // The column fills the view: measuring every line for its width would cost a look at
        // each of them whenever lines come.
        header()->setStretchLastSection(true);
        setHeaderHidden(true);
    }

  protected:
    void contextMenuEvent(QContextMenuEvent *e) override { e->ignore(); }
};

struct TreeState {
    Object *self = nullptr;
    TreeItem root;
    TreeItem *active = nullptr;
    Hook *construct = nullptr;
    Hook *destruct = nullptr;
    Hook *display = nullptr;
    Hook *findUser = nullptr;
    TreeWidget *view = nullptr;
    std::unique_ptr<TreeModel> model;
    bool syncing = false;
    bool quiet = false;
    std::vector<TreeItem *> waiting; // parents with children the view is not yet told of
    // The view lays out every open line at each change: a tree that grows turn after turn tells
    // it at most this often.
    std::chrono::steady_clock::time_point lastFlush{};
    QTimer *later = nullptr;
};

struct TreeData {
    TreeState *s;
};

IClass *treeClass = nullptr;

TreeState *stateOf(Object *obj)
{
    return INST<TreeData>(treeClass, obj)->s;
}

// Tells the view of the children that waited while the tree was quiet: one change per parent,
// however many lines a search added.
void flush(TreeState *s)
{
    if (s->waiting.empty())
        return;
    const bool was = s->syncing;
    s->syncing = true;
    std::vector<TreeItem *> parents;
    parents.swap(s->waiting);
    for (TreeItem *p : parents) {
        p->waiting = false;
        s->model->announce(p);
        if (p != &s->root && (p->tn_Flags & TNF_OPEN)) {
            const QModelIndex at = s->model->indexOf(p);
            if (!s->view->isExpanded(at))
                s->view->expand(at);
        }
    }
    s->syncing = was;
}

constexpr auto FLUSH_EVERY = std::chrono::milliseconds(250);

void flushSoon(TreeState *s)
{
    if (s->waiting.empty())
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - s->lastFlush >= FLUSH_EVERY) {
        flush(s);
        s->lastFlush = now;
        return;
    }
    if (!s->later->isActive())
        s->later->start(
            std::chrono::duration_cast<std::chrono::milliseconds>(FLUSH_EVERY - (now - s->lastFlush)));
}

void display(TreeState *s, TreeItem *n)
{
    if (!s->display) {
        n->shown = shownOf(nullptr, n->tn_Name);
        return;
    }
    STRPTR array[2] = {};
    STRPTR preparse[2] = {};
    MUIP_NListtree_DisplayMessage m{0, n, 0, array, preparse};
    CallHookPkt(s->display, s->self, &m);
    n->shown = shownOf(preparse[0], array[0]);
}

void showTitle(TreeState *s)
{
    STRPTR array[2] = {};
    STRPTR preparse[2] = {};
    MUIP_NListtree_DisplayMessage m{0, nullptr, -1, array, preparse};
    if (s->display)
        CallHookPkt(s->display, s->self, &m);
    s->model->title = shownOf(preparse[0], array[0]).plain;
    s->view->setHeaderHidden(false);
}

void syncView(TreeState *s)
{
    flush(s);
    const bool was = s->syncing;
    s->syncing = true;
    muiShowChosen(s->view, s->active ? s->model->indexOf(s->active) : QModelIndex());
    s->syncing = was;
}

bool within(const TreeItem *n, const TreeItem *ancestor)
{
    for (; n; n = n->parent)
        if (n == ancestor)
            return true;
    return false;
}

void destroy(TreeState *s, TreeItem *n)
{
    for (TreeItem *c : n->children)
        destroy(s, c);
    if (s->destruct) {
        MUIP_NListtree_DestructMessage m{0, n->tn_Name, n->tn_User, nullptr, n->tn_Flags};
        CallHookPkt(s->destruct, s->self, &m);
    }
    delete n;
}

// The active node leaves with what is taken out: the tree says so through its own set.
void forgetActiveIn(TreeState *s, const TreeItem *gone)
{
    if (s->active && within(s->active, gone))
        SetAttrs(s->self, MUIA_NListtree_Active, 0);
}

TreeItem *listNode(TreeState *s, IPTR v)
{
    if (v == MUIV_NListtree_ListNode_Root)
        return &s->root;
    if (v == MUIV_NListtree_Node_Active)
        return s->active ? (s->active->tn_Flags & TNF_LIST ? s->active : s->active->parent) : &s->root;
    return static_cast<TreeItem *>(reinterpret_cast<MUI_NListtree_TreeNode *>(v));
}

IPTR insert(TreeState *s, const MUIP_NListtree_Insert &m)
{
    TreeItem *parent = listNode(s, m.listNode);
    if (!parent)
        return 0;
    auto *n = new TreeItem;
    const auto *name = reinterpret_cast<const char *>(m.name);
    n->name = name ? name : "";
    n->tn_Name = n->name.data();
    n->tn_Flags = static_cast<UWORD>(m.flags & (TNF_LIST | TNF_OPEN));
    n->tn_User = reinterpret_cast<APTR>(m.user);
    if (s->construct) {
        MUIP_NListtree_ConstructMessage c{0, n->tn_Name, n->tn_User, nullptr, static_cast<ULONG>(m.flags)};
        n->tn_User = reinterpret_cast<APTR>(CallHookPkt(s->construct, s->self, &c));
        if (!n->tn_User) {
            delete n;
            return 0;
        }
    }
    display(s, n);
    std::size_t at = parent->children.size();
    if (m.prevNode == MUIV_NListtree_Insert_PrevNode_Head)
        at = 0;
    else if (m.prevNode != MUIV_NListtree_Insert_PrevNode_Tail) {
        auto *prev = static_cast<TreeItem *>(reinterpret_cast<MUI_NListtree_TreeNode *>(m.prevNode));
        const auto it = std::find(parent->children.begin(), parent->children.end(), prev);
        if (it != parent->children.end())
            at = static_cast<std::size_t>(it - parent->children.begin()) + 1;
    }
    if (s->quiet && at == parent->children.size() && (parent == &s->root || parent->parent)) {
        parent->children.push_back(n);
        adopt(parent, n);
        for (TreeItem *p : {parent, n})
            if (!p->waiting && (p == parent || (n->tn_Flags & TNF_OPEN))) {
                p->waiting = true;
                s->waiting.push_back(p);
            }
        return toIPTR(static_cast<MUI_NListtree_TreeNode *>(n));
    }
    flush(s);
    const bool was = s->syncing;
    s->syncing = true;
    s->model->add(parent, at, n);
    if (parent != &s->root && (parent->tn_Flags & TNF_OPEN))
        s->view->expand(s->model->indexOf(parent));
    if (n->tn_Flags & TNF_OPEN)
        s->view->expand(s->model->indexOf(n));
    s->syncing = was;
    return toIPTR(static_cast<MUI_NListtree_TreeNode *>(n));
}

IPTR removeNodes(TreeState *s, const MUIP_NListtree_Remove &m)
{
    flush(s);
    TreeItem *parent = listNode(s, m.listNode);
    if (!parent)
        return FALSE;
    std::vector<TreeItem *> gone;
    if (m.treeNode == MUIV_NListtree_Remove_TreeNode_All)
        gone = parent->children;
    else {
        TreeItem *n = m.treeNode == MUIV_NListtree_Node_Active
                          ? s->active
                          : static_cast<TreeItem *>(reinterpret_cast<MUI_NListtree_TreeNode *>(m.treeNode));
        if (!n || !within(n, parent) || n == parent)
            return FALSE;
        gone.push_back(n);
    }
    for (TreeItem *n : gone) {
        forgetActiveIn(s, n);
        s->syncing = true;
        s->model->take(n);
        s->syncing = false;
        destroy(s, n);
    }
    return TRUE;
}

void clearUnder(TreeState *s, TreeItem *parent)
{
    flush(s);
    if (s->active && s->active != parent && within(s->active, parent))
        SetAttrs(s->self, MUIA_NListtree_Active, 0);
    std::vector<TreeItem *> gone = parent->children;
    s->syncing = true;
    s->model->takeAllOf(parent);
    s->syncing = false;
    for (TreeItem *n : gone)
        destroy(s, n);
}

IPTR getEntry(TreeState *s, const MUIP_NListtree_GetEntry &m)
{
    TreeItem *n = m.node == MUIV_NListtree_Node_Active
                      ? s->active
                      : static_cast<TreeItem *>(reinterpret_cast<MUI_NListtree_TreeNode *>(m.node));
    if (!n)
        n = &s->root;
    const auto pos = static_cast<LONG>(static_cast<SIPTR>(m.position));
    TreeItem *out = nullptr;
    auto sibling = [&](int step) -> TreeItem * {
        if (!n->parent)
            return nullptr;
        const auto &sibs = n->parent->children;
        const auto at = std::find(sibs.begin(), sibs.end(), n) - sibs.begin() + step;
        return at >= 0 && at < static_cast<std::ptrdiff_t>(sibs.size()) ? sibs[static_cast<std::size_t>(at)]
                                                                        : nullptr;
    };
    switch (pos) {
    case MUIV_NListtree_GetEntry_Position_Parent:
        out = n->parent && n->parent != &s->root ? n->parent : nullptr;
        break;
    case MUIV_NListtree_GetEntry_Position_Next:
        out = sibling(1);
        break;
    case MUIV_NListtree_GetEntry_Position_Previous:
        out = sibling(-1);
        break;
    case MUIV_NListtree_GetEntry_Position_Tail:
        out = n->children.empty() ? nullptr : n->children.back();
        break;
    default:
        if (pos >= 0 && pos < static_cast<LONG>(n->children.size()))
            out = n->children[static_cast<std::size_t>(pos)];
        break;
    }
    return toIPTR(static_cast<MUI_NListtree_TreeNode *>(out));
}

IPTR findUserData(TreeState *s, const MUIP_NListtree_FindUserData &m)
{
    TreeItem *parent = listNode(s, m.listNode);
    if (!parent)
        return 0;
    const bool sameLevel = (m.flags & MUIV_NListtree_FindUserData_Flag_SameLevel) != 0;
    std::vector<TreeItem *> walk(parent->children.rbegin(), parent->children.rend());
    while (!walk.empty()) {
        TreeItem *n = walk.back();
        walk.pop_back();
        bool match = false;
        if (s->findUser) {
            MUIP_NListtree_FindUserDataMessage f{0, reinterpret_cast<APTR>(m.user), n->tn_User, n->tn_Name,
                                                 0};
            match = CallHookPkt(s->findUser, s->self, &f) == 0;
        } else
            match = n->tn_User == reinterpret_cast<APTR>(m.user);
        if (match)
            return toIPTR(static_cast<MUI_NListtree_TreeNode *>(n));
        if (!sameLevel)
            walk.insert(walk.end(), n->children.rbegin(), n->children.rend());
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
    cb->setText(QString::fromStdString(clipTextFromBytes(n->name)));
    return TRUE;
}

void userInput(TreeState *s, const QModelIndex &at, IPTR attr)
{
    Object *obj = s->self;
    const ObjectToken alive = objectToken(obj);
    auto *n = static_cast<MUI_NListtree_TreeNode *>(s->model->nodeOf(at));
    muiUserInput(obj, [obj, alive, n, attr] {
        if (!tokenAlive(alive))
            return;
        TreeState *st = stateOf(obj);
        // Input that waited may find the node gone.
        if (!within(static_cast<TreeItem *>(n), &st->root))
            return;
        SetAttrs(obj, attr, n);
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
    TagItem *tags = msg->ops_AttrList;
    s->construct = reinterpret_cast<Hook *>(GetTagData(MUIA_NListtree_ConstructHook, 0, tags));
    s->destruct = reinterpret_cast<Hook *>(GetTagData(MUIA_NListtree_DestructHook, 0, tags));
    s->display = reinterpret_cast<Hook *>(GetTagData(MUIA_NListtree_DisplayHook, 0, tags));
    s->findUser = reinterpret_cast<Hook *>(GetTagData(MUIA_NListtree_FindUserDataHook, 0, tags));
    s->view = new TreeWidget;
    s->model = std::make_unique<TreeModel>(&s->root);
    s->view->setModel(s->model.get());
    s->later = new QTimer(s->view);
    s->later->setSingleShot(true);
    QObject::connect(s->later, &QTimer::timeout, s->later, [s] {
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
                         if (!s->syncing && now.isValid() && s->model->nodeOf(now) != s->active)
                             userInput(s, now, MUIA_NListtree_Active);
                     });
    QObject::connect(s->view, &QTreeView::doubleClicked, s->later, [s](const QModelIndex &at) {
        if (at.isValid())
            userInput(s, at, MUIA_NListtree_DoubleClick);
    });
    muiAreaSetContent(obj, s->view);
    return toIPTR(obj);
}

IPTR mDispose(IClass *cl, Object *obj, Msg msg)
{
    TreeState *s = INST<TreeData>(cl, obj)->s;
    for (TreeItem *n : s->root.children)
        destroy(s, n);
    s->root.children.clear();
    delete s->later; // the view may outlive the object a little
    s->view->setModel(nullptr);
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
            s->active = n && within(n, &s->root) && n != &s->root ? n : nullptr;
            t->ti_Data = toIPTR(static_cast<MUI_NListtree_TreeNode *>(s->active));
            syncView(s);
            break;
        }
        case MUIA_NListtree_Quiet:
            s->quiet = t->ti_Data != FALSE;
            if (!s->quiet)
                flushSoon(s);
            s->view->setUpdatesEnabled(!s->quiet);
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
        TreeItem *p = listNode(s, messageAs<MUIP_NListtree_Clear>(msg).listNode);
        if (p)
            clearUnder(s, p);
        return 0;
    }
    case MUIM_NListtree_Open: {
        const auto &m = messageAs<MUIP_NListtree_Open>(msg);
        TreeItem *n = m.treeNode == MUIV_NListtree_Node_Active
                          ? s->active
                          : static_cast<TreeItem *>(reinterpret_cast<MUI_NListtree_TreeNode *>(m.treeNode));
        flush(s);
        if (n && (n->tn_Flags & TNF_LIST) && within(n, &s->root)) {
            n->tn_Flags |= TNF_OPEN;
            s->view->expand(s->model->indexOf(n));
        }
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
    return n ? n->shown.plain.toStdString() : std::string();
}

bool muiNListtreeShownBoldItalic(Object *tree, MUI_NListtree_TreeNode *node)
{
    TreeItem *n = nodeIn(tree, node);
    return n && !n->shown.runs.empty() &&
           std::all_of(n->shown.runs.begin(), n->shown.runs.end(),
                       [](const MuiShownRun &r) { return r.bold && r.italic; });
}

bool muiNListtreeShownOpen(Object *tree, MUI_NListtree_TreeNode *node)
{
    TreeItem *n = nodeIn(tree, node);
    TreeState *s = stateOf(tree);
    flush(s);
    return n && s->view->isExpanded(s->model->indexOf(n));
}

std::string muiNListtreeTitle(Object *tree)
{
    TreeState *s = stateOf(tree);
    return s->view->isHeaderHidden() ? std::string() : s->model->title.toStdString();
}

std::vector<MUI_NListtree_TreeNode *> muiNListtreeChildren(Object *tree, MUI_NListtree_TreeNode *node)
{
    TreeState *s = stateOf(tree);
    TreeItem *n = node ? nodeIn(tree, node) : &s->root;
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
        const QModelIndex at = s->model->indexOf(n);
        s->view->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
        Q_EMIT s->view->doubleClicked(at);
    }
}
