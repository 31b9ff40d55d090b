// How the register tabs look on a real (offscreen) window: as wide as their names, the active
// one marked at a glance, and a close button that grows with the font.
#include "barsfixture.h"

#include "mcc/thebar.h"
#include "mui/area.h"
#include "mui/text.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPalette>

#include <vector>

using barstest::BarsFixture;

namespace
{

// Each test starts with an empty strip in a window of 600 by 50 and fills it with add. The lookup
// helpers depend on how a tab is built: its first member is the bar that holds the close button,
// its last a group that starts with the name's text.
class TabLook : public BarsFixture
{
  protected:
    void SetUp() override
    {
        BarsFixture::SetUp();
        // This is a global, so TearDown clears it again; otherwise the path would carry over into
        // later tests of the same process.
        ImgDir = QX_IMAGES;
        strip = NewObject(titleButClass->mcc_Class, nullptr, TAG_DONE, 0);
        ASSERT_NE(strip, nullptr);
        open(strip, 600, 50);
    }
    void TearDown() override
    {
        BarsFixture::TearDown();
        ImgDir = nullptr;
    }
    void add(const char *name)
    {
        ASSERT_TRUE(DoMethod(strip, MUIM_titleBut_NewBut));
        // The title goes to the active tab, so the new one is activated first: with one tab the
        // index is 1 - 1 = 0.
        SetAttrs(strip, MUIA_titleBut_ActiveIndex, static_cast<LONG>(tabs().size()) - 1);
        SetAttrs(strip, MUIA_titleBut_Title, name);
        settle();
    }
    std::vector<Object *> tabs()
    {
        for (Object *m : muiMembers(strip))
            if (IsInstanceOf(m, buTitleGrpClass->mcc_Class))
                return muiMembers(m);
        return {};
    }
    QLabel *label(Object *tab)
    {
        Object *text = muiMembers(muiMembers(tab).back()).front();
        return qobject_cast<QLabel *>(muiAreaContent(text));
    }
    Object *closeButton(Object *tab)
    {
        return reinterpret_cast<Object *>(
            DoMethod(muiMembers(tab).front(), MUIM_TheBar_GetObject, TABBUT_CLOSE_ID));
    }
    // Pixels of the selection colour in the tab's top rows.
    static int marked(Object *tab)
    {
        QWidget *w = muiWidget(tab);
        const QImage img = w->grab().toImage();
        // The Active group is asked for by name because the window need not be the active one. The
        // match is exact, so blended edge pixels do not count.
        const QRgb highlight = w->palette().color(QPalette::Active, QPalette::Highlight).rgb();
        int n = 0;
        for (int y = 0; y < std::min(img.height(), 6); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += img.pixel(x, y) == highlight;
        return n;
    }

    Object *strip = nullptr;
};

TEST_F(TabLook, ATabIsAsWideAsItsNameAndTheActiveOneIsMarked)
{
    add("a.txt");
    ASSERT_EQ(tabs().size(), 1u);
    const LONG stripWidth = static_cast<LONG>(xget(strip, MUIA_Width));
    EXPECT_LT(static_cast<LONG>(xget(tabs()[0], MUIA_Width)), stripWidth / 3)
        << "one page does not stretch its tab across the strip";

    add("a much longer name.txt");
    Object *first = tabs()[0], *second = tabs()[1];
    EXPECT_GT(marked(second), 0) << "the active tab";
    EXPECT_EQ(marked(first), 0);

    // Modified: its name turns bold and still shows whole.
    DoMethod(strip, MUIM_titleBut_ChangeSel, TRUE);
    settle();
    QLabel *name = label(second);
    ASSERT_NE(name, nullptr);
    // The bold comes from markup in the label's text, not from its font, so the needed width is
    // measured with a bold copy.
    QFont bold = name->font();
    bold.setBold(true);
    EXPECT_GE(name->width(), QFontMetrics(bold).horizontalAdvance("a much longer name.txt"));
    EXPECT_GT(marked(second), 0);
}

TEST_F(TabLook, TheCloseButtonGrowsWithTheFont)
{
    add("a.txt");
    Object *button = closeButton(tabs()[0]);
    ASSERT_NE(button, nullptr);
    QWidget *face = muiAreaContent(button);
    ASSERT_NE(face, nullptr);
    const QSize normal = face->sizeHint();
    QFont big = muiWidget(tabs()[0])->font();
    big.setPointSizeF(big.pointSizeF() * 2.5);
    // Qt hands a widget's font down to its children, which is how a font set on the tab reaches
    // the button's face.
    muiWidget(tabs()[0])->setFont(big);
    const QSize large = face->sizeHint();
    // Integer arithmetic: a normal height of 16 asks for more than 24.
    EXPECT_GT(large.height(), normal.height() * 3 / 2)
        << "from " << normal.height() << " to " << large.height();
    EXPECT_GT(large.width(), normal.width() * 3 / 2);
}

} // namespace
