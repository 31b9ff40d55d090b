/*
 * Turns dropped files into an AppMessage for a MUI object. The drop's URI list is parsed into
 * local paths, each reachable path becomes a drawer lock with a name, and a holder keeps locks,
 * names and message together until the receiver's MUIA_AppMessage has been set. Unusable entries
 * are skipped one by one, so delivery is refused only when none is left or there is no target. It
 * goes through muiUserInput and may therefore happen later, in the application's own task.
 */
#include "mui/appmessage_p.h"
#include "utility/strings.h"

#include "dos/dos.h"
#include "mui/application.h"
#include "mui/area_p.h"
#include "mui/notify.h"
#include "mui/window.h"

#include <QDropEvent>
#include <QMimeData>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

bool isLocalHost(std::string_view host)
{
    // An empty host is the usual form, with three slashes after the scheme. If the machine's own
    // name cannot be read, any other host counts as foreign.
    if (host.empty() || equalNoCase(host, "localhost"))
        return true;
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return false;
    return equalNoCase(host, name);
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Percent escapes decoded; nothing for a broken escape or an escaped NUL.
bool percentDecode(std::string_view in, std::string &out)
{
    out.clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out.push_back(in[i]);
            continue;
        }
        if (in.size() - i < 3)
            return false;
        const int hi = hexValue(in[i + 1]), lo = hexValue(in[i + 2]);
        // A NUL in the name would cut the path short in the C calls that take it later.
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0))
            return false;
        // In a%20b the escape starts at i = 1 and gives 2 * 16 + 0 = 32, a space; i then moves
        // past both digits.
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    return true;
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    return s;
}

// One URI line: the local path it names, or nothing.
bool localPathOf(std::string_view uri, std::string &path)
{
    constexpr std::string_view scheme = "file:";
    if (uri.size() < scheme.size() || !equalNoCase(uri.substr(0, scheme.size()), scheme))
        return false;
    std::string_view rest = uri.substr(scheme.size());
    // A query or fragment is not part of the name.
    if (std::size_t end = rest.find_first_of("?#"); end != std::string_view::npos)
        rest = rest.substr(0, end);
    // From //localhost/tmp/a%20b the host is cut off, and /tmp/a%20b is later decoded to "/tmp/a
    // b". A rest with a single leading slash has no host and skips this step.
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos || !isLocalHost(rest.substr(0, slash)))
            return false;
        rest.remove_prefix(slash);
    }
    if (!rest.starts_with("/"))
        return false;
    return percentDecode(rest, path);
}

// (lock on the drawer, name) for a file, (lock on the drawer, "") for a drawer; false for what
// cannot be reached or read.
bool argumentFor(const std::string &path, BPTR &lock, std::string &name)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || ::access(path.c_str(), R_OK) != 0)
        return false;
    if (S_ISDIR(st.st_mode)) {
        lock = Lock(path.c_str(), SHARED_LOCK);
        name.clear();
        return lock != 0;
    }
    std::string tidy = path;
    while (tidy.size() > 1 && tidy.back() == '/')
        tidy.pop_back();
    const std::size_t slash = tidy.rfind('/');
    if (slash == std::string::npos)
        return false;
    name = tidy.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return false;
    // For /Work/pic the lock is on /Work and the name is pic; for /pic the slash is at 0 and the
    // drawer is / itself. On true the caller owns the lock; on false there is none to release.
    const std::string drawer = slash == 0 ? "/" : tidy.substr(0, slash);
    lock = Lock(drawer.c_str(), SHARED_LOCK);
    return lock != 0;
}

Object *parentOf(Object *obj)
{
    IPTR v = 0;
    GetAttr(MUIA_Parent, obj, &v);
    return reinterpret_cast<Object *>(v);
}

} // namespace

std::vector<std::string> muiParseFileUriList(std::string_view uriList)
{
    std::vector<std::string> paths;
    while (!uriList.empty()) {
        const std::size_t nl = uriList.find('\n');
        std::string_view line = trimmed(uriList.substr(0, nl));
        uriList = nl == std::string_view::npos ? std::string_view() : uriList.substr(nl + 1);
        if (line.empty() || line.front() == '#')
            continue;
        std::string path;
        if (localPathOf(line, path))
            paths.push_back(std::move(path));
    }
    return paths;
}

std::vector<std::string> muiDraggedFiles(const QMimeData *mime)
{
    if (!mime || muiDraggedObject(mime) || !mime->hasFormat(QStringLiteral("text/uri-list")))
        return {};
    // The raw list, not QUrl: a name that is not valid UTF-8 keeps its bytes.
    const QByteArray raw = mime->data(QStringLiteral("text/uri-list"));
    return muiParseFileUriList(std::string_view(raw.constData(), static_cast<std::size_t>(raw.size())));
}

bool muiAcceptFileDrop(QDropEvent *e)
{
    // Copy is preferred to link. An offer of a move alone is refused, since a source may delete
    // its files after a move.
    for (Qt::DropAction action : {Qt::CopyAction, Qt::LinkAction}) {
        if (e->possibleActions() & action) {
            e->setDropAction(action);
            e->accept();
            return true;
        }
    }
    e->ignore();
    return false;
}

AppMessageHolder::AppMessageHolder(const std::vector<std::string> &paths, ULONG type, QPoint at)
{
    // locks and names_ grow together, so equal indexes belong to the same file; a skipped path is
    // in neither.
    std::vector<BPTR> locks;
    for (const std::string &p : paths) {
        BPTR lock = 0;
        std::string name;
        if (!argumentFor(p, lock, name))
            continue;
        locks.push_back(lock);
        names_.push_back(std::move(name));
    }
    // The names no longer move: point at them.
    args_.resize(locks.size());
    for (std::size_t i = 0; i < locks.size(); ++i) {
        args_[i].wa_Lock = locks[i];
        args_[i].wa_Name = names_[i].data();
    }
    msg_.am_Type = type;
    msg_.am_NumArgs = static_cast<LONG>(args_.size());
    msg_.am_ArgList = args_.empty() ? nullptr : args_.data();
    msg_.am_MouseX = at.x();
    msg_.am_MouseY = at.y();
}

AppMessageHolder::~AppMessageHolder()
{
    // The locks are the holder's: a receiver that needs a drawer after the message must take a
    // lock of its own.
    for (WBArg &a : args_)
        UnLock(a.wa_Lock);
}

bool muiDeliverAppMessage(Object *target, const std::vector<std::string> &paths, ULONG type, QPoint at)
{
    if (!target)
        return false;
    auto holder = std::make_shared<AppMessageHolder>(paths, type, at);
    if (holder->empty())
        return false;
    // std::function needs a copyable callable, so copies share one holder. If the target dies
    // while this is queued, it is not run, and dropping it lets the holder go too.
    muiUserInput(target, [target, h = std::move(holder)]() mutable {
        SetAttrs(target, MUIA_AppMessage, toIPTR(h->message()));
        h.reset(); // the message lives for this set only
    });
    return true;
}

Object *muiAppWindowDropTarget(Object *win, QPoint pos)
{
    QWidget *top = muiWindowWidget(win);
    if (!top)
        return nullptr;
    Object *obj = muiObjectOfWidget(top->childAt(pos));
    if (!obj)
        obj = win;
    // Up the object tree: the root's parent is the window.
    for (Object *o = obj; o; o = parentOf(o)) {
        // The innermost object with a notification on MUIA_AppMessage gets the drop; the window is
        // asked last, and the application above it is not asked.
        if (muiHasNotify(o, MUIA_AppMessage))
            return o;
        if (o == win)
            break;
    }
    return nullptr;
}
