// The button bar: buttons made from records, the bar's methods, clicks, view modes,
// subclasses and pictures, on real (offscreen) windows.
#include "datatypes/picture.h"
#include "exec/exec.h"
#include "mcc/mcc.h"
#include "mcc/thebar.h"
#include "mui/group.h"
#include "mui/mui_test_support.h"
#include "mui/muimaster.h"
#include "mui/window.h"
#include "support/testwindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using Recorder = muitest::NotifyRecorder;

namespace
{

// The marker sits in a record's first field, the same one rec() fills with the picture index, so
// it is widened to that field's type here.
constexpr IPTR endMark = static_cast<IPTR>(MUIV_TheBar_End);

// The parameters follow how often the tests need them, not the record's layout: help and exclude
// come last here, but help is stored before the flags and exclude before the class. The final 0 is
// the object field, which the bar fills in when it makes the button, so the arrays passed to it
// can't be const. A negative image such as -2 is widened with its sign.
MUIS_TheBar_Button rec(LONG image, LONG id, const char *text = nullptr, ULONG flags = 0, IClass *cl = nullptr,
                       const char *help = nullptr, ULONG exclude = 0)
{
    return {static_cast<IPTR>(image),
            static_cast<IPTR>(id),
            toIPTR(text),
            toIPTR(help),
            flags,
            exclude,
            toIPTR(cl),
            0};
}

// Closes a record array. The bar gets a bare pointer without a count, so an array lacking this
// record has no end to stop at.
MUIS_TheBar_Button endRecord()
{
    return {endMark, 0, 0, 0, 0, 0, 0, 0};
}

// Looks a button up by its ID, not by its picture index or position. The result is null when no
// button on the bar has that ID.
Object *button(Object *bar, LONG id)
{
    return reinterpret_cast<Object *>(DoMethod(bar, MUIM_TheBar_GetObject, id));
}

// The children in their present order, copied into a vector. A list taken before a change can
// therefore be compared with one taken after it.
std::vector<Object *> members(Object *bar)
{
    return muiMembers(bar);
}

// Without the environment variable the path is relative, "tests/mcc/data", and so depends on the
// directory the tests are started from.
std::string dataDrawer()
{
    const char *d = std::getenv("QUILLAX_TEST_DATA");
    return std::string(d ? d : "tests") + "/mcc/data";
}

// The usual order in a test is records, makeBar(), recorders, then open() if sizes, clicks or
// painting matter. Many tests skip open(), as attributes and pictures can be read without a
// window.
class BarTest : public muitest::WindowFixture
{
  protected:
    // GoogleTest calls this once, before the first test of the suite. MUI_NewObject() and
    // MUI_CreateCustomClass() are given these class names further down.
    static void SetUpTestSuite()
    {
        // The class libraries as the system offers them, for making objects by name.
        AddLibraryEntry(MUIC_TheBar, 26, 5);
        AddLibraryEntry(MUIC_TheButton, 26, 5);
    }
    // The extra arguments are tag and value pairs placed after the button records. The pointer in
    // bar is overwritten without disposing of an earlier bar, so a test that makes a second one
    // must dispose of the first itself.
    template <class... A> Object *makeBar(MUIS_TheBar_Button *records, A... more)
    {
        bar = NewObject(TheBarClass(), nullptr, MUIA_TheBar_Buttons, records, more...);
        return bar;
    }
    // Needs bar to be set already. The width matters to tests that compare button sizes, hence the
    // parameters.
    void open(int w = 500, int h = 120) { openWindow(bar, "Bar", w, h); }
    // Another name for the fixture's root, not a second pointer: assigning one changes the other.
    // A test that disposes of its bar early sets this to null so that no stale pointer stays in
    // the fixture.
    Object *&bar = root;
};

// ---- made from records ----

TEST_F(BarTest, OneButtonPerRecordInOrderNamedByItsID)
{
    // The spacer is a record like the others, with its own ID, so four children are expected and
    // not three. The end record adds none.
    MUIS_TheBar_Button records[] = {
        rec(4, 4, "New", 0, nullptr, "Opens a new register."),
        rec(5, 5, "Open", MUIV_TheBar_ButtonFlag_Toggle | MUIV_TheBar_ButtonFlag_Selected),
        rec(MUIV_TheBar_ImageSpacer, 510),
        rec(9, 9, "Save", MUIV_TheBar_ButtonFlag_Disabled),
        endRecord(),
    };
    ASSERT_NE(makeBar(records, MUIA_TheBar_MinVer, 21), nullptr);
    const std::vector<Object *> m = members(bar);
    ASSERT_EQ(m.size(), 4u);
    const LONG ids[] = {4, 5, 510, 9};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(ids[i]);
        EXPECT_EQ(button(bar, ids[i]), m[i]);
        EXPECT_EQ(reinterpret_cast<Object *>(records[i].object), m[i]) << "written back into the record";
        EXPECT_EQ(static_cast<LONG>(xget(m[i], MUIA_TheButton_ID)), ids[i]);
        EXPECT_EQ(OCLASS(m[i]), TheButtonClass());
        EXPECT_EQ(reinterpret_cast<Object *>(xget(m[i], MUIA_TheButton_TheBar)), bar);
    }
    // Looking up an ID that is not on the bar gives null and not some neighbouring button.
    EXPECT_EQ(button(bar, 77), nullptr);

    EXPECT_STREQ(reinterpret_cast<const char *>(xget(m[0], MUIA_TheButton_Label)), "New");
    EXPECT_STREQ(reinterpret_cast<const char *>(xget(m[0], MUIA_ShortHelp)), "Opens a new register.");
    EXPECT_TRUE(xget(m[1], MUIA_TheButton_Toggle));
    EXPECT_TRUE(xget(m[1], MUIA_Selected));
    EXPECT_TRUE(xget(m[2], MUIA_TheButton_Spacer));
    EXPECT_FALSE(xget(m[0], MUIA_TheButton_Spacer));
    EXPECT_TRUE(xget(m[3], MUIA_Disabled));
    EXPECT_FALSE(xget(m[0], MUIA_Disabled));

    // A bar asking for a newer class than this one is not made.
    MUIS_TheBar_Button none[] = {endRecord()};
    EXPECT_EQ(NewObject(TheBarClass(), nullptr, MUIA_TheBar_Buttons, none, MUIA_TheBar_MinVer, 27), nullptr);
    // Made by class name instead of class pointer, which goes through the entries added in
    // SetUpTestSuite(). It is kept out of bar, so the test disposes of it itself.
    Object *byName = MUI_NewObject(MUIC_TheBar, MUIA_TheBar_Buttons, none, MUIA_TheBar_MinVer, 21);
    ASSERT_NE(byName, nullptr);
    EXPECT_TRUE(members(byName).empty());
    DisposeObject(byName);
}

TEST_F(BarTest, AddRemoveAndSortChangeTheButtonsOnly)
{
    MUIS_TheBar_Button records[] = {rec(4, 4, "New"), rec(5, 5, "Open"), rec(MUIV_TheBar_ImageSpacer, 510),
                                    rec(9, 9, "Save"), endRecord()};
    makeBar(records);
    open();
    // Taken in record order: index 0 is ID 4, 1 is ID 5, 2 is the spacer 510 and 3 is ID 9. The
    // later expectations are written in terms of these indexes.
    const std::vector<Object *> before = members(bar);

    // The window is open by now, so this button joins a live layout. The object field of the
    // record starts as 0 and holds the new button after the call.
    MUIS_TheBar_Button quit = rec(20, 20, "Quit");
    EXPECT_TRUE(DoMethod(bar, MUIM_TheBar_AddButton, &quit));
    Object *q = reinterpret_cast<Object *>(quit.object);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(button(bar, 20), q);
    EXPECT_EQ(members(bar).back(), q);
    EXPECT_TRUE(muiIsSetup(q)) << "a button added to an open window is set up at once";

    // Counting live objects tells disposal apart from mere detachment: a button taken off the bar
    // but kept in memory would leave the count unchanged.
    const ULONG live = LiveObjectCount();
    EXPECT_TRUE(DoMethod(bar, MUIM_TheBar_Remove, 5));
    EXPECT_EQ(LiveObjectCount(), live - 1) << "the removed button is disposed of";
    EXPECT_EQ(button(bar, 5), nullptr);
    EXPECT_EQ(members(bar), (std::vector<Object *>{before[0], before[2], before[3], q}));
    // Removing the same ID a second time reports failure and leaves the other four members in
    // place.
    EXPECT_FALSE(DoMethod(bar, MUIM_TheBar_Remove, 5));
    EXPECT_EQ(members(bar).size(), 4u);

    // The listed IDs first, in that order; an ID not on the bar is passed over.
    DoMethod(bar, MUIM_TheBar_Sort, 20, 9, 77, -1);
    // Before the call the order was 4, 510, 9, 20. The listed 20 and 9 move to the front, and the
    // unlisted 4 and 510 follow in the order they already had.
    EXPECT_EQ(members(bar), (std::vector<Object *>{q, before[3], before[0], before[2]}));
    // The layout follows the order.
    EXPECT_LT(xget(q, MUIA_Left), xget(before[0], MUIA_Left));
}

TEST_F(BarTest, SetAttrGhostsAndSelectsAndItsSilentVariantNotifiesNobody)
{
    MUIS_TheBar_Button records[] = {rec(34, 34, "Find", MUIV_TheBar_ButtonFlag_Toggle), endRecord()};
    makeBar(records);
    Object *find = button(bar, 34);
    // The recorders have to be attached before the first change, since they collect notifications
    // as they happen. Their lists keep growing through the test, so later checks compare sizes.
    Recorder selected(find, MUIA_Selected), disabled(find, MUIA_Disabled);

    EXPECT_TRUE(DoMethod(bar, MUIM_TheBar_SetAttr, 34, MUIV_TheBar_Attr_Disabled, TRUE));
    EXPECT_TRUE(xget(find, MUIA_Disabled));
    // The attribute and the Qt widget are separate states. This checks that ghosting reaches the
    // widget as well.
    EXPECT_FALSE(muiWidget(find)->isEnabled());
    EXPECT_TRUE(DoMethod(bar, MUIM_TheBar_SetAttr, 34, MUIV_TheBar_Attr_Disabled, FALSE));
    EXPECT_EQ(disabled.values, (std::vector<IPTR>{TRUE, FALSE}));

    DoMethod(bar, MUIM_TheBar_SetAttr, 34, MUIV_TheBar_Attr_Selected, TRUE);
    EXPECT_EQ(selected.values, (std::vector<IPTR>{TRUE}));
    // Both silent calls must change the attribute, as the reads show, yet leave the recorders at
    // the one and two values they held before.
    DoMethod(bar, MUIM_TheBar_NoNotifySetAttr, 34, MUIV_TheBar_Attr_Selected, FALSE);
    EXPECT_FALSE(xget(find, MUIA_Selected));
    DoMethod(bar, MUIM_TheBar_NoNotifySetAttr, 34, MUIV_TheBar_Attr_Disabled, TRUE);
    EXPECT_TRUE(xget(find, MUIA_Disabled));
    EXPECT_EQ(selected.values.size(), 1u);
    EXPECT_EQ(disabled.values.size(), 2u);

    // Any other attribute goes to the button as it is; an ID not on the bar changes nothing.
    DoMethod(bar, MUIM_TheBar_SetAttr, 34, MUIA_ShortHelp, "Find it");
    EXPECT_STREQ(reinterpret_cast<const char *>(xget(find, MUIA_ShortHelp)), "Find it");
    // Button 34 was ghosted silently just above, so its staying ghosted shows that the call for
    // the unknown ID 35 did not fall through to it.
    EXPECT_FALSE(DoMethod(bar, MUIM_TheBar_SetAttr, 35, MUIV_TheBar_Attr_Disabled, FALSE));
    EXPECT_TRUE(xget(find, MUIA_Disabled));
}

TEST_F(BarTest, SelectingAButtonDeselectsTheOnesItExcludes)
{
    const ULONG toggle = MUIV_TheBar_ButtonFlag_Toggle;
    // The last number is a bit mask of the buttons to deselect, bit n standing for button n. 14 is
    // binary 1110, which is buttons 1, 2 and 3; 13 leaves out bit 1, 11 leaves out bit 2 and 7
    // leaves out bit 3. Each button excludes the other three but not itself. IDs and positions
    // coincide here.
    MUIS_TheBar_Button records[] = {
        rec(0, 0, "GUI", toggle | MUIV_TheBar_ButtonFlag_Selected, nullptr, nullptr, 14),
        rec(1, 1, "Keys", toggle, nullptr, nullptr, 13),
        rec(2, 2, "Backup", toggle, nullptr, nullptr, 11),
        rec(3, 3, "Misc", toggle, nullptr, nullptr, 7),
        endRecord(),
    };
    makeBar(records);
    // Button 0 starts selected, so the single FALSE expected later can come only from being
    // excluded by button 2.
    Recorder first(button(bar, 0), MUIA_Selected);
    DoMethod(bar, MUIM_TheBar_SetAttr, 2, MUIV_TheBar_Attr_Selected, TRUE);
    const LONG want[] = {FALSE, FALSE, TRUE, FALSE};
    for (LONG id = 0; id < 4; ++id)
        EXPECT_EQ(static_cast<LONG>(xget(button(bar, id), MUIA_Selected)), want[id]) << id;
    EXPECT_EQ(first.values, (std::vector<IPTR>{FALSE}));
    // A silent selection deselects silently too.
    DoMethod(bar, MUIM_TheBar_NoNotifySetAttr, 0, MUIV_TheBar_Attr_Selected, TRUE);
    // Button 2 goes off although the call named button 0. The recorder on button 0 still holds one
    // value, so its own silent selection was not reported either.
    EXPECT_FALSE(xget(button(bar, 2), MUIA_Selected));
    EXPECT_EQ(first.values.size(), 1u);
}

// ---- clicks ----

TEST_F(BarTest, ClicksAsEachKindOfButtonReportsThem)
{
    MUIS_TheBar_Button records[] = {
        rec(1, 1, "Plain"),
        rec(2, 2, "Toggle", MUIV_TheBar_ButtonFlag_Toggle),
        rec(3, 3, "Immediate", MUIV_TheBar_ButtonFlag_Immediate),
        rec(4, 4, "NoClick", MUIV_TheBar_ButtonFlag_NoClick),
        rec(MUIV_TheBar_ImageSpacer, 500),
        endRecord(),
    };
    makeBar(records);
    // Attached before the window opens, so a stray notification during setup or layout would show
    // up as an extra value in the lists below.
    Recorder pressed(button(bar, 1), MUIA_Pressed);
    Recorder toggled(button(bar, 2), MUIA_Selected);
    Recorder immediate(button(bar, 3), MUIA_Selected);
    Recorder noClick(button(bar, 4), MUIA_Selected), noClickPress(button(bar, 4), MUIA_Pressed);
    Recorder spacerPress(button(bar, 500), MUIA_Pressed);
    open();

    muitest::click(top(), muiWidget(button(bar, 1)));
    EXPECT_EQ(pressed.values, (std::vector<IPTR>{TRUE, FALSE})) << "a press ends with Pressed FALSE";
    // A plain button has no lasting state: after the click it is not left selected.
    EXPECT_FALSE(xget(button(bar, 1), MUIA_Selected));

    muitest::click(top(), muiWidget(button(bar, 2)));
    EXPECT_EQ(toggled.values, (std::vector<IPTR>{TRUE})) << "one click, one selection change";
    // The second click on the same button turns it off again, adding FALSE to the earlier TRUE.
    muitest::click(top(), muiWidget(button(bar, 2)));
    EXPECT_EQ(toggled.values, (std::vector<IPTR>{TRUE, FALSE}));

    muitest::click(top(), muiWidget(button(bar, 3)));
    EXPECT_EQ(immediate.values, (std::vector<IPTR>{TRUE}));
    EXPECT_TRUE(xget(button(bar, 3), MUIA_Selected)) << "an immediate button stays selected";

    // The no-click button and the spacer get the same synthetic click as the others, so their
    // empty lists mean that the button itself ignored it.
    muitest::click(top(), muiWidget(button(bar, 4)));
    muitest::click(top(), muiWidget(button(bar, 500)));
    EXPECT_TRUE(noClick.values.empty());
    EXPECT_TRUE(noClickPress.values.empty());
    EXPECT_TRUE(spacerPress.values.empty());

    // A ghosted button takes no clicks.
    DoMethod(bar, MUIM_TheBar_SetAttr, 1, MUIV_TheBar_Attr_Disabled, TRUE);
    muitest::click(top(), muiWidget(button(bar, 1)));
    // The two values are the TRUE and FALSE of the first click; a click that got through would
    // have made it four.
    EXPECT_EQ(pressed.values.size(), 2u);
}

// As a desktop's tool bar: a button lies flat on the bar until the pointer is over it, and
// one that is on shows so at any time.
TEST_F(BarTest, ButtonsLieFlatUntilThePointerIsOverThem)
{
    MUIS_TheBar_Button records[] = {
        rec(1, 1, "Plain"),
        rec(2, 2, "On", MUIV_TheBar_ButtonFlag_Toggle | MUIV_TheBar_ButtonFlag_Selected),
        endRecord(),
    };
    makeBar(records);
    open();
    // Whether every pixel of the button's edge is the bar's own background.
    auto flat = [](QWidget *w) {
        // grab() renders the widget at the time of the call, so a changed hover state is seen
        // without waiting for a paint event.
        const QImage img = w->grab().toImage();
        const QRgb back = w->palette().color(QPalette::Window).rgb();
        // The edge is taken two pixels deep: rows 0, 1 and the last two, then the same for
        // columns. The label in the middle is left out, since it differs from the background in
        // any state.
        for (int x = 0; x < img.width(); ++x)
            for (int y : {0, 1, img.height() - 2, img.height() - 1})
                if (img.pixel(x, y) != back)
                    return false;
        for (int y = 0; y < img.height(); ++y)
            for (int x : {0, 1, img.width() - 2, img.width() - 1})
                if (img.pixel(x, y) != back)
                    return false;
        return true;
    };
    QWidget *plain = muiWidget(button(bar, 1));
    ASSERT_NE(plain, nullptr);
    // At four pixels or less the two-pixel edges would cover the whole width and the label would
    // count as frame.
    ASSERT_GT(plain->width(), 4);
    EXPECT_TRUE(flat(plain)) << "no frame while the pointer is elsewhere";
    // The events are sent straight to the widget, so the result does not depend on where the real
    // pointer is. The three points are the local, window and global positions.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), plain->mapToGlobal(QPointF(2, 2)));
    QCoreApplication::sendEvent(plain, &enter);
    EXPECT_FALSE(flat(plain)) << "raised under the pointer";
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(plain, &leave);
    EXPECT_TRUE(flat(plain));
    // This button was sent no enter event, so what it shows at its edge comes from being selected
    // alone.
    EXPECT_FALSE(flat(muiWidget(button(bar, 2)))) << "a button that is on shows it";
}

// ---- view mode ----

TEST_F(BarTest, ViewModeChangesKeepTheButtonsAndWhatIsInstalledOnThem)
{
    // Picture indexes and IDs differ on purpose: ID 1 shows cell 0. Index 7 lies beyond the three
    // cells of the strip, which gives ID 3 a label but no picture.
    MUIS_TheBar_Button records[] = {rec(0, 1, "A rather long label"), rec(1, 2, "Second"),
                                    rec(7, 3, "No picture"), endRecord()};
    // Held in a variable because the tag list carries only the c_str() pointer, which must stay
    // valid while the bar uses it.
    const std::string drawer = dataDrawer();
    makeBar(records, MUIA_TheBar_PicsDrawer, drawer.c_str(), MUIA_TheBar_Strip, "strip.png",
            MUIA_TheBar_StripCols, 3, MUIA_TheBar_ViewMode, MUIV_TheBar_ViewMode_Images);
    Object *first = button(bar, 1);
    // Installed before any mode change. If a change replaced the button objects, this recorder
    // would hang on an old one and the clicks below would go unseen.
    Recorder pressed(first, MUIA_Pressed);
    open(800);
    // The same pointers in the same order are expected after the switch, which rules out buttons
    // being disposed of and made again.
    const std::vector<Object *> before = members(bar);

    // Read through the attributes each time, so that a size taken straight after SetAttrs() shows
    // whether the layout has already been redone.
    auto width = [](Object *o) { return static_cast<LONG>(xget(o, MUIA_Width)); };
    auto height = [](Object *o) { return static_cast<LONG>(xget(o, MUIA_Height)); };
    const LONG imageOnlyW = width(first), imageOnlyH = height(first);
    EXPECT_LT(imageOnlyW, 20) << "a 4 pixel picture in its frame";
    EXPECT_GT(width(button(bar, 3)), imageOnlyW) << "without a picture the label shows in every mode";

    SetAttrs(bar, MUIA_TheBar_ViewMode, MUIV_TheBar_ViewMode_Text);
    EXPECT_EQ(members(bar), before);
    EXPECT_EQ(button(bar, 1), first);
    // The mode set on the bar has to arrive at the button too, since the button holds its own view
    // mode attribute.
    EXPECT_EQ(static_cast<LONG>(xget(first, MUIA_TheButton_ViewMode)), MUIV_TheBar_ViewMode_Text);
    EXPECT_EQ(static_cast<LONG>(xget(bar, MUIA_TheBar_ViewMode)), MUIV_TheBar_ViewMode_Text);
    const LONG textW = width(first);
    EXPECT_GT(textW, imageOnlyW) << "laid out again at once";

    SetAttrs(bar, MUIA_TheBar_ViewMode, MUIV_TheBar_ViewMode_ImagesAndText);
    // With the label below the picture, the button needs at least the label's width and more than
    // the picture's height. A label beside the picture would not have to make it taller.
    EXPECT_GE(width(first), textW);
    EXPECT_GT(height(first), imageOnlyH) << "the label goes under the picture";

    muitest::click(top(), muiWidget(first));
    EXPECT_EQ(pressed.values, (std::vector<IPTR>{TRUE, FALSE}));

    // Borderless buttons lose their frame and keep working.
    const LONG framed = width(first);
    SetAttrs(bar, MUIA_TheBar_Borderless, TRUE);
    EXPECT_LT(width(first), framed);
    muitest::click(top(), muiWidget(first));
    // Two values from the earlier click and two from this one: the recorder outlived the border
    // change as well.
    EXPECT_EQ(pressed.values.size(), 4u);
}

// ---- subclasses ----

struct SubButtonData {
    // What OM_NEW found in its tag list, kept so that the test can tell which attributes were
    // present at creation and not set later.
    LONG idAtNew;
    Object *barAtNew;
    // OM_NEW does not set this, so the count rests on instance data starting out zeroed.
    int drops;
};
// A file-wide pointer because INST() needs the very class whose data is wanted; the test sets it
// before making its records.
IClass *subButtonClass = nullptr;

// Adds drag and drop to a bar button and records what it was created with. The methods it does not
// name go to the superclass, disposal among them.
IPTR subButtonDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        TagItem *list = reinterpret_cast<opSet *>(msg)->ops_AttrList;
        // For OM_NEW the incoming obj is not yet an instance, so it is replaced by what the
        // superclass returns. Instance data may be touched only after that, and only if the result
        // is not null.
        obj = DoSuperNew(cl, obj, list, MUIA_Draggable, TRUE, MUIA_Dropable, TRUE);
        if (obj) {
            // 600 is the fallback when the tag is absent. The test expects 11, so a bar that set
            // the ID only after creation would be caught.
            INST<SubButtonData>(cl, obj)->idAtNew =
                static_cast<LONG>(GetTagData(MUIA_TheButton_ID, 600, list));
            INST<SubButtonData>(cl, obj)->barAtNew =
                reinterpret_cast<Object *>(GetTagData(MUIA_TheButton_TheBar, 0, list));
        }
        return toIPTR(obj);
    }
    case MUIM_DragQuery:
        // Accepts without looking at what is dragged, so the test can use any object as the
        // source.
        return MUIV_DragQuery_Accept;
    case MUIM_DragDrop:
        ++INST<SubButtonData>(cl, obj)->drops;
        return 0;
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

// Counts AddButton calls that arrive at the subclass. It outlives a single test, so the test
// resets it before use.
int barAddCalls = 0;
// Counts and then forwards. Without the forward the bar would get no new button, and creation
// would fail too.
IPTR subBarDispatcher(IClass *cl, Object *obj, Msg msg)
{
    if (msg->MethodID == MUIM_TheBar_AddButton)
        ++barAddCalls;
    return DoSuperMethodA(cl, obj, msg);
}

TEST_F(BarTest, RecordsClassMakesItsButtonAndSubclassesTakePartInDrops)
{
    MUI_CustomClass *sub =
        MUI_CreateCustomClass(nullptr, MUIC_TheButton, nullptr, sizeof(SubButtonData), subButtonDispatcher);
    MUI_CustomClass *subBar = MUI_CreateCustomClass(nullptr, MUIC_TheBar, nullptr, 0, subBarDispatcher);
    ASSERT_NE(sub, nullptr);
    ASSERT_NE(subBar, nullptr);
    subButtonClass = sub->mcc_Class;
    {
        MUIS_TheBar_Button records[] = {rec(1, 11, "Mine", 0, subButtonClass), rec(2, 12, "Plain"),
                                        rec(MUIV_TheBar_ImageSpacer, 501, nullptr, 0, subButtonClass),
                                        endRecord()};
        barAddCalls = 0;
        // Built directly instead of with makeBar(), which uses TheBarClass(). Storing it in bar
        // still lets open() find it.
        bar = NewObject(subBar->mcc_Class, nullptr, MUIA_TheBar_Buttons, records);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(barAddCalls, 0) << "creation does not go through a subclass's AddButton";
        Object *mine = button(bar, 11), *plain = button(bar, 12), *sep = button(bar, 501);
        EXPECT_EQ(OCLASS(mine), subButtonClass);
        EXPECT_EQ(OCLASS(plain), TheButtonClass());
        EXPECT_EQ(OCLASS(sep), subButtonClass) << "separators are made with the record's class too";
        EXPECT_TRUE(xget(sep, MUIA_TheButton_Spacer));
        // 11 and not the fallback 600: the ID was already in the creation tags. The next check
        // shows the same for the pointer to the bar, which a subclass may need while it is being
        // made.
        EXPECT_EQ(INST<SubButtonData>(subButtonClass, mine)->idAtNew, 11);
        EXPECT_EQ(INST<SubButtonData>(subButtonClass, mine)->barAtNew, bar);

        // Sent through the object's own class, so this call does pass the subclass's dispatcher,
        // unlike the buttons made during creation.
        MUIS_TheBar_Button more = rec(3, 13, "More", 0, subButtonClass);
        DoMethod(bar, MUIM_TheBar_AddButton, &more);
        EXPECT_EQ(barAddCalls, 1);
        EXPECT_EQ(OCLASS(button(bar, 13)), subButtonClass);
        open();

        // A plain bar button takes no drops; the subclass's does and hears of them.
        EXPECT_FALSE(muiWidget(plain)->acceptDrops());
        QWidget *tw = muiWidget(mine);
        ASSERT_TRUE(tw->acceptDrops());
        // Has to outlive both events below, which hold only a pointer to it.
        QMimeData mime;
        muitest::setObjectDrag(mime, plain);
        // The plain button serves as the dragged object. Qt's usual order is followed, enter
        // before drop, by sending both events to the widget directly.
        QDragEnterEvent enter(QPoint(2, 2), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tw, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(3, 3), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tw, &drop);
        EXPECT_EQ(INST<SubButtonData>(subButtonClass, mine)->drops, 1);

        // Disposing of the window takes the bar and its buttons with it. Both pointers are cleared
        // so that nothing is disposed of twice when the fixture ends.
        DisposeObject(win);
        win = nullptr;
        bar = nullptr;
    }
    // Widgets released with deleteLater() stay until their deferred delete event is handled. It is
    // forced here, before the classes go away.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A custom class can be deleted only when no objects of it are left, so a TRUE here also shows
    // that the buttons and the bar are really gone.
    EXPECT_TRUE(MUI_DeleteCustomClass(subBar));
    EXPECT_TRUE(MUI_DeleteCustomClass(sub));
}

// ---- pictures ----

ULONG pixel(const TheButtonPicture &p, int x, int y)
{
    // Pixels are stored row by row without padding, so in a picture 4 wide, x 1 and y 2 is element
    // 9.
    return p.argb[static_cast<std::size_t>(y * p.width + x)];
}

// Every pixel of the picture is that colour.
::testing::AssertionResult allOf(const TheButtonPicture &p, ULONG argb)
{
    // An empty picture has no pixels to contradict the colour, so the loop alone would report
    // success for it.
    if (p.width == 0)
        return ::testing::AssertionFailure() << "no picture";
    for (ULONG v : p.argb)
        if (v != argb)
            return ::testing::AssertionFailure() << std::hex << "pixel " << v << ", wanted " << argb;
    return ::testing::AssertionSuccess();
}

// "No picture" is a successful answer with width 0, which is why callers check the width and not
// this function's result.
TheButtonPicture pictureOf(Object *b, LONG which)
{
    TheButtonPicture p;
    EXPECT_TRUE(theButtonPicture(b, which, &p));
    return p;
}

TEST_F(BarTest, StripsAreCutIntoCellsAndGhostedWithoutAGhostStrip)
{
    const std::string drawer = dataDrawer();
    // The strip has cells 0 to 2. Index 3 is the first one past the end and -2 is before the
    // start; both buttons must still be made.
    MUIS_TheBar_Button records[] = {rec(0, 0),  rec(1, 1),  rec(2, 2),
                                    rec(3, 3),  rec(-2, 4), rec(MUIV_TheBar_ImageSpacer, 500),
                                    endRecord()};
    // With all three strips: each cell from its own strip.
    makeBar(records, MUIA_TheBar_PicsDrawer, drawer.c_str(), MUIA_TheBar_Strip, "strip.png",
            MUIA_TheBar_SelStrip, "strip_s.png", MUIA_TheBar_DisStrip, "strip_g.png", MUIA_TheBar_StripCols,
            3, MUIA_TheBar_SpacerIndex, 1);
    ASSERT_NE(bar, nullptr);
    struct Cell {
        LONG id;
        ULONG normal, selected, ghosted;
    };
    // One colour for each cell and state, so a cell cut from the wrong place or the wrong strip
    // shows as a wrong colour.
    const Cell cells[] = {{0, 0xFFFF0000, 0xFFFFFF00, 0xFF404040},
                          {1, 0xFF00FF00, 0xFF00FFFF, 0xFF808080},
                          {2, 0xFF0000FF, 0xFFFF00FF, 0xFFC0C0C0},
                          {500, 0xFF00FF00, 0xFF00FFFF, 0xFF808080}}; // the spacer shows cell 1
    for (const Cell &c : cells) {
        SCOPED_TRACE(c.id);
        const TheButtonPicture n = pictureOf(button(bar, c.id), TheButton_Normal);
        EXPECT_EQ(n.width, 4);
        EXPECT_EQ(n.height, 4);
        EXPECT_TRUE(allOf(n, c.normal));
        EXPECT_TRUE(allOf(pictureOf(button(bar, c.id), TheButton_SelectedPic), c.selected));
        EXPECT_TRUE(allOf(pictureOf(button(bar, c.id), TheButton_Ghosted), c.ghosted));
    }
    // Indexes outside the strip get no picture.
    EXPECT_EQ(pictureOf(button(bar, 3), TheButton_Normal).width, 0);
    EXPECT_EQ(pictureOf(button(bar, 4), TheButton_Normal).width, 0);
    // Needed because makeBar() overwrites the pointer. The same records serve the second bar,
    // whose drawer name ends in a slash while the first one's did not.
    DisposeObject(bar);

    // Without a ghost strip: grey of the same lightness, half as opaque.
    makeBar(records, MUIA_TheBar_PicsDrawer, (drawer + "/").c_str(), MUIA_TheBar_Strip, "strip.png",
            MUIA_TheBar_StripCols, 3);
    for (LONG id = 0; id < 3; ++id) {
        SCOPED_TRACE(id);
        const TheButtonPicture n = pictureOf(button(bar, id), TheButton_Normal);
        const TheButtonPicture g = pictureOf(button(bar, id), TheButton_Ghosted);
        ASSERT_EQ(g.width, 4);
        const ULONG c = pixel(n, 0, 0);
        // qGray() weighs the channels 11, 16 and 5 out of 32. Pure red gives 255 * 11 / 32 = 87,
        // or 0x57, so 0x7F575757 is expected for cell 0. The alpha 0x7F is 255 halved and rounded
        // down.
        const ULONG grey = static_cast<ULONG>(qGray(static_cast<QRgb>(c)));
        EXPECT_TRUE(allOf(g, 0x7F000000 | grey << 16 | grey << 8 | grey));
        // A missing selected strip is not made up for: unlike the ghosted picture, nothing is
        // derived from the normal one.
        EXPECT_EQ(pictureOf(button(bar, id), TheButton_SelectedPic).width, 0);
    }
    EXPECT_EQ(pictureOf(button(bar, 500), TheButton_Normal).width, 0) << "no spacer index, no spacer picture";
}

// The program's own strips: 46 cells of 24x24, cut at the right places in every state.
TEST_F(BarTest, TheProgramsStripsShowEachButtonsOwnCellInAllThreeStates)
{
    // Found as the program finds them: in its drawer's images/.
    const char *d = std::getenv("QUILLAX_TEST_DATA");
    const std::string progDir = std::string(d ? d : "tests") + "/..", images = progDir + "/images";
    ::setenv("QUILLAX_PROGDIR", progDir.c_str(), 1);
    // IDs and cells differ for two of them: the button with ID 900 shows cell 43, and the spacer
    // 510 shows the cell given by the spacer index, 0.
    MUIS_TheBar_Button records[] = {rec(4, 4), rec(MUIV_TheBar_ImageSpacer, 510), rec(45, 45),
                                    rec(43, 900, "Drop a button!", MUIV_TheBar_ButtonFlag_Disabled),
                                    endRecord()};
    // The environment variable is taken away right after this call, so PROGDIR: has to be resolved
    // while the bar is being made.
    makeBar(records, MUIA_TheBar_PicsDrawer, "PROGDIR:images", MUIA_TheBar_Strip, "strip.png",
            MUIA_TheBar_SelStrip, "strip_s.png", MUIA_TheBar_DisStrip, "strip_g.png", MUIA_TheBar_StripCols,
            46, MUIA_TheBar_SpacerIndex, 0);
    ::unsetenv("QUILLAX_PROGDIR");
    ASSERT_NE(bar, nullptr);
    const char *files[3] = {"strip.png", "strip_s.png", "strip_g.png"};
    const LONG states[3] = {TheButton_Normal, TheButton_SelectedPic, TheButton_Ghosted};
    // Pairs a button's ID with the strip cell it should show, as the two cannot be derived from
    // each other.
    struct Button {
        LONG id, cell;
    };
    for (const Button b : {Button{4, 4}, Button{510, 0}, Button{45, 45}, Button{900, 43}}) {
        for (int s = 0; s < 3; ++s) {
            SCOPED_TRACE(std::to_string(b.id) + " " + files[s]);
            // The reference is read with Qt directly and not through the bar's own loading.
            // Converting to ARGB32 gives plain, unmultiplied values that compare bit for bit with
            // the button's.
            const QImage strip = QImage(QString::fromStdString(images + "/" + files[s]))
                                     .convertToFormat(QImage::Format_ARGB32);
            // 46 cells of 24 pixels make 1104. A strip of another size would make the cell
            // positions below meaningless, so the test stops here.
            ASSERT_EQ(strip.size(), QSize(46 * 24, 24));
            const TheButtonPicture p = pictureOf(button(bar, b.id), states[s]);
            ASSERT_EQ(p.width, 24);
            ASSERT_EQ(p.height, 24);
            int drawn = 0, differing = 0;
            for (int y = 0; y < 24; ++y)
                for (int x = 0; x < 24; ++x) {
                    const ULONG v = pixel(p, x, y);
                    // Counts pixels that are clearly visible, with an alpha above 0x30. Two blank
                    // pictures would agree in every pixel, so equality alone is not enough.
                    drawn += (v >> 24) > 0x30;
                    // Cell n begins at column n * 24; for the button with ID 900 that is 43 * 24 =
                    // 1032.
                    differing += v != static_cast<ULONG>(strip.pixel(b.cell * 24 + x, y));
                }
            EXPECT_GT(drawn, 20) << "not blank";
            EXPECT_EQ(differing, 0) << "its own cell";
        }
    }
    // The states look different: a plate behind the selected one, the ghosted one grey and faint.
    const TheButtonPicture n = pictureOf(button(bar, 4), TheButton_Normal);
    const TheButtonPicture sel = pictureOf(button(bar, 4), TheButton_SelectedPic);
    const TheButtonPicture g = pictureOf(button(bar, 4), TheButton_Ghosted);
    // A point near the left edge at half height, outside the normal drawing but on the plate of
    // the selected one.
    EXPECT_EQ(pixel(n, 2, 12) >> 24, 0u);
    EXPECT_GT(pixel(sel, 2, 12) >> 24, 0x80u);
    for (ULONG v : g.argb) {
        EXPECT_LT(v >> 24, 0x80u);
        // Comparing red with blue serves as the test for grey; green is not looked at.
        EXPECT_EQ((v >> 16) & 0xFF, v & 0xFF);
    }
}

// A small ILBM: 4x3, two planes, colours black, red, green, blue; row 0 is 0 1 2 3, row 1 is
// 3 2 1 0, row 2 all 0. Stored or packed (literals, a repeat and a no-op), with or without a
// mask plane.
std::vector<unsigned char> ilbm(bool compressed, bool masked, bool truncate = false)
{
    // The first byte of each two-byte plane row: plane 0, plane 1, mask.
    const unsigned char rows[3][3] = {{0x50, 0x30, 0xE0}, {0xA0, 0xC0, 0x60}, {0x00, 0x00, 0xF0}};
    // A pixel is its plane 0 bit plus twice its plane 1 bit. Row 0 has 0101 and 0011, which reads
    // 0, 1, 2, 3; row 1 has 1010 and 1100, which reads 3, 2, 1, 0.
    std::vector<unsigned char> body;
    for (const auto &r : rows) {
        // The planes of a row follow one another, the mask last, before the next row begins.
        for (int p = 0; p < (masked ? 3 : 2); ++p) {
            // Four pixels need one byte, but plane rows are padded to 16 bits, so a zero follows.
            // Packed, 0xFF 0x00 repeats a zero twice; otherwise 0x00 introduces one literal byte,
            // 0x80 does nothing and a second literal supplies the zero. Both forms unpack to
            // exactly two bytes.
            if (!compressed)
                body.insert(body.end(), {r[p], 0});
            else if (r[p] == 0)
                body.insert(body.end(), {0xFF, 0x00});
            else
                body.insert(body.end(), {0x00, r[p], 0x80, 0x00, 0x00});
        }
    }
    // IFF lengths are stored with the highest byte first, whatever the machine's own order.
    auto be32 = [](std::vector<unsigned char> &v, ULONG x) {
        for (int s = 24; s >= 0; s -= 8)
            v.push_back(static_cast<unsigned char>(x >> s));
    };
    std::vector<unsigned char> chunks;
    // Width 4 and height 3 lead as two-byte values. Byte 8 is the number of planes, byte 9
    // announces the mask plane and byte 10 the packing; these last two must agree with how the
    // body was built above.
    const unsigned char bmhd[20] = {0,
                                    4,
                                    0,
                                    3,
                                    0,
                                    0,
                                    0,
                                    0,
                                    2,
                                    static_cast<unsigned char>(masked ? 1 : 0),
                                    static_cast<unsigned char>(compressed ? 1 : 0),
                                    0,
                                    0,
                                    0,
                                    10,
                                    11,
                                    0,
                                    4,
                                    0,
                                    2};
    const unsigned char cmap[12] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    // Appends one chunk: four letters, length, data. An odd chunk is padded to an even size, but
    // its length field still gives the unpadded number.
    auto add = [&](const char *id, const unsigned char *data, std::size_t n) {
        chunks.insert(chunks.end(), id, id + 4);
        be32(chunks, static_cast<ULONG>(n));
        chunks.insert(chunks.end(), data, data + n);
        if (n & 1)
            chunks.push_back(0);
    };
    add("BMHD", bmhd, sizeof bmhd);
    add("CMAP", cmap, sizeof cmap);
    add("BODY", body.data(), body.size());
    std::vector<unsigned char> file{'F', 'O', 'R', 'M'};
    // The length covers the four letters ILBM and the chunks, but not FORM or the length itself.
    // For the packed picture without mask that is 4 + 28 + 20 + 32 = 84.
    be32(file, static_cast<ULONG>(chunks.size() + 4));
    file.insert(file.end(), {'I', 'L', 'B', 'M'});
    file.insert(file.end(), chunks.begin(), chunks.end());
    // Cut only after the lengths are written, so they stay as for a whole file. The unpacked body
    // without mask claims 12 bytes and has 9.
    if (truncate)
        file.resize(file.size() - 3); // the BODY chunk claims more than is there
    return file;
}

// The stream is a temporary, so the file is flushed and closed when the statement ends and can be
// read at once.
void writeFile(const std::filesystem::path &p, const std::vector<unsigned char> &bytes)
{
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST_F(BarTest, NamedPicturesComeFromTheDrawerByExactNameThenPng)
{
    // The process ID keeps test runs that happen side by side out of each other's files.
    const auto dir = std::filesystem::temp_directory_path() / ("quillax-bar-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    writeFile(dir / "packed", ilbm(true, false));
    writeFile(dir / "masked", ilbm(false, true));
    writeFile(dir / "broken", ilbm(false, false, true));
    // There is no file called plain "next", so this picture can be found only by adding the
    // suffix.
    std::filesystem::copy_file(dataDrawer() + "/strip.png", dir / "next.png");
    std::filesystem::copy_file(dataDrawer() + "/strip_s.png", dir / "next_s.png");

    // Five names ended by a null pointer, so the button with picture index 5 has no name.
    // "missing" has a name but no file.
    const char *pics[] = {"packed", "masked", "broken", "next", "missing", nullptr};
    MUIS_TheBar_Button records[] = {rec(0, 0), rec(1, 1), rec(2, 2),  rec(3, 3),
                                    rec(4, 4), rec(5, 5), endRecord()};
    makeBar(records, MUIA_TheBar_PicsDrawer, dir.c_str(), MUIA_TheBar_Pics, pics);
    ASSERT_NE(bar, nullptr);

    const ULONG black = 0xFF000000, red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF;
    const ULONG want[3][4] = {
        {black, red, green, blue}, {blue, green, red, black}, {black, black, black, black}};
    // Both files hold the same pixels, one packed and one with a mask, so they share the table and
    // differ only where the mask clears.
    for (LONG id : {0, 1}) {
        SCOPED_TRACE(id);
        const TheButtonPicture p = pictureOf(button(bar, id), TheButton_Normal);
        ASSERT_EQ(p.width, 4);
        ASSERT_EQ(p.height, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                ULONG w = want[y][x];
                // The mask plane (row 0: 1 1 1 0, row 1: 0 1 1 0) clears what it leaves out.
                const bool clear = id == 1 && ((y == 0 && x == 3) || (y == 1 && (x == 0 || x == 3)));
                // Only the alpha goes; the colour stays underneath. The last pixel of row 0 turns
                // from 0xFF0000FF into 0x000000FF.
                if (clear)
                    w &= 0x00FFFFFF;
                EXPECT_EQ(pixel(p, x, y), w) << x << "," << y;
            }
    }
    EXPECT_EQ(pictureOf(button(bar, 2), TheButton_Normal).width, 0)
        << "a picture that does not fit is refused";
    const TheButtonPicture next = pictureOf(button(bar, 3), TheButton_Normal);
    // 12 is the width of the whole strip, three cells of 4: a picture given by name is not cut.
    EXPECT_EQ(next.width, 12) << "found as next.png";
    EXPECT_EQ(pixel(next, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(pixel(pictureOf(button(bar, 3), TheButton_SelectedPic), 0, 0), 0xFFFFFF00u) << "next_s";
    EXPECT_EQ(pictureOf(button(bar, 3), TheButton_Ghosted).width, 12) << "made from the normal one";
    EXPECT_EQ(pictureOf(button(bar, 4), TheButton_Normal).width, 0);
    EXPECT_EQ(pictureOf(button(bar, 5), TheButton_Normal).width, 0) << "beyond the names";

    DisposeObject(bar);
    bar = nullptr;
    std::filesystem::remove_all(dir);
}

TEST_F(BarTest, APictureThatIsNoPlainFileIsPassedOverWithoutWaitingOnIt)
{
    const auto dir = std::filesystem::temp_directory_path() / ("quillax-fifo-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // Bears exactly the name asked for, so it is the first candidate, ahead of the pipe.png beside
    // it.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    std::filesystem::copy_file(dataDrawer() + "/strip.png", dir / "pipe.png");

    // A reader stuck in the FIFO's open is let go by a writer; that a writer could open it at
    // all shows that somebody waited on it.
    std::atomic<bool> making{true}, waitedOn{false};
    // Runs beside the creation of the bar, because a reader blocked in open() would hold up this
    // thread for good. The helper turns such a hang into a failed expectation.
    std::thread releaser([&] {
        while (making) {
            // With O_NONBLOCK, opening a FIFO for writing fails at once unless a reader has it
            // open, so a valid descriptor is the proof that is looked for.
            const int fd = ::open((dir / "pipe").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                waitedOn = true;
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const char *pics[] = {"pipe", nullptr};
    MUIS_TheBar_Button records[] = {rec(0, 0), endRecord()};
    makeBar(records, MUIA_TheBar_PicsDrawer, dir.c_str(), MUIA_TheBar_Pics, pics);
    // The flag must be cleared before the join or the loop would not end. The join comes before
    // the ASSERT because that may leave the function, and destroying a thread still joinable ends
    // the program.
    making = false;
    releaser.join();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(waitedOn) << "the FIFO was opened";
    EXPECT_EQ(pictureOf(button(bar, 0), TheButton_Normal).width, 12) << "pipe.png was taken instead";

    DisposeObject(bar);
    bar = nullptr;
    std::filesystem::remove_all(dir);
}

} // namespace

// Bars made from the same strips (the tool-bar settings window makes one a button) share one
// decoded picture; a file replaced under the same name is decoded anew.
TEST(PictureFile, TheSameFileIsDecodedOnceAndAReplacedOneAgain)
{
    // A drawer of its own, since the strip is overwritten during the test and the shared test data
    // must stay as it is.
    const auto dir = std::filesystem::temp_directory_path() / ("quillax-pics-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path strip = dir / "strip.png";
    std::filesystem::copy_file(dataDrawer() + "/strip.png", strip);

    const QImage first = readPictureFile(strip.string());
    ASSERT_FALSE(first.isNull());
    const QImage again = readPictureFile(strip.string());
    // Images that share one set of pixels have the same cache key. Decoding the file twice would
    // give equal pixels under different keys.
    EXPECT_EQ(again.cacheKey(), first.cacheKey()) << "decoded once, shared";

    // The path stays the same and only the content changes, so a cache going by name alone would
    // hand back the first picture.
    std::filesystem::copy_file(dataDrawer() + "/strip_s.png", strip,
                               std::filesystem::copy_options::overwrite_existing);
    const QImage replaced = readPictureFile(strip.string());
    EXPECT_NE(replaced.cacheKey(), first.cacheKey());
    EXPECT_EQ(replaced.convertToFormat(QImage::Format_ARGB32).pixel(0, 0), 0xFFFFFF00u) << "the new picture";
    // A file that is not there yields a null image and not an older entry.
    EXPECT_TRUE(readPictureFile((dir / "missing.png").string()).isNull());
    std::filesystem::remove_all(dir);
}
