/*
 * Manages the open documents: a page-mode group holds the pages, and the find and go-to-line
 * panels are members of the outer group only while shown. Document work goes to the current page,
 * whose attributes are mirrored into the group's, so the outside can listen to one object. A
 * selection sets MUIA_grpED_ActivePage, passes through the page group and comes back to
 * pageSelFunc, which makes the page current. The hooks share one GrpEDData, handed to them as a
 * parameter. Timed backups wait for MUIM_Setup, and mDispose ends them before the pages go.
 */
#include "workspace/grpED.h"

#include "core/loc.h"
#include "core/quillax.h"
#include "core/recents.h"
#include "mcc/texteditor.h"
#include "mui/application.h"
#include "mui/area.h"
#include "mui/calls.h"
#include "mui/group.h"
#include "mui/text.h"
#include "mui/window.h"
#include "workspace/attrTable.h"
#include "workspace/backups.h"
#include "workspace/fileRequest.h"
#include "workspace/findBar.h"
#include "workspace/gotoline.h"
#include "workspace/littleGrp.h"
#include "workspace/mgroup.h"
#include "workspace/paged.h"
#include "workspace/panelParts.h"
#include "workspace/searchData.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

// Only the pointer is handled here and passed on to the pages, so the type can stay incomplete.
struct SmartCutTable;

namespace
{

constexpr size_t TITLE_MAX = 2049;
// Stands for "not known yet". It lies outside the page indexes and the TRUE and FALSE states, so
// the first real value differs from it.
constexpr LONG NO_VALUE = -1;
constexpr LONG STATUS_FOUND = 1, STATUS_NOT_FOUND = 0, STATUS_NEUTRAL = 2;
// Bits that are combined. In replaceAllFunc a request of 1 (from the top) and a last search of 6
// (next, with case) give 1 | 4 = 5: from the top, with case.
constexpr ULONG SEARCH_FROM_TOP = 1, SEARCH_NEXT = 2;
constexpr ULONG SEARCH_CASE = 4, SEARCH_PATTERN = 8;

// Holds strings and other members that need construction, so mNew builds it in the instance memory
// and mDispose destroys it by hand.
struct GrpEDData {
    // The group object, for the functions that are given only this record.
    Object *self = nullptr;
    // Null until newPage has made the first page; pages() and mDispose both test for that.
    Object *pageGroup = nullptr;
    // Borrowed: the page belongs to pageGroup. It must be changed before the page it points to is
    // disposed of or straight after, as closePage does.
    Object *currentPage = nullptr;
    // Keeps the group from being empty until newPage puts the page group in its place.
    Object *placeholder = nullptr;
    Object *findPanel = nullptr;
    Object *goToLinePanel = nullptr;
    // Also read as the membership of findPanel: showFind, hideFind and mDispose take TRUE to mean
    // that the panel is outside the group.
    LONG findHidden = TRUE;
    // The real membership of goToLinePanel. goToLineShown is what was asked for, and the show and
    // hide hooks bring this flag in line with it.
    BOOL goToLineAttached = FALSE;
    // Setting one of these is the event. notifyGroup turns it into a method of the find panel and
    // does not pass the value along.
    LONG searchTrigger = 0, searchBackTrigger = 0, replaceTrigger = 0;
    LONG searchStatus = STATUS_NEUTRAL, replaceStatus = STATUS_NEUTRAL;
    LONG replaceShown = FALSE;
    // The current page's state as last published upward; NO_VALUE after a switch.
    LONG changed = NO_VALUE, marked = NO_VALUE, undo = NO_VALUE, redo = NO_VALUE, cursorX = NO_VALUE,
         cursorY = NO_VALUE;
    // One less than the number of pages: three pages give 2. It is changed through its attribute,
    // so that listeners hear of it.
    LONG lastPageIndex = 0;
    LONG activePage = NO_VALUE;
    // Starts at -1, so the first page gets 0 and a name without a number, and the second gets 1.
    LONG untitledCounter = NO_VALUE;
    LONG activateEditor = FALSE;
    LONG fixedFont = TRUE, convertTabs = TRUE;
    LONG eol = NO_VALUE, encoding = NO_VALUE;
    LONG goToLineShown = FALSE;
    LONG contextMenu = FALSE, noImages = FALSE, wrapEnabled = FALSE, wrapColumn = 0;
    LONG align = 0;
    SmartCutTable *functionKeys = nullptr;
    // A copy: the page's own path buffer moves when the page gets a longer name.
    std::string path;
    bool hasPath = false;
    std::string title;
    // With lastFoundPage, the text last searched for from a result entry; findIntoSpecifiedPage
    // uses both to tell a repeat from a new request.
    std::string lastFoundText;
    LONG lastFoundPage = NO_VALUE;
    // Kept as the pointer that was set, not as a copy, so the setter has to keep the text alive.
    // The same holds for backupDir.
    CONST_STRPTR lastDrawer = nullptr;
    // Kept for the timed backups.
    LONG backups = FALSE, backupInterval = 60, deleteBackups = FALSE;
    STRPTR backupDir = nullptr;
    BackupState backup;
    bool setUp = false; // backups start once the group is in an application
    PageMark pageMark;  // what MUIA_grpED_PageMark last published
};

// Attributes that are plain LONG fields. mSet stores and mGet reads through this table, so a
// further one needs a field and a row but no case. Drop is for values that should go no further
// when nothing changed, Keep for those where each setting counts, such as the search triggers.
constexpr AttrField<GrpEDData> fields[] = {
    attrField<&GrpEDData::changed>(MUIA_grpED_Changed, Equal::Drop),
    attrField<&GrpEDData::activateEditor>(MUIA_grpED_ActivateEditor, Equal::Drop),
    attrField<&GrpEDData::lastPageIndex>(MUIA_grpED_LastPageIndex, Equal::Drop),
    attrField<&GrpEDData::encoding>(MUIA_grpED_Encoding, Equal::Drop),
    attrField<&GrpEDData::eol>(MUIA_grpED_EOL, Equal::Drop),
    attrField<&GrpEDData::goToLineShown>(MUIA_grpED_GoToLineShown, Equal::Drop),
    attrField<&GrpEDData::findHidden>(MUIA_grpED_FindHidden, Equal::Drop),
    attrField<&GrpEDData::replaceShown>(MUIA_grpED_ReplaceShown, Equal::Drop),
    attrField<&GrpEDData::contextMenu>(MUIA_grpED_ContextMenu, Equal::Drop),
    attrField<&GrpEDData::noImages>(MUIA_grpED_NoImages, Equal::Drop),
    attrField<&GrpEDData::wrapEnabled>(MUIA_grpED_WrapEnabled, Equal::Drop),
    attrField<&GrpEDData::wrapColumn>(MUIA_grpED_WrapColumn, Equal::Drop),
    attrField<&GrpEDData::align>(MUIA_grpED_Align, Equal::Drop),
    attrField<&GrpEDData::convertTabs>(MUIA_grpED_ConvertTabs, Equal::Drop),
    attrField<&GrpEDData::backups>(MUIA_grpED_Backups, Equal::Drop),
    attrField<&GrpEDData::backupInterval>(MUIA_grpED_BackupInterval, Equal::Drop),
    attrField<&GrpEDData::deleteBackups>(MUIA_grpED_DeleteBackups, Equal::Drop),
    attrField<&GrpEDData::marked>(MUIA_grpED_AreaMarked, Equal::Keep),
    attrField<&GrpEDData::undo>(MUIA_grpED_UndoAvailable, Equal::Keep),
    attrField<&GrpEDData::redo>(MUIA_grpED_RedoAvailable, Equal::Keep),
    attrField<&GrpEDData::cursorX>(MUIA_grpED_CursorX, Equal::Keep),
    attrField<&GrpEDData::cursorY>(MUIA_grpED_CursorY, Equal::Keep),
    attrField<&GrpEDData::searchTrigger>(MUIA_grpED_SetSearch, Equal::Keep),
    attrField<&GrpEDData::searchBackTrigger>(MUIA_grpED_SetSearchBack, Equal::Keep),
    attrField<&GrpEDData::replaceTrigger>(MUIA_grpED_SetReplace, Equal::Keep),
    attrField<&GrpEDData::searchStatus>(MUIA_grpED_SearchStatus, Equal::Keep),
    attrField<&GrpEDData::replaceStatus>(MUIA_grpED_ReplaceStatus, Equal::Keep),
};

// The hooks in this file get the address of the record as their first parameter, so every
// notification that calls one has to pass &d first.
GrpEDData &hookData(APTR msg)
{
    return *reinterpret_cast<GrpEDData *>(static_cast<IPTR *>(msg)[0]);
}

// Only for hooks that are called with a second parameter, as callHookOn does. The show, hide,
// escape and title hooks are given the record alone and have no such word to read.
IPTR hookValue(APTR msg)
{
    return static_cast<IPTR *>(msg)[1];
}

CONST_STRPTR str(IPTR word)
{
    return fromIPTR<CONST_STRPTR>(word);
}

// The pages in page order.
std::vector<Object *> pages(const GrpEDData &d)
{
    // A copy of the child list, so that callers can count, index and search it. The pointers in it
    // are good only until a page is removed.
    std::vector<Object *> list;
    if (!d.pageGroup)
        return list;
    auto **children = reinterpret_cast<Object **>(xget(d.pageGroup, MUIA_Group_ChildList));
    for (; children && *children; ++children)
        list.push_back(*children);
    return list;
}

// An index outside the pages, NO_VALUE included, gives null. Callers test for it, since an index
// can come from a notification or from outside.
Object *pageAt(const GrpEDData &d, LONG index)
{
    const std::vector<Object *> all = pages(d);
    if (index < 0 || static_cast<size_t>(index) >= all.size())
        return nullptr;
    return all[static_cast<size_t>(index)];
}

CONST_STRPTR pageText(Object *page, IPTR attr)
{
    return reinterpret_cast<CONST_STRPTR>(xget(page, attr));
}

// The file name, or the untitled name while the page has none.
CONST_STRPTR pageName(Object *page)
{
    CONST_STRPTR file = pageText(page, MUIA_pagED_FileName);
    return file && *file ? file : pageText(page, MUIA_pagED_UntitledName);
}

void updateRecents(CONST_STRPTR path)
{
    noteRecent(path);
}

// ---- the modified-text question ----

enum class Answer { GoOn, SaveFailed, Cancelled };

// What MUIM_pagED_isChanged returns for the two buttons that let things go on; askAboutChanges
// takes any other result as a cancel.
constexpr IPTR ANSWER_YES = 1, ANSWER_NO = 2;

// Saves a page after Yes: under its own path, or, for a page that never had one, under the name
// the user gives now.
Answer saveAfterYes(const GrpEDData &d, Object *page)
{
    CONST_STRPTR own = pageText(page, MUIA_pagED_Path);
    if (own && *own)
        return DoMethod(page, MUIM_pagED_SaveProcQ, FALSE, 0, 0, FALSE) ? Answer::GoOn : Answer::SaveFailed;
    char target[SAVE_PATH_SIZE];
    // Leaving without a chosen path cancels the whole operation, so the text stays in the page. It
    // does not count as a failed save.
    if (askSavePath(d.self, d.lastDrawer, target) != SavePath::Chosen)
        return Answer::Cancelled;
    return DoMethod(page, MUIM_pagED_SaveProcQ, FALSE, 0, target, FALSE) ? Answer::GoOn : Answer::SaveFailed;
}

// The quiet test comes first, so an unchanged page goes on without a question. No page at all also
// gives GoOn, which is why closePage tests the page again afterwards.
Answer askAboutChanges(const GrpEDData &d)
{
    Object *page = d.currentPage;
    if (!page || !DoMethod(page, MUIM_pagED_isChangedQuiet))
        return Answer::GoOn;
    switch (DoMethod(page, MUIM_pagED_isChanged)) {
    case ANSWER_YES:
        return saveAfterYes(d, page);
    case ANSWER_NO:
        return Answer::GoOn;
    default:
        return Answer::Cancelled;
    }
}

// Meant for SaveFailed and Cancelled only. GoOn would come out as a cancelled close, so the
// callers deal with it before they get here.
LONG closeResult(Answer a)
{
    return a == Answer::SaveFailed ? PAGE_SAVE_FAILED : PAGE_CLOSE_CANCELLED;
}

// ---- hooks ----

IPTR pageSelFunc(Hook *, APTR, APTR msg)
{
    GrpEDData &d = hookData(msg);
    Object *page = pageAt(d, static_cast<LONG>(hookValue(msg)));
    if (!page)
        return 0;
    // The page becomes current before it reports its state, so anything that reacts to the
    // mirrored attributes already finds the right page when it asks the group.
    SetAttrs(d.self, MUIA_grpED_CurrentPage, page);
    DoMethod(page, MUIM_pagED_UpdateNotify, TRUE);
    SetAttrs(page, MUIA_pagED_Activate, TRUE);
    CONST_STRPTR file = pageText(page, MUIA_pagED_FileName);
    if (file && *file) {
        SetAttrs(d.self, MUIA_grpED_Title, file);
        SetAttrs(d.self, MUIA_grpED_Path, pageText(page, MUIA_pagED_Path));
    } else {
        // For an untitled page its name stands in for the path. A path in the group is therefore
        // no proof of a file on disk, and hasPath is true here as well.
        CONST_STRPTR untitled = pageText(page, MUIA_pagED_UntitledName);
        SetAttrs(d.self, MUIA_grpED_Title, untitled);
        SetAttrs(d.self, MUIA_grpED_Path, untitled);
    }
    return 0;
}

// After a new page has been selected: the window title follows it. Pushed to the page, so a page
// disposed meanwhile takes its pending update with it.
IPTR newPageTitleFunc(Hook *, APTR page, APTR msg)
{
    GrpEDData &d = hookData(msg);
    auto *p = static_cast<Object *>(page);
    // The call was only queued, so the user may have moved to another page by now; in that case
    // the title belongs to that page and is left alone.
    if (p == d.currentPage) {
        // By now a file may have been loaded into it: its whole path, as a switch to it gives.
        CONST_STRPTR path = pageText(p, MUIA_pagED_Path);
        SetAttrs(d.self, MUIA_grpED_Path, path && *path ? path : pageName(p));
    }
    return 0;
}

IPTR changeConvertTabsFunc(Hook *, APTR, APTR msg)
{
    GrpEDData &d = hookData(msg);
    for (Object *p : pages(d))
        SetAttrs(p, MUIA_pagED_ConvertTabs, hookValue(msg));
    return 0;
}

// The operation that ran gets its result and the other one goes neutral, so the find panel does
// not show an old replace result next to a new search, or the reverse.
void setStatuses(GrpEDData &d, bool found, bool replace)
{
    const LONG hit = found ? STATUS_FOUND : STATUS_NOT_FOUND;
    SetAttrs(d.self, replace ? MUIA_grpED_ReplaceStatus : MUIA_grpED_SearchStatus, hit);
    SetAttrs(d.self, replace ? MUIA_grpED_SearchStatus : MUIA_grpED_ReplaceStatus, STATUS_NEUTRAL);
}

// Serves the panel's search and replace notifications alike; the kind in the request decides the
// mode and which of the two statuses gets the result.
IPTR searchFunc(Hook *, APTR, APTR msg)
{
    GrpEDData &d = hookData(msg);
    // Both records start with the text, then the flags and the kind.
    const auto *request = reinterpret_cast<const SearchRequest *>(hookValue(msg));
    if (!request || !d.currentPage)
        return 0;
    const bool replace = request->kind == SEARCH_REPLACE;
    const IPTR mode = replace ? MUIV_pagED_Search_Replace : MUIV_pagED_Search_Find;
    const IPTR found = DoMethod(d.currentPage, MUIM_pagED_Search, request->text, request->flags, mode);
    setStatuses(d, found != 0, replace);
    return 0;
}

IPTR replaceAllFunc(Hook *, APTR, APTR msg)
{
    GrpEDData &d = hookData(msg);
    const auto *request = reinterpret_cast<const ReplaceRequest *>(hookValue(msg));
    // The request brings the replacement, but the text to look for comes from the panel's last
    // search. Without such a search nothing is replaced.
    const auto *last = reinterpret_cast<const SearchRequest *>(xget(d.findPanel, MUIA_findBar_Search));
    if (!request || !last || !d.currentPage)
        return 0;
    // Where to start is the request's; what counts as a match (case, pattern) is the user's, as
    // the search just made had it.
    const ULONG flags =
        (request->flags & (SEARCH_FROM_TOP | SEARCH_NEXT)) | (last->flags & (SEARCH_CASE | SEARCH_PATTERN));
    const IPTR replaced =
        DoMethod(d.currentPage, MUIM_pagED_ReplaceAll, last->text, request->replacement, flags);
    // Nothing replaced is nothing found, never a success.
    if (replaced)
        setStatuses(d, true, true);
    else
        setStatuses(d, false, false);
    return 0;
}

// Pages on top, then the go-to-line panel, then the find panel, whichever came first.
void sortChildren(GrpEDData &d, bool withFind)
{
    // MUIM_Group_Sort wants the members in their new order, closed by a null, and their number
    // varies, so the message is built by hand. withFind is a parameter because hideFind sorts
    // before it changes findHidden.
    std::vector<IPTR> msg{MUIM_Group_Sort, toIPTR(d.pageGroup)};
    if (d.goToLineAttached)
        msg.push_back(toIPTR(d.goToLinePanel));
    if (withFind)
        msg.push_back(toIPTR(d.findPanel));
    msg.push_back(0);
    DoMethodA(d.self, reinterpret_cast<Msg>(msg.data()));
}

// A panel closed while the keys went to it gives them back to the page, so typing goes on
// where it went.
void giveKeysBack(GrpEDData &d, bool keysBack)
{
    if (keysBack && d.currentPage)
        SetAttrs(d.currentPage, MUIA_pagED_Activate, TRUE);
}

// The go-to-line panel in or out, below the pages and above the find panel.
void attachGoToLine(GrpEDData &d, bool attach)
{
    // Setting MUIA_goToLine_Close further down comes back here through the notifications. The flag
    // is already up to date by then, so the second call ends at this test.
    if ((d.goToLineAttached != FALSE) == attach)
        return;
    // Asked while the panel is still a member, since a removed object no longer belongs to the
    // window that knows where the keys go.
    const bool keysBack = !attach && hasTheKeys(d.goToLinePanel);
    // MUI wants members added, removed and sorted between InitChange and ExitChange; the new
    // layout is then made once, at the end.
    DoMethod(d.self, MUIM_Group_InitChange);
    DoMethod(d.self, attach ? OM_ADDMEMBER : OM_REMMEMBER, d.goToLinePanel);
    d.goToLineAttached = attach ? TRUE : FALSE;
    sortChildren(d, !d.findHidden);
    DoMethod(d.self, MUIM_Group_ExitChange);
    SetAttrs(d.goToLinePanel, MUIA_goToLine_Close, attach ? FALSE : TRUE);
    giveKeysBack(d, keysBack);
}

IPTR showGoToLineFunc(Hook *, APTR, APTR msg)
{
    attachGoToLine(hookData(msg), true);
    return 0;
}

IPTR hideGoToLineFunc(Hook *, APTR, APTR msg)
{
    attachGoToLine(hookData(msg), false);
    return 0;
}

// Escape in a panel's string gives the keys back to the page; the panel stays open.
IPTR panelEscapeFunc(Hook *, APTR, APTR msg)
{
    GrpEDData &d = hookData(msg);
    // When the keys are in neither panel, Escape changes nothing here.
    giveKeysBack(d, hasTheKeys(d.findPanel) || hasTheKeys(d.goToLinePanel));
    return 0;
}

IPTR goToLineFunc(Hook *, APTR, APTR msg)
{
    GrpEDData &d = hookData(msg);
    // Goes through the group's own method, so an open find panel is offered the command before the
    // page. The result comes back to the go-to-line panel as its state.
    const IPTR rc = DoMethod(d.self, MUIM_grpED_ClipProc, hookValue(msg));
    SetAttrs(d.goToLinePanel, MUIA_goToLine_State, rc ? 1 : 0);
    return 0;
}

// A page's changed state was set: its tab and list entry follow it, whichever page is shown.
IPTR pageMarkFunc(Hook *, APTR, APTR msg)
{
    GrpEDData &d = hookData(msg);
    // The page comes as a fixed parameter of the notification, because the one that changed need
    // not be the current one.
    auto *page = reinterpret_cast<Object *>(hookValue(msg));
    const auto changed = static_cast<BOOL>(static_cast<IPTR *>(msg)[2]);
    const std::vector<Object *> all = pages(d);
    const auto at = std::find(all.begin(), all.end(), page);
    if (at == all.end())
        return 0;
    // The index is looked up each time, since closing a page moves the later ones down. Listeners
    // get a pointer to this field, so the mark is kept in the record and not in a local.
    d.pageMark = {static_cast<LONG>(at - all.begin()), changed};
    SetAttrs(d.self, MUIA_grpED_PageMark, &d.pageMark);
    return 0;
}

Hook pageSelHook{pageSelFunc};
Hook pageMarkHook{pageMarkFunc};
Hook newPageTitleHook{newPageTitleFunc};
Hook changeConvertTabsHook{changeConvertTabsFunc};
Hook searchHook{searchFunc};
Hook replaceAllHook{replaceAllFunc};
Hook showGoToLineHook{showGoToLineFunc};
Hook hideGoToLineHook{hideGoToLineFunc};
Hook panelEscapeHook{panelEscapeFunc};
Hook goToLineHook{goToLineFunc};

// ---- notifications ----

void relay(Object *src, IPTR attr, IPTR trigger, Object *dst, IPTR dstAttr)
{
    muiNotify(src, attr, trigger, dst, MUIM_Set, dstAttr, MUIV_TriggerValue);
}

void callHookOn(Object *src, IPTR attr, IPTR trigger, GrpEDData &d, Hook *hook)
{
    // The address of the record can be stored in a notification because instance data stays in
    // place for the life of the object.
    muiNotify(src, attr, trigger, d.self, MUIM_CallHook, hook, &d, MUIV_TriggerValue);
}

// What the group passes to every page.
constexpr std::pair<IPTR, IPTR> settingsToPages[] = {
    {MUIA_grpED_ContextMenu, MUIA_pagED_ContextMenu},
    {MUIA_grpED_FunctionKeys, MUIA_pagED_FunctionKeys},
    {MUIA_grpED_WrapEnabled, MUIA_pagED_WrapEnabled},
    {MUIA_grpED_WrapColumn, MUIA_pagED_WrapColumn},
};

// Notifications live in the object they listen to. Those on the page disappear with it, but those
// on the group that point to the page outlive it, and forgetPage has to remove them.
void notifyPage(GrpEDData &d, Object *page)
{
    static constexpr std::pair<IPTR, IPTR> mirrors[] = {
        {MUIA_pagED_Changed, MUIA_grpED_Changed},
        {MUIA_pagED_AreaMarked, MUIA_grpED_AreaMarked},
        {MUIA_pagED_UndoAvailable, MUIA_grpED_UndoAvailable},
        {MUIA_pagED_RedoAvailable, MUIA_grpED_RedoAvailable},
        {MUIA_pagED_CursorX, MUIA_grpED_CursorX},
        {MUIA_pagED_CursorY, MUIA_grpED_CursorY},
        {MUIA_pagED_Encoding, MUIA_grpED_Encoding},
        {MUIA_pagED_EOL, MUIA_grpED_EOL},
        {MUIA_pagED_Path, MUIA_grpED_Path},
        {MUIA_pagED_Align, MUIA_grpED_Align},
        {MUIA_pagED_FileName, MUIA_grpED_Title},
    };
    for (auto [from, to] : mirrors)
        relay(page, from, MUIV_EveryTime, d.self, to);
    muiNotify(page, MUIA_pagED_Changed, MUIV_EveryTime, d.self, MUIM_CallHook, &pageMarkHook, &d, page,
              MUIV_TriggerValue);
    muiNotify(d.self, MUIA_grpED_ActivateEditor, TRUE, page, MUIM_Set, MUIA_pagED_Activate, TRUE);
    for (auto [from, to] : settingsToPages)
        relay(d.self, from, MUIV_EveryTime, page, to);
}

// Without this the group would go on setting attributes on a disposed page. A further notification
// from the group to the page in notifyPage needs its counterpart here.
void forgetPage(GrpEDData &d, Object *page)
{
    DoMethod(d.self, MUIM_KillNotifyObj, MUIA_grpED_ActivateEditor, page);
    for (auto [from, to] : settingsToPages)
        DoMethod(d.self, MUIM_KillNotifyObj, from, page);
}

// Called once, after newPage has made the first page: it listens to the page group, which does not
// exist before that.
void notifyGroup(GrpEDData &d)
{
    Object *self = d.self;
    Object *find = d.findPanel;
    Object *line = d.goToLinePanel;
    // A selection makes a round trip: the attribute set on the group goes to the page group, and
    // the change there calls pageSelFunc with the index.
    relay(self, MUIA_grpED_ActivePage, MUIV_EveryTime, d.pageGroup, MUIA_littleGrp_Page);
    callHookOn(d.pageGroup, MUIA_littleGrp_Page, MUIV_EveryTime, d, &pageSelHook);
    relay(self, MUIA_grpED_ActivePageAlt, MUIV_EveryTime, d.pageGroup, MUIA_littleGrp_PageAlt);
    callHookOn(d.pageGroup, MUIA_littleGrp_PageAlt, MUIV_EveryTime, d, &pageSelHook);
    callHookOn(self, MUIA_grpED_ConvertTabs, MUIV_EveryTime, d, &changeConvertTabsHook);

    muiNotify(self, MUIA_grpED_SetSearch, MUIV_EveryTime, find, MUIM_findBar_SetSearch, 0);
    muiNotify(self, MUIA_grpED_SetSearchBack, MUIV_EveryTime, find, MUIM_findBar_SetSearchBack);
    muiNotify(self, MUIA_grpED_SetReplace, MUIV_EveryTime, find, MUIM_findBar_SetReplace, 0, FALSE);
    callHookOn(find, MUIA_findBar_Search, MUIV_EveryTime, d, &searchHook);
    callHookOn(find, MUIA_findBar_Replace, MUIV_EveryTime, d, &searchHook);
    callHookOn(find, MUIA_findBar_ReplaceAll, MUIV_EveryTime, d, &replaceAllHook);
    muiNotify(find, MUIA_findBar_Close, TRUE, self, MUIM_grpED_HideFind);
    relay(find, MUIA_findBar_ReplaceShown, MUIV_EveryTime, self, MUIA_grpED_ReplaceShown);
    relay(self, MUIA_grpED_SearchStatus, MUIV_EveryTime, find, MUIA_findBar_SearchState);
    relay(self, MUIA_grpED_ReplaceStatus, MUIV_EveryTime, find, MUIA_findBar_ReplaceState);
    relay(self, MUIA_grpED_ContextMenu, MUIV_EveryTime, find, MUIA_findBar_ContextMenu);
    relay(self, MUIA_grpED_NoImages, MUIV_EveryTime, find, MUIA_findBar_NoImages);

    // The panel speaks of closed and the group of shown, hence the negated value: Close TRUE sets
    // GoToLineShown to FALSE, and that calls the hook which removes the panel.
    muiNotify(line, MUIA_goToLine_Close, MUIV_EveryTime, self, MUIM_Set, MUIA_grpED_GoToLineShown,
              MUIV_NotTriggerValue);
    muiNotify(self, MUIA_grpED_GoToLineShown, TRUE, self, MUIM_CallHook, &showGoToLineHook, &d);
    muiNotify(self, MUIA_grpED_GoToLineShown, FALSE, self, MUIM_CallHook, &hideGoToLineHook, &d);
    callHookOn(line, MUIA_goToLine_Command, MUIV_EveryTime, d, &goToLineHook);
    relay(self, MUIA_grpED_NoImages, MUIV_EveryTime, line, MUIA_goToLine_NoImages);
}

// ---- pages ----

std::string untitledName(LONG counter)
{
    // Counter 0 gives the bare catalog name, and 2 gives the same name with "(2)" put directly
    // behind it.
    std::string name = _(MSG_NEW_FILE);
    if (counter != 0)
        name += "(" + std::to_string(counter) + ")";
    return name;
}

IPTR newPage(GrpEDData &d)
{
    // Counted up before the page is made, because the page gets the number as its user data. The
    // failure paths count back, so a failed attempt leaves no gap in the names.
    ++d.untitledCounter;
    Object *page = NewObject(pagEDClass->mcc_Class, nullptr, MUIA_pagED_FixedFont, d.fixedFont,
                             MUIA_pagED_ConvertTabs, d.convertTabs, MUIA_pagED_ContextMenu, d.contextMenu,
                             MUIA_pagED_FunctionKeys, d.functionKeys, MUIA_pagED_WrapEnabled, d.wrapEnabled,
                             MUIA_pagED_WrapColumn, d.wrapColumn, MUIA_UserData, d.untitledCounter);
    if (!page) {
        --d.untitledCounter;
        return 0;
    }
    const bool first = d.pageGroup == nullptr;
    if (first) {
        d.pageGroup =
            NewObject(littleGrpClass->mcc_Class, nullptr, MUIA_Group_PageMode, TRUE, MUIA_Group_Child, page);
        if (!d.pageGroup) {
            MUI_DisposeObject(page);
            --d.untitledCounter;
            return 0;
        }
        // The page group goes in before the placeholder comes out, so the group has a member at
        // each moment.
        DoMethod(d.self, MUIM_Group_InitChange);
        DoMethod(d.self, OM_ADDMEMBER, d.pageGroup);
        DoMethod(d.self, OM_REMMEMBER, d.placeholder);
        sortChildren(d, !d.findHidden);
        DoMethod(d.self, MUIM_Group_ExitChange);
    } else {
        // This change stays open until the page is named and its notifications are in place; only
        // then is the layout made.
        DoMethod(d.pageGroup, MUIM_Group_InitChange);
        DoMethod(d.pageGroup, OM_ADDMEMBER, page);
        SetAttrs(d.self, MUIA_grpED_LastPageIndex, d.lastPageIndex + 1);
    }
    const std::string name = untitledName(d.untitledCounter);
    SetAttrs(page, MUIA_pagED_UntitledName, name.c_str());
    SetAttrs(d.self, MUIA_grpED_Title, name.c_str());
    notifyPage(d, page);
    if (first) {
        // The first page is made current directly, as notifyGroup has not been called yet and no
        // selection could reach pageSelFunc. A later page becomes current only when it is
        // selected.
        SetAttrs(d.self, MUIA_grpED_CurrentPage, page);
    } else {
        DoMethod(d.pageGroup, MUIM_Group_ExitChange);
        DoMethod(page, MUIM_pagED_UpdateNotify, FALSE);
        // The title is updated by a queued call, which leaves the caller time to select the page
        // or load a file into it. Outside an application there is no queue, and the update is left
        // out.
        if (auto *app = reinterpret_cast<Object *>(xget(d.self, MUIA_ApplicationObject)))
            muiPush(app, page, MUIM_CallHook, &newPageTitleHook, &d);
    }
    // The number of pages: after the second one lastPageIndex is 1 and the result is 2. The 0
    // returned above means failure.
    return static_cast<IPTR>(d.lastPageIndex + 1);
}

IPTR closePage(GrpEDData &d)
{
    const Answer a = askAboutChanges(d);
    if (a != Answer::GoOn)
        return static_cast<IPTR>(closeResult(a));
    Object *page = d.currentPage;
    // The only page left is not removed; restoreInitialStatusPage is there to empty it in place.
    if (!page || d.lastPageIndex == 0)
        return static_cast<IPTR>(PAGE_CLOSE_CANCELLED);
    DoMethod(d.self, MUIM_Group_InitChange);
    // Done while the page still exists, so that none of the attributes set below can reach a page
    // that is gone.
    forgetPage(d, page);
    DoMethod(d.pageGroup, MUIM_Group_InitChange);
    DoMethod(d.pageGroup, OM_REMMEMBER, page);
    DoMethod(d.pageGroup, MUIM_Group_ExitChange);
    // OM_REMMEMBER gives the page back to us, so it is not disposed of with the group and has to
    // go here.
    MUI_DisposeObject(page);
    // currentPage still points to the disposed page, so the first page takes its place until the
    // caller selects one. NoNotify keeps listeners from taking this for a selection.
    SetAttrs(d.self, MUIA_NoNotify, TRUE, MUIA_grpED_CurrentPage, pageAt(d, 0));
    // The next selection must pass the equal-value filters, even with the old index.
    SetAttrs(d.pageGroup, MUIA_NoNotify, TRUE, MUIA_littleGrp_Page, NO_VALUE);
    d.activePage = NO_VALUE;
    SetAttrs(d.self, MUIA_grpED_LastPageIndex, d.lastPageIndex - 1);
    DoMethod(d.self, MUIM_Group_ExitChange);
    // The number of pages left: closing one of three takes lastPageIndex from 2 to 1, and the
    // result is 2.
    return static_cast<IPTR>(d.lastPageIndex + 1);
}

IPTR restoreInitialStatusPage(GrpEDData &d)
{
    const Answer a = askAboutChanges(d);
    if (a != Answer::GoOn)
        return static_cast<IPTR>(closeResult(a));
    DoMethod(d.currentPage, MUIM_pagED_RestoreInitialStatusED);
    SetAttrs(d.currentPage, MUIA_pagED_UntitledName, _(MSG_NEW_FILE));
    // With the changed state: the emptied page is unmodified, whatever it held before.
    DoMethod(d.currentPage, MUIM_pagED_UpdateNotify, TRUE);
    SetAttrs(d.self, MUIA_grpED_Title, _(MSG_NEW_FILE));
    SetAttrs(d.self, MUIA_grpED_Path, _(MSG_NEW_FILE));
    // The emptied page counts as the first untitled one again, so the next new page gets the
    // number 1.
    d.untitledCounter = 0;
    return 1;
}

// Tells a failed save from a cancelled question, where isChangedCurrentPage gives 0 for both.
IPTR checkAndSaveCurrentPage(GrpEDData &d)
{
    const Answer a = askAboutChanges(d);
    return static_cast<IPTR>(a == Answer::GoOn ? 1 : closeResult(a));
}

// The result reads the other way round from the name: 1 means the caller may go on, because the
// text was unchanged, saved or given up, and 0 means that it may not.
IPTR isChangedCurrentPage(GrpEDData &d)
{
    return askAboutChanges(d) == Answer::GoOn ? 1 : 0;
}

// ---- document relays ----

IPTR open(GrpEDData &d, const MUIP_grpED_Open &m)
{
    Object *page = d.currentPage;
    // A path the page sets during this call reaches d.path through the mirror in notifyPage, and
    // the lines below read it from there.
    if (!page || !DoMethod(page, MUIM_pagED_OpenProcQ, m.path, m.mode))
        return 0;
    // A loaded file is a recent one; an inserted file leaves the page's own path in place, and
    // that one got into the list when it was loaded or saved.
    if (static_cast<LONG>(m.mode) == PAGE_OPEN_LOAD && d.hasPath)
        updateRecents(d.path.c_str());
    DoMethod(page, MUIM_pagED_UpdateNotify, TRUE);
    if (static_cast<LONG>(m.mode) != PAGE_OPEN_RECOVER)
        return xget(page, MUIA_pagED_FileName);
    // Untitled under its recovered name, which the window title shows as for any untitled page.
    CONST_STRPTR name = pageName(page);
    SetAttrs(d.self, MUIA_grpED_Title, name);
    SetAttrs(d.self, MUIA_grpED_Path, name);
    return toIPTR(name);
}

IPTR saveQ(GrpEDData &d, const MUIP_grpED_SaveQ &m)
{
    Object *page = d.currentPage;
    if (!page || !DoMethod(page, MUIM_pagED_SaveProcQ, m.createIcon, 0, m.newPath, FALSE))
        return 0;
    // Read from the page after the save, since newPath may have given it another path.
    updateRecents(pageText(page, MUIA_pagED_Path));
    return xget(page, MUIA_pagED_FileName);
}

IPTR exportPage(GrpEDData &d, const MUIP_grpED_Export &m)
{
    Object *page = d.currentPage;
    if (!page || !DoMethod(page, MUIM_pagED_ExportProc, m.createIcon, m.encoding, m.eol, m.path))
        return 0;
    if (d.hasPath)
        updateRecents(d.path.c_str());
    return xget(page, MUIA_pagED_FileName);
}

IPTR enhancedSave(GrpEDData &d, const MUIP_grpED_EnhancedSave &m)
{
    Object *page = d.currentPage;
    // An unchanged page is not written and gives 0, the same result as a failed save, so the
    // caller cannot tell the two apart.
    if (!page || !xget(page, MUIA_pagED_Changed))
        return 0;
    if (!DoMethod(page, MUIM_pagED_SaveProcQ, m.createIcon, 0, 0, TRUE))
        return 0;
    return xget(page, MUIA_pagED_FileName);
}

IPTR clipProc(GrpEDData &d, CONST_STRPTR command)
{
    // An open find panel gets the command first. Any result other than 0 means it has dealt with
    // it; 0 lets the command go on to the page.
    if (!d.findHidden)
        if (const IPTR rc = DoMethod(d.findPanel, MUIM_findBar_Clip, command))
            return rc;
    return d.currentPage ? DoMethod(d.currentPage, MUIM_pagED_ClipED, command) : 0;
}

// ---- find panel ----

IPTR showFind(GrpEDData &d, BOOL showReplace)
{
    if (d.findHidden) {
        SetAttrs(d.self, MUIA_grpED_FindHidden, FALSE);
        DoMethod(d.self, MUIM_Group_InitChange);
        DoMethod(d.self, OM_ADDMEMBER, d.findPanel);
        sortChildren(d, true);
        DoMethod(d.self, MUIM_Group_ExitChange);
        SetAttrs(d.findPanel, MUIA_NoNotify, TRUE, MUIA_findBar_Close, FALSE);
    }
    if (d.currentPage)
        if (auto *marked = reinterpret_cast<STRPTR>(xget(d.currentPage, MUIA_pagED_MarkedText))) {
            // The marked text comes as a copy that belongs to us, so it is freed once the panel
            // has been given it. Without marked text the panel keeps what it had.
            SetAttrs(d.findPanel, MUIA_findBar_SetText, marked);
            std::free(marked);
        }
    // Also reached when the panel is already open, so the same call shows or hides its replace
    // part.
    DoMethod(d.findPanel, MUIM_findBar_SHReplace, showReplace);
    return 1;
}

IPTR hideFind(GrpEDData &d)
{
    if (d.findHidden)
        return 1;
    const bool keysBack = hasTheKeys(d.findPanel);
    DoMethod(d.self, MUIM_Group_InitChange);
    DoMethod(d.self, OM_REMMEMBER, d.findPanel);
    sortChildren(d, false);
    DoMethod(d.self, MUIM_Group_ExitChange);
    DoMethod(d.findPanel, MUIM_findBar_SHReplace, FALSE);
    SetAttrs(d.self, MUIA_grpED_FindHidden, TRUE);
    // Set quietly, because TRUE in this attribute is what notifyGroup turns into another
    // MUIM_grpED_HideFind.
    SetAttrs(d.findPanel, MUIA_NoNotify, TRUE, MUIA_findBar_Close, TRUE);
    giveKeysBack(d, keysBack);
    return 1;
}

// Takes over the entry and deletes it on each path. It works on the current page and only compares
// the entry's page index, so the caller has to select the page first. An entry with a line is
// marked at its place; one without is searched for by its text.
IPTR findIntoSpecifiedPage(GrpEDData &d, FoundEntry *entry)
{
    if (!entry)
        return 1;
    if (entry->line >= 0) {
        // The hit where it was found; a page changed since so that its line no longer holds it
        // says so rather than marking another place.
        const CONST_STRPTR bytes = entry->text ? entry->text : "";
        if (d.currentPage && !DoMethod(d.currentPage, MUIM_pagED_MarkHit, entry->line, entry->column, bytes,
                                       std::strlen(bytes)))
            requestSupportApp(MSG_QUILLAX_ERROR, MSG_HIT_NO_LONGER_THERE, MSG_OK,
                              reinterpret_cast<Object *>(xget(d.self, MUIA_ApplicationObject)));
        // An entry without a line that follows starts from the top again, even if its text is the
        // one searched for before.
        d.lastFoundText.clear();
        delete entry;
        return 1;
    }
    // Compared whole: two hits that begin alike are two hits.
    CONST_STRPTR text = entry->text ? entry->text : "";
    // The text "foo" on page 2 is first searched for from the top; asked for again, it moves to
    // the next match. The same text on page 3 starts from the top, and an empty text does not
    // count as a repeat.
    const bool again =
        !d.lastFoundText.empty() && entry->pageIndex == d.lastFoundPage && d.lastFoundText == text;
    if (!again) {
        // Copied, because the entry is deleted below and the next call still has to compare with
        // its text.
        d.lastFoundText = text;
        d.lastFoundPage = entry->pageIndex;
    }
    if (d.currentPage)
        DoMethod(d.currentPage, MUIM_pagED_Search, d.lastFoundText.c_str(),
                 again ? SEARCH_NEXT : SEARCH_FROM_TOP, MUIV_pagED_Search_Find);
    delete entry;
    return 1;
}

// ---- attributes ----

SearchData *allTexts(const GrpEDData &d)
{
    // Builds the list of pages a search over all documents works through. The list belongs to
    // whoever asked for it.
    SearchData *data = newSearchData();
    if (!data)
        return nullptr;
    // Letters fold as the editor folds them, so that the search finds what Find finds.
    static const textmodel::CaseTable caseTable = TextEditorCaseTable();
    // The table itself is static and built once; each search gets its own copy of the lower-case
    // half.
    std::copy(caseTable.lower.begin(), caseTable.lower.end(), data->fold.begin());
    ULONG index = 0;
    for (Object *page : pages(d)) {
        auto *node = new (std::nothrow) SearchDocNode;
        if (!node) {
            freeSearchData(data);
            return nullptr;
        }
        node->pageIndex = index++;
        CONST_STRPTR name = pageName(page);
        node->name = strdup(name ? name : "");
        if (!node->name) {
            // The node is not in the list yet and is freed separately. The caller gets the pages
            // gathered so far, and count covers just those.
            freeSearchDocNode(node);
            return data;
        }
        // The text itself is handed over when the search comes to the page.
        node->page = page;
        AddTailMinList(&data->documents, &node->node);
        ++data->count;
    }
    return data;
}

// Runs before the superclass sees the tags. A tag turned into TAG_IGNORE here therefore raises no
// notification, and for the others a listener already finds the new value stored.
void mSet(GrpEDData &d, opSet *msg)
{
    TagItem *walk = msg->ops_AttrList;
    while (TagItem *t = NextTagItem(&walk)) {
        if (const AttrField<GrpEDData> *f = findAttr<GrpEDData>(fields, t->ti_Tag)) {
            storeAttr(*f, d, t);
            continue;
        }
        switch (t->ti_Tag) {
        case MUIA_grpED_ActivePage:
        case MUIA_grpED_ActivePageAlt:
            // A new page: its whole state passes upward, even values equal to the last page's.
            if (storeDropEqual(d.activePage, t)) {
                // If both the old and the new page are unchanged, changed goes from 0 to -1 here,
                // so the 0 the new page reports differs and is passed on.
                d.changed = d.marked = d.undo = d.redo = d.cursorX = d.cursorY = NO_VALUE;
                d.eol = d.encoding = d.align = NO_VALUE;
            }
            break;
        case MUIA_grpED_CurrentPage: {
            auto *page = reinterpret_cast<Object *>(t->ti_Data);
            // Selecting the page that is already current tells nobody.
            if (page == d.currentPage)
                t->ti_Tag = TAG_IGNORE;
            d.currentPage = page;
            break;
        }
        case MUIA_grpED_FunctionKeys:
            d.functionKeys = reinterpret_cast<SmartCutTable *>(t->ti_Data);
            break;
        case MUIA_grpED_Path: {
            CONST_STRPTR path = str(t->ti_Data);
            // A null path and an empty one are kept apart: mGet gives 0 for the first and an empty
            // text for the second.
            d.hasPath = path != nullptr;
            d.path.assign(path ? path : "");
            break;
        }
        case MUIA_grpED_Title: {
            CONST_STRPTR title = str(t->ti_Data);
            // Cut to TITLE_MAX bytes, which keeps the text within the room mNew has reserved for
            // it.
            d.title.assign(title ? title : "", title ? strnlen(title, TITLE_MAX) : 0);
            break;
        }
        case MUIA_grpED_BackupDir:
            d.backupDir = reinterpret_cast<STRPTR>(t->ti_Data);
            break;
        case MUIA_grpED_LastDrawer:
            d.lastDrawer = str(t->ti_Data);
            break;
        default:
            break;
        }
    }
}

bool mGet(const GrpEDData &d, opGet *msg)
{
    IPTR *store = msg->opg_Storage;
    // The step through ULONG keeps a -1 from filling the upper half where IPTR has 64 bits: it is
    // stored as 0xFFFFFFFF and reads as -1 again once cast to LONG.
    if (const AttrField<GrpEDData> *f = findAttr<GrpEDData>(fields, msg->opg_AttrID)) {
        *store = static_cast<IPTR>(static_cast<ULONG>(f->load(d)));
        return true;
    }
    Object *page = d.currentPage;
    switch (msg->opg_AttrID) {
    case MUIA_grpED_ActivePage:
    case MUIA_grpED_ActivePageAlt:
        *store = static_cast<IPTR>(static_cast<ULONG>(d.activePage));
        return true;
    case MUIA_grpED_CurrentPage:
        *store = toIPTR(page);
        return true;
    case MUIA_grpED_TextLength:
        *store = page ? xget(page, MUIA_pagED_TextLength) : 0;
        return true;
    case MUIA_grpED_FixedFont:
        *store = static_cast<IPTR>(d.fixedFont);
        return true;
    case MUIA_grpED_UntitledCounter:
        *store = static_cast<IPTR>(static_cast<ULONG>(d.untitledCounter));
        return true;
    case MUIA_grpED_FunctionKeys:
        *store = toIPTR(d.functionKeys);
        return true;
    case MUIA_grpED_Path:
        *store = d.hasPath ? toIPTR(d.path.c_str()) : 0;
        return true;
    case MUIA_grpED_TextLF:
        *store = page ? xget(page, MUIA_pagED_TextLF) : 0;
        return true;
    // The page hands out a copy here, which showFind frees after use; a reader of this attribute
    // has the same duty.
    case MUIA_grpED_MarkedText:
        *store = page ? xget(page, MUIA_pagED_MarkedText) : 0;
        return true;
    // More than a plain read: each get builds a new list, and the caller has to free it.
    case MUIA_grpED_AllTexts:
        *store = toIPTR(allTexts(d));
        return true;
    case MUIA_grpED_Title:
        *store = toIPTR(d.title.c_str());
        return true;
    case MUIA_grpED_BackupDir:
        *store = toIPTR(d.backupDir);
        return true;
    case MUIA_grpED_PageMark:
        *store = toIPTR(&d.pageMark);
        return true;
    default:
        return false;
    }
}

// ---- timed backups ----

Object *application(const GrpEDData &d)
{
    return reinterpret_cast<Object *>(xget(d.self, MUIA_ApplicationObject));
}

void startOrStopBackups(GrpEDData &d)
{
    // Before MUIM_Setup there may be no application to give to startBackups. Setup calls here
    // again if backups are on by then.
    if (!d.setUp)
        return;
    if (d.backups) {
        // Switched off and on before the process had answered its quit: that one ends first.
        if (d.backup.quitSent || d.backup.quitWanted)
            endBackups(d.backup);
        startBackups(d.backup, d.self, application(d), d.backupInterval);
    } else {
        stopBackups(d.backup);
    }
}

// The changed pages, in page order.
std::vector<IPTR> changedPages(const GrpEDData &d)
{
    // The keys are the page addresses. They may outlive their pages, so readPageSlice looks a key
    // up before it uses it.
    std::vector<IPTR> keys;
    for (Object *page : pages(d))
        if (xget(page, MUIA_pagED_Changed))
            keys.push_back(toIPTR(page));
    return keys;
}

// A slice of a page's text, while the page is still there and changed: a page closed between
// two turns of a tick is no longer one of the group's.
bool readPageSlice(const GrpEDData &d, IPTR key, PageTextCopy &copy)
{
    // The key is only compared with the present pages; the object itself is touched once it has
    // been found among them.
    const std::vector<Object *> now = pages(d);
    const auto found = std::find(now.begin(), now.end(), fromIPTR<Object *>(key));
    return found != now.end() && xget(*found, MUIA_pagED_Changed) &&
           DoMethod(*found, MUIM_pagED_CopyText, &copy);
}

IPTR executeBackups(GrpEDData &d)
{
    // The first callback names the pages to back up, and the second fetches the text of one of
    // them a slice at a time.
    return tickBackups(
               d.backup, d.backupInterval, d.backupDir, [&d] { return changedPages(d); },
               [&d](IPTR key, PageTextCopy &copy) { return readPageSlice(d, key, copy); })
               ? 1
               : 0;
}

// Only this run's own backups: another copy of the program may be writing into the same drawer.
IPTR deleteBackups(GrpEDData &d)
{
    if (d.deleteBackups)
        deleteOwnBackups(d.backupDir);
    return 1;
}

// ---- life ----

IPTR mNew(IClass *cl, Object *obj, opSet *msg)
{
    TagItem *tags = msg->ops_AttrList;
    // The settings are gathered in a local, because the instance memory exists only after the
    // superclass has made the object. A setting that is not read here keeps its default until it
    // is set later.
    GrpEDData local;
    local.fixedFont = static_cast<LONG>(GetTagData(MUIA_grpED_FixedFont, TRUE, tags));
    local.convertTabs = static_cast<LONG>(GetTagData(MUIA_grpED_ConvertTabs, TRUE, tags));
    local.findHidden = static_cast<LONG>(GetTagData(MUIA_grpED_FindHidden, TRUE, tags));
    local.backupInterval = static_cast<LONG>(GetTagData(MUIA_grpED_BackupInterval, 60, tags));
    local.goToLinePanel = NewObject(goToLineClass->mcc_Class, nullptr);
    local.findPanel = NewObject(findBarClass->mcc_Class, nullptr);
    local.placeholder = MUI_NewObject(MUIC_Text, MUIA_Text_Contents, "You should not see this");
    Object *self = nullptr;
    if (local.goToLinePanel && local.findPanel && local.placeholder) {
        TagItem superTags[] = {{MUIA_Group_Child, toIPTR(local.placeholder)}, {TAG_MORE, toIPTR(tags)}};
        opSet superMsg{OM_NEW, superTags, msg->ops_GInfo};
        self = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(&superMsg)));
    }
    if (!self) {
        for (Object *o : {local.goToLinePanel, local.findPanel, local.placeholder})
            if (o)
                MUI_DisposeObject(o);
        return 0;
    }
    GrpEDData &d = *new (INST_DATA(cl, self)) GrpEDData(local);
    // Needed before newPage, which sets attributes and adds members through d.self.
    d.self = self;
    // With the full length reserved, later titles fit the same buffer and a pointer from mGet
    // keeps its address. It is done here and not on the local, since a copied string need not keep
    // spare room.
    d.title.reserve(TITLE_MAX + 1);
    if (!newPage(d)) {
        // Coerced to this class, so a subclass whose own data is not set up yet does not see the
        // call. The page group does not exist at this point, so mDispose leaves the placeholder to
        // the superclass.
        CoerceMethod(cl, self, OM_DISPOSE);
        return 0;
    }
    notifyGroup(d);
    return toIPTR(self);
}

IPTR mDispose(IClass *cl, Object *obj, Msg msg)
{
    GrpEDData &d = *INST<GrpEDData>(cl, obj);
    // Comes first, while the pages and the record still exist, and before deleteBackups removes
    // the files.
    endBackups(d.backup);
    // Only a quit the user answered for every page removes them; a signal keeps them.
    if (backupRemovalAllowed())
        deleteBackups(d);
    // Panels and the placeholder that are not members are ours to dispose.
    if (d.findHidden)
        MUI_DisposeObject(d.findPanel);
    if (!d.goToLineAttached)
        MUI_DisposeObject(d.goToLinePanel);
    // A page group means that newPage has taken the placeholder out of the group.
    if (d.pageGroup)
        MUI_DisposeObject(d.placeholder);
    // The strings and the backup state are released here, before the superclass frees the memory
    // they lie in. Nothing after this line may use d.
    d.~GrpEDData();
    return DoSuperMethodA(cl, obj, msg);
}

IPTR grpEDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return mNew(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_DISPOSE:
        return mDispose(cl, obj, msg);
    case OM_SET: {
        GrpEDData &d = *INST<GrpEDData>(cl, obj);
        // Remembered so that only a real switch between on and off starts or stops backups,
        // however often the attribute is set.
        const LONG backups = d.backups;
        mSet(d, reinterpret_cast<opSet *>(msg));
        if ((backups != FALSE) != (d.backups != FALSE))
            startOrStopBackups(d);
        return DoSuperMethodA(cl, obj, msg);
    }
    case OM_GET:
        if (mGet(*INST<GrpEDData>(cl, obj), reinterpret_cast<opGet *>(msg)))
            return TRUE;
        return DoSuperMethodA(cl, obj, msg);
    default:
        break;
    }
    // From here on the record is used, which is why OM_NEW was dealt with above: it does not exist
    // before mNew has built it.
    GrpEDData &d = *INST<GrpEDData>(cl, obj);
    Object *page = d.currentPage;
    switch (msg->MethodID) {
    case MUIM_grpED_NewPage:
        return newPage(d);
    case MUIM_grpED_ClosePage:
        return closePage(d);
    case MUIM_grpED_Open:
        return open(d, messageAs<MUIP_grpED_Open>(msg));
    case MUIM_grpED_SaveQ:
        return saveQ(d, messageAs<MUIP_grpED_SaveQ>(msg));
    case MUIM_grpED_ClipProc:
        return clipProc(d, str(messageAs<MUIP_grpED_ClipProc>(msg).command));
    case MUIM_grpED_Export:
        return exportPage(d, messageAs<MUIP_grpED_Export>(msg));
    case MUIM_grpED_ChangeAlignText:
        if (page)
            DoMethod(page, MUIM_pagED_ChangeAlignText, messageAs<MUIP_grpED_ChangeAlignText>(msg).align);
        return 1;
    case MUIM_grpED_WrapMarkedToN:
        return page
                   ? DoMethod(page, MUIM_pagED_WrapMarkedToN, messageAs<MUIP_grpED_WrapMarkedToN>(msg).column)
                   : 0;
    case MUIM_grpED_UnwrapMarkedT:
        return page ? DoMethod(page, MUIM_pagED_UnwrapMarkedT) : 0;
    case MUIM_grpED_ShowFind:
        return showFind(d, static_cast<BOOL>(messageAs<MUIP_grpED_ShowFind>(msg).showReplace));
    case MUIM_grpED_HideFind:
        return hideFind(d);
    case MUIM_grpED_FindMarked:
        return page ? DoMethod(page, MUIM_pagED_FindMarked) : 0;
    case MUIM_grpED_RestoreInitialStatusPage:
        return restoreInitialStatusPage(d);
    case MUIM_grpED_EnhancedSave:
        return enhancedSave(d, messageAs<MUIP_grpED_EnhancedSave>(msg));
    case MUIM_grpED_CheckAndSaveCurrentPage:
        return checkAndSaveCurrentPage(d);
    case MUIM_grpED_IsChangedCurrentPage:
        return isChangedCurrentPage(d);
    case MUIM_grpED_FindIntoSpecifiedPage:
        return findIntoSpecifiedPage(
            d, reinterpret_cast<FoundEntry *>(messageAs<MUIP_grpED_FindIntoSpecifiedPage>(msg).entry));
    case MUIM_grpED_ReplaceAllInCurrPage:
        // The texts are in the find panel, so the request goes there and not to the page. TRUE
        // sets it apart from the call made for MUIA_grpED_SetReplace, which passes FALSE.
        DoMethod(d.findPanel, MUIM_findBar_SetReplace, 0, TRUE);
        return 1;
    case MUIM_Setup: {
        const IPTR rc = DoSuperMethodA(cl, obj, msg);
        // MUI sends Setup again each time the window is opened, but the Escape notification may be
        // added only once, hence the setUp test.
        if (rc && !d.setUp) {
            // The settings arrive before the window opens: backups already on start now.
            d.setUp = true;
            if (auto *win = reinterpret_cast<Object *>(xget(obj, MUIA_WindowObject)))
                muiNotify(win, MUIA_Window_InputEvent, toIPTR("-capslock esc"), obj, MUIM_CallHook,
                          &panelEscapeHook, &d);
            if (d.backups)
                startOrStopBackups(d);
        }
        return rc;
    }
    case MUIM_Show: {
        // The superclass shows the group first, and the backups take up their interval again after
        // that.
        const IPTR rc = DoSuperMethodA(cl, obj, msg);
        if (d.backups)
            resumeBackups(d.backup, d.backupInterval);
        return rc;
    }
    case MUIM_Hide:
        // Hidden (iconified): no backups until shown again, and then a full interval first.
        pauseBackups(d.backup);
        return DoSuperMethodA(cl, obj, msg);
    case MUIM_grpED_ExecuteBackups:
        return executeBackups(d);
    case MUIM_grpED_FreeBackupsSPResources:
        return takeBackupReplies(d.backup) ? 1 : 0;
    case MUIM_grpED_DeleteBackups:
        return deleteBackups(d);
    case MUIM_grpED_PageChanged: {
        // Answers for any page without making it current; an index outside the pages counts as
        // unchanged.
        Object *at = pageAt(d, static_cast<LONG>(messageAs<MUIP_grpED_PageChanged>(msg).index));
        return at && xget(at, MUIA_pagED_Changed) ? 1 : 0;
    }
    case MUIM_grpED_InsertLinkInCurrPage:
        if (page)
            DoMethod(page, MUIM_pagED_InsertLink, messageAs<MUIP_grpED_InsertLinkInCurrPage>(msg).text);
        return 1;
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

} // namespace

MUI_CustomClass *initgrpEDClass()
{
    // The size only reserves raw memory for each object; mNew and mDispose run the constructor and
    // destructor.
    return MUI_CreateCustomClass(nullptr, MUIC_Group, nullptr, sizeof(GrpEDData), grpEDispatcher);
}
