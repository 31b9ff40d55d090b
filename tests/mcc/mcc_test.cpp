#include "graphics/graphics.h"
#include "mcc/mcc.h"
#include "mui/muimaster.h"
#include "mui/widgets.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace
{

TEST(ExternalClasses, EachIsMadeByNameOverItsBuiltin)
{
    struct Case {
        const char *name;
        const char *builtin;
    };
    const std::vector<Case> cases = {
        {MUIC_TheButton, "Area.mui"},      {MUIC_TheBar, "Group.mui"},        {MUIC_TextEditor, "Area.mui"},
        {MUIC_BetterString, "String.mui"}, {MUIC_HotkeyString, "String.mui"}, {MUIC_NBalance, "Balance.mui"},
        {MUIC_Urltext, "Text.mui"},        {MUIC_NList, "Group.mui"},         {MUIC_NListview, "Group.mui"},
        {MUIC_NListtree, "Area.mui"},      {MUIC_Crawling, "Group.mui"},
    };
    for (const Case &c : cases) {
        Object *o = NewObject(nullptr, c.name, TAG_DONE, 0);
        ASSERT_NE(o, nullptr) << c.name;
        EXPECT_TRUE(IsInstanceOf(o, FindClass(c.builtin))) << c.name;
        EXPECT_EQ(mccClass(c.name), OCLASS(o)) << c.name;
        DisposeObject(o);
    }
}

TEST(ExternalClasses, UrltextKeepsItsLinkAndStringsTheirLength)
{
    Object *u = NewObject(nullptr, MUIC_Urltext, MUIA_Urltext_Url, "mailto:someone@example.org");
    ASSERT_NE(u, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char *>(xget(u, MUIA_Urltext_Url)), "mailto:someone@example.org");
    DisposeObject(u);
    Object *s = NewObject(nullptr, MUIC_BetterString, TAG_DONE, 0);
    EXPECT_EQ(xget(s, MUIA_String_MaxLen), 2048u);
    DisposeObject(s);
    Object *c = NewObject(nullptr, MUIC_Crawling, 0x80424D0A, 0, MUIA_FixHeightTxt, "\n\n");
    EXPECT_NE(c, nullptr);
    DisposeObject(c);
}

} // namespace
