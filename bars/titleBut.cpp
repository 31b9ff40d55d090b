/*
 * Runs a strip of register tabs in a horizontal group, with a scroll button and a list button that
 * join it when the tabs need more room. A click arrives through the tab's notification, ends in
 * setSetBut and is announced as SelectedIndex; the program's own choice arrives as ActiveIndex and
 * ends in setActiveBut. Both paths update activeTab, which scrolling, titles and marks rely on,
 * and bring the tab into view. Close buttons merely raise a request. remBut takes away whichever
 * tab is active, so the one to go has to be activated first.
 */
#include "bars/titleBut.h"

#include "bars/barAttrs.h"
#include "bars/buTitleGrp.h"
#include "bars/listButGrp.h"
#include "bars/minMaxGrp.h"
#include "bars/scrollButs.h"
#include "bars/tabBut.h"
#include "core/catalog_ids.h"
#include "core/loc.h"
#include "core/quillax.h"
#include "dos/dos.h"
#include "mui/application.h"
#include "mui/area.h"
#include "mui/calls.h"
#include "mui/group.h"
#include "mui/virtgroup.h"
#include "mui/widgets.h"
#include "workspace/attrTable.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace
{

struct TitleButData {
    Object *self = nullptr;
    ScrollButs scroll; // view: the tab group; right: the list button
    Object *leftImage = nullptr;
    Object *rightImage = nullptr;
    Object *activeTab = nullptr;
    // remBut puts it back to -1, so that the next ActiveIndex counts as a change.
    LONG tabIndex = -1; // ActiveIndex and SelectedIndex
    // With three tabs it is 2. It is 0 before the first tab as well as with one, and -1 once the
    // last has gone: the view stays then, and the next newBut adds one.
    LONG tabCount = 0;  // the index of the last tab
    // The pushed quiet deselection of the tab that was active before a click.
    IPTR deselectPush = 0;
    // The tab that push is meant for; remBut clears both before it disposes of that tab.
    Object *deselectTarget = nullptr;
    LONG menuNew = 0;
    LONG menuSaveAs = 0;
    LONG menuCloseOthers = 0;
    LONG menuCloseSelected = 0;
    LONG menuSaveAll = 0;
    LONG menuCloseAll = 0;
    LONG closeIndex = 0;
    BOOL contextMenus = FALSE;
    BOOL noImages = FALSE;
    std::string title; // what a get of the title hands out
};

TitleButData &data(IClass *cl, Object *obj)
{
    return *INST<TitleButData>(cl, obj);
}

TitleButData &hookData(APTR message)
{
    // The message holds what follows the hook in the notification or push: first the TitleButData
    // pointer, then the arguments that hookArg reads from 1 on. checkScrollButs builds an array of
    // the same shape for its direct call.
    return *reinterpret_cast<TitleButData *>(static_cast<IPTR *>(message)[0]);
}

// ActiveIndex and SelectedIndex store into the same field but differ on an equal value: an
// unchanged ActiveIndex is dropped, while a SelectedIndex goes through again.
constexpr AttrField<TitleButData> fields[] = {
    attrField<&TitleButData::tabIndex>(MUIA_titleBut_ActiveIndex, Equal::Drop),
    attrField<&TitleButData::tabIndex>(MUIA_titleBut_SelectedIndex, Equal::Keep),
    attrField<&TitleButData::tabCount>(MUIA_titleBut_Count, Equal::Drop),
    attrField<&TitleButData::contextMenus>(MUIA_titleBut_ContextMenu, Equal::Drop),
    // Requests notify every time: the same choice twice is acted on twice.
    attrField<&TitleButData::menuNew>(MUIA_titleBut_MenuNew, Equal::Keep),
    attrField<&TitleButData::menuSaveAs>(MUIA_titleBut_MenuSaveAs, Equal::Keep),
    attrField<&TitleButData::menuCloseOthers>(MUIA_titleBut_MenuCloseOthers, Equal::Keep),
    attrField<&TitleButData::menuCloseSelected>(MUIA_titleBut_MenuCloseSelected, Equal::Keep),
    attrField<&TitleButData::menuCloseAll>(MUIA_titleBut_MenuCloseAll, Equal::Keep),
    attrField<&TitleButData::menuSaveAll>(MUIA_titleBut_MenuSaveAll, Equal::Keep),
    attrField<&TitleButData::closeIndex>(MUIA_titleBut_CloseIndex, Equal::Keep),
};

std::vector<Object *> tabs(const TitleButData &d)
{
    // There is no view until the first newBut. The result is a copy of the member list, so a
    // caller can keep it while the group changes.
    if (!d.scroll.view)
        return {};
    return muiMembers(d.scroll.view);
}

// Looked for from the end, where new tabs come.
LONG indexOf(const std::vector<Object *> &all, Object *tab)
{
    // The distance from a reverse position to the reverse end is the forward index plus one. In A,
    // B, C a search for B leaves a distance of 2, giving index 1.
    const auto at = std::find(all.rbegin(), all.rend(), tab);
    return at == all.rend() ? -1 : static_cast<LONG>(std::distance(at, all.rend()) - 1);
}

LONG indexOf(const TitleButData &d, Object *tab)
{
    return d.scroll.view ? indexOf(muiMembers(d.scroll.view), tab) : -1;
}

// ---- scrolling ----

// One step of the view by the active tab's width; none without an active tab.
void scrollStep(const TitleButData &d, LONG direction)
{
    // Because this width is the unit, setActiveBut and setSetBut store the new active tab before
    // they scroll to it.
    const LONG ref = d.activeTab ? attrLong(d.activeTab, MUIA_Width) : 0;
    scrollButsStep(d.scroll, ref, direction);
}

IPTR scrollFunc(Hook *, APTR, APTR message)
{
    scrollStep(hookData(message), static_cast<LONG>(hookArg(message, 1)));
    return 1;
}
Hook scrollHook{scrollFunc, nullptr, nullptr};

// The steps above assume room for a few tabs; with fewer (a large font, a narrow window) they
// may pass the target, and a new size of the strip may leave it outside. Then the view moves
// just far enough to show it whole, or its start when it is wider than the room.
void settleInView(const TitleButData &d, Object *target)
{
    // A null target, or one that is no longer in the view, has no place to scroll to.
    if (!target || !d.scroll.view || indexOf(d, target) < 0)
        return;
    if (muiVirtgroupVisibility(d.scroll.view, target) == MuiVisibility::Fully)
        return;
    const LONG left = attrLong(d.scroll.view, MUIA_Virtgroup_Left);
    // The tab's place relative to the view's left edge; negative when the tab begins before it.
    const LONG at = attrLong(target, MUIA_Left) - attrLong(d.scroll.view, MUIA_Left);
    const LONG width = attrLong(target, MUIA_Width);
    const LONG room = attrLong(d.scroll.view, MUIA_Width);
    // With left 100, room 200 and a tab 60 wide at 180, the right edge is 40 too far out, so want
    // is 100 + 180 + 60 - 200 = 140. With the tab at -30 its start is cut off, and want is 100 -
    // 30 = 70.
    const LONG want = at < 0 || width > room ? left + at : left + at + width - room;
    SetAttrs(d.scroll.view, MUIA_Virtgroup_Left, want);
}

void makeVisible(const TitleButData &d, Object *target)
{
    // While the buttons are hidden the tabs are taken to fit, so nothing is scrolled.
    if (d.scroll.hidden || !d.scroll.view)
        return;
    const std::vector<Object *> &all = muiMembers(d.scroll.view);
    // Asked tab by tab as the step rule needs it, so tabs the rule does not look at are not
    // measured.
    auto hidden = [&](LONG i) {
        return muiVirtgroupVisibility(d.scroll.view, all[static_cast<std::size_t>(i)]) == MuiVisibility::None;
    };
    // A null target has index -1, for which the rule gives two steps; with no active tab these
    // move nothing.
    const int steps = titleButVisibleSteps(static_cast<LONG>(all.size()), hidden, indexOf(all, target));
    for (int i = 0; i < std::abs(steps); ++i)
        scrollStep(d, steps < 0 ? SCROLL_TO_LEFT : SCROLL_TO_RIGHT);
    settleInView(d, target);
}

// Pushed after a tab came or went: shown or hidden as the layout is when it runs (the change
// may be part of a larger one, laid out only at its end).
constexpr IPTR SHOW_AS_NEEDED = 2;

IPTR showHideScrollButsFunc(Hook *, APTR, APTR message)
{
    TitleButData &d = hookData(message);
    if (!d.scroll.view)
        return 0;
    const IPTR arg = hookArg(message, 1);
    // An argument of 2 measures now; 0 and 1 are an answer worked out earlier and are taken as
    // they are.
    const bool show = arg == SHOW_AS_NEEDED ? scrollButsOverflow(d.scroll) : arg != 0;
    if (scrollButsShowHide(d.scroll, show))
        scrollStep(d, SCROLL_TO_RIGHT);
    // Whatever the strip's new size, the active tab stays in view.
    settleInView(d, d.activeTab);
    return 1;
}
Hook showHideScrollButsHook{showHideScrollButsFunc, nullptr, nullptr};

// After a tab came or went: the buttons as the tabs now need them. Pushed when asked, and
// always when the strip has no application to push through.
void checkScrollButs(TitleButData &d, bool pushed)
{
    // An older push is withdrawn first, so the strip does not collect one for every tab that comes
    // or goes.
    scrollButsKillPush(d.scroll);
    const IPTR show = scrollButsOverflow(d.scroll) ? TRUE : FALSE;
    Object *app = appOf(d.self);
    if (pushed && app) {
        d.scroll.pendingPush =
            muiPush(app, d.self, MUIM_CallHook, &showHideScrollButsHook, &d, SHOW_AS_NEEDED);
        // A zero means the push was not taken, and the work is then done directly below.
        if (d.scroll.pendingPush)
            return;
    }
    IPTR args[] = {toIPTR(&d), show};
    showHideScrollButsFunc(nullptr, d.self, args);
}

IPTR sortButSideFunc(Hook *, APTR, APTR message)
{
    // The new value need not be read from the message: mSet has stored it in the scroll data
    // before the superclass notifies.
    return scrollButsDivisionChanged(hookData(message).scroll);
}
Hook sortButSideHook{sortButSideFunc, nullptr, nullptr};

IPTR sortButsPosFunc(Hook *, APTR, APTR message)
{
    return scrollButsSideChanged(hookData(message).scroll);
}
Hook sortButsPosHook{sortButsPosFunc, nullptr, nullptr};

// ---- which tab is active ----

// A deselection still waiting is done now, unless its tab is the one becoming active.
void settleDeselect(TitleButData &d, Object *becomingActive)
{
    if (!d.deselectPush)
        return;
    Object *target = d.deselectTarget;
    IPTR killed = 0;
    // The kill tells whether the push was still waiting. On zero the deselection is not repeated.
    if (Object *app = appOf(d.self))
        killed = DoMethod(app, MUIM_Application_KillPushMethod, target, d.deselectPush, MUIM_NoNotifySet);
    // Cleared before the set below, so whatever that set reaches does not find a push that is
    // gone.
    d.deselectPush = 0;
    d.deselectTarget = nullptr;
    // Say A is active and B is clicked, so A waits to be deselected. If A is clicked before that
    // happens, its deselection is dropped; if C is clicked instead, A is deselected here and B is
    // the next to wait.
    if (killed && target != becomingActive)
        SetAttrs(target, MUIA_NoNotify, TRUE, MUIA_Selected, FALSE);
}

void setActiveBut(TitleButData &d, Object *tab)
{
    settleDeselect(d, tab);
    // Off before on: when the new tab is already the active one, the reverse order would leave it
    // deselected. Both sets are quiet, so searchSetButFunc does not take them for a click.
    if (d.activeTab)
        SetAttrs(d.activeTab, MUIA_NoNotify, TRUE, MUIA_Selected, FALSE);
    d.activeTab = tab;
    if (tab)
        SetAttrs(tab, MUIA_tabBut_Selected, TRUE);
    makeVisible(d, tab);
}

// The user clicked the tab (which selected itself): the old one is deselected once the click's
// notifications are over.
void setSetBut(TitleButData &d, Object *tab)
{
    settleDeselect(d, tab);
    Object *old = d.activeTab;
    Object *app = muiIsShown(d.self) ? appOf(d.self) : nullptr;
    // A tab that is already active must not be deselected by its own click.
    if (old && old != tab) {
        if (app)
            d.deselectPush = muiPush(app, old, MUIM_NoNotifySet, MUIA_Selected, FALSE);
        // settleDeselect left deselectPush at zero, so a value here belongs to the push just made.
        // Zero means the strip is not shown, has no application or the push was not taken; the old
        // tab is then deselected at once.
        if (d.deselectPush)
            d.deselectTarget = old;
        else
            SetAttrs(old, MUIA_NoNotify, TRUE, MUIA_Selected, FALSE);
    }
    d.activeTab = tab;
    makeVisible(d, tab);
}

IPTR whatButSelFunc(Hook *, APTR, APTR message)
{
    TitleButData &d = hookData(message);
    if (!d.scroll.view)
        return FALSE;
    const auto index = static_cast<LONG>(static_cast<SIPTR>(hookArg(message, 1)));
    const std::vector<Object *> all = tabs(d);
    // An index outside the tabs gives null, which leaves the strip without an active tab.
    Object *tab = index >= 0 && static_cast<std::size_t>(index) < all.size() ? all[index] : nullptr;
    SetAttrs(d.self, MUIA_titleBut_ActiveBut, tab);
    // The list button passes TRUE: its choice is the user's and is announced as SelectedIndex.
    // ActiveIndex passes FALSE, since the program made that choice itself.
    if (hookArg(message, 2))
        SetAttrs(d.self, MUIA_titleBut_SelectedIndex, index);
    return TRUE;
}
Hook whatButSelHook{whatButSelFunc, nullptr, nullptr};

IPTR searchSetButFunc(Hook *, APTR, APTR message)
{
    TitleButData &d = hookData(message);
    auto *tab = reinterpret_cast<Object *>(hookArg(message, 1));
    // A click on the active tab changes nothing and is not announced.
    if (tab == d.activeTab)
        return static_cast<IPTR>(static_cast<SIPTR>(d.tabIndex));
    const LONG index = indexOf(d, tab);
    // The tab is made active before the index is announced, so a listener on SelectedIndex already
    // finds it through ActiveBut.
    SetAttrs(d.self, MUIA_titleBut_SetBut, tab);
    SetAttrs(d.self, MUIA_titleBut_SelectedIndex, index);
    return static_cast<IPTR>(static_cast<SIPTR>(index));
}
Hook searchSetButHook{searchSetButFunc, nullptr, nullptr};

IPTR searchButToCloseFunc(Hook *, APTR, APTR message)
{
    TitleButData &d = hookData(message);
    auto *tab = reinterpret_cast<Object *>(hookArg(message, 1));
    // On the active tab the close button takes the way of the menu: the request is set on the tab
    // group and relayed to MenuCloseSelected, or to MenuCloseAll when fewer than two tabs are
    // left. Another tab is reported by index: with A, B, C and B active, closing C sets CloseIndex
    // to 2.
    if (tab == d.activeTab) {
        const bool several = xget(d.scroll.view, MUIA_buTitleGrp_Count) >= 2;
        SetAttrs(d.scroll.view, several ? MUIA_buTitleGrp_CloseSelected : MUIA_buTitleGrp_CloseAll, TRUE);
        return 1;
    }
    const LONG index = indexOf(d, tab);
    // A tab that is not in the group has index -1, and no request is raised for it.
    if (index >= 0)
        SetAttrs(d.self, MUIA_titleBut_CloseIndex, index);
    return 1;
}
Hook searchButToCloseHook{searchButToCloseFunc, nullptr, nullptr};

// ---- life ----

// As narrow as its arrow: the room beside the tabs is theirs.
Object *makeScrollButton(IClass *buttonClass, Object *image)
{
    // The rectangles above and below share the spare height and so keep the arrow in the middle.
    Object *top = NewObject(RectangleClass(), nullptr, TAG_DONE, 0);
    Object *bottom = NewObject(RectangleClass(), nullptr, TAG_DONE, 0);
    return NewObject(buttonClass, nullptr, MUIA_Group_Spacing, 0, MUIA_Frame, MUIV_Frame_Button,
                     MUIA_InnerTop, 0, MUIA_InnerBottom, 0, MUIA_InnerLeft, 0, MUIA_InnerRight, 0,
                     MUIA_CycleChain, 1, MUIA_Background, MUII_ButtonBack, MUIA_InputMode,
                     MUIV_InputMode_RelVerify, MUIA_HorizWeight, 0, MUIA_Group_Child, top, MUIA_Group_Child,
                     image, MUIA_Group_Child, bottom, TAG_DONE, 0);
}

Object *makeImage(LONG spec)
{
    return NewObject(ImageClass(), nullptr, MUIA_InnerLeft, 2, MUIA_Image_Spec, spec, MUIA_InnerRight, 2,
                     TAG_DONE, 0);
}

void notifyTitleBut(TitleButData &d)
{
    Object *obj = d.self;
    // Each hook gets &d as its first argument. It points into the object's own instance data, so
    // it is valid as long as the object is.
    auto callHook = [&](Object *src, IPTR attr, Hook *hook, auto... args) {
        muiNotify(src, attr, MUIV_EveryTime, MUIV_Notify_Self, MUIM_CallHook, hook, &d, args...);
    };
    callHook(obj, MUIA_titleBut_ScrollButsDivision, &sortButSideHook, MUIV_TriggerValue);
    callHook(obj, MUIA_titleBut_ScrollButsSide, &sortButsPosHook, MUIV_TriggerValue);
    callHook(d.scroll.right, MUIA_listButGrp_ChosenIndex, &whatButSelHook, MUIV_TriggerValue, TRUE);
    callHook(obj, MUIA_titleBut_ActiveIndex, &whatButSelHook, MUIV_TriggerValue, FALSE);
    // Both indexes are passed to the list button, so it follows the program's choice as well as
    // the user's.
    muiNotify(obj, MUIA_titleBut_ActiveIndex, MUIV_EveryTime, d.scroll.right, MUIM_Set, MUIA_listButGrp_Index,
              MUIV_TriggerValue);
    muiNotify(obj, MUIA_titleBut_SelectedIndex, MUIV_EveryTime, d.scroll.right, MUIM_Set,
              MUIA_listButGrp_Index, MUIV_TriggerValue);
    callHook(d.leftImage, MUIA_Timer, &scrollHook, SCROLL_TO_LEFT);
    callHook(d.rightImage, MUIA_Timer, &scrollHook, SCROLL_TO_RIGHT);
}

IPTR mNew(IClass *cl, Object *obj, opSet *msg)
{
    Object *leftImage = makeImage(MUII_TapePlayBack);
    Object *rightImage = makeImage(MUII_TapePlay);
    Object *left = leftImage ? makeScrollButton(minMaxGrpClass->mcc_Class, leftImage) : nullptr;
    Object *right = rightImage ? makeScrollButton(listButGrpClass->mcc_Class, rightImage) : nullptr;
    if (!left || !right) {
        for (Object *o : {left ? left : leftImage, right ? right : rightImage})
            if (o)
                DisposeObject(o);
        return 0;
    }
    TagItem *list = msg->ops_AttrList;
    // The two buttons start as members; the tab group comes with the first tab. If this call fails
    // they go with the group, so nothing is disposed below.
    obj = DoSuperNew(cl, obj, list, MUIA_Group_Horiz, TRUE, MUIA_Group_SameSize, FALSE,
                     MUIA_Group_HorizSpacing, 0, MUIA_Group_Child, left, MUIA_Group_Child, right);
    if (!obj)
        return 0;
    // Constructed before notifyTitleBut, which gives out pointers to it.
    TitleButData &d = *new (INST_DATA(cl, obj)) TitleButData;
    d.self = obj;
    d.scroll.outer = obj;
    d.scroll.left = left;
    d.scroll.right = right;
    // Creation tags do not come through mSet, so the starting values are read here, with defaults
    // for missing tags.
    d.scroll.division =
        static_cast<LONG>(GetTagData(MUIA_titleBut_ScrollButsDivision, SCROLL_BOTH_ENDS, list));
    d.scroll.side = static_cast<LONG>(GetTagData(MUIA_titleBut_ScrollButsSide, POS_RIGHT, list));
    d.leftImage = leftImage;
    d.rightImage = rightImage;
    d.noImages = GetTagData(MUIA_titleBut_NoImages, FALSE, list) ? TRUE : FALSE;
    d.contextMenus = GetTagData(MUIA_titleBut_ContextMenu, FALSE, list) ? TRUE : FALSE;
    notifyTitleBut(d);
    return toIPTR(obj);
}

IPTR mDispose(IClass *cl, Object *obj, Msg msg)
{
    TitleButData &d = data(cl, obj);
    // Not members while hidden: ours to dispose.
    if (d.scroll.hidden) {
        DisposeObject(d.scroll.left);
        DisposeObject(d.scroll.right);
    }
    // The title string has to be destroyed before the superclass frees the instance memory.
    d.~TitleButData();
    return DoSuperMethodA(cl, obj, msg);
}

void setTitle(TitleButData &d, CONST_STRPTR text)
{
    // A null title leaves the names as they are.
    if (!text)
        return;
    // Without an active tab just the list button's title changes.
    if (d.activeTab) {
        SetAttrs(d.activeTab, MUIA_tabBut_Label, text);
        // A longer name widens the tabs: the active one stays in view.
        settleInView(d, d.activeTab);
    }
    SetAttrs(d.scroll.right, MUIA_listButGrp_Title, text);
}

IPTR mSet(IClass *cl, Object *obj, opSet *msg)
{
    TitleButData &d = data(cl, obj);
    TagItem *walk = msg->ops_AttrList;
    while (TagItem *t = NextTagItem(&walk)) {
        // Attributes in the table are stored at this point, ahead of the superclass call, so a
        // listener that is notified reads the new value.
        if (const AttrField<TitleButData> *f = findAttr<TitleButData>(fields, t->ti_Tag)) {
            storeAttr(*f, d, t);
            continue;
        }
        switch (t->ti_Tag) {
        case MUIA_titleBut_ScrollButsDivision:
            storeDropEqual(d.scroll.division, t);
            break;
        case MUIA_titleBut_ScrollButsSide:
            storeDropEqual(d.scroll.side, t);
            break;
        // ActiveBut carries the program's choice and selects the tab; SetBut carries a clicked
        // tab, which is selected already.
        case MUIA_titleBut_ActiveBut:
            setActiveBut(d, reinterpret_cast<Object *>(t->ti_Data));
            break;
        case MUIA_titleBut_SetBut:
            setSetBut(d, reinterpret_cast<Object *>(t->ti_Data));
            break;
        case MUIA_titleBut_Title:
            setTitle(d, reinterpret_cast<CONST_STRPTR>(t->ti_Data));
            break;
        case MUIA_titleBut_NoImages:
            // Kept for the tabs newBut makes later, as well as passed to those already there.
            d.noImages = t->ti_Data ? TRUE : FALSE;
            for (Object *tab : tabs(d))
                SetAttrs(tab, MUIA_tabBut_NoImages, d.noImages);
            break;
        case MUIA_Disabled:
            // The tabs stay usable while the window is otherwise disabled.
            t->ti_Tag = TAG_IGNORE;
            break;
        default:
            break;
        }
    }
    return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
}

IPTR mGet(IClass *cl, Object *obj, opGet *msg)
{
    TitleButData &d = data(cl, obj);
    IPTR *store = msg->opg_Storage;
    if (loadAttr<TitleButData>(fields, d, msg->opg_AttrID, store))
        return TRUE;
    switch (msg->opg_AttrID) {
    case MUIA_titleBut_ScrollButsDivision:
        *store = static_cast<IPTR>(d.scroll.division);
        return TRUE;
    case MUIA_titleBut_ScrollButsSide:
        *store = static_cast<IPTR>(d.scroll.side);
        return TRUE;
    // Both attributes write the same field when set, so both answer with the active tab.
    case MUIA_titleBut_ActiveBut:
    case MUIA_titleBut_SetBut:
        *store = toIPTR(d.activeTab);
        return TRUE;
    case MUIA_titleBut_NoImages:
        *store = d.noImages;
        return TRUE;
    case MUIA_titleBut_Title: {
        if (!d.activeTab) {
            *store = 0;
            return TRUE;
        }
        // The marked form: the bold code in front while the page is modified.
        auto *label = reinterpret_cast<const char *>(xget(d.activeTab, MUIA_tabBut_Label));
        // Built in a member, so the pointer handed out stays good until the title is asked for
        // again. A modified page named a.c gives ESC b followed by a.c; an unmodified one gives
        // a.c alone.
        d.title = xget(d.activeTab, MUIA_tabBut_Modified) ? "\033b" : "";
        d.title += label ? label : "";
        *store = toIPTR(d.title.c_str());
        return TRUE;
    }
    default:
        return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    }
}

// ---- tabs come and go ----

void notifyTab(TitleButData &d, Object *tab)
{
    // Fires for TRUE, and the strip's own sets are quiet, so the hook runs when a tab selects
    // itself on a click.
    muiNotify(tab, MUIA_Selected, TRUE, MUIV_Notify_Self, MUIM_CallHook, &searchSetButHook, &d, tab);
    muiNotify(tab, MUIA_tabBut_Close, TRUE, MUIV_Notify_Self, MUIM_CallHook, &searchButToCloseHook, &d, tab);
}

// Called once, when the view is made: the view stays even after its last tab has gone, and its
// notifications with it.
void notifyTabGroup(TitleButData &d)
{
    Object *obj = d.self, *view = d.scroll.view;
    muiNotify(obj, MUIA_titleBut_ContextMenu, MUIV_EveryTime, view, MUIM_Set, MUIA_ContextMenu,
              MUIV_TriggerValue);
    // On the left the request as the tab group raises it, on the right the strip's attribute that
    // carries it on to the program.
    const IPTR relays[][2] = {
        {MUIA_buTitleGrp_New, MUIA_titleBut_MenuNew},
        {MUIA_buTitleGrp_SaveAs, MUIA_titleBut_MenuSaveAs},
        {MUIA_buTitleGrp_CloseOthers, MUIA_titleBut_MenuCloseOthers},
        {MUIA_buTitleGrp_CloseSelected, MUIA_titleBut_MenuCloseSelected},
        {MUIA_buTitleGrp_CloseAll, MUIA_titleBut_MenuCloseAll},
        {MUIA_buTitleGrp_SaveAll, MUIA_titleBut_MenuSaveAll},
    };
    for (const auto &r : relays)
        muiNotify(view, r[0], MUIV_EveryTime, obj, MUIM_Set, r[1], MUIV_TriggerValue);
}

IPTR newBut(TitleButData &d)
{
    // Immediate mode selects the tab when the mouse button goes down, not when it is released.
    Object *tab =
        NewObject(tabButClass->mcc_Class, nullptr, MUIA_InputMode, MUIV_InputMode_Immediate,
                  MUIA_tabBut_NoImages, d.noImages, MUIA_tabBut_Label, _(MSG_NEW_FILE), TAG_DONE, 0);
    if (!tab)
        return FALSE;
    Object *obj = d.self;
    // Judged by the view and not by tabCount, which is 0 both with no tab and with one.
    const bool first = !d.scroll.view;
    if (first) {
        Object *view =
            NewObject(buTitleGrpClass->mcc_Class, nullptr, MUIA_Group_Horiz, TRUE, MUIA_Group_SameSize, TRUE,
                      MUIA_ContextMenu, d.contextMenus, MUIA_Group_Child, tab, TAG_DONE, 0);
        if (!view)
            return FALSE; // the tab went with the failed group
        d.scroll.view = view;
        // One tab needs no scrolling, so both buttons leave and the view stands alone. Once taken
        // out they have no parent to dispose of them; the hidden flag is how mDispose knows that.
        DoMethod(obj, MUIM_Group_InitChange);
        DoMethod(obj, OM_REMMEMBER, d.scroll.left);
        DoMethod(obj, OM_ADDMEMBER, view);
        DoMethod(obj, OM_REMMEMBER, d.scroll.right);
        d.scroll.hidden = TRUE;
        DoMethod(obj, MUIM_Group_ExitChange);
        notifyTabGroup(d);
    } else {
        // This change stays open until the list item and the notifications are in place; the
        // matching MUIM_Group_ExitChange is in the second test of first.
        DoMethod(d.scroll.view, MUIM_Group_InitChange);
        DoMethod(d.scroll.view, OM_ADDMEMBER, tab);
        // Set as an attribute so that listeners hear of it. The second tab takes it from 0 to 1;
        // the first leaves it at 0.
        SetAttrs(obj, MUIA_titleBut_Count, d.tabCount + 1);
    }
    DoMethod(d.scroll.right, MUIM_listButGrp_NewItem);
    notifyTab(d, tab);
    if (!first) {
        DoMethod(d.scroll.view, MUIM_Group_ExitChange);
        // New tabs join at the end, so the view moves one step that way. The new tab is not made
        // active here.
        scrollStep(d, SCROLL_TO_RIGHT);
        // Inside a larger change the strip is laid out only at its end: decided then.
        checkScrollButs(d, muiInsideChange(d.self));
    }
    return TRUE;
}

// Takes the active tab away; without one (none chosen yet, or an index past the last tab)
// nothing goes.
IPTR remBut(TitleButData &d)
{
    Object *tab = d.activeTab;
    if (!tab || !d.scroll.view || indexOf(d, tab) < 0)
        return static_cast<IPTR>(d.tabCount);
    // The group may refuse a change for a while. Delay counts fiftieths of a second, so 50 waits
    // of 5 ticks last about five seconds at most.
    for (int tries = 0; !DoMethod(d.scroll.view, MUIM_Group_InitChange) && tries < 50; ++tries)
        Delay(5);
    DoMethod(d.scroll.view, OM_REMMEMBER, tab);
    SetAttrs(d.self, MUIA_titleBut_Count, d.tabCount - 1);
    if (d.deselectTarget == tab) {
        d.deselectTarget = nullptr;
        d.deselectPush = 0; // withdrawn with the tab
    }
    // Out of the group, the tab has no parent to dispose of it, so that is done here.
    DisposeObject(tab);
    d.activeTab = nullptr;
    DoMethod(d.scroll.right, MUIM_listButGrp_RemItem);
    const std::vector<Object *> rest = tabs(d);
    // The first remaining tab stands in as active but is not selected yet. Since tabIndex goes to
    // -1, a following ActiveIndex is a change even when it is 0, and so reaches setActiveBut.
    d.activeTab = rest.empty() ? nullptr : rest.front();
    d.tabIndex = -1;
    // Always closed again, even after the last tab, so the group lays out once more.
    DoMethod(d.scroll.view, MUIM_Group_ExitChange);
    if (!rest.empty())
        checkScrollButs(d, true);
    return static_cast<IPTR>(d.tabCount);
}

// Marks the active tab and tells the list button the same, so the two agree. FALSE means there was
// no active tab.
IPTR changeSel(TitleButData &d, const MUIP_titleBut_ChangeSel &m)
{
    if (!d.activeTab)
        return FALSE;
    const BOOL bold = m.bold ? TRUE : FALSE;
    SetAttrs(d.activeTab, MUIA_tabBut_Modified, bold);
    // The bold face widens the tabs: the active one stays in view.
    settleInView(d, d.activeTab);
    SetAttrs(d.scroll.right, MUIA_listButGrp_Modified, bold);
    return TRUE;
}

IPTR markBut(TitleButData &d, const MUIP_titleBut_MarkBut &m)
{
    const std::vector<Object *> all = tabs(d);
    const auto index = static_cast<LONG>(m.index);
    if (index < 0 || static_cast<std::size_t>(index) >= all.size())
        return FALSE;
    Object *tab = all[static_cast<std::size_t>(index)];
    const BOOL bold = m.bold ? TRUE : FALSE;
    // A tab already in the wanted state counts as done, without a new layout or a call to the list
    // button.
    if ((xget(tab, MUIA_tabBut_Modified) != 0) == (bold != FALSE))
        return TRUE;
    SetAttrs(tab, MUIA_tabBut_Modified, bold);
    if (tab == d.activeTab)
        settleInView(d, tab); // the bold face widens it
    DoMethod(d.scroll.right, MUIM_listButGrp_MarkItem, index, bold);
    return TRUE;
}

// ---- drawing and sizes ----

IPTR mDraw(IClass *cl, Object *obj, MUIP_Draw *msg)
{
    const IPTR r = DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    TitleButData &d = data(cl, obj);
    // The size just drawn goes along with the hook that shows or hides the buttons, so a strip of
    // another size can be judged afresh.
    scrollButsSizeChanged(d.scroll, msg->width, msg->height, &showHideScrollButsHook, &d);
    return r;
}

IPTR mAskMinMax(IClass *cl, Object *obj, MUIP_AskMinMax *msg)
{
    DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    MUI_MinMax *mm = msg->MinMaxInfo;
    if (!mm)
        return 0;
    TitleButData &d = data(cl, obj);
    // Five hundredths of the font height, cut to a whole number: a height of 30 gives 1.5 and so
    // 1, a height of 16 gives 0. The absolute value allows for a font height given as a negative
    // number.
    const auto a = static_cast<WORD>(static_cast<float>(std::abs(muiFontHeight(obj))) / 100.0f * 5.0f);
    // The extra height is for the tabs standing alone. The minimum is built from the default
    // height, so the strip cannot be squeezed below it.
    if (d.scroll.hidden) {
        mm->MinHeight = static_cast<WORD>(mm->DefHeight + a);
        mm->DefHeight = static_cast<WORD>(mm->DefHeight + a);
        // Added up as int and capped before the cast, so a maximum near the limit does not
        // overflow the WORD.
        mm->MaxHeight = static_cast<WORD>(std::min<int>(mm->MaxHeight + a, MUI_MAXMAX));
    }
    scrollButsFloors(d.scroll, *mm);
    return 0;
}

IPTR titleButDispatcher(IClass *cl, Object *obj, Msg msg)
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
    case MUIM_AskMinMax:
        return mAskMinMax(cl, obj, reinterpret_cast<MUIP_AskMinMax *>(msg));
    case MUIM_Draw:
        return mDraw(cl, obj, reinterpret_cast<MUIP_Draw *>(msg));
    // The strip's own methods end here and are not passed to the superclass. RemBut returns the
    // index of the last tab, the others TRUE or FALSE.
    case MUIM_titleBut_NewBut:
        return newBut(data(cl, obj));
    case MUIM_titleBut_RemBut:
        return remBut(data(cl, obj));
    case MUIM_titleBut_ChangeSel:
        return changeSel(data(cl, obj), messageAs<MUIP_titleBut_ChangeSel>(msg));
    case MUIM_titleBut_MarkBut:
        return markBut(data(cl, obj), messageAs<MUIP_titleBut_MarkBut>(msg));
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

} // namespace

// For answers already at hand in a list; the rule itself is in the form below.
int titleButVisibleSteps(const std::vector<bool> &hidden, LONG target)
{
    return titleButVisibleSteps(
        static_cast<LONG>(hidden.size()), [&](LONG i) { return hidden[static_cast<std::size_t>(i)]; },
        target);
}

// Positive steps go right, negative ones left. The rule looks at the target and its neighbours to
// tell on which side of the visible part it lies, then counts the hidden tabs between and adds
// two.
int titleButVisibleSteps(LONG n, const std::function<bool(LONG)> &hidden, LONG target)
{
    if (target < 0 || target >= n)
        return 2;
    // Hidden tabs in a row from the target, one way.
    auto hiddenRun = [&](LONG from, LONG dir) {
        int h = 0;
        // The range is tested before hidden is asked, so no index outside the tabs reaches it. The
        // run ends at the first tab in sight or at the end of the row.
        for (LONG i = from; i >= 0 && i < n && hidden(i); i += dir)
            ++h;
        return h;
    };
    // Nothing lies left of the first tab, so the way is left. With tabs 0 and 1 hidden the run is
    // 2 and the result -4.
    if (target == 0)
        return -(hiddenRun(0, 1) + 2);
    const bool hasNext = target + 1 < n;
    // The tab before is in sight, so the target is near the right edge if it or its follower is
    // hidden, or if it is the last; two steps right then. With both in sight nothing moves.
    if (!hidden(target - 1)) {
        if ((hasNext && hidden(target + 1)) || hidden(target) || !hasNext)
            return 2;
        return 0;
    }
    // The last tab can only lie to the right. With five tabs of which 2, 3 and 4 are hidden,
    // target 4 gives 3 + 2 = 5.
    if (!hasNext)
        return hiddenRun(target, -1) + 2;
    // Hidden before and in sight after: the visible part begins about here, so two steps left are
    // enough.
    if (!hidden(target + 1))
        return -2;
    // Both neighbours are hidden. If the run to the right meets a visible tab, the target lies
    // left of the visible part: with eight tabs, 4 to 6 in sight and target 1, the run is 3 and
    // the result -5. A target in sight between two hidden tabs has a run of 0 and gives -2.
    const int h = hiddenRun(target, 1);
    if (target + h < n)
        return -(h + 2);
    // The run reached the end of the row, so the visible part is to the left. With eight tabs, 0
    // to 2 in sight and target 6, the run back over 6, 5, 4, 3 is 4 and the result 6.
    return hiddenRun(target, -1) + 2;
}

// The classes of the scroll button, list button, tab and tab group are used through their global
// pointers, so they must exist before a strip is made or gets its first tab.
MUI_CustomClass *inititleButClass()
{
    return MUI_CreateCustomClass(nullptr, MUIC_Group, nullptr, sizeof(TitleButData), titleButDispatcher);
}
