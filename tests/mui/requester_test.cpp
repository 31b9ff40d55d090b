// MUI requesters: numbering, the text they show, the responder, and the real dialog.
#include "exec/exec.h"
#include "graphics/graphics.h"
#include "intuition/responder.h"
#include "mui/muimaster.h"
#include "mui/requester.h"
#include "mui/widgets.h"
#include "mui/window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace
{

// Records what was asked and answers with a fixed button.
struct Recorder : Responder {
    std::vector<ResponderQuestion> asked;
    LONG answer = 0;
    ResponderAnswer respond(const ResponderQuestion &q, const ShowDialog &) override
    {
        asked.push_back(q);
        ResponderAnswer a;
        a.button = answer;
        return a;
    }
};

class RequesterTest : public ::testing::Test
{
  protected:
    void SetUp() override { setResponder(recorder); }
    void TearDown() override { setResponder(nullptr); }
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(RequesterTest, AsksWithTheFormattedTextAndReturnsTheAnswer)
{
    recorder->answer = 1;
    const LONG r = MUI_Request(nullptr, nullptr, 0, "Confirm quit", "_Quit|*_Cancel",
                               "You're going to quit with \033b%ld\033n\nopened registers.", 3L);
    EXPECT_EQ(r, 1);
    ASSERT_EQ(recorder->asked.size(), 1u);
    const ResponderQuestion &q = recorder->asked[0];
    EXPECT_EQ(q.kind, "requester");
    EXPECT_EQ(q.title, "Confirm quit");
    EXPECT_EQ(q.text, "You're going to quit with \033b3\033n\nopened registers.");
    EXPECT_EQ(q.buttons, (std::vector<std::string>{"_Quit", "*_Cancel"}));
    EXPECT_EQ(q.defaultButton, 0);
}

TEST_F(RequesterTest, TextWithoutArgumentsIsShownLiterally)
{
    MUI_RequestA(nullptr, nullptr, 0, "T", "*_Ok", "100% of %s", nullptr);
    ASSERT_EQ(recorder->asked.size(), 1u);
    EXPECT_EQ(recorder->asked[0].text, "100% of %s");
    MUI_Request(nullptr, nullptr, 0, "T", "*_Ok", "%s", "a %s file");
    EXPECT_EQ(recorder->asked[1].text, "a %s file");
}

// The real dialog: press a button (or a key) once it is up.
LONG answerRealDialog(const char *gadgets, const std::function<void(QDialog *)> &act,
                      const char *text = "Text")
{
    setResponder(std::make_shared<DialogResponder>());
    QTimer::singleShot(0, [act] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible())
                act(d);
    });
    const LONG r = MUI_RequestA(nullptr, nullptr, 0, "Title", gadgets, text, nullptr);
    setResponder(nullptr);
    return r;
}

TEST(RealRequester, ButtonsNumberFromTheLeftAndTheRightmostIsZero)
{
    struct Case {
        const char *name;
        std::function<void(QDialog *)> act;
        LONG answer;
    };
    auto press = [](int index) {
        return [index](QDialog *d) { d->findChildren<QPushButton *>().at(index)->click(); };
    };
    auto key = [](int qtKey, const char *text) {
        return [qtKey, text](QDialog *d) {
            QKeyEvent e(QEvent::KeyPress, qtKey, Qt::NoModifier, text);
            QCoreApplication::sendEvent(d, &e);
        };
    };
    const std::vector<Case> cases = {
        {"first", press(0), 1},
        {"second", press(1), 2},
        {"rightmost", press(2), 0},
        {"escape", key(Qt::Key_Escape, ""), 0},
        {"key of the second button", key(Qt::Key_N, "n"), 2},
        {"return takes the default", key(Qt::Key_Return, "\r"), 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(answerRealDialog("*_Yes|_No|_Cancel", c.act), c.answer) << c.name;
}

TEST(RealRequester, ReturnTakesTheMarkedButtonWhereverItStands)
{
    const auto enter = [](QDialog *d) {
        QKeyEvent e(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
        QCoreApplication::sendEvent(d->focusWidget() ? d->focusWidget() : d, &e);
    };
    const std::vector<std::pair<const char *, LONG>> cases = {
        {"*_Yes|_No|_Cancel", 1}, {"_Quit|*_Cancel", 0}, {"_Save|*_Discard|_Cancel", 2}, {"*_Ok", 0}};
    for (const auto &[gadgets, answer] : cases)
        EXPECT_EQ(answerRealDialog(gadgets, enter), answer) << gadgets;
}

TEST(RealRequester, LooksLikeAMessageBoxOfTheDesktop)
{
    const char *longLine = "One or more classes are only loaded from the program's own drawer, not installed";
    bool checked = false;
    answerRealDialog(
        "_Quit|*_Cancel",
        [&](QDialog *d) {
            checked = true;
            EXPECT_EQ(d->minimumSize(), d->maximumSize()) << "not resizable";
            EXPECT_GE(d->width(), d->fontMetrics().horizontalAdvance(longLine)) << "the line is not wrapped";
            EXPECT_LT(d->width(), d->fontMetrics().horizontalAdvance(longLine) * 2)
                << "no wider than it needs";
            const QList<QPushButton *> buttons = d->findChildren<QPushButton *>();
            ASSERT_EQ(buttons.size(), 2);
            EXPECT_FALSE(buttons[0]->isDefault());
            EXPECT_TRUE(buttons[1]->isDefault()) << "the marked button";
            d->reject();
        },
        (std::string(longLine) + "\nand a short one.").c_str());
    EXPECT_TRUE(checked);
}

// A break while the requester is up (Ctrl-C, a termination signal), or one already pending when
// it opens, ends it as its Cancel would. Should it not, Yes is pressed after a while, so that the
// test fails instead of hanging.
TEST(RealRequester, ABreakEndsItAsCancelWould)
{
    ASSERT_TRUE(InstallBreakSignals());
    struct Case {
        const char *name;
        int signal; // 0: the break is pending before the requester opens
    };
    const Case cases[] = {
        {"SIGINT while it is up", SIGINT}, {"SIGTERM while it is up", SIGTERM}, {"pending when it opens", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.signal)
            SetSignal(SIGBREAKF_CTRL_C, SIGBREAKF_CTRL_C);
        const LONG r = answerRealDialog("*_Yes|_No|_Cancel", [&c](QDialog *d) {
            QTimer::singleShot(5000, d, [d] { d->done(1); });
            if (c.signal)
                ::kill(::getpid(), c.signal);
        });
        EXPECT_EQ(r, 0);
        EXPECT_EQ(SetSignal(0, SIGBREAKF_CTRL_C) & SIGBREAKF_CTRL_C, SIGBREAKF_CTRL_C)
            << "the break stays for the program to end on";
    }
    UninstallBreakSignals();
}

std::atomic<LONG> processAnswer{-1};

LONG askFromAProcess()
{
    processAnswer = MUI_RequestA(nullptr, nullptr, 0, "Title", "*_Yes|_No|_Cancel", "Text", nullptr);
    return 0;
}

// A process told to stop (the application going) while its requester is up gets Cancel, also
// when the main task has taken its own break already. Should it not, Yes is pressed after a while.
TEST(RealRequester, ABreakToTheProcessThatAskedEndsIt)
{
    setResponder(std::make_shared<DialogResponder>());
    processAnswer = -1;
    Process *p = CreateNewProcTags(NP_Entry, askFromAProcess, NP_Name, "asker");
    ASSERT_NE(p, nullptr);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&poll, p] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible()) {
                poll.stop();
                QTimer::singleShot(5000, d, [d] { d->done(1); });
                Signal(p, SIGBREAKF_CTRL_C);
            }
    });
    poll.start(10);
    WaitProcess(p);
    setResponder(nullptr);
    EXPECT_EQ(processAnswer.load(), 0);
    EXPECT_EQ(SetSignal(0, 0) & SIGBREAKF_CTRL_C, 0u) << "the main task's own signals are left alone";
}

// A short message must not make the title bar cut the title: its window has room for the
// whole title in bold beside a title bar's icon and buttons.
TEST(RealRequester, TheTitleIsNeverCut)
{
    for (const char *title : {"Quillax Error", "Quillax Message", "A much longer title of a requester"}) {
        setResponder(std::make_shared<DialogResponder>());
        int width = 0, needed = 0;
        QTimer::singleShot(0, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible()) {
                    QFont bold = d->font();
                    bold.setBold(true);
                    const QFontMetrics fm(bold);
                    width = d->width();
                    needed = fm.horizontalAdvance(QString::fromLatin1(title)) + 4 * fm.height();
                    d->reject();
                }
        });
        MUI_RequestA(nullptr, nullptr, 0, title, "*_Ok", "Ok.", nullptr);
        setResponder(nullptr);
        EXPECT_GT(needed, 0) << title;
        EXPECT_GE(width, needed) << title;
    }
}

// Every window carries the program's icon: the main windows and the requesters.
TEST(ProgramIcon, EveryWindowShowsIt)
{
    // Whether the icon shows the program's picture (its sheet and quill), not a blank.
    auto drawn = [](const QIcon &icon) {
        const QImage img = icon.pixmap(32, 32).toImage();
        int opaque = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                opaque += qAlpha(img.pixel(x, y)) > 200;
        return opaque > 32 * 32 / 4;
    };
    EXPECT_TRUE(drawn(QApplication::windowIcon()));
    Object *win = MUI_NewObject(MUIC_Window, MUIA_Window_Title, "Icon", MUIA_Window_RootObject,
                                MUI_NewObject(MUIC_Rectangle));
    ASSERT_NE(win, nullptr);
    SetAttrs(win, MUIA_Window_Open, TRUE);
    ASSERT_NE(muiWindowWidget(win), nullptr);
    EXPECT_TRUE(drawn(muiWindowWidget(win)->windowIcon()));
    DisposeObject(win);
    bool checked = false;
    answerRealDialog("*_Ok", [&](QDialog *d) {
        checked = true;
        EXPECT_TRUE(drawn(d->windowIcon()));
        d->reject();
    });
    EXPECT_TRUE(checked);
}

} // namespace
