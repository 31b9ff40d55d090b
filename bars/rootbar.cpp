/*
 * Implements a tool bar: a virtual group holding a replaceable bar of buttons, with two scroll
 * arrows that join when the bar is too wide. Page states come in as attribute sets, are kept per
 * button and shown without notifying; a user's press travels from the button through publishHook
 * into a set on the same object, which the superclass turns into notifications. The record array
 * describes the bar, updateButtonsFunc builds it, and notifyButtons and then restoreButtonsState
 * make a normal bar live. While the bar is being configured, states are only stored and an
 * editable bar stands in its place.
 */
#include "bars/rootbar.h"

#include "bars/barAttrs.h"
#include "bars/minMaxGrp.h"
#include "bars/scrollButs.h"
#include "bars/subTheBar.h"
#include "bars/subTheButtonDropable.h"
#include "bars/subTheButtonNOTDropable.h"
#include "bars/subTheButtonRecents.h"
#include "bars/toolbarIDs.h"
#include "core/quillax.h"
#include "mui/application.h"
#include "mui/area.h"
#include "mui/calls.h"
#include "mui/group.h"
#include "mui/virtgroup.h"
#include "mui/widgets.h"
#include "workspace/attrTable.h"

#include <array>
#include <initializer_list>
#include <new>
#include <vector>

namespace
{

// How the tool bar treats the state sets of a button.
enum class StateKind {
    Shown,     // enable and disable reach the button
    Toggle,    // and select and deselect, quietly; an unchanged value notifies nobody
    Justify,   // enabling and selection kept apart; a selection deselects the other two
    StoredOnly // kept for a get, never shown
};

// A button without a case here, TB_OPEN_RECENTS for one, falls to StoredOnly: its states are
// remembered and answered by a get, but enabling and disabling never reach the bar.
StateKind kindOf(LONG id)
{
    switch (id) {
    case TB_JUSTIFY_LEFT:
    case TB_JUSTIFY_CENTER:
    case TB_JUSTIFY_RIGHT:
        return StateKind::Justify;
    case TB_FIND:
    case TB_GO_TO_LINE:
    case TB_FIND_IN_FILES:
    case TB_REPLACE: // shown as the others, so that no set leaves it pressed
        return StateKind::Toggle;
    case TB_NEW:
    case TB_OPEN:
    case TB_SAVE:
    case TB_CUT:
    case TB_COPY:
    case TB_PASTE:
    case TB_SELECT_ALL:
    case TB_UNDO:
    case TB_REDO:
    case TB_SAVE_ALL:
    case TB_CLOSE_ALL:
    case TB_CLOSE_OTHERS:
    case TB_DELETE:
    case TB_ERASE:
    case TB_WRAP_AT_COL_79:
    case TB_WRAP_AT_COL_N:
    case TB_UNWRAP:
    case TB_UPPER_CASE:
    case TB_LOWER_CASE:
    case TB_FIND_NEXT:
    case TB_FIND_MARKED:
    case TB_REPLACE_NEXT:
        return StateKind::Shown;
    default:
        return StateKind::StoredOnly;
    }
}

// The button a state attribute speaks for; 0 for none.
LONG buttonOfAttr(IPTR attr)
{
    switch (attr) {
    // These three use the same state slots as any other attribute mapped to the button, so a get
    // through one answers what was last set through another.
    case MUIA_rootBar_FindSelected:
        return TB_FIND;
    case MUIA_rootBar_GoToLineSelected:
        return TB_GO_TO_LINE;
    case MUIA_rootBar_FindInFilesSelected:
        return TB_FIND_IN_FILES;
    // The 0 sends mSet and mGet on to the fields table, where this attribute is stored as a plain
    // value.
    case MUIA_rootBar_OpenToolbarPrefs:
        return 0; // a request, not a state
    default:
        break;
    }
    return toolbarButtonOfAttr(attr);
}

// Built by placement new in mNew and destroyed by hand in mDispose. Its address is handed to hooks
// and queued calls, so those must be gone before it is.
struct RootBarData {
    Object *self = nullptr;
    Object *bar = nullptr;
    ScrollButs scroll; // view: the virtual group around the bar
    Object *leftImage = nullptr;
    Object *rightImage = nullptr;
    // Either the caller's array or ownRecords. It is rewritten in place by giveClasses and
    // createButtons, so a caller's array must be writable and outlive its use here.
    ToolbarButtonRecord *records = nullptr;
    ToolbarButtonRecord ownRecords[TOOLBAR_RECORDS]; // the default layout when none was given

    // Requests and relays, stored as they come.
    LONG hideBar = 0;
    LONG openToolbarPrefs = 0;
    LONG buttonAdded = 0;
    LONG removeButton = 0;
    IPTR buttonIDs = 0;
    IPTR dropButton = 0;
    LONG contextMenu = 0;
    LONG removeAllSeparators = 0;
    LONG removeAllButtons = 0;
    LONG buttonRemoved = 0;
    IPTR recentChosen = 0;
    LONG recentsWidth = 0;

    // Per button: the last value set (what a get answers), and apart from it what the button
    // should show, so that a rebuilt bar shows the page's state whatever came in between.
    std::array<LONG, TOOLBAR_BUTTONS> value{};
    // Indexed by button id, like value and selection. A slot of 0 means never set: the show
    // functions ignore it and the button keeps the look the bar gave it.
    std::array<LONG, TOOLBAR_BUTTONS> enabling{};
    std::array<LONG, TOOLBAR_BUTTONS> selection{};

    // Set by the first MUIM_Setup and never cleared, so that the buttons' notifications are not
    // added a second time when the window opens again.
    BOOL setUp = FALSE;
    // While TRUE, states are kept but not shown; restoreButtonsState brings them to the bar
    // afterwards.
    BOOL configure = FALSE;
    BOOL barRectSent = FALSE;
    // A counter and not a flag, so that a nested publish does not end the outer one early.
    int publishing = 0; // a set now comes from the bar's own buttons
};

RootBarData &data(IClass *cl, Object *obj)
{
    return *INST<RootBarData>(cl, obj);
}

// A hook's message is an array of IPTR words with the data pointer first and the hook's own
// arguments from index 1. Whoever installs or calls one of these hooks must keep to that layout.
RootBarData &hookData(APTR message)
{
    return *reinterpret_cast<RootBarData *>(static_cast<IPTR *>(message)[0]);
}

Object *buttonOnBar(const RootBarData &d, LONG id)
{
    return d.bar ? reinterpret_cast<Object *>(DoMethod(d.bar, MUIM_TheBar_GetObject, id)) : nullptr;
}

const ToolbarIDList *barIDs(const RootBarData &d)
{
    return d.bar ? reinterpret_cast<const ToolbarIDList *>(xget(d.bar, MUIA_subTheBar_IDs)) : nullptr;
}

// ---- showing states ----

void showEnabling(const RootBarData &d, LONG id, LONG state)
{
    // Any other state, 0 included, makes no call, so callers can pass a stored slot without
    // looking at it first.
    if (d.bar && (state == BUT_ENABLE || state == BUT_DISABLE))
        DoMethod(d.bar, MUIM_TheBar_SetAttr, id, MUIV_TheBar_Attr_Disabled, state == BUT_DISABLE);
}

// Quietly: a notified selection would be the user's press.
void showSelection(const RootBarData &d, LONG id, LONG state)
{
    if (d.bar && (state == BUT_SELECT || state == BUT_DESELECT))
        DoMethod(d.bar, MUIM_TheBar_NoNotifySetAttr, id, MUIV_TheBar_Attr_Selected, state == BUT_SELECT);
}

// One justify button chosen: the other two are not.
void mutualExclusive(RootBarData &d, LONG id)
{
    for (LONG other : {TB_JUSTIFY_LEFT, TB_JUSTIFY_CENTER, TB_JUSTIFY_RIGHT}) {
        if (other == id)
            continue;
        // Both slots change, since a get reads selection for justify buttons while value keeps the
        // last state of any kind. Enabling is left alone: a ghosted button stays ghosted.
        d.selection[other] = BUT_DESELECT;
        d.value[other] = BUT_DESELECT;
        if (!d.configure)
            showSelection(d, other, BUT_DESELECT);
    }
}

// Every kept state onto the bar as it is now.
void restoreButtonsState(RootBarData &d)
{
    // Leaving configuration queues this function again for the normal bar, so nothing is lost by
    // returning here.
    if (d.configure)
        return;
    for (LONG id = 1; id < TOOLBAR_BUTTONS; ++id) {
        const StateKind k = kindOf(id);
        if (k == StateKind::StoredOnly)
            continue;
        showEnabling(d, id, d.enabling[id]);
        if (k != StateKind::Shown)
            showSelection(d, id, d.selection[id]);
    }
    // A rebuilt bar has a fresh recents button that knows no label width, so the last one asked
    // for is given again.
    if (Object *recents = buttonOnBar(d, TB_OPEN_RECENTS))
        DoMethod(recents, MUIM_subTheButtonRecents_UpdateRecentsLabels, d.recentsWidth);
}

// A set of a button attribute. From outside it is the page's state: kept, shown unless the bar is
// being configured, and a selection never notifies (a notified selection is a press). From the
// bar's own buttons it is a press: kept and passed on.
void setButtonState(RootBarData &d, LONG id, TagItem *t)
{
    const auto v = static_cast<LONG>(static_cast<SIPTR>(t->ti_Data));
    const StateKind k = kindOf(id);
    // An unchanged toggle is dropped before the superclass can notify. With value at BUT_SELECT
    // (5), another 5 from the page ends here, but after a BUT_ENABLE (2) value is 2, so the next 5
    // goes through and is shown. A press is never dropped: two presses of Find both send
    // BUT_PRESSED (4) and both must be heard.
    if (k == StateKind::Toggle && !d.publishing && v == d.value[id]) {
        t->ti_Tag = TAG_IGNORE;
        return;
    }
    d.value[id] = v;
    if (v == BUT_ENABLE || v == BUT_DISABLE) {
        d.enabling[id] = v;
        if (!d.configure && k != StateKind::StoredOnly)
            showEnabling(d, id, v);
        // The tag stays in the list, so an enabling or disabling set still reaches the superclass
        // and can notify.
        return;
    }
    // BUT_PRESSED needs no change on the bar; it is recorded in value and passed on.
    if (v != BUT_SELECT && v != BUT_DESELECT)
        return;
    d.selection[id] = v;
    if (k == StateKind::Justify && v == BUT_SELECT)
        mutualExclusive(d, id);
    // The button already shows what the user did, and the tag must survive so that listeners hear
    // of the press.
    if (d.publishing)
        return;
    if (!d.configure && (k == StateKind::Toggle || k == StateKind::Justify))
        showSelection(d, id, v);
    // The page's own selection is hidden from the superclass, or listeners would take it for a
    // press and act on it.
    t->ti_Tag = TAG_IGNORE;
}

// ---- the button presses ----

IPTR publishFunc(Hook *, APTR, APTR message)
{
    RootBarData &d = hookData(message);
    // Raised only around this set, which comes back through mSet to setButtonState and is
    // recognised there as a press.
    ++d.publishing;
    SetAttrs(d.self, hookArg(message, 1), hookArg(message, 2));
    --d.publishing;
    return 0;
}
Hook publishHook{publishFunc, nullptr, nullptr};

void publishOn(RootBarData &d, Object *button, IPTR source, IPTR trigger, IPTR attr, LONG value)
{
    // On the trigger the hook receives the words &d, attr and value, which publishFunc reads as
    // message entries 0, 1 and 2.
    muiNotify(button, source, trigger, d.self, MUIM_CallHook, &publishHook, &d, attr, value);
}

// What each button on the bar tells when the user works it.
void notifyButtons(RootBarData &d)
{
    // Notifications belong to the objects of one bar, so this runs once for each normal bar: from
    // mSetup for the first, and queued after the rebuild when configuration ends.
    if (!d.bar)
        return;
    muiNotify(d.bar, MUIA_subTheBar_Configure, MUIV_EveryTime, d.self, MUIM_Set,
              MUIA_rootBar_OpenToolbarPrefs, MUIV_TriggerValue);
    // Pushed to the application, so the hiding happens from the input loop after the bar's own
    // notification has ended.
    if (Object *app = appOf(d.self))
        muiNotifyPush(d.bar, MUIA_subTheBar_Hide, MUIV_EveryTime, app, d.self, MUIM_Set, MUIA_rootBar_HideBar,
                      TRUE);
    const ToolbarIDList *ids = barIDs(d);
    if (!ids)
        return;
    const int n = toolbarEntryCount(*ids);
    for (int i = 0; i < n; ++i) {
        const LONG id = ids->id[i];
        // The bar's list also holds entries that are no buttons, such as the placeholder. The
        // range test keeps them away from the toolbarButton lookup below.
        Object *button = id >= 1 && id <= TBID_LAST_BUTTON ? buttonOnBar(d, id) : nullptr;
        if (!button)
            continue;
        const IPTR attr = toolbarButton(id)->stateAttr;
        switch (id) {
        case TB_JUSTIFY_LEFT:
        case TB_JUSTIFY_CENTER:
        case TB_JUSTIFY_RIGHT:
            // Either change of the selection reports BUT_SELECT, so a press on the button already
            // chosen still names it. The other two are deselected by mutualExclusive without
            // notifying, so they send nothing.
            publishOn(d, button, MUIA_Selected, MUIV_EveryTime, attr, BUT_SELECT);
            break;
        case TB_FIND:
        case TB_GO_TO_LINE:
            // Both directions of the toggle are reported as one plain press; the page answers with
            // the selection it wants shown.
            publishOn(d, button, MUIA_Selected, MUIV_EveryTime, attr, BUT_PRESSED);
            break;
        case TB_FIND_IN_FILES:
        case TB_REPLACE:
            // Here the direction matters to the listener, so each one has its own notification and
            // its own value.
            publishOn(d, button, MUIA_Selected, TRUE, attr, BUT_SELECT);
            publishOn(d, button, MUIA_Selected, FALSE, attr, BUT_DESELECT);
            break;
        case TB_OPEN_RECENTS:
            // MUIA_Pressed turning FALSE is the release of the button. The file picked from the
            // recents is a separate report, carried by its own attribute.
            publishOn(d, button, MUIA_Pressed, FALSE, attr, BUT_PRESSED);
            muiNotify(button, MUIA_subTheButtonRecents_File, MUIV_EveryTime, d.self, MUIM_Set,
                      MUIA_rootBar_RecentChosen, MUIV_TriggerValue);
            break;
        case TB_TOOLBAR_PREFS:
            // Opens a window: after the press's own notifications.
            if (Object *app = appOf(d.self))
                muiNotifyPush(button, MUIA_Pressed, FALSE, app, d.self, MUIM_Set,
                              MUIA_rootBar_OpenToolbarPrefs, 1);
            else
                muiNotify(button, MUIA_Pressed, FALSE, d.self, MUIM_Set, MUIA_rootBar_OpenToolbarPrefs, 1);
            break;
        default:
            // Ids below TB_NEW get no press notification from this case.
            if (id >= TB_NEW)
                publishOn(d, button, MUIA_Pressed, FALSE, attr, BUT_PRESSED);
            break;
        }
    }
}

// ---- scrolling ----

// One step is the New button's width; without New on the bar, the first button's.
LONG stepReference(const RootBarData &d)
{
    if (Object *add = buttonOnBar(d, TB_NEW))
        return attrLong(add, MUIA_Width);
    // Falls back to the first entry in bar order that has an object. Without a bar, a list or such
    // an entry the step is 0.
    const ToolbarIDList *ids = barIDs(d);
    if (!ids)
        return 0;
    const int n = toolbarEntryCount(*ids);
    for (int i = 0; i < n; ++i)
        if (Object *b = isToolbarButton(ids->id[i]) || ids->id[i] == TBID_PLACEHOLDER
                            ? buttonOnBar(d, ids->id[i])
                            : nullptr)
            return attrLong(b, MUIA_Width);
    return 0;
}

IPTR scrollFunc(Hook *, APTR, APTR message)
{
    RootBarData &d = hookData(message);
    // Argument 1 is the direction, SCROLL_TO_LEFT or SCROLL_TO_RIGHT, fixed for each arrow in
    // notifyRootBar.
    scrollButsStep(d.scroll, stepReference(d), static_cast<LONG>(hookArg(message, 1)));
    return 1;
}
Hook scrollHook{scrollFunc, nullptr, nullptr};

IPTR showHideScrollButsFunc(Hook *, APTR, APTR message)
{
    RootBarData &d = hookData(message);
    // Cleared first, because the call that mDraw arranged through scrollButsSizeChanged is the one
    // running now.
    d.scroll.pendingPush = 0;
    return scrollButsShowHide(d.scroll, hookArg(message, 1) != 0) ? 1 : 0;
}
Hook showHideScrollButsHook{showHideScrollButsFunc, nullptr, nullptr};

// The buttons as the bar now needs them: when it is wider than the whole tool bar.
IPTR checkShowHideScrollButsFunc(Hook *, APTR, APTR message)
{
    RootBarData &d = hookData(message);
    if (!d.scroll.view)
        return 0;
    // Measured against the whole tool bar and not the view, which is narrower while the arrows are
    // in; the answer therefore does not depend on the arrows themselves. Contents 640 wide in a
    // tool bar of 600 show them, contents of exactly 600 do not.
    const bool show = attrLong(d.scroll.view, MUIA_Virtgroup_Width) > attrLong(d.self, MUIA_Width);
    IPTR args[] = {toIPTR(&d), static_cast<IPTR>(show)};
    return showHideScrollButsFunc(nullptr, d.self, args);
}
Hook checkShowHideScrollButsHook{checkShowHideScrollButsFunc, nullptr, nullptr};

IPTR sortButSideFunc(Hook *, APTR, APTR message)
{
    // The new value is already in d.scroll: mSet stores it before the superclass fires the
    // notification that leads here.
    return scrollButsDivisionChanged(hookData(message).scroll);
}
Hook sortButSideHook{sortButSideFunc, nullptr, nullptr};

IPTR sortButsPosFunc(Hook *, APTR, APTR message)
{
    return scrollButsSideChanged(hookData(message).scroll);
}
Hook sortButsPosHook{sortButsPosFunc, nullptr, nullptr};

// ---- building the bar ----

void giveClasses(RootBarData &d, bool configure)
{
    // The walk ends only at the record whose image is TOOLBAR_END, so the array must have one.
    for (ToolbarButtonRecord *r = d.records; r->image != TOOLBAR_END; ++r) {
        const auto id = static_cast<LONG>(r->id);
        if (configure) {
            r->buttonClass = toIPTR(subTheButtonDropableClass->mcc_Class);
            // Flags and exclude are overwritten for editing, which leaves the buttons without
            // exclusion and the placeholder disabled. The normal branch does not put them back;
            // createButtons has to rewrite the records before a normal bar is built from them.
            r->flags = id == TBID_PLACEHOLDER ? MUIV_TheBar_ButtonFlag_Disabled : 0;
            r->exclude = 0;
        } else {
            r->buttonClass = toIPTR(id == TB_OPEN_RECENTS ? subTheButtonRecentsClass->mcc_Class
                                                          : subTheButtonNOTDropableClass->mcc_Class);
        }
    }
}

Object *newBar(RootBarData &d, bool configure)
{
    // The mode is fixed at creation through the edit attribute and the button classes in the
    // records, which is why a change of mode needs a new bar. TAG_IGNORE makes the list skip the
    // background and its value outside configuration.
    return NewObject(subTheBarClass->mcc_Class, nullptr, MUIA_Group_Horiz, TRUE, MUIA_subTheBar_EditMode,
                     configure, MUIA_TheBar_MinVer, 21, MUIA_TheBar_SpacerIndex, 0, MUIA_TheBar_Buttons,
                     d.records, MUIA_TheBar_PicsDrawer, ImgDir, MUIA_TheBar_Strip, "strip.png",
                     MUIA_TheBar_SelStrip, "strip_s.png", MUIA_TheBar_DisStrip, "strip_g.png",
                     MUIA_TheBar_StripCols, TOOLBAR_BUTTONS, configure ? MUIA_Background : TAG_IGNORE,
                     MUII_SHINE, TAG_DONE, 0);
}

// What the bar reports, onward as the tool bar's own attributes.
void notifyBar(RootBarData &d)
{
    Object *bar = d.bar, *obj = d.self;
    muiNotify(bar, MUIA_subTheBar_AddedID, MUIV_EveryTime, obj, MUIM_Set, MUIA_rootBar_ButtonAdded,
              MUIV_TriggerValue);
    muiNotify(bar, MUIA_subTheBar_AddedID, MUIV_EveryTime, obj, MUIM_CallHook, &checkShowHideScrollButsHook,
              &d);
    muiNotify(bar, MUIA_subTheBar_IDs, MUIV_EveryTime, obj, MUIM_Set, MUIA_rootBar_ButtonIDs,
              MUIV_TriggerValue);
    if (Object *app = appOf(obj))
        muiNotifyPush(bar, MUIA_subTheBar_RemovedID, MUIV_EveryTime, app, obj, MUIM_Set,
                      MUIA_rootBar_ButtonRemoved, MUIV_TriggerValue);
    else
        muiNotify(bar, MUIA_subTheBar_RemovedID, MUIV_EveryTime, obj, MUIM_Set, MUIA_rootBar_ButtonRemoved,
                  MUIV_TriggerValue);
}

// A new bar from the records, in place of the old one.
IPTR updateButtonsFunc(Hook *, APTR, APTR message)
{
    RootBarData &d = hookData(message);
    const bool configure = hookArg(message, 1) != 0;
    giveClasses(d, configure);
    Object *bar = newBar(d, configure);
    // The new bar is made before the old one is touched, so a failure leaves the old bar in place
    // and working.
    if (!bar)
        return 0;
    // Members may only be exchanged between InitChange and ExitChange; the group is laid out again
    // once, at the end.
    DoMethod(d.scroll.view, MUIM_Group_InitChange);
    if (d.bar) {
        DoMethod(d.scroll.view, OM_REMMEMBER, d.bar);
        // A removed member no longer belongs to the group, so nobody else would dispose of it.
        DisposeObject(d.bar);
    }
    d.bar = bar;
    DoMethod(d.scroll.view, OM_ADDMEMBER, bar);
    const std::vector<Object *> &members = muiMembers(d.scroll.view);
    DoMethod(d.scroll.view, MUIM_Group_Sort, bar, members.empty() ? nullptr : members.front(), nullptr);
    notifyBar(d);
    // The new bar knows nothing of the old one's settings, so the menu choice is handed over
    // again.
    SetAttrs(bar, MUIA_subTheBar_ContextMenu, d.contextMenu);
    DoMethod(d.scroll.view, MUIM_Group_ExitChange);
    // Announces the edit bar's list, which has to wait until d.bar points at the new bar because
    // barIDs asks that one.
    if (configure)
        SetAttrs(d.self, MUIA_rootBar_ButtonIDs, toIPTR(barIDs(d)));
    return 1;
}
Hook updateButtonsHook{updateButtonsFunc, nullptr, nullptr};

IPTR notifyButtonsFunc(Hook *, APTR, APTR message)
{
    notifyButtons(hookData(message));
    return 0;
}
Hook notifyButtonsHook{notifyButtonsFunc, nullptr, nullptr};

IPTR restoreButtonsStateFunc(Hook *, APTR, APTR message)
{
    restoreButtonsState(hookData(message));
    return 0;
}
Hook restoreButtonsStateHook{restoreButtonsStateFunc, nullptr, nullptr};

// Later, from the input loop: the bar is never disposed of inside its own notifications. Run now
// when the tool bar is in no application.
template <class... A> void later(RootBarData &d, Hook *hook, A... args)
{
    // Pushed calls run in the order they were queued, which the callers rely on. The arguments
    // travel by value, and mDispose removes whatever is still waiting.
    if (Object *app = appOf(d.self)) {
        muiPush(app, d.self, MUIM_CallHook, hook, &d, args...);
        return;
    }
    // The same word layout as a MUIM_CallHook message, so a hook cannot tell a direct call from a
    // queued one.
    IPTR words[] = {toIPTR(&d), toIPTR(args)..., 0};
    hook->h_Entry(hook, d.self, words);
}

// The records again from the closing bar's list, with the labels its own buttons carry.
void createButtons(RootBarData &d)
{
    // Must run while the edit bar still exists, as both the order of the buttons and their labels
    // are read from it.
    const ToolbarIDList *ids = barIDs(d);
    if (!ids)
        return;
    const ToolbarIDList list = *ids;
    auto texts = [&d](LONG id) {
        // The catalogue text is the starting point; a label or help of 0 on the button, or no
        // button at all, leaves it standing.
        ToolbarTexts t = catalogToolbarTexts(id);
        if (Object *b = buttonOnBar(d, id)) {
            if (auto label = xget(b, MUIA_subTheButtonDropable_Label))
                t.text = reinterpret_cast<CONST_STRPTR>(label);
            if (auto help = xget(b, MUIA_subTheButtonDropable_Help))
                t.help = reinterpret_cast<CONST_STRPTR>(help);
        }
        return t;
    };
    buildToolbarRecords(list, texts, d.records);
}

IPTR showHideBarToConfigure(RootBarData &d, bool show)
{
    if (show) {
        d.configure = TRUE;
        // Listeners get the present list at once, before the edit bar is built from the input
        // loop.
        SetAttrs(d.self, MUIA_rootBar_ButtonIDs, toIPTR(barIDs(d)));
        for (Object *b : {d.scroll.left, d.scroll.right})
            SetAttrs(b, MUIA_minMaxGrp_Active, TRUE);
        // Before the first setup no edit bar is built here.
        if (d.setUp)
            later(d, &updateButtonsHook, TRUE);
        return 1;
    }
    // Cleared before the calls below, since restoreButtonsState does nothing while it is TRUE.
    d.configure = FALSE;
    // Done now and not queued: the first queued call disposes of the bar this reads from.
    createButtons(d);
    for (Object *b : {d.scroll.left, d.scroll.right})
        SetAttrs(b, MUIA_minMaxGrp_Active, FALSE);
    // The order matters. The bar is replaced first, then its new buttons get their notifications
    // and their states, and last its width is known well enough to decide about the arrows.
    later(d, &updateButtonsHook, FALSE);
    later(d, &notifyButtonsHook);
    later(d, &restoreButtonsStateHook);
    later(d, &checkShowHideScrollButsHook);
    return 1;
}

IPTR updateRecentsLabels(RootBarData &d, LONG width)
{
    // Kept even when the recents button is not on the bar, for restoreButtonsState to use later.
    d.recentsWidth = width;
    if (Object *recents = buttonOnBar(d, TB_OPEN_RECENTS))
        DoMethod(recents, MUIM_subTheButtonRecents_UpdateRecentsLabels, width);
    return 1;
}

// ---- requests from the settings window ----

IPTR removeFromBarFunc(Hook *, APTR, APTR message)
{
    RootBarData &d = hookData(message);
    // Tested when the queued call runs and not when the request was made. Argument 1 is the button
    // id from MUIA_rootBar_RemoveButton.
    if (d.bar)
        DoMethod(d.bar, MUIM_TheBar_Remove, hookArg(message, 1));
    return 0;
}
Hook removeFromBarHook{removeFromBarFunc, nullptr, nullptr};

// ---- life ----

// As narrow as its arrow, as tall as the bar (minMaxGrp floors).
Object *makeScrollButton(Object *image)
{
    Object *top = MUI_NewObject(MUIC_Rectangle, MUIA_FixHeight, 0, TAG_DONE, 0);
    Object *bottom = MUI_NewObject(MUIC_Rectangle, MUIA_FixHeight, 0, TAG_DONE, 0);
    // Two rectangles around the arrow take up the spare height and keep it centred. The horizontal
    // weight of 0 keeps the button from claiming a share of the row's width.
    return NewObject(minMaxGrpClass->mcc_Class, nullptr, MUIA_minMaxGrp_HandleEvents, TRUE,
                     MUIA_Group_Spacing, 0, MUIA_Frame, MUIV_Frame_Button, MUIA_InnerTop, 0, MUIA_InnerBottom,
                     0, MUIA_InnerLeft, 0, MUIA_InnerRight, 0, MUIA_CycleChain, 1, MUIA_Background,
                     MUII_ButtonBack, MUIA_InputMode, MUIV_InputMode_RelVerify, MUIA_HorizWeight, 0,
                     MUIA_Group_Child, top, MUIA_Group_Child, image, MUIA_Group_Child, bottom, TAG_DONE, 0);
}

Object *makeImage(LONG spec)
{
    return NewObject(ImageClass(), nullptr, MUIA_InnerLeft, 1, MUIA_Image_Spec, spec, MUIA_InnerRight, 1,
                     TAG_DONE, 0);
}

void notifyRootBar(RootBarData &d)
{
    Object *obj = d.self;
    // The source itself is the target of the call, so the hook gets the tool bar's data from the
    // message and not from its object argument.
    auto callHook = [&](Object *src, IPTR attr, Hook *hook, IPTR arg) {
        muiNotify(src, attr, MUIV_EveryTime, MUIV_Notify_Self, MUIM_CallHook, hook, &d, arg);
    };
    callHook(obj, MUIA_rootBar_ScrollButsDivision, &sortButSideHook, MUIV_TriggerValue);
    callHook(obj, MUIA_rootBar_ScrollButsSide, &sortButsPosHook, MUIV_TriggerValue);
    callHook(d.leftImage, MUIA_Timer, &scrollHook, SCROLL_TO_LEFT);
    callHook(d.rightImage, MUIA_Timer, &scrollHook, SCROLL_TO_RIGHT);
}

IPTR mNew(IClass *cl, Object *obj, opSet *msg)
{
    TagItem *list = msg->ops_AttrList;
    auto *given = reinterpret_cast<ToolbarButtonRecord *>(GetTagData(MUIA_rootBar_Buttons, 0, list));
    Object *leftImage = makeImage(MUII_TapePlayBack);
    Object *rightImage = makeImage(MUII_TapePlay);
    Object *left = leftImage ? makeScrollButton(leftImage) : nullptr;
    Object *right = rightImage ? makeScrollButton(rightImage) : nullptr;
    // The bar fills the row: its buttons stand at the left, and the room after them is the
    // bar's own (its menu, and drops that append).
    Object *view = MUI_NewObject(MUIC_Virtgroup, MUIA_Group_Horiz, TRUE, MUIA_Group_Spacing, 0, MUIA_Frame,
                                 MUIV_Frame_None, MUIA_InnerLeft, 0, MUIA_InnerRight, 0, MUIA_InnerTop, 0,
                                 MUIA_InnerBottom, 0, TAG_DONE, 0);
    if (!left || !right || !view) {
        // A finished scroll button owns its arrow image, so the image is disposed of by itself
        // only when the button was not made.
        for (Object *o : {left ? left : leftImage, right ? right : rightImage, view})
            if (o)
                DisposeObject(o);
        return 0;
    }
    // The buttons come in only when the bar does not fit.
    obj =
        DoSuperNew(cl, obj, list, MUIA_Group_Horiz, TRUE, MUIA_Group_HorizSpacing, 0, MUIA_Group_Child, view);
    if (!obj) {
        // The view was passed on as a child; the arrows are in no group yet and are still ours.
        DisposeObject(left);
        DisposeObject(right);
        return 0;
    }
    // The instance memory holds no valid object before this line, so nothing above it may use
    // data().
    RootBarData &d = *new (INST_DATA(cl, obj)) RootBarData;
    d.self = obj;
    d.scroll.outer = obj;
    d.scroll.view = view;
    d.scroll.left = left;
    d.scroll.right = right;
    // Must agree with the group's members: the arrows were left out of it, and mDispose goes by
    // this flag to decide who frees them.
    d.scroll.hidden = TRUE;
    d.scroll.division =
        static_cast<LONG>(GetTagData(MUIA_rootBar_ScrollButsDivision, SCROLL_BOTH_ENDS, list));
    d.scroll.side = static_cast<LONG>(GetTagData(MUIA_rootBar_ScrollButsSide, POS_RIGHT, list));
    d.leftImage = leftImage;
    d.rightImage = rightImage;
    if (!given) {
        // No layout handed in: the default one.
        ToolbarIDList ids;
        createDefaultIDs(&ids);
        buildToolbarRecords(ids, catalogToolbarTexts, d.ownRecords);
        given = d.ownRecords;
    }
    d.records = given;
    // These two start ghosted until the page enables them. The state is only stored here;
    // restoreButtonsState shows it at the first setup.
    for (LONG id : {TB_FIND_NEXT, TB_REPLACE_NEXT})
        d.value[id] = d.enabling[id] = BUT_DISABLE;
    d.contextMenu = static_cast<LONG>(GetTagData(MUIA_rootBar_ContextMenu, FALSE, list));
    // Called directly with a hand-made message, as construction needs the result at once.
    IPTR args[] = {toIPTR(&d), FALSE};
    if (!updateButtonsFunc(nullptr, obj, args)) {
        // Coerced to this class, because a subclass has not set up its own data yet and its
        // dispose must not run. The arrows and the view go with it.
        CoerceMethod(cl, obj, OM_DISPOSE);
        return 0;
    }
    notifyRootBar(d);
    return toIPTR(obj);
}

IPTR mDispose(IClass *cl, Object *obj, Msg msg)
{
    RootBarData &d = data(cl, obj);
    // Waiting calls carry the address of the data, so they are removed before anything else is
    // taken down.
    scrollButsKillPush(d.scroll);
    if (Object *app = appOf(obj))
        DoMethod(app, MUIM_Application_KillPushMethod, obj, 0, 0);
    // Not members while hidden: ours to dispose of.
    if (d.scroll.hidden) {
        DisposeObject(d.scroll.left);
        DisposeObject(d.scroll.right);
    }
    // The data is gone from here on. The superclass then disposes of the view with its bar, and of
    // the arrows if they are members.
    d.~RootBarData();
    return DoSuperMethodA(cl, obj, msg);
}

IPTR mSetup(IClass *cl, Object *obj, Msg msg)
{
    if (!DoSuperMethodA(cl, obj, msg))
        return FALSE;
    RootBarData &d = data(cl, obj);
    if (d.setUp)
        return TRUE;
    d.setUp = TRUE;
    // Set again through the object so that listeners attached since its creation learn the list,
    // and the bar gets the menu setting through mSet.
    SetAttrs(obj, MUIA_rootBar_ButtonIDs, toIPTR(barIDs(d)), MUIA_rootBar_ContextMenu, d.contextMenu);
    notifyButtons(d);
    restoreButtonsState(d);
    return TRUE;
}

// Values stored as they come; what some of them set off follows in mSet.
constexpr AttrField<RootBarData> fields[] = {
    attrField<&RootBarData::hideBar>(MUIA_rootBar_HideBar, Equal::Keep),
    attrField<&RootBarData::openToolbarPrefs>(MUIA_rootBar_OpenToolbarPrefs, Equal::Keep),
    attrField<&RootBarData::buttonAdded>(MUIA_rootBar_ButtonAdded, Equal::Keep),
    attrField<&RootBarData::removeButton>(MUIA_rootBar_RemoveButton, Equal::Keep),
    attrField<&RootBarData::buttonIDs>(MUIA_rootBar_ButtonIDs, Equal::Keep),
    attrField<&RootBarData::dropButton>(MUIA_rootBar_DropButton, Equal::Keep),
    attrField<&RootBarData::contextMenu>(MUIA_rootBar_ContextMenu, Equal::Keep),
    attrField<&RootBarData::removeAllSeparators>(MUIA_rootBar_RemoveAllSeparators, Equal::Keep),
    attrField<&RootBarData::removeAllButtons>(MUIA_rootBar_RemoveAllButtons, Equal::Keep),
    attrField<&RootBarData::buttonRemoved>(MUIA_rootBar_ButtonRemoved, Equal::Keep),
    attrField<&RootBarData::recentChosen>(MUIA_rootBar_RecentChosen, Equal::Keep),
};

// Stores and acts on the tags first and calls the superclass last, so that listeners who ask back
// during a notification already get the new values.
IPTR mSet(IClass *cl, Object *obj, opSet *msg)
{
    RootBarData &d = data(cl, obj);
    TagItem *walk = msg->ops_AttrList;
    while (TagItem *t = NextTagItem(&walk)) {
        if (const LONG id = buttonOfAttr(t->ti_Tag)) {
            setButtonState(d, id, t);
            continue;
        }
        // Runs ahead of the switch, whose cases read the stored field, as the context menu case
        // does.
        if (const AttrField<RootBarData> *f = findAttr<RootBarData>(fields, t->ti_Tag))
            storeAttr(*f, d, t);
        switch (t->ti_Tag) {
        case MUIA_rootBar_ScrollButsDivision:
            storeDropEqual(d.scroll.division, t);
            break;
        case MUIA_rootBar_ScrollButsSide:
            storeDropEqual(d.scroll.side, t);
            break;
        case MUIA_rootBar_RemoveButton:
            // Queued because the request may come from inside the bar's own notifications. The
            // width check is queued behind it, so it measures the bar without the button.
            later(d, &removeFromBarHook, t->ti_Data);
            later(d, &checkShowHideScrollButsHook);
            break;
        case MUIA_rootBar_Buttons:
            // A null keeps the present records. Outside configuration the new array waits for the
            // next build.
            if (t->ti_Data) {
                d.records = reinterpret_cast<ToolbarButtonRecord *>(t->ti_Data);
                if (d.configure && d.setUp)
                    later(d, &updateButtonsHook, TRUE);
            }
            break;
        case MUIA_rootBar_DropButton:
            if (d.bar && t->ti_Data)
                DoMethod(d.bar, MUIM_subTheBar_ButBarDropped, t->ti_Data);
            break;
        case MUIA_rootBar_ContextMenu:
            if (d.bar)
                SetAttrs(d.bar, MUIA_subTheBar_ContextMenu, d.contextMenu);
            break;
        case MUIA_rootBar_RemoveAllSeparators:
            if (d.bar)
                DoMethod(d.bar, MUIM_subTheBar_RemoveAllSeparators);
            break;
        case MUIA_rootBar_RemoveAllButtons:
            if (d.bar)
                DoMethod(d.bar, MUIM_subTheBar_RemoveAllButtons);
            break;
        default:
            break;
        }
    }
    // Only tags not turned into TAG_IGNORE above can still notify.
    return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
}

IPTR mGet(IClass *cl, Object *obj, opGet *msg)
{
    RootBarData &d = data(cl, obj);
    IPTR *store = msg->opg_Storage;
    // A justify button set to BUT_SELECT (5) and then BUT_ENABLE (2) still answers 5, so the page
    // can tell which one is chosen. Find after the same two sets answers 2, the last value.
    if (const LONG id = buttonOfAttr(msg->opg_AttrID)) {
        *store = static_cast<IPTR>(kindOf(id) == StateKind::Justify ? d.selection[id] : d.value[id]);
        return TRUE;
    }
    if (loadAttr<RootBarData>(fields, d, msg->opg_AttrID, store))
        return TRUE;
    switch (msg->opg_AttrID) {
    case MUIA_rootBar_ScrollButsDivision:
        *store = static_cast<IPTR>(d.scroll.division);
        return TRUE;
    case MUIA_rootBar_ScrollButsSide:
        *store = static_cast<IPTR>(d.scroll.side);
        return TRUE;
    case MUIA_rootBar_Buttons:
        *store = toIPTR(d.records);
        return TRUE;
    default:
        return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    }
}

IPTR mDraw(IClass *cl, Object *obj, MUIP_Draw *msg)
{
    const IPTR r = DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    RootBarData &d = data(cl, obj);
    // Position and size are known only after layout, so the first draw is the earliest moment to
    // pass them to the arrows. It happens once.
    if (!d.barRectSent) {
        d.barRectSent = TRUE;
        const LONG l = attrLong(obj, MUIA_Left), t = attrLong(obj, MUIA_Top);
        // Right and bottom are inclusive: left 10 with width 100 gives 109, top 5 with height 30
        // gives 34.
        const LONG w = attrLong(obj, MUIA_Width), h = attrLong(obj, MUIA_Height);
        for (Object *b : {d.scroll.left, d.scroll.right})
            SetAttrs(b, MUIA_minMaxGrp_BarLeft, l, MUIA_minMaxGrp_BarRight, l + w - 1, MUIA_minMaxGrp_BarTop,
                     t, MUIA_minMaxGrp_BarBottom, t + h - 1);
    }
    // Gets the hook and its data along with the drawn size, so that a change of width can lead to
    // the arrows being put in or taken out.
    scrollButsSizeChanged(d.scroll, msg->width, msg->height, &showHideScrollButsHook, &d);
    return r;
}

IPTR mAskMinMax(IClass *cl, Object *obj, MUIP_AskMinMax *msg)
{
    DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    MUI_MinMax *mm = msg->MinMaxInfo;
    if (!mm)
        return 0;
    RootBarData &d = data(cl, obj);
    // Exactly as tall as the bar: the view could grow and shrink without end.
    mm->MinHeight = mm->MaxHeight = mm->DefHeight;
    // Comes after the height is fixed, since the arrows take their floors from these final limits.
    scrollButsFloors(d.scroll, *mm);
    return 0;
}

IPTR rootBarDispatcher(IClass *cl, Object *obj, Msg msg)
{
    // In OM_NEW obj is not an instance yet, so data() may be used only in the other cases.
    switch (msg->MethodID) {
    case OM_NEW:
        return mNew(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_DISPOSE:
        return mDispose(cl, obj, msg);
    case OM_SET:
        return mSet(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_GET:
        return mGet(cl, obj, reinterpret_cast<opGet *>(msg));
    case MUIM_Setup:
        return mSetup(cl, obj, msg);
    case MUIM_AskMinMax:
        return mAskMinMax(cl, obj, reinterpret_cast<MUIP_AskMinMax *>(msg));
    case MUIM_Draw:
        return mDraw(cl, obj, reinterpret_cast<MUIP_Draw *>(msg));
    case MUIM_rootBar_ShowHideBarToConfigure:
        return showHideBarToConfigure(data(cl, obj),
                                      messageAs<MUIP_rootBar_ShowHideBarToConfigure>(msg).show != 0);
    case MUIM_rootBar_UpdateRecentsLabels:
        return updateRecentsLabels(data(cl, obj),
                                   static_cast<LONG>(messageAs<MUIP_rootBar_UpdateRecentsLabels>(msg).width));
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

} // namespace

MUI_CustomClass *initRootBarClass()
{
    return MUI_CreateCustomClass(nullptr, MUIC_Group, nullptr, sizeof(RootBarData), rootBarDispatcher);
}
