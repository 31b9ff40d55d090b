/*
 * Checks how a usable Qt platform is chosen and how the shared application is opened and closed.
 * The selection functions get platform, display, Wayland name, runtime directory and a plugin test
 * as arguments, so those cases do not depend on the real environment. Small local sockets play the
 * display servers. The open and close tests do set environment variables, and each must end with
 * no application left.
 */
#include "graphics/graphics.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <netinet/in.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace
{

bool everyPlugin(std::string_view)
{
    return true;
}
// Matching the prefix also rules out variants such as wayland-egl.
bool noWayland(std::string_view name)
{
    return !name.starts_with("wayland");
}

TEST(Display, AvailableOnlyWhereQtCanOpenItsPlatform)
{
    // A null pointer means the variable is unset, which is kept apart from an empty string.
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
    // The runtime directory does not exist, so no relative Wayland name can lead to a socket. In a
    // list such as xcb;offscreen one usable entry is enough.
    for (const Case &c : cases)
        EXPECT_EQ(displayAvailableFor(c.platform, c.display, c.wayland, "/nonexistent", everyPlugin),
                  c.available)
            << (c.platform ? c.platform : "(unset)") << " DISPLAY=" << (c.display ? c.display : "(unset)");
}

// An X display on 127.0.0.1 whose server takes the connection and hangs up at once, as a
// forwarded display does when the far end is gone. "" when no display number was free.
class HangUpServer
{
  public:
    HangUpServer()
    {
        // X display n listens on TCP port 6000 + n, so 40 means port 6040. A port already in use
        // makes bind fail, and the loop closes that socket and tries the next number until fd_ is
        // set.
        for (int n = 40; n < 100 && fd_ < 0; ++n) {
            int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_port = htons(static_cast<uint16_t>(6000 + n));
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 && ::listen(fd, 4) == 0) {
                fd_ = fd;
                display_ = "127.0.0.1:" + std::to_string(n);
            } else {
                ::close(fd);
            }
        }
        // Without a bound port no thread starts, and the destructor returns early to match.
        if (fd_ >= 0)
            thread_ = std::thread([fd = fd_] {
                int c;
                while ((c = ::accept(fd, nullptr, nullptr)) >= 0)
                    ::close(c);
            });
    }
    ~HangUpServer()
    {
        if (fd_ < 0)
            return;
        ::shutdown(fd_, SHUT_RDWR); // ends the accept
        // Joining before the close keeps the descriptor number from being reused while the thread
        // may still call accept on it.
        thread_.join();
        ::close(fd_);
    }
    const std::string &display() const { return display_; }

  private:
    int fd_ = -1;
    std::string display_;
    std::thread thread_;
};

TEST(Display, AServerThatHangsUpOrIsNotThereIsNoDisplay)
{
    HangUpServer server;
    ASSERT_FALSE(server.display().empty()) << "no free display number";
    // With an empty platform the answer has to come from the display, and a server that hangs up
    // must not count there either.
    for (const char *platform : {"xcb", ""})
        EXPECT_FALSE(displayAvailableFor(platform, server.display().c_str(), nullptr, nullptr, everyPlugin))
            << "platform '" << platform << "'";
    EXPECT_EQ(usablePlatformFor("xcb;offscreen", server.display().c_str(), nullptr, nullptr, everyPlugin),
              "offscreen")
        << "the next entry of the list is the one Qt gets";
    // Port 6000 + 99 on the loopback: nobody listens there.
    EXPECT_FALSE(displayAvailableFor("xcb", "127.0.0.1:99", nullptr, nullptr, everyPlugin));
}

TEST(Display, AWaylandSocketThatExistsCounts)
{
    // A listening socket stands in for a compositor: only its presence is checked.
    char dir[] = "/tmp/qx-graphics-XXXXXX";
    // mkdtemp writes the final name over the X characters, so dir has to be a writable array.
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/wayland-test";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The structure starts zeroed and one byte is held back, so the path stays terminated whatever
    // its length.
    path.copy(addr.sun_path, sizeof(addr.sun_path) - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    ::listen(fd, 1);
    // A relative name is looked up in the runtime directory, here dir; the absolute path further
    // down works without one.
    EXPECT_TRUE(displayAvailableFor("wayland", nullptr, "wayland-test", dir, everyPlugin));
    EXPECT_TRUE(displayAvailableFor(nullptr, nullptr, "wayland-test", dir, everyPlugin)) << "platform unset";
    EXPECT_TRUE(displayAvailableFor("wayland", nullptr, path.c_str(), nullptr, everyPlugin))
        << "an absolute name";
    EXPECT_FALSE(displayAvailableFor("wayland", nullptr, "wayland-test", nullptr, everyPlugin))
        << "no runtime directory";
    EXPECT_FALSE(displayAvailableFor("wayland", nullptr, "wayland-test", dir, noWayland)) << "no plugin";
    ::close(fd);
    // The socket file is still there, as unlink comes later, so a file that nobody listens on must
    // not be enough.
    EXPECT_FALSE(displayAvailableFor("wayland", nullptr, "wayland-test", dir, everyPlugin))
        << "the socket of a compositor that is gone";
    ::unlink(path.c_str());
    ::rmdir(dir);
}

TEST(Graphics, OpenMakesOneApplicationAndCloseTakesItAway)
{
    // The offscreen platform needs no display server, so this runs on a machine without a screen.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ASSERT_TRUE(graphicsOpen());
    ASSERT_TRUE(graphicsOpen()) << "opened twice";
    EXPECT_NE(QCoreApplication::instance(), nullptr);
    // Opens are counted: two opens and one close leave a count of 1, and only the second close
    // destroys the application.
    graphicsClose();
    EXPECT_NE(QCoreApplication::instance(), nullptr) << "still open once";
    graphicsClose();
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
}

TEST(Graphics, OpenFailsQuietlyWithoutADisplay)
{
    // The display is named but cannot be reached. The open must return false and not let Qt abort
    // the process, as it does when no platform plugin can start.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", ":99999", 1);
    EXPECT_FALSE(graphicsOpen());
    // A failed open must leave nothing half made behind.
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
}

} // namespace
