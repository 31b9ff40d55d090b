/*
 * Runs the find and replace panel: it gathers what the user types and clicks into requests and
 * announces them as changes of its own attributes, leaving the searching to whoever listens.
 * Gadget notifications call the panel's methods, these build a request on the stack and set it on
 * the panel, and mSet keeps a copy before the superclass passes the change on. Results come back
 * through the two state attributes and are shown on the strings. The replace row moves in and out
 * of the main row, so replaceShown also decides who disposes of it.
 */
#include "workspace/findBar.h"

#include "core/catalog_ids.h"
#include "core/loc.h"
#include "core/quillax.h"
#include "intuition/classes.h"
#include "mcc/mcc.h"
#include "mcc/thebar.h"
#include "mui/area.h"
#include "mui/calls.h"
#include "mui/gadgets.h"
#include "mui/group.h"
#include "mui/notify.h"
#include "mui/text.h"
#include "mui/virtgroup.h"
#include "mui/widgets.h"
#include "mui/window.h"
#include "workspace/littleGrp.h"
#include "workspace/panelParts.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <string>
#include <vector>

namespace
{

// Buffers of 121 bytes: 120 characters.
constexpr LONG kStringSize = 121;

// Ids are looked up within one bar, so 0 can stand for Close, Next and the toggle at once; they
// have to differ just inside the same bar.
constexpr LONG kCloseId = 0, kNextId = 0, kPrevId = 1, kReplaceId = 38, kAllId = 40, kToggleId = 0;

// The four bars as catalog numbers; each class creation localises a fresh copy.
constexpr ToolbarButtonRecord closeButNumbers[] = {
    {0, kCloseId, MSG_MENU_KEY_X, MSG_CLOSES_THE_FINDBAR_PANEL, 0, 0, 0, 0},
    {TOOLBAR_END, 0, 0, 0, 0, 0, 0, 0},
};
// The first number of a record picks the picture from the bar's lists: 0 is page_previous, 1 is
// page_next. Reorder records and lists together.
constexpr ToolbarButtonRecord stepButNumbers[] = {
    {0, kPrevId, MSG_PREV, MSG_FIND_OCCURENCES_IN_FRONT_OF, 0, 0, 0, 0},
    {1, kNextId, MSG_NEXT, MSG_FIND_NEXT_OCCURRENCE, 0, 0, 0, 0},
    {TOOLBAR_END, 0, 0, 0, 0, 0, 0, 0},
};
constexpr ToolbarButtonRecord replaceButNumbers[] = {
    {0, kReplaceId, MSG_REPLACE, MSG_REPLACE_OCCURRENCE, 0, 0, 0, 0},
    {1, kAllId, MSG_ALL, MSG_REPLACES_ALL_OCCURRENCES_OF_THE, 0, 0, 0, 0},
    {TOOLBAR_END, 0, 0, 0, 0, 0, 0, 0},
};
constexpr ToolbarButtonRecord toggleButNumbers[] = {
    {0, kToggleId, MSG_REPLACE, MSG_REPLACE_OCCURRENCE, MUIV_TheBar_ButtonFlag_Toggle, 0, 0, 0},
    {TOOLBAR_END, 0, 0, 0, 0, 0, 0, 0},
};
// The localised copies that mNew builds the bars from, shared by the panels. Their sizes follow
// the number tables, so a button added there needs no change here.
ToolbarButtonRecord closeBut[std::size(closeButNumbers)];
ToolbarButtonRecord stepBut[std::size(stepButNumbers)];
ToolbarButtonRecord replaceBut[std::size(replaceButNumbers)];
ToolbarButtonRecord toggleBut[std::size(toggleButNumbers)];

const char *const stepPics[] = {"page_previous", "page_next", nullptr};
const char *const stepSel[] = {"page_previous_s", "page_next_s", nullptr};
const char *const stepDis[] = {"page_previous_g", "page_next_g", nullptr};
const char *const replacePics[] = {"replace", "replaceall", nullptr};
const char *const replaceSel[] = {"replace_s", "replaceall_s", nullptr};
const char *const replaceDis[] = {"replace_g", "replaceall_g", nullptr};

// The editor's search flags.
constexpr ULONG kFromTop = 1, kNext = 2, kCase = 4, kBackwards = 16;

// Filled in mNew as a local and moved into the instance once the object exists. The std::string
// members need real constructor and destructor calls, which mNew and mDispose make by hand.
struct FindBarData {
    Object *search = nullptr;
    Object *replacement = nullptr;
    Object *replaceBar = nullptr;
    Object *stepBar = nullptr;
    Object *mainRow = nullptr;
    Object *replaceRow = nullptr;
    Object *closeBar = nullptr;
    Object *toggleBar = nullptr;
    Object *fromTop = nullptr;
    Object *caseSensitive = nullptr;
    // The last requests, kept with their texts: what they were published with lives only for
    // the notification.
    SearchRequest lastSearch{nullptr, 0, 0};
    // lastSearch.text points into this string, so the two are changed together.
    std::string lastSearchText;
    bool searched = false;
    ReplaceRequest lastReplace{nullptr, 0, 0};
    std::string lastReplacement;
    bool replaced = false;
    // -1 until Close is first set, so that the first value is acted on whether it is TRUE or
    // FALSE.
    LONG closed = -1;
    BOOL replaceShown = FALSE;
    LONG searchState = -1;
    LONG replaceState = -1;
    LONG contextMenu = FALSE;
};

FindBarData &data(IClass *cl, Object *obj)
{
    return *INST<FindBarData>(cl, obj);
}

// Copies the text, because the gadget owns its buffer and a later change of the string may replace
// it. NULL becomes an empty string.
std::string contentsOf(Object *string)
{
    const auto *s = reinterpret_cast<const char *>(xget(string, MUIA_String_Contents));
    return s ? s : "";
}

bool checked(Object *check)
{
    return xget(check, MUIA_Selected) != 0;
}

Object *makeString()
{
    return NewObject(customStrClass->mcc_Class, nullptr, MUIA_Frame, MUIV_Frame_String, MUIA_String_MaxLen,
                     kStringSize, MUIA_CycleChain, TRUE, TAG_DONE, 0);
}

// Passes NULL through, so that a member that could not be made is seen by mNew as a missing part.
Object *narrow(Object *member)
{
    return member ? NewObject(littleGrpClass->mcc_Class, nullptr, MUIA_littleGrp_Narrow, TRUE,
                              MUIA_Group_Child, member, TAG_DONE, 0)
                  : nullptr;
}

// A check mark with its label and room after it, in the small font.
Object *optionRow(Object *check, LONG label)
{
    Object *text = NewObject(TextClass(), nullptr, MUIA_Text_Contents, _(label), MUIA_Font, MUIV_Font_Tiny,
                             MUIA_Text_SetMax, TRUE, TAG_DONE, 0);
    // Takes the width left over, since MUIA_Text_SetMax keeps the label from growing beyond its
    // own text.
    Object *room = NewObject(RectangleClass(), nullptr, TAG_DONE, 0);
    return NewObject(GroupClass(), nullptr, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, check, MUIA_Group_Child,
                     text, MUIA_Group_Child, room, TAG_DONE, 0);
}

// Publishes a search, or says there is nothing to find.
IPTR publishSearch(Object *obj, const std::string &text, ULONG flags)
{
    if (text.empty()) {
        SetAttrs(obj, MUIA_findBar_SearchState, 0, TAG_DONE, 0);
        return 0;
    }
    // The request lives on the stack, which is long enough because SetAttrs returns after the
    // notifications have run. The result 1 means that a search was published, not that it found
    // something.
    SearchRequest request{text.c_str(), flags, SEARCH_FIND};
    SetAttrs(obj, MUIA_findBar_Search, &request, TAG_DONE, 0);
    return 1;
}

// Typing or Return in the search string passes its text and honours From Top. The Next button
// passes NULL, which reads the string and goes on from the cursor whatever From Top says. With
// both options checked the first way gives 1 | 4 = 5 and the second 4 | 2 = 6; with both off
// either way gives 2.
IPTR mSetSearch(Object *obj, FindBarData &d, CONST_STRPTR given)
{
    const bool fromTop = checked(d.fromTop), caseSensitive = checked(d.caseSensitive);
    if (given)
        return publishSearch(obj, given, (fromTop ? kFromTop : kNext) | (caseSensitive ? kCase : kNext));
    return publishSearch(obj, contentsOf(d.search), caseSensitive ? kCase | kNext : kNext);
}

// From the cursor as Next does, so that the occurrence found last is not found again.
IPTR mSetSearchBack(Object *obj, FindBarData &d)
{
    // Gives 16 | 2 = 18, or 22 with case sensitivity. From Top plays no part.
    const ULONG flags = kBackwards | kNext | (checked(d.caseSensitive) ? kCase : 0);
    return publishSearch(obj, contentsOf(d.search), flags);
}

// Finds the next occurrence first (the register group selects it), then replaces what is
// selected; or replaces them all.
IPTR mSetReplace(Object *obj, FindBarData &d, CONST_STRPTR given, BOOL all)
{
    const bool fromTop = checked(d.fromTop), caseSensitive = checked(d.caseSensitive);
    // Return in the replacement string hands over its text; the buttons hand over NULL and the
    // string is read here. Either way this is a copy that outlasts the notifications below.
    const std::string replacement = given ? given : contentsOf(d.replacement);
    std::string text = contentsOf(d.search);
    if (text.empty())
        text = " ";
    const ULONG from = fromTop ? kFromTop : kNext;
    const ULONG flags = from | (caseSensitive ? kCase : kNext);
    // Nothing to find replaces nothing; a search made before is made again first, unless one
    // replacement would put the text in its own place (then the selection is replaced as it
    // stands). All always searches first: its matches are those of the options as they are now.
    if (text == " ") {
        SetAttrs(obj, MUIA_findBar_SearchState, 0, TAG_DONE, 0);
        return 0;
    }
    // The search has to be published before the replacement, which acts on the selection: with
    // "cat" and "dog" the next "cat" is selected first. With "cat" and "cat" after an earlier
    // search, a single replacement skips this step.
    if (!d.searched || text != replacement || all)
        publishSearch(obj, text, flags);
    // Carries 1 for From Top or 2 otherwise; the case flag goes with the search alone.
    ReplaceRequest request{replacement.c_str(), from, SEARCH_REPLACE};
    SetAttrs(obj, all ? MUIA_findBar_ReplaceAll : MUIA_findBar_Replace, &request, TAG_DONE, 0);
    return 1;
}

// Shows or hides the replace row. Asking for the present state returns at once, which keeps the
// row from being added or removed twice and leaves InitChange and ExitChange paired.
IPTR mSHReplace(Object *obj, FindBarData &d, BOOL show)
{
    if ((show != FALSE) == (d.replaceShown != FALSE))
        return 1;
    DoMethod(d.mainRow, MUIM_Group_InitChange);
    if (show) {
        // Set through the attribute and not in the field, so that mSet records it and the
        // notification brings the toggle button into step, also when the call did not come from
        // that button.
        SetAttrs(obj, MUIA_findBar_ReplaceShown, TRUE, TAG_DONE, 0);
        DoMethod(d.mainRow, OM_ADDMEMBER, d.replaceRow);
        DoMethod(d.mainRow, MUIM_Group_ExitChange);
        giveKeysTo(obj, d.replacement);
    } else {
        SetAttrs(obj, MUIA_findBar_ReplaceShown, FALSE, TAG_DONE, 0);
        DoMethod(d.mainRow, OM_REMMEMBER, d.replaceRow);
        SetAttrs(d.replacement, MUIA_NoNotify, TRUE, MUIA_String_Contents, "", TAG_DONE, 0);
        DoMethod(d.mainRow, MUIM_Group_ExitChange);
        // The replacement string has left the window with its row, so the keys go to the string
        // that stays.
        giveKeysTo(obj, d.search);
    }
    return 1;
}

// A clipboard command of the menus goes to the panel's string that has the keys.
IPTR mClip(Object *obj, FindBarData &d, CONST_STRPTR command)
{
    // The keys may be with a gadget outside the panel, or with none; the command is then left
    // alone and 0 is returned.
    Object *active = activeObjectOf(obj);
    if (!command || !active || (active != d.search && active != d.replacement))
        return 0;
    return panelStringClip(active, command);
}

// The view modes passed here match those mNew creates the bars with; change both together.
void showNoImages(const FindBarData &d, bool noImages)
{
    for (Object *bar : {d.stepBar, d.replaceBar})
        showPanelBarText(bar, noImages, MUIV_TheBar_ViewMode_ImagesAndText);
    showPanelBarText(d.closeBar, noImages, MUIV_TheBar_ViewMode_Images);
    SetAttrs(d.toggleBar, MUIA_TheBar_ViewMode,
             noImages ? MUIV_TheBar_ViewMode_Text : MUIV_TheBar_ViewMode_ImagesAndText, TAG_DONE, 0);
}

// Emptied, case sensitivity off and the search string where the keys go, each time the panel
// is shown; From Top keeps its state.
void reset(Object *obj, FindBarData &d)
{
    SetAttrs(d.caseSensitive, MUIA_NoNotify, TRUE, MUIA_Selected, FALSE, TAG_DONE, 0);
    // Without MUIA_NoNotify, emptying the search string would call SetSearch with an empty text
    // and so set the search state to 0.
    for (Object *s : {d.search, d.replacement})
        SetAttrs(s, MUIA_NoNotify, TRUE, MUIA_String_Contents, "", TAG_DONE, 0);
    giveKeysTo(obj, d.search);
}

// Wires the gadgets to the methods. MUIV_TriggerValue becomes the new value of the attribute, so
// the strings hand over their text, while a plain 0 in its place makes the method read the string
// itself. A button that panelButton does not find stays unwired.
void notifications(Object *obj, FindBarData &d)
{
    for (Object *s : {d.search, d.replacement})
        muiNotify(obj, MUIA_findBar_ContextMenu, MUIV_EveryTime, s, MUIM_Set, MUIA_ContextMenu,
                  MUIV_TriggerValue);
    // Each change of the text searches at once; Return, wired next, searches again for the same
    // text.
    muiNotify(d.search, MUIA_String_Contents, MUIV_EveryTime, obj, MUIM_findBar_SetSearch, MUIV_TriggerValue);
    muiNotify(d.search, MUIA_String_Acknowledge, MUIV_EveryTime, obj, MUIM_findBar_SetSearch,
              MUIV_TriggerValue);
    muiNotify(d.replacement, MUIA_String_Acknowledge, MUIV_EveryTime, obj, MUIM_findBar_SetReplace,
              MUIV_TriggerValue, FALSE);
    // MUIA_Pressed going to FALSE is the release of the button, so the buttons act when let go.
    if (Object *b = panelButton(d.closeBar, kCloseId))
        muiNotify(b, MUIA_Pressed, FALSE, obj, MUIM_Set, MUIA_findBar_Close, TRUE);
    if (Object *b = panelButton(d.stepBar, kNextId))
        muiNotify(b, MUIA_Pressed, FALSE, obj, MUIM_findBar_SetSearch, 0);
    if (Object *b = panelButton(d.stepBar, kPrevId))
        muiNotify(b, MUIA_Pressed, FALSE, obj, MUIM_findBar_SetSearchBack);
    if (Object *b = panelButton(d.replaceBar, kReplaceId))
        muiNotify(b, MUIA_Pressed, FALSE, obj, MUIM_findBar_SetReplace, 0, FALSE);
    if (Object *b = panelButton(d.replaceBar, kAllId))
        muiNotify(b, MUIA_Pressed, FALSE, obj, MUIM_findBar_SetReplace, 0, TRUE);
    if (Object *b = panelButton(d.toggleBar, kToggleId))
        muiNotify(b, MUIA_Selected, MUIV_EveryTime, obj, MUIM_findBar_SHReplace, MUIV_TriggerValue);
    // Sets the button without a notification of its own, which would call SHReplace again for a
    // change already under way.
    muiNotify(obj, MUIA_findBar_ReplaceShown, MUIV_EveryTime, d.toggleBar, MUIM_TheBar_NoNotifySetAttr,
              kToggleId, MUIV_TheBar_Attr_Selected, MUIV_TriggerValue);
}

IPTR mNew(IClass *cl, Object *obj, opSet *msg)
{
    // The instance data exists only after the superclass has handled OM_NEW, but the children must
    // be in the tags of that call, so their pointers wait here.
    FindBarData local;
    local.closeBar = panelBar(closeBut, panelClosePictures, MUIV_TheBar_ViewMode_Images);
    local.stepBar = panelBar(stepBut, {stepPics, stepSel, stepDis}, MUIV_TheBar_ViewMode_ImagesAndText);
    local.replaceBar =
        panelBar(replaceBut, {replacePics, replaceSel, replaceDis}, MUIV_TheBar_ViewMode_ImagesAndText);
    local.toggleBar =
        panelBar(toggleBut, {replacePics, replaceSel, replaceDis}, MUIV_TheBar_ViewMode_ImagesAndText);
    local.search = makeString();
    local.replacement = makeString();
    local.fromTop = muiMakeCheckMark(TRUE);
    local.caseSensitive = muiMakeCheckMark(FALSE);
    Object *parts[] = {local.closeBar, local.stepBar,     local.replaceBar, local.toggleBar,
                       local.search,   local.replacement, local.fromTop,    local.caseSensitive};
    // None of the parts has a parent yet, so each one that was made is disposed of singly.
    if (std::find(std::begin(parts), std::end(parts), nullptr) != std::end(parts)) {
        for (Object *o : parts)
            if (o)
                MUI_DisposeObject(o);
        return 0;
    }
    // A group that cannot be made has disposed of its members, as the system's do; the replace
    // row is no child while it is hidden, so it is disposed of by hand then.
    local.replaceRow =
        NewObject(GroupClass(), nullptr, MUIA_Group_Horiz, TRUE, MUIA_Group_Spacing, 0, MUIA_Group_Child,
                  local.replacement, MUIA_Group_Child, local.replaceBar, TAG_DONE, 0);
    local.mainRow = NewObject(GroupClass(), nullptr, MUIA_Group_Horiz, TRUE, MUIA_Group_Spacing, 0,
                              MUIA_Group_Child, local.closeBar, MUIA_Group_Child, local.search,
                              MUIA_Group_Child, local.stepBar, TAG_DONE, 0);
    Object *separator = narrow(
        NewObject(RectangleClass(), nullptr, MUIA_Rectangle_VBar, TRUE, MUIA_FixWidth, 2, TAG_DONE, 0));
    // A label row that cannot be made arrives here as a NULL child, which makes this group fail
    // too; options is then NULL and the check below catches it.
    Object *options =
        narrow(NewObject(GroupClass(), nullptr, MUIA_Group_Child, optionRow(local.fromTop, MSG_FROM_TOP),
                         MUIA_Group_Child, optionRow(local.caseSensitive, MSG_CASE_SENSITIVE), TAG_DONE, 0));
    Object *toggle = narrow(local.toggleBar);
    if (!local.replaceRow || !local.mainRow || !separator || !options || !toggle) {
        for (Object *o : {local.replaceRow, local.mainRow, separator, options, toggle})
            if (o)
                MUI_DisposeObject(o);
        return 0;
    }
    // TAG_MORE chains the caller's tags behind the panel's own without copying them.
    TagItem tags[] = {{MUIA_Group_Horiz, TRUE},
                      {MUIA_Group_Spacing, 0},
                      {MUIA_Group_Child, toIPTR(local.mainRow)},
                      {MUIA_Group_Child, toIPTR(separator)},
                      {MUIA_Group_Child, toIPTR(options)},
                      {MUIA_Group_Child, toIPTR(toggle)},
                      {TAG_MORE, toIPTR(msg->ops_AttrList)}};
    opSet super{OM_NEW, tags, msg->ops_GInfo};
    obj = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(&super)));
    // The failed call has taken the four children with it; the replace row was not among them.
    if (!obj) {
        MUI_DisposeObject(local.replaceRow);
        return 0;
    }
    // Moving the local is fine for the request records too: their text pointers are still NULL and
    // do not point into the moved strings.
    FindBarData &d = *new (INST_DATA(cl, obj)) FindBarData(std::move(local));
    notifications(obj, d);
    return toIPTR(obj);
}

IPTR mDispose(IClass *cl, Object *obj, Msg msg)
{
    FindBarData &d = data(cl, obj);
    // A row that is shown is a child of mainRow and goes when the superclass disposes of the tree;
    // disposing of it here as well would free it twice.
    if (!d.replaceShown)
        MUI_DisposeObject(d.replaceRow);
    // Ends the life of the strings; d is not to be touched afterwards, as the superclass call
    // releases the memory.
    d.~FindBarData();
    return DoSuperMethodA(cl, obj, msg);
}

// Equal values of these are dropped, so they notify nobody.
bool dropsEqual(IPTR tag, const FindBarData &d, IPTR v)
{
    // Requests and result states pass even when repeated: pressing Next twice for the same text
    // has to notify twice.
    switch (tag) {
    case MUIA_findBar_Close:
        // v is brought to 0 or 1 first, so any nonzero value counts as TRUE; neither equals the
        // initial -1.
        return static_cast<LONG>(v != 0) == d.closed;
    case MUIA_findBar_ReplaceShown:
        return (v != 0) == (d.replaceShown != FALSE);
    case MUIA_findBar_ContextMenu:
        return (v != 0) == (d.contextMenu != FALSE);
    default:
        return false;
    }
}

// Copies the tags that bring a change, acts on them, then hands the copy to the superclass, which
// notifies. The fields are therefore up to date when a listener reads them. Values are compared
// with the state before the call, so a tag given twice in one list passes twice.
IPTR mSet(IClass *cl, Object *obj, opSet *msg)
{
    FindBarData &d = data(cl, obj);
    std::vector<TagItem> pass;
    TagItem *walk = msg->ops_AttrList;
    // NextTagItem follows TAG_MORE and skips the control tags, so the copy is one flat list that
    // needs just its own TAG_DONE.
    while (TagItem *t = NextTagItem(&walk))
        if (!dropsEqual(t->ti_Tag, d, t->ti_Data))
            pass.push_back(*t);
    pass.push_back({TAG_DONE, 0});
    for (const TagItem &t : pass) {
        const IPTR v = t.ti_Data;
        switch (t.ti_Tag) {
        case MUIA_findBar_Close:
            d.closed = v ? TRUE : FALSE;
            // FALSE means that the panel opens, and reset runs before the listeners hear of it.
            if (!v)
                reset(obj, d);
            break;
        case MUIA_findBar_SearchState:
            d.searchState = static_cast<LONG>(v);
            showPanelResult(d.search, d.searchState);
            break;
        case MUIA_findBar_ReplaceState:
            d.replaceState = static_cast<LONG>(v);
            showPanelResult(d.replacement, d.replaceState);
            break;
        case MUIA_findBar_NoImages:
            showNoImages(d, v != 0);
            break;
        case MUIA_findBar_SetText:
            // Set without notification, so the new text starts no search by itself; NULL leaves
            // the string as it is.
            if (v)
                SetAttrs(d.search, MUIA_NoNotify, TRUE, MUIA_String_Contents, v, TAG_DONE, 0);
            break;
        case MUIA_findBar_ContextMenu:
            d.contextMenu = v ? TRUE : FALSE;
            break;
        case MUIA_findBar_ReplaceShown:
            d.replaceShown = v ? TRUE : FALSE;
            break;
        case MUIA_findBar_Search:
            if (const auto *r = fromIPTR<const SearchRequest *>(v)) {
                // The text is copied first and c_str() taken afterwards, since the assignment may
                // move the string's buffer. A NULL request leaves the last one in place.
                d.lastSearchText = r->text ? r->text : "";
                d.lastSearch = {d.lastSearchText.c_str(), r->flags, r->kind};
                d.searched = true;
            }
            break;
        case MUIA_findBar_Replace:
        case MUIA_findBar_ReplaceAll:
            // Replace and Replace All share one record, so reading either attribute gives the
            // latest request of the two.
            if (const auto *r = fromIPTR<const ReplaceRequest *>(v)) {
                d.lastReplacement = r->replacement ? r->replacement : "";
                d.lastReplace = {d.lastReplacement.c_str(), r->flags, r->kind};
                d.replaced = true;
            }
            break;
        default:
            break;
        }
    }
    opSet super{OM_SET, pass.data(), msg->ops_GInfo};
    return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(&super));
}

// Requests are handed out as pointers into the instance: the caller does not free them, and the
// next request overwrites them. Before the first one the value is 0.
IPTR mGet(IClass *cl, Object *obj, opGet *msg)
{
    FindBarData &d = data(cl, obj);
    IPTR &store = *msg->opg_Storage;
    switch (msg->opg_AttrID) {
    case MUIA_findBar_Search:
        store = d.searched ? toIPTR(&d.lastSearch) : 0;
        return TRUE;
    case MUIA_findBar_Replace:
    case MUIA_findBar_ReplaceAll:
        store = d.replaced ? toIPTR(&d.lastReplace) : 0;
        return TRUE;
    case MUIA_findBar_Close:
        store = static_cast<IPTR>(d.closed);
        return TRUE;
    case MUIA_findBar_ReplaceShown:
        store = d.replaceShown;
        return TRUE;
    case MUIA_findBar_SearchState:
        store = static_cast<IPTR>(d.searchState);
        return TRUE;
    case MUIA_findBar_ReplaceState:
        store = static_cast<IPTR>(d.replaceState);
        return TRUE;
    case MUIA_findBar_ContextMenu:
        store = d.contextMenu;
        return TRUE;
    default:
        return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    }
}

// The panel may be narrower than its rows would like, never narrower than they need: the
// strings give way, the buttons and check marks stay whole.
void keepRowsWhole(Object *obj, MUIP_AskMinMax *msg)
{
    MUI_MinMax *mm = msg->MinMaxInfo;
    if (!mm)
        return;
    // The parts stand side by side with a spacing of 0, so their minimum widths simply add up:
    // 200, 2, 90 and 60 need 352.
    LONG needed = 0;
    for (Object *part : muiMembers(obj))
        needed += muiMinMax(part).MinWidth;
    // Not below what the superclass asked for and not above MUI_MAXMAX, which keeps the sum within
    // a WORD. With 352 needed and a superclass minimum of 20 the result is 352.
    mm->MinWidth = static_cast<WORD>(std::clamp<LONG>(needed, mm->MinWidth, MUI_MAXMAX));
    // The default width may not be smaller than the minimum just raised.
    mm->DefWidth = std::max(mm->DefWidth, mm->MinWidth);
}

IPTR findBarDispatcher(IClass *cl, Object *obj, Msg msg)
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
        // The superclass fills in the sizes first; the two calls after it correct those numbers
        // and would have nothing to work on before it.
        DoSuperMethodA(cl, obj, msg);
        fixPanelHeight(reinterpret_cast<MUIP_AskMinMax *>(msg));
        keepRowsWhole(obj, reinterpret_cast<MUIP_AskMinMax *>(msg));
        return 0;
    case MUIM_findBar_SetSearch:
        return mSetSearch(obj, data(cl, obj),
                          fromIPTR<CONST_STRPTR>(messageAs<MUIP_findBar_SetSearch>(msg).text));
    case MUIM_findBar_SetSearchBack:
        return mSetSearchBack(obj, data(cl, obj));
    case MUIM_findBar_SetReplace: {
        const auto &m = messageAs<MUIP_findBar_SetReplace>(msg);
        return mSetReplace(obj, data(cl, obj), fromIPTR<CONST_STRPTR>(m.replacement), m.all ? TRUE : FALSE);
    }
    case MUIM_findBar_SHReplace:
        return mSHReplace(obj, data(cl, obj), messageAs<MUIP_findBar_SHReplace>(msg).show ? TRUE : FALSE);
    case MUIM_findBar_Clip:
        return mClip(obj, data(cl, obj), fromIPTR<CONST_STRPTR>(messageAs<MUIP_findBar_Clip>(msg).command));
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

} // namespace

// Localises the button tables before the class exists, because mNew reads them for each panel it
// makes.
MUI_CustomClass *initFindBarClass()
{
    localizeButtonsBarFrom(closeButNumbers, closeBut);
    localizeButtonsBarFrom(stepButNumbers, stepBut);
    localizeButtonsBarFrom(replaceButNumbers, replaceBut);
    localizeButtonsBarFrom(toggleButNumbers, toggleBut);
    // A virtual group can be made narrower than its contents, which is why keepRowsWhole has to
    // set the lower limit.
    return MUI_CreateCustomClass(nullptr, MUIC_Virtgroup, nullptr, sizeof(FindBarData), findBarDispatcher);
}
