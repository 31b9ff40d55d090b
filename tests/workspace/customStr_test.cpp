// The panels' string gadget: the editor's Ctrl keys never reach it, and its menu offers what can
// be done with the text and the clipboard.
#include "core/catalog_ids.h"
#include "core/quillax.h"
#include "devices/keymap.h"
#include "intuition/intuition.h"
#include "mcc/mcc.h"
#include "mui/application.h"
#include "mui/area.h"
#include "mui/menu.h"
#include "mui/widgets.h"
#include "mui/window.h"
#include "system/system.h"
#include "workspace/customStr.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

#include <string>

namespace
{

// Sends a customStrClass object the methods MUI would send it (raw keys, a menu build, a menu
// choice) and reads back its text, its marking and the state of the menu items. A test calls
// openString, which puts the object into an open window kept in win, and TearDown disposes of that
// window. The clipboard and the system setting outlive a test, so SetUp empties the first and
// TearDown sets the second back to MOS.
class CustomStrTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(openStuff(), 0); }
    static void TearDownTestSuite() { closeStuff(); }
    void SetUp() override
    {
        ASSERT_NE(customStrClass, nullptr);
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override
    {
        if (win)
            DisposeObject(win);
        // No event loop runs between tests, so objects waiting in deleteLater go when their events
        // are sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        setSystem(System::MOS);
    }
    Object *openString(const char *contents)
    {
        Object *str = NewObject(customStrClass->mcc_Class, nullptr, MUIA_String_Contents, contents,
                                MUIA_ContextMenu, TRUE, TAG_DONE, 0);
        win = MUI_NewObject(MUIC_Window, MUIA_Window_RootObject, str);
        SetAttrs(win, MUIA_Window_Open, TRUE);
        return str;
    }
    static std::string contents(Object *str)
    {
        return reinterpret_cast<const char *>(xget(str, MUIA_String_Contents));
    }

    Object *win = nullptr;
};

TEST_F(CustomStrTest, TheEditorsControlKeysNeverReachTheString)
{
    Object *str = openString("find me");
    EXPECT_EQ(xget(str, MUIA_CycleChain), static_cast<IPTR>(TRUE));
    struct Case {
        char key;
        UWORD qualifier;
        bool eaten;
    };
    // Each letter appears with and without Control, and Control+S must pass: neither the letter
    // nor the qualifier alone is enough to be eaten.
    const Case cases[] = {
        {'r', IEQUALIFIER_CONTROL, true},
        {'t', IEQUALIFIER_CONTROL, true},
        {'.', IEQUALIFIER_CONTROL, true},
        {'s', IEQUALIFIER_CONTROL, false},
        {'r', 0, false},
        {'t', 0, false},
    };
    for (const Case &c : cases) {
        IntuiMessage im;
        im.Class = IDCMP_RAWKEY;
        im.Code = rawKeyForChar(c.key);
        im.Qualifier = c.qualifier;
        const IPTR r = DoMethod(str, MUIM_HandleEvent, &im, 0);
        EXPECT_EQ((r & MUI_EventHandlerRC_Eat) != 0, c.eaten) << c.key << " " << c.qualifier;
    }
}

TEST_F(CustomStrTest, TheMenuOffersWhatCanBeDoneWithTheTextAndTheClipboard)
{
    Object *str = openString("hello world");
    auto *strip = reinterpret_cast<Object *>(DoMethod(str, MUIM_ContextMenuBuild, 0, 0));
    ASSERT_NE(strip, nullptr);
    // Items are looked up in the strip of the first build. Later builds drop their result, so the
    // checks need a rebuild to update that same strip.
    auto item = [&](LONG n) { return reinterpret_cast<Object *>(DoMethod(strip, MUIM_FindUData, n)); };
    auto enabled = [&](LONG n) { return xget(item(n), MUIA_Menuitem_Enabled) != 0; };
    auto choose = [&](LONG n) { DoMethod(str, MUIM_ContextMenuChoice, item(n)); };
    EXPECT_STREQ(reinterpret_cast<const char *>(xget(item(MSG_STRING), MUIA_Menu_Title)), "String");
    EXPECT_STREQ(reinterpret_cast<const char *>(xget(item(MSG_CUT), MUIA_Menuitem_Title)), "Cut");

    // Nothing marked, an empty clipboard: only Select All.
    EXPECT_FALSE(enabled(MSG_CUT));
    EXPECT_FALSE(enabled(MSG_COPY));
    EXPECT_FALSE(enabled(MSG_PASTE));
    EXPECT_TRUE(enabled(MSG_BUTTON_SELECT_ALL));

    choose(MSG_BUTTON_SELECT_ALL);
    EXPECT_EQ(xget(str, MUIA_BetterString_SelectSize), 11u);
    // The marking has changed since the last build, so the menu is built again before its states
    // are read.
    DoMethod(str, MUIM_ContextMenuBuild, 0, 0);
    EXPECT_TRUE(enabled(MSG_CUT));
    EXPECT_TRUE(enabled(MSG_COPY));

    choose(MSG_CUT);
    EXPECT_EQ(contents(str), "");
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "hello world");
    DoMethod(str, MUIM_ContextMenuBuild, 0, 0);
    EXPECT_FALSE(enabled(MSG_CUT));
    EXPECT_TRUE(enabled(MSG_PASTE)) << "text on the clipboard";
    // The first paste must leave the clipboard filled and the cursor behind the new text, or the
    // second could not give the words twice in a row.
    choose(MSG_PASTE);
    choose(MSG_PASTE);
    EXPECT_EQ(contents(str), "hello worldhello world");
}

TEST_F(CustomStrTest, TheArosBuildShowsNoMenu)
{
    // Set before the object is made, so that its creation and the menu build both run as AROS.
    setSystem(System::AROS);
    Object *str = openString("x");
    EXPECT_EQ(DoMethod(str, MUIM_ContextMenuBuild, 0, 0), 0u);
    EXPECT_EQ(xget(str, MUIA_ContextMenu), 0u);
}

} // namespace
