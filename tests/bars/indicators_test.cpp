// The indicators of the information bar: what each value shows, fields that hold any number
// and any translated label without overflowing, and their fixed widths.
#include "bars/counter.h"
#include "bars/infoEOL.h"
#include "bars/infoEncod.h"
#include "core/loc.h"
#include "locale/locale.h"
#include "mui/group.h"
#include "mui/text.h"
#include "support/objecttree.h"
#include "support/testwindow.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPalette>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using muitest::NotifyRecorder;

namespace
{

// The text objects of an indicator, left to right.
std::vector<Object *> texts(Object *indicator)
{
    // An indicator holds one inner group, and that group holds the texts. With any other structure
    // the list is empty, so the size checks in the tests fail before anything is indexed.
    const std::vector<Object *> outer = members(indicator);
    return outer.size() == 1 ? members(outer[0]) : std::vector<Object *>{};
}

// A text without contents gives "(null)", which makes a readable mismatch where building a string
// from a null pointer would not be valid.
std::string shown(Object *text)
{
    const auto *s = reinterpret_cast<const char *>(xget(text, MUIA_Text_Contents));
    return s ? s : "(null)";
}

// Makes the indicator classes for each test and takes everything down in dependency order:
// objects, window, classes, and then the catalog.
class IndicatorTest : public muitest::WindowFixture
{
  protected:
    void SetUp() override
    {
        counter = initCounterClass();
        eol = initInfoEOLClass();
        encoding = initInfoEncodClass();
        ASSERT_TRUE(counter && eol && encoding);
    }
    void TearDown() override
    {
        // Objects go before their classes, since a class that still has objects cannot be deleted.
        // Only those from make() are listed here; one placed in a window is disposed of with the
        // window and must not be in the list as well.
        for (Object *o : made)
            MUI_DisposeObject(o);
        WindowFixture::TearDown();
        for (MUI_CustomClass *mcc : {counter, eol, encoding})
            EXPECT_TRUE(MUI_DeleteCustomClass(mcc));
        if (cat) {
            CloseCatalog(cat);
            cat = nullptr;
        }
        if (!dir.empty())
            fs::remove_all(dir);
    }
    // For indicators that stay without a window. The tests that open one call NewObject
    // themselves, so that the object has a single owner.
    Object *make(MUI_CustomClass *mcc)
    {
        Object *o = NewObject(mcc->mcc_Class, nullptr, TAG_DONE, 0);
        if (o)
            made.push_back(o);
        return o;
    }
    // Installs a catalog with the given "number<TAB>text" lines as the program's.
    void useCatalog(const std::string &lines)
    {
        dir = fs::temp_directory_path() / ("quillax-indicators-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        std::ofstream(dir / "list.ct", std::ios::binary)
            << "## version $VER: Quillax.catalog 1.0 (01.01.2012)\n## language test\n"
            << lines;
        // The readable list is turned into a binary catalog by the project's own script, run with
        // the Python interpreter the build names.
        const std::string cmd = std::string(QX_PYTHON) + " " + QX_MKCATALOG + " " +
                                (dir / "list.ct").string() + " " + (dir / "Quillax.catalog").string();
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::ifstream in(dir / "Quillax.catalog", std::ios::binary);
        // The catalog is opened from memory. Its bytes sit in a member, so the buffer lasts until
        // after TearDown has closed the catalog.
        bytes.assign(std::istreambuf_iterator<char>(in), {});
        cat = OpenCatalogBuffer(reinterpret_cast<const UBYTE *>(bytes.data()),
                                static_cast<ULONG>(bytes.size()), "Quillax.catalog", "test");
        ASSERT_NE(cat, nullptr);
    }

    MUI_CustomClass *counter = nullptr, *eol = nullptr, *encoding = nullptr;
    std::vector<Object *> made;
    fs::path dir;
    std::string bytes;
};

struct ShownCase {
    IPTR attr;
    LONG value;
    std::string text;
};

TEST_F(IndicatorTest, EachValueShowsItsLabelAndNameInAFieldOfBlanks)
{
    // The objects are used for all the rows below, so each value is set over the one before it.
    Object *c = make(counter), *e = make(eol), *n = make(encoding);
    ASSERT_TRUE(c && e && n);
    // These checks come first because the later lines index the lists without looking.
    ASSERT_EQ(texts(c).size(), 2u);
    ASSERT_EQ(texts(e).size(), 1u);
    ASSERT_EQ(texts(n).size(), 1u);
    EXPECT_EQ(shown(texts(c)[0]), "R:-1     ") << "before any value";
    EXPECT_EQ(shown(texts(c)[1]), "C:-1     ");
    EXPECT_EQ(shown(texts(e)[0]), "EOL:???????");
    EXPECT_EQ(shown(texts(n)[0]), "ECD:???????????");

    // Lines and columns arrive zero-based and are shown one higher, padded to six places: 41 gives
    // "42" and four blanks. INT32_MAX shows as 2147483648, so the addition must not be done in 32
    // bits. An end-of-line value other than 1000 or 2000 shows as LF, even 2001, while an encoding
    // outside 1 to 8 shows eleven blanks.
    const std::vector<ShownCase> cases = {
        {MUIA_counter_Line, 0, "L:1     "},
        {MUIA_counter_Column, 0, "C:1     "},
        {MUIA_counter_Line, 41, "L:42    "},
        {MUIA_counter_Line, 999998, "L:999999"},
        // Past six digits the field grows: the whole number, never a cut one.
        {MUIA_counter_Line, 999999, "L:1000000"},
        {MUIA_counter_Column, 123456788, "C:123456789"},
        {MUIA_counter_Line, INT32_MAX, "L:2147483648"},
        {MUIA_counter_Line, -1, "L:0     "},
        {MUIA_infoEOL_EOL, 1000, "EOL:CR    "},
        {MUIA_infoEOL_EOL, 2000, "EOL:CR+LF "},
        {MUIA_infoEOL_EOL, 3000, "EOL:LF    "},
        {MUIA_infoEOL_EOL, 0, "EOL:LF    "},
        {MUIA_infoEOL_EOL, 2001, "EOL:LF    "},
        {MUIA_infoEncod_Encoding, 0, "ECD:           "},
        {MUIA_infoEncod_Encoding, 1, "ECD:UTF8 BOM   "},
        {MUIA_infoEncod_Encoding, 2, "ECD:UTF16LE    "},
        {MUIA_infoEncod_Encoding, 3, "ECD:UTF16BE    "},
        {MUIA_infoEncod_Encoding, 4, "ECD:UTF32LE    "},
        {MUIA_infoEncod_Encoding, 5, "ECD:UTF32BE    "},
        {MUIA_infoEncod_Encoding, 6, "ECD:UTF8       "},
        {MUIA_infoEncod_Encoding, 7, "ECD:ASCII EXT. "},
        {MUIA_infoEncod_Encoding, 8, "ECD:ASCII      "},
        {MUIA_infoEncod_Encoding, 9, "ECD:           "},
        {MUIA_infoEncod_Encoding, -1, "ECD:           "},
    };
    for (const ShownCase &s : cases) {
        // The attribute alone tells which object is set and which text must change; the counter
        // has two texts, the others one each.
        Object *text = s.attr == MUIA_counter_Line     ? texts(c)[0]
                       : s.attr == MUIA_counter_Column ? texts(c)[1]
                       : s.attr == MUIA_infoEOL_EOL    ? texts(e)[0]
                                                       : texts(n)[0];
        Object *indicator = s.attr == MUIA_infoEOL_EOL ? e : s.attr == MUIA_infoEncod_Encoding ? n : c;
        SetAttrs(indicator, s.attr, s.value);
        EXPECT_EQ(shown(text), s.text) << s.value;
    }
    // The line was set again after the last column, so this shows that the two fields do not
    // disturb each other.
    EXPECT_EQ(shown(texts(c)[1]), "C:123456789") << "the line left the column alone";
}

TEST_F(IndicatorTest, AnEqualValueIsShownAgain)
{
    Object *c = make(counter);
    ASSERT_NE(c, nullptr);
    // Listens to the inner text, not to the counter: two reports for two equal values mean that
    // the text is written each time, with no check for a change.
    NotifyRecorder heard(texts(c)[0], MUIA_Text_Contents);
    SetAttrs(c, MUIA_counter_Line, 7);
    SetAttrs(c, MUIA_counter_Line, 7);
    EXPECT_EQ(heard.values.size(), 2u);
}

// A translation longer than the field has room for: at most four characters of the label,
// cut between characters, and the value after it whole.
TEST_F(IndicatorTest, LongTranslatedLabelsAreCutNeverTheValue)
{
    // Installed before the indicators are made. The entries are, in order, the labels for line,
    // column, end of line and encoding; the third has a text code after three letters, just where
    // the cut falls.
    useCatalog("208\tZeile:\n"
               "209\t\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9:\n"
               "218\tAbc\\33bZeilenende:\n"
               "217\tKodierung:\n");
    Object *c = make(counter), *e = make(eol), *n = make(encoding);
    ASSERT_TRUE(c && e && n);
    SetAttrs(c, MUIA_counter_Line, 41, MUIA_counter_Column, 1234566);
    SetAttrs(e, MUIA_infoEOL_EOL, 2000);
    SetAttrs(n, MUIA_infoEncod_Encoding, 7);
    // "Zeile:" is cut to four characters, which leaves four of the field's eight for the number,
    // so 42 gets two blanks.
    EXPECT_EQ(shown(texts(c)[0]), "Zeil42  ");
    // Four characters here are eight bytes, so a cut by bytes would leave only two of them. The
    // seven digits follow whole, although they go past the field.
    EXPECT_EQ(shown(texts(c)[1]), "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
                                  "1234567")
        << "UTF-8 counts characters, so the field holds 8 of them";
    // The fourth character would be the start of the code, so the label ends after three. The
    // value gets the spare place: three and seven make the same ten as "EOL:" and its six.
    EXPECT_EQ(shown(texts(e)[0]), "AbcCR+LF  ") << "no half of a text code at the cut";
    EXPECT_EQ(shown(texts(n)[0]), "KodiASCII EXT. ");
}

TEST_F(IndicatorTest, WidthsAreFixedAtAShareAboveTheTextsMinimum)
{
    struct WidthCase {
        MUI_CustomClass *mcc;
        float percent;
    };
    // The counter gets a larger share than the other two indicators.
    for (const WidthCase w :
         {WidthCase{counter, 130.0f}, WidthCase{eol, 115.0f}, WidthCase{encoding, 115.0f}}) {
        Object *o = make(w.mcc);
        ASSERT_NE(o, nullptr);
        // The share is taken of the inner group's own minimum, so both sizes are read and
        // compared.
        Object *inner = members(o)[0];
        const MUI_MinMax own = muiMinMax(inner);
        const MUI_MinMax mm = muiMinMax(o);
        // Worked out in floating point and then cut, not rounded: a minimum of 50 gives 65 at 130
        // percent and 57, from 57.5, at 115. Minimum, default and maximum all get this number,
        // which is what fixes the width.
        const auto expected = static_cast<WORD>(static_cast<float>(own.MinWidth) / 100.0f * w.percent);
        // With a minimum of 0 the comparisons below would hold without proving anything.
        EXPECT_GT(own.MinWidth, 0);
        EXPECT_EQ(mm.MinWidth, expected) << w.percent;
        EXPECT_EQ(mm.DefWidth, expected);
        EXPECT_EQ(mm.MaxWidth, expected);
        EXPECT_EQ(mm.MinHeight, own.MinHeight) << "heights stay";
        EXPECT_EQ(mm.MaxHeight, own.MaxHeight);
    }
    // A number too long for the field widens it on screen at once, and a short one narrows
    // it again.
    Object *c = NewObject(counter->mcc_Class, nullptr, TAG_DONE, 0);
    // The window takes over this counter, which is why it was not made with make().
    ASSERT_NE(c, nullptr);
    openWindow(MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, c, MUIA_Group_Child,
                             MUI_NewObject(MUIC_Group)),
               "counter", 400, 40);
    SetAttrs(c, MUIA_counter_Line, 0);
    // The width with a short number, the measure for both the widening and the return.
    const auto standard = static_cast<LONG>(xget(c, MUIA_Width));
    SetAttrs(c, MUIA_counter_Line, 123456788);
    Object *line = texts(c)[0];
    EXPECT_GE(static_cast<LONG>(xget(line, MUIA_Width)), muiMinMax(line).MinWidth)
        << "the whole number shows";
    EXPECT_GT(static_cast<LONG>(xget(c, MUIA_Width)), standard);
    SetAttrs(c, MUIA_counter_Line, 5);
    EXPECT_EQ(static_cast<LONG>(xget(c, MUIA_Width)), standard);
}

// Digits are wider than the blanks that pad a short number: a field measured with blanks
// cut the last digit of "L:888888". Every text of up to the field's eight characters fits
// the room its field has on screen, in pixels.
TEST_F(IndicatorTest, EveryNumberOfTheFieldFitsItsRoomOnScreen)
{
    Object *c = NewObject(counter->mcc_Class, nullptr, TAG_DONE, 0);
    ASSERT_NE(c, nullptr);
    openWindow(MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, c, MUIA_Group_Child,
                             MUI_NewObject(MUIC_Group)),
               "counter", 600, 40);
    struct FitCase {
        IPTR attr;
        LONG value;
        const char *text;
    };
    // Both fields get a short number first, so the width taken below is the standard one.
    SetAttrs(c, MUIA_counter_Line, 0, MUIA_counter_Column, 0);
    // Lets the layout settle before sizes are read; the same is done after each change in the
    // loop.
    QCoreApplication::processEvents();
    const auto width = static_cast<LONG>(xget(c, MUIA_Width));
    // Pairs of a value and the visible text without its blanks. They include eight-character texts
    // of wide digits, such as "L:888888" from 888887, and short ones.
    for (const FitCase f :
         {FitCase{MUIA_counter_Line, 0, "L:1"}, FitCase{MUIA_counter_Column, 0, "C:1"},
          FitCase{MUIA_counter_Line, 888887, "L:888888"}, FitCase{MUIA_counter_Column, 123456, "C:123457"},
          FitCase{MUIA_counter_Line, 99998, "L:99999"}, FitCase{MUIA_counter_Column, 999998, "C:999999"}}) {
        SetAttrs(c, f.attr, f.value);
        QCoreApplication::processEvents();
        Object *text = texts(c)[f.attr == MUIA_counter_Line ? 0 : 1];
        QWidget *field = muiWidget(text);
        auto *label = field ? field->findChild<QLabel *>() : nullptr;
        ASSERT_NE(label, nullptr);
        // Measured with the label's own font, so the test does not depend on the fonts of the
        // machine.
        const int needed = QFontMetrics(label->font()).horizontalAdvance(QString::fromLatin1(f.text));
        EXPECT_GE(label->contentsRect().width(), needed) << f.text << " is cut";
        // A label wide enough could still be cut by its parent, so two more checks follow: the
        // label must lie inside its field, and the field inside the counter.
        const QRect inField = label->geometry();
        EXPECT_TRUE(QRect(QPoint(0, 0), field->size()).contains(inField)) << f.text;
        const QRect inCounter(field->mapTo(muiWidget(c), QPoint(0, 0)), field->size());
        EXPECT_TRUE(QRect(QPoint(0, 0), muiWidget(c)->size()).contains(inCounter)) << f.text;
        // Within the field's characters the counter keeps its width, whatever the digits.
        EXPECT_EQ(static_cast<LONG>(xget(c, MUIA_Width)), width) << f.text;
    }
}

// The indicators are displays, not entry fields: they lie on the window's own background.
TEST_F(IndicatorTest, FieldsLieOnTheWindowsBackground)
{
    Object *c = NewObject(counter->mcc_Class, nullptr, TAG_DONE, 0);
    ASSERT_NE(c, nullptr);
    openWindow(MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, c, MUIA_Group_Child,
                             MUI_NewObject(MUIC_Group)),
               "counter", 600, 40);
    // One digit leaves the right part of the field empty, so the pixel read there is background
    // and not text.
    SetAttrs(c, MUIA_counter_Line, 0);
    QCoreApplication::processEvents();
    QWidget *field = muiWidget(texts(c)[0]);
    ASSERT_NE(field, nullptr);
    const QImage img = field->grab().toImage();
    const QColor window = field->palette().color(QPalette::Window);
    // If the style used the same colour for windows and entry fields, the comparison at the end
    // could not tell them apart, so the test stops here.
    ASSERT_NE(window, field->palette().color(QPalette::Base)) << "the style tells the two apart";
    // Right of the short number, inside the frame: the field's own background.
    EXPECT_EQ(QColor(img.pixel(img.width() - 4, img.height() / 2)), window);
}

} // namespace
