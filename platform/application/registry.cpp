// The registry and its dock, the system tray.
#include "application/application.h"

#include "asl/asl.h"
#include "icon/icon.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStyle>
#include <QSystemTrayIcon>

#include <cstring>
#include <list>
#include <memory>
#include <vector>

namespace
{

struct Entry {
    ULONG id = 0;
    std::string name, description;
    ApplicationIcon *record = nullptr;
    DiskObject *icon = nullptr;
    ULONG iconsSet = 0;
    bool hidden = false;
    std::map<Tag, IPTR> attrs;
    std::string toolTip;
    MsgPort *port = nullptr;
    std::unique_ptr<QSystemTrayIcon> tray;
    std::unique_ptr<QMenu> menu;
    UBYTE trayPicture = 0; // the icon type whose picture the tray shows
};

struct Registry {
    std::map<ULONG, std::unique_ptr<Entry>> entries;
    ULONG nextId = 1;
    bool standIn = false;
    std::map<RegistryOp, int> refusals;
    std::map<RegistryOp, ULONG> attempts;
    RegistryMenuWords words;
    // Posted messages, each with the port it went to; freed once replied.
    std::list<std::pair<RegistryMsg *, ULONG>> outstanding;
};

Registry &registry()
{
    static Registry r;
    return r;
}

// One call of op: FALSE when a refusal is pending.
bool accepted(RegistryOp op)
{
    Registry &r = registry();
    ++r.attempts[op];
    int &left = r.refusals[op];
    if (left == 0)
        return true;
    if (left > 0)
        --left;
    return false;
}

// A message as the registry keeps it: the file name's storage with it.
struct Posted : RegistryMsg {
    std::unique_ptr<char[]> name;
    std::size_t capacity = 0;
};

// Storage of names whose messages were replied, wiped, for the next names: a name is gone the
// moment its message is replied, whoever still points at it.
std::vector<std::pair<std::unique_ptr<char[]>, std::size_t>> &namePool()
{
    static std::vector<std::pair<std::unique_ptr<char[]>, std::size_t>> pool;
    return pool;
}

void freeMessage(RegistryMsg *m)
{
    auto *p = static_cast<Posted *>(m);
    if (p->name) {
        std::memset(p->name.get(), 0, p->capacity);
        if (namePool().size() < 16)
            namePool().emplace_back(std::move(p->name), p->capacity);
    }
    delete p;
}

// Frees what the applications have replied.
void sweepReplies()
{
    auto &out = registry().outstanding;
    for (auto it = out.begin(); it != out.end();) {
        if (it->first->rm_Message.mn_Node.ln_Type == NT_FREEMSG) {
            freeMessage(it->first);
            it = out.erase(it);
        } else {
            ++it;
        }
    }
}

Entry *find(ULONG id)
{
    sweepReplies();
    auto &e = registry().entries;
    auto it = e.find(id);
    return it == e.end() ? nullptr : it->second.get();
}

BOOL post(Entry &e, ULONG sender, ULONG type, CONST_STRPTR fileName)
{
    auto *m = new Posted;
    m->rm_Message.mn_Length = sizeof(RegistryMsg);
    m->rm_Sender = sender;
    m->rm_Type = type;
    if (fileName) {
        const std::size_t n = std::strlen(fileName) + 1;
        auto &pool = namePool();
        for (auto it = pool.begin(); it != pool.end() && !m->name; ++it) {
            if (it->second >= n) {
                m->name = std::move(it->first);
                m->capacity = it->second;
                pool.erase(it);
                break;
            }
        }
        if (!m->name) {
            m->name = std::make_unique<char[]>(n);
            m->capacity = n;
        }
        std::memcpy(m->name.get(), fileName, n);
        m->rm_FileName = m->name.get();
    }
    registry().outstanding.emplace_back(m, e.id);
    PutMsg(e.port, &m->rm_Message);
    return TRUE;
}

bool trayUsable()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) &&
           QSystemTrayIcon::isSystemTrayAvailable();
}

// The dock is there when a tray is, or may come: on X11 a tray that starts later takes the
// icons of the programs already running (it announces itself as the owner of the tray
// selection, which the icon watches for).
bool dockPossible()
{
    return trayUsable() || (qobject_cast<QApplication *>(QCoreApplication::instance()) &&
                            QGuiApplication::platformName() == QLatin1String("xcb"));
}

// The picture of an icon in the tray: our icons carry no image, so a tool (the program's own
// icon) shows the program's picture and every other type the desktop's picture of its kind.
QIcon pictureOf(const DiskObject *icon)
{
    QStyle *style = QApplication::style();
    switch (icon ? icon->do_Type : WBTOOL) {
    case WBPROJECT:
        return style->standardIcon(QStyle::SP_FileIcon);
    case WBDRAWER:
        return style->standardIcon(QStyle::SP_DirIcon);
    case WBDISK:
        return style->standardIcon(QStyle::SP_DriveHDIcon);
    case WBGARBAGE:
        return style->standardIcon(QStyle::SP_TrashIcon);
    default:
        return QApplication::windowIcon();
    }
}

void updatePicture(Entry &e)
{
    if (!e.tray)
        return;
    e.trayPicture = e.icon ? e.icon->do_Type : WBTOOL;
    e.tray->setIcon(pictureOf(e.icon));
}

bool attrOn(const Entry &e, Tag attr)
{
    auto it = e.attrs.find(attr);
    return it != e.attrs.end() && it->second != 0;
}

void updateToolTip(Entry &e)
{
    if (!e.tray)
        return;
    const std::string &tip = e.toolTip.empty() ? e.name : e.toolTip;
    e.tray->setToolTip(QString::fromUtf8(tip.c_str()));
}

const FileRequester *fr(APTR req)
{
    const auto *r = static_cast<FileRequester *>(req);
    return r->fr_File && *r->fr_File ? r : nullptr;
}

// A tray icon takes no drops: the dock asks for the document to hand over instead.
void askAndOpen(ULONG id)
{
    APTR req = MUI_AllocAslRequest(ASL_FileRequest, nullptr);
    if (!req)
        return;
    const std::string &title = registry().words.openTitle;
    if (MUI_AslRequestTags(req, ASLFR_TitleText, title.c_str(), ASLFR_RejectIcons, TRUE) && fr(req)) {
        const auto *fr = static_cast<FileRequester *>(req);
        std::string path = fr->fr_Drawer ? fr->fr_Drawer : "";
        if (!path.empty() && path.back() != '/')
            path += '/';
        path += fr->fr_File ? fr->fr_File : "";
        RegistryPost(id, REGMSG_OpenDocument, path.c_str());
    }
    MUI_FreeAslRequest(req);
}

// The menu as the application's attributes offer it, made anew each time it opens.
void fillMenu(ULONG id)
{
    Entry *e = find(id);
    if (!e || !e->menu)
        return;
    QMenu &m = *e->menu;
    m.clear();
    const RegistryMenuWords &words = registry().words;
    auto action = [&m](const std::string &text) { return m.addAction(QString::fromUtf8(text.c_str())); };
    auto add = [&m, &action, id](const std::string &text, ULONG type) {
        QObject::connect(action(text), &QAction::triggered, &m, [id, type] { RegistryPost(id, type); });
    };
    if (attrOn(*e, REGAPP_OffersNew)) {
        add(words.newDocument, REGMSG_NewDocument);
        QObject::connect(action(words.open), &QAction::triggered, &m, [id] { askAndOpen(id); });
    }
    if (attrOn(*e, REGAPP_OffersPrefs))
        add(words.prefs, REGMSG_OpenPrefs);
    if (attrOn(*e, REGAPP_OffersHide) && e->hidden) {
        // As a click on the hidden program: version 53 follows the un-iconify with the click's
        // own message, which the application then knows to leave alone.
        QObject::connect(action(words.show), &QAction::triggered, &m, [id] { RegistryClick(id); });
    } else if (attrOn(*e, REGAPP_OffersHide)) {
        add(words.hide, REGMSG_Hide);
    }
    if (!m.isEmpty())
        m.addSeparator();
    add(words.quit, REGMSG_Quit);
}

// Tray icons are widgets' kin: they go before the application object does.
void dropTrays()
{
    for (auto &[id, e] : registry().entries) {
        e->tray.reset();
        e->menu.reset();
    }
}

void showTray(Entry &e)
{
    if (!dockPossible())
        return;
    static bool cleanupAdded = false;
    if (!cleanupAdded) {
        qAddPostRoutine(dropTrays);
        cleanupAdded = true;
    }
    const ULONG id = e.id;
    e.menu = std::make_unique<QMenu>();
    e.menu->setObjectName(QStringLiteral("registryMenu"));
    QObject::connect(e.menu.get(), &QMenu::aboutToShow, e.menu.get(), [id] { fillMenu(id); });
    fillMenu(id);
    e.tray = std::make_unique<QSystemTrayIcon>();
    updatePicture(e);
    e.tray->setContextMenu(e.menu.get());
    QObject::connect(e.tray.get(), &QSystemTrayIcon::activated, e.tray.get(),
                     [id](QSystemTrayIcon::ActivationReason why) {
                         if (why == QSystemTrayIcon::Trigger)
                             RegistryClick(id);
                     });
    updateToolTip(e);
    e.tray->show();
}

} // namespace

ULONG RegisterApplicationA(CONST_STRPTR name, const TagItem *tags)
{
    sweepReplies();
    if (!accepted(RegistryOp::Register))
        return 0;
    Registry &r = registry();
    auto *record = reinterpret_cast<ApplicationIcon *>(GetTagData(REGAPP_IconRecord, 0, tags));
    if (!name || !record || (!r.standIn && !dockPossible()))
        return 0;
    auto e = std::make_unique<Entry>();
    e->port = CreateMsgPort();
    if (!e->port)
        return 0;
    e->id = r.nextId++;
    e->name = name;
    if (auto *d = reinterpret_cast<CONST_STRPTR>(GetTagData(REGAPP_Description, 0, tags)))
        e->description = d;
    e->record = record;
    e->icon = record->ai_Icon;
    Entry &entry = *e;
    r.entries.emplace(entry.id, std::move(e));
    showTray(entry);
    return entry.id;
}

BOOL UnregisterApplication(ULONG id)
{
    Entry *e = find(id);
    if (!e || !accepted(RegistryOp::Unregister))
        return FALSE;
    // Whatever still waits in the port is taken back; the application never sees it.
    while (Message *m = GetMsg(e->port))
        ReplyMsg(m);
    sweepReplies();
    e->tray.reset();
    e->menu.reset();
    DeleteMsgPort(e->port);
    registry().entries.erase(id);
    return TRUE;
}

BOOL SetApplicationAttr(ULONG id, Tag attr, IPTR value)
{
    Entry *e = find(id);
    if (!e)
        return FALSE;
    if (attr == REGAPP_Icon) {
        if (!accepted(RegistryOp::SetIcon))
            return FALSE;
        auto *record = reinterpret_cast<ApplicationIcon *>(value);
        if (!record)
            return FALSE;
        e->record = record;
        e->icon = record->ai_Icon;
        ++e->iconsSet;
        updatePicture(*e);
    } else if (attr == REGAPP_Hidden) {
        e->hidden = value != 0;
    } else if (attr == REGAPP_ToolTip) {
        const auto *tip = reinterpret_cast<CONST_STRPTR>(value);
        e->toolTip = tip ? tip : "";
        updateToolTip(*e);
    }
    e->attrs[attr] = value;
    return TRUE;
}

BOOL GetApplicationAttr(ULONG id, Tag attr, IPTR *storage)
{
    Entry *e = find(id);
    if (!e || !storage)
        return FALSE;
    switch (attr) {
    case REGAPP_Port:
        *reinterpret_cast<MsgPort **>(storage) = e->port;
        return TRUE;
    case REGAPP_Hidden:
        *storage = e->hidden;
        return TRUE;
    default: {
        auto it = e->attrs.find(attr);
        if (it == e->attrs.end())
            return FALSE;
        *storage = it->second;
        return TRUE;
    }
    }
}

BOOL SendApplicationMsg(ULONG sender, ULONG receiver, APTR, ULONG type)
{
    Entry *to = find(receiver);
    if (!to || !find(sender) || !accepted(RegistryOp::Send))
        return FALSE;
    return post(*to, sender, type, nullptr);
}

UWORD RegistryVersion()
{
    Library *lib = FindLibrary("application.library");
    return lib ? lib->lib_Version : 53;
}

void RegistrySetStandIn(bool on)
{
    registry().standIn = on;
}

bool RegistryTrayAvailable()
{
    return trayUsable();
}

void RegistrySetMenuWords(const RegistryMenuWords &words)
{
    registry().words = words;
}

ULONG RegistryFind(CONST_STRPTR name)
{
    sweepReplies();
    for (auto &[id, e] : registry().entries)
        if (name && e->name == name)
            return id;
    return 0;
}

BOOL RegistryPost(ULONG id, ULONG type, CONST_STRPTR fileName)
{
    Entry *e = find(id);
    return e ? post(*e, 0, type, fileName) : FALSE;
}

BOOL RegistryClick(ULONG id)
{
    Entry *e = find(id);
    if (!e)
        return FALSE;
    if (RegistryVersion() > 52 && e->hidden)
        post(*e, 0, REGMSG_Unhide, nullptr);
    return post(*e, 0, REGMSG_ToggleVisible, nullptr);
}

void RegistryRefuse(RegistryOp op, int times)
{
    registry().refusals[op] = times;
}

ULONG RegistryAttempts(RegistryOp op)
{
    return registry().attempts[op];
}

std::optional<RegistryEntryState> RegistryState(ULONG id)
{
    Entry *e = find(id);
    if (!e)
        return std::nullopt;
    RegistryEntryState s;
    s.name = e->name;
    s.description = e->description;
    s.icon = e->icon;
    s.iconsSet = e->iconsSet;
    s.hidden = e->hidden;
    s.attrs = e->attrs;
    for (auto &[m, to] : registry().outstanding)
        if (to == id)
            ++s.unreplied;
    s.trayShown = e->tray && e->tray->isVisible();
    s.trayPicture = e->tray ? e->trayPicture : 0;
    return s;
}

void RegistryReset()
{
    Registry &r = registry();
    r.refusals.clear();
    r.attempts.clear();
    std::vector<ULONG> ids;
    for (auto &[id, e] : r.entries)
        ids.push_back(id);
    for (ULONG id : ids)
        UnregisterApplication(id);
    r.refusals.clear();
    r.attempts.clear();
    r.standIn = false;
}
