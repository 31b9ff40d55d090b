/*
 * Keeps a tree of menu strips, menus and items as FamilyState records and mirrors it into Qt's
 * menu bar, menus and actions; it also translates key events and key strings. OM_NEW and OM_SET
 * store tags in the state, the apply functions copy it to Qt, and syncContainer makes a
 * container's actions follow the child order. An item picked with the mouse or through
 * muiMenustripKey ends in chooseItem, which settles the check marks and then sends the trigger.
 * While popupStrip runs, popupChoice diverts that path, so the pick is recorded and returned
 * instead. The subclasses share the state familyNew creates, so the superclass must handle OM_NEW
 * before they touch it.
 */
#include "mui/menu.h"

#include "devices/keymap.h"
#include "mui/application.h"
#include "mui/area.h"
#include "mui/area_p.h"
#include "mui/eventloop.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// Family holds until a subclass's OM_NEW sets its own kind. syncContainer finds no container for a
// plain Family and leaves Qt alone.
enum class Kind { Family, Strip, Menu, Item };

// One record serves all kinds; which of the later fields matter depends on kind. familyNew creates
// it and familyDispose deletes it together with the Qt objects it owns.
struct FamilyState {
    Object *self = nullptr;
    Kind kind = Kind::Family;
    // Set and cleared along with the entry in the parent's children, so a child sits in one family
    // at a time.
    Object *parent = nullptr; // the family it is a child of
    std::vector<Object *> children;
    // Ends in a null and is refilled at each get; the array handed out holds until the next get or
    // the family's disposal.
    std::vector<Object *> listCopy; // for MUIA_Family_List
    // Kept here so that a child added later can be given the same window and application.
    Object *window = nullptr;
    Object *app = nullptr;

    // Once set it takes precedence over action: entryAction then answers the menu's own action.
    QMenu *menu = nullptr;     // a Menu's; an item's once it has sub-items
    QAction *action = nullptr; // an item's own action (while it has no sub-items)
    // The bar is not owned. The pointer turns null when Qt destroys the bar, and syncContainer
    // then has nothing to fill.
    QPointer<QMenuBar> bar;    // a strip's

    // A copy of the caller's text. A get hands out a pointer into it, which holds until the title
    // is next set.
    std::string title;
    bool isBar = false;
    std::string shortcut;
    bool commandString = false;
    bool checkit = false;
    bool checked = false;
    bool toggle = false;
    // Bit n stands for the sibling at index n in the parent's children: 5 (bits 0 and 2) unchecks
    // the first and the third.
    IPTR exclude = 0;
    bool enabled = true;
    bool bold = false;
};

// The instance data is plain memory from the class system, so it holds just a pointer; the strings
// and vectors of FamilyState need a real constructor and destructor.
struct FamilyData {
    FamilyState *s;
};

// Null until the matching class function is first called; fstate relies on that for familyClass.
IClass *familyClass = nullptr;
IClass *stripClass = nullptr;
IClass *menuClass = nullptr;
IClass *itemClass = nullptr;

// While a context menu is up, a chosen item is only recorded here.
Object **popupChoice = nullptr;

// Answers null for a null object, for one of another class, and before the Family class exists, so
// callers can pass a parent or child pointer untested.
FamilyState *fstate(Object *obj)
{
    if (!obj || !familyClass || !IsInstanceOf(obj, familyClass))
        return nullptr;
    return INST<FamilyData>(familyClass, obj)->s;
}

bool asBool(IPTR v)
{
    return v != 0;
}

// A title shows as it stands: '&' would start a mnemonic, a tab the shortcut column.
QString menuText(std::string_view bytes)
{
    // The doubling comes last: "Save & Quit" reaches Qt as "Save && Quit" and is drawn with one
    // ampersand.
    return muiVisibleControls(muiLabelText(bytes)).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// ---- shortcuts ----

char foldChar(char c)
{
    // Folds ASCII letters and passes other bytes unchanged, so the result does not hang on the
    // locale.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool shortcutShown(char c)
{
    return keytable::menuShortcutShown(keytable::programKeyTable(), c, muiKeyboardLayout());
}

// The keystroke of a one-character shortcut on the active layout, when it has one there.
std::optional<keytable::Stroke> shortcutStroke(const FamilyState *s)
{
    // The length is counted in bytes, so an empty, longer or multi-byte shortcut gets no keystroke
    // here. Command strings are matched elsewhere and separators cannot be chosen.
    if (s->commandString || s->isBar || s->shortcut.size() != 1 || !shortcutShown(s->shortcut[0]))
        return std::nullopt;
    // Folding first makes "Q" and "q" the same stroke.
    auto stroke = keytable::typeChar(muiKeyboardLayout(), foldChar(s->shortcut[0]));
    if (!stroke)
        return std::nullopt;
    stroke->ctrl = true;
    return stroke;
}

// Answers the keys to show beside an item: a command string as its keystroke, or as written when
// it cannot be read as one. A one-character shortcut without a key on this layout shows nothing.
QString shortcutText(const FamilyState *s)
{
    if (s->shortcut.empty() || s->isBar)
        return {};
    if (s->commandString) {
        // Shown only: the window's key strings do the work.
        if (auto stroke = keytable::windowKeyStroke(s->shortcut))
            return QString::fromStdString(keytable::strokeText(*stroke, muiKeyboardLayout()));
        return muiLabelText(s->shortcut);
    }
    // The same function feeds findShortcut, so the keys shown are the keys that work.
    if (auto stroke = shortcutStroke(s))
        return QString::fromStdString(keytable::strokeText(*stroke, muiKeyboardLayout()));
    return {};
}

// ---- the Qt side ----

QAction *entryAction(const FamilyState *s)
{
    // Answers null for strips and plain families, which have neither; callers skip such entries.
    if (s->menu)
        return s->menu->menuAction();
    return s->action;
}

bool stripEnabled(const FamilyState *s)
{
    return s->enabled;
}

// Does nothing before the QMenu exists, so a menu's OM_NEW has to create that first.
void applyMenu(FamilyState *s)
{
    if (!s->menu)
        return;
    s->menu->setTitle(menuText(s->title));
    const FamilyState *p = fstate(s->parent);
    // A disabled strip greys its menus as well, so a change of the strip's flag must be followed
    // by apply on each child. A menu without a parent goes by its own flag.
    s->menu->menuAction()->setEnabled(s->enabled && (!p || stripEnabled(p)));
}

void applyItem(FamilyState *s)
{
    // With sub-items the entry shows as a submenu, which takes just the title and the enabled
    // flag; shortcut, check mark and bold belong to the single action, which is then not shown.
    if (s->menu) {
        s->menu->setTitle(menuText(s->title));
        s->menu->menuAction()->setEnabled(s->enabled);
        return;
    }
    QAction *a = s->action;
    if (!a)
        return;
    a->setSeparator(s->isBar);
    QString text = s->isBar ? QString() : menuText(s->title);
    // Qt puts what follows a tab into the shortcut column. It is text alone: no shortcut is
    // registered with Qt, and the keys are matched in muiMenustripKey.
    if (const QString keys = shortcutText(s); !keys.isEmpty())
        text += QLatin1Char('\t') + keys;
    a->setText(text);
    a->setCheckable(s->checkit);
    // Checked without checkit stays in the state but is not shown. Setting the mark here emits no
    // triggered signal, so chooseItem is not entered again.
    a->setChecked(s->checkit && s->checked);
    a->setEnabled(s->enabled);
    QFont font = a->font();
    // Touched only when the weight differs, so an item that was never bold gets no font of its
    // own.
    if (font.bold() != s->bold) {
        font.setBold(s->bold);
        a->setFont(font);
    }
}

// The state must not be null. Callers may pass fstate of a child directly, because familyNew and
// addChild accept family objects alone.
void apply(FamilyState *s)
{
    if (s->kind == Kind::Menu)
        applyMenu(s);
    else if (s->kind == Kind::Item)
        applyItem(s);
}

void chooseItem(Object *item);

// Puts the children's actions into the container in order.
void syncContainer(FamilyState *s)
{
    QWidget *w = nullptr;
    if (s->kind == Kind::Strip) {
        w = s->bar.data();
    } else if (s->kind == Kind::Menu) {
        w = s->menu;
    } else if (s->kind == Kind::Item) {
        // From here on entryAction answers another action for this item, so its parent's container
        // must be synced too. Inside OM_NEW there is no parent yet, and the later addChild or the
        // parent's own OM_NEW does it.
        if (!s->menu && !s->children.empty()) {
            // Sub-items arrived: the item now shows as a submenu.
            s->menu = new QMenu;
            // Runs after the QMenu is set, so it takes the submenu branch and gives the new menu
            // its title and state.
            applyItem(s);
            if (FamilyState *p = fstate(s->parent))
                syncContainer(p);
        }
        w = s->menu;
    }
    if (!w)
        return;
    std::vector<QAction *> want;
    for (Object *c : s->children)
        if (FamilyState *cs = fstate(c))
            if (QAction *a = entryAction(cs))
                want.push_back(a);
    const QList<QAction *> have = w->actions();
    // One entry more or fewer than shown (an item added or taken away): only that one changes.
    // Each change makes the menu look at its entries again, so a whole rebuild would cost as
    // much again as the entries there are.
    std::size_t same = 0;
    // Finds the first place where the two lists differ. Shown A B D and wanted A B C D give same =
    // 2.
    while (same < want.size() && same < static_cast<std::size_t>(have.size()) &&
           want[same] == have[static_cast<qsizetype>(same)])
        ++same;
    // Compares both tails with their ends given, so tails of different length count as unequal.
    auto restEqual = [&](std::size_t wantFrom, qsizetype haveFrom) {
        return std::equal(want.begin() + static_cast<std::ptrdiff_t>(wantFrom), want.end(),
                          have.begin() + haveFrom, have.end());
    };
    // In that example the wanted tail from 3 and the shown tail from 2 are both D, so C alone is
    // inserted before D.
    if (want.size() == static_cast<std::size_t>(have.size()) + 1 &&
        restEqual(same + 1, static_cast<qsizetype>(same))) {
        // When the new entry comes last there is nothing to stand before; a null position makes Qt
        // append it.
        w->insertAction(same < static_cast<std::size_t>(have.size()) ? have[static_cast<qsizetype>(same)]
                                                                     : nullptr,
                        want[same]);
        return;
    }
    // The reverse case: shown A B C and wanted A C give same = 1, the tails match after B, and B
    // alone is removed.
    if (want.size() + 1 == static_cast<std::size_t>(have.size()) &&
        restEqual(same, static_cast<qsizetype>(same) + 1)) {
        w->removeAction(have[static_cast<qsizetype>(same)]);
        return;
    }
    if (want.size() == static_cast<std::size_t>(have.size()) && same == want.size())
        return;
    // Reached after a sort, after several changes at once, or when an item became a submenu and
    // its action was exchanged. Removing an action from a widget does not delete it, so the same
    // ones can be added again.
    for (QAction *a : have)
        w->removeAction(a);
    for (QAction *a : want)
        w->addAction(a);
}

// Passes the window and application down the whole subtree, each child getting its direct family
// as parent. Nulls detach the subtree.
void setFamilyTree(Object *obj, Object *parent, Object *window, Object *app)
{
    FamilyState *s = fstate(obj);
    if (!s)
        return;
    muiSetFamily(obj, parent, window, app);
    s->window = window;
    s->app = app;
    for (Object *c : s->children)
        setFamilyTree(c, obj, window, app);
}

// ---- family methods ----

bool isChild(const FamilyState *s, Object *obj)
{
    return std::find(s->children.begin(), s->children.end(), obj) != s->children.end();
}

// Expects obj to be a child already. The child is not disposed of: after this it belongs to the
// caller. The list is changed before the sync, which reads it to decide what to show.
void unlink(FamilyState *s, Object *child)
{
    std::erase(s->children, child);
    if (FamilyState *cs = fstate(child))
        cs->parent = nullptr;
    setFamilyTree(child, nullptr, nullptr, nullptr);
    syncContainer(s);
}

// Answers FALSE and changes nothing for a null or non-family child, the family itself, one of its
// ancestors, or a child it already has. A child of another family is moved here.
IPTR addChild(FamilyState *s, Object *child, std::size_t at)
{
    FamilyState *cs = fstate(child);
    if (!cs || child == s->self || isChild(s, child))
        return FALSE;
    // No cycles: the new child must not hold this family.
    for (Object *up = s->self; up; up = fstate(up)->parent)
        if (up == child)
            return FALSE;
    if (FamilyState *old = fstate(cs->parent))
        unlink(old, child);
    // SIZE_MAX thus means append, and an index past the end does the same.
    at = std::min(at, s->children.size());
    s->children.insert(s->children.begin() + static_cast<std::ptrdiff_t>(at), child);
    cs->parent = s->self;
    // The parent link and the tree come before apply, since applyMenu reads the parent's enabled
    // flag, and the sync comes last so the entry appears with its final text.
    setFamilyTree(child, s->self, s->window, s->app);
    apply(cs);
    syncContainer(s);
    return TRUE;
}

// The order ends in a zero word. Strangers and repeats in it are passed over, and children it
// leaves out follow in their old order: children A B C D with order C A C become C A B D.
IPTR sortChildren(FamilyState *s, const IPTR *order)
{
    std::vector<Object *> sorted;
    for (const IPTR *o = order; *o; ++o) {
        auto *obj = reinterpret_cast<Object *>(*o);
        if (isChild(s, obj) && std::find(sorted.begin(), sorted.end(), obj) == sorted.end())
            sorted.push_back(obj);
    }
    for (Object *c : s->children)
        if (std::find(sorted.begin(), sorted.end(), c) == sorted.end())
            sorted.push_back(c);
    s->children = std::move(sorted);
    syncContainer(s);
    return TRUE;
}

// Depth first: the object itself is asked through the superclass, then each child with the same
// message, which searches its own subtree. The first hit in child order wins.
IPTR findUData(IClass *cl, Object *obj, Msg msg)
{
    if (IPTR self = DoSuperMethodA(cl, obj, msg))
        return self;
    for (Object *c : INST<FamilyData>(cl, obj)->s->children)
        if (IPTR hit = DoMethodA(c, msg))
            return hit;
    return 0;
}

IPTR familyNew(IClass *cl, Object *obj, opSet *msg)
{
    // A null child (a failed creation) fails the family; the other children go with it.
    bool nullChild = false;
    TagItem *walk = msg->ops_AttrList;
    while (TagItem *t = NextTagItem(&walk))
        if (t->ti_Tag == MUIA_Family_Child && !t->ti_Data)
            nullChild = true;
    if (nullChild) {
        // NextTagItem has moved walk to the end, so each pass over the tags starts again from the
        // head of the list.
        walk = msg->ops_AttrList;
        while (TagItem *t = NextTagItem(&walk))
            if (t->ti_Tag == MUIA_Family_Child && t->ti_Data)
                DisposeObject(reinterpret_cast<Object *>(t->ti_Data));
        return 0;
    }
    obj = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg)));
    if (!obj)
        return 0;
    auto *s = new FamilyState;
    s->self = obj;
    INST<FamilyData>(cl, obj)->s = s;
    // The subclass builds its Qt side, then shows the children.
    walk = msg->ops_AttrList;
    while (TagItem *t = NextTagItem(&walk)) {
        if (t->ti_Tag != MUIA_Family_Child)
            continue;
        auto *c = reinterpret_cast<Object *>(t->ti_Data);
        FamilyState *cs = fstate(c);
        // Passes over objects that are not families and those that have a parent already, which
        // includes a child named twice in the tags.
        if (!cs || cs->parent || isChild(s, c))
            continue;
        s->children.push_back(c);
        cs->parent = obj;
        // Window and application are not known yet; they arrive when this family is itself added
        // or the strip is given its window.
        setFamilyTree(c, obj, nullptr, nullptr);
    }
    return toIPTR(obj);
}

// Disposes of the whole subtree. The object leaves its parent first, so that the parent's
// container lets go of the action before it is deleted.
IPTR familyDispose(IClass *cl, Object *obj, Msg msg)
{
    FamilyState *s = INST<FamilyData>(cl, obj)->s;
    if (FamilyState *p = fstate(s->parent)) {
        std::erase(p->children, obj);
        syncContainer(p);
    }
    std::vector<Object *> children;
    // The list is emptied and each child loses its parent before it is disposed of, so the child's
    // own familyDispose does not edit the list being walked or sync this container again.
    children.swap(s->children);
    for (Object *c : children) {
        if (FamilyState *cs = fstate(c))
            cs->parent = nullptr;
        DisposeObject(c);
    }
    delete s->menu;
    delete s->action;
    delete s;
    // The object still lives while the superclass disposes of it; from here fstate answers null
    // for it instead of a deleted record.
    INST<FamilyData>(cl, obj)->s = nullptr;
    return DoSuperMethodA(cl, obj, msg);
}

IPTR familyGet(IClass *cl, Object *obj, opGet *msg)
{
    FamilyState *s = INST<FamilyData>(cl, obj)->s;
    switch (msg->opg_AttrID) {
    case MUIA_Family_List:
        s->listCopy = s->children;
        s->listCopy.push_back(nullptr);
        *msg->opg_Storage = toIPTR(s->listCopy.data());
        return TRUE;
    case MUIA_Family_ChildCount:
        *msg->opg_Storage = static_cast<IPTR>(s->children.size());
        return TRUE;
    default:
        return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    }
}

// The message is read as an array of words: w[0] is the method ID and the arguments start at w[1].
IPTR familyDispatcher(IClass *cl, Object *obj, Msg msg)
{
    auto *w = reinterpret_cast<IPTR *>(msg);
    switch (msg->MethodID) {
    case OM_NEW:
        return familyNew(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_DISPOSE:
        return familyDispose(cl, obj, msg);
    case OM_GET:
        return familyGet(cl, obj, reinterpret_cast<opGet *>(msg));
    case MUIM_Family_AddHead:
        return addChild(INST<FamilyData>(cl, obj)->s, reinterpret_cast<Object *>(w[1]), 0);
    case MUIM_Family_AddTail:
    case OM_ADDMEMBER:
        return addChild(INST<FamilyData>(cl, obj)->s, reinterpret_cast<Object *>(w[1]), SIZE_MAX);
    case MUIM_Family_Insert: {
        FamilyState *s = INST<FamilyData>(cl, obj)->s;
        // w[2] is the child to insert after. With children A B C and predecessor A the new one
        // goes to index 1; a null or unknown predecessor appends.
        auto pred = std::find(s->children.begin(), s->children.end(), reinterpret_cast<Object *>(w[2]));
        const std::size_t at =
            pred == s->children.end() ? SIZE_MAX : static_cast<std::size_t>(pred - s->children.begin()) + 1;
        return addChild(s, reinterpret_cast<Object *>(w[1]), at);
    }
    case MUIM_Family_Remove:
    case OM_REMMEMBER: {
        FamilyState *s = INST<FamilyData>(cl, obj)->s;
        auto *child = reinterpret_cast<Object *>(w[1]);
        // unlink expects a child of this family, so membership is tested first.
        if (!isChild(s, child))
            return FALSE;
        unlink(s, child);
        return TRUE;
    }
    case MUIM_Family_Sort:
        // The objects follow the method ID directly in the message, so the order starts at the
        // second word.
        return sortChildren(INST<FamilyData>(cl, obj)->s, w + 1);
    case MUIM_FindUData:
        return findUData(cl, obj, msg);
    case MUIM_GetUData: {
        // Sent as a method, so the search takes in this object and everything below it. Without a
        // hit the storage is left untouched.
        auto *hit = reinterpret_cast<Object *>(DoMethod(obj, MUIM_FindUData, w[1]));
        return hit ? GetAttr(w[2], hit, reinterpret_cast<IPTR *>(w[3])) : FALSE;
    }
    // Sets the attribute on every match in the tree, unlike MUIM_SetUDataOnce, which stops at the
    // first. The children are walked in a copy, since a set can run notifications that change the
    // list.
    case MUIM_SetUData:
        DoSuperMethodA(cl, obj, msg);
        for (Object *c : std::vector<Object *>(INST<FamilyData>(cl, obj)->s->children))
            DoMethodA(c, msg);
        return TRUE;
    case MUIM_SetUDataOnce:
        if (auto *hit = reinterpret_cast<Object *>(DoMethod(obj, MUIM_FindUData, w[1])))
            SetAttrs(hit, w[2], w[3]);
        return TRUE;
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

// ---- Menustrip ----

IPTR stripDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        // The superclass call has already linked the children from the tags, so the state and its
        // list can be used right after it.
        obj = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, msg));
        if (!obj)
            return 0;
        FamilyState *s = fstate(obj);
        s->kind = Kind::Strip;
        s->enabled =
            asBool(GetTagData(MUIA_Menustrip_Enabled, TRUE, reinterpret_cast<opSet *>(msg)->ops_AttrList));
        // The menus were made before this strip and could not know its flag; applying them again
        // greys them when the strip is disabled.
        for (Object *c : s->children)
            apply(fstate(c));
        return toIPTR(obj);
    }
    case OM_SET: {
        FamilyState *s = fstate(obj);
        TagItem *walk = reinterpret_cast<opSet *>(msg)->ops_AttrList;
        while (TagItem *t = NextTagItem(&walk)) {
            if (t->ti_Tag == MUIA_Menustrip_Enabled) {
                s->enabled = asBool(t->ti_Data);
                for (Object *c : s->children)
                    apply(fstate(c));
            }
        }
        // Passed on after the state is stored, so receivers of a notification read the new value.
        return DoSuperMethodA(cl, obj, msg);
    }
    case OM_GET: {
        auto *g = reinterpret_cast<opGet *>(msg);
        if (g->opg_AttrID == MUIA_Menustrip_Enabled) {
            *g->opg_Storage = fstate(obj)->enabled;
            return TRUE;
        }
        return DoSuperMethodA(cl, obj, msg);
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

// ---- Menu ----

void readMenuTags(FamilyState *s, TagItem *list)
{
    // Serves both OM_NEW and OM_SET: a tag that is not in the list leaves its field as it was. A
    // null title becomes an empty one.
    TagItem *walk = list;
    while (TagItem *t = NextTagItem(&walk)) {
        switch (t->ti_Tag) {
        case MUIA_Menu_Title:
            s->title = t->ti_Data ? reinterpret_cast<const char *>(t->ti_Data) : "";
            break;
        case MUIA_Menu_Enabled:
            s->enabled = asBool(t->ti_Data);
            break;
        default:
            break;
        }
    }
}

IPTR menuDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        obj = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, msg));
        if (!obj)
            return 0;
        FamilyState *s = fstate(obj);
        s->kind = Kind::Menu;
        // Needed before applyMenu and syncContainer, which both return early without a menu.
        s->menu = new QMenu;
        readMenuTags(s, reinterpret_cast<opSet *>(msg)->ops_AttrList);
        applyMenu(s);
        for (Object *c : s->children)
            apply(fstate(c));
        syncContainer(s);
        return toIPTR(obj);
    }
    case OM_SET: {
        FamilyState *s = fstate(obj);
        readMenuTags(s, reinterpret_cast<opSet *>(msg)->ops_AttrList);
        applyMenu(s);
        return DoSuperMethodA(cl, obj, msg);
    }
    case OM_GET: {
        auto *g = reinterpret_cast<opGet *>(msg);
        FamilyState *s = fstate(obj);
        if (g->opg_AttrID == MUIA_Menu_Title) {
            *g->opg_Storage = toIPTR(s->title.c_str());
            return TRUE;
        }
        if (g->opg_AttrID == MUIA_Menu_Enabled) {
            *g->opg_Storage = s->enabled;
            return TRUE;
        }
        return DoSuperMethodA(cl, obj, msg);
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

// ---- Menuitem ----

void readItemTags(FamilyState *s, TagItem *list)
{
    TagItem *walk = list;
    while (TagItem *t = NextTagItem(&walk)) {
        const IPTR v = t->ti_Data;
        switch (t->ti_Tag) {
        case MUIA_Menuitem_Title:
            // NM_BARLABEL is a marker in place of a text pointer, so it must be recognised before
            // the value is read as a string. Setting a real title later makes the item an ordinary
            // one again.
            s->isBar = v == NM_BARLABEL;
            s->title = s->isBar || !v ? "" : reinterpret_cast<const char *>(v);
            break;
        case MUIA_Menuitem_Shortcut:
            s->shortcut = v ? reinterpret_cast<const char *>(v) : "";
            break;
        case MUIA_Menuitem_CommandString:
            s->commandString = asBool(v);
            break;
        case MUIA_Menuitem_Checkit:
            s->checkit = asBool(v);
            break;
        case MUIA_Menuitem_Checked:
            s->checked = asBool(v);
            break;
        case MUIA_Menuitem_Toggle:
            s->toggle = asBool(v);
            break;
        case MUIA_Menuitem_Exclude:
            s->exclude = v;
            break;
        case MUIA_Menuitem_Enabled:
            s->enabled = asBool(v);
            break;
        case MUIA_Menuitem_Bold:
            s->bold = asBool(v);
            break;
        default:
            break;
        }
    }
}

// FALSE means the attribute is not an item's; the dispatcher then asks the superclass.
IPTR itemGet(FamilyState *s, opGet *g)
{
    IPTR *store = g->opg_Storage;
    switch (g->opg_AttrID) {
    case MUIA_Menuitem_Title:
        *store = s->isBar ? NM_BARLABEL : toIPTR(s->title.c_str());
        return TRUE;
    // A missing shortcut reads back as null, whereas an empty title reads back as an empty string.
    case MUIA_Menuitem_Shortcut:
        *store = s->shortcut.empty() ? 0 : toIPTR(s->shortcut.c_str());
        return TRUE;
    case MUIA_Menuitem_CommandString:
        *store = s->commandString;
        return TRUE;
    case MUIA_Menuitem_Checkit:
        *store = s->checkit;
        return TRUE;
    case MUIA_Menuitem_Checked:
        *store = s->checked;
        return TRUE;
    case MUIA_Menuitem_Toggle:
        *store = s->toggle;
        return TRUE;
    case MUIA_Menuitem_Exclude:
        *store = s->exclude;
        return TRUE;
    case MUIA_Menuitem_Enabled:
        *store = s->enabled;
        return TRUE;
    case MUIA_Menuitem_Bold:
        *store = s->bold;
        return TRUE;
    case MUIA_Menuitem_Trigger:
        *store = 0;
        return TRUE;
    default:
        return FALSE;
    }
}

IPTR itemDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        obj = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, msg));
        if (!obj)
            return 0;
        FamilyState *s = fstate(obj);
        s->kind = Kind::Item;
        s->action = new QAction;
        // The lambda holds the bare object pointer. The connection ends with the action, which
        // familyDispose deletes before the object itself goes.
        QObject::connect(s->action, &QAction::triggered, [obj] { chooseItem(obj); });
        readItemTags(s, reinterpret_cast<opSet *>(msg)->ops_AttrList);
        for (Object *c : s->children)
            apply(fstate(c));
        // With sub-items this creates the submenu, so the applyItem after it dresses whichever
        // form the item has ended up with.
        syncContainer(s);
        applyItem(s);
        return toIPTR(obj);
    }
    case OM_SET: {
        FamilyState *s = fstate(obj);
        readItemTags(s, reinterpret_cast<opSet *>(msg)->ops_AttrList);
        applyItem(s);
        return DoSuperMethodA(cl, obj, msg);
    }
    case OM_GET:
        if (itemGet(fstate(obj), reinterpret_cast<opGet *>(msg)))
            return TRUE;
        return DoSuperMethodA(cl, obj, msg);
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

// Enabled itself and all the way up.
bool reachable(const FamilyState *s)
{
    // An enabled item inside a disabled menu is not reachable, though its own flag is still set.
    for (; s; s = fstate(s->parent))
        if (!s->enabled)
            return false;
    return true;
}

// The user chose an item: check marks first (so the trigger's receivers read the new
// state), then the trigger, each through the item's own OM_SET.
void chooseItem(Object *item)
{
    FamilyState *s = fstate(item);
    if (!s)
        return;
    applyItem(s); // Qt flipped the check mark itself; ours follows below
    // For a context menu neither check marks nor trigger are handled here; popupStrip answers the
    // item to its caller.
    if (popupChoice) {
        *popupChoice = item;
        return;
    }
    if (!reachable(s) || s->isBar)
        return;
    // Receivers of the notifications below may dispose of the item, so the token is tested on
    // entry and again after each set of a check mark.
    const ObjectToken alive = objectToken(item);
    muiUserInput(item, [item, alive] {
        if (!tokenAlive(alive))
            return;
        FamilyState *st = fstate(item);
        if (st->checkit) {
            // Without toggle a choice can turn the mark on but not off: choosing a checked item
            // again changes nothing, sends no change of the mark and leaves the siblings alone.
            const bool now = st->toggle ? !st->checked : true;
            if (now != st->checked) {
                SetAttrs(item, MUIA_Menuitem_Checked, static_cast<IPTR>(now));
                if (!tokenAlive(alive))
                    return;
                st = fstate(item);
                if (now && st->exclude) {
                    if (FamilyState *p = fstate(st->parent)) {
                        // A copy, because receivers may add or remove children while the loop sets
                        // marks.
                        const std::vector<Object *> siblings = p->children;
                        // The mask has 8 * sizeof(IPTR) bits and a shift by that much or more is
                        // undefined, so siblings beyond it cannot be excluded.
                        for (std::size_t i = 0; i < siblings.size() && i < 8 * sizeof(IPTR); ++i) {
                            FamilyState *sib = fstate(siblings[i]);
                            // The item's own bit is passed over: with exclude 7 on the item at
                            // index 1, those at 0 and 2 lose their marks.
                            if (siblings[i] != item && (st->exclude >> i & 1) && sib && sib->checked)
                                SetAttrs(siblings[i], MUIA_Menuitem_Checked, FALSE);
                            if (!tokenAlive(alive))
                                return;
                        }
                    }
                }
            }
        }
        // Sent for every chosen item, with or without a check mark; the value is the item itself.
        SetAttrs(item, MUIA_Menuitem_Trigger, toIPTR(item));
    });
}

// Depth first, and the first match wins. A disabled node hides its whole branch. An item with
// sub-items is searched like a menu, and its own shortcut is not tried.
Object *findShortcut(Object *obj, const keytable::Stroke &pressed)
{
    FamilyState *s = fstate(obj);
    if (!s || !s->enabled)
        return nullptr;
    if (s->kind == Kind::Item && s->children.empty()) {
        auto stroke = shortcutStroke(s);
        return stroke && *stroke == pressed ? obj : nullptr;
    }
    for (Object *c : s->children)
        if (Object *hit = findShortcut(c, pressed))
            return hit;
    return nullptr;
}

// A context menu from a strip: a strip of one menu shows that menu's items, more menus show
// as submenus.
Object *popupStrip(Object *strip, Object *, LONG screenX, LONG screenY)
{
    FamilyState *s = fstate(strip);
    if (!s || s->children.empty())
        return nullptr;
    Object *chosen = nullptr;
    // The previous target is kept and put back at the end, so a context menu opened while another
    // is up does not lose the outer one's choice.
    Object **outer = popupChoice;
    popupChoice = &chosen;
    {
        MuiModalScope scope;
        const QPoint at(screenX, screenY);
        FamilyState *only = s->children.size() == 1 ? fstate(s->children.front()) : nullptr;
        if (only && only->menu) {
            // Blocks until the menu closes. A choice reaches chooseItem through the action's
            // signal and fills chosen; a menu closed without a choice leaves it null.
            only->menu->exec(at);
        } else {
            // The temporary menu borrows the entries' actions; adding them does not make it their
            // owner, so they outlive it.
            QMenu popup;
            for (Object *c : s->children)
                if (FamilyState *cs = fstate(c))
                    if (QAction *a = entryAction(cs))
                        popup.addAction(a);
            popup.exec(at);
        }
    }
    popupChoice = outer;
    return chosen;
}

// The superclass comes as a pointer, so its name is null. The dispatcher is set before AddClass
// makes the class public and others can create objects of it.
IClass *makeClass(const char *name, IClass *super, ULONG size, ClassDispatcher dispatcher)
{
    IClass *cl = MakeClass(name, nullptr, super, size, 0);
    cl->cl_Dispatcher = dispatcher;
    AddClass(cl);
    return cl;
}

} // namespace

// Creates the class on the first call and answers the same one afterwards.
IClass *FamilyClass()
{
    if (!familyClass) {
        familyClass = makeClass(MUIC_Family, NotifyClass(), sizeof(FamilyData), familyDispatcher);
        muiAddGuiThreadClass(familyClass);
    }
    return familyClass;
}

IClass *MenustripClass()
{
    if (!stripClass) {
        // Size 0: the subclass adds no instance data and works on the FamilyState of its
        // superclass. Calling FamilyClass here makes sure that one exists first.
        stripClass = makeClass(MUIC_Menustrip, FamilyClass(), 0, stripDispatcher);
        muiSetContextMenuPopup(popupStrip);
    }
    return stripClass;
}

IClass *MenuClass()
{
    if (!menuClass)
        menuClass = makeClass(MUIC_Menu, FamilyClass(), 0, menuDispatcher);
    return menuClass;
}

IClass *MenuitemClass()
{
    if (!itemClass)
        itemClass = makeClass(MUIC_Menuitem, FamilyClass(), 0, itemDispatcher);
    return itemClass;
}

// Shows the strip's menus in the given bar, without owning it. An earlier bar is emptied, or it
// would go on showing the same actions. A null bar just detaches the strip.
void muiMenustripAttach(Object *strip, QMenuBar *bar)
{
    FamilyState *s = fstate(strip);
    if (!s || s->kind != Kind::Strip)
        return;
    if (s->bar && s->bar != bar)
        s->bar->clear();
    s->bar = bar;
    syncContainer(s);
}

// A strip is the root of its tree, hence the null parent; the window and application reach every
// menu and item below it.
void muiMenustripSetFamily(Object *strip, Object *window, Object *app)
{
    setFamilyTree(strip, nullptr, window, app);
}

// Answers true when an item's shortcut matched, after passing that item to chooseItem just as a
// click would.
bool muiMenustripKey(Object *strip, const QKeyEvent *event)
{
    if (!fstate(strip) || !event || event->type() != QEvent::KeyPress)
        return false;
    const UWORD code = muiPhysicalKey(event);
    if (code == IECODE_NOKEY)
        return false;
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Alt and Meta share the last flag, so holding either keeps a plain Ctrl shortcut from
    // matching.
    const keytable::Stroke pressed{static_cast<keytable::Key>(code), (mods & Qt::ControlModifier) != 0,
                                   (mods & Qt::ShiftModifier) != 0,
                                   (mods & (Qt::AltModifier | Qt::MetaModifier)) != 0};
    Object *hit = findShortcut(strip, pressed);
    if (!hit)
        return false;
    chooseItem(hit);
    return true;
}

QAction *muiMenuAction(Object *obj)
{
    FamilyState *s = fstate(obj);
    return s ? entryAction(s) : nullptr;
}

// Null for an item that has no submenu, as well as for a strip and for an object that is no
// family.
QMenu *muiMenuQMenu(Object *obj)
{
    FamilyState *s = fstate(obj);
    return s ? s->menu : nullptr;
}

// The environment is read at each call. An unset, empty or unknown name gives the us layout.
keytable::Layout muiKeyboardLayout()
{
    const char *name = std::getenv("QUILLAX_KEYBOARD_LAYOUT");
    if (name && *name)
        if (auto l = keytable::layoutByName(name))
            return *l;
    return keytable::Layout::us;
}

// ---- keys ----

namespace
{

// Names are in lower case because muiParseKeyString folds the word before comparing; several names
// may share a code.
struct NamedKey {
    std::string_view name;
    UWORD code;
};

constexpr NamedKey namedKeys[] = {
    {"return", RAWKEY_RETURN},
    {"enter", RAWKEY_ENTER},
    {"esc", RAWKEY_ESCAPE},
    {"escape", RAWKEY_ESCAPE},
    {"space", RAWKEY_SPACE},
    {"tab", RAWKEY_TAB},
    {"del", RAWKEY_DELETE},
    {"delete", RAWKEY_DELETE},
    {"backspace", RAWKEY_BACKSPACE},
    {"help", RAWKEY_HELP},
    {"up", RAWKEY_UP},
    {"down", RAWKEY_DOWN},
    {"left", RAWKEY_LEFT},
    {"right", RAWKEY_RIGHT},
    {"home", RAWKEY_HOME},
    {"end", RAWKEY_END},
    {"pageup", RAWKEY_PAGEUP},
    {"pagedown", RAWKEY_PAGEDOWN},
    {"insert", RAWKEY_INSERT},
    {"f1", 0x50},
    {"f2", 0x51},
    {"f3", 0x52},
    {"f4", 0x53},
    {"f5", 0x54},
    {"f6", 0x55},
    {"f7", 0x56},
    {"f8", 0x57},
    {"f9", 0x58},
    {"f10", 0x59},
    {"f11", RAWKEY_F11},
    {"f12", RAWKEY_F12},
};

// Linux input codes of the keys we know, for platforms whose scan codes are those plus 8.
struct EvdevKey {
    quint32 evdev;
    UWORD code;
};
// Holds the keys outside the runs that fromEvdev computes.
constexpr EvdevKey evdevKeys[] = {
    {1, RAWKEY_ESCAPE},
    {14, RAWKEY_BACKSPACE},
    {15, RAWKEY_TAB},
    {28, RAWKEY_RETURN},
    {41, 0x00},
    {43, 0x0D},
    {57, RAWKEY_SPACE},
    {86, 0x30},
    {87, RAWKEY_F11},
    {88, RAWKEY_F12},
    {96, RAWKEY_ENTER},
    {102, RAWKEY_HOME},
    {103, RAWKEY_UP},
    {104, RAWKEY_PAGEUP},
    {105, RAWKEY_LEFT},
    {106, RAWKEY_RIGHT},
    {107, RAWKEY_END},
    {108, RAWKEY_DOWN},
    {109, RAWKEY_PAGEDOWN},
    {110, RAWKEY_INSERT},
    {111, RAWKEY_DELETE},
    {138, RAWKEY_HELP},
};

// Example: input code 31 lies in the third run and gives 0x20 + 1 = 0x21. A code in neither a run
// nor the table gives IECODE_NOKEY.
UWORD fromEvdev(quint32 ev)
{
    // The rows of the main block run in order on both sides.
    if (ev >= 2 && ev <= 13)
        return static_cast<UWORD>(0x01 + (ev - 2)); // 1 ... =
    if (ev >= 16 && ev <= 27)
        return static_cast<UWORD>(0x10 + (ev - 16)); // Q ... ]
    if (ev >= 30 && ev <= 40)
        return static_cast<UWORD>(0x20 + (ev - 30)); // A ... '
    if (ev >= 44 && ev <= 53)
        return static_cast<UWORD>(0x31 + (ev - 44)); // Z ... /
    if (ev >= 59 && ev <= 68)
        return static_cast<UWORD>(0x50 + (ev - 59)); // F1 ... F10
    for (const EvdevKey &k : evdevKeys)
        if (k.evdev == ev)
            return k.code;
    return IECODE_NOKEY;
}

// Fallback when no usable scan code is at hand: the position comes from the character Qt reports,
// looked up on the us layout whatever layout is active.
UWORD fromQtKey(int key)
{
    // In this range Qt's key values equal the ASCII codes, with letters as capitals, hence the
    // fold.
    if (key >= 0x20 && key <= 0x7E) {
        const auto s = keytable::typeChar(keytable::Layout::us, foldChar(static_cast<char>(key)));
        return s ? static_cast<UWORD>(s->key) : IECODE_NOKEY;
    }
    // Qt numbers the function keys in a row, so F3 gives 0x50 + 2 = 0x52, the code namedKeys has
    // for it. F11 and F12 lie outside this run.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F10)
        return static_cast<UWORD>(0x50 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_F11:
        return RAWKEY_F11;
    case Qt::Key_F12:
        return RAWKEY_F12;
    case Qt::Key_Return:
        return RAWKEY_RETURN;
    case Qt::Key_Enter:
        return RAWKEY_ENTER;
    case Qt::Key_Escape:
        return RAWKEY_ESCAPE;
    // Qt reports Shift+Tab as Backtab, though it is the same physical key.
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return RAWKEY_TAB;
    case Qt::Key_Backspace:
        return RAWKEY_BACKSPACE;
    case Qt::Key_Delete:
        return RAWKEY_DELETE;
    case Qt::Key_Insert:
        return RAWKEY_INSERT;
    case Qt::Key_Help:
        return RAWKEY_HELP;
    case Qt::Key_Up:
        return RAWKEY_UP;
    case Qt::Key_Down:
        return RAWKEY_DOWN;
    case Qt::Key_Left:
        return RAWKEY_LEFT;
    case Qt::Key_Right:
        return RAWKEY_RIGHT;
    case Qt::Key_Home:
        return RAWKEY_HOME;
    case Qt::Key_End:
        return RAWKEY_END;
    case Qt::Key_PageUp:
        return RAWKEY_PAGEUP;
    case Qt::Key_PageDown:
        return RAWKEY_PAGEDOWN;
    default:
        return IECODE_NOKEY;
    }
}

// Other modifiers, such as Qt's keypad flag, set no bit and so do not affect a match.
unsigned qualsOf(Qt::KeyboardModifiers mods)
{
    unsigned q = 0;
    if (mods & Qt::ControlModifier)
        q |= MuiKeyQual_Ctrl;
    if (mods & Qt::ShiftModifier)
        q |= MuiKeyQual_Shift;
    if (mods & Qt::AltModifier)
        q |= MuiKeyQual_Alt;
    if (mods & Qt::MetaModifier)
        q |= MuiKeyQual_Meta;
    return q;
}

} // namespace

UWORD muiPhysicalKey(const QKeyEvent *event)
{
    if (!event)
        return IECODE_NOKEY;
    const QString platform = QGuiApplication::platformName();
    // These platforms give the Linux input code plus 8: a scan code of 24 becomes 16 and then
    // 0x10. The test for more than 8 keeps the unsigned subtraction from wrapping; a code not in
    // the tables falls through to Qt's key.
    if (event->nativeScanCode() > 8 &&
        (platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"))))
        if (const UWORD code = fromEvdev(event->nativeScanCode() - 8); code != IECODE_NOKEY)
            return code;
    return fromQtKey(event->key());
}

// The last word is the key and those before it are qualifiers; an unknown word of either sort, or
// blank text, gives no result. "ctrl shift f3" gives code 0x52 with Ctrl and Shift required.
std::optional<MuiKeyString> muiParseKeyString(std::string_view text)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == ' ' || c == '\t') {
            if (!word.empty())
                words.push_back(std::move(word));
            // The word has just been moved from, so it is cleared to a known state before it is
            // filled again.
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(std::move(word));
    if (words.empty())
        return std::nullopt;
    MuiKeyString out;
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        std::string_view w = words[i];
        // A leading '-' marks a qualifier that may be held or not. Words are never empty, so
        // front() is valid; a lone '-' leaves an empty name, which is rejected below.
        const bool dontCare = w.front() == '-';
        if (dontCare)
            w.remove_prefix(1);
        std::string lower(w);
        for (char &c : lower)
            c = foldChar(c);
        // Stays 0 for the accepted names that have no bit, so they add nothing to either mask.
        unsigned bit = 0;
        if (lower == "ctrl" || lower == "control")
            bit = MuiKeyQual_Ctrl;
        else if (lower == "shift" || lower == "lshift" || lower == "rshift")
            bit = MuiKeyQual_Shift;
        else if (lower == "alt" || lower == "lalt" || lower == "ralt")
            bit = MuiKeyQual_Alt;
        else if (lower == "command" || lower == "lcommand" || lower == "rcommand" || lower == "amiga")
            bit = MuiKeyQual_Meta;
        else if (lower != "capslock" && lower != "numericpad" && lower != "numpad" && lower != "repeat")
            return std::nullopt; // Qt does not tell those three: they never decide a match
        if (dontCare)
            out.ignored |= bit;
        else
            out.required |= bit;
    }
    // Ignoring wins over requiring, whatever the order of the words. Without this a bit in both
    // masks could never match, since the comparison masks it out of the event.
    out.required &= ~out.ignored;
    std::string key = words.back();
    if (key.size() == 1) {
        const auto s = keytable::typeChar(keytable::Layout::us, foldChar(key[0]));
        if (!s || s->altGr)
            return std::nullopt;
        // A character typed with Shift on the us layout requires Shift as well. "ctrl a" requires
        // Ctrl and Shift, while "-shift ctrl a" requires just Ctrl and accepts both.
        out.code = static_cast<UWORD>(s->key);
        // Ctrl + a character is taken by the menus; the key strings add Shift.
        if (s->shift || (out.required & MuiKeyQual_Ctrl))
            out.required |= MuiKeyQual_Shift & ~out.ignored;
        return out;
    }
    // Key names match in either case; a one-character word has been dealt with above.
    for (char &c : key)
        c = foldChar(c);
    for (const NamedKey &k : namedKeys) {
        if (k.name == key) {
            out.code = k.code;
            return out;
        }
    }
    return std::nullopt;
}

bool muiKeyStringMatches(const MuiKeyString &keys, const QKeyEvent *event)
{
    if (!event || muiPhysicalKey(event) != keys.code)
        return false;
    // Apart from the ignored ones, the held modifiers must be exactly those required: "-shift f1"
    // matches F1 and Shift+F1 but not Ctrl+F1.
    return (qualsOf(event->modifiers()) & ~keys.ignored) == keys.required;
}
