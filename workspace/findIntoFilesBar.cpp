#include "workspace/findIntoFilesBar.h"

#include "core/catalog_ids.h"
#include "core/loc.h"
#include "core/quillax.h"
#include "exec/exec.h"
#include "intuition/classes.h"
#include "locale/locale.h"
#include "mcc/mcc.h"
#include "mcc/nlisttree.h"
#include "mcc/thebar.h"
#include "mui/application.h"
#include "mui/area.h"
#include "mui/calls.h"
#include "mui/gadgets.h"
#include "mui/group.h"
#include "mui/notify.h"
#include "mui/text.h"
#include "mui/widgets.h"
#include "mui/window.h"
#include "workspace/grpED.h"
#include "workspace/littleGrp.h"
#include "workspace/paged.h"
#include "workspace/panelParts.h"
#include "workspace/searchData.h"
#include "workspace/searchProcess.h"
#include "workspace/subNListtree.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

namespace
{

constexpr LONG kStringSize = 121;
constexpr LONG kCloseId = 0, kFindId = 0, kStopId = 1;
// The class's own: the answering of a search pushed on to the next turn of the loop.
constexpr IPTR MUIM_findIntoFilesBar_AnswerOn = 0x80000998;
// The longest the panel shows hits before the window's input is looked at again.
constexpr auto ANSWER_SLICE = std::chrono::milliseconds(4);

constexpr ToolbarButtonRecord closeButNumbers[] = {
    {0, kCloseId, MSG_MENU_KEY_X, MSG_CLOSES_THE_FINDBAR_PANEL, 0, 0, 0, 0},
    {TOOLBAR_END, 0, 0, 0, 0, 0, 0, 0},
};
constexpr ToolbarButtonRecord findButNumbers[] = {
    {0, kFindId, MSG_BUTTON_FIND, MSG_FIND_STRING_CONTENT_INTO_OPENED, 0, 0, 0, 0},
    {1, kStopId, MSG_STOP, MSG_STOP_FIND_IN_OPENED_DOCUMENTS, 0, 0, 0, 0},
    {TOOLBAR_END, 0, 0, 0, 0, 0, 0, 0},
};
ToolbarButtonRecord CancelBut[std::size(closeButNumbers)];
ToolbarButtonRecord NPBut[std::size(findButNumbers)];

const char *const findPics[] = {"page_next", "stop", nullptr};
const char *const findSel[] = {"page_next_s", "stop_s", nullptr};
const char *const findDis[] = {"page_next_g", "stop_g", nullptr};

struct FindIntoFilesBarData {
    Object *self = nullptr;
    Object *search = nullptr;
    Object *findBar = nullptr;
    Object *results = nullptr;
    Object *closeBar = nullptr;
    Object *caseSensitive = nullptr;
    Object *tree = nullptr;
    Object *listView = nullptr;
    STRPTR searchCopy = nullptr;
    MsgPort *replyPort = nullptr;
    Process *process = nullptr;
    SearchMsg *msg = nullptr;
    // The batch of hits being put in the tree, turn after turn, and how many of them are in.
    SearchMsg *batch = nullptr;
    std::size_t batchShown = 0;
    FoundEntry *chosen = nullptr;
    MUI_InputHandlerNode handler{};
    bool handlerAdded = false;
    bool answerPushed = false; // the answering goes on at the next turn of the loop
    LONG closed = -1;
    LONG contextMenu = FALSE;
    LONG stop = FALSE;
    LONG resultsDetached = TRUE;
    // The running search's document node that its hits go under (null: they are not shown).
    MUI_NListtree_TreeNode *docNode = nullptr;
    // Pages closed while the search runs, each numbered as the pages stood then: the process
    // reports the numbers the pages had when it started.
    std::vector<ULONG> closedDuringSearch;
    // The same pages as the process numbers them, told to it with every answer.
    std::vector<ULONG> closedForProcess;
    // The tree was cleared under a running search: what it still reports is not shown.
    bool discard = false;
};

FindIntoFilesBarData &data(IClass *cl, Object *obj)
{
    return *INST<FindIntoFilesBarData>(cl, obj);
}

// ---- the tree's hooks ----

IPTR confunc(Hook *, APTR, APTR msg)
{
    const auto *m = static_cast<MUIP_NListtree_ConstructMessage *>(msg);
    // A hit keeps nothing but its place, which is its user value.
    if (!(m->Flags & TNF_LIST))
        return reinterpret_cast<IPTR>(m->UserData);
    auto *e = new (std::nothrow) ResultEntry;
    if (!e)
        return 0;
    e->name = m->Name ? m->Name : "";
    e->pageIndex = static_cast<LONG>(reinterpret_cast<IPTR>(m->UserData));
    return toIPTR(e);
}

IPTR desfunc(Hook *, APTR, APTR msg)
{
    auto *m = static_cast<MUIP_NListtree_DestructMessage *>(msg);
    if (m->Flags & TNF_LIST)
        delete static_cast<ResultEntry *>(m->UserData);
    m->UserData = nullptr;
    return 0;
}

ResultEntry *entryOf(MUI_NListtree_TreeNode *node)
{
    return node && (node->tn_Flags & TNF_LIST) ? static_cast<ResultEntry *>(node->tn_User) : nullptr;
}

// Where a hit node's line starts in its document's text.
std::size_t hitOffset(const MUI_NListtree_TreeNode *node)
{
    return static_cast<std::size_t>(reinterpret_cast<IPTR>(node->tn_User)) - 1;
}

ResultEntry *documentOf(Object *tree, MUI_NListtree_TreeNode *hit)
{
    return entryOf(reinterpret_cast<MUI_NListtree_TreeNode *>(
        DoMethod(tree, MUIM_NListtree_GetEntry, hit, MUIV_NListtree_GetEntry_Position_Parent, 0)));
}

// The bytes of a hit's line, in its document's text as the search saw it.
std::string_view hitBytes(const ResultEntry &doc, const MUI_NListtree_TreeNode *hit)
{
    const std::size_t at = hitOffset(hit);
    if (!doc.text || at > doc.textLength)
        return {};
    return hitLineBytes(std::string_view(doc.text.get(), doc.textLength).substr(at));
}

ULONG documentCodeSet()
{
    static const ULONG codeSet = [] {
        ULONG cs = CODESET_ISO_8859_1;
        if (Locale *locale = OpenLocale(nullptr)) {
            cs = locale->loc_CodeSet;
            CloseLocale(locale);
        }
        return cs;
    }();
    return codeSet;
}

// Names are shown as they stand: "\33-" ends the codes before them. A hit line is made when it
// is drawn, from its document's text through the code set (UTF-8 then, with no codes left).
IPTR dspfunc(Hook *, APTR tree, APTR msg)
{
    static char documentCodes[] = "\33b\33i\33-";
    static char literal[] = "\33-";
    static std::string line;
    auto *m = static_cast<MUIP_NListtree_DisplayMessage *>(msg);
    if (!m->TreeNode) {
        m->Array[0] = const_cast<STRPTR>(_(MSG_FIND_IN_OPENED_DOCUMENT_RESULT));
        return 0;
    }
    m->Preparse[0] = literal;
    if (ResultEntry *e = entryOf(m->TreeNode)) {
        m->Array[0] = e->name.data();
        m->Preparse[0] = documentCodes;
        return 0;
    }
    const ResultEntry *doc = documentOf(static_cast<Object *>(tree), m->TreeNode);
    line = doc ? hitLineText(hitBytes(*doc, m->TreeNode), documentCodeSet()) : std::string();
    m->Array[0] = line.data();
    return 0;
}

IPTR fudf(Hook *, APTR, APTR msg)
{
    const auto *m = static_cast<MUIP_NListtree_FindUserDataMessage *>(msg);
    const auto *e = static_cast<const ResultEntry *>(m->UserData);
    const auto wanted = static_cast<LONG>(reinterpret_cast<IPTR>(m->User));
    return e ? static_cast<IPTR>(static_cast<SIPTR>(wanted - e->pageIndex)) : 1;
}

Hook conhook{confunc};
Hook deshook{desfunc};
Hook dsphook{dspfunc};
Hook fudh{fudf};

// ---- the gadgets ----

// Find and the options while idle; Stop while a search runs (and the panel is enabled).
void showSearching(FindIntoFilesBarData &d, bool searching)
{
    DoMethod(d.findBar, MUIM_TheBar_SetAttr, kStopId, MUIV_TheBar_Attr_Disabled, searching ? FALSE : TRUE);
    DoMethod(d.findBar, MUIM_TheBar_SetAttr, kFindId, MUIV_TheBar_Attr_Disabled, searching ? TRUE : FALSE);
    SetAttrs(d.search, MUIA_Disabled, searching ? TRUE : FALSE, TAG_DONE, 0);
    SetAttrs(d.caseSensitive, MUIA_Disabled, searching ? TRUE : FALSE, TAG_DONE, 0);
}

void attachResults(FindIntoFilesBarData &d)
{
    if (!d.resultsDetached)
        return;
    DoMethod(d.self, MUIM_Group_InitChange);
    DoMethod(d.self, OM_ADDMEMBER, d.results);
    DoMethod(d.self, MUIM_Group_ExitChange);
    d.resultsDetached = FALSE;
    giveKeysTo(d.self, d.tree);
}

void detachResults(FindIntoFilesBarData &d)
{
    if (d.resultsDetached)
        return;
    DoMethod(d.self, MUIM_Group_InitChange);
    DoMethod(d.self, OM_REMMEMBER, d.results);
    DoMethod(d.self, MUIM_Group_ExitChange);
    d.resultsDetached = TRUE;
}

void clearTree(FindIntoFilesBarData &d)
{
    DoMethod(d.tree, MUIM_NListtree_Clear, MUIV_NListtree_ListNode_Root, 0);
    d.docNode = nullptr;
    // A search still on its way reports into a tree that is no longer there.
    if (d.replyPort)
        d.discard = true;
}

// ---- the search ----

Object *application(Object *obj)
{
    return reinterpret_cast<Object *>(xget(obj, MUIA_ApplicationObject));
}

void removeInputHandler(FindIntoFilesBarData &d)
{
    if (d.handlerAdded)
        if (Object *app = application(d.self))
            DoMethod(app, MUIM_Application_RemInputHandler, &d.handler);
    d.handlerAdded = false;
}

// The input handler, the message and the port of a search go; its process has ended.
void releaseSearch(FindIntoFilesBarData &d)
{
    removeInputHandler(d);
    delete d.msg;
    d.msg = nullptr;
    d.batch = nullptr;
    if (d.replyPort)
        DeleteMsgPort(d.replyPort);
    d.replyPort = nullptr;
    d.process = nullptr;
}

// What a search made, given back; the gadgets return to idle.
void endSearch(FindIntoFilesBarData &d)
{
    releaseSearch(d);
    d.stop = FALSE;
    d.docNode = nullptr;
    d.discard = false;
    d.answerPushed = false;
    d.closedDuringSearch.clear();
    d.closedForProcess.clear();
    showSearching(d, false);
}

IPTR mSearch(FindIntoFilesBarData &d, SearchData *data)
{
    if (d.replyPort)
        return 0;
    Object *app = application(d.self);
    showSearching(d, true);
    d.replyPort = CreateMsgPort();
    d.msg = d.replyPort ? new (std::nothrow) SearchMsg : nullptr;
    d.process = d.msg && app ? startSearchProcess() : nullptr;
    if (!d.process) {
        endSearch(d);
        freeSearchData(data);
        requestSupportApp(MSG_QUILLAX_ERROR, MSG_SEARCH_NOT_STARTED, MSG_OK, app);
        return 1;
    }
    d.handler = {};
    d.handler.ihn_Object = d.self;
    d.handler.ihn_Signals = PortSignalMask(d.replyPort);
    d.handler.ihn_Method = MUIM_findIntoFilesBar_FreeResources;
    DoMethod(app, MUIM_Application_AddInputHandler, &d.handler);
    d.handlerAdded = true;
    d.msg->data = data;
    d.msg->code = SM_START;
    d.msg->caseSensitive = xget(d.caseSensitive, MUIA_Selected) ? TRUE : FALSE;
    d.msg->message.mn_ReplyPort = d.replyPort;
    PutMsg(ProcessPort(d.process), &d.msg->message);
    return 1;
}

void answer(FindIntoFilesBarData &d, SearchMsg *m, LONG code)
{
    m->code = code;
    m->closedPages = d.closedForProcess;
    m->message.mn_ReplyPort = d.replyPort;
    PutMsg(ProcessPort(d.process), &m->message);
}

// The page the process numbered `index` when it started, as the pages stand now; -1 when it
// has been closed since.
LONG currentIndex(const FindIntoFilesBarData &d, ULONG index)
{
    LONG now = static_cast<LONG>(index);
    for (ULONG closed : d.closedDuringSearch) {
        if (now == static_cast<LONG>(closed))
            return -1;
        if (now > static_cast<LONG>(closed))
            --now;
    }
    return now;
}

void documentHit(FindIntoFilesBarData &d, const SearchMsg &m)
{
    const LONG index = currentIndex(d, m.pageIndex);
    d.docNode = nullptr;
    if (index < 0 || d.discard)
        return;
    attachResults(d);
    d.docNode = reinterpret_cast<MUI_NListtree_TreeNode *>(
        DoMethod(d.tree, MUIM_NListtree_Insert, m.documentName, static_cast<IPTR>(index),
                 MUIV_NListtree_ListNode_Root, MUIV_NListtree_Insert_PrevNode_Tail, TNF_LIST | TNF_OPEN));
    if (ResultEntry *e = entryOf(d.docNode)) {
        e->text = m.text;
        e->textLength = m.textLength;
    }
}

// The text of the page the process comes to, as it stands now; none for a page closed since
// the search began, or for a search whose tree is gone.
void handText(FindIntoFilesBarData &d, SearchMsg &m)
{
    m.pageText = nullptr;
    if (currentIndex(d, m.pageIndex) < 0 || d.discard || !m.page)
        return;
    m.pageText = reinterpret_cast<STRPTR>(xget(static_cast<Object *>(m.page), MUIA_pagED_TextLF));
}

// Puts the batch's hits in the tree until they are all in or the time is up; true when done.
// After Stop one more hit is shown, then no more.
bool showBatch(FindIntoFilesBarData &d, std::chrono::steady_clock::time_point until)
{
    const std::vector<std::size_t> &hits = d.batch->hits;
    if (!d.docNode || d.discard) {
        d.batchShown = hits.size();
        return true;
    }
    while (d.batchShown < hits.size()) {
        // A hit's line is made from the text whenever it is drawn: the node keeps only its place.
        DoMethod(d.tree, MUIM_NListtree_Insert, 0, static_cast<IPTR>(hits[d.batchShown++] + 1), d.docNode,
                 MUIV_NListtree_Insert_PrevNode_Tail, MUIV_NListtree_Insert_Flag_NextNode);
        if (d.stop) {
            d.batchShown = hits.size();
            return true;
        }
        if (d.batchShown % 64 == 0 && std::chrono::steady_clock::now() > until)
            return d.batchShown == hits.size();
    }
    return true;
}

IPTR mFreeResources(FindIntoFilesBarData &d, bool pushed)
{
    if (!d.replyPort || !d.process)
        return 0;
    // The port's signal while the answering already goes on at the next turn: one slice a
    // turn, or each turn would run one slice more than the last.
    if (d.answerPushed && !pushed)
        return 0;
    d.answerPushed = false;
    SetAttrs(d.tree, MUIA_NListtree_Quiet, TRUE, TAG_DONE, 0);
    // A search with many hits is shown turn after turn: the window gets its turn too.
    const auto until = std::chrono::steady_clock::now() + ANSWER_SLICE;
    for (;;) {
        if (!d.batch) {
            Message *got = GetMsg(d.replyPort);
            if (!got)
                break;
            auto *m = reinterpret_cast<SearchMsg *>(got);
            if (m->code == SM_END) {
                // Taking the last message joined the process.
                endSearch(d);
                SetAttrs(d.tree, MUIA_NListtree_Quiet, FALSE, TAG_DONE, 0);
                return 1;
            }
            if (m->code == SM_NEED_TEXT) {
                handText(d, *m);
                answer(d, m, d.discard ? SM_STOP : SM_LINE_NEXT);
            } else if (m->code == SM_DOC_HIT || m->code == SM_LINE_HIT) {
                d.batch = m;
                d.batchShown = 0;
                if (m->code == SM_DOC_HIT)
                    documentHit(d, *m);
            }
        }
        if (d.batch && showBatch(d, until)) {
            SearchMsg *m = d.batch;
            d.batch = nullptr;
            answer(d, m, d.stop || d.discard ? SM_STOP : SM_LINE_NEXT);
        }
        // The rest comes next turn, after the window's input; a refused push leaves it to the
        // next message's signal (or, for a batch half shown, to this slice going on).
        if (std::chrono::steady_clock::now() > until &&
            muiPush(application(d.self), d.self, MUIM_findIntoFilesBar_AnswerOn)) {
            d.answerPushed = true;
            break;
        }
    }
    SetAttrs(d.tree, MUIA_NListtree_Quiet, FALSE, TAG_DONE, 0);
    return 0;
}

void freeTaken(FindIntoFilesBarData &d, SearchMsg *m)
{
    if (m != d.msg)
        delete m;
}

// The panel goes while a search runs: the process is told to quit, and the port goes only
// once its last message is back (which means it has ended).
void quitSearch(FindIntoFilesBarData &d)
{
    if (!d.replyPort)
        return;
    // Gone first: the waits below may run the application's loop, which must not answer here.
    removeInputHandler(d);
    bool ended = false;
    Forbid();
    while (Message *got = GetMsg(d.replyPort)) {
        auto *m = reinterpret_cast<SearchMsg *>(got);
        ended = ended || m->code == SM_END;
        freeTaken(d, m);
    }
    if (!ended) {
        auto *quit = new SearchMsg;
        quit->code = SM_QUIT;
        quit->message.mn_ReplyPort = d.replyPort;
        PutMsg(ProcessPort(d.process), &quit->message);
        Permit();
        for (bool acknowledged = false; !acknowledged;) {
            WaitPort(d.replyPort);
            while (Message *got = GetMsg(d.replyPort)) {
                auto *m = reinterpret_cast<SearchMsg *>(got);
                acknowledged = acknowledged || m->code == SM_QUIT_ACK;
                freeTaken(d, m);
            }
        }
    } else
        Permit();
    releaseSearch(d);
}

// ---- choosing a hit ----

IPTR choose(FindIntoFilesBarData &d, MUI_NListtree_TreeNode *node)
{
    if (!node)
        return 0;
    if (node->tn_Flags & TNF_LIST) {
        DoMethod(d.tree, MUIM_NListtree_Open, MUIV_NListtree_Node_Active, node, 0);
        return 0;
    }
    ResultEntry *doc = documentOf(d.tree, node);
    if (!doc || !doc->text)
        return 0;
    // The hit is the place it was found at: its line and column in the text the search saw.
    const std::string_view text(doc->text.get(), doc->textLength);
    const std::size_t at = std::min(hitOffset(node), text.size());
    const std::string_view before = text.substr(0, at);
    const std::size_t lineStart = before.rfind('\n') + 1; // npos + 1 is the first line
    auto *found = new (std::nothrow) FoundEntry;
    if (!found)
        return 0;
    found->bytes = hitBytes(*doc, node);
    found->text = found->bytes.c_str();
    found->pageIndex = doc->pageIndex;
    found->line = static_cast<LONG>(std::count(before.begin(), before.end(), '\n'));
    found->column = static_cast<LONG>(at - lineStart);
    d.chosen = found;
    SetAttrs(d.self, MUIA_findIntoFilesBar_DoubleClicked, found, TAG_DONE, 0);
    // The receiver owns and frees the entry: never hand it out again.
    d.chosen = nullptr;
    return 1;
}

// The notification's words: the bar's data and the node or text it passes on.
struct DoubleClickedMsg {
    IPTR data;
    IPTR node;
};
struct StrToSearchMsg {
    IPTR data;
    IPTR text;
};

IPTR doubleClickedFunc(Hook *, APTR, APTR msg)
{
    const auto *m = static_cast<const DoubleClickedMsg *>(msg);
    return choose(*reinterpret_cast<FindIntoFilesBarData *>(m->data),
                  reinterpret_cast<MUI_NListtree_TreeNode *>(m->node));
}

IPTR returnKeyFunc(Hook *, APTR, APTR msg)
{
    auto &d = *reinterpret_cast<FindIntoFilesBarData *>(static_cast<IPTR *>(msg)[0]);
    auto *active = reinterpret_cast<MUI_NListtree_TreeNode *>(xget(d.tree, MUIA_NListtree_Active));
    return active ? choose(d, active) : 0;
}

IPTR strToSearchFunc(Hook *, APTR, APTR msg)
{
    const auto *m = static_cast<const StrToSearchMsg *>(msg);
    auto &d = *reinterpret_cast<FindIntoFilesBarData *>(m->data);
    auto text = reinterpret_cast<CONST_STRPTR>(m->text);
    if (d.replyPort)
        return 0; // a search still ending keeps its tree
    clearTree(d);
    if (!text)
        text = reinterpret_cast<CONST_STRPTR>(xget(d.search, MUIA_String_Contents));
    if (text)
        SetAttrs(d.self, MUIA_findIntoFilesBar_SearchString, text, TAG_DONE, 0);
    return 1;
}

IPTR stopSearchFunc(Hook *, APTR, APTR msg)
{
    reinterpret_cast<FindIntoFilesBarData *>(static_cast<IPTR *>(msg)[0])->stop = TRUE;
    return 1;
}

Hook doubleClickedHook{doubleClickedFunc};
Hook returnKeyHook{returnKeyFunc};
Hook strToSearchHook{strToSearchFunc};
Hook stopSearchHook{stopSearchFunc};

// ---- the other methods ----

IPTR mRemoveNode(FindIntoFilesBarData &d, LONG index)
{
    SetAttrs(d.tree, MUIA_NListtree_Quiet, TRUE, TAG_DONE, 0);
    auto *found = reinterpret_cast<MUI_NListtree_TreeNode *>(
        DoMethod(d.tree, MUIM_NListtree_FindUserData, MUIV_NListtree_ListNode_Root, static_cast<IPTR>(index),
                 MUIV_NListtree_FindUserData_Flag_SameLevel));
    for (MUI_NListtree_TreeNode *n = reinterpret_cast<MUI_NListtree_TreeNode *>(
             DoMethod(d.tree, MUIM_NListtree_GetEntry, MUIV_NListtree_ListNode_Root,
                      MUIV_NListtree_GetEntry_Position_Head, 0));
         n; n = reinterpret_cast<MUI_NListtree_TreeNode *>(
                DoMethod(d.tree, MUIM_NListtree_GetEntry, n, MUIV_NListtree_GetEntry_Position_Next, 0)))
        if (ResultEntry *e = entryOf(n); e && e->pageIndex > index)
            --e->pageIndex;
    if (found) {
        if (found == d.docNode)
            d.docNode = nullptr;
        DoMethod(d.tree, MUIM_NListtree_Remove, MUIV_NListtree_ListNode_Root, found, 0);
    }
    if (d.replyPort && index >= 0) {
        // The process's number of the page: the first not yet closed that stands at `index`.
        for (ULONG original = static_cast<ULONG>(index);
             original <= static_cast<ULONG>(index) + d.closedDuringSearch.size(); ++original)
            if (currentIndex(d, original) == index) {
                d.closedForProcess.push_back(original);
                break;
            }
        d.closedDuringSearch.push_back(static_cast<ULONG>(index));
    }
    SetAttrs(d.tree, MUIA_NListtree_Quiet, FALSE, TAG_DONE, 0);
    return 1;
}

// An edit command while the keys are in the panel is the panel's: the document is never
// changed by it. Only Copy means something in the tree; nothing there overwrites the clipboard
// but Copy.
IPTR mClip(FindIntoFilesBarData &d, CONST_STRPTR command)
{
    Object *active = activeObjectOf(d.self);
    if (!command || !active)
        return 0;
    if (active == d.tree) {
        if (std::strncmp(command, "COPY", 4) == 0)
            DoMethod(d.tree, MUIM_NListtree_CopyToClip, MUIV_NListtree_Node_Active, 0, 0);
        return 1;
    }
    if (active != d.search)
        return 0;
    panelStringClip(d.search, command);
    return 1;
}

void showNoImages(const FindIntoFilesBarData &d, bool noImages)
{
    showPanelBarText(d.findBar, noImages, MUIV_TheBar_ViewMode_ImagesAndText);
    showPanelBarText(d.closeBar, noImages, MUIV_TheBar_ViewMode_Images);
}

void reset(FindIntoFilesBarData &d)
{
    SetAttrs(d.search, MUIA_NoNotify, TRUE, MUIA_String_Contents, "", TAG_DONE, 0);
    SetAttrs(d.caseSensitive, MUIA_NoNotify, TRUE, MUIA_Selected, FALSE, TAG_DONE, 0);
    clearTree(d);
    giveKeysTo(d.self, d.search);
    // A search stopped by closing the panel stays stopped when it is shown again.
    if (!d.replyPort)
        d.stop = FALSE;
}

// ---- the object ----

Object *narrow(Object *member)
{
    return member ? NewObject(littleGrpClass->mcc_Class, nullptr, MUIA_littleGrp_Narrow, TRUE,
                              MUIA_Group_Child, member, TAG_DONE, 0)
                  : nullptr;
}

void notifications(Object *obj, FindIntoFilesBarData &d)
{
    muiNotify(obj, MUIA_findIntoFilesBar_ContextMenu, MUIV_EveryTime, d.search, MUIM_Set, MUIA_ContextMenu,
              MUIV_TriggerValue);
    muiNotify(d.search, MUIA_String_Acknowledge, MUIV_EveryTime, obj, MUIM_CallHook, &strToSearchHook, &d,
              MUIV_TriggerValue);
    if (Object *b = panelButton(d.closeBar, kCloseId))
        muiNotify(b, MUIA_Pressed, FALSE, obj, MUIM_Set, MUIA_findIntoFilesBar_Close, TRUE);
    if (Object *b = panelButton(d.findBar, kFindId))
        muiNotify(b, MUIA_Pressed, FALSE, obj, MUIM_CallHook, &strToSearchHook, &d, 0);
    if (Object *b = panelButton(d.findBar, kStopId))
        muiNotify(b, MUIA_Pressed, FALSE, obj, MUIM_CallHook, &stopSearchHook, &d);
    muiNotify(d.tree, MUIA_NListtree_DoubleClick, MUIV_EveryTime, obj, MUIM_CallHook, &doubleClickedHook, &d,
              MUIV_TriggerValue);
    muiNotify(d.tree, MUIA_subNListtree_ReturnKey, TRUE, obj, MUIM_CallHook, &returnKeyHook, &d);
}

Object *makeTopRow(FindIntoFilesBarData &local)
{
    Object *label = NewObject(TextClass(), nullptr, MUIA_Text_Contents, _(MSG_CASE_SENSITIVE), MUIA_Font,
                              MUIV_Font_Tiny, MUIA_Text_SetMax, TRUE, TAG_DONE, 0);
    Object *room = NewObject(RectangleClass(), nullptr, TAG_DONE, 0);
    Object *options = narrow(NewObject(GroupClass(), nullptr, MUIA_Group_Columns, 3, MUIA_Group_SameSize,
                                       FALSE, MUIA_Group_Child, local.caseSensitive, MUIA_Group_Child, label,
                                       MUIA_Group_Child, room, TAG_DONE, 0));
    Object *separator = narrow(
        NewObject(RectangleClass(), nullptr, MUIA_Rectangle_VBar, TRUE, MUIA_FixWidth, 2, TAG_DONE, 0));
    Object *stringRow =
        NewObject(GroupClass(), nullptr, MUIA_Group_Horiz, TRUE, MUIA_Group_Spacing, 0, MUIA_Group_Child,
                  local.closeBar, MUIA_Group_Child, local.search, TAG_DONE, 0);
    if (!options || !separator || !stringRow) {
        for (Object *o : {options, separator, stringRow})
            if (o)
                MUI_DisposeObject(o);
        return nullptr;
    }
    return NewObject(GroupClass(), nullptr, MUIA_Group_Horiz, TRUE, MUIA_Group_SameSize, FALSE,
                     MUIA_Group_Child, stringRow, MUIA_Group_Child, local.findBar, MUIA_Group_Child,
                     separator, MUIA_Group_Child, options, TAG_DONE, 0);
}

IPTR mNew(IClass *cl, Object *obj, opSet *msg)
{
    FindIntoFilesBarData local;
    local.closeBar = panelBar(CancelBut, panelClosePictures, MUIV_TheBar_ViewMode_Images);
    local.findBar = panelBar(NPBut, {findPics, findSel, findDis}, MUIV_TheBar_ViewMode_ImagesAndText);
    local.search = NewObject(customStrClass->mcc_Class, nullptr, MUIA_Frame, MUIV_Frame_String,
                             MUIA_String_MaxLen, kStringSize, MUIA_CycleChain, TRUE, TAG_DONE, 0);
    local.caseSensitive = muiMakeCheckMark(FALSE);
    local.tree =
        NewObject(subNListtreeClass->mcc_Class, nullptr, MUIA_Frame, MUIV_Frame_InputList, MUIA_CycleChain,
                  TRUE, MUIA_NListtree_DisplayHook, &dsphook, MUIA_NListtree_ConstructHook, &conhook,
                  MUIA_NListtree_DestructHook, &deshook, MUIA_NListtree_FindUserDataHook, &fudh,
                  MUIA_NListtree_DoubleClick, MUIV_NListtree_DoubleClick_Tree, MUIA_NListtree_EmptyNodes,
                  FALSE, MUIA_NListtree_TreeColumn, 0, MUIA_NListtree_DragDropSort, FALSE,
                  MUIA_NListtree_Title, TRUE, TAG_DONE, 0);
    Object *parts[] = {local.closeBar, local.findBar, local.search, local.caseSensitive, local.tree};
    if (std::find(std::begin(parts), std::end(parts), nullptr) != std::end(parts)) {
        for (Object *o : parts)
            if (o)
                MUI_DisposeObject(o);
        return 0;
    }
    local.listView = NewObject(mccClass(MUIC_NListview), nullptr, MUIA_Group_Child, local.tree, TAG_DONE, 0);
    local.results = local.listView
                        ? NewObject(GroupClass(), nullptr, MUIA_Group_Child, local.listView, TAG_DONE, 0)
                        : nullptr;
    Object *top = makeTopRow(local);
    Object *bar =
        NewObject(RectangleClass(), nullptr, MUIA_Rectangle_HBar, TRUE, MUIA_FixHeight, 2, TAG_DONE, 0);
    if (!local.results || !top || !bar) {
        for (Object *o : {local.results, top, bar})
            if (o)
                MUI_DisposeObject(o);
        return 0;
    }
    TagItem tags[] = {{MUIA_Group_Child, toIPTR(top)},
                      {MUIA_Group_Child, toIPTR(bar)},
                      {TAG_MORE, toIPTR(msg->ops_AttrList)}};
    opSet super{OM_NEW, tags, msg->ops_GInfo};
    obj = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(&super)));
    if (!obj) {
        MUI_DisposeObject(local.results);
        return 0;
    }
    FindIntoFilesBarData &d = *new (INST_DATA(cl, obj)) FindIntoFilesBarData(std::move(local));
    d.self = obj;
    showSearching(d, false);
    notifications(obj, d);
    return toIPTR(obj);
}

IPTR mDispose(IClass *cl, Object *obj, Msg msg)
{
    FindIntoFilesBarData &d = data(cl, obj);
    quitSearch(d);
    if (d.resultsDetached)
        MUI_DisposeObject(d.results);
    std::free(d.searchCopy);
    d.~FindIntoFilesBarData();
    return DoSuperMethodA(cl, obj, msg);
}

IPTR mSet(IClass *cl, Object *obj, opSet *msg)
{
    FindIntoFilesBarData &d = data(cl, obj);
    std::vector<TagItem> pass;
    TagItem *walk = msg->ops_AttrList;
    while (TagItem *t = NextTagItem(&walk)) {
        const IPTR v = t->ti_Data;
        switch (t->ti_Tag) {
        case MUIA_findIntoFilesBar_Close:
            d.closed = v ? TRUE : FALSE;
            if (v) {
                d.stop = TRUE;
                detachResults(d);
            } else
                reset(d);
            break;
        case MUIA_findIntoFilesBar_ContextMenu:
            if ((v != 0) == (d.contextMenu != FALSE))
                continue;
            d.contextMenu = v ? TRUE : FALSE;
            break;
        case MUIA_findIntoFilesBar_NoImages:
            showNoImages(d, v != 0);
            break;
        case MUIA_findIntoFilesBar_SearchString: {
            const auto *text = reinterpret_cast<CONST_STRPTR>(v);
            if (text)
                SetAttrs(d.search, MUIA_NoNotify, TRUE, MUIA_String_Contents, text, TAG_DONE, 0);
            if (!text || !*text)
                continue;
            std::free(d.searchCopy);
            d.searchCopy = strdup(text);
            pass.push_back({t->ti_Tag, toIPTR(d.searchCopy)});
            continue;
        }
        case MUIA_findIntoFilesBar_SetText:
            if (v)
                SetAttrs(d.search, MUIA_NoNotify, TRUE, MUIA_String_Contents, v, TAG_DONE, 0);
            break;
        case MUIA_Disabled:
            // Stop is never enabled by the panel coming back, only by a running search.
            pass.push_back(*t);
            pass.push_back({TAG_DONE, 0});
            {
                opSet part{OM_SET, pass.data(), msg->ops_GInfo};
                DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(&part));
            }
            pass.clear();
            DoMethod(d.findBar, MUIM_TheBar_SetAttr, kStopId, MUIV_TheBar_Attr_Disabled,
                     v || !d.replyPort ? TRUE : FALSE);
            if (d.replyPort) {
                SetAttrs(d.search, MUIA_Disabled, TRUE, TAG_DONE, 0);
                SetAttrs(d.caseSensitive, MUIA_Disabled, TRUE, TAG_DONE, 0);
                DoMethod(d.findBar, MUIM_TheBar_SetAttr, kFindId, MUIV_TheBar_Attr_Disabled, TRUE);
            }
            continue;
        default:
            break;
        }
        pass.push_back(*t);
    }
    pass.push_back({TAG_DONE, 0});
    opSet super{OM_SET, pass.data(), msg->ops_GInfo};
    return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(&super));
}

IPTR mGet(IClass *cl, Object *obj, opGet *msg)
{
    FindIntoFilesBarData &d = data(cl, obj);
    IPTR &store = *msg->opg_Storage;
    switch (msg->opg_AttrID) {
    case MUIA_findIntoFilesBar_Close:
        store = static_cast<IPTR>(static_cast<SIPTR>(d.closed));
        return TRUE;
    case MUIA_findIntoFilesBar_ContextMenu:
        store = static_cast<IPTR>(d.contextMenu);
        return TRUE;
    case MUIA_findIntoFilesBar_SearchString:
        store = toIPTR(d.searchCopy);
        return TRUE;
    case MUIA_findIntoFilesBar_DoubleClicked:
        store = toIPTR(d.chosen);
        return TRUE;
    default:
        return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    }
}

IPTR findIntoFilesBarDispatcher(IClass *cl, Object *obj, Msg msg)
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
    case MUIM_findIntoFilesBar_Search:
        return mSearch(data(cl, obj),
                       reinterpret_cast<SearchData *>(messageAs<MUIP_findIntoFilesBar_Search>(msg).data));
    case MUIM_findIntoFilesBar_FreeResources:
        return mFreeResources(data(cl, obj), false);
    case MUIM_findIntoFilesBar_AnswerOn:
        return mFreeResources(data(cl, obj), true);
    case MUIM_findIntoFilesBar_RemoveNode:
        return mRemoveNode(data(cl, obj), static_cast<LONG>(static_cast<SIPTR>(
                                              messageAs<MUIP_findIntoFilesBar_RemoveNode>(msg).pageIndex)));
    case MUIM_findIntoFilesBar_Clip:
        return mClip(data(cl, obj),
                     reinterpret_cast<CONST_STRPTR>(messageAs<MUIP_findIntoFilesBar_Clip>(msg).command));
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

} // namespace

MUI_CustomClass *initFindIntoFilesBarClass()
{
    localizeButtonsBarFrom(closeButNumbers, CancelBut);
    localizeButtonsBarFrom(findButNumbers, NPBut);
    return MUI_CreateCustomClass(nullptr, MUIC_Group, nullptr, sizeof(FindIntoFilesBarData),
                                 findIntoFilesBarDispatcher);
}
