/*
 * Keeps a vector of opaque entry pointers beside a Qt model with the text shown for each, both in
 * the same order. Insert, remove and clear change the entries, then the model, and then bring the
 * active line up to date, where needed by a set on the object itself, so subclasses see it. mSet
 * stores the checked number and moves the view's selection to match. A user's choice reaches the
 * same set through muiUserInput, and the syncing flag tells it from selection changes made by the
 * code. The Listview class wraps one list in a group without spacing.
 */
#include "mui/list.h"

#include "mui/application.h"
#include "mui/area_p.h"
#include "mui/shownLine_p.h"
#include "mui/text.h"

#include <QAbstractListModel>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QItemSelectionModel>
#include <QListView>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

// ---- what a line shows ----

struct ShownRow : MuiShownLine {
    // The size the row was measured at in that font: the view asks for every row's size on
    // every change, which would shape every line of a long list again each time.
    mutable QSize measured;
    // Compared with the current font before the size is reused. Both fields are mutable because
    // sizeHint fills them through a const row.
    mutable QFont measuredIn;
};

ShownRow shownRow(std::string_view display)
{
    return ShownRow{muiShownLine(display), {}, {}};
}

// ---- the Qt side ----

constexpr int BoldRole = Qt::UserRole + 1;
// Room left and right of a line's text, so it never touches the frame.
constexpr int TextPad = 3;

// Row numbers here double as indexes into ListState::entries, so a change to one must be matched
// in the other.
class ListModel : public QAbstractListModel
{
  public:
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // row() gives null for a number outside the list, an invalid index's -1 included, so such
        // a query yields an empty QVariant.
        const ShownRow *r = row(index.row());
        if (!r || index.column() != 0)
            return {};
        if (role == Qt::DisplayRole)
            return r->plain;
        // Bold means that every run is bold. The check for no runs is needed because all_of is
        // true of an empty range.
        if (role == BoldRole)
            return !r->runs.empty() &&
                   std::all_of(r->runs.begin(), r->runs.end(), [](const MuiShownRun &x) { return x.bold; });
        return {};
    }
    const ShownRow *row(int i) const
    {
        return i >= 0 && i < static_cast<int>(rows_.size()) ? &rows_[static_cast<std::size_t>(i)] : nullptr;
    }
    void insert(int at, std::vector<ShownRow> rows)
    {
        if (rows.empty())
            return;
        // Qt expects the last row inclusive: three rows inserted at 2 are announced as 2 to 4. An
        // empty insertion has no such range, hence the early return.
        beginInsertRows(QModelIndex(), at, at + static_cast<int>(rows.size()) - 1);
        rows_.insert(rows_.begin() + at, std::make_move_iterator(rows.begin()),
                     std::make_move_iterator(rows.end()));
        endInsertRows();
    }
    void remove(int at)
    {
        beginRemoveRows(QModelIndex(), at, at);
        rows_.erase(rows_.begin() + at);
        endRemoveRows();
    }
    void replace(int at, ShownRow row)
    {
        // The whole row is replaced, so the size measured for the old text goes with it.
        rows_[static_cast<std::size_t>(at)] = std::move(row);
        Q_EMIT dataChanged(index(at), index(at));
    }
    void clear()
    {
        // A reset makes the selection model drop its selection, so clear() on the list brings the
        // active line up to date afterwards.
        beginResetModel();
        rows_.clear();
        endResetModel();
    }

  private:
    std::vector<ShownRow> rows_;
};

// Draws a line's runs in their styles; a line is as wide as its runs, so a wider line scrolls
// instead of being cut.
class RowDelegate : public QStyledItemDelegate
{
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        const ShownRow *row = static_cast<const ListModel *>(index.model())->row(index.row());
        muiPaintShownLine(p, o, option.font, row, TextPad);
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const ShownRow *row = static_cast<const ListModel *>(index.model())->row(index.row());
        if (!row)
            return QStyledItemDelegate::sizeHint(option, index);
        // A new row holds an invalid QSize, which forces the first measuring; a changed font
        // forces another.
        if (row->measured.isValid() && row->measuredIn == option.font)
            return row->measured;
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // The plain text's width in the plain font, as the base measured it, gives the margins.
        const int margins = size.width() - QFontMetrics(option.font).horizontalAdvance(row->plain);
        // The styled runs may be wider than the plain text. With a base width of 100, plain text
        // of 90 and runs of 97, the margins are 10, and the result is max(100, 107) + 6 = 113.
        size.setWidth(std::max(size.width(), muiRunsWidth(*row, option.font) + std::max(0, margins)) +
                      2 * TextPad);
        row->measured = size;
        row->measuredIn = option.font;
        return size;
    }
};

class ListWidget : public QListView
{
  public:
    ListWidget()
    {
        muiSetUpListView(this);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setContextMenuPolicy(Qt::DefaultContextMenu);
        // A view does not take ownership of its delegate or model, so both get this widget as
        // parent and are deleted with it.
        setItemDelegate(new RowDelegate(this));
        model = new ListModel;
        model->setParent(this);
        setModel(model);
    }
    ListModel *model = nullptr;

  protected:
    void changeEvent(QEvent *e) override
    {
        QListView::changeEvent(e);
        // Lines are measured in the font: a new font measures them again.
        if (e->type() == QEvent::FontChange)
            scheduleDelayedItemsLayout();
    }
    void contextMenuEvent(QContextMenuEvent *e) override
    {
        e->ignore(); // the object's own context menu, or its parent's
    }
};

// ---- the class ----

struct ListState {
    Object *self = nullptr;
    // Holds what the construct hook returned, or the caller's own pointers when there is no such
    // hook. The order matches the model's rows.
    std::vector<APTR> entries;
    // Either an index below the entry count or MUIV_List_Active_Off; mSet is where it is written.
    LONG active = MUIV_List_Active_Off;
    Hook *construct = nullptr;
    Hook *destruct = nullptr;
    Hook *display = nullptr;
    ListWidget *view = nullptr;
    // Kept so that mDispose can cut the connection before the state its lambda points to is
    // deleted.
    QMetaObject::Connection chosen;
    bool syncing = false; // the view follows the object: not the user's choice
};

// The instance data is a bare pointer because ListState has members with constructors and
// destructors, which new and delete run.
struct ListData {
    ListState *s;
};

// Also used by userChose to find the instance data, since its delayed call has no class argument
// from a dispatcher.
IClass *listClass = nullptr;

LONG count(const ListState *s)
{
    return static_cast<LONG>(s->entries.size());
}

// Without a display hook the entry itself is read as a C string. With one, the hook fills the
// array and its first slot is shown; the array starts zeroed, so a slot left unset gives an empty
// line.
ShownRow rowOf(const ListState *s, APTR entry)
{
    if (!s->display)
        return shownRow(entry ? static_cast<const char *>(entry) : "");
    char *array[4] = {};
    CallHookPkt(s->display, array, entry);
    return shownRow(array[0] ? array[0] : "");
}

void syncView(ListState *s)
{
    // The earlier value is put back rather than false, so a sync nested in another guarded change
    // does not lift the guard early. A negative active number becomes an invalid index, meaning no
    // chosen line.
    const bool was = s->syncing;
    s->syncing = true;
    muiShowChosen(s->view, s->active >= 0 ? s->view->model->index(s->active) : QModelIndex());
    s->syncing = was;
}

// A change of the active entry made by the list itself goes through the object's own set.
void setActive(ListState *s, LONG active)
{
    // This comes back through the dispatcher to mSet, which checks the number against the entry
    // count, so the entries must already be in their final state.
    SetAttrs(s->self, MUIA_List_Active, active);
}

// The user chose a line: the object's own set makes it active; the view then shows what
// the object holds (a subclass may have refused the choice).
void userChose(ListState *s, int row)
{
    Object *obj = s->self;
    // The call may run later, when the object is gone. The lambda therefore keeps the object and a
    // token, not the state pointer, and looks the state up again once the token proves alive.
    const ObjectToken alive = objectToken(obj);
    muiUserInput(obj, [obj, alive, row] {
        if (!tokenAlive(alive))
            return;
        // Input that waited may find fewer lines than the user saw.
        if (row < count(INST<ListData>(listClass, obj)->s))
            SetAttrs(obj, MUIA_List_Active, static_cast<LONG>(row));
        // Checked a second time because the set can run other code that disposes the object. The
        // sync is needed even when the set was skipped, to take the view back to the line the
        // object holds.
        if (tokenAlive(alive))
            syncView(INST<ListData>(listClass, obj)->s);
    });
}

void connectView(ListState *s)
{
    // setModel creates the selection model, so this must run after the ListWidget is built with
    // its model.
    s->chosen = QObject::connect(s->view->selectionModel(), &QItemSelectionModel::selectionChanged, s->view,
                                 [s](const QItemSelection &, const QItemSelection &) {
                                     if (s->syncing)
                                         return;
                                     const QModelIndexList rows = s->view->selectionModel()->selectedRows();
                                     if (rows.isEmpty()) {
                                         syncView(s); // a line stays chosen until the program says otherwise
                                         return;
                                     }
                                     // Choosing the line that is already active ends here, without
                                     // a set.
                                     if (rows.front().row() != s->active)
                                         userChose(s, rows.front().row());
                                 });
}

// The view's own reaction to rows coming and going is not the user's choice.
template <class F> void changeRows(ListState *s, F change)
{
    // Removing a selected row makes Qt emit selectionChanged, which would otherwise be handled as
    // a click and set the active line while it is still being worked out.
    s->syncing = true;
    change();
    s->syncing = false;
}

// Returns the index of the first new line, or -1 when nothing was added. A negative n means that
// the array ends with a null; otherwise exactly n slots are read.
IPTR insert(ListState *s, APTR *entries, LONG n, LONG pos)
{
    if (!entries)
        return static_cast<IPTR>(-1);
    LONG at = pos;
    // With no active line the new ones go to the top. Other negative positions and those past the
    // end append: in a list of three, position 7 becomes 3.
    if (pos == MUIV_List_Insert_Active)
        at = s->active >= 0 ? s->active : 0;
    else if (pos < 0 || pos > count(s))
        at = count(s);
    std::vector<APTR> made;
    std::vector<ShownRow> rows;
    for (LONG i = 0; n < 0 ? entries[i] != nullptr : i < n; ++i) {
        // The hook's result is what the list stores, and a null result leaves that entry out.
        APTR e = s->construct ? reinterpret_cast<APTR>(CallHookPkt(s->construct, nullptr, entries[i]))
                              : entries[i];
        if (!e)
            continue;
        // Entry and row are added together after the null check, so skipped entries leave no gap
        // between the two vectors.
        made.push_back(e);
        rows.push_back(rowOf(s, e));
    }
    if (made.empty())
        return static_cast<IPTR>(-1);
    s->entries.insert(s->entries.begin() + at, made.begin(), made.end());
    changeRows(s, [&] { s->view->model->insert(at, std::move(rows)); });
    if (s->active >= at)
        setActive(s, s->active + static_cast<LONG>(made.size()));
    else
        syncView(s);
    return static_cast<IPTR>(static_cast<SIPTR>(at));
}

IPTR remove(ListState *s, LONG pos)
{
    // Active without an active line, and Last on an empty list, both come out negative and are
    // turned away by the range check, which returns 0.
    const LONG at = pos == MUIV_List_Remove_Active ? s->active
                    : pos == MUIV_List_Remove_Last ? count(s) - 1
                                                   : pos;
    if (at < 0 || at >= count(s))
        return 0;
    // Taken out before the erase, because the destruct hook runs after both the entries and the
    // model have let go of it.
    APTR e = s->entries[static_cast<std::size_t>(at)];
    s->entries.erase(s->entries.begin() + at);
    changeRows(s, [&] { s->view->model->remove(at); });
    if (s->destruct)
        CallHookPkt(s->destruct, nullptr, e);
    const LONG left = count(s);
    if (at == s->active)
        setActive(s, at < left ? at : at - 1); // the neighbour that takes its place, else the one before
    else if (at < s->active)
        setActive(s, s->active - 1);
    else
        syncView(s);
    return 1;
}

void clear(ListState *s)
{
    std::vector<APTR> gone;
    // The swap empties the list before the destruct hooks run, so a hook that asks for the list's
    // entries finds none.
    gone.swap(s->entries);
    changeRows(s, [&] { s->view->model->clear(); });
    if (s->destruct)
        for (APTR e : gone)
            CallHookPkt(s->destruct, nullptr, e);
    if (s->active != MUIV_List_Active_Off)
        setActive(s, MUIV_List_Active_Off);
    else
        syncView(s);
}

// Rebuilds the shown text from entries that stay as they are, so neither the active line nor the
// selection needs adjusting. A position outside the list, or Active with no active line, does
// nothing.
void redraw(ListState *s, LONG pos)
{
    if (pos == MUIV_List_Redraw_All) {
        for (LONG i = 0; i < count(s); ++i)
            s->view->model->replace(i, rowOf(s, s->entries[static_cast<std::size_t>(i)]));
        return;
    }
    const LONG at = pos == MUIV_List_Redraw_Active ? s->active : pos;
    if (at >= 0 && at < count(s))
        s->view->model->replace(at, rowOf(s, s->entries[static_cast<std::size_t>(at)]));
}

IPTR mNew(IClass *cl, Object *obj, opSet *msg)
{
    // The superclass creates the object first; until then there is no instance data to put the
    // state in.
    obj = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg)));
    if (!obj)
        return 0;
    auto *s = new ListState;
    INST<ListData>(cl, obj)->s = s;
    s->self = obj;
    TagItem *tags = msg->ops_AttrList;
    // The hooks are read at creation and mSet does not look at them, so they stay the same for the
    // object's life.
    s->construct = reinterpret_cast<Hook *>(GetTagData(MUIA_List_ConstructHook, 0, tags));
    s->destruct = reinterpret_cast<Hook *>(GetTagData(MUIA_List_DestructHook, 0, tags));
    s->display = reinterpret_cast<Hook *>(GetTagData(MUIA_List_DisplayHook, 0, tags));
    s->view = new ListWidget;
    connectView(s);
    muiAreaSetContent(obj, s->view);
    return toIPTR(obj);
}

IPTR mDispose(IClass *cl, Object *obj, Msg msg)
{
    ListState *s = INST<ListData>(cl, obj)->s;
    if (s->destruct)
        for (APTR e : s->entries)
            CallHookPkt(s->destruct, nullptr, e);
    // The view still exists at this point and its lambda holds the state pointer, so the
    // connection must go before the delete. The superclass comes last because the instance data is
    // read above.
    QObject::disconnect(s->chosen);
    delete s;
    return DoSuperMethodA(cl, obj, msg);
}

IPTR mSet(IClass *cl, Object *obj, opSet *msg)
{
    ListState *s = INST<ListData>(cl, obj)->s;
    TagItem *walk = msg->ops_AttrList;
    while (TagItem *t = NextTagItem(&walk)) {
        if (t->ti_Tag != MUIA_List_Active)
            continue;
        // Going through the signed type keeps negative values negative. An index equal to the
        // count is already outside: 5 in a list of five turns the active line off.
        const auto v = static_cast<LONG>(static_cast<SIPTR>(t->ti_Data));
        s->active = v >= 0 && v < count(s) ? v : MUIV_List_Active_Off;
        // Notified as it now stands.
        t->ti_Data = static_cast<IPTR>(static_cast<SIPTR>(s->active));
        // Done even when the number is unchanged, since the view may be showing a different line.
        syncView(s);
    }
    // The superclass gets the message after the state is updated, so code it triggers reads the
    // new active line.
    return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
}

IPTR mGet(IClass *cl, Object *obj, opGet *msg)
{
    ListState *s = INST<ListData>(cl, obj)->s;
    switch (msg->opg_AttrID) {
    case MUIA_List_Active:
        *msg->opg_Storage = static_cast<IPTR>(static_cast<SIPTR>(s->active));
        return TRUE;
    case MUIA_List_Entries:
        *msg->opg_Storage = static_cast<IPTR>(count(s));
        return TRUE;
    default:
        return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    }
}

// Hands the entry back both as the result and through the caller's pointer, if one is given.
// Outside the list both are null, so a caller can count up from 0 until it gets null.
IPTR mGetEntry(ListState *s, const MUIP_List_GetEntry &m)
{
    const auto pos = static_cast<LONG>(static_cast<SIPTR>(m.pos));
    const LONG at = pos == MUIV_List_GetEntry_Active ? s->active : pos;
    APTR e = at >= 0 && at < count(s) ? s->entries[static_cast<std::size_t>(at)] : nullptr;
    if (auto *out = reinterpret_cast<APTR *>(m.entry))
        *out = e;
    return toIPTR(e);
}

// Message fields are as wide as a pointer; the signed step lets special positions such as -1
// arrive as negative LONGs.
LONG word(IPTR w)
{
    return static_cast<LONG>(static_cast<SIPTR>(w));
}

IPTR listDispatcher(IClass *cl, Object *obj, Msg msg)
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
    // Fetched after OM_NEW and OM_DISPOSE are dealt with, as a new object has no state before mNew
    // has run.
    ListState *s = INST<ListData>(cl, obj)->s;
    switch (msg->MethodID) {
    case MUIM_List_Insert: {
        const auto &m = messageAs<MUIP_List_Insert>(msg);
        return insert(s, reinterpret_cast<APTR *>(m.entries), word(m.count), word(m.pos));
    }
    case MUIM_List_InsertSingle: {
        const auto &m = messageAs<MUIP_List_InsertSingle>(msg);
        APTR one = reinterpret_cast<APTR>(m.entry);
        // A single entry is passed as an array of one with an explicit count, so no ending null is
        // needed. A null entry is refused before the construct hook could be called with it.
        return one ? insert(s, &one, 1, word(m.pos)) : static_cast<IPTR>(-1);
    }
    case MUIM_List_Remove:
        return remove(s, word(messageAs<MUIP_List_Remove>(msg).pos));
    case MUIM_List_GetEntry:
        return mGetEntry(s, messageAs<MUIP_List_GetEntry>(msg));
    case MUIM_List_Redraw:
        redraw(s, word(messageAs<MUIP_List_Redraw>(msg).pos));
        return 0;
    case MUIM_List_Clear:
        clear(s);
        return 0;
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

// ---- Listview ----

struct ListviewData {
    Object *list;
};

IClass *listviewClass = nullptr;

IPTR listviewDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        TagItem *tags = reinterpret_cast<opSet *>(msg)->ops_AttrList;
        auto *list = reinterpret_cast<Object *>(GetTagData(MUIA_Listview_List, 0, tags));
        // A Listview cannot exist without its list, so creation fails here before the superclass
        // is asked.
        if (!list)
            return 0;
        // The list becomes a member of the group, and zero spacing and inner margins ask for no
        // extra room around it.
        obj = DoSuperNew(cl, obj, tags, MUIA_Group_Child, list, MUIA_Group_Spacing, 0, MUIA_InnerLeft, 0,
                         MUIA_InnerRight, 0, MUIA_InnerTop, 0, MUIA_InnerBottom, 0);
        if (!obj)
            return 0;
        INST<ListviewData>(cl, obj)->list = list;
        return toIPTR(obj);
    }
    case OM_GET: {
        auto *g = reinterpret_cast<opGet *>(msg);
        if (g->opg_AttrID == MUIA_Listview_List) {
            *g->opg_Storage = toIPTR(INST<ListviewData>(cl, obj)->list);
            return TRUE;
        }
        return DoSuperMethodA(cl, obj, msg);
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

ListModel *modelOf(Object *list)
{
    // The cast gives null when the content is missing or is another kind of widget; the two query
    // functions below then answer with an empty string or false.
    auto *view = dynamic_cast<ListWidget *>(muiAreaContent(list));
    return view ? view->model : nullptr;
}

} // namespace

IClass *ListClass()
{
    return makePublicClass(listClass, MUIC_List, AreaClass(), sizeof(ListData), listDispatcher);
}

IClass *ListviewClass()
{
    return makePublicClass(listviewClass, MUIC_Listview, GroupClass(), sizeof(ListviewData),
                           listviewDispatcher);
}

std::string muiListShownText(Object *list, LONG pos)
{
    ListModel *m = modelOf(list);
    if (!m)
        return {};
    // A position outside the list gives an invalid index, for which data() returns an empty value
    // and so an empty string.
    return m->data(m->index(pos), Qt::DisplayRole).toString().toStdString();
}

bool muiListShownBold(Object *list, LONG pos)
{
    ListModel *m = modelOf(list);
    // For a position outside the list the empty value converts to false.
    return m && m->data(m->index(pos), BoldRole).toBool();
}
