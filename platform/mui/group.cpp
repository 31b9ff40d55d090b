/*
 * Implements the container that owns member objects and shares its rectangle among them, as a row,
 * a column, a grid or a stack of pages. Size questions go through wideSizes, which combines the
 * members' own limits, and placing goes through arrange, which splits the room with muiDistribute
 * and calls place for each visible member, descending into nested groups. The member list is kept
 * in the area state, while layout settings and pending changes are kept in GroupState. Between
 * MUIM_Group_InitChange and MUIM_Group_ExitChange members are only listed as joining or leaving,
 * and the outermost ExitChange attaches, detaches and lays out once.
 */
#include "mui/group.h"

#include "mui/area_p.h"
#include "mui/window.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{

struct GroupState {
    bool horiz = false;
    LONG hs = MUI_DefaultHorizSpacing;
    LONG vs = MUI_DefaultVertSpacing;
    // At most one of columns and rows is above 0, because setting either clears the other. With
    // both at 0 the group is a single row or column, as horiz says.
    LONG columns = 0;
    LONG rows = 0;
    bool pageMode = false;
    // Index into the area's member list, counted from 0. It stays a number when members are
    // removed or sorted, so it can then stand for another page.
    LONG activePage = 0;
    bool sameWidth = false;
    bool sameHeight = false;
    // Open InitChange calls. Above 0, added and removed members wait in the two lists below and
    // the group's own relayout is held back.
    int changeDepth = 0;
    // Removed during a change: still on show until the change ends.
    std::vector<Object *> leaving;
    // Added during a change: attached when it ends.
    std::vector<Object *> joining;
    std::vector<Object *> childList; // null-ended copy for MUIA_Group_ChildList
};

// The class is registered with only the size of this struct, so no constructor runs for it. The
// state with its vectors is therefore allocated apart: mNew creates it and mDispose deletes it.
struct GroupData {
    GroupState *s;
};

IClass *groupClass = nullptr;

GroupState *gstate(Object *obj)
{
    // Null for an object of another class, and also before the class exists or once mDispose has
    // cleared the pointer, so callers test the result.
    if (!obj || !groupClass || !IsInstanceOf(obj, groupClass))
        return nullptr;
    return INST<GroupData>(groupClass, obj)->s;
}

bool attached(AreaState *group, Object *member)
{
    // Being in the member list is not enough: a member added during a change is listed at once,
    // but its widget gets the group's widget as parent only in attach.
    AreaState *m = areaState(member);
    return m && m->widget->parentWidget() == group->widget;
}

// Members that take part in the layout now.
std::vector<Object *> laidOut(AreaState *a)
{
    std::vector<Object *> v;
    // The result has no gaps for hidden members, and the layout counts positions in this list.
    // With the second of four members hidden, the third one moves into grid cell 1.
    for (Object *m : a->members)
        if (attached(a, m) && muiAreaVisible(m))
            v.push_back(m);
    return v;
}

Object *familyWindow(Object *obj)
{
    // Starts at 0 so that the result is null if the attribute is not filled in.
    IPTR v = 0;
    GetAttr(MUIA_WindowObject, obj, &v);
    return reinterpret_cast<Object *>(v);
}

Object *familyApp(Object *obj)
{
    IPTR v = 0;
    GetAttr(MUIA_ApplicationObject, obj, &v);
    return reinterpret_cast<Object *>(v);
}

// The member at `i` shown when it is the active page, hidden otherwise.
void updatePage(GroupState *g, AreaState *a, LONG i)
{
    AreaState *m = areaState(a->members[static_cast<std::size_t>(i)]);
    if (!m)
        return;
    const bool hide = i != g->activePage;
    // The tree is hidden only on the step from shown to hidden, so a page that was hidden already
    // is not told again.
    if (hide && !m->hiddenPage)
        muiHideTree(m->self);
    m->hiddenPage = hide;
    // An unattached member is left alone: in Qt, showing a widget that has no parent would bring
    // it up as a window of its own. attach sets its visibility later.
    if (attached(a, m->self))
        m->widget->setVisible(muiAreaVisible(m->self));
}

void updatePages(Object *group)
{
    GroupState *g = gstate(group);
    AreaState *a = areaState(group);
    if (!g || !a || !g->pageMode)
        return;
    const LONG n = static_cast<LONG>(a->members.size());
    // The number is pulled into range before the pages are compared with it; otherwise no page
    // would match and all would be hidden. With active page 3 and two pages left it becomes 1.
    g->activePage = n ? std::clamp<LONG>(g->activePage, 0, n - 1) : 0;
    for (LONG i = 0; i < n; ++i)
        updatePage(g, a, i);
}

// Another page became the active one: only it and the one before change, as long as every
// member is in place (no change of the group going on with members coming or going).
void switchPage(Object *group, LONG before)
{
    GroupState *g = gstate(group);
    AreaState *a = areaState(group);
    if (!g || !a || !g->pageMode)
        return;
    const LONG n = static_cast<LONG>(a->members.size());
    // While members are coming or going, the index of the former page may no longer point at the
    // same member, so all pages are gone through instead of two.
    if (!g->joining.empty() || !g->leaving.empty() || before < 0 || before >= n || g->activePage >= n) {
        updatePages(group);
        return;
    }
    updatePage(g, a, before);
    updatePage(g, a, g->activePage);
}

// One member just joined: only its own page state changes, unless the active page moves with
// the new count (then every page is looked at again). A page costs the same however many there
// are.
void updateJoinedPage(Object *group, Object *member)
{
    GroupState *g = gstate(group);
    AreaState *a = areaState(group);
    AreaState *m = areaState(member);
    if (!g || !a || !m || !g->pageMode)
        return;
    const LONG n = static_cast<LONG>(a->members.size());
    if (!n || std::clamp<LONG>(g->activePage, 0, n - 1) != g->activePage) {
        updatePages(group);
        return;
    }
    // Members join at the end: looked for from there.
    const auto at = std::find(a->members.rbegin(), a->members.rend(), member);
    if (at == a->members.rend())
        return;
    // A reverse iterator's distance to rend is its forward index plus one: for the last of four
    // members the distance is 4 and the index 3.
    const auto index = static_cast<LONG>(std::distance(at, a->members.rend()) - 1);
    const bool hide = index != g->activePage;
    if (hide && !m->hiddenPage)
        muiHideTree(member);
    m->hiddenPage = hide;
}

void attach(Object *group, Object *member)
{
    AreaState *a = areaState(group);
    AreaState *m = areaState(member);
    if (!a || !m || attached(a, member))
        return;
    // The parent comes first: attached() relies on it, and Qt hides a widget when its parent
    // changes, which is why setVisible has to follow below.
    m->widget->setParent(a->widget);
    muiSetFamilyTree(member, group, familyWindow(group), familyApp(group));
    if (a->disabled && !m->disabled)
        SetAttrs(member, MUIA_Disabled, TRUE);
    // The page state must be settled before setVisible below asks muiAreaVisible, or a page in the
    // background could be shown for a moment.
    updateJoinedPage(group, member);
    m->widget->setVisible(muiAreaVisible(member));
    if (a->setup) {
        Object *win = familyWindow(group);
        MUI_RenderInfo ri{win, nullptr, nullptr};
        muiSetupTree(member, &ri);
    }
}

// A group around this one is being changed: its ExitChange lays everything out once.
bool insideChange(const AreaState *a)
{
    // The walk follows Qt parents, which may include plain widgets, so each one is tested by
    // dynamic_cast. It starts above the group's own widget; the group's own change is left to the
    // callers to check.
    for (QWidget *p = a->widget->parentWidget(); p; p = p->parentWidget())
        if (auto *w = dynamic_cast<AreaWidget *>(p); w && w->state && muiGroupInChange(w->state->self))
            return true;
    return false;
}

// After the members changed: lay the window out now, or at least this group; inside a group
// being changed, when that one's change ends (many changes, one layout).
void relayout(Object *group)
{
    AreaState *a = areaState(group);
    if (!a)
        return;
    // The invalidation is done even when the layout itself is left to an outer group's ExitChange.
    muiAreaInvalidate(group);
    if (insideChange(a))
        return;
    Object *win = familyWindow(group);
    // A new member can change the size the whole window needs, so the window is laid out again if
    // there is one and the group is set up. Otherwise only this group's present rectangle is
    // divided anew.
    if (win && a->setup)
        muiWindowRelayout(win);
    else
        muiGroupArrange(group);
}

// The sizes as the group's rules give them, not yet capped to what MUI_MinMax carries.
struct WideMinMax {
    // Kept in long because the maxima of several members are added up and the sum can pass the
    // range of a WORD.
    long minW = 0, minH = 0, maxW = MUI_MAXMAX, maxH = MUI_MAXMAX, defW = 0, defH = 0;
};

// Combines the members' limits by the group's mode: the largest of each for pages, sums of column
// and row limits for a grid, and for a row or column a sum along it and a common range across it.
// The cell counts and the spacing must match those in arrange, or the size asked for would not fit
// the layout made.
WideMinMax wideSizes(Object *group)
{
    GroupState *g = gstate(group);
    AreaState *a = areaState(group);
    WideMinMax r;
    if (!g || !a)
        return r;
    const std::vector<Object *> v = laidOut(a);
    // Copies of the members' limits, since the same-size rules below overwrite them. The members'
    // own values stay as they are.
    std::vector<MUI_MinMax> mm;
    for (Object *m : v)
        mm.push_back(muiMinMax(m));
    const int n = static_cast<int>(mm.size());
    if (n == 0) {
        // Nothing to show: no room taken from the members beside it.
        r.minW = r.minH = r.defW = r.defH = 0;
        r.maxW = r.maxH = 0;
        return r;
    }
    if (g->pageMode) {
        r.maxW = r.maxH = 0;
        // Goes through the attached members, hidden pages included, and not just the visible ones
        // in v. The group's size therefore does not jump when another page is turned to.
        for (const Object *m : a->members) {
            if (!attached(a, const_cast<Object *>(m)))
                continue;
            const MUI_MinMax x = muiMinMax(const_cast<Object *>(m));
            r.minW = std::max<long>(r.minW, x.MinWidth);
            r.minH = std::max<long>(r.minH, x.MinHeight);
            r.defW = std::max<long>(r.defW, x.DefWidth);
            r.defH = std::max<long>(r.defH, x.DefHeight);
            r.maxW = std::max<long>(r.maxW, x.MaxWidth);
            r.maxH = std::max<long>(r.maxH, x.MaxHeight);
        }
        return r;
    }
    // All members get the largest minimum. With minima 40 and 60 both become 60, and a maximum of
    // 50 is raised to 60 so that no maximum lies below its minimum.
    if (g->sameWidth) {
        WORD mw = 0, dw = 0;
        for (const auto &x : mm)
            mw = std::max(mw, x.MinWidth), dw = std::max(dw, x.DefWidth);
        for (auto &x : mm)
            x.MinWidth = mw, x.DefWidth = std::max(dw, mw), x.MaxWidth = std::max(x.MaxWidth, mw);
    }
    if (g->sameHeight) {
        WORD mh = 0, dh = 0;
        for (const auto &x : mm)
            mh = std::max(mh, x.MinHeight), dh = std::max(dh, x.DefHeight);
        for (auto &x : mm)
            x.MinHeight = mh, x.DefHeight = std::max(dh, mh), x.MaxHeight = std::max(x.MaxHeight, mh);
    }
    if (g->columns > 0 || g->rows > 0) {
        // With only rows given, the column count is rounded up: 5 members in 2 rows need (5 + 1) /
        // 2 = 3 columns, and the last row holds 2.
        const int cols = g->columns > 0 ? g->columns : (n + g->rows - 1) / g->rows;
        const int rows = (n + cols - 1) / cols;
        std::vector<MUI_MinMax> col(static_cast<std::size_t>(cols)), row(static_cast<std::size_t>(rows));
        // The maxima are gathered with std::max, so they have to start at 0: a larger starting
        // value would hide what the members say.
        for (auto &c : col)
            c.MaxWidth = 0;
        for (auto &rr : row)
            rr.MaxHeight = 0;
        for (int i = 0; i < n; ++i) {
            auto &c = col[static_cast<std::size_t>(i % cols)];
            auto &rr = row[static_cast<std::size_t>(i / cols)];
            const auto &x = mm[static_cast<std::size_t>(i)];
            c.MinWidth = std::max(c.MinWidth, x.MinWidth);
            c.DefWidth = std::max(c.DefWidth, x.DefWidth);
            c.MaxWidth = std::max(c.MaxWidth, x.MaxWidth);
            rr.MinHeight = std::max(rr.MinHeight, x.MinHeight);
            rr.DefHeight = std::max(rr.DefHeight, x.DefHeight);
            rr.MaxHeight = std::max(rr.MaxHeight, x.MaxHeight);
        }
        // The gaps between the columns count towards minimum, default and maximum alike, so each
        // of the three sums starts from them.
        long minW = g->hs * (cols - 1), defW = minW, maxW = minW;
        long minH = g->vs * (rows - 1), defH = minH, maxH = minH;
        for (const auto &c : col)
            minW += c.MinWidth, defW += c.DefWidth, maxW += c.MaxWidth;
        for (const auto &rr : row)
            minH += rr.MinHeight, defH += rr.DefHeight, maxH += rr.MaxHeight;
        r = {minW, minH, maxW, maxH, defW, defH};
        return r;
    }
    const int sp = (g->horiz ? g->hs : g->vs) * (n - 1);
    long mainMin = sp, mainDef = sp, mainMax = sp;
    // Across the group every member gets the same room, so the group grows no further than its
    // least growing member allows (and never below what the largest one needs).
    WORD crossMin = 0, crossDef = 0, crossMax = MUI_MAXMAX;
    for (const auto &x : mm) {
        mainMin += g->horiz ? x.MinWidth : x.MinHeight;
        mainDef += g->horiz ? x.DefWidth : x.DefHeight;
        mainMax += g->horiz ? x.MaxWidth : x.MaxHeight;
        if (x.MaxWidth == 0 && x.MaxHeight == 0)
            continue; // a member that takes no room sets no bound either
        crossMin = std::max(crossMin, g->horiz ? x.MinHeight : x.MinWidth);
        crossDef = std::max(crossDef, g->horiz ? x.DefHeight : x.DefWidth);
        crossMax = std::min(crossMax, g->horiz ? x.MaxHeight : x.MaxWidth);
    }
    // The minimum wins over the maximum. In a row of two members with heights 10 to 20 and 30 to
    // 100, the least maximum is 20 and the largest minimum 30, so the group's height is fixed at
    // 30.
    crossMax = std::max(crossMax, crossMin);
    crossDef = std::min(crossDef, crossMax);
    if (g->horiz)
        r = {mainMin, crossMin, mainMax, crossMax, mainDef, crossDef};
    else
        r = {crossMin, mainMin, crossMax, mainMax, crossDef, mainDef};
    return r;
}

// The hook mNew installs for size questions. Each value is capped before the cast, as a sum of
// maxima might otherwise wrap to a negative WORD.
MUI_MinMax baseSizes(Object *group)
{
    const WideMinMax w = wideSizes(group);
    auto cap = [](long x) { return static_cast<WORD>(std::min<long>(x, MUI_MAXMAX)); };
    return {cap(w.minW), cap(w.minH), cap(w.maxW), cap(w.maxH), cap(w.defW), cap(w.defH)};
}

// One member inside its cell: as large as allowed, centred in what is left.
// A member of a group whose members are all the same size fills its cell along the group,
// even past its own maximum: otherwise a narrow one would stand apart from its neighbours.
enum class Fill { Own, Along };

void place(Object *member, QRect cell, Fill fillWidth = Fill::Own, Fill fillHeight = Fill::Own)
{
    AreaState *m = areaState(member);
    const MUI_MinMax x = muiMinMax(member);
    // A minimum larger than the cell wins, so the member then sticks out of its cell. Own also
    // stops at the member's maximum, while Along takes the full cell.
    const int w = fillWidth == Fill::Along ? std::max<int>(cell.width(), x.MinWidth)
                                           : std::clamp<int>(cell.width(), x.MinWidth, x.MaxWidth);
    const int h = fillHeight == Fill::Along ? std::max<int>(cell.height(), x.MinHeight)
                                            : std::clamp<int>(cell.height(), x.MinHeight, x.MaxHeight);
    // A member 60 wide in a cell of 100 starts 20 in. One wider than its cell starts at the cell's
    // edge, because the offset is never negative.
    const QRect r(cell.x() + std::max(0, (cell.width() - w) / 2),
                  cell.y() + std::max(0, (cell.height() - h) / 2), w, h);
    // A member with the same rectangle and no pending layout is skipped together with everything
    // inside it, so an unchanged branch costs nothing.
    if (!m->layoutDirty && m->widget->geometry() == r)
        return;
    // The geometry is set before the member's own arrange runs, since a nested group divides the
    // rectangle its widget has at that moment. The dirty mark goes last, when the branch is done.
    m->widget->setGeometry(r);
    m->widget->placeContent();
    if (m->arrange)
        m->arrange(member);
    m->layoutDirty = false;
}

// Divides the group's box among the visible members. It is reached through the arrange hook, from
// muiGroupArrange and, for nested groups, from place, so it recurses down the tree.
void arrange(Object *group)
{
    GroupState *g = gstate(group);
    AreaState *a = areaState(group);
    if (!g || !a)
        return;
    // A counter and not a flag, as nested groups run this function again before the outer one has
    // finished.
    ++muiArranging;
    // The layoutBox hook, if one is set, replaces the widget's contents rectangle, so the members
    // can be kept to a part of the group.
    const QRect box = a->layoutBox ? a->layoutBox(group) : a->widget->contentsRect();
    const std::vector<Object *> v = laidOut(a);
    const int n = static_cast<int>(v.size());
    // Each visible member is given the whole box; hidden pages are not in v and get no geometry
    // here.
    if (g->pageMode) {
        for (Object *m : v)
            place(m, box);
    } else if (n && (g->columns > 0 || g->rows > 0)) {
        const int cols = g->columns > 0 ? g->columns : (n + g->rows - 1) / g->rows;
        const int rows = (n + cols - 1) / cols;
        // Spans start at 0 and take the largest minimum, maximum and weight found in their column
        // or row, so one heavy member makes its whole column heavy.
        std::vector<MuiSpan> cs(static_cast<std::size_t>(cols), MuiSpan{0, 0, 0});
        std::vector<MuiSpan> rs(static_cast<std::size_t>(rows), MuiSpan{0, 0, 0});
        for (int i = 0; i < n; ++i) {
            const MUI_MinMax x = muiMinMax(v[static_cast<std::size_t>(i)]);
            AreaState *m = areaState(v[static_cast<std::size_t>(i)]);
            auto &c = cs[static_cast<std::size_t>(i % cols)];
            auto &r = rs[static_cast<std::size_t>(i / cols)];
            c.min = std::max<int>(c.min, x.MinWidth), c.max = std::max<int>(c.max, x.MaxWidth);
            c.weight = std::max<int>(c.weight, m->horizWeight);
            r.min = std::max<int>(r.min, x.MinHeight), r.max = std::max<int>(r.max, x.MaxHeight);
            r.weight = std::max<int>(r.weight, m->vertWeight);
        }
        const std::vector<int> ws = muiDistribute(box.width() - g->hs * (cols - 1), cs);
        const std::vector<int> hs = muiDistribute(box.height() - g->vs * (rows - 1), rs);
        int y = box.y();
        for (int r = 0; r < rows; ++r) {
            int x = box.x();
            for (int c = 0; c < cols; ++c) {
                const int i = r * cols + c;
                // The last row may be short: 5 members in 3 columns leave cell 5 empty.
                if (i < n)
                    place(v[static_cast<std::size_t>(i)],
                          QRect(x, y, ws[static_cast<std::size_t>(c)], hs[static_cast<std::size_t>(r)]));
                x += ws[static_cast<std::size_t>(c)] + g->hs;
            }
            y += hs[static_cast<std::size_t>(r)] + g->vs;
        }
    } else if (n) {
        std::vector<MuiSpan> spans;
        WORD sameMin = 0;
        for (Object *m : v) {
            const MUI_MinMax x = muiMinMax(m);
            sameMin = std::max(sameMin, g->horiz ? x.MinWidth : x.MinHeight);
        }
        const bool same = g->horiz ? g->sameWidth : g->sameHeight;
        for (Object *m : v) {
            const MUI_MinMax x = muiMinMax(m);
            AreaState *ms = areaState(m);
            MuiSpan sp;
            sp.min = g->horiz ? x.MinWidth : x.MinHeight;
            sp.max = g->horiz ? x.MaxWidth : x.MaxHeight;
            sp.weight = g->horiz ? ms->horizWeight : ms->vertWeight;
            // Equal minima and weights make muiDistribute treat the members alike. Their own
            // weights are ignored, even a weight of 0 that would otherwise hold a member at its
            // minimum.
            if (same) {
                sp.min = sameMin;
                sp.max = std::max(sp.max, sp.min);
                sp.weight = 100;
            }
            spans.push_back(sp);
        }
        const int spacing = g->horiz ? g->hs : g->vs;
        // Negative when the box is smaller than the gaps. muiDistribute then gives the members
        // their minimum sizes and they run over the end of the box.
        const int avail = (g->horiz ? box.width() : box.height()) - spacing * (n - 1);
        const std::vector<int> sizes = muiDistribute(avail, spans);
        int pos = g->horiz ? box.x() : box.y();
        for (int i = 0; i < n; ++i) {
            const int len = sizes[static_cast<std::size_t>(i)];
            const QRect cell =
                g->horiz ? QRect(pos, box.y(), len, box.height()) : QRect(box.x(), pos, box.width(), len);
            // Beside a member with minimum 60, one fixed at 20 gets a cell of 60. Along stretches
            // it to 60, where Own would centre it at 20.
            const Fill along = same ? Fill::Along : Fill::Own;
            place(v[static_cast<std::size_t>(i)], cell, g->horiz ? along : Fill::Own,
                  g->horiz ? Fill::Own : along);
            pos += len + spacing;
        }
    }
    --muiArranging;
}

// ---- method handlers ----

void readTags(Object *obj, GroupState *g, TagItem *list, bool creation, bool &relayoutNeeded)
{
    // Tags handled in the first switch work at creation and later. Those in the second count only
    // at creation, so this class ignores a later attempt to set them.
    TagItem *walk = list;
    while (TagItem *t = NextTagItem(&walk)) {
        const auto n = static_cast<LONG>(static_cast<SIPTR>(t->ti_Data));
        switch (t->ti_Tag) {
        case MUIA_Group_HorizSpacing:
            g->hs = std::max<LONG>(0, n);
            relayoutNeeded = true;
            break;
        case MUIA_Group_VertSpacing:
            g->vs = std::max<LONG>(0, n);
            relayoutNeeded = true;
            break;
        case MUIA_Group_Spacing:
            g->hs = g->vs = std::max<LONG>(0, n);
            relayoutNeeded = true;
            break;
        case MUIA_Group_Columns:
            // Columns and rows exclude each other: the tag that comes last in the list decides.
            g->columns = std::max<LONG>(0, n);
            g->rows = 0;
            relayoutNeeded = true;
            break;
        case MUIA_Group_Rows:
            g->rows = std::max<LONG>(0, n);
            g->columns = 0;
            relayoutNeeded = true;
            break;
        case MUIA_Group_ActivePage: {
            AreaState *a = areaState(obj);
            const LONG count = a ? static_cast<LONG>(a->members.size()) : 0;
            LONG page = n;
            switch (n) {
            case MUIV_Group_ActivePage_Last:
                page = count - 1;
                break;
            case MUIV_Group_ActivePage_Prev:
                page = g->activePage - 1;
                break;
            case MUIV_Group_ActivePage_Next:
                page = g->activePage + 1;
                break;
            case MUIV_Group_ActivePage_Advance:
                page = count ? (g->activePage + 1) % count : 0;
                break;
            default:
                break;
            }
            const LONG before = g->activePage;
            // Next and Prev stop at the ends, while Advance wraps. On the last of 3 pages Next
            // gives 3, clamped back to 2, and Advance gives 3 % 3 = 0.
            g->activePage = count ? std::clamp<LONG>(page, 0, count - 1) : std::max<LONG>(0, page);
            if (!creation) {
                switchPage(obj, before);
                // Hidden pages are left out of the layout, so the page now shown may have no
                // geometry yet, or an outdated one.
                relayoutNeeded = true;
            }
            break;
        }
        default:
            break;
        }
        if (!creation)
            continue;
        switch (t->ti_Tag) {
        case MUIA_Group_Horiz:
            g->horiz = n != 0;
            break;
        case MUIA_Group_PageMode:
            g->pageMode = n != 0;
            break;
        case MUIA_Group_SameSize:
            g->sameWidth = g->sameHeight = n != 0;
            break;
        case MUIA_Group_SameWidth:
            g->sameWidth = n != 0;
            break;
        case MUIA_Group_SameHeight:
            g->sameHeight = n != 0;
            break;
        default:
            break;
        }
    }
}

IPTR mNew(IClass *cl, Object *obj, opSet *msg)
{
    // A null child fails the group; the other children go with it.
    bool nullChild = false;
    {
        TagItem *walk = msg->ops_AttrList;
        while (TagItem *t = NextTagItem(&walk))
            if (t->ti_Tag == MUIA_Group_Child && !t->ti_Data)
                nullChild = true;
    }
    if (nullChild) {
        // The group takes over its children, so a failed creation must dispose of the good ones
        // here. This runs before the superclass is called, when there is no object yet.
        TagItem *walk = msg->ops_AttrList;
        while (TagItem *t = NextTagItem(&walk))
            if (t->ti_Tag == MUIA_Group_Child && t->ti_Data)
                DisposeObject(reinterpret_cast<Object *>(t->ti_Data));
        return 0;
    }
    obj = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg)));
    if (!obj)
        return 0;
    auto *g = new GroupState;
    INST<GroupData>(cl, obj)->s = g;
    AreaState *a = areaState(obj);
    a->isGroup = true;
    // These hooks are how the area code and muiGroupArrange reach the functions here. A subclass
    // may replace them once this method has returned.
    a->baseSizes = baseSizes;
    a->arrange = arrange;
    // Only leaves are disabled through Qt; a group passes Disabled to its members.
    a->widget->setEnabled(true);
    bool unused = false;
    // All settings are read before any child is attached, so the page mode is known by then,
    // wherever its tag stands in the list.
    readTags(obj, g, msg->ops_AttrList, true, unused);
    TagItem *walk = msg->ops_AttrList;
    while (TagItem *t = NextTagItem(&walk)) {
        if (t->ti_Tag == MUIA_Group_Child) {
            auto *m = reinterpret_cast<Object *>(t->ti_Data);
            // Listed before it is attached, because updateJoinedPage searches the list for its
            // index.
            a->members.push_back(m);
            attach(obj, m);
        }
    }
    updatePages(obj);
    return toIPTR(obj);
}

IPTR mDispose(IClass *cl, Object *obj, Msg msg)
{
    AreaState *a = areaState(obj);
    GroupState *g = INST<GroupData>(cl, obj)->s;
    // Removed ones are their owner's: they leave before the group's widget takes them along.
    std::vector<Object *> leaving;
    leaving.swap(g->leaving);
    // A member removed and then added back in the same change is in both lists. It belongs to the
    // group again and is disposed of with the members below.
    for (Object *m : leaving)
        if (std::find(a->members.begin(), a->members.end(), m) == a->members.end())
            muiAreaDetach(m);
    std::vector<Object *> members;
    // The list is emptied first, so code that edits it while a member goes, such as
    // muiGroupForgetMember, cannot disturb the loop.
    members.swap(a->members);
    for (Object *m : members)
        DisposeObject(m);
    delete g;
    INST<GroupData>(cl, obj)->s = nullptr;
    // The superclass goes last, since the steps above still use the area state.
    return DoSuperMethodA(cl, obj, msg);
}

IPTR mSet(IClass *cl, Object *obj, opSet *msg)
{
    GroupState *g = INST<GroupData>(cl, obj)->s;
    AreaState *a = areaState(obj);
    bool relayoutNeeded = false;
    readTags(obj, g, msg->ops_AttrList, false, relayoutNeeded);
    TagItem *walk = msg->ops_AttrList;
    while (TagItem *t = NextTagItem(&walk)) {
        switch (t->ti_Tag) {
        case MUIA_Disabled:
        case MUIA_Timer: {
            // Each member decides for itself (its own OM_SET may swallow the value).
            const std::vector<Object *> members = a->members;
            for (Object *m : members)
                SetAttrs(m, t->ti_Tag, t->ti_Data);
            break;
        }
        default:
            break;
        }
    }
    const IPTR r = DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    // During a change nothing is laid out here; mExitChange does it at the end.
    if (relayoutNeeded && !g->changeDepth && areaState(obj))
        relayout(obj);
    return r;
}

IPTR mGet(IClass *cl, Object *obj, opGet *msg)
{
    GroupState *g = INST<GroupData>(cl, obj)->s;
    switch (msg->opg_AttrID) {
    case MUIA_Group_ActivePage:
        *msg->opg_Storage = static_cast<IPTR>(g->activePage);
        return TRUE;
    case MUIA_Group_HorizSpacing:
        *msg->opg_Storage = static_cast<IPTR>(g->hs);
        return TRUE;
    case MUIA_Group_VertSpacing:
        *msg->opg_Storage = static_cast<IPTR>(g->vs);
        return TRUE;
    case MUIA_Group_Horiz:
        *msg->opg_Storage = g->horiz;
        return TRUE;
    case MUIA_Group_ChildList:
    case MUIA_Family_List:
        // The copy is made anew on each request and belongs to the group. The pointer handed out
        // holds only until the next request or the group's end, and later changes of the members
        // do not show in it.
        g->childList = areaState(obj)->members;
        g->childList.push_back(nullptr);
        *msg->opg_Storage = toIPTR(g->childList.data());
        return TRUE;
    default:
        return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    }
}

IPTR mAddMember(IClass *cl, Object *obj, opMember *msg)
{
    GroupState *g = INST<GroupData>(cl, obj)->s;
    AreaState *a = areaState(obj);
    Object *m = msg->opam_Object;
    // An object without an area state is refused, and so is one already listed: a second entry
    // would give it two cells and have it disposed of twice.
    if (!areaState(m) || std::find(a->members.begin(), a->members.end(), m) != a->members.end())
        return FALSE;
    a->members.push_back(m);
    if (g->changeDepth) {
        g->joining.push_back(m);
        return TRUE;
    }
    attach(obj, m);
    relayout(obj);
    return TRUE;
}

IPTR mRemMember(IClass *cl, Object *obj, opMember *msg)
{
    GroupState *g = INST<GroupData>(cl, obj)->s;
    AreaState *a = areaState(obj);
    Object *m = msg->opam_Object;
    auto it = std::find(a->members.begin(), a->members.end(), m);
    if (it == a->members.end())
        return FALSE;
    a->members.erase(it);
    // The hidden mark came from this group's pages. Left set, it could keep the object hidden in
    // its next place.
    if (AreaState *ms = areaState(m))
        ms->hiddenPage = false;
    if (g->changeDepth) {
        if (std::find(g->leaving.begin(), g->leaving.end(), m) == g->leaving.end())
            g->leaving.push_back(m);
        return TRUE;
    }
    muiAreaDetach(m);
    // The pages behind the removed one move up while the active number stays. With pages A, B, C
    // and D and C active as number 2, removing B shows D.
    updatePages(obj);
    relayout(obj);
    return TRUE;
}

IPTR mExitChange(IClass *cl, Object *obj)
{
    GroupState *g = INST<GroupData>(cl, obj)->s;
    // Only the outermost ExitChange goes on: after two InitChange calls the first one merely
    // lowers the depth from 2 to 1. A call at depth 0 also goes on and lays the group out.
    if (g->changeDepth > 0 && --g->changeDepth > 0)
        return TRUE;
    AreaState *a = areaState(obj);
    std::vector<Object *> leaving;
    leaving.swap(g->leaving);
    // Members that were added back during the change are in the list again and keep their widget
    // where it is.
    for (Object *m : leaving)
        if (std::find(a->members.begin(), a->members.end(), m) == a->members.end())
            muiAreaDetach(m);
    // Only the members that joined are new to the group: the others stay as they are, and a
    // page added costs the same however many there are.
    std::vector<Object *> joining;
    joining.swap(g->joining);
    for (Object *m : joining) {
        // One that joined and left again within the change is skipped, having been detached above.
        // One that left and came back still has its parent, so attach returns at once and
        // updatePages below restores its page state.
        const bool left = std::find(leaving.begin(), leaving.end(), m) != leaving.end();
        if (!left || std::find(a->members.begin(), a->members.end(), m) != a->members.end())
            attach(obj, m);
    }
    // With members gone the pages after them moved up: each one's state is looked at again.
    if (!leaving.empty())
        updatePages(obj);
    relayout(obj);
    return TRUE;
}

IPTR mSort(IClass *cl, Object *obj, Msg msg)
{
    GroupState *g = INST<GroupData>(cl, obj)->s;
    AreaState *a = areaState(obj);
    // The message is the method ID followed by a null-ended row of object pointers, so the list
    // starts one IPTR in.
    const IPTR *w = reinterpret_cast<const IPTR *>(msg) + 1;
    std::vector<Object *> sorted;
    for (; *w; ++w) {
        auto *m = reinterpret_cast<Object *>(*w);
        if (std::find(a->members.begin(), a->members.end(), m) != a->members.end() &&
            std::find(sorted.begin(), sorted.end(), m) == sorted.end())
            sorted.push_back(m);
    }
    // Members the caller did not name follow in their old order, so none is lost: A, B, C, D
    // sorted by the list C, A becomes C, A, B, D. Strangers and repeats in the list are passed
    // over.
    for (Object *m : a->members)
        if (std::find(sorted.begin(), sorted.end(), m) == sorted.end())
            sorted.push_back(m);
    a->members = std::move(sorted);
    updatePages(obj);
    if (!g->changeDepth)
        relayout(obj);
    return TRUE;
}

IPTR groupDispatcher(IClass *cl, Object *obj, Msg msg)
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
    case OM_ADDMEMBER:
        return mAddMember(cl, obj, reinterpret_cast<opMember *>(msg));
    case OM_REMMEMBER:
        return mRemMember(cl, obj, reinterpret_cast<opMember *>(msg));
    case MUIM_Group_InitChange:
        ++INST<GroupData>(cl, obj)->s->changeDepth;
        return TRUE;
    case MUIM_Group_ExitChange:
        return mExitChange(cl, obj);
    case MUIM_Group_Sort:
        return mSort(cl, obj, msg);
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

} // namespace

// Splits avail among the spans by weight, within each one's limits. Minima are kept even when they
// add up to more than avail, and room is left over when all spans reach their maximum.
std::vector<int> muiDistribute(int avail, std::span<const MuiSpan> spans)
{
    const std::size_t n = spans.size();
    std::vector<int> sizes(n, 0);
    std::vector<bool> fixed(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        // Without weight, or without any range to grow in, a span keeps its minimum and takes no
        // part in the sharing.
        if (spans[i].weight <= 0 || spans[i].max <= spans[i].min) {
            sizes[i] = spans[i].min;
            fixed[i] = true;
        }
    }
    for (;;) {
        // Counted afresh on each pass from what the fixed spans leave. Every repeat follows the
        // fixing of at least one more span, so the loop ends.
        long room = avail;
        long weights = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (fixed[i])
                room -= sizes[i];
            else
                weights += spans[i].weight;
        }
        if (!weights)
            break;
        std::vector<double> share(n, 0.0);
        for (std::size_t i = 0; i < n; ++i)
            if (!fixed[i])
                share[i] =
                    static_cast<double>(std::max(0L, room)) * spans[i].weight / static_cast<double>(weights);
        // Pin the ones that cannot take their share, then share again among the rest.
        bool pinned = false;
        // Maxima are pinned first, since the room they free may lift others over their minimum.
        // For 100 and three equal weights, the first with maximum 10 and the second with minimum
        // 40, each share is 33; pinning the first at 10 leaves 45 for each of the others, and the
        // minimum never comes into play.
        for (std::size_t i = 0; i < n; ++i)
            if (!fixed[i] && share[i] > spans[i].max)
                sizes[i] = spans[i].max, fixed[i] = true, pinned = true;
        if (pinned)
            continue;
        for (std::size_t i = 0; i < n; ++i)
            if (!fixed[i] && share[i] < spans[i].min)
                sizes[i] = spans[i].min, fixed[i] = true, pinned = true;
        if (pinned)
            continue;
        // Shares are rounded down, so a few pixels can be left: 100 among three equal spans gives
        // 33 each, and the one left over makes it 34, 33, 33.
        long given = 0;
        for (std::size_t i = 0; i < n; ++i)
            if (!fixed[i])
                given += sizes[i] = static_cast<int>(std::floor(share[i]));
        // Hand the pixels lost to rounding to the first members that can take them.
        long left = std::max(0L, room) - given;
        for (std::size_t i = 0; i < n && left > 0; ++i)
            if (!fixed[i] && sizes[i] < spans[i].max)
                ++sizes[i], --left;
        break;
    }
    return sizes;
}

void muiGroupArrange(Object *group)
{
    // Through the hook: a subclass may place its members its own way.
    AreaState *a = areaState(group);
    if (a && a->arrange)
        a->arrange(group);
}

void muiGroupForgetMember(Object *group, Object *member)
{
    AreaState *a = areaState(group);
    if (a)
        std::erase(a->members, member);
    if (GroupState *g = gstate(group))
        std::erase(g->leaving, member);
}

bool muiGroupInChange(Object *group)
{
    GroupState *g = gstate(group);
    return g && g->changeDepth > 0;
}

// True for the object's own open change as well as one of any group around it, whereas
// muiGroupInChange looks at the one group only.
bool muiInsideChange(Object *obj)
{
    AreaState *a = areaState(obj);
    return a && (muiGroupInChange(obj) || insideChange(a));
}

IClass *GroupClass()
{
    return makePublicClass(groupClass, MUIC_Group, AreaClass(), sizeof(GroupData), groupDispatcher);
}

// The minimum before baseSizes caps it, so a caller can see when the contents need more than
// MUI_MinMax can express.
MuiExtent muiGroupMinExtent(Object *group)
{
    const WideMinMax w = wideSizes(group);
    return {w.minW, w.minH};
}
