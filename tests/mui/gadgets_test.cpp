// The choice gadgets on real (offscreen) windows: values, notifications, clamping, disabling,
// and the clicks and keys of their widgets.
#include "asl/asl.h"
#include "intuition/responder.h"
#include "mui/gadgets.h"
#include "mui/mui_test_support.h"
#include "support/testwindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>

#include <filesystem>
#include <functional>
#include <set>
#include <unistd.h>

namespace fs = std::filesystem;
using muitest::NotifyRecorder;

namespace
{

// The null entry ends the list. Three names make 0 to 2 the valid choices, the limits that the
// tests below rely on.
STRPTR colours[] = {const_cast<STRPTR>("Red"), const_cast<STRPTR>("Green"), const_cast<STRPTR>("Blue"),
                    nullptr};

// The events go straight to the widget and are handled before the call returns, so neither focus
// nor an event loop is needed. A disabled QWidget drops them, which the tests of disabled gadgets
// rely on. The text matters for keys read as characters, such as the space.
void key(QWidget *w, int k, const QString &text = {})
{
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &release);
}

// Gives null when the content is a widget of another type, so a wrong type shows up as a null
// pointer and not as a bad cast.
template <class W> W *contentOf(Object *obj)
{
    return qobject_cast<W *>(muiAreaContent(obj));
}

// An attribute comes back as an unsigned word. Going through the signed type of the same width
// first keeps negative numbers whole, so a slider at -10 reads as -10.
LONG lget(Object *obj, IPTR attr)
{
    return static_cast<LONG>(static_cast<SIPTR>(xget(obj, attr)));
}

// The way back from lget: each number is widened with its sign, so that -10 equals the word that a
// NotifyRecorder holds for it.
std::vector<IPTR> values(std::initializer_list<LONG> v)
{
    std::vector<IPTR> r;
    for (LONG x : v)
        r.push_back(static_cast<IPTR>(static_cast<SIPTR>(x)));
    return r;
}

Object *newStringObj(const char *text)
{
    return NewObject(StringClass(), nullptr, MUIA_String_Contents, text, MUIA_Frame, MUIV_Frame_String);
}

Object *newPage(const char *text)
{
    return NewObject(GroupClass(), nullptr, MUIA_Group_Child, newStringObj(text));
}

// The tests put one gadget into a window of their own. The fixture keeps that window in win, and
// top() gives the widget that clicks and positions are measured against.
class GadgetTest : public muitest::WindowFixture
{
  protected:
    void open(Object *content, int w = 400, int h = 200) { openWindow(content, "Gadgets", w, h); }
};

// ---- the value of each gadget: set, get, clamp, notify ----

struct ValueKind {
    const char *name;
    IPTR attr;
    // The limits that a set must be clamped to. For the lists these are the first and last index,
    // for the slider the ends given when it is made.
    LONG min, max;
    // The starting value may lie outside min to max, because clamping at creation is tested
    // through this as well.
    std::function<Object *(LONG initial)> make;
    std::function<LONG(Object *)> shown; // what the widget shows
};

// One row for each class lets a single test hold all three to the same rules. A further gadget
// with a clamped number needs only another row.
std::vector<ValueKind> valueKinds()
{
    return {
        {"cycle", MUIA_Cycle_Active, 0, 2,
         [](LONG v) {
             return NewObject(CycleClass(), nullptr, MUIA_Cycle_Entries, colours, MUIA_Cycle_Active, v);
         },
         [](Object *o) { return static_cast<LONG>(contentOf<QComboBox>(o)->currentIndex()); }},
        {"radio", MUIA_Radio_Active, 0, 2,
         [](LONG v) {
             return NewObject(RadioClass(), nullptr, MUIA_Radio_Entries, colours, MUIA_Radio_Active, v);
         },
         [](Object *o) {
             const auto &m = muiMembers(o);
             // Stays -1 when no button is on. A second one turns it into -2 and a third leaves it
             // there, so an index comes back only if exactly one button is chosen.
             LONG checked = -1;
             for (std::size_t i = 0; i < m.size(); ++i)
                 if (contentOf<QRadioButton>(m[i])->isChecked())
                     checked = checked == -1 ? static_cast<LONG>(i) : -2; // -2: more than one
             return checked;
         }},
        {"slider", MUIA_Numeric_Value, -10, 30,
         [](LONG v) {
             return NewObject(SliderClass(), nullptr, MUIA_Numeric_Min, -10, MUIA_Numeric_Max, 30,
                              MUIA_Numeric_Value, v);
         },
         [](Object *o) { return static_cast<LONG>(muiAreaContent(o)->findChild<QSlider *>()->value()); }},
    };
}

TEST_F(GadgetTest, ValuesAreClampedShownAndNotifiedOnChangeOnly)
{
    for (const ValueKind &k : valueKinds()) {
        SCOPED_TRACE(k.name);
        // Out of range at creation: clamped too.
        Object *high = k.make(k.max + 5);
        // Five past the end: the lists are asked for 7 and give 2, the slider is asked for 35 and
        // gives 30.
        EXPECT_EQ(lget(high, k.attr), k.max);
        EXPECT_EQ(k.shown(high), k.max);
        DisposeObject(high);

        Object *o = k.make(k.min);
        // Made after the object, so the starting value is not among the news.
        NotifyRecorder heard(o, k.attr);
        SetAttrs(o, k.attr, k.min + 1);
        SetAttrs(o, k.attr, k.min + 1); // no change, no news
        SetAttrs(o, k.attr, k.max + 100);
        SetAttrs(o, k.attr, k.min - 100);
        // Four sets, three pieces of news. For the slider, from -10 to 30, the sets ask for -9,
        // -9, 130 and -110, and what is heard is -9, 30 and -10. The listener gets the clamped
        // value, not the one asked for.
        EXPECT_EQ(heard.values, values({k.min + 1, k.max, k.min}));
        EXPECT_EQ(k.shown(o), k.min);

        // Quiet sets change the value and the widget, but tell nobody.
        DoMethod(o, MUIM_NoNotifySet, k.attr, k.max);
        EXPECT_EQ(lget(o, k.attr), k.max);
        EXPECT_EQ(k.shown(o), k.max);
        SetAttrs(o, MUIA_NoNotify, TRUE, k.attr, k.min + 1);
        EXPECT_EQ(lget(o, k.attr), k.min + 1);
        // Still the three from before: neither way of setting quietly added one.
        EXPECT_EQ(heard.values.size(), 3u);
        // These objects were not put into a window, so nothing else would dispose them.
        DisposeObject(o);
    }
}

// ---- Cycle ----

TEST_F(GadgetTest, CycleFollowsKeysAndGreysWhenDisabled)
{
    // No active entry is given, so the gadget starts at 0 and two steps down lead over 1 to 2,
    // with news of each.
    Object *cycle = NewObject(CycleClass(), nullptr, MUIA_Cycle_Entries, colours);
    NotifyRecorder heard(cycle, MUIA_Cycle_Active);
    open(NewObject(GroupClass(), nullptr, MUIA_Group_Child, cycle));
    QComboBox *combo = contentOf<QComboBox>(cycle);
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(2), "Blue");
    // As wide as its widest entry.
    EXPECT_GE(combo->width(), combo->fontMetrics().horizontalAdvance("Green"));

    key(combo, Qt::Key_Down);
    key(combo, Qt::Key_Down);
    EXPECT_EQ(lget(cycle, MUIA_Cycle_Active), 2);
    EXPECT_EQ(heard.values, values({1, 2}));

    SetAttrs(cycle, MUIA_Disabled, TRUE);
    EXPECT_FALSE(combo->isEnabled());
    // Were the key let through, the value would go from 2 back to 1.
    key(combo, Qt::Key_Up);
    EXPECT_EQ(lget(cycle, MUIA_Cycle_Active), 2);
    SetAttrs(cycle, MUIA_Disabled, FALSE);
    EXPECT_TRUE(combo->isEnabled());
}

// ---- Radio ----

TEST_F(GadgetTest, RadioLaysOutItsButtonsInColumnRowOrGrid)
{
    struct Case {
        const char *what;
        // One extra pair at the end of the tag list sets the layout. The default case passes
        // TAG_IGNORE, which has NewObject skip the pair, so all cases share one call.
        IPTR tag;
        IPTR value;
        int rows, columns;
    };
    const Case cases[] = {
        {"one column by default", TAG_IGNORE, 0, 3, 1},
        {"a row", MUIA_Group_Horiz, TRUE, 1, 3},
        {"a grid of two columns", MUIA_Group_Columns, 2, 2, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Object *radio = NewObject(RadioClass(), nullptr, MUIA_Radio_Entries, colours, c.tag, c.value);
        open(radio);
        // The layout is read from the screen: distinct left edges are columns, distinct top edges
        // are rows. Three buttons in a grid of two columns give two of each, although one cell
        // stays empty. Buttons of one column must therefore line up to the pixel.
        std::set<int> xs, ys;
        for (Object *m : muiMembers(radio)) {
            // Mapped to the top widget, so that positions can be compared whatever widgets lie
            // between it and the buttons.
            const QPoint at = muiWidget(m)->mapTo(top(), QPoint(0, 0));
            xs.insert(at.x());
            ys.insert(at.y());
        }
        EXPECT_EQ(static_cast<int>(ys.size()), c.rows);
        EXPECT_EQ(static_cast<int>(xs.size()), c.columns);
        DisposeObject(win);
        // Each round opens a window of its own. The pointer is cleared because the window is gone
        // with its radio, and the fixture must not dispose it again.
        win = nullptr;
    }
}

TEST_F(GadgetTest, RadioClickChoosesAndDisabledRadioDoesNot)
{
    Object *radio = NewObject(RadioClass(), nullptr, MUIA_Radio_Entries, colours);
    NotifyRecorder heard(radio, MUIA_Radio_Active);
    open(radio);
    auto button = [&](std::size_t i) { return contentOf<QRadioButton>(muiMembers(radio)[i]); };
    auto clickButton = [&](std::size_t i) {
        QRadioButton *b = button(i);
        // Half the height in from the left lands on the round mark, for example at 10,10 in a
        // button 20 high. The middle of a wide button may lie beyond its label, where some styles
        // take no click.
        muitest::clickAt(top(), b, QPoint(b->height() / 2, b->height() / 2));
    };
    clickButton(2);
    EXPECT_EQ(lget(radio, MUIA_Radio_Active), 2);
    EXPECT_TRUE(button(2)->isChecked());
    EXPECT_FALSE(button(0)->isChecked());
    clickButton(2); // the chosen one again: no change
    // Of the two clicks only the first changed the choice, from 0 to 2, so only that one is heard.
    EXPECT_EQ(heard.values, values({2}));

    SetAttrs(radio, MUIA_Disabled, TRUE);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_FALSE(button(i)->isEnabled()) << i;
    clickButton(0);
    EXPECT_EQ(lget(radio, MUIA_Radio_Active), 2);
    EXPECT_EQ(heard.values.size(), 1u);
}

// Tab reaches the group once, on its chosen button, also after the program chose another.
TEST_F(GadgetTest, RadioIsOneTabStopOnItsChosenButton)
{
    Object *radio = NewObject(RadioClass(), nullptr, MUIA_Radio_Entries, colours);
    open(radio);
    auto button = [&](std::size_t i) { return contentOf<QRadioButton>(muiMembers(radio)[i]); };
    // Collects every button that Tab can reach. Checking the one bit leaves out a button that
    // takes focus by click alone, so the list has one entry only if the others really gave up Tab.
    auto tabStops = [&] {
        std::vector<std::size_t> stops;
        for (std::size_t i = 0; i < 3; ++i)
            if (button(i)->focusPolicy() & Qt::TabFocus)
                stops.push_back(i);
        return stops;
    };
    EXPECT_EQ(tabStops(), std::vector<std::size_t>{0});
    muitest::clickAt(top(), button(1), QPoint(button(1)->height() / 2, button(1)->height() / 2));
    EXPECT_EQ(tabStops(), std::vector<std::size_t>{1});
    // Set quietly on purpose: the tab stop has to follow the value itself and must not depend on a
    // notification.
    SetAttrs(radio, MUIA_NoNotify, TRUE, MUIA_Radio_Active, 2);
    EXPECT_EQ(tabStops(), std::vector<std::size_t>{2});
}

// ---- Slider ----

TEST_F(GadgetTest, SliderMovesWithKeysAndMouseAndShowsItsNumber)
{
    Object *slider =
        NewObject(SliderClass(), nullptr, MUIA_Numeric_Min, 0, MUIA_Numeric_Max, 100, MUIA_Numeric_Value, 50);
    NotifyRecorder heard(slider, MUIA_Numeric_Value);
    open(NewObject(GroupClass(), nullptr, MUIA_Group_Child, slider));
    // The content of a slider is a widget that holds both the bar and the label with the number,
    // so each is looked up among its children.
    QSlider *bar = muiAreaContent(slider)->findChild<QSlider *>();
    QLabel *number = muiAreaContent(slider)->findChild<QLabel *>();
    ASSERT_TRUE(bar && number);
    EXPECT_EQ(number->text(), "50");

    key(bar, Qt::Key_Right);
    EXPECT_EQ(lget(slider, MUIA_Numeric_Value), 51);
    EXPECT_EQ(number->text(), "51");
    key(bar, Qt::Key_End);
    key(bar, Qt::Key_Right); // at the end already
    // From 50 the first step gives 51 and End gives 100. The second step to the right has nowhere
    // to go and so makes no news.
    EXPECT_EQ(heard.values, values({51, 100}));

    // A click on the groove left of the knob moves it that way, each step notified.
    heard.values.clear();
    // The knob is at the right end after End, so a point 3 pixels from the left edge is on the
    // groove. How far one click moves the knob depends on the style, so the checks ask only for
    // less than 100 and for the last news to match the value.
    muitest::clickAt(top(), bar, QPoint(3, bar->height() / 2));
    const LONG now = lget(slider, MUIA_Numeric_Value);
    EXPECT_LT(now, 100);
    ASSERT_FALSE(heard.values.empty());
    EXPECT_EQ(heard.values.back(), static_cast<IPTR>(now));

    SetAttrs(slider, MUIA_Disabled, TRUE);
    EXPECT_FALSE(bar->isEnabled());
    key(bar, Qt::Key_Home);
    EXPECT_EQ(lget(slider, MUIA_Numeric_Value), now);
}

TEST_F(GadgetTest, SliderFitsItsWidestNumberAndKeepsTheValueInNewEnds)
{
    Object *slider = NewObject(SliderClass(), nullptr, MUIA_Numeric_Min, -1000, MUIA_Numeric_Max, 5,
                               MUIA_Numeric_Value, 0);
    NotifyRecorder heard(slider, MUIA_Numeric_Value);
    open(NewObject(GroupClass(), nullptr, MUIA_Group_Child, slider), 150);
    QLabel *number = muiAreaContent(slider)->findChild<QLabel *>();
    // The longest text belongs to the lower end, so a label measured from the maximum alone, one
    // digit wide, would cut off -1000. The window is only 150 wide, to make room scarce.
    for (LONG v : {-1000, -888, 5}) {
        SetAttrs(slider, MUIA_Numeric_Value, v);
        EXPECT_GE(number->width(), number->fontMetrics().horizontalAdvance(number->text())) << v;
    }
    // Narrowing the range pulls the value in, and that is news.
    SetAttrs(slider, MUIA_Numeric_Max, 10, MUIA_Numeric_Min, 0);
    EXPECT_EQ(lget(slider, MUIA_Numeric_Value), 5);
    EXPECT_EQ(heard.values.back(), 5u);
    // Ends and value in one set: the value is kept within the new ends.
    SetAttrs(slider, MUIA_Numeric_Value, 500, MUIA_Numeric_Max, 200);
    // The value comes before the new maximum in the tags, yet 500 ends at 200 and not at the
    // former end of 10. So the ends have to be applied before the value, whatever the order of the
    // tags.
    EXPECT_EQ(lget(slider, MUIA_Numeric_Value), 200);
}

// ---- Register ----

TEST_F(GadgetTest, RegisterTabsAndPagesStayInStep)
{
    // Titles and pages belong together by position: the first title names the first child, and so
    // on.
    STRPTR titles[] = {const_cast<STRPTR>("One"), const_cast<STRPTR>("Two"), const_cast<STRPTR>("Three"),
                       nullptr};
    Object *p0 = newPage("first"), *p1 = newPage("second"), *p2 = newPage("third");
    Object *reg = NewObject(RegisterClass(), nullptr, MUIA_Register_Titles, titles, MUIA_Group_Child, p0,
                            MUIA_Group_Child, p1, MUIA_Group_Child, p2);
    ASSERT_NE(reg, nullptr);
    NotifyRecorder heard(reg, MUIA_Group_ActivePage);
    open(reg);
    QTabBar *tabs = muiWidget(reg)->findChild<QTabBar *>();
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_TRUE(muiWidget(p0)->isVisible());
    // The page lies below the tabs.
    EXPECT_GE(muiWidget(p0)->geometry().top(), tabs->geometry().bottom());

    // From here the user leads and the program follows: the click on the tab has to reach the
    // attribute, the pages and the listener. Further down it goes the other way, from the
    // attribute to the tab and its page.
    muitest::clickAt(top(), tabs, tabs->tabRect(2).center());
    EXPECT_EQ(lget(reg, MUIA_Group_ActivePage), 2);
    EXPECT_TRUE(muiWidget(p2)->isVisible());
    EXPECT_FALSE(muiWidget(p0)->isVisible());
    EXPECT_EQ(heard.values, values({2}));

    SetAttrs(reg, MUIA_Group_ActivePage, 1);
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_TRUE(muiWidget(p1)->isVisible());
    SetAttrs(reg, MUIA_Group_ActivePage, 7); // clamped to the last
    EXPECT_EQ(tabs->currentIndex(), 2);
}

TEST_F(GadgetTest, RegisterDisabledPageGreysOnlyItsContents)
{
    STRPTR titles[] = {const_cast<STRPTR>("A"), const_cast<STRPTR>("B"), nullptr};
    Object *s0 = newStringObj("a"), *s1 = newStringObj("b");
    Object *p0 = NewObject(GroupClass(), nullptr, MUIA_Group_Child, s0);
    Object *p1 = NewObject(GroupClass(), nullptr, MUIA_Group_Child, s1);
    Object *reg = NewObject(RegisterClass(), nullptr, MUIA_Register_Titles, titles, MUIA_Group_Child, p0,
                            MUIA_Group_Child, p1);
    open(reg);
    // This page is not the one showing, so the test also covers disabling what cannot be seen at
    // the moment.
    SetAttrs(p1, MUIA_Disabled, TRUE);
    EXPECT_FALSE(contentOf<QLineEdit>(s1)->isEnabled());
    EXPECT_TRUE(contentOf<QLineEdit>(s0)->isEnabled());
    QTabBar *tabs = muiWidget(reg)->findChild<QTabBar *>();
    // Only a page was disabled. The tabs have to stay usable, or the user could not leave that
    // page or reach it.
    EXPECT_TRUE(tabs->isEnabled());
    // The whole register disabled: its tabs too.
    SetAttrs(reg, MUIA_Disabled, TRUE);
    EXPECT_FALSE(tabs->isEnabled());
    EXPECT_FALSE(contentOf<QLineEdit>(s0)->isEnabled());
}

// ---- the check mark ----

TEST_F(GadgetTest, CheckMarkTogglesOnClickAndSpaceAndDrawsItsState)
{
    Object *check = muiMakeCheckMark(FALSE);
    NotifyRecorder heard(check, MUIA_Selected);
    // The pop button is here for its picture: the last check of this test asks that it still
    // reports the image it was made with.
    Object *file = muiMakePopButton(MUII_PopFile);
    open(NewObject(GroupClass(), nullptr, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, check, MUIA_Group_Child,
                   file));
    QWidget *w = muiWidget(check);
    // Square and sized from the font.
    const QSize picture = muiAreaContent(check)->size();
    EXPECT_EQ(picture.width(), picture.height());
    EXPECT_EQ(picture.height(), muiAreaContent(check)->fontMetrics().height());
    // A picture of the unticked state, taken before the click. Comparing against it proves that
    // the tick is drawn, which the attribute alone would not show.
    const QImage off = w->grab().toImage();

    muitest::click(top(), w);
    EXPECT_EQ(xget(check, MUIA_Selected), static_cast<IPTR>(TRUE));
    EXPECT_NE(w->grab().toImage(), off) << "the tick shows";
    key(w, Qt::Key_Space, " ");
    EXPECT_EQ(xget(check, MUIA_Selected), static_cast<IPTR>(FALSE));
    // One piece of news for each change, the click first and then the space bar.
    EXPECT_EQ(heard.values, values({TRUE, FALSE}));

    SetAttrs(check, MUIA_Disabled, TRUE);
    muitest::click(top(), w);
    key(w, Qt::Key_Space, " ");
    EXPECT_EQ(xget(check, MUIA_Selected), static_cast<IPTR>(FALSE));
    EXPECT_EQ(xget(file, MUIA_Image_Spec), static_cast<IPTR>(MUII_PopFile));
}

// ---- Popstring and Popasl ----

// Answers file requests with a fixed path (none: cancel) and notes what it saw.
struct PopResponder : Responder {
    std::vector<ResponderQuestion> asked;
    // Taken from inside the request, the only moment when the attribute should be set. Once the
    // method has returned it is back to 0.
    std::vector<IPTR> activeWhileAsked;
    // May stay null, as in the tests that do not care about the active state. It is then not
    // asked.
    Object *pop = nullptr;
    std::string path;
    ResponderAnswer respond(const ResponderQuestion &q, const ShowDialog &) override
    {
        asked.push_back(q);
        if (pop)
            activeWhileAsked.push_back(xget(pop, MUIA_Popasl_Active));
        // The answer is given at once and the dialog callback is ignored, so no requester appears
        // and no test waits for a user. An empty path stands for the user cancelling.
        ResponderAnswer a;
        if (!path.empty())
            a.paths = {path};
        a.cancelled = path.empty();
        return a;
    }
};

class PopaslTest : public GadgetTest
{
  protected:
    void SetUp() override
    {
        // The process number keeps test runs at the same time apart. The folder is emptied first,
        // in case an earlier process with the same number left one behind.
        folder = fs::temp_directory_path() / ("quillax-popasl-" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder / "sub");
        setResponder(responder);
    }
    void TearDown() override
    {
        // The responder is set for the whole process, so it is taken out again before anything
        // else, and later tests do not get its answers.
        setResponder(nullptr);
        fs::remove_all(folder);
        GadgetTest::TearDown();
    }
    Object *newPopasl(const char *text, bool drawersOnly)
    {
        // Kept so that contents() can read the text, but the string belongs to the gadget made
        // below. The pointer is good only while that gadget lives, and the next call replaces it.
        string = newStringObj(text);
        return NewObject(PopaslClass(), nullptr, MUIA_Popstring_String, string, MUIA_Popstring_Button,
                         muiMakePopButton(drawersOnly ? MUII_PopDrawer : MUII_PopFile), ASLFR_TitleText,
                         "Choose", ASLFR_DrawersOnly, drawersOnly ? TRUE : FALSE, ASLFR_RejectIcons, TRUE);
    }
    std::string contents() const
    {
        return reinterpret_cast<const char *>(xget(string, MUIA_String_Contents));
    }

    fs::path folder;
    Object *string = nullptr;
    std::shared_ptr<PopResponder> responder = std::make_shared<PopResponder>();
};

TEST_F(PopaslTest, AChoiceGoesIntoTheStringThroughItsOwnSet)
{
    struct Case {
        const char *what;
        bool drawersOnly;
        std::string answer; // relative to the test folder; empty: cancel
        std::string written;
    };
    const std::string r = folder.string();
    const Case cases[] = {
        {"a file", false, "sub/x.txt", r + "/sub/x.txt"},
        {"a drawer when drawers only", true, "sub", r + "/sub"},
        {"cancel leaves the text", false, "", "start"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Object *pop = newPopasl("start", c.drawersOnly);
        ASSERT_NE(pop, nullptr);
        open(pop);
        responder->pop = pop;
        responder->path = c.answer.empty() ? "" : (folder / c.answer).string();
        // One responder serves all rounds, so its notes are cleared for each. The questions pile
        // up instead, which is why the title is read from the last one.
        responder->activeWhileAsked.clear();
        // Made after the string has its starting text, so it counts only what the requester does:
        // one set for a choice, none for a cancel.
        NotifyRecorder text(string, MUIA_String_Contents);
        NotifyRecorder active(pop, MUIA_Popasl_Active);
        EXPECT_EQ(DoMethod(pop, MUIM_Popstring_Open), c.answer.empty() ? 0u : static_cast<IPTR>(TRUE));
        EXPECT_EQ(contents(), c.written);
        EXPECT_EQ(text.values.size(), c.answer.empty() ? 0u : 1u);
        EXPECT_EQ(responder->activeWhileAsked, (std::vector<IPTR>{TRUE}));
        // The attribute goes up and comes down again on a cancel too, so a listener is not left
        // believing that the requester is open.
        EXPECT_EQ(active.values, (std::vector<IPTR>{TRUE, FALSE}));
        EXPECT_EQ(xget(pop, MUIA_Popasl_Active), 0u);
        EXPECT_EQ(responder->asked.back().title, "Choose");
        DisposeObject(win);
        win = nullptr;
    }
}

TEST_F(PopaslTest, TheRequesterStartsFromTheStringsText)
{
    struct Case {
        const char *text;
        bool drawersOnly;
        const char *drawer;
    };
    // For files the last part is cut off, and what remains must still name a place: Work: keeps
    // its colon and /c.txt gives the root, not an empty text. A bare name has no drawer and gives
    // an empty one. With drawers only, the whole text is the drawer.
    const Case cases[] = {
        {"/a/b/c.txt", false, "/a/b"}, {"Work:c.txt", false, "Work:"}, {"/c.txt", false, "/"},
        {"c.txt", false, ""},          {"/a/b", true, "/a/b"},         {"", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Object *pop = newPopasl(c.text, c.drawersOnly);
        // The responder has no path here and cancels, so only the question it was asked matters.
        // The gadget opens its requester without being in a window.
        DoMethod(pop, MUIM_Popstring_Open);
        EXPECT_EQ(responder->asked.back().text, c.drawer);
        DisposeObject(pop);
    }
}

TEST_F(PopaslTest, TheButtonOpensAndDisablingGreysBoth)
{
    Object *pop = newPopasl("", false);
    open(pop);
    responder->path = (folder / "sub").string();
    // The helper does not keep the button, so it is fetched from the gadget itself. The next line
    // makes sure that the string it reports is the one that was handed in.
    Object *button = reinterpret_cast<Object *>(xget(pop, MUIA_Popstring_Button));
    ASSERT_EQ(reinterpret_cast<Object *>(xget(pop, MUIA_Popstring_String)), string);
    muitest::click(top(), muiWidget(button));
    EXPECT_EQ(responder->asked.size(), 1u);
    EXPECT_EQ(contents(), (folder / "sub").string());

    SetAttrs(pop, MUIA_Disabled, TRUE);
    EXPECT_FALSE(contentOf<QLineEdit>(string)->isEnabled());
    EXPECT_FALSE(muiWidget(button)->isEnabled());
    muitest::click(top(), muiWidget(button));
    // Still one: the click on the greyed button did not put a second question.
    EXPECT_EQ(responder->asked.size(), 1u);
    // Active is the requester's to tell.
    SetAttrs(pop, MUIA_Popasl_Active, TRUE);
    EXPECT_EQ(xget(pop, MUIA_Popasl_Active), 0u);
}

TEST_F(GadgetTest, PopstringWithoutItsButtonFailsAndFreesTheString)
{
    // The test keeps no pointer to the string, so once the class has refused, only the class can
    // dispose it. A caller has given its objects away even when it gets null back.
    EXPECT_EQ(NewObject(PopstringClass(), nullptr, MUIA_Popstring_String, newStringObj("x")), nullptr);
    Object *plain = NewObject(PopstringClass(), nullptr, MUIA_Popstring_String, newStringObj("x"),
                              MUIA_Popstring_Button, muiMakePopButton(MUII_PopFile));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(DoMethod(plain, MUIM_Popstring_Open), 0u) << "no chooser of its own";
    DisposeObject(plain);
}

} // namespace
