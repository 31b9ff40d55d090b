/*
 * Keeps a MUI application registered with the application registry and serves the messages that
 * come back. mNew gathers its settings, lets the superclass make the object and then tries to
 * register; mSet registers, leaves or refreshes as icons and the disabled flag change. While
 * registered, an input handler on the registry's port runs mHandleMessages, which turns messages
 * into attribute sets on the same object, so they pass through mSet and on to the superclass. A
 * nonzero appId marks the registered state, in which registryPort is set and the handler is linked
 * in; unregister ends all three together.
 */
#include "dock/appDockClass.h"

#include "application/application.h"
#include "core/loc.h"
#include "core/quillax.h"
#include "dos/dos.h"
#include "exec/exec.h"
#include "icon/icon.h"
#include "mui/application.h"
#include "mui/layers.h"
#include "mui/window.h"

#include <map>
#include <new>
#include <string>
#include <vector>

UWORD ApplicationLibVers = 0;

namespace
{

// Lives in the object's instance memory, so its address stays fixed. That matters because the
// input handler node is linked into the application and the icon record is handed to the registry
// by address.
struct AppDockData {
    ApplicationIcon iconRecord;
    BOOL disabled = TRUE;
    MsgPort *registryPort = nullptr;
    DiskObject *customIcon = nullptr;  // always our duplicate
    DiskObject *programIcon = nullptr; // the creator's icon until one is set, then our duplicate
    bool ownsProgramIcon = false;
    MUI_InputHandlerNode handler;
    // Zero while not registered; every call that needs a registration tests this first.
    ULONG appId = 0;
    std::string name = " ";
    std::string description = " ";
    std::string openFile; // a copy: the registry's name is gone once its message is replied
    // Set TRUE by registry messages; nothing in this class puts them back to FALSE, so that is
    // left to whoever sets the attributes.
    BOOL newFile = FALSE, openPrefs = FALSE, quitRequest = FALSE, quitRequest2 = FALSE;
    bool justUnIconified = false;
    // What the registry's menu and tool tip should say, kept for every registration.
    std::map<Tag, IPTR> registryAttrs;
};

// Usable only between the placement new in mNew and the destructor call in mDispose; outside that
// span the instance memory holds no constructed object.
AppDockData &data(IClass *cl, Object *obj)
{
    return *static_cast<AppDockData *>(INST_DATA(cl, obj));
}

// Tries a registry call until it is accepted, waiting between tries; false when it never was.
template <class Call> bool retried(Call call, void (*beforeRetry)(AppDockData &), AppDockData &d)
{
    // The first try is made at once and the wait comes only before a repeat: 10 tries have 9 waits
    // of 5 ticks, 45 ticks or 0.9 seconds at most, plus the time of the calls themselves.
    for (int tries = 0; tries < APPDOCK_TRIES; ++tries) {
        if (tries > 0) {
            if (beforeRetry)
                beforeRetry(d);
            Delay(APPDOCK_RETRY_TICKS);
        }
        if (call())
            return true;
    }
    return false;
}

// Replies whatever is waiting without acting on it. Used when leaving the registry, where the
// requests no longer matter but their sender still has to get its messages back.
void replyMessages(AppDockData &d)
{
    if (!d.registryPort)
        return;
    while (Message *m = GetMsg(d.registryPort))
        ReplyMsg(m);
}

void fillIconRecord(AppDockData &d)
{
    d.iconRecord.ai_Type = APPICON_DiskObject;
    // The custom icon wins over the program icon. Both may be null, which regProcess rules out
    // before it registers.
    d.iconRecord.ai_Icon = d.customIcon ? d.customIcon : d.programIcon;
}

// Registers when there is an icon and the class is enabled; when already registered it only asks
// for an icon refresh. Returns the icon used for a new registration, and null in every other case,
// the refresh included.
DiskObject *regProcess(Object *obj, AppDockData &d)
{
    if (d.appId) {
        // The registry hands the new icon over through our own port, when it is ours to serve.
        const ULONG id = d.appId;
        // The message goes to ourselves: it arrives at registryPort, mHandleMessages sees
        // REGMSG_Refresh and sendIcon passes on the icon chosen at that moment.
        retried([id] { return SendApplicationMsg(id, id, nullptr, REGMSG_Refresh) != FALSE; }, nullptr, d);
        return nullptr;
    }
    if ((!d.programIcon && !d.customIcon) || d.disabled)
        return nullptr;
    fillIconRecord(d);
    const ULONG id = RegisterApplication(d.name.c_str(), REGAPP_Description, d.description.c_str(),
                                         REGAPP_IconRecord, &d.iconRecord);
    if (!id)
        return nullptr;
    MsgPort *port = nullptr;
    // Without the port no message could be received or replied, so the registration is taken back
    // and appId stays 0.
    if (!GetApplicationAttr(id, REGAPP_Port, reinterpret_cast<IPTR *>(&port)) || !port) {
        UnregisterApplication(id);
        return nullptr;
    }
    // Stored before the handler is added, because mHandleMessages does nothing while appId is 0.
    d.appId = id;
    d.registryPort = port;
    d.handler.ihn_Object = obj;
    d.handler.ihn_Signals = PortSignalMask(port);
    d.handler.ihn_Method = MUIM_appDock_HandleMessages;
    d.handler.ihn_Flags = 0;
    DoMethod(obj, MUIM_Application_AddInputHandler, &d.handler);
    // A new registration knows none of the attributes set earlier, so all those remembered by
    // passOn are sent again under the new id.
    for (auto [attr, value] : d.registryAttrs)
        SetApplicationAttr(id, attr, value);
    return d.iconRecord.ai_Icon;
}

// Leaves the registry. A registry that keeps refusing is given up on: what we hold is let go
// all the same.
void unregister(Object *obj, AppDockData &d)
{
    // Call only while registered: the node must be in the application's list to be removed. It
    // goes first, so the handler is no longer called for a port about to disappear.
    DoMethod(obj, MUIM_Application_RemInputHandler, &d.handler);
    replyMessages(d);
    const ULONG id = d.appId;
    // Messages may still arrive between tries, so the port is emptied again before each wait.
    retried([id] { return UnregisterApplication(id) != FALSE; }, replyMessages, d);
    // Cleared even after the last refusal, so regProcess can register afresh later. The port came
    // from the registry and is not deleted here.
    d.appId = 0;
    d.registryPort = nullptr;
}

// A registry attribute: passed on now when registered, and at every later registration.
void passOn(AppDockData &d, Tag attr, IPTR value)
{
    // The value is stored as given, with a later one replacing it. A tool tip is therefore kept as
    // a pointer, and its string has to stay valid for as long as the object may register again.
    d.registryAttrs[attr] = value;
    if (d.appId)
        SetApplicationAttr(d.appId, attr, value);
}

// Our own duplicate of an icon in place of the previous one (freed when owned); false, the icon
// we had staying, when none can be made.
bool keepDuplicate(DiskObject *&slot, bool owned, DiskObject *icon)
{
    // Duplicated before the old icon is freed, so passing the very icon the slot already holds
    // works too.
    DiskObject *copy = DupDiskObjectA(icon, tags(ICONDUPA_DuplicateToolTypes, TRUE));
    if (!copy)
        return false;
    if (slot && owned)
        FreeDiskObject(slot);
    slot = copy;
    return true;
}

// The dock's menu speaks the words of the program's own menus.
void setDockWords()
{
    RegistryMenuWords w;
    w.newDocument = getMenuString(MSG_MENU_NEW_REGISTER);
    w.open = getMenuString(MSG_MENU_OPEN);
    w.openTitle = _(MSG_OPEN_TEXT);
    w.prefs = getMenuString(MSG_MENU_EDIT_PREFERENCES);
    w.hide = getMenuString(MSG_MENU_ICONIFY);
    w.show = _(MSG_DOCK_SHOW);
    w.quit = getMenuString(MSG_MENU_QUIT);
    RegistrySetMenuWords(w);
}

IPTR mNew(IClass *cl, Object *obj, opSet *msg)
{
    AppDockData local;
    const TagItem *tags = msg->ops_AttrList;
    // Borrowed, not duplicated: the creator must keep this icon valid until another program icon
    // is set or the object is gone.
    local.programIcon = reinterpret_cast<DiskObject *>(GetTagData(MUIA_Application_DiskObject, 0, tags));
    local.disabled = static_cast<BOOL>(GetTagData(MUIA_appDock_Disabled, TRUE, tags));
    if (auto *title = reinterpret_cast<CONST_STRPTR>(GetTagData(MUIA_Application_Title, 0, tags)))
        local.name = title;
    if (auto *text = reinterpret_cast<CONST_STRPTR>(GetTagData(MUIA_appDock_Description, 0, tags)))
        local.description = text;
    auto *custom = reinterpret_cast<DiskObject *>(GetTagData(MUIA_appDock_Icon, 0, tags));
    if (custom)
        local.customIcon = DupDiskObjectA(custom, ::tags(ICONDUPA_DuplicateToolTypes, TRUE));

    // Instance memory exists only once the superclass has made the object, so the settings wait in
    // a local until then. On failure the duplicated custom icon is the only thing to free by hand.
    obj = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg)));
    if (!obj) {
        if (local.customIcon)
            FreeDiskObject(local.customIcon);
        return 0;
    }
    // Instance memory is raw, so the C++ members have to be constructed in place before use. The
    // move hands over the icon pointers, and the local has no destructor that would free them.
    AppDockData &d = *new (INST_DATA(cl, obj)) AppDockData(std::move(local));
    d.justUnIconified = false;
    // Has to be known before the first click, as toggleVisible chooses its behaviour by it.
    ApplicationLibVers = ApplicationBase ? ApplicationBase->lib_Version : RegistryVersion();
    setDockWords();
    regProcess(obj, d);
    return toIPTR(obj);
}

// Order matters: the registry is left while the icons it was given still exist, and the members
// are destroyed before the superclass releases the memory they live in.
IPTR mDispose(IClass *cl, Object *obj, Msg msg)
{
    AppDockData &d = data(cl, obj);
    if (d.appId)
        unregister(obj, d);
    if (d.customIcon)
        FreeDiskObject(d.customIcon);
    if (d.programIcon && d.ownsProgramIcon)
        FreeDiskObject(d.programIcon);
    d.~AppDockData();
    return DoSuperMethodA(cl, obj, msg);
}

IPTR mSet(IClass *cl, Object *obj, opSet *msg)
{
    AppDockData &d = data(cl, obj);
    bool reRegister = false;
    TagItem *walk = msg->ops_AttrList;
    // The superclass gets the same tag list afterwards, so changes made to a tag here are what it
    // and any notification see.
    while (TagItem *t = NextTagItem(&walk)) {
        const IPTR v = t->ti_Data;
        switch (t->ti_Tag) {
        case MUIA_Application_DiskObject:
            if (v) {
                // Ownership changes only when the duplicate was made. The first replacement thus
                // leaves the creator's icon unfreed, while later ones free our own.
                if (keepDuplicate(d.programIcon, d.ownsProgramIcon, reinterpret_cast<DiskObject *>(v)))
                    d.ownsProgramIcon = true;
                reRegister = true;
            }
            break;
        case MUIA_Application_Iconified:
            if (d.appId)
                SetApplicationAttr(d.appId, REGAPP_Hidden, v);
            break;
        case MUIA_appDock_Icon:
            if (v) {
                keepDuplicate(d.customIcon, true, reinterpret_cast<DiskObject *>(v));
                reRegister = true;
            }
            break;
        case MUIA_appDock_Disabled: {
            const BOOL disabled = v ? TRUE : FALSE;
            if (disabled == d.disabled) {
                // Hides an unchanged value from the superclass, so no notification on this
                // attribute fires for it.
                t->ti_Tag = TAG_IGNORE;
                break;
            }
            d.disabled = disabled;
            if (disabled) {
                if (d.appId)
                    unregister(obj, d);
            } else
                reRegister = true;
            break;
        }
        case MUIA_appDock_OpenFile:
            if (v) {
                d.openFile = reinterpret_cast<CONST_STRPTR>(v);
                // Points the tag at our copy, so a notification that passes the value on gives a
                // string that outlives the registry message. It stays valid until the next path is
                // set.
                t->ti_Data = toIPTR(d.openFile.c_str());
            }
            break;
        case MUIA_appDock_RegistryAttr50:
            passOn(d, REGAPP_ToolTip, v);
            break;
        case MUIA_appDock_RegistryAttr19:
            passOn(d, REGAPP_OffersHide, v);
            break;
        case MUIA_appDock_RegistryAttr20:
            passOn(d, REGAPP_OffersNew, v);
            break;
        case MUIA_appDock_RegistryAttr21:
            passOn(d, REGAPP_OffersPrefs, v);
            break;
        case MUIA_appDock_NewFile:
            d.newFile = static_cast<BOOL>(v);
            break;
        case MUIA_appDock_OpenPrefs:
            d.openPrefs = static_cast<BOOL>(v);
            break;
        case MUIA_appDock_QuitRequest:
            d.quitRequest = static_cast<BOOL>(v);
            break;
        case MUIA_appDock_QuitRequest2:
            d.quitRequest2 = static_cast<BOOL>(v);
            break;
        default:
            break;
        }
    }
    // Done once after the whole list, so the final state decides. With an icon and Disabled TRUE
    // in one list, for example, unregister has already cleared appId and regProcess stops at the
    // disabled test.
    if (reRegister)
        regProcess(obj, d);
    return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
}

IPTR mGet(IClass *cl, Object *obj, opGet *msg)
{
    const AppDockData &d = data(cl, obj);
    IPTR *store = msg->opg_Storage;
    switch (msg->opg_AttrID) {
    case MUIA_appDock_OpenFile:
        *store = d.openFile.empty() ? 0 : toIPTR(d.openFile.c_str());
        return TRUE;
    case MUIA_appDock_NewFile:
        *store = toIPTR(d.newFile);
        return TRUE;
    case MUIA_appDock_OpenPrefs:
        *store = toIPTR(d.openPrefs);
        return TRUE;
    case MUIA_appDock_QuitRequest:
        *store = toIPTR(d.quitRequest);
        return TRUE;
    case MUIA_appDock_QuitRequest2:
        *store = toIPTR(d.quitRequest2);
        return TRUE;
    default:
        return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    }
}

// The application's open windows, in the order they were added.
std::vector<Object *> openWindows(Object *obj)
{
    // MUIA_Window_Window is null for a window that is not open, which is what filters the list.
    std::vector<Object *> open;
    for (Object *w : muiApplicationWindows(obj))
        if (xget(w, MUIA_Window_Window))
            open.push_back(w);
    return open;
}

// Every window to the front; the first (the main window) ends in front and active.
void allToFront(Object *obj)
{
    std::vector<Object *> open = openWindows(obj);
    // Walks backwards: windows A, B, C are raised as C, B, A, so A is raised and activated last.
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        DoMethod(*it, MUIM_Window_ToFront);
        set(*it, MUIA_Window_Activate, TRUE);
    }
}

bool anyWindowHidden(Object *obj)
{
    bool hidden = false;
    for (Object *w : openWindows(obj)) {
        auto *window = reinterpret_cast<Window *>(xget(w, MUIA_Window_Window));
        // The lock keeps the layers from changing while one is examined. It is released for each
        // window before the next is taken, even after a hidden one was found. With no open window
        // the answer is false.
        LockLayerInfo(window->WScreen);
        hidden = hidden || WindowLayerHidden(window);
        UnlockLayerInfo(window->WScreen);
    }
    return hidden;
}

// A click on the icon: a hidden program comes back, a fully visible one goes to the dock.
void toggleVisible(Object *obj, AppDockData &d)
{
    // Above version 52 an Unhide message sets justUnIconified, and a toggle that follows is
    // swallowed once; otherwise the same click would send the program straight back to the dock.
    // Up to 52 the toggle has to bring an iconified program back itself.
    if (ApplicationLibVers > 52) {
        if (d.justUnIconified) {
            d.justUnIconified = false; // this click's un-iconify came just before
            return;
        }
    } else if (xget(obj, MUIA_Application_Iconified)) {
        set(obj, MUIA_Application_Iconified, FALSE);
        allToFront(obj);
        return;
    }
    if (anyWindowHidden(obj))
        allToFront(obj);
    else
        set(obj, MUIA_Application_Iconified, TRUE);
}

void sendIcon(AppDockData &d)
{
    // Filled again because mSet may have replaced or added an icon since the last time.
    fillIconRecord(d);
    const ULONG id = d.appId;
    ApplicationIcon *record = &d.iconRecord;
    retried([id, record] { return SetApplicationAttr(id, REGAPP_Icon, toIPTR(record)) != FALSE; }, nullptr,
            d);
}

// Empties the port completely, since one signal can stand for several messages. Returns FALSE when
// not registered.
IPTR mHandleMessages(IClass *cl, Object *obj)
{
    AppDockData &d = data(cl, obj);
    if (!d.appId)
        return FALSE;
    // The port is tested again for each message: a set below can trigger notifications, and one
    // that disables the class clears registryPort through unregister.
    while (d.registryPort) {
        auto *m = reinterpret_cast<RegistryMsg *>(GetMsg(d.registryPort));
        if (!m)
            break;
        switch (m->rm_Type) {
        case REGMSG_Refresh:
            sendIcon(d);
            break;
        case REGMSG_Quit:
            set(obj, MUIA_appDock_QuitRequest, TRUE);
            break;
        case REGMSG_ForceQuit:
            set(obj, MUIA_appDock_QuitRequest2, TRUE);
            break;
        case REGMSG_Hide:
            set(obj, MUIA_Application_Iconified, TRUE);
            // Going back to the dock cancels a pending mark, so the next toggle is not swallowed
            // by an older Unhide.
            d.justUnIconified = false;
            break;
        case REGMSG_Unhide:
            set(obj, MUIA_Application_Iconified, FALSE);
            d.justUnIconified = true;
            break;
        case REGMSG_ToggleVisible:
            toggleVisible(obj, d);
            break;
        case REGMSG_OpenPrefs:
            set(obj, MUIA_Application_Iconified, FALSE);
            set(obj, MUIA_appDock_OpenPrefs, TRUE);
            break;
        case REGMSG_NewDocument:
            set(obj, MUIA_Application_Iconified, FALSE);
            set(obj, MUIA_appDock_NewFile, TRUE);
            break;
        case REGMSG_OpenDocument:
            set(obj, MUIA_Application_Iconified, FALSE);
            allToFront(obj);
            // The name belongs to the message, and mSet copies it during this call, before the
            // reply below.
            if (m->rm_FileName)
                set(obj, MUIA_appDock_OpenFile, m->rm_FileName);
            break;
        default:
            break;
        }
        // Replied only after the message has been handled, because its contents may not be read
        // once it is given back.
        ReplyMsg(&m->rm_Message);
    }
    return TRUE;
}

IPTR appChildrenDispatcher(IClass *cl, Object *obj, Msg msg)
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
    case MUIM_appDock_HandleMessages:
        return mHandleMessages(cl, obj);
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

} // namespace

MUI_CustomClass *initAppDockClass()
{
    // A private class on top of MUI's Application, with room for one AppDockData in each object.
    // The result is null when the class can't be made; otherwise the caller has to delete it after
    // its last object is gone.
    return MUI_CreateCustomClass(nullptr, MUIC_Application, nullptr, sizeof(AppDockData),
                                 appChildrenDispatcher);
}
