#include "graphics/graphics.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{

bool everyPlugin(std::string_view)
{
    return true;
}
bool noWayland(std::string_view name)
{
    return !name.starts_with("wayland");
}

TEST(Display, AvailableOnlyWhereQtCanOpenItsPlatform)
{
    struct Case {
        const char *platform, *display, *wayland;
        bool available;
    };
    // DISPLAY :99999 and wayland-none name servers that do not exist here.
    const Case cases[] = {
        {"offscreen", nullptr, nullptr, true},
        {"minimal", nullptr, nullptr, true},
        {"vnc:size=800x600", nullptr, nullptr, true},
        {"xcb", nullptr, nullptr, false},
        {"xcb", ":99999", nullptr, false},
        {"xcb", "", nullptr, false},
        {"xcb", "garbage", nullptr, false},
        {"wayland", nullptr, "wayland-none-here", false},
        {"eglfs", ":0", "wayland-0", false},
        {"xcb;offscreen", nullptr, nullptr, true},
        {nullptr, nullptr, nullptr, false},
        {"", ":99999", nullptr, false},
        {nullptr, nullptr, "wayland-none-here", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(displayAvailableFor(c.platform, c.display, c.wayland, "/nonexistent", everyPlugin),
                  c.available)
            << (c.platform ? c.platform : "(unset)") << " DISPLAY=" << (c.display ? c.display : "(unset)");
}

TEST(Display, AWaylandSocketThatExistsCounts)
{
    // A listening socket stands in for a compositor: only its presence is checked.
    char dir[] = "/tmp/qx-graphics-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/wayland-test";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    path.copy(addr.sun_path, sizeof(addr.sun_path) - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    ::listen(fd, 1);
    EXPECT_TRUE(displayAvailableFor("wayland", nullptr, "wayland-test", dir, everyPlugin));
    EXPECT_TRUE(displayAvailableFor(nullptr, nullptr, "wayland-test", dir, everyPlugin)) << "platform unset";
    EXPECT_TRUE(displayAvailableFor("wayland", nullptr, path.c_str(), nullptr, everyPlugin))
        << "an absolute name";
    EXPECT_FALSE(displayAvailableFor("wayland", nullptr, "wayland-test", nullptr, everyPlugin))
        << "no runtime directory";
    EXPECT_FALSE(displayAvailableFor("wayland", nullptr, "wayland-test", dir, noWayland)) << "no plugin";
    ::close(fd);
    ::unlink(path.c_str());
    ::rmdir(dir);
}

TEST(Graphics, OpenMakesOneApplicationAndCloseTakesItAway)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ASSERT_TRUE(graphicsOpen());
    ASSERT_TRUE(graphicsOpen()) << "opened twice";
    EXPECT_NE(QCoreApplication::instance(), nullptr);
    graphicsClose();
    EXPECT_NE(QCoreApplication::instance(), nullptr) << "still open once";
    graphicsClose();
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
}

TEST(Graphics, OpenFailsQuietlyWithoutADisplay)
{
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", ":99999", 1);
    EXPECT_FALSE(graphicsOpen());
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
}

} // namespace
