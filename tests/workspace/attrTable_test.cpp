// The field table behind the window's and the workspace's stored attributes.
#include "workspace/attrTable.h"

#include <gtest/gtest.h>

namespace
{

struct Data {
    BOOL flag = FALSE;
    LONG count = 0;
};

// ATTR_FLAG and ATTR_FLAG_ALIAS both lead to `flag`, so a set through either name compares with
// and changes the same member.
constexpr IPTR ATTR_FLAG = 1, ATTR_FLAG_ALIAS = 2, ATTR_COUNT = 3;

constexpr AttrField<Data> table[] = {
    attrField<&Data::flag>(ATTR_FLAG, Equal::Drop),
    attrField<&Data::flag>(ATTR_FLAG_ALIAS, Equal::Drop),
    attrField<&Data::count>(ATTR_COUNT, Equal::Keep),
};

TEST(AttrTable, StoresAndDropsOnlyEqualSetsOfDroppingFields)
{
    struct Case {
        const char *name;
        // `value` is wider than the fields: 0x10001 stored as a BOOL keeps only its low bits, 1,
        // and so equals the starting TRUE.
        IPTR attr, value;
        // `changed` is what storeAttr returns; `dropped` means it has overwritten the tag with
        // TAG_IGNORE, which only an equal set of an Equal::Drop field brings about.
        bool changed, dropped;
        BOOL flag;
        LONG count;
    };
    // Start: flag TRUE, count 7.
    const Case cases[] = {
        {"drop field, equal", ATTR_FLAG, TRUE, false, true, TRUE, 7},
        {"drop field, new", ATTR_FLAG, FALSE, true, false, FALSE, 7},
        {"second name of one field", ATTR_FLAG_ALIAS, TRUE, false, true, TRUE, 7},
        // The value is compared as the field's own type, as it is stored.
        {"equal once narrowed", ATTR_FLAG, 0x10001, false, true, TRUE, 7},
        {"keep field, equal", ATTR_COUNT, 7, false, false, TRUE, 7},
        {"keep field, new", ATTR_COUNT, static_cast<IPTR>(-2), true, false, TRUE, -2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so no earlier store shifts the starting values.
        Data d{TRUE, 7};
        TagItem t{c.attr, c.value};
        const AttrField<Data> *f = findAttr<Data>(table, c.attr);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(storeAttr(*f, d, &t), c.changed);
        EXPECT_EQ(t.ti_Tag, c.dropped ? TAG_IGNORE : c.attr);
        EXPECT_EQ(d.flag, c.flag);
        EXPECT_EQ(d.count, c.count);
    }
    // An attribute without an entry gives null, so a caller must check before using the result.
    EXPECT_EQ(findAttr<Data>(table, 99), nullptr);
}

TEST(AttrTable, LoadGivesTheStoredValue)
{
    const Data d{TRUE, -5};
    EXPECT_EQ(findAttr<Data>(table, ATTR_FLAG_ALIAS)->load(d), static_cast<IPTR>(TRUE));
    // The cast back to LONG recovers the sign from the unsigned IPTR.
    EXPECT_EQ(static_cast<LONG>(findAttr<Data>(table, ATTR_COUNT)->load(d)), -5);
}

} // namespace
