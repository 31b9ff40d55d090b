// The workspace's document commands: new, open, save, export, drops, the edit commands, and
// closing pages and quitting.
#include "asl/asl.h"
#include "bars/infoBar.h"
#include "core/loc.h"
#include "dos/dos.h"
#include "mui/application.h"
#include "mui/appmessage.h"
#include "mui/area.h"
#include "mui/calls.h"
#include "mui/group.h"
#include "system/system.h"
#include "workspace/fileRequest.h"
#include "workspace/findIntoFilesBar.h"
#include "workspace/grpED.h"
#include "workspace/listED.h"
#include "workspace/mgroup_p.h"
#include "workspace/paged.h"
#include "workspace/recovery.h"
#include "workspace/searchData.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{

// How mGroupOpenFile treats the current page's changes.
enum class OpenAsk { CheckChanges, Direct };

constexpr LONG PAGE_LIMIT_INDEX = 126; // the 127th page's index: the most one build can hold

Object *application(const MGroupData &d)
{
    return reinterpret_cast<Object *>(xget(d.self, MUIA_ApplicationObject));
}

void inputBuffered(const MGroupData &d)
{
    if (Object *app = application(d))
        DoMethod(app, MUIM_Application_InputBuffered);
}

LONG activePage(const MGroupData &d)
{
    return static_cast<LONG>(xget(d.grpED, MUIA_grpED_ActivePage));
}

LONG lastPageIndex(const MGroupData &d)
{
    return static_cast<LONG>(xget(d.grpED, MUIA_grpED_LastPageIndex));
}

bool stopped(LONG rc)
{
    return rc == PAGE_SAVE_FAILED || rc == PAGE_CLOSE_CANCELLED;
}

void setSleep(MGroupData &d, BOOL sleep)
{
    SetAttrs(d.self, MUIA_MGroup_Sleep, sleep);
}

// The current page's list entry and tab take its new name.
void updateTabAndList(MGroupData &d, CONST_STRPTR name)
{
    DoMethod(d.fileList, MUIM_listED_Insert, name, activePage(d));
    SetAttrs(d.infoBar, MUIA_infoBar_Title, name);
}

// The current page's tab and list entry after its question: a Yes may have saved it under a
// new name, which they show even when what asked then fails.
IPTR askAboutChanges(MGroupData &d)
{
    const IPTR goOn = DoMethod(d.grpED, MUIM_grpED_IsChangedCurrentPage);
    if (auto *page = reinterpret_cast<Object *>(xget(d.grpED, MUIA_grpED_CurrentPage))) {
        auto name = reinterpret_cast<CONST_STRPTR>(xget(page, MUIA_pagED_FileName));
        if (!name || !*name)
            name = reinterpret_cast<CONST_STRPTR>(xget(page, MUIA_pagED_UntitledName));
        if (name && *name)
            updateTabAndList(d, name);
    }
    return goOn;
}

void rememberDrawer(MGroupData &d, CONST_STRPTR path)
{
    std::memset(d.lastDrawer, 0, MGROUP_BUFFER_SIZE);
    const auto length = static_cast<size_t>(PathPart(path) - path);
    std::memcpy(d.lastDrawer, path, std::min(length, MGROUP_BUFFER_SIZE - 2));
}

// The full path of a Workbench argument; false when it does not fit (never cut).
bool argPath(const WBArg &arg, char (&path)[SAVE_PATH_SIZE])
{
    std::memset(path, 0, SAVE_PATH_SIZE);
    if (!NameFromLock(arg.wa_Lock, path, SAVE_PATH_SIZE))
        return false;
    return arg.wa_Name == nullptr || AddPart(path, arg.wa_Name, SAVE_PATH_SIZE);
}

bool isFileArg(const WBArg &arg)
{
    return arg.wa_Name && *arg.wa_Name;
}

// ---- opening ----

IPTR openFile(MGroupData &d, CONST_STRPTR path, LONG mode, OpenAsk how)
{
    if (how == OpenAsk::CheckChanges && !askAboutChanges(d))
        return 0;
    auto name = reinterpret_cast<CONST_STRPTR>(DoMethod(d.grpED, MUIM_grpED_Open, path, mode));
    if (!name)
        return 0;
    // An inserted file leaves the page its own name (an untitled page has no file name).
    if (mode == PAGE_OPEN_LOAD)
        updateTabAndList(d, name);
    rememberDrawer(d, path);
    return 1;
}

IPTR newPage(MGroupData &d)
{
    if (system() == System::OS4 && lastPageIndex(d) >= PAGE_LIMIT_INDEX) {
        requestSupportApp(MSG_QUILLAX_ERROR, MSG_SORRY_ON_MUI3_9_DUE, MSG_OK, application(d));
        return static_cast<IPTR>(PAGE_CLOSE_CANCELLED);
    }
    if (!DoMethod(d.grpED, MUIM_grpED_NewPage))
        return 0;
    const LONG index = lastPageIndex(d);
    if (!DoMethod(d.infoBar, MUIM_infoBar_NewTitleBut))
        return 0;
    auto title = reinterpret_cast<CONST_STRPTR>(xget(d.grpED, MUIA_grpED_Title));
    DoMethod(d.fileList, MUIM_listED_Insert, title, index);
    SetAttrs(d.infoBar, MUIA_infoBar_Title, title);
    return 1;
}

IPTR closePage(MGroupData &d);

IPTR openFilePage(MGroupData &d, CONST_STRPTR path, BOOL forceNew)
{
    if (d.untouchedStartPage && !d.changes && d.dropMode == DROP_CURRENT_PAGE && !forceNew)
        return openFile(d, path, PAGE_OPEN_LOAD, OpenAsk::Direct);
    const IPTR rc = newPage(d);
    if (rc == 0 || static_cast<LONG>(rc) == PAGE_CLOSE_CANCELLED)
        return rc;
    if (openFile(d, path, PAGE_OPEN_LOAD, OpenAsk::Direct))
        return 1;
    closePage(d);
    return rc;
}

IPTR openGivenFiles(MGroupData &d, STRPTR *paths, BOOL noReuse)
{
    if (!paths)
        return 1;
    if (!noReuse && d.dropMode == DROP_NEW_PAGE && !d.changes && d.untouchedStartPage && paths[0]) {
        openFile(d, paths[0], PAGE_OPEN_LOAD, OpenAsk::CheckChanges);
        ++paths;
    }
    for (; *paths; ++paths)
        openFilePage(d, *paths, FALSE);
    return 1;
}

// One chosen entry of the Open requester; the result stops the loop at -30.
IPTR openChosen(MGroupData &d, const WBArg &arg, bool first, BOOL intoCurrent, LONG mode)
{
    char path[SAVE_PATH_SIZE];
    if (!argPath(arg, path))
        return 0;
    IPTR rc = 0;
    if (d.dropMode == DROP_INSERT_NAME) {
        rc = DoMethod(d.grpED, MUIM_grpED_InsertLinkInCurrPage, arg.wa_Name);
        DoMethod(d.grpED, MUIM_grpED_InsertLinkInCurrPage, " ");
    } else if (first && intoCurrent) {
        rc = openFile(d, path, mode, OpenAsk::Direct);
    } else {
        rc = openFilePage(d, path, TRUE);
    }
    if (rc)
        rememberDrawer(d, path);
    return rc;
}

IPTR openOneOrMoreFiles(MGroupData &d, const MUIP_MGroup_AskMeOpenOneOrMoreFiles &m)
{
    const auto mode = static_cast<LONG>(m.mode);
    const auto intoCurrent = static_cast<BOOL>(m.intoCurrent);
    if (mode == PAGE_OPEN_LOAD && intoCurrent && !askAboutChanges(d))
        return 0;
    APTR req = allocFileRequest(d.self);
    if (!req)
        return 1;
    setSleep(d, TRUE);
    CONST_STRPTR drawer = fromIPTR<CONST_STRPTR>(m.drawer);
    if (!drawer && *d.lastDrawer)
        drawer = d.lastDrawer;
    const BOOL chosen =
        drawer ? MUI_AslRequestTags(req, ASLFR_TitleText, _(MSG_OPEN_TEXT), ASLFR_DoMultiSelect, TRUE,
                                    ASLFR_InitialDrawer, drawer)
               : MUI_AslRequestTags(req, ASLFR_TitleText, _(MSG_OPEN_TEXT), ASLFR_DoMultiSelect, TRUE);
    IPTR result = 1;
    const auto *fr = static_cast<FileRequester *>(req);
    if (chosen) {
        if (fr->fr_NumArgs < 1 || !isFileArg(fr->fr_ArgList[0])) {
            requestSupportApp(MSG_QUILLAX_ERROR, MSG_FILE_NOT_FOUND, MSG_OK, application(d));
            result = 0;
        } else {
            for (LONG i = 0; i < fr->fr_NumArgs; ++i) {
                const WBArg &arg = fr->fr_ArgList[i];
                if (!isFileArg(arg))
                    continue;
                if (static_cast<LONG>(openChosen(d, arg, i == 0, intoCurrent, mode)) == PAGE_CLOSE_CANCELLED)
                    break;
            }
        }
    }
    setSleep(d, FALSE);
    MUI_FreeAslRequest(req);
    return result;
}

// ---- recovered work ----

// A backup holds work that was never saved: it becomes a modified page without a file name, so
// that Save asks for a name and Quit asks to save it. The backup file itself stays untouched.
// Backups written by one tick share their time, and so their name: within one Recover All the
// second and later of a name get a number, as untitled pages do.
using NamesGiven = std::map<std::string, int>;

IPTR recoverFile(MGroupData &d, CONST_STRPTR path, NamesGiven *given = nullptr)
{
    const bool intoStartPage = d.untouchedStartPage && !d.changes;
    if (!intoStartPage) {
        const IPTR rc = newPage(d);
        if (rc == 0 || static_cast<LONG>(rc) == PAGE_CLOSE_CANCELLED)
            return 0;
    }
    auto name = reinterpret_cast<CONST_STRPTR>(DoMethod(d.grpED, MUIM_grpED_Open, path, PAGE_OPEN_RECOVER));
    if (!name) {
        if (!intoStartPage)
            closePage(d);
        return 0;
    }
    std::string shown = name;
    if (given) {
        if (const int before = (*given)[shown]++) {
            shown += "(" + std::to_string(before) + ")";
            auto *page = reinterpret_cast<Object *>(xget(d.grpED, MUIA_grpED_CurrentPage));
            SetAttrs(page, MUIA_pagED_UntitledName, shown.c_str());
            SetAttrs(d.grpED, MUIA_grpED_Title, shown.c_str(), MUIA_grpED_Path, shown.c_str());
        }
    }
    updateTabAndList(d, shown.c_str());
    return 1;
}

// The backups with the time each was written, oldest first.
std::vector<BackupFile> oldestFirst(STRPTR *paths)
{
    std::vector<BackupFile> files;
    for (; paths && *paths; ++paths) {
        BackupFile f{*paths, {}};
        if (const BPTR lock = Lock(*paths, SHARED_LOCK)) {
            FileInfoBlock fib;
            if (Examine(lock, &fib))
                f.written = fib.fib_Date;
            UnLock(lock);
        }
        files.push_back(std::move(f));
    }
    sortOldestFirst(files);
    return files;
}

IPTR recoverAll(MGroupData &d, const MUIP_MGroup_AskMeRecoverAll &m)
{
    IPTR opened = 0;
    NamesGiven given;
    // One layout of the window for them all, not one a page: each would lay out every tab.
    DoMethod(d.self, MUIM_Group_InitChange);
    for (const BackupFile &f : oldestFirst(fromIPTR<STRPTR *>(m.paths))) {
        // Left set: the input loop ends the program next, and the backups stay for another start.
        if (SetSignal(0, 0) & SIGBREAKF_CTRL_C)
            break;
        opened += recoverFile(d, f.path.c_str(), &given);
    }
    DoMethod(d.self, MUIM_Group_ExitChange);
    return opened;
}

IPTR recover(MGroupData &d, const MUIP_MGroup_AskMeRecover &m)
{
    CONST_STRPTR path = fromIPTR<CONST_STRPTR>(m.path);
    if (!path)
        return 0;
    if (!m.choose)
        return recoverFile(d, path);
    APTR req = allocFileRequest(d.self);
    if (!req)
        return 0;
    setSleep(d, TRUE);
    IPTR result = 0;
    if (MUI_AslRequestTags(req, ASLFR_TitleText, _(MSG_OPEN_TEXT), ASLFR_DoMultiSelect, TRUE,
                           ASLFR_InitialDrawer, path)) {
        const auto *fr = static_cast<FileRequester *>(req);
        for (LONG i = 0; i < fr->fr_NumArgs; ++i) {
            char chosen[SAVE_PATH_SIZE];
            if (isFileArg(fr->fr_ArgList[i]) && argPath(fr->fr_ArgList[i], chosen))
                result |= recoverFile(d, chosen);
        }
    }
    setSleep(d, FALSE);
    MUI_FreeAslRequest(req);
    return result;
}

// ---- drops ----

IPTR dropOnPage(MGroupData &d, const AppMessage *am)
{
    for (LONG i = 0; am && i < am->am_NumArgs; ++i) {
        const WBArg &arg = am->am_ArgList[i];
        char path[SAVE_PATH_SIZE];
        if (!argPath(arg, path))
            continue;
        const bool first = i == 0;
        if (isFileArg(arg)) {
            if (d.dropMode == DROP_INSERT_NAME) {
                if (!first)
                    DoMethod(d.grpED, MUIM_grpED_InsertLinkInCurrPage, " ");
                DoMethod(d.grpED, MUIM_grpED_InsertLinkInCurrPage, arg.wa_Name);
            } else if (first && d.dropMode == DROP_CURRENT_PAGE) {
                openFile(d, path, PAGE_OPEN_LOAD, OpenAsk::CheckChanges);
            } else {
                openFilePage(d, path, FALSE);
            }
        } else if (first || d.dropMode != DROP_INSERT_NAME) {
            const IPTR intoCurrent = first && d.dropMode == DROP_CURRENT_PAGE ? TRUE : FALSE;
            const MUIP_MGroup_AskMeOpenOneOrMoreFiles open{MUIM_MGroup_AskMeOpenOneOrMoreFiles, intoCurrent,
                                                           PAGE_OPEN_LOAD, toIPTR(path)};
            openOneOrMoreFiles(d, open);
        }
    }
    // The to-front request that follows every drop must notify again.
    d.toFront = FALSE;
    return 1;
}

IPTR dropOnList(MGroupData &d, const AppMessage *am)
{
    for (LONG i = 0; am && i < am->am_NumArgs; ++i) {
        const WBArg &arg = am->am_ArgList[i];
        char path[SAVE_PATH_SIZE];
        if (!argPath(arg, path))
            continue;
        if (isFileArg(arg)) {
            openFilePage(d, path, FALSE);
        } else {
            const MUIP_MGroup_AskMeOpenOneOrMoreFiles open{MUIM_MGroup_AskMeOpenOneOrMoreFiles, FALSE,
                                                           PAGE_OPEN_LOAD, toIPTR(path)};
            openOneOrMoreFiles(d, open);
        }
    }
    d.toFront = FALSE;
    return 0;
}

// ---- saving ----

IPTR saveAsFile(MGroupData &d);

IPTR saveFile(MGroupData &d)
{
    // Nothing to write: an unchanged page is already on disk as it stands.
    if (!d.changes)
        return 1;
    const LONG index = activePage(d);
    auto name = reinterpret_cast<CONST_STRPTR>(DoMethod(d.grpED, MUIM_grpED_SaveQ, d.createIcon, 0));
    if (!name) {
        saveAsFile(d);
        return 0;
    }
    DoMethod(d.fileList, MUIM_listED_Insert, name, index);
    SetAttrs(d.infoBar, MUIA_infoBar_Title, name);
    return 1;
}

// Save As and Export: ask for the file, then let the page write it.
template <class Write> IPTR saveUnderNewName(MGroupData &d, Write write)
{
    setSleep(d, TRUE);
    char path[SAVE_PATH_SIZE];
    CONST_STRPTR name = nullptr;
    if (askSavePath(d.self, d.lastDrawer, path) == SavePath::Chosen) {
        name = write(path);
        if (name)
            rememberDrawer(d, path);
    }
    if (name)
        updateTabAndList(d, name);
    setSleep(d, FALSE);
    return name ? 1 : 0;
}

IPTR saveAsFile(MGroupData &d)
{
    return saveUnderNewName(d, [&](CONST_STRPTR path) {
        return reinterpret_cast<CONST_STRPTR>(DoMethod(d.grpED, MUIM_grpED_SaveQ, d.createIcon, path));
    });
}

IPTR exportFile(MGroupData &d, const MUIP_MGroup_AskMeExport &m)
{
    return saveUnderNewName(d, [&](CONST_STRPTR path) {
        return reinterpret_cast<CONST_STRPTR>(
            DoMethod(d.grpED, MUIM_grpED_Export, d.createIcon, m.encoding, m.eol, path));
    });
}

// Each changed page in turn made current and saved as by Save, then the page that was current
// before. An unchanged page is not even made current (Save leaves it alone anyway): one changed
// page among hundreds costs what saving it costs.
void saveEachPage(MGroupData &d, LONG count, LONG current)
{
    bool switched = false;
    for (LONG i = 0; i < count && i <= lastPageIndex(d); ++i) {
        if (!DoMethod(d.grpED, MUIM_grpED_PageChanged, i))
            continue;
        DoMethod(d.fileList, MUIM_listED_Select, i);
        switched = true;
        saveFile(d);
    }
    if (switched)
        DoMethod(d.fileList, MUIM_listED_Select, std::min(current, lastPageIndex(d)));
}

// The pushed call's words: the workspace's data, how many pages, which one was active.
struct SaveAllPagesMsg {
    IPTR data;
    IPTR count;
    IPTR current;
};

IPTR saveAllPagesFunc(Hook *, APTR, APTR msg)
{
    const auto *m = static_cast<const SaveAllPagesMsg *>(msg);
    saveEachPage(*reinterpret_cast<MGroupData *>(m->data), static_cast<LONG>(m->count),
                 static_cast<LONG>(m->current));
    return 1;
}
Hook saveAllPagesHook{saveAllPagesFunc};

// The saves run from the input loop as one pushed call, however many pages there are: one
// push a page would fill the queue, and nothing here may wait for the loop it runs in.
IPTR saveAllPages(MGroupData &d)
{
    const LONG count = lastPageIndex(d) + 1;
    const LONG current = activePage(d);
    inputBuffered(d);
    Object *app = application(d);
    if (!app || !muiPush(app, d.self, MUIM_CallHook, &saveAllPagesHook, &d, count, current))
        saveEachPage(d, count, current); // a full queue: now rather than never
    inputBuffered(d);
    return 1;
}

IPTR autoSave(MGroupData &d)
{
    auto name = reinterpret_cast<CONST_STRPTR>(DoMethod(d.grpED, MUIM_grpED_EnhancedSave, d.createIcon));
    if (!name)
        return 0;
    updateTabAndList(d, name);
    return 1;
}

// ---- edit and search commands ----

IPTR clip(MGroupData &d, CONST_STRPTR command)
{
    if (!d.searchPanelHidden)
        if (const IPTR rc = DoMethod(d.searchPanel, MUIM_findIntoFilesBar_Clip, command))
            return rc;
    return DoMethod(d.grpED, MUIM_grpED_ClipProc, command);
}

IPTR findIntoFiles(MGroupData &d, CONST_STRPTR text)
{
    if (!text)
        return 1;
    auto *data = reinterpret_cast<SearchData *>(xget(d.grpED, MUIA_grpED_AllTexts));
    if (!data)
        return 1;
    // The search reads its own copy: the panel's string may change or go while it runs.
    data->searchString = strdup(text);
    // The panel takes the record over when it starts a search; otherwise it stays ours.
    if (!data->searchString || !DoMethod(d.searchPanel, MUIM_findIntoFilesBar_Search, data))
        freeSearchData(data);
    return 1;
}

// ---- closing ----

IPTR closePage(MGroupData &d)
{
    inputBuffered(d);
    const LONG index = activePage(d);
    DoMethod(d.grpED, MUIM_Group_InitChange);
    LONG rc = 0;
    if (lastPageIndex(d) != 0) {
        rc = static_cast<LONG>(DoMethod(d.grpED, MUIM_grpED_ClosePage));
    } else {
        rc = static_cast<LONG>(DoMethod(d.grpED, MUIM_grpED_CheckAndSaveCurrentPage));
        if (rc == 1)
            rc = PAGE_CLOSED_LAST;
    }
    if (stopped(rc)) {
        DoMethod(d.grpED, MUIM_Group_ExitChange);
        return static_cast<IPTR>(rc);
    }
    if (rc == PAGE_CLOSED_LAST) {
        DoMethod(d.grpED, MUIM_Group_ExitChange);
        SetAttrs(d.self, MUIA_MGroup_LastPageClosed, TRUE);
        return 0;
    }
    DoMethod(d.infoBar, MUIM_infoBar_RemTitleBut);
    DoMethod(d.fileList, MUIM_listED_RemoveSel, index);
    DoMethod(d.searchPanel, MUIM_findIntoFilesBar_RemoveNode, index);
    SetAttrs(d.self, MUIA_MGroup_Title, xget(d.grpED, MUIA_grpED_Path));
    DoMethod(d.grpED, MUIM_Group_ExitChange);
    inputBuffered(d);
    return static_cast<IPTR>(rc);
}

// The only page left: emptied into an untitled text, unless its question stops it.
LONG resetOnlyPage(MGroupData &d)
{
    const auto r = static_cast<LONG>(DoMethod(d.grpED, MUIM_grpED_RestoreInitialStatusPage));
    if (stopped(r))
        return r;
    CONST_STRPTR untitled = _(MSG_NEW_FILE);
    SetAttrs(d.infoBar, MUIA_infoBar_Title, untitled);
    DoMethod(d.fileList, MUIM_listED_Insert, untitled, 0);
    DoMethod(d.searchPanel, MUIM_findIntoFilesBar_RemoveNode, 0);
    d.untouchedStartPage = TRUE;
    return 1;
}

IPTR closeCurrentPage(MGroupData &d)
{
    if (lastPageIndex(d) != 0) {
        closePage(d);
        return 1;
    }
    return static_cast<IPTR>(resetOnlyPage(d));
}

IPTR closeAllPages(MGroupData &d)
{
    // One change of the window: laid out once at the end, not once for every page.
    DoMethod(d.self, MUIM_Group_InitChange);
    LONG rc = 0;
    if (lastPageIndex(d) > 0)
        do
            rc = static_cast<LONG>(closePage(d));
        while (static_cast<ULONG>(rc) > 1 && !stopped(rc));
    const LONG r = stopped(rc) ? rc : resetOnlyPage(d);
    DoMethod(d.self, MUIM_Group_ExitChange);
    return static_cast<IPTR>(stopped(r) ? r : rc);
}

void select(MGroupData &d, LONG index)
{
    DoMethod(d.fileList, MUIM_listED_Select, index);
}

// Closes every page but the current one. The kept page is remembered as itself: a Cancel in
// front of it leaves pages there, so its index is counted, and checked, not read back.
IPTR closeOtherPages(MGroupData &d)
{
    Object *kept = reinterpret_cast<Object *>(xget(d.grpED, MUIA_grpED_CurrentPage));
    LONG keptIndex = activePage(d);
    auto isKept = [&] { return reinterpret_cast<Object *>(xget(d.grpED, MUIA_grpED_CurrentPage)) == kept; };
    // Pages in front of it, first to last; a stop ends only this pass.
    while (keptIndex > 0) {
        select(d, 0);
        if (isKept() || stopped(static_cast<LONG>(closePage(d))))
            break;
        --keptIndex;
    }
    // Pages behind it, each the one right after it.
    while (lastPageIndex(d) > keptIndex) {
        select(d, keptIndex + 1);
        if (isKept() || stopped(static_cast<LONG>(closePage(d))))
            break;
    }
    select(d, keptIndex);
    return 1;
}

IPTR closePageSmart(MGroupData &d, LONG index)
{
    LONG current = activePage(d);
    select(d, index);
    const auto rc = static_cast<LONG>(closePage(d));
    // The tab may have become the shown one before its close ran: then the neighbour the list
    // chose stays shown, as after Close Selected.
    if (!stopped(rc) && index == current)
        return 1;
    if (!stopped(rc) && index < current)
        --current;
    select(d, current);
    return 1;
}

IPTR quit(MGroupData &d)
{
    // The application would refuse the quit once the pages are gone: refused before any is.
    if (d.printing) {
        requestSupportApp(MSG_QUILLAX_ERROR, MSG_PRINTOUT_RUNNING_WAIT_TO_QUIT, MSG_OK, application(d));
        return static_cast<IPTR>(PAGE_CLOSE_CANCELLED);
    }
    const bool hiddenForQuit = !d.listHidden;
    if (hiddenForQuit)
        mgroupShowHideList(d, TRUE, ListChange::Quiet);
    LONG rc = 0;
    do
        rc = static_cast<LONG>(closePage(d));
    while (rc != 0 && !stopped(rc));
    // The list comes back however the quit ended: stopped, failed, or refused after all.
    if (hiddenForQuit)
        mgroupShowHideList(d, FALSE, ListChange::Quiet);
    return static_cast<IPTR>(rc);
}

// A hit chosen in the search results: its page becomes current, then the hit is searched there.
IPTR doubleClickedFindIntoFileFunc(Hook *, APTR, APTR msg)
{
    MGroupData &d = *reinterpret_cast<MGroupData *>(static_cast<IPTR *>(msg)[0]);
    auto *entry = reinterpret_cast<FoundEntry *>(static_cast<IPTR *>(msg)[1]);
    if (!entry)
        return 0;
    select(d, entry->pageIndex);
    DoMethod(d.grpED, MUIM_grpED_FindIntoSpecifiedPage, entry);
    return 0;
}

} // namespace

Hook doubleClickedFindIntoFileHook{doubleClickedFindIntoFileFunc};

bool mgroupCommand(MGroupData &d, Msg msg, IPTR *result)
{
    auto text = [](IPTR word) { return fromIPTR<CONST_STRPTR>(word); };
    switch (msg->MethodID) {
    case MUIM_MGroup_AskMeNewPage:
        *result = newPage(d);
        return true;
    case MUIM_MGroup_AskMeOpenFilePage: {
        const auto &m = messageAs<MUIP_MGroup_AskMeOpenFilePage>(msg);
        *result = openFilePage(d, text(m.path), static_cast<BOOL>(m.forceNew));
        return true;
    }
    case MUIM_MGroup_AskMeOpenGivenFiles: {
        const auto &m = messageAs<MUIP_MGroup_AskMeOpenGivenFiles>(msg);
        *result = openGivenFiles(d, fromIPTR<STRPTR *>(m.paths), static_cast<BOOL>(m.noReuse));
        return true;
    }
    case MUIM_MGroup_AskMeOpenOneOrMoreFiles:
        *result = openOneOrMoreFiles(d, messageAs<MUIP_MGroup_AskMeOpenOneOrMoreFiles>(msg));
        return true;
    case MUIM_MGroup_AskMeRecover:
        *result = recover(d, messageAs<MUIP_MGroup_AskMeRecover>(msg));
        return true;
    case MUIM_MGroup_AskMeRecoverAll:
        *result = recoverAll(d, messageAs<MUIP_MGroup_AskMeRecoverAll>(msg));
        return true;
    case MUIM_MGroup_DropOnPage:
        *result = dropOnPage(d, fromIPTR<const AppMessage *>(messageAs<MUIP_MGroup_Drop>(msg).message));
        return true;
    case MUIM_MGroup_DropOnList:
        *result = dropOnList(d, fromIPTR<const AppMessage *>(messageAs<MUIP_MGroup_Drop>(msg).message));
        return true;
    case MUIM_MGroup_AskMeSaveFile:
        *result = saveFile(d);
        return true;
    case MUIM_MGroup_AskMeSaveAsFile:
        *result = saveAsFile(d);
        return true;
    case MUIM_MGroup_AskMeExport:
        *result = exportFile(d, messageAs<MUIP_MGroup_AskMeExport>(msg));
        return true;
    case MUIM_MGroup_AskMeSaveAllPages:
        *result = saveAllPages(d);
        return true;
    case MUIM_MGroup_AskMeAutoSave:
        *result = autoSave(d);
        return true;
    case MUIM_MGroup_AskMeClip:
        *result = clip(d, text(messageAs<MUIP_MGroup_AskMeClip>(msg).command));
        return true;
    case MUIM_MGroup_AskMeChangeAlignText: {
        const IPTR align = messageAs<MUIP_MGroup_AskMeChangeAlignText>(msg).align;
        SetAttrs(d.self, MUIA_MGroup_Align, align);
        *result = DoMethod(d.grpED, MUIM_grpED_ChangeAlignText, align);
        return true;
    }
    case MUIM_MGroup_AskMeWrapMarkedToN:
        *result = DoMethod(d.grpED, MUIM_grpED_WrapMarkedToN,
                           messageAs<MUIP_MGroup_AskMeWrapMarkedToN>(msg).column);
        return true;
    case MUIM_MGroup_AskMeUnwrapMarkedT:
        *result = DoMethod(d.grpED, MUIM_grpED_UnwrapMarkedT);
        return true;
    case MUIM_MGroup_AskMeFindMarked:
        *result = DoMethod(d.grpED, MUIM_grpED_FindMarked);
        return true;
    case MUIM_MGroup_AskMeReplaceAllInCurrPage:
        DoMethod(d.grpED, MUIM_grpED_ReplaceAllInCurrPage);
        *result = 1;
        return true;
    case MUIM_MGroup_AskMeFindIntoFiles:
        *result = findIntoFiles(d, text(messageAs<MUIP_MGroup_AskMeFindIntoFiles>(msg).text));
        return true;
    case MUIM_MGroup_AskMeClosePage:
        *result = closePage(d);
        return true;
    case MUIM_MGroup_AskMeCloseCurrentPage:
        *result = closeCurrentPage(d);
        return true;
    case MUIM_MGroup_AskMeCloseAllPages:
        *result = closeAllPages(d);
        return true;
    case MUIM_MGroup_AskMeCloseOtherPages:
        *result = closeOtherPages(d);
        return true;
    case MUIM_MGroup_AskMeClosePageSmart:
        *result = closePageSmart(d, static_cast<LONG>(messageAs<MUIP_MGroup_AskMeClosePageSmart>(msg).index));
        return true;
    case MUIM_MGroup_AskMeQuit:
        *result = quit(d);
        return true;
    default:
        return false;
    }
}
