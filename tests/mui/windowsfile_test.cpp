// The remembered window places: written through the safe write, read only from a plain file.
#include "dos/dostest.h"
#include "mui/configwindow.h"
#include "mui/group.h"
#include "mui/muimaster.h"
#include "mui/widgets.h"
#include "mui/window.h"
#include "mui/windowsfile.h"
#include "system/system.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QWidget>

#include <filesystem>

namespace fs = std::filesystem;
using dostest::exists;
using dostest::readFile;
using dostest::writeFile;

namespace
{

// Saved lines begin with the window's ID in lower-case hex, so a line starting 514c5831 in these
// tests belongs to this window.
constexpr ULONG kId = 0x514C5831;

// Each test gets a fresh temporary folder as its settings root, so a box remembered by one test
// can't size another test's window.
class WindowsFileTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/qxwinfile.XXXXXX";
        // mkdtemp fills in the X characters in place, so the template must be a writable array and
        // is copied to root only afterwards.
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root = tmpl;
        ::chmod(root.c_str(), 0755);
        saved = std::getenv("QUILLAX_ENVARC");
        ::setenv("QUILLAX_ENVARC", root.c_str(), 1);
        fs::create_directories(mui());
    }
    void TearDown() override
    {
        if (win)
            DisposeObject(win);
        // Deferred deletes normally wait for an event loop. None runs here, so they are delivered
        // by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ::setenv("QUILLAX_ENVARC", saved.c_str(), 1);
        fs::remove_all(root);
    }
    std::string mui() const { return root + "/MUI"; }
    std::string cfg() const { return mui() + "/windows.cfg"; }

    // Opens a window with our ID, gives it a size and closes it, which remembers its box.
    QSize openAndClose(QSize size)
    {
        // The window is made once and reused by later calls. A test that needs a new object
        // disposes of win and sets it to null first.
        if (!win)
            win = NewObject(WindowClass(), nullptr, MUIA_Window_ID, kId, MUIA_Window_RootObject,
                            MUI_NewObject(MUIC_Group, MUIA_Group_Child,
                                          NewObject(RectangleClass(), nullptr, TAG_DONE, 0)));
        SetAttrs(win, MUIA_Window_Open, TRUE);
        // Taken before the resize, so the result is the size the window opened with, not the
        // argument: after a close at 321 x 123, a call with 50 x 50 returns 321 x 123.
        const QSize opened = muiWindowWidget(win)->size();
        muiWindowWidget(win)->resize(size);
        SetAttrs(win, MUIA_Window_Open, FALSE);
        return opened;
    }

    std::string root, saved;
    Object *win = nullptr;
};

} // namespace

TEST_F(WindowsFileTest, PlacesGoThroughTheSafeWrite)
{
    // The file is a link to a private file elsewhere, and a link waits where a fixed
    // temporary name would be.
    fs::create_directories(root + "/real");
    const std::string real = root + "/real/windows.cfg", victim = root + "/victim";
    writeFile(real, "00000001 1 2 300 400\n", 0600);
    writeFile(victim, "not yours");
    ASSERT_EQ(::symlink(real.c_str(), cfg().c_str()), 0);
    // A writer that opened this predictable name would follow the link and overwrite the victim's
    // text.
    ASSERT_EQ(::symlink(victim.c_str(), (cfg() + ".new").c_str()), 0);

    openAndClose(QSize(321, 123));

    // Renaming a new file over the link itself would leave a plain file here and the real one
    // stale.
    EXPECT_TRUE(fs::is_symlink(cfg()));
    const std::string text = readFile(real);
    // Saving one window's box must keep the lines of other windows.
    EXPECT_NE(text.find("00000001 1 2 300 400\n"), std::string::npos) << text;
    EXPECT_NE(text.find("514c5831 "), std::string::npos) << text;
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(readFile(victim), "not yours");
    EXPECT_TRUE(fs::is_symlink(cfg() + ".new"));
    EXPECT_EQ(openAndClose(QSize(50, 50)), QSize(321, 123)) << "the box is read back through the link";
}

TEST_F(WindowsFileTest, AFileThatIsNoPlainFileIsNeitherReadNorReplaced)
{
    // A FIFO with a writer that never writes would block a reader; /dev/zero never ends.
    struct Case {
        const char *name;
        std::function<void()> make;
    } cases[] = {
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(cfg().c_str(), 0644), 0); }},
        {"link to /dev/zero", [&] { ASSERT_EQ(::symlink("/dev/zero", cfg().c_str()), 0); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(cfg());
        c.make();
        // is_fifo follows links, so the /dev/zero case gets -1. Opening the FIFO for reading and
        // writing doesn't wait for a partner on Linux, and the held descriptor keeps a reader from
        // seeing end of file.
        const int writer = fs::is_fifo(cfg()) ? ::open(cfg().c_str(), O_RDWR | O_NONBLOCK) : -1;
        EXPECT_FALSE(muiReadWindowsFile().has_value());
        ::testing::internal::CaptureStderr();
        openAndClose(QSize(222, 111));
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("not saved"), std::string::npos) << err;
        // symlink_status looks at the entry itself. Following the link would report the device
        // instead.
        EXPECT_EQ(fs::symlink_status(cfg()).type(),
                  writer >= 0 ? fs::file_type::fifo : fs::file_type::symlink);
        if (writer >= 0)
            ::close(writer);
    }
}

TEST_F(WindowsFileTest, AFailedWriteIsReportedAndLeavesTheFileAlone)
{
    // Root may write anything, so the read-only file is tried as nobody.
    const std::string dir = mui();
    writeFile(cfg(), "00000001 1 2 300 400\n", 0444);
    if (::geteuid() == 0) {
        // The folder changes hands too, so that its permissions allow a new file and the refusal
        // comes from the read-only file alone.
        ASSERT_EQ(::chown(dir.c_str(), dostest::kNobody, dostest::kNobody), 0);
        ASSERT_EQ(::chown(cfg().c_str(), dostest::kNobody, dostest::kNobody), 0);
    }
    // The child reports through its exit code: 1 for a wrong error value, 2 for a message lacking
    // the path or "not saved".
    const int rc = dostest::runChild(
        [&] {
            ::testing::internal::CaptureStderr();
            const LONG err = muiWriteWindowsFile("00000002 5 6 70 80\n");
            const std::string said = ::testing::internal::GetCapturedStderr();
            if (err != ERROR_WRITE_PROTECTED)
                return 1;
            if (said.find(cfg()) == std::string::npos || said.find("not saved") == std::string::npos)
                return 2;
            return 0;
        },
        true);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(readFile(cfg()), "00000001 1 2 300 400\n");
    int entries = 0;
    for ([[maybe_unused]] const auto &e : fs::directory_iterator(dir))
        ++entries;
    // A temporary file left by the failed write would make this 2.
    EXPECT_EQ(entries, 1) << "nothing left beside it";
}

TEST_F(WindowsFileTest, AKeptSizeLargerThanTheScreenOpensFittedToIt)
{
    writeFile(cfg(), "514c5831 0 0 100000 100000\n");
    const QSize opened = openAndClose(QSize(50, 50));
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(opened.width(), screen.width());
    EXPECT_LE(opened.height(), screen.height());
    // Without this lower bound, a window that ignored the kept size and opened small would pass
    // too.
    EXPECT_GT(opened.width(), screen.width() / 2) << "as large as the screen allows";
}

// The three builds keep their window places and fonts in their own ENVARC: folders, as they do
// every other setting: a place one build remembered never moves another's window.
TEST_F(WindowsFileTest, EachBuildKeepsItsOwnPlacesAndFonts)
{
    ::unsetenv("QUILLAX_ENVARC");
    const char *config = std::getenv("XDG_CONFIG_HOME");
    // Copied because changing the environment may invalidate the pointer. Unset and empty both
    // become an empty string, and both are restored as unset.
    const std::string savedConfig = config ? config : "";
    ::setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    const struct {
        System system;
        const char *folder;
        // The widths differ so that a box taken from another build's file shows up as a wrong
        // number.
        int width;
    } builds[] = {{System::MOS, "MOS", 211}, {System::OS4, "OS4", 222}, {System::AROS, "AROS", 233}};
    for (const auto &b : builds) {
        SCOPED_TRACE(b.folder);
        setSystem(b.system);
        const std::string mui = root + "/quillax/" + b.folder + "/MUI/";
        EXPECT_EQ(muiWindowGeometryFile(), mui + "windows.cfg");
        EXPECT_EQ(muiSettingsFile(), mui + "settings.cfg");
        openAndClose(QSize(b.width, 120));
        EXPECT_TRUE(exists(mui + "windows.cfg"));
        DisposeObject(win);
        win = nullptr;
    }
    // A new window of each build opens with the box that build remembered.
    for (const auto &b : builds) {
        // Reading starts only after all three builds have saved. With one shared file the last
        // width, 233, would come back for MOS instead of 211.
        SCOPED_TRACE(b.folder);
        setSystem(b.system);
        EXPECT_EQ(openAndClose(QSize(50, 50)).width(), b.width);
        DisposeObject(win);
        win = nullptr;
    }
    // The chosen system outlasts the window objects, so it is set back for the tests that follow.
    setSystem(System::MOS);
    if (savedConfig.empty())
        ::unsetenv("XDG_CONFIG_HOME");
    else
        ::setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
}
