#include "graphics/graphics.h"

#include "mui/eventloop.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{

int openCount = 0;
std::unique_ptr<QApplication> ownApplication;

// argc/argv must outlive the QApplication.
int appArgc = 1;
char appName[] = "Quillax";
char *appArgv[] = {appName, nullptr};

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

bool unixSocketReachable(const std::string &path, bool abstract)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    if (path.size() + offset >= sizeof(addr.sun_path))
        return false;
    std::memcpy(addr.sun_path + offset, path.data(), path.size());
    const socklen_t len =
        socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&addr), len) == 0;
    ::close(fd);
    return ok;
}

// ":N" or ":N.S" is a local server reached by its socket; "host:N" is trusted as given.
bool xDisplayReachable(const char *display)
{
    if (!display || !*display)
        return false;
    std::string_view d(display);
    const std::size_t colon = d.rfind(':');
    if (colon == std::string_view::npos)
        return false;
    std::string_view host = d.substr(0, colon);
    if (!host.empty() && host != "unix")
        return true;
    std::string_view number = d.substr(colon + 1);
    number = number.substr(0, number.find('.'));
    if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    const std::string path = "/tmp/.X11-unix/X" + std::string(number);
    return unixSocketReachable(path, false) || unixSocketReachable(path, true);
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
    struct stat st {
    };
    return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

bool platformUsable(std::string_view name, const char *display, const char *waylandDisplay,
                    const char *runtimeDir, PlatformPluginCheck pluginPresent)
{
    // "name:options" – the options do not matter here.
    name = name.substr(0, name.find(':'));
    if (name == "offscreen" || name == "minimal" || name == "vnc")
        return pluginPresent(name);
    if (name == "xcb")
        return xDisplayReachable(display) && pluginPresent(name);
    if (name.starts_with("wayland"))
        return waylandReachable(waylandDisplay, runtimeDir) && pluginPresent(name);
    return false;
}

} // namespace

bool displayAvailableFor(const char *qpaPlatform, const char *display, const char *waylandDisplay,
                         const char *runtimeDir, PlatformPluginCheck pluginPresent)
{
    if (!pluginPresent)
        pluginPresent = platformPluginPresent;
    if (qpaPlatform && *qpaPlatform) {
        // Qt tries a ';'-separated list in order and takes the first that works.
        std::string_view list(qpaPlatform);
        while (!list.empty()) {
            const std::size_t semi = list.find(';');
            if (platformUsable(list.substr(0, semi), display, waylandDisplay, runtimeDir, pluginPresent))
                return true;
            if (semi == std::string_view::npos)
                break;
            list.remove_prefix(semi + 1);
        }
        return false;
    }
    return (xDisplayReachable(display) && pluginPresent("xcb")) ||
           (waylandReachable(waylandDisplay, runtimeDir) && pluginPresent("wayland"));
}

bool displayAvailable()
{
    return displayAvailableFor(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"),
                               std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_RUNTIME_DIR"));
}

bool graphicsOpen()
{
    if (openCount == 0) {
        if (!QCoreApplication::instance()) {
            if (!displayAvailable())
                return false;
            ownApplication = std::make_unique<QApplication>(appArgc, appArgv);
            QApplication::setQuitOnLastWindowClosed(false);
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
