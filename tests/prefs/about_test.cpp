// The About window and the splash: what each shows, that the splash comes and goes before the
// main window shows, that the About window opens and closes again and again without leaving
// objects behind, and that its links and credits work.
#include "core/app.h"
#include "core/quillax.h"
#include "intuition/responder.h"
#include "mcc/mcc.h"
#include "mui/application.h"
#include "mui/area.h"
#include "mui/dtpic.h"
#include "mui/group.h"
#include "mui/text.h"
#include "mui/virtgroup.h"
#include "mui/widgets.h"
#include "mui/window.h"
#include "prefs/about.h"
#include "support/inputloop.h"
#include "support/objecttree.h"
#include "support/program_main.h"
#include "support/recording_responder.h"
#include "workspace/win.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

std::vector<Object *> ofClass(Object *window, IClass *cl)
{
    std::vector<Object *> out;
    for (Object *o : objectsOf(window))
        if (IsInstanceOf(o, cl))
            out.push_back(o);
    return out;
}

std::vector<std::string> texts(Object *window)
{
    std::vector<std::string> out;
    for (Object *o : ofClass(window, TextClass()))
        if (auto *t = reinterpret_cast<const char *>(xget(o, MUIA_Text_Contents)))
            out.emplace_back(t);
    return out;
}

// Top-level windows as Qt shows and hides them, in order.
class WindowWatch : public QObject
{
  public:
    struct Event {
        bool shown;
        bool frameless;
        QString title;
    };
    std::vector<Event> events;
    WindowWatch() { qApp->installEventFilter(this); }
    ~WindowWatch() override { qApp->removeEventFilter(this); }

  protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        auto *w = qobject_cast<QWidget *>(o);
        if (w && w->isWindow() && (e->type() == QEvent::Show || e->type() == QEvent::Hide))
            events.push_back({e->type() == QEvent::Show, (w->windowFlags() & Qt::FramelessWindowHint) != 0,
                              w->windowTitle()});
        return false;
    }
};

class AboutTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(openStuff(), 0);
        fs::copy_file(fs::path(QX_SOURCE_DIR) / "images" / "logo.iff",
                      testSandbox() / "progdir" / "images" / "logo.iff",
                      fs::copy_options::overwrite_existing);
    }
    static void TearDownTestSuite() { closeStuff(); }

    void SetUp() override
    {
        answers = std::make_shared<RecordingResponder>();
        setResponder(answers);
    }
    void TearDown() override
    {
        if (app)
            MUI_DisposeObject(app);
        setResponder(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void start()
    {
        app = NewObject(appClass->mcc_Class, nullptr, MUIA_App_LocalMCC, FALSE);
        ASSERT_NE(app, nullptr);
        win = windowOfClass(app, winClass->mcc_Class);
        // Built behind the shown main window, from the input loop.
        runInputUntil(
            app, [&] { return (about = windowOfClass(app, aboutClass->mcc_Class)) != nullptr; },
            std::chrono::seconds(10));
        ASSERT_NE(win, nullptr);
        ASSERT_NE(about, nullptr);
    }

    std::shared_ptr<RecordingResponder> answers;
    Object *app = nullptr, *win = nullptr, *about = nullptr;
};

// The splash is a borderless window with the loading gauge; it is shown and gone again before
// the main window shows, and the About window that stays shows the OK button instead.
TEST_F(AboutTest, TheSplashComesAndGoesBeforeTheMainWindowShows)
{
    WindowWatch watch;
    start();
    ASSERT_GE(watch.events.size(), 3u);
    EXPECT_TRUE(watch.events[0].shown);
    EXPECT_TRUE(watch.events[0].frameless) << "the splash";
    EXPECT_FALSE(watch.events[1].shown) << "the splash goes";
    EXPECT_TRUE(watch.events[1].frameless);
    EXPECT_TRUE(watch.events[2].shown);
    EXPECT_FALSE(watch.events[2].frameless) << "the main window";
    EXPECT_EQ(watch.events[2].title.toStdString(),
              std::string(reinterpret_cast<const char *>(xget(win, MUIA_Window_Title))));

    EXPECT_TRUE(ofClass(about, GaugeClass()).empty());
    EXPECT_NE(findText(about, "Ok"), nullptr);
}

// What the About window shows: the logo, the version line of the build, the credits twice over
// with their links, in the scrolling group.
TEST_F(AboutTest, ShowsTheLogoTheVersionLineAndScrollingCredits)
{
    start();
    set(win, MUIA_Win_About, TRUE);
    ASSERT_TRUE(xget(about, MUIA_Window_Open));
    const std::vector<Object *> logo = ofClass(about, DtpicClass());
    ASSERT_EQ(logo.size(), 1u);
    EXPECT_EQ(muiDtpicSize(logo[0]), std::make_pair(272, 72));

    const std::vector<std::string> shown = texts(about);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "\33c\33bQuillax 0.83 MOS (29.07.2012)"), 1);
    const std::vector<Object *> links = ofClass(about, mccClass(MUIC_Urltext));
    ASSERT_EQ(links.size(), 4u);
    EXPECT_STREQ(reinterpret_cast<const char *>(xget(links[0], MUIA_Urltext_Url)),
                 (std::string("mailto:") + aboutMailAddress).c_str());
    EXPECT_STREQ(reinterpret_cast<const char *>(xget(links[1], MUIA_Urltext_Url)), aboutWebAddress);

    EXPECT_EQ(ofClass(about, mccClass(MUIC_Crawling)).size(), 1u);
}

// OK closes the window and the menu opens it again, ten times over, with no object left behind;
// Loaded a second time changes nothing.
TEST_F(AboutTest, OpensAndClosesAgainAndAgain)
{
    start();
    Object *ok = findText(about, "Ok");
    ASSERT_NE(ok, nullptr);
    const ULONG live = LiveObjectCount();
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        set(win, MUIA_Win_About, TRUE);
        ASSERT_TRUE(xget(about, MUIA_Window_Open));
        EXPECT_FALSE(xget(about, MUIA_About_Close));
        if (i % 2)
            press(ok);
        else
            set(about, MUIA_Window_CloseRequest, TRUE);
        ASSERT_FALSE(xget(about, MUIA_Window_Open));
    }
    set(about, MUIA_About_Loaded, TRUE);
    EXPECT_EQ(findText(about, "Ok"), ok);
    EXPECT_EQ(LiveObjectCount(), live);
}

// A splash disposed before loading ended takes its unshown OK row with it.
TEST_F(AboutTest, ASplashLeavesNothingBehind)
{
    const ULONG live = LiveObjectCount();
    Object *splash = NewObject(aboutClass->mcc_Class, nullptr, MUIA_Window_Borderless, TRUE, TAG_DONE, 0);
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(ofClass(splash, GaugeClass()).size(), 1u);
    EXPECT_EQ(findText(splash, "Ok"), nullptr);
    set(splash, MUIA_About_Progress, 4);
    EXPECT_EQ(xget(ofClass(splash, GaugeClass())[0], MUIA_Gauge_Current), 4u);
    MUI_DisposeObject(splash);
    EXPECT_EQ(LiveObjectCount(), live);
}

// Disposal frees each row once, whatever Loaded was set to and however often.
TEST_F(AboutTest, DisposalFreesEachRowOnceWhateverLoadedWasSetTo)
{
    const std::vector<std::vector<IPTR>> cases = {
        {}, {TRUE}, {TRUE, FALSE}, {TRUE, FALSE, TRUE}, {FALSE, TRUE, FALSE, FALSE},
    };
    for (const std::vector<IPTR> &loaded : cases) {
        SCOPED_TRACE(::testing::PrintToString(loaded));
        const ULONG live = LiveObjectCount();
        Object *about = NewObject(aboutClass->mcc_Class, nullptr, TAG_DONE, 0);
        ASSERT_NE(about, nullptr);
        for (IPTR v : loaded)
            set(about, MUIA_About_Loaded, v);
        const bool shown = std::find(loaded.begin(), loaded.end(), TRUE) != loaded.end();
        EXPECT_EQ(findText(about, "Ok") != nullptr, shown);
        EXPECT_EQ(ofClass(about, GaugeClass()).size(), shown ? 0u : 1u);
        MUI_DisposeObject(about);
        EXPECT_EQ(LiveObjectCount(), live);
    }
}

} // namespace
