#include "core/app.h"

#include "bars/winToolbarPrefs.h"
#include "core/format.h"
#include "core/loc.h"
#include "core/manageArgs.h"
#include "core/prefsFile.h"
#include "core/quillax.h"
#include "core/recents.h"
#include "devices/timer.h"
#include "dock/appDockClass.h"
#include "dos/dos.h"
#include "dos/notify.h"
#include "exec/io.h"
#include "graphics/rastport.h"
#include "icon/icon.h"
#include "intuition/intuition.h"
#include "mui/application.h"
#include "mui/calls.h"
#include "mui/group.h"
#include "mui/window.h"
#include "prefs/about.h"
#include "prefs/printJob.h"
#include "prefs/printWin.h"
#include "prefs/requesterFormat.h"
#include "prefs/winPrefs.h"
#include "prefs/wrapCustom.h"
#include "system/system.h"
#include "workspace/backupNames.h"
#include "workspace/backups.h"
#include "workspace/win.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace
{

struct AppData {
    Object *mainWindow = nullptr;
    Object *aboutWindow = nullptr;
    Object *prefsWindow = nullptr;
    Object *toolbarPrefsWindow = nullptr;
    // The main tool bar's records at the start, ours: the bar points into them until the tool-bar
    // settings window hands it its own.
    ToolbarButtonRecord *toolbarRecords = nullptr;
    Object *exportWindow = nullptr;
    Object *wrapWindow = nullptr;
    Object *printWindow = nullptr;
    MsgPort *printReplyPort = nullptr;
    Process *printProcess = nullptr;
    PrintStartMsg *printMessage = nullptr; // the running job's, freed when it has ended
    MUI_InputHandlerNode singleInstanceHandler;
    MUI_InputHandlerNode printHandler;
    BOOL ownsPublicPort = FALSE;
    MsgPort *recentsPort = nullptr;
    NotifyRequest *recentsRequest = nullptr;
    BOOL recentsActive = FALSE;
    MUI_InputHandlerNode recentsHandler;
    WORD otherInstance = 0;
    MsgPort *autoSavePort = nullptr;
    TimeRequest *autoSaveRequest = nullptr;
    MUI_InputHandlerNode autoSaveHandler;
    BOOL autoSaveArmed = FALSE;
    BOOL fixedFont = TRUE, createIcon = FALSE, listHidden = FALSE, toolBarHidden = FALSE,
         infoBarHidden = FALSE, convertTabs = TRUE;
    STRPTR *files = nullptr;
    BOOL iconified = FALSE;
    BOOL localClasses = FALSE;
    DiskObject *programIcon = nullptr;
    BOOL singleInstance = FALSE;
    BOOL autoSave = FALSE;
    LONG autoSaveSeconds = 60;
    BOOL backups = FALSE;
    LONG backupSeconds = 60;
    STRPTR backupDir = nullptr;
    BOOL backupsDelete = FALSE;
    BOOL quit = FALSE;
    BOOL useTurboPrint = FALSE;
    // Set while sleepDisableFunc runs: it sets the very attribute whose notification calls it.
    bool inSleepHook = false;
    // Backups are offered once the files named at start are open, which may be after creation.
    bool startFilesOpen = false, recoveryDue = false;
};

constexpr ULONG NRF_RECENTS = NRF_SEND_MESSAGE | NRF_WAIT_REPLY;
constexpr const char *versionLine = "$VER: Quillax 0.83 (29.07.2012)\r\n";
CONST_STRPTR usedClasses[] = {"TextEditor.mcc", "BetterString.mcc", "TheBar.mcc", "Urltext.mcc",
                              "NList.mcc",      "NListtree.mcc",    nullptr};

BOOL startHandedOver = FALSE;

AppData *data(IClass *cl, Object *obj)
{
    return INST<AppData>(cl, obj);
}

// ---- the single-instance exchange between two processes ----

constexpr std::size_t maxFiles = 4096;
constexpr std::size_t maxPathBytes = 2048;
// The bytes of one frame; a longer file list goes in several.
constexpr std::size_t maxFrameBytes = 1 << 20;

void putWord(std::vector<UBYTE> &out, ULONG v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<UBYTE>(v >> shift));
}

bool getWord(const UBYTE *&p, const UBYTE *end, ULONG &v)
{
    if (end - p < 4)
        return false;
    v = (ULONG(p[0]) << 24) | (ULONG(p[1]) << 16) | (ULONG(p[2]) << 8) | ULONG(p[3]);
    p += 4;
    return true;
}

std::vector<UBYTE> encodeRequest(const Message *msg)
{
    return encodeSingleInstanceFiles(reinterpret_cast<const SingleInstanceMsg *>(msg)->sim_Files);
}

bool decodeReply(Message *msg, const UBYTE *bytes, std::size_t size)
{
    ULONG handled = 0;
    if (size != 4 || !getWord(bytes, bytes + size, handled))
        return false;
    reinterpret_cast<SingleInstanceMsg *>(msg)->sim_Handled = static_cast<LONG>(handled);
    return true;
}

// What this start sends; it learns whether an answer came at all.
struct SentMsg : SingleInstanceMsg {
    bool unanswered = false;
};

// The first instance went away, or did not answer in time: this start runs on its own.
void noReply(Message *msg)
{
    auto *sent = static_cast<SentMsg *>(reinterpret_cast<SingleInstanceMsg *>(msg));
    sent->sim_Handled = 0;
    sent->unanswered = true;
}

// A received message owns copies of its paths.
struct ReceivedMsg : SingleInstanceMsg {
    std::vector<std::string> paths;
    std::vector<STRPTR> pointers;
};

Message *decodeRequest(const UBYTE *bytes, std::size_t size)
{
    auto *r = new ReceivedMsg{};
    if (!decodeSingleInstanceFiles(bytes, size, r->paths)) {
        delete r;
        return nullptr;
    }
    for (std::string &p : r->paths)
        r->pointers.push_back(p.data());
    r->pointers.push_back(nullptr);
    r->sim_Files = r->paths.empty() ? nullptr : r->pointers.data();
    r->sim_Handled = 1;
    r->sim_Message.mn_Length = sizeof(SingleInstanceMsg);
    return &r->sim_Message;
}

std::vector<UBYTE> encodeReply(const Message *msg)
{
    std::vector<UBYTE> out;
    putWord(out, static_cast<ULONG>(reinterpret_cast<const SingleInstanceMsg *>(msg)->sim_Handled));
    return out;
}

void freeRequest(Message *msg)
{
    delete static_cast<ReceivedMsg *>(reinterpret_cast<SingleInstanceMsg *>(msg));
}

void registerSingleInstanceCodec()
{
    PublicPortCodec codec;
    codec.encodeRequest = encodeRequest;
    codec.decodeReply = decodeReply;
    codec.noReply = noReply;
    codec.decodeRequest = decodeRequest;
    codec.encodeReply = encodeReply;
    codec.freeRequest = freeRequest;
    codec.maxRequestSize = maxFrameBytes;
    SetPublicPortCodec(SingleInstancePortName, codec);
}

// ---- the recent-files notification ----

void startRecentsNotify(AppData &d)
{
    d.recentsPort = CreateMsgPort();
    if (!d.recentsPort)
        return;
    d.recentsRequest = new (std::nothrow) NotifyRequest{};
    if (d.recentsRequest) {
        d.recentsRequest->nr_Name = const_cast<STRPTR>("PROGDIR:recents.cfg");
        d.recentsRequest->nr_Flags = NRF_RECENTS;
        d.recentsRequest->nr_stuff.nr_Msg.nr_Port = d.recentsPort;
        if (StartNotify(d.recentsRequest) == DOSTRUE) {
            d.recentsActive = TRUE;
            return;
        }
    }
    delete d.recentsRequest;
    d.recentsRequest = nullptr;
    DeleteMsgPort(d.recentsPort);
    d.recentsPort = nullptr;
}

void endRecentsNotify(AppData &d)
{
    if (!d.recentsActive)
        return;
    EndNotify(d.recentsRequest);
    // Messages still waiting belong to us now; give them back before the port goes.
    while (Message *m = GetMsg(d.recentsPort))
        ReplyMsg(m);
    delete d.recentsRequest;
    d.recentsRequest = nullptr;
    DeleteMsgPort(d.recentsPort);
    d.recentsPort = nullptr;
    d.recentsActive = FALSE;
}

// ---- single instance, both sides ----

enum class Exchange { FirstInstance, HandedOver, OtherInstance, Interrupted, Failed };
enum class Answer { Taken, Declined, Unanswered, Interrupted, NoMemory };

void sayOnStderr(const std::string &line)
{
    std::fprintf(stderr, "%s\n", line.c_str());
}

// Sends one frame's worth of files to the port found inside Forbid, leaves Forbid, and waits
// for the answer. The platform bounds the wait; Ctrl-C gives the message up at once.
Answer sendFiles(MsgPort *port, STRPTR *files)
{
    auto *msg = new (std::nothrow) SentMsg{};
    if (!msg) {
        Permit();
        return Answer::NoMemory;
    }
    MsgPort *own = ProcessPort(FindTask(nullptr));
    msg->sim_Message.mn_ReplyPort = own;
    msg->sim_Message.mn_Length = sizeof(SingleInstanceMsg);
    msg->sim_Files = files;
    msg->sim_Handled = 1;
    PutMsg(port, &msg->sim_Message);
    Permit();
    // Only the reply comes to this port while we wait.
    bool interrupted = false;
    while (!GetMsg(own)) {
        if ((Wait(PortSignalMask(own) | SIGBREAKF_CTRL_C) & SIGBREAKF_CTRL_C) && !interrupted) {
            interrupted = true;
            WithdrawRemoteMsg(&msg->sim_Message); // it comes back unanswered
        }
    }
    Answer answer = interrupted        ? Answer::Interrupted
                    : msg->unanswered  ? Answer::Unanswered
                    : msg->sim_Handled ? Answer::Taken
                                       : Answer::Declined;
    delete msg;
    return answer;
}

// The file list in consecutive slices that each fit one frame; a path that no frame can
// carry is named on stderr and left out, never cut.
std::vector<std::vector<STRPTR>> frameSlices(STRPTR const *files)
{
    std::vector<std::vector<STRPTR>> slices;
    std::size_t bytes = 0;
    for (STRPTR const *f = files; f && *f; ++f) {
        const std::size_t len = std::strlen(*f);
        if (len >= maxPathBytes) {
            sayOnStderr(formatText(_(MSG_PATH_TOO_LONG), builtinString(MSG_PATH_TOO_LONG), {*f}));
            continue;
        }
        if (slices.empty() || slices.back().size() == maxFiles || bytes + 4 + len > maxFrameBytes) {
            slices.emplace_back();
            bytes = 4;
        }
        slices.back().push_back(*f);
        bytes += 4 + len;
    }
    return slices;
}

// The files a start keeps when the first instance did not take them all.
std::vector<STRPTR> keptFiles;

void keepFiles(AppData &d, const std::vector<std::vector<STRPTR>> &slices, std::size_t from)
{
    keptFiles.clear();
    for (std::size_t i = from; i < slices.size(); ++i)
        for (STRPTR f : slices[i])
            if (f)
                keptFiles.push_back(f);
    keptFiles.push_back(nullptr);
    d.files = keptFiles.size() > 1 ? keptFiles.data() : nullptr;
    d.otherInstance = 1;
}

// Said once per process: the other starts cannot reach this one.
void reportUnreachable()
{
    static bool reported = false;
    const std::string dir = RemotePortsProblem();
    if (reported || dir.empty())
        return;
    reported = true;
    sayOnStderr(formatText(_(MSG_PORT_FOLDER_NOT_PRIVATE), builtinString(MSG_PORT_FOLDER_NOT_PRIVATE),
                           {dir.c_str()}));
}

// A start whose message cannot even be made ends quietly, as if its files had been taken.
// A list longer than one frame goes frame by frame; what the first instance does not take
// this start opens itself.
Exchange exchangeWithFirstInstance(AppData &d)
{
    Forbid();
    MsgPort *port = FindPort(SingleInstancePortName);
    if (!port && (SetSignal(0, 0) & SIGBREAKF_CTRL_C)) {
        Permit(); // Ctrl-C while the lookup waited for another start
        return Exchange::Interrupted;
    }
    if (!port) {
        // Not found: made and added while still forbidden, so two starts at the same moment
        // cannot both become the first instance.
        port = CreateMsgPort();
        if (!port) {
            Permit();
            return Exchange::Failed;
        }
        AddPort(port, SingleInstancePortName);
        Permit();
        d.ownsPublicPort = TRUE;
        d.singleInstance = TRUE;
        reportUnreachable();
        return Exchange::FirstInstance;
    }
    std::vector<std::vector<STRPTR>> slices = frameSlices(d.files);
    if (slices.empty() && d.files && *d.files) {
        // Every name was refused and said so: nothing is left to open, not even a new page.
        Permit();
        return Exchange::HandedOver;
    }
    if (slices.empty())
        slices.emplace_back(); // no files: the first instance opens a new page
    for (auto &slice : slices)
        slice.push_back(nullptr);
    for (std::size_t i = 0; i < slices.size(); ++i) {
        if (i > 0) {
            Forbid();
            port = FindPort(SingleInstancePortName);
        }
        if (!port) {
            Permit();
            keepFiles(d, slices, i);
            return Exchange::OtherInstance;
        }
        STRPTR *files = slices[i].size() > 1 ? slices[i].data() : nullptr;
        switch (sendFiles(port, files)) {
        case Answer::Taken:
            break;
        case Answer::NoMemory:
            return Exchange::HandedOver;
        case Answer::Interrupted:
            return Exchange::Interrupted;
        case Answer::Unanswered:
            sayOnStderr(_(MSG_SECOND_START_UNANSWERED));
            [[fallthrough]];
        case Answer::Declined:
            keepFiles(d, slices, i);
            return Exchange::OtherInstance;
        }
    }
    return Exchange::HandedOver;
}

void removePublicPort()
{
    Forbid();
    if (MsgPort *port = FindPort(SingleInstancePortName)) {
        RemPort(port);
        DeleteMsgPort(port);
    }
    Permit();
}

// ---- the autosave timer ----

bool setUpAutoSaveTimer(Object *app, AppData &d)
{
    d.autoSavePort = CreateMsgPort();
    if (!d.autoSavePort)
        return false;
    d.autoSaveRequest = reinterpret_cast<TimeRequest *>(CreateIORequest(d.autoSavePort, sizeof(TimeRequest)));
    if (d.autoSaveRequest && OpenDevice(TIMERNAME, UNIT_VBLANK, &d.autoSaveRequest->tr_node, 0) == 0) {
        d.autoSaveHandler.ihn_Object = app;
        d.autoSaveHandler.ihn_Signals = PortSignalMask(d.autoSavePort);
        d.autoSaveHandler.ihn_Method = MUIM_App_ExecuteAutoSave;
        d.autoSaveHandler.ihn_Flags = 0;
        return true;
    }
    if (d.autoSaveRequest)
        DeleteIORequest(&d.autoSaveRequest->tr_node);
    d.autoSaveRequest = nullptr;
    DeleteMsgPort(d.autoSavePort);
    d.autoSavePort = nullptr;
    return false;
}

void sendAutoSaveRequest(AppData &d)
{
    d.autoSaveRequest->tr_node.io_Command = TR_ADDREQUEST;
    d.autoSaveRequest->tr_time.tv_secs = static_cast<ULONG>(d.autoSaveSeconds);
    d.autoSaveRequest->tr_time.tv_micro = 0;
    SendIO(&d.autoSaveRequest->tr_node);
}

void armAutoSave(Object *app, AppData &d)
{
    sendAutoSaveRequest(d);
    DoMethod(app, MUIM_Application_AddInputHandler, &d.autoSaveHandler);
    d.autoSaveArmed = TRUE;
}

void disarmAutoSave(Object *app, AppData &d)
{
    DoMethod(app, MUIM_Application_RemInputHandler, &d.autoSaveHandler);
    if (!CheckIO(&d.autoSaveRequest->tr_node))
        AbortIO(&d.autoSaveRequest->tr_node);
    WaitIO(&d.autoSaveRequest->tr_node);
    d.autoSaveArmed = FALSE;
}

void freeAutoSaveTimer(AppData &d)
{
    CloseDevice(&d.autoSaveRequest->tr_node);
    DeleteIORequest(&d.autoSaveRequest->tr_node);
    d.autoSaveRequest = nullptr;
    DeleteMsgPort(d.autoSavePort);
    d.autoSavePort = nullptr;
}

// ---- hooks ----

struct HookMsg {
    IPTR data;
    IPTR value;
};

IPTR setUpAutoSaveFunc(Hook *, APTR object, APTR message)
{
    auto *d = reinterpret_cast<AppData *>(static_cast<HookMsg *>(message)->data);
    auto *app = static_cast<Object *>(object);
    if (d->autoSaveArmed)
        return 0;
    if (!d->autoSavePort && !setUpAutoSaveTimer(app, *d))
        return 0; // autosave stays off until the setting is switched on again
    armAutoSave(app, *d);
    return 0;
}

IPTR cleanUpAutoSaveFunc(Hook *, APTR object, APTR message)
{
    auto *d = reinterpret_cast<AppData *>(static_cast<HookMsg *>(message)->data);
    if (d->autoSaveArmed)
        disarmAutoSave(static_cast<Object *>(object), *d);
    if (d->autoSavePort)
        freeAutoSaveTimer(*d);
    return 0;
}

IPTR sleepDisableFunc(Hook *, APTR, APTR message)
{
    auto *m = static_cast<HookMsg *>(message);
    auto *d = reinterpret_cast<AppData *>(m->data);
    if (d->inSleepHook)
        return m->value;
    d->inSleepHook = true;
    for (Object *w : {d->prefsWindow, d->toolbarPrefsWindow, d->mainWindow, d->aboutWindow, d->exportWindow,
                      d->printWindow})
        if (w)
            set(w, MUIA_Window_Sleep, m->value);
    d->inSleepHook = false;
    return m->value;
}

// Export pressed in the export window: the main window exports with the chosen format.
IPTR exportFunc(Hook *, APTR, APTR message)
{
    auto *d = reinterpret_cast<AppData *>(static_cast<HookMsg *>(message)->data);
    DoMethod(d->mainWindow, MUIM_Win_Export, xget(d->exportWindow, MUIA_requesterFormat_Encoding),
             xget(d->exportWindow, MUIA_requesterFormat_EOL));
    return 0;
}
Hook exportHook{exportFunc, nullptr, nullptr};

// Wrap pressed in the wrap window: the main window wraps the marked text at that column.
IPTR wrapFunc(Hook *, APTR, APTR message)
{
    auto *m = static_cast<HookMsg *>(message);
    DoMethod(reinterpret_cast<AppData *>(m->data)->mainWindow, MUIM_Win_WrapCustom, m->value);
    return 0;
}
Hook wrapHook{wrapFunc, nullptr, nullptr};

IPTR unIconifyQuitFunc(Hook *, APTR object, APTR message)
{
    auto *d = reinterpret_cast<AppData *>(static_cast<HookMsg *>(message)->data);
    auto *app = static_cast<Object *>(object);
    set(app, MUIA_Application_Iconified, FALSE);
    muiPush(app, d->mainWindow, MUIM_Set, MUIA_Window_CloseRequest, TRUE);
    return 0;
}

// ---- creation ----

CONST_STRPTR const *programIconNames()
{
    static CONST_STRPTR mos[] = {"PROGDIR:Quillax_MOS", "PROGDIR:Quillax", "PROGDIR:Quillax_MOS.exe",
                                 "PROGDIR:Quillax.exe", nullptr};
    static CONST_STRPTR os4[] = {"PROGDIR:Quillax_OS4", "PROGDIR:Quillax", "PROGDIR:Quillax_OS4.exe",
                                 "PROGDIR:Quillax.exe", nullptr};
    static CONST_STRPTR aros[] = {"PROGDIR:Quillax_AROS", "PROGDIR:Quillax", "PROGDIR:Quillax_AROS.exe",
                                  "PROGDIR:Quillax.exe", nullptr};
    switch (system()) {
    case System::OS4:
        return os4;
    case System::AROS:
        return aros;
    default:
        return mos;
    }
}

// The tool-bar layout of the start, as the tool-bar settings window loads it, turned into the
// records the main window's bar is made from; NULL without memory.
ToolbarButtonRecord *startupToolbarRecords()
{
    auto *records = new (std::nothrow) ToolbarButtonRecord[TOOLBAR_RECORDS];
    if (!records)
        return nullptr;
    ToolbarIDList layout;
    loadToolbarLayout(nullptr, &layout);
    buildToolbarRecords(layout, catalogToolbarTexts, records);
    return records;
}

// The tool-bar settings window, made once: it loads the layout the main tool bar starts with;
// Done closes it.
void createWinToolbarPrefs(AppData &d)
{
    if (d.toolbarPrefsWindow)
        return;
    Object *w = NewObject(winToolbarPrefsClass->mcc_Class, nullptr, TAG_DONE, 0);
    if (!w)
        return;
    d.toolbarPrefsWindow = w;
    muiNotify(w, MUIA_winToolbarPrefs_Done, MUIV_EveryTime, w, MUIM_Set, MUIA_Window_Open,
              MUIV_NotTriggerValue);
    DoMethod(w, MUIM_winToolbarPrefs_Sync, nullptr);
}

// What the main window and the tool-bar settings window tell each other.
void linkToolbarPrefs(Object *app, AppData &d)
{
    Object *win = d.mainWindow, *tbp = d.toolbarPrefsWindow;
    if (!tbp)
        return;
    muiNotify(win, MUIA_Win_TbButtonAdded, MUIV_EveryTime, tbp, MUIM_winToolbarPrefs_UpdateIDs,
              MUIV_TriggerValue);
    muiNotify(win, MUIA_Win_TbButtonIDs, MUIV_EveryTime, tbp, MUIM_Set, MUIA_winToolbarPrefs_IDs,
              MUIV_TriggerValue);
    muiNotify(tbp, MUIA_Window_Open, MUIV_EveryTime, win, MUIM_Set, MUIA_Win_TbConfigure, MUIV_TriggerValue);
    muiNotify(tbp, MUIA_winToolbarPrefs_RemoveID, MUIV_EveryTime, win, MUIM_Set, MUIA_Win_TbRemoveButton,
              MUIV_TriggerValue);
    muiNotifyPush(win, MUIA_Win_TbButtonRemoved, MUIV_EveryTime, app, tbp,
                  MUIM_winToolbarPrefs_AskToUpdateAddBars, MUIV_TriggerValue);
    muiNotify(tbp, MUIA_winToolbarPrefs_AddButton, MUIV_EveryTime, win, MUIM_Set, MUIA_Win_TbDropButton,
              MUIV_TriggerValue);
    muiNotify(tbp, MUIA_winToolbarPrefs_Buttons, MUIV_EveryTime, win, MUIM_Set, MUIA_Win_TbButtons,
              MUIV_TriggerValue);
    muiNotify(tbp, MUIA_winToolbarPrefs_RemoveAllSeparators, MUIV_EveryTime, win, MUIM_Set,
              MUIA_Win_TbRemoveAllSeparators, MUIV_TriggerValue);
    muiNotify(tbp, MUIA_winToolbarPrefs_RemoveAllButtons, MUIV_EveryTime, win, MUIM_Set,
              MUIA_Win_TbRemoveAllButtons, MUIV_TriggerValue);
}

// The windows made behind the shown main window, from the input loop, or at once when one is
// asked for first; made, each is linked like every other window.
enum class LaterWindow : IPTR { ToolbarPrefs, About };

Object *ensureLaterWindow(Object *app, AppData &d, LaterWindow which)
{
    Object *&slot = which == LaterWindow::About ? d.aboutWindow : d.toolbarPrefsWindow;
    if (slot)
        return slot;
    if (which == LaterWindow::About) {
        if (!createAbout(d.aboutWindow, d.mainWindow))
            return nullptr;
        set(d.aboutWindow, MUIA_About_Loaded, TRUE);
    } else {
        createWinToolbarPrefs(d);
        if (!slot)
            return nullptr;
        set(slot, MUIA_Window_RefWindow, d.mainWindow);
    }
    DoMethod(app, OM_ADDMEMBER, slot);
    if (xget(d.mainWindow, MUIA_Window_Sleep))
        set(slot, MUIA_Window_Sleep, TRUE);
    if (which == LaterWindow::ToolbarPrefs) {
        linkToolbarPrefsMenus(d.prefsWindow, slot);
        linkToolbarPrefs(app, d);
    }
    return slot;
}

// The notification's words: the App's data, the window and the value it is opened with.
struct OpenLaterMsg {
    IPTR data;
    IPTR which;
    IPTR open;
};

IPTR openLaterFunc(Hook *, APTR object, APTR message)
{
    const auto *m = static_cast<const OpenLaterMsg *>(message);
    if (Object *w = ensureLaterWindow(static_cast<Object *>(object), *reinterpret_cast<AppData *>(m->data),
                                      static_cast<LaterWindow>(m->which)))
        set(w, MUIA_Window_Open, m->open);
    return 0;
}
Hook openLaterHook{openLaterFunc, nullptr, nullptr};

IPTR buildLaterFunc(Hook *, APTR object, APTR message)
{
    AppData &d = *reinterpret_cast<AppData *>(*static_cast<IPTR *>(message));
    for (LaterWindow w : {LaterWindow::About, LaterWindow::ToolbarPrefs})
        ensureLaterWindow(static_cast<Object *>(object), d, w);
    return 0;
}
Hook buildLaterHook{buildLaterFunc, nullptr, nullptr};

Object *createMainWindow(const AppData &d)
{
    return NewObject(winClass->mcc_Class, nullptr, MUIA_Win_FixedFont, d.fixedFont, MUIA_Win_FindHidden, TRUE,
                     MUIA_Win_CreateIcon, d.createIcon, MUIA_Win_ConvertTabs, d.convertTabs,
                     MUIA_Win_ToolBarHidden, d.toolBarHidden, MUIA_Win_InfoBarHidden, d.infoBarHidden,
                     MUIA_Win_ListHidden, d.listHidden, MUIA_Win_LocalMCC, d.localClasses,
                     MUIA_Win_IntervalMinutes, d.backupSeconds, MUIA_Win_TbButtons, d.toolbarRecords);
}

void installNotifications(Object *app, AppData &d)
{
    Object *win = d.mainWindow;
    muiNotifyPush(win, MUIA_AppMessage, MUIV_EveryTime, app, app, MUIM_Set, MUIA_Application_Iconified,
                  FALSE);
    muiNotifyPush(win, MUIA_Win_Iconify, TRUE, app, app, MUIM_Set, MUIA_Application_Iconified, TRUE);
    muiNotify(app, MUIA_Application_Iconified, MUIV_EveryTime, win, MUIM_Set, MUIA_Win_Iconified,
              MUIV_TriggerValue);
    muiNotify(app, MUIA_Application_Iconified, FALSE, win, MUIM_Set, MUIA_Win_OpenDropped, TRUE);
    muiNotify(win, MUIA_Win_SaveToolTypes, TRUE, app, MUIM_App_SaveToolTypes);
    muiNotify(win, MUIA_Win_LastPageClosed, TRUE, app, MUIM_Set, MUIA_App_Quit, TRUE);
    muiNotify(app, MUIA_App_Quit, TRUE, app, MUIM_Application_ReturnID, MUIV_Application_ReturnID_Quit);
    muiNotify(win, MUIA_Win_ToolbarPrefs, MUIV_EveryTime, app, MUIM_CallHook, &openLaterHook, &d,
              static_cast<IPTR>(LaterWindow::ToolbarPrefs), MUIV_TriggerValue);
    muiNotify(win, MUIA_Win_About, MUIV_EveryTime, app, MUIM_CallHook, &openLaterHook, &d,
              static_cast<IPTR>(LaterWindow::About), MUIV_TriggerValue);
    muiNotify(win, MUIA_Window_Sleep, MUIV_EveryTime, app, MUIM_CallHook, &sleepDisableHook, &d,
              MUIV_TriggerValue);
    muiNotify(app, MUIA_Application_Sleep, MUIV_EveryTime, app, MUIM_CallHook, &sleepDisableHook, &d,
              MUIV_TriggerValue);
    if (system() == System::OS4) {
        // What the dock asks for.
        muiNotify(app, MUIA_appDock_OpenFile, MUIV_EveryTime, win, MUIM_Win_OpenOneFile, MUIV_TriggerValue,
                  FALSE);
        muiNotify(app, MUIA_appDock_NewFile, MUIV_EveryTime, win, MUIM_Win_NewFile);
        muiNotify(app, MUIA_appDock_QuitRequest, TRUE, app, MUIM_CallHook, &unIconifyQuitHook, &d);
        muiNotify(app, MUIA_appDock_QuitRequest2, TRUE, app, MUIM_CallHook, &unIconifyQuitHook, &d);
        if (d.prefsWindow)
            muiNotify(app, MUIA_appDock_OpenPrefs, TRUE, d.prefsWindow, MUIM_Set, MUIA_Window_Open, TRUE);
        SetAttrs(app, MUIA_appDock_RegistryAttr20, TRUE, MUIA_appDock_RegistryAttr21, TRUE,
                 MUIA_appDock_RegistryAttr19, TRUE);
    }
}

void addInputHandler(Object *app, MUI_InputHandlerNode &node, ULONG signals, IPTR method)
{
    node.ihn_Object = app;
    node.ihn_Signals = signals;
    node.ihn_Method = method;
    node.ihn_Flags = 0;
    DoMethod(app, MUIM_Application_AddInputHandler, &node);
}

// Undoes what creation set up before the object existed.
void undoEarlySetup(AppData &d, Object *temporary)
{
    if (d.ownsPublicPort)
        removePublicPort();
    endRecentsNotify(d);
    MUI_DisposeObject(temporary);
}

// ---- the files named at start ----

// The files after the first open behind the shown window, from the input loop, a slice of
// time at a turn: the window draws and takes the user's input between the slices.
constexpr auto START_FILES_SLICE = std::chrono::milliseconds(40);

void openStartFilesFrom(Object *obj, AppData &d, std::size_t next);
void stopPrintJob(Object *obj, AppData &d);

// The pushed call's words: the App's data and the index of the next file.
struct OpenStartFilesMsg {
    IPTR data;
    IPTR next;
};

IPTR openStartFilesFunc(Hook *, APTR object, APTR message)
{
    const auto *m = static_cast<const OpenStartFilesMsg *>(message);
    AppData &d = *reinterpret_cast<AppData *>(m->data);
    auto next = static_cast<std::size_t>(m->next);
    const auto until = std::chrono::steady_clock::now() + START_FILES_SLICE;
    // One change of the window a slice: laid out once at its end, not a few times a page, which
    // costs more the more pages there are.
    auto *root = reinterpret_cast<Object *>(xget(d.mainWindow, MUIA_Window_RootObject));
    if (root)
        DoMethod(root, MUIM_Group_InitChange);
    // The recent files are written once a slice, not once a file (each write is synced).
    holdRecents();
    do {
        STRPTR one[] = {d.files[next++], nullptr};
        // Not into the start page: only the first file may go there, as when all open at once.
        DoMethod(d.mainWindow, MUIM_Win_OpenFiles, one, TRUE);
    } while (d.files[next] && std::chrono::steady_clock::now() < until);
    releaseRecents();
    if (root)
        DoMethod(root, MUIM_Group_ExitChange);
    openStartFilesFrom(static_cast<Object *>(object), d, next);
    return 1;
}
Hook openStartFilesHook{openStartFilesFunc, nullptr, nullptr};

void startFilesOpened(Object *obj, AppData &d)
{
    d.startFilesOpen = true;
    if (d.recoveryDue) {
        d.recoveryDue = false;
        DoMethod(obj, MUIM_App_RecoverBackups);
    }
}

void openStartFilesFrom(Object *obj, AppData &d, std::size_t next)
{
    if (!d.files || !d.files[next]) {
        startFilesOpened(obj, d);
        return;
    }
    if (!muiPush(obj, obj, MUIM_CallHook, &openStartFilesHook, &d, next)) {
        DoMethod(d.mainWindow, MUIM_Win_OpenFiles, d.files + next, TRUE); // a full queue: the rest now
        startFilesOpened(obj, d);
    }
}

// ---- the splash ----

// Borderless, without depth gadget or drag bar; in the temporary application.
Object *openSplash(Object *temporary)
{
    Object *splash =
        NewObject(aboutClass->mcc_Class, nullptr, MUIA_Window_Option_BC26, FALSE, MUIA_Window_DepthGadget,
                  FALSE, MUIA_Window_DragBar, FALSE, MUIA_Window_Borderless, TRUE, TAG_DONE, 0);
    if (!splash)
        return nullptr;
    DoMethod(temporary, OM_ADDMEMBER, splash);
    set(splash, MUIA_Window_Open, TRUE);
    return splash;
}

// The gauge moves on and is drawn now: nothing else runs the input loop while the windows are
// being built.
void advanceSplash(AppData &d, Object *temporary, LONG step)
{
    if (!d.aboutWindow)
        return;
    set(d.aboutWindow, MUIA_About_Progress, step);
    DoMethod(temporary, MUIM_Application_CheckRefresh);
}

void closeSplash(AppData &d, Object *temporary)
{
    if (!d.aboutWindow)
        return;
    set(d.aboutWindow, MUIA_Window_Open, FALSE);
    DoMethod(temporary, OM_REMMEMBER, d.aboutWindow);
    MUI_DisposeObject(d.aboutWindow);
    d.aboutWindow = nullptr;
}

IPTR mAppNew(IClass *cl, Object *obj, opSet *msg)
{
    startHandedOver = FALSE;
    AppData local;
    local.files = reinterpret_cast<STRPTR *>(GetTagData(MUIA_App_Files, 0, msg->ops_AttrList));

    Object *temporary =
        MUI_NewObject(MUIC_Application, MUIA_Application_Title, _(MSG_QUILLAX), MUIA_Application_Version,
                      versionLine, MUIA_Application_Copyright, _(MSG_COPYRIGHT), MUIA_Application_Author,
                      _(MSG_AUTHOR), MUIA_Application_Description, _(MSG_QUILLAX_A_MARRANO_EDITOR),
                      MUIA_Application_Base, _(MSG_QUILLAX), MUIA_Application_UsedClasses, usedClasses);
    if (!temporary)
        return 0;
    startRecentsNotify(local);

    registerSingleInstanceCodec();
    switch (exchangeWithFirstInstance(local)) {
    case Exchange::HandedOver:
    case Exchange::Interrupted: // Ctrl-C: the user ends this start
        startHandedOver = TRUE;
        undoEarlySetup(local, temporary);
        return 0;
    case Exchange::Failed:
        undoEarlySetup(local, temporary);
        return 0;
    default:
        break;
    }

    TagItem *tags = msg->ops_AttrList;
    local.localClasses = static_cast<BOOL>(GetTagData(MUIA_App_LocalMCC, FALSE, tags));
    local.fixedFont = static_cast<BOOL>(GetTagData(MUIA_App_FixedFont, TRUE, tags));
    local.createIcon = static_cast<BOOL>(GetTagData(MUIA_App_CreateIcon, FALSE, tags));
    local.convertTabs = static_cast<BOOL>(GetTagData(MUIA_App_ConvertTabs, TRUE, tags));
    local.listHidden = static_cast<BOOL>(GetTagData(MUIA_App_ListHidden, FALSE, tags));
    local.toolBarHidden = static_cast<BOOL>(GetTagData(MUIA_App_ToolBarHidden, FALSE, tags));
    local.infoBarHidden = static_cast<BOOL>(GetTagData(MUIA_App_InfoBarHidden, FALSE, tags));
    local.autoSaveSeconds = local.backupSeconds = 60;

    obj = DoSuperNew(cl, obj, tags, MUIA_Application_Title, _(MSG_QUILLAX), MUIA_Application_Version,
                     versionLine, MUIA_Application_Copyright, _(MSG_COPYRIGHT), MUIA_Application_Author,
                     _(MSG_AUTHOR), MUIA_Application_Description, _(MSG_QUILLAX_A_MARRANO_EDITOR),
                     MUIA_Application_Base, _(MSG_QUILLAX), MUIA_Application_UsedClasses, usedClasses);
    if (!obj) {
        undoEarlySetup(local, temporary);
        return 0;
    }
    AppData &d = *new (INST_DATA(cl, obj)) AppData(local);

    // The splash shows how far the building of the windows has come; it lives in the
    // temporary application and goes with it.
    d.aboutWindow = openSplash(temporary);
    advanceSplash(d, temporary, 1);
    // The bar is made from the layout the tool-bar settings window will load; the window
    // itself follows the main window.
    d.toolbarRecords = startupToolbarRecords();
    advanceSplash(d, temporary, 2);
    d.mainWindow = createMainWindow(d);
    advanceSplash(d, temporary, 3);
    if (!d.mainWindow) {
        // Without its main window the program cannot run: undo everything.
        d.aboutWindow = nullptr;
        MUI_DisposeObject(temporary);
        CoerceMethod(cl, obj, OM_DISPOSE);
        return 0;
    }
    DoMethod(obj, OM_ADDMEMBER, d.mainWindow);
    advanceSplash(d, temporary, 4);
    // Loads the settings and relays each to this object and the main window; without it the
    // program runs on its defaults.
    d.prefsWindow = createWinPrefs({obj, d.mainWindow, d.listHidden, d.infoBarHidden});
    advanceSplash(d, temporary, 5);
    // The requesters; the program runs on without one that cannot be made.
    if (createExportWin(d.exportWindow, {obj, d.mainWindow, &exportHook, &d})) {
        set(d.exportWindow, MUIA_Window_RefWindow, d.mainWindow);
        DoMethod(obj, OM_ADDMEMBER, d.exportWindow);
    }
    advanceSplash(d, temporary, 6);
    if (createWrapCustom(d.wrapWindow, {obj, d.mainWindow, &wrapHook, &d}))
        DoMethod(obj, OM_ADDMEMBER, d.wrapWindow);
    advanceSplash(d, temporary, 7);
    createPrintCustom(obj, d.mainWindow, &d.printWindow);
    advanceSplash(d, temporary, 8);

    for (CONST_STRPTR const *name = programIconNames(); *name; ++name) {
        if ((d.programIcon = GetDiskObject(*name)) != nullptr) {
            break;
        }
    }
    if (!d.programIcon && system() == System::OS4) {
        // The dock shows the program by its icon: without a file of its own, a tool's default one.
        d.programIcon = GetDefDiskObject(WBTOOL);
    }
    advanceSplash(d, temporary, 9);
    if (d.programIcon)
        set(obj, MUIA_Application_DiskObject, d.programIcon);
    closeSplash(d, temporary);
    MUI_DisposeObject(temporary);

    set(d.mainWindow, MUIA_Window_Open, TRUE);
    if (d.files && d.files[0]) {
        // The window and the first file at once; the others follow behind it.
        STRPTR first[] = {d.files[0], nullptr};
        DoMethod(d.mainWindow, MUIM_Win_OpenFiles, first, FALSE);
        openStartFilesFrom(obj, d, 1);
    } else {
        d.startFilesOpen = true;
    }
    installNotifications(obj, d);
    // On the screen first; the About and tool-bar settings windows are built behind it.
    DoMethod(obj, MUIM_Application_CheckRefresh);
    if (!muiPush(obj, obj, MUIM_CallHook, &buildLaterHook, &d)) {
        IPTR words[] = {toIPTR(&d)};
        buildLaterFunc(nullptr, obj, words);
    }
    if (d.ownsPublicPort) {
        Forbid();
        MsgPort *port = FindPort(SingleInstancePortName);
        Permit();
        if (port)
            addInputHandler(obj, d.singleInstanceHandler, PortSignalMask(port), MUIM_App_LoadFiles);
    }
    if (d.recentsActive)
        addInputHandler(obj, d.recentsHandler, PortSignalMask(d.recentsPort), MUIM_App_RecentsFiles);
    DoMethod(d.mainWindow, MUIM_Win_UpdateRecentsLabels);
    if (d.startFilesOpen)
        DoMethod(obj, MUIM_App_RecoverBackups);
    else
        d.recoveryDue = true;
    return toIPTR(obj);
}

IPTR mAppDispose(IClass *cl, Object *obj, Msg msg)
{
    AppData &d = *data(cl, obj);
    if (d.mainWindow)
        set(d.mainWindow, MUIA_Window_Open, FALSE);
    if (d.ownsPublicPort) {
        DoMethod(obj, MUIM_Application_RemInputHandler, &d.singleInstanceHandler);
        removePublicPort();
    }
    if (d.recentsActive) {
        DoMethod(obj, MUIM_Application_RemInputHandler, &d.recentsHandler);
        endRecentsNotify(d);
    }
    if (d.autoSaveArmed)
        disarmAutoSave(obj, d);
    if (d.autoSavePort)
        freeAutoSaveTimer(d);
    stopPrintJob(obj, d);
    DiskObject *icon = d.programIcon;
    ToolbarButtonRecord *toolbarRecords = d.toolbarRecords;
    // The tool-bar settings window holds the records the main window's bar points into: it
    // goes after the other windows.
    Object *toolbarPrefs = d.toolbarPrefsWindow;
    if (toolbarPrefs) {
        set(toolbarPrefs, MUIA_Window_Open, FALSE);
        DoMethod(obj, OM_REMMEMBER, toolbarPrefs);
    }
    IPTR result = DoSuperMethodA(cl, obj, msg);
    if (toolbarPrefs)
        MUI_DisposeObject(toolbarPrefs);
    if (icon)
        FreeDiskObject(icon);
    delete[] toolbarRecords; // after the windows: the bar points into them
    return result;
}

// Applies the settable attributes; equal values of the settings are dropped before the
// superclass sees them, so two-way notifications never loop.
IPTR mAppSet(IClass *cl, Object *obj, opSet *msg)
{
    AppData &d = *data(cl, obj);
    TagItem *walk = msg->ops_AttrList;
    while (TagItem *t = NextTagItem(&walk)) {
        const IPTR v = t->ti_Data;
        switch (t->ti_Tag) {
        case MUIA_App_SingleInstance:
            if (static_cast<BOOL>(v) == d.singleInstance)
                t->ti_Tag = TAG_IGNORE;
            d.singleInstance = static_cast<BOOL>(v);
            break;
        case MUIA_App_BackupDir:
            d.backupDir = reinterpret_cast<STRPTR>(v);
            break;
        case MUIA_App_AutoSave:
            if (static_cast<BOOL>(v) == d.autoSave)
                t->ti_Tag = TAG_IGNORE;
            d.autoSave = static_cast<BOOL>(v);
            break;
        case MUIA_App_AutoSaveTime: {
            LONG seconds = static_cast<LONG>(v) * 60;
            if (seconds == d.autoSaveSeconds)
                t->ti_Tag = TAG_IGNORE;
            d.autoSaveSeconds = seconds;
            break;
        }
        case MUIA_App_Backups:
            d.backups = static_cast<BOOL>(v);
            break;
        case MUIA_App_BackupTime:
            d.backupSeconds = static_cast<LONG>(v) * 60;
            t->ti_Data = toIPTR(d.backupSeconds);
            break;
        case MUIA_App_BackupsDelete:
            d.backupsDelete = static_cast<BOOL>(v);
            break;
        case MUIA_App_Quit:
            if (d.printReplyPort) {
                requestSupportApp(MSG_QUILLAX_ERROR, MSG_PRINTOUT_RUNNING_WAIT_TO_QUIT, MSG_OK, obj);
                t->ti_Tag = TAG_IGNORE;
            } else {
                d.quit = static_cast<BOOL>(v);
            }
            break;
        case MUIA_App_UseTurboPrint:
            if (system() != System::MOS) {
                if (static_cast<BOOL>(v) == d.useTurboPrint)
                    t->ti_Tag = TAG_IGNORE;
                d.useTurboPrint = static_cast<BOOL>(v);
            }
            break;
        case MUIA_Application_Iconified: {
            const BOOL iconify = v ? TRUE : FALSE;
            if (iconify == d.iconified)
                t->ti_Tag = TAG_IGNORE;
            d.iconified = iconify;
            if (iconify) {
                set(obj, MUIA_Application_DropObject, d.mainWindow);
                if (d.autoSave && d.autoSaveArmed)
                    disarmAutoSave(obj, d);
            } else {
                set(obj, MUIA_Application_DropObject, nullptr);
                // Only a timer that was set up is used again.
                if (d.autoSave && !d.autoSaveArmed && d.autoSavePort)
                    armAutoSave(obj, d);
            }
            break;
        }
        default:
            break;
        }
    }
    return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
}

IPTR mAppGet(IClass *cl, Object *obj, opGet *msg)
{
    const AppData &d = *data(cl, obj);
    IPTR *store = msg->opg_Storage;
    switch (msg->opg_AttrID) {
    case MUIA_App_SingleInstance:
        *store = toIPTR(d.singleInstance);
        return TRUE;
    case MUIA_App_BackupDir:
        *store = toIPTR(d.backupDir);
        return TRUE;
    case MUIA_App_AutoSave:
        *store = toIPTR(d.autoSave);
        return TRUE;
    case MUIA_App_AutoSaveTime:
        *store = toIPTR(d.autoSaveSeconds);
        return TRUE;
    case MUIA_App_Backups:
        *store = toIPTR(d.backups);
        return TRUE;
    case MUIA_App_BackupTime:
        *store = toIPTR(d.backupSeconds);
        return TRUE;
    case MUIA_App_BackupsDelete:
        *store = toIPTR(d.backupsDelete);
        return TRUE;
    case MUIA_App_Quit:
        *store = toIPTR(d.quit);
        return TRUE;
    default:
        return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    }
}

IPTR mAppLoadFiles(IClass *cl, Object *obj)
{
    AppData &d = *data(cl, obj);
    Forbid();
    MsgPort *port = FindPort(SingleInstancePortName);
    if (!port) {
        Permit();
        return FALSE;
    }
    BOOL answered = FALSE;
    while (Message *m = GetMsg(port)) {
        auto *sim = reinterpret_cast<SingleInstanceMsg *>(m);
        sim->sim_Handled = d.singleInstance;
        if (!d.singleInstance) {
            ReplyMsg(m);
            answered = TRUE;
            continue;
        }
        // Answered before opening: the sender waits only so long, and opening may ask the user.
        std::vector<std::string> paths;
        for (STRPTR *f = sim->sim_Files; f && *f; ++f)
            paths.emplace_back(*f);
        const bool hadFiles = sim->sim_Files != nullptr;
        ReplyMsg(m);
        answered = TRUE;
        if (hadFiles) {
            std::vector<STRPTR> files;
            for (std::string &p : paths)
                files.push_back(p.data());
            files.push_back(nullptr);
            DoMethod(d.mainWindow, MUIM_Win_OpenFiles, files.data(), FALSE);
        } else {
            DoMethod(d.mainWindow, MUIM_Win_NewPage);
        }
        set(obj, MUIA_Application_Iconified, FALSE);
        DoMethod(d.mainWindow, MUIM_Window_ToFront);
        set(d.mainWindow, MUIA_Window_Activate, TRUE);
    }
    Permit();
    return answered;
}

// Tells why the program icon could not be written; its file stays as it was.
void reportIconNotWritten(Object *app, CONST_STRPTR iconName, LONG err)
{
    const std::string sidecar = std::string(iconName) + ".info";
    const std::string shown = dosPathToPosix(sidecar).value_or(sidecar);
    const LONG text = err == ERROR_WRITE_PROTECTED ? MSG_THE_FILE_IS_WRITE_PROTECTED : MSG_SAVE_FAILED;
    requestSupportTextApp(MSG_QUILLAX_ERROR,
                          formatText(_(text), builtinString(text), {shown.c_str()}).c_str(), MSG_OK, app);
}

// Writes the six switches the main window holds into the program icon's tool types.
IPTR saveToolTypes(IClass *cl, Object *obj)
{
    AppData &d = *data(cl, obj);
    CONST_STRPTR path = nullptr;
    DiskObject *icon = nullptr;
    DiskObject *found = nullptr;
    for (CONST_STRPTR const *name = programIconNames(); *name; ++name) {
        if ((found = GetDiskObject(*name)) != nullptr) {
            icon = found;
            path = *name;
            break;
        }
    }
    if (!icon) {
        icon = GetDefDiskObject(WBTOOL);
        if (!icon) {
            requestSupportApp(MSG_QUILLAX_ERROR, MSG_NOT_ENOUGH_MEMORY_AVAILABLE, MSG_OK, obj);
            return FALSE;
        }
        path = programIconNames()[0];
        if (d.programIcon)
            FreeDiskObject(d.programIcon);
        d.programIcon = icon;
        set(obj, MUIA_Application_DiskObject, icon);
    }
    STRPTR *own = icon->do_ToolTypes;
    STRPTR *current = own;
    std::vector<STRPTR *> made;
    auto release = [&made] {
        for (STRPTR *a : made)
            freeToolTypes(a);
    };
    Object *win = d.mainWindow;
    const std::pair<CONST_STRPTR, BOOL> switches[] = {
        {"NOFXFONT", !xget(win, MUIA_Win_FixedFont)},
        {"CREATEICON", xget(win, MUIA_Win_CreateIcon) != 0},
        {"HLIST", xget(win, MUIA_Win_ListHidden) != 0},
        {"HTBAR", xget(win, MUIA_Win_ToolBarHidden) != 0},
        {"HINFOBAR", xget(win, MUIA_Win_InfoBarHidden) != 0},
        {"CONVERTTABS", xget(win, MUIA_Win_ConvertTabs) != 0},
    };
    for (auto [name, on] : switches) {
        STRPTR *next = putNewToolType(current, name, on);
        if (!next)
            continue;
        if (next == toolTypesNoMemory()) {
            requestSupportApp(MSG_QUILLAX_ERROR, MSG_NOT_ENOUGH_MEMORY_AVAILABLE, MSG_OK, obj);
            release();
            if (found)
                FreeDiskObject(found);
            return FALSE;
        }
        made.push_back(next);
        current = next;
    }
    IPTR done = TRUE;
    if (!made.empty()) {
        icon->do_ToolTypes = current;
        LONG err = 0;
        if (!PutIconTags(path, icon, ICONA_ErrorCode, &err)) {
            reportIconNotWritten(obj, path, err);
            done = FALSE;
        }
        icon->do_ToolTypes = own;
        release();
    }
    if (found)
        FreeDiskObject(found);
    return done;
}

// Whatever the outcome, the request is set back quietly, so the next one notifies again.
IPTR mAppSaveToolTypes(IClass *cl, Object *obj)
{
    const IPTR done = saveToolTypes(cl, obj);
    SetAttrs(data(cl, obj)->mainWindow, MUIA_NoNotify, TRUE, MUIA_Win_SaveToolTypes, FALSE);
    return done;
}

IPTR mAppExecute(Object *obj)
{
    ULONG signals = 0;
    for (;;) {
        if (DoMethod(obj, MUIM_Application_NewInput, &signals) == MUIV_Application_ReturnID_Quit) {
            // Every page has been answered for: the backups of this run may go. A CTRL-C
            // (SIGINT, SIGTERM) below ends without that, and they stay for the next start.
            allowBackupRemovalAtQuit();
            return 0;
        }
        if (signals) {
            signals = Wait(signals | SIGBREAKF_CTRL_C);
            if (signals & SIGBREAKF_CTRL_C)
                return 0;
        }
    }
}

IPTR mAppExecuteAutoSave(IClass *cl, Object *obj)
{
    AppData &d = *data(cl, obj);
    if (!d.autoSaveRequest || !CheckIO(&d.autoSaveRequest->tr_node))
        return FALSE;
    WaitIO(&d.autoSaveRequest->tr_node);
    DoMethod(d.mainWindow, MUIM_Win_AutoSaveProcess);
    // The interval as it is now: a change takes effect from the next period.
    sendAutoSaveRequest(d);
    return TRUE;
}

// ---- backups left by a run that did not end normally ----

constexpr LONG RECOVER_ALL = 1, RECOVER_CHOOSE = 2;

IPTR mAppRecoverBackups(IClass *cl, Object *obj)
{
    AppData &d = *data(cl, obj);
    if (d.otherInstance || !d.backupsDelete || !d.backupDir || !*d.backupDir)
        return TRUE;
    bool scanned = true;
    const std::vector<std::string> paths = backupPathsIn(d.backupDir, scanned);
    if (!scanned) {
        requestSupportApp(MSG_QUILLAX_ERROR, MSG_UNKNOWN_FILE_ERROR, MSG_OK, obj);
        return TRUE;
    }
    if (paths.empty())
        return TRUE;
    const LONG answer = requestSupportApp(MSG_QUILLAX_MESSAGE, MSG_QUILLAX_HAS_FOUND_SOME_BACKUP,
                                          MSG_BUTTONS_RECOVERALL_CH_OOSE_CANCEL, obj);
    adoptOfferedBackups(paths);
    if (answer == RECOVER_CHOOSE) {
        // The drawer as the paths name it.
        const std::string &first = paths.front();
        const std::string drawer(first.c_str(), static_cast<size_t>(PathPart(first.c_str()) - first.c_str()));
        DoMethod(d.mainWindow, MUIM_Win_RecoverFile, drawer.c_str(), TRUE);
    } else if (answer == RECOVER_ALL) {
        std::vector<CONST_STRPTR> all;
        for (const std::string &path : paths)
            all.push_back(path.c_str());
        all.push_back(nullptr);
        // Cut short by CTRL-C, the loop ends without an answered quit, so the backups stay.
        DoMethod(d.mainWindow, MUIM_Win_RecoverFiles, all.data());
    }
    return TRUE;
}

// ---- the print job ----

// How long the end of the program waits for a job it told to stop (on the clock: the time
// scale of tests does not shorten it).
constexpr auto PRINT_JOB_STOP_LIMIT = std::chrono::milliseconds(500);

void freePrintMessage(PrintStartMsg *msg)
{
    if (!msg)
        return;
    std::free(msg->psm_Text);
    std::free(msg->psm_Font);
    CloseFont(msg->psm_WindowFont);
    delete msg;
}

// The job has ended: its port, handler and message go; a new job may start.
void endPrintJob(Object *obj, AppData &d)
{
    DoMethod(obj, MUIM_Application_RemInputHandler, &d.printHandler);
    if (d.mainWindow)
        set(d.mainWindow, MUIA_Win_Printing, FALSE);
    WaitProcess(d.printProcess); // it has replied for the last time: this only joins it
    DeleteMsgPort(d.printReplyPort);
    d.printReplyPort = nullptr;
    d.printProcess = nullptr;
    freePrintMessage(d.printMessage);
    d.printMessage = nullptr;
}

// What the main window shows the text with, copied: the window may close while the job runs.
void copyWindowLook(AppData &d, PrintStartMsg *msg)
{
    auto *window = reinterpret_cast<Window *>(xget(d.mainWindow, MUIA_Window_Window));
    if (window && window->RPort) {
        msg->psm_RastPortCopy = *window->RPort;
        TextAttr attr;
        AskFont(window->RPort, &attr);
        msg->psm_WindowFont = OpenFont(&attr);
    }
    if (!msg->psm_WindowFont) // no window (iconified): the screen's font
        msg->psm_WindowFont = OpenFont(screenFontAttr());
    msg->psm_RastPortCopy.Font = msg->psm_WindowFont;
    msg->psm_RastPortCopy.Layer = nullptr;
    msg->psm_RastPortCopy.BitMap = nullptr;
    msg->psm_RastPort = &msg->psm_RastPortCopy;
    ViewPort *vp = screenViewPort();
    msg->psm_Colours = *vp->ColorMap;
    msg->psm_ModeID = GetVPModeID(vp);
}

IPTR mAppPrint(IClass *cl, Object *obj)
{
    AppData &d = *data(cl, obj);
    if (system() == System::AROS) {
        requestSupportApp(MSG_QUILLAX_ERROR, MSG_SORRY_AROS_DOESNT_SUPPORT_THIS, MSG_OK, obj);
        return 0;
    }
    if (d.printReplyPort) {
        requestSupportApp(MSG_QUILLAX_ERROR, MSG_YOU_ARE_A_VERY_MARRANO, MSG_OK, obj);
        return 0;
    }
    const BOOL customFont =
        d.printWindow ? static_cast<BOOL>(xget(d.printWindow, MUIA_printWin_CustomFont)) : FALSE;
    MsgPort *port = CreateMsgPort();
    auto *msg = port ? new (std::nothrow) PrintStartMsg : nullptr;
    Process *process =
        msg ? CreateNewProcTags(NP_Entry, subPrintProcess, NP_Name, PrintProcessName, NP_StackSize,
                                system() == System::OS4 ? 40000 : 80000, NP_Priority, -100, NP_CodeType,
                                system() == System::MOS ? CODETYPE_PPC : 0)
            : nullptr;
    if (!process) {
        // Nothing of it stays behind; printing and quitting work as before.
        delete msg;
        DeleteMsgPort(port);
        requestSupportApp(MSG_QUILLAX_ERROR, MSG_PRINT_JOB_NOT_STARTED, MSG_OK, obj);
        return 1;
    }
    d.printReplyPort = port;
    d.printProcess = process;
    d.printMessage = msg;
    addInputHandler(obj, d.printHandler, PortSignalMask(port), MUIM_App_FreePrintResources);
    set(d.mainWindow, MUIA_Win_Printing, TRUE);

    msg->psm_Text = reinterpret_cast<STRPTR>(xget(d.mainWindow, MUIA_Win_TextLF));
    copyWindowLook(d, msg);
    msg->psm_TextMode =
        d.printWindow ? static_cast<LONG>(xget(d.printWindow, MUIA_printWin_TextMode)) : PRINT_WRAP_LINES;
    // The job's own copy: the options window may choose another font while it runs.
    const auto *fontName =
        customFont ? reinterpret_cast<const char *>(xget(d.printWindow, MUIA_printWin_FontName)) : nullptr;
    msg->psm_Font = fontName ? strdup(fontName) : nullptr;
    msg->psm_Code = PM_START;
    msg->psm_TurboPrint = d.useTurboPrint;
    msg->psm_Message.mn_ReplyPort = port;
    PutMsg(ProcessPort(process), &msg->psm_Message);
    return 1;
}

LONG askTurboPrint(AppData &d)
{
    Object *temporary = MUI_NewObject(MUIC_Application, MUIA_Application_UseCommodities, FALSE,
                                      MUIA_Application_UseRexx, FALSE);
    const LONG answer = requestSupportTextApp(MSG_QUILLAX_MESSAGE, _(MSG_QUILLAX_HAS_DETECTED_YOU_HAVE),
                                              MSG_BUTTONS_SAVE_USE_USE_DONT_USE, temporary);
    MUI_DisposeObject(temporary);
    if (answer == 1 && d.prefsWindow) {
        set(d.prefsWindow, MUIA_winPrefs_TurboPrint, TRUE);
        DoMethod(d.prefsWindow, MUIM_winPrefs_Save);
    }
    return answer == 1 || answer == 2 ? PM_USE_TURBOPRINT : PM_NO_TURBOPRINT;
}

IPTR mAppFreePrintResources(IClass *cl, Object *obj)
{
    AppData &d = *data(cl, obj);
    if (!d.printReplyPort || !d.printProcess)
        return 0;
    while (Message *m = GetMsg(d.printReplyPort)) {
        auto *msg = reinterpret_cast<PrintStartMsg *>(m);
        switch (msg->psm_Code) {
        case PM_ASK_TURBOPRINT:
            msg->psm_Code = askTurboPrint(d);
            msg->psm_Message.mn_ReplyPort = d.printReplyPort;
            PutMsg(ProcessPort(d.printProcess), m);
            return 1;
        case PM_DONE:
        case PM_EMPTY_TEXT:
            endPrintJob(obj, d);
            return 1;
        default:
            break;
        }
    }
    return 0;
}

// Ending while a job runs (a break, a termination signal): the job is told to stop, its
// last message awaited for a moment, and what it used freed. A job that does not answer in
// time (stuck in the system's printing) is given up with what it uses: the program goes.
void stopPrintJob(Object *obj, AppData &d)
{
    if (!d.printReplyPort)
        return;
    Signal(d.printProcess, SIGBREAKF_CTRL_C);
    const auto until = std::chrono::steady_clock::now() + PRINT_JOB_STOP_LIMIT;
    while (std::chrono::steady_clock::now() < until) {
        while (auto *msg = reinterpret_cast<PrintStartMsg *>(GetMsg(d.printReplyPort))) {
            if (msg->psm_Code != PM_ASK_TURBOPRINT) {
                endPrintJob(obj, d);
                return;
            }
            msg->psm_Code = PM_NO_TURBOPRINT;
            PutMsg(ProcessPort(d.printProcess), &msg->psm_Message);
        }
        Delay(1);
    }
    DoMethod(obj, MUIM_Application_RemInputHandler, &d.printHandler);
    AbandonProcess(d.printProcess);
    d.printProcess = nullptr;
    d.printReplyPort = nullptr; // the job may still reply to it, and read its message
    d.printMessage = nullptr;
}

IPTR appDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return mAppNew(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_DISPOSE:
        return mAppDispose(cl, obj, msg);
    case OM_SET:
        return mAppSet(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_GET:
        return mAppGet(cl, obj, reinterpret_cast<opGet *>(msg));
    case MUIM_App_LoadFiles:
        return mAppLoadFiles(cl, obj);
    case MUIM_App_Print:
        return mAppPrint(cl, obj);
    case MUIM_App_FreePrintResources:
        return mAppFreePrintResources(cl, obj);
    case MUIM_App_Execute:
        return mAppExecute(obj);
    case MUIM_App_SaveToolTypes:
        return mAppSaveToolTypes(cl, obj);
    case MUIM_App_RecentsFiles: {
        AppData &d = *data(cl, obj);
        if (!d.recentsPort)
            return FALSE;
        BOOL handled = FALSE;
        while (Message *m = GetMsg(d.recentsPort)) {
            DoMethod(d.mainWindow, MUIM_Win_UpdateRecentsLabels);
            ReplyMsg(m); // the next change message comes only after this reply
            handled = TRUE;
        }
        return handled;
    }
    case MUIM_App_ExecuteAutoSave:
        return mAppExecuteAutoSave(cl, obj);
    case MUIM_App_RecoverBackups:
        return mAppRecoverBackups(cl, obj);
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

} // namespace

Hook setUpAutoSaveHook{setUpAutoSaveFunc, nullptr, nullptr};
Hook cleanUpAutoSaveHook{cleanUpAutoSaveFunc, nullptr, nullptr};
Hook sleepDisableHook{sleepDisableFunc, nullptr, nullptr};
Hook unIconifyQuitHook{unIconifyQuitFunc, nullptr, nullptr};

std::vector<UBYTE> encodeSingleInstanceFiles(STRPTR const *files)
{
    std::vector<UBYTE> out;
    // The sender cuts its list into frames first, so nothing here is cut or left out.
    std::size_t count = 0;
    while (files && files[count])
        ++count;
    putWord(out, static_cast<ULONG>(count));
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t len = std::strlen(files[i]);
        putWord(out, static_cast<ULONG>(len));
        out.insert(out.end(), files[i], files[i] + len);
    }
    return out;
}

bool decodeSingleInstanceFiles(const UBYTE *bytes, std::size_t size, std::vector<std::string> &files)
{
    files.clear();
    const UBYTE *p = bytes, *end = bytes + size;
    ULONG count = 0;
    if (!getWord(p, end, count) || count > maxFiles)
        return false;
    for (ULONG i = 0; i < count; ++i) {
        ULONG len = 0;
        if (!getWord(p, end, len) || len == 0 || len >= maxPathBytes ||
            static_cast<std::size_t>(end - p) < len)
            return false;
        std::string path(reinterpret_cast<const char *>(p), len);
        if (path.find('\0') != std::string::npos || path[0] != '/')
            return false; // paths arrive whole and absolute
        files.push_back(std::move(path));
        p += len;
    }
    return p == end;
}

APTR appData(Object *app)
{
    return INST_DATA(appClass->mcc_Class, app);
}

BOOL appStartHandedOver()
{
    return startHandedOver;
}

MUI_CustomClass *initAppClass()
{
    if (system() == System::OS4)
        return MUI_CreateCustomClass(nullptr, nullptr, appDockClass, sizeof(AppData), appDispatcher);
    return MUI_CreateCustomClass(nullptr, MUIC_Application, nullptr, sizeof(AppData), appDispatcher);
}
