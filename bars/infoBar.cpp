/*
 * Builds a row of register tabs, cursor counter and optional indicators between two horizontal
 * bars, and acts as the exchange between them and the program. Values set on the bar are stored by
 * mSet and relayed to the children by notifications; the tabs' selections and menu requests come
 * back the same way. A change to a position or visibility setting runs a hook that works out the
 * row's order afresh from the stored fields. The EOL and encoding indicators and gap4 move in and
 * out of the row, and their owner changes with them.
 */
#include "bars/infoBar.h"

#include "bars/counter.h"
#include "bars/infoEOL.h"
#include "bars/infoEncod.h"
#include "bars/titleBut.h"
#include "core/quillax.h"
#include "mui/calls.h"
#include "mui/group.h"
#include "mui/widgets.h"
#include "workspace/attrTable.h"
#include "workspace/mgroup.h"

#include <new>
#include <vector>

namespace
{

struct InfoBarData {
    Object *self = nullptr;
    Object *tabs = nullptr;
    Object *row = nullptr;
    Object *counter = nullptr;
    Object *eolIndicator = nullptr;
    Object *encodingIndicator = nullptr;
    Object *gap5 = nullptr;
    Object *gap4 = nullptr;
    BOOL gap4Wanted = FALSE;
    // The three InRow flags also tell who owns the member: the row while TRUE, this object while
    // FALSE. They have to change together with the real membership, or mDispose would free a
    // member twice or not at all.
    BOOL eolInRow = FALSE;
    BOOL encodingInRow = FALSE;
    BOOL gap4InRow = FALSE;
    BOOL shown = FALSE; // between MUIM_Show and MUIM_Hide
    // The cursor is 0-based, so -1 matches no real position and the first value that comes counts
    // as a change.
    LONG column = -1;
    LONG line = -1;
    // Shared by ActiveIndex and SelectedIndex: once the tabs have reported index 3, setting
    // ActiveIndex to 3 is an equal value and goes no further.
    LONG tabIndex = -1;
    LONG lineColPos = POS_LEFT;
    LONG scrollDivision = INFOBAR_SCROLL_DIVISION_DEFAULT;
    LONG scrollSide = INFOBAR_SCROLL_SIDE_DEFAULT;
    LONG eol = -1;
    LONG encoding = -1;
    BOOL showEOL = FALSE;
    LONG eolPos = POS_LEFT;
    BOOL showEncoding = FALSE;
    LONG encodingPos = POS_LEFT;
    LONG menuNew = 0;
    LONG menuSaveAs = 0;
    LONG menuCloseOthers = 0;
    LONG menuCloseSelected = 0;
    LONG closeIndex = 0;
    LONG menuSaveAll = 0;
    LONG menuCloseAll = 0;
    BOOL contextMenu = FALSE;
    BOOL noImages = FALSE;
};

InfoBarData &data(IClass *cl, Object *obj)
{
    return *INST<InfoBarData>(cl, obj);
}

constexpr AttrField<InfoBarData> infoBarAttrs[] = {
    attrField<&InfoBarData::lineColPos>(MUIA_infoBar_LineColPos, Equal::Drop),
    attrField<&InfoBarData::showEOL>(MUIA_infoBar_ShowEOL, Equal::Drop),
    attrField<&InfoBarData::eolPos>(MUIA_infoBar_EOLPos, Equal::Drop),
    attrField<&InfoBarData::showEncoding>(MUIA_infoBar_ShowEncoding, Equal::Drop),
    attrField<&InfoBarData::encodingPos>(MUIA_infoBar_EncodingPos, Equal::Drop),
    attrField<&InfoBarData::scrollDivision>(MUIA_infoBar_ScrollButsDivision, Equal::Drop),
    attrField<&InfoBarData::scrollSide>(MUIA_infoBar_ScrollButsSide, Equal::Drop),
    attrField<&InfoBarData::column>(MUIA_infoBar_Column, Equal::Drop),
    attrField<&InfoBarData::line>(MUIA_infoBar_Line, Equal::Drop),
    attrField<&InfoBarData::encoding>(MUIA_infoBar_Encoding, Equal::Drop),
    attrField<&InfoBarData::eol>(MUIA_infoBar_EOL, Equal::Drop),
    attrField<&InfoBarData::tabIndex>(MUIA_infoBar_ActiveIndex, Equal::Drop),
    attrField<&InfoBarData::tabIndex>(MUIA_infoBar_SelectedIndex, Equal::Drop),
    attrField<&InfoBarData::contextMenu>(MUIA_infoBar_ContextMenu, Equal::Drop),
    attrField<&InfoBarData::noImages>(MUIA_infoBar_NoImages, Equal::Drop),
    // Requests: the same choice twice is acted on twice.
    attrField<&InfoBarData::menuNew>(MUIA_infoBar_MenuNew, Equal::Keep),
    attrField<&InfoBarData::menuSaveAs>(MUIA_infoBar_MenuSaveAs, Equal::Keep),
    attrField<&InfoBarData::menuCloseOthers>(MUIA_infoBar_MenuCloseOthers, Equal::Keep),
    attrField<&InfoBarData::menuCloseSelected>(MUIA_infoBar_MenuCloseSelected, Equal::Keep),
    attrField<&InfoBarData::menuCloseAll>(MUIA_infoBar_MenuCloseAll, Equal::Keep),
    attrField<&InfoBarData::menuSaveAll>(MUIA_infoBar_MenuSaveAll, Equal::Keep),
    attrField<&InfoBarData::closeIndex>(MUIA_infoBar_CloseIndex, Equal::Keep),
};

// The first word of the message is the address of the instance data. installNotifications and mNew
// both pass it that way, so a change to the layout has to be made in all three places.
InfoBarData *hookData(APTR message)
{
    return reinterpret_cast<InfoBarData *>(static_cast<IPTR *>(message)[0]);
}

// ---- the row's order ----

// Keeps an optional member's membership of the row in line with whether it is wanted.
void bringInRow(InfoBarData &d, Object *member, BOOL wanted, BOOL &inRow)
{
    // The flag guards against adding a member twice or removing one that is not there, as this
    // runs at each reordering whether or not anything changed.
    if (wanted && !inRow)
        DoMethod(d.row, OM_ADDMEMBER, member);
    else if (!wanted && inRow)
        DoMethod(d.row, OM_REMMEMBER, member);
    inRow = wanted;
}

// Works out the whole row from the settings: left members, tabs, right members, with the gaps
// between them. The counter is on one side or the other, so the two lists are never both empty.
// With the counter left, EOL shown on the right and no encoding, the order is counter, gap5, tabs,
// gap4, EOL indicator.
IPTR sortingFunc(Hook *, APTR, APTR message)
{
    InfoBarData &d = *hookData(message);
    const bool counterLeft = d.lineColPos == POS_LEFT;
    const bool eolLeft = d.showEOL && d.eolPos == POS_LEFT;
    const bool eolRight = d.showEOL && d.eolPos != POS_LEFT;
    const bool encodingLeft = d.showEncoding && d.encodingPos == POS_LEFT;
    const bool encodingRight = d.showEncoding && d.encodingPos != POS_LEFT;

    std::vector<Object *> left, right;
    if (counterLeft)
        left.push_back(d.counter);
    if (eolLeft)
        left.push_back(d.eolIndicator);
    if (encodingLeft)
        left.push_back(d.encodingIndicator);
    // With the counter on the right the two indicators change places, so the counter ends the row
    // and EOL stays next to it, as it does when all three are on the left.
    if (counterLeft) {
        if (eolRight)
            right.push_back(d.eolIndicator);
        if (encodingRight)
            right.push_back(d.encodingIndicator);
    } else {
        if (encodingRight)
            right.push_back(d.encodingIndicator);
        if (eolRight)
            right.push_back(d.eolIndicator);
        right.push_back(d.counter);
    }
    // gap5 is in the row for good and separates the tabs from one side; a second gap is needed
    // only when both sides have members.
    d.gap4Wanted = !left.empty() && !right.empty();

    // Membership is settled before the sort, since the list below names the wanted members and
    // they must be in the row by then.
    bringInRow(d, d.eolIndicator, d.showEOL ? TRUE : FALSE, d.eolInRow);
    bringInRow(d, d.encodingIndicator, d.showEncoding ? TRUE : FALSE, d.encodingInRow);
    bringInRow(d, d.gap4, d.gap4Wanted, d.gap4InRow);

    std::vector<IPTR> sort{MUIM_Group_Sort};
    for (Object *o : left)
        sort.push_back(toIPTR(o));
    // gap5 goes between the left members and the tabs, or after the tabs when the left side is
    // empty. With all on the right that gives tabs, gap5, encoding, EOL, counter.
    if (!left.empty())
        sort.push_back(toIPTR(d.gap5));
    sort.push_back(toIPTR(d.tabs));
    if (d.gap4Wanted)
        sort.push_back(toIPTR(d.gap4));
    if (left.empty())
        sort.push_back(toIPTR(d.gap5));
    for (Object *o : right)
        sort.push_back(toIPTR(o));
    // The list is the method's message itself, with the method ID in front and a zero to end the
    // objects.
    sort.push_back(0);
    DoMethodA(d.row, reinterpret_cast<Msg>(sort.data()));
    return TRUE;
}
Hook sortingHook{sortingFunc, nullptr, nullptr};

// A change of the settings while the bar is on screen reorders between InitChange and
// ExitChange, so the row is laid out anew once.
IPTR counterSortingFunc(Hook *, APTR, APTR message)
{
    InfoBarData &d = *hookData(message);
    // Off screen there is no layout to hold back, so the row is sorted directly.
    if (!d.shown)
        return CallHookPkt(&sortingHook, d.self, message);
    DoMethod(d.row, MUIM_Group_InitChange);
    CallHookPkt(&sortingHook, d.self, message);
    DoMethod(d.row, MUIM_Group_ExitChange);
    return TRUE;
}
Hook counterSortingHook{counterSortingFunc, nullptr, nullptr};

// ---- life ----

Object *makeGap(LONG width)
{
    return MUI_NewObject(MUIC_Rectangle, MUIA_FixWidth, width);
}

Object *makeBar()
{
    return MUI_NewObject(MUIC_Rectangle, MUIA_Rectangle_HBar, TRUE, MUIA_InnerTop, 1, MUIA_InnerBottom, 1);
}

void relay(Object *src, IPTR attr, Object *dst, IPTR dstAttr)
{
    muiNotify(src, attr, MUIV_EveryTime, dst, MUIM_Set, dstAttr, MUIV_TriggerValue);
}

// Needs the children and the final address of the instance data, which the hook notifications
// keep; hence it is called with the instance's own struct and not with mNew's local copy.
void installNotifications(InfoBarData &d)
{
    Object *obj = d.self;
    // Setting several of these in one call can run the hook once for each. mSet has stored all of
    // them by then, so the first run already gives the final order.
    for (IPTR attr : {MUIA_infoBar_LineColPos, MUIA_infoBar_ShowEOL, MUIA_infoBar_EOLPos,
                      MUIA_infoBar_EncodingPos, MUIA_infoBar_ShowEncoding})
        muiNotify(obj, attr, MUIV_EveryTime, MUIV_Notify_Self, MUIM_CallHook, &counterSortingHook, &d);
    relay(obj, MUIA_infoBar_ScrollButsDivision, d.tabs, MUIA_titleBut_ScrollButsDivision);
    relay(obj, MUIA_infoBar_ScrollButsSide, d.tabs, MUIA_titleBut_ScrollButsSide);
    relay(obj, MUIA_infoBar_Column, d.counter, MUIA_counter_Column);
    relay(obj, MUIA_infoBar_Line, d.counter, MUIA_counter_Line);
    relay(obj, MUIA_infoBar_Encoding, d.encodingIndicator, MUIA_infoEncod_Encoding);
    relay(obj, MUIA_infoBar_EOL, d.eolIndicator, MUIA_infoEOL_EOL);
    relay(obj, MUIA_infoBar_NoImages, d.tabs, MUIA_titleBut_NoImages);
    relay(obj, MUIA_infoBar_ActiveIndex, d.tabs, MUIA_titleBut_ActiveIndex);
    // The index travels both ways: ActiveIndex goes down to the tabs, and SelectedIndex comes back
    // up when the tabs report a selection.
    relay(d.tabs, MUIA_titleBut_SelectedIndex, obj, MUIA_infoBar_SelectedIndex);
    relay(obj, MUIA_infoBar_ContextMenu, d.tabs, MUIA_titleBut_ContextMenu);
    relay(d.tabs, MUIA_titleBut_MenuNew, obj, MUIA_infoBar_MenuNew);
    relay(d.tabs, MUIA_titleBut_MenuSaveAs, obj, MUIA_infoBar_MenuSaveAs);
    relay(d.tabs, MUIA_titleBut_MenuCloseOthers, obj, MUIA_infoBar_MenuCloseOthers);
    relay(d.tabs, MUIA_titleBut_MenuCloseSelected, obj, MUIA_infoBar_MenuCloseSelected);
    relay(d.tabs, MUIA_titleBut_CloseIndex, obj, MUIA_infoBar_CloseIndex);
    relay(d.tabs, MUIA_titleBut_MenuCloseAll, obj, MUIA_infoBar_MenuCloseAll);
    relay(d.tabs, MUIA_titleBut_MenuSaveAll, obj, MUIA_infoBar_MenuSaveAll);
}

void disposeAll(std::initializer_list<Object *> objects)
{
    // Nulls are passed over, so a caller can list objects whose creation may have failed.
    for (Object *o : objects)
        if (o)
            MUI_DisposeObject(o);
}

IPTR mNew(IClass *cl, Object *obj, opSet *msg)
{
    TagItem *given = msg->ops_AttrList;
    // Collected on the stack, as there is no instance data until the superclass has made the
    // object. Only the seven settings read below are taken from the creation tags; the other
    // fields start with the struct's defaults and change through OM_SET.
    InfoBarData local;
    local.lineColPos = static_cast<LONG>(GetTagData(MUIA_infoBar_LineColPos, POS_LEFT, given));
    local.showEOL = static_cast<BOOL>(GetTagData(MUIA_infoBar_ShowEOL, FALSE, given));
    local.eolPos = static_cast<LONG>(GetTagData(MUIA_infoBar_EOLPos, POS_LEFT, given));
    local.showEncoding = static_cast<BOOL>(GetTagData(MUIA_infoBar_ShowEncoding, FALSE, given));
    local.encodingPos = static_cast<LONG>(GetTagData(MUIA_infoBar_EncodingPos, POS_LEFT, given));
    local.scrollDivision = static_cast<LONG>(
        GetTagData(MUIA_infoBar_ScrollButsDivision, INFOBAR_SCROLL_DIVISION_DEFAULT, given));
    local.scrollSide =
        static_cast<LONG>(GetTagData(MUIA_infoBar_ScrollButsSide, INFOBAR_SCROLL_SIDE_DEFAULT, given));

    local.eolIndicator = NewObject(infoEOLClass->mcc_Class, nullptr, TAG_DONE, 0);
    local.encodingIndicator = NewObject(infoEncodClass->mcc_Class, nullptr, TAG_DONE, 0);
    local.gap5 = makeGap(5);
    local.gap4 = makeGap(4);
    local.counter = NewObject(counterClass->mcc_Class, nullptr, TAG_DONE, 0);
    // The scroll settings are passed directly because the relays that carry later changes are not
    // installed yet.
    local.tabs = NewObject(titleButClass->mcc_Class, nullptr, MUIA_titleBut_ScrollButsDivision,
                           local.scrollDivision, MUIA_titleBut_ScrollButsSide, local.scrollSide);
    // These three do not go into the row when it is created, so no group would notice that one is
    // missing. A null counter, gap5 or tabs is caught by the row itself. Nothing has an owner yet,
    // so all six are disposed here.
    if (!local.eolIndicator || !local.encodingIndicator || !local.gap4) {
        disposeAll(
            {local.eolIndicator, local.encodingIndicator, local.gap4, local.gap5, local.counter, local.tabs});
        return 0;
    }
    // The row and the bar own the members from here on: a group that fails takes them with it.
    local.row = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_HorizSpacing, 0,
                              MUIA_Group_SameSize, FALSE, MUIA_Group_Child, local.counter, MUIA_Group_Child,
                              local.gap5, MUIA_Group_Child, local.tabs);
    // A null row makes this call fail too, so the one test below covers both groups.
    obj = DoSuperNew(cl, obj, given, MUIA_Group_VertSpacing, 4, MUIA_Group_HorizSpacing, 0, MUIA_Group_Child,
                     makeBar(), MUIA_Group_Child, local.row, MUIA_Group_Child, makeBar());
    if (!obj) {
        // The counter, gap5 and the tabs have gone with the groups; these three were never handed
        // over.
        disposeAll({local.eolIndicator, local.encodingIndicator, local.gap4});
        return 0;
    }
    // The copy carries over the settings and child pointers with the three InRow flags still
    // FALSE, which is right for a row of counter, gap5 and tabs.
    InfoBarData &d = *new (INST_DATA(cl, obj)) InfoBarData(local);
    d.self = obj;
    IPTR message[] = {toIPTR(&d)};
    // Brings the wanted indicators into the row and puts it in order. The inner hook is called
    // directly, since the bar is not on screen yet.
    CallHookPkt(&sortingHook, obj, message);
    installNotifications(d);
    return toIPTR(obj);
}

// The indicators and gap 4 that are out of the row are the bar's own to dispose.
IPTR mDispose(IClass *cl, Object *obj, Msg msg)
{
    InfoBarData &d = data(cl, obj);
    if (!d.eolInRow)
        MUI_DisposeObject(d.eolIndicator);
    if (!d.encodingInRow)
        MUI_DisposeObject(d.encodingIndicator);
    if (!d.gap4InRow)
        MUI_DisposeObject(d.gap4);
    // After the flags have been read and before the superclass frees the instance memory. Members
    // still in the row are disposed by that call.
    d.~InfoBarData();
    return DoSuperMethodA(cl, obj, msg);
}

IPTR mSet(IClass *cl, Object *obj, opSet *msg)
{
    InfoBarData &d = data(cl, obj);
    TagItem *walk = msg->ops_AttrList;
    // Tags are handled in list order, so an index that comes after a line or column in the same
    // call puts those stored values back to -1. Set the index first.
    while (TagItem *t = NextTagItem(&walk)) {
        if (const AttrField<InfoBarData> *f = findAttr<InfoBarData>(infoBarAttrs, t->ti_Tag)) {
            const bool tab = t->ti_Tag == MUIA_infoBar_ActiveIndex || t->ti_Tag == MUIA_infoBar_SelectedIndex;
            // Another page: its values are passed on even when equal to the last page's.
            if (storeAttr(*f, d, t) && tab)
                d.column = d.line = d.eol = d.encoding = -1;
        } else if (t->ti_Tag == MUIA_infoBar_Title && t->ti_Data) {
            // The title is not stored here: the tabs hold it and mGet asks them for it. A null
            // title is not passed to them.
            SetAttrs(d.tabs, MUIA_titleBut_Title, t->ti_Data);
        }
    }
    // Runs after all tags are stored, because the superclass sets off the notifications and the
    // sorting hook reads the fields.
    return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
}

IPTR mGet(IClass *cl, Object *obj, opGet *msg)
{
    const InfoBarData &d = data(cl, obj);
    if (msg->opg_AttrID == MUIA_infoBar_Title) {
        *msg->opg_Storage = xget(d.tabs, MUIA_titleBut_Title);
        return TRUE;
    }
    if (loadAttr<InfoBarData>(infoBarAttrs, d, msg->opg_AttrID, msg->opg_Storage))
        return TRUE;
    return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
}

IPTR infoBarDispatcher(IClass *cl, Object *obj, Msg msg)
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
    case MUIM_Show:
        // Tells counterSortingFunc whether a change of settings needs InitChange and ExitChange
        // around it.
        data(cl, obj).shown = TRUE;
        return DoSuperMethodA(cl, obj, msg);
    case MUIM_Hide:
        data(cl, obj).shown = FALSE;
        return DoSuperMethodA(cl, obj, msg);
    case MUIM_infoBar_NewTitleBut:
        // Whatever nonzero result the tabs give is reduced to TRUE.
        return DoMethod(data(cl, obj).tabs, MUIM_titleBut_NewBut) ? TRUE : FALSE;
    case MUIM_infoBar_RemTitleBut:
        DoMethod(data(cl, obj).tabs, MUIM_titleBut_RemBut);
        // The next index is carried out even when it is the number the removed tab had.
        data(cl, obj).tabIndex = -1;
        return TRUE;
    case MUIM_infoBar_MarkBut: {
        const auto &m = messageAs<MUIP_infoBar_MarkBut>(msg);
        return DoMethod(data(cl, obj).tabs, MUIM_titleBut_MarkBut, m.index, m.bold);
    }
    case MUIM_infoBar_ChangeSelBut:
        DoMethod(data(cl, obj).tabs, MUIM_titleBut_ChangeSel, messageAs<MUIP_infoBar_ChangeSelBut>(msg).bold);
        return TRUE;
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

} // namespace

// mNew reaches the classes of the counter, the tabs and the two indicators through their
// mcc_Class, so those have to be set up before the first bar is created.
MUI_CustomClass *initInfoBarClass()
{
    return MUI_CreateCustomClass(nullptr, MUIC_Group, nullptr, sizeof(InfoBarData), infoBarDispatcher);
}
