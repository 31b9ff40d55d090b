#include "graphics/graphics.h"

#include "mui/eventloop.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QLibraryInfo>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

extern const char programIconSvg[];

namespace
{

int openCount = 0;
std::unique_ptr<QApplication> ownApplication;

// argc/argv must outlive the QApplication.
int appArgc = 1;
char appName[] = "Quillax";
char platformOption[] = "-platform";
char *appArgv[] = {appName, nullptr, nullptr, nullptr};

// "wayland" is served by libqwayland-generic.so and friends, the others by libq<name>.so.
bool platformPluginPresent(std::string_view name)
{
    const QString base = QStringLiteral("libq") + QString::fromUtf8(name.data(), qsizetype(name.size()));
    const QStringList patterns{base + QStringLiteral(".so"), base + QStringLiteral("-*.so")};
    QStringList dirs{QLibraryInfo::path(QLibraryInfo::PluginsPath)};
    if (const char *extra = std::getenv("QT_PLUGIN_PATH"))
        dirs += QString::fromLocal8Bit(extra).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &dir : dirs)
        if (!QDir(dir + QStringLiteral("/platforms")).entryList(patterns, QDir::Files).isEmpty())
            return true;
    return false;
}

bool unixSocketReachable(const std::string &path)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof(addr.sun_path))
        return false;
    std::memcpy(addr.sun_path, path.data(), path.size());
    const auto len = socklen_t(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    // Never blocks: a server with a full backlog is there, only busy.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&addr), len) == 0 || errno == EAGAIN;
    ::close(fd);
    return ok;
}

// The last probe that got in. It stays open until Qt has its own connection: a server that
// resets when its last client leaves (a bare Xvfb) would refuse Qt in that moment.
xcb_connection_t *heldProbe = nullptr;

void releaseProbe()
{
    if (heldProbe)
        xcb_disconnect(heldProbe);
    heldProbe = nullptr;
}

// The X server must take us, not just have a socket: a dead forwarded display accepts and
// hangs up, a server without our authority cookie refuses the setup. Qt's plugin would abort.
bool xDisplayReachable(const char *display)
{
    if (!display || !*display)
        return false;
    // libxcb writes a refusing server's reason to stderr; the caller says it in one line.
    std::fflush(stderr);
    const int savedErr = ::dup(STDERR_FILENO);
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (savedErr >= 0 && devNull >= 0)
        ::dup2(devNull, STDERR_FILENO);
    xcb_connection_t *c = xcb_connect(display, nullptr);
    const bool ok = xcb_connection_has_error(c) == 0;
    if (ok) {
        releaseProbe();
        heldProbe = c;
    } else {
        xcb_disconnect(c); // frees a connection in the error state
    }
    if (savedErr >= 0 && devNull >= 0)
        ::dup2(savedErr, STDERR_FILENO);
    for (int fd : {savedErr, devNull})
        if (fd >= 0)
            ::close(fd);
    return ok;
}

bool waylandReachable(const char *waylandDisplay, const char *runtimeDir)
{
    if (!waylandDisplay || !*waylandDisplay)
        return false;
    std::string path = waylandDisplay;
    if (path[0] != '/') {
        if (!runtimeDir || !*runtimeDir)
            return false;
        path = std::string(runtimeDir) + "/" + path;
    }
    // A socket file left by a compositor that is gone refuses the connection.
    return unixSocketReachable(path);
}

bool platformUsable(std::string_view name, const char *display, const char *waylandDisplay,
                    const char *runtimeDir, PlatformPluginCheck pluginPresent)
{
    // "name:options" – the options do not matter here.
    name = name.substr(0, name.find(':'));
    if (name == "offscreen" || name == "minimal" || name == "vnc")
        return pluginPresent(name);
    if (name == "xcb")
        return pluginPresent(name) && xDisplayReachable(display);
    if (name.starts_with("wayland"))
        return pluginPresent(name) && waylandReachable(waylandDisplay, runtimeDir);
    return false;
}

std::string chosenPlatform;
bool noDisplay = false;

} // namespace

std::string usablePlatformFor(const char *qpaPlatform, const char *display, const char *waylandDisplay,
                              const char *runtimeDir, PlatformPluginCheck pluginPresent)
{
    if (!pluginPresent)
        pluginPresent = platformPluginPresent;
    if (qpaPlatform && *qpaPlatform) {
        // Qt tries a ';'-separated list in order and takes the first that works.
        std::string_view list(qpaPlatform);
        while (!list.empty()) {
            const std::size_t semi = list.find(';');
            const std::string_view entry = list.substr(0, semi);
            if (platformUsable(entry, display, waylandDisplay, runtimeDir, pluginPresent))
                return std::string(entry);
            if (semi == std::string_view::npos)
                break;
            list.remove_prefix(semi + 1);
        }
        return {};
    }
    if (pluginPresent("xcb") && xDisplayReachable(display))
        return "xcb";
    if (pluginPresent("wayland") && waylandReachable(waylandDisplay, runtimeDir))
        return "wayland";
    return {};
}

bool displayAvailableFor(const char *qpaPlatform, const char *display, const char *waylandDisplay,
                         const char *runtimeDir, PlatformPluginCheck pluginPresent)
{
    const bool available =
        !usablePlatformFor(qpaPlatform, display, waylandDisplay, runtimeDir, pluginPresent).empty();
    releaseProbe();
    return available;
}

bool displayAvailable()
{
    return displayAvailableFor(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"),
                               std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_RUNTIME_DIR"));
}

bool graphicsNoDisplay()
{
    return noDisplay;
}

namespace
{

// The program's picture at the sizes title bars and task lists ask for. Every window made
// converts all of them for the window system again, so no larger ones: switchers showing big
// pictures take them from the desktop entry's icon.
QIcon programIcon()
{
    QSvgRenderer svg{QByteArray(programIconSvg)};
    QIcon icon;
    if (!svg.isValid())
        return icon;
    for (int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        svg.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

bool graphicsOpen()
{
    if (openCount == 0) {
        if (!QCoreApplication::instance()) {
            chosenPlatform =
                usablePlatformFor(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"),
                                  std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_RUNTIME_DIR"), nullptr);
            noDisplay = chosenPlatform.empty();
            if (noDisplay) {
                releaseProbe();
                return false;
            }
            // Qt gets the very platform we checked, so it never tries one that could abort.
            appArgv[1] = platformOption;
            appArgv[2] = chosenPlatform.data();
            appArgc = 3;
            // Drawing reaches the X server in its request stream, not through shared memory:
            // with shared memory, painting a place that was just shown (the cursor's line, with
            // every key) first waits for a round trip to the server. Only Qt's start reads it.
            const bool ownShmChoice = !qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM");
            if (ownShmChoice)
                qputenv("QT_XCB_NO_MITSHM", "1");
            ownApplication = std::make_unique<QApplication>(appArgc, appArgv);
            if (ownShmChoice)
                qunsetenv("QT_XCB_NO_MITSHM");
            releaseProbe();
            QApplication::setQuitOnLastWindowClosed(false);
            // Every window, requesters and file requesters too, carries the program's icon;
            // the desktop entry's name ties the windows to it in task lists.
            QApplication::setWindowIcon(programIcon());
            QGuiApplication::setDesktopFileName(QStringLiteral("quillax"));
        }
        muiInstallMainTaskWaiter();
    }
    ++openCount;
    return true;
}

void graphicsClose()
{
    if (openCount == 0 || --openCount > 0)
        return;
    muiRemoveMainTaskWaiter();
    ownApplication.reset();
}
