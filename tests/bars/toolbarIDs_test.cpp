// The button catalogue, ID lists and the records built from them.
#include "bars/toolbarIDs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

// Copies at most TOOLBAR_SLOTS IDs over a cleared list, so a longer vector is cut off rather than
// written past the array. Slots the vector leaves out keep what clearToolbarIDs put there, which
// ends the walk: {900} without TBID_END still counts as one record below.
ToolbarIDList listOf(std::vector<LONG> ids)
{
    ToolbarIDList l;
    clearToolbarIDs(&l);
    for (std::size_t i = 0; i < ids.size() && i < TOOLBAR_SLOTS; ++i)
        l.id[i] = ids[i];
    return l;
}

// The strings are static so that the returned pointers outlive the call, but the next call
// overwrites them. With this source, only the texts of the record built last can be checked.
ToolbarTexts fakeTexts(LONG id)
{
    static std::string text, help;
    text = "label " + std::to_string(id);
    help = "help " + std::to_string(id);
    return {text.c_str(), help.c_str()};
}

TEST(ToolbarIDs, TheDefaultLayoutGivesFifteenRecords)
{
    ToolbarIDList l;
    createDefaultIDs(&l);
    EXPECT_TRUE(validToolbarIDs(l));
    ToolbarButtonRecord r[TOOLBAR_RECORDS];
    // The count leaves out the closing record, which the test then expects at r[15]. Asserted
    // because the loop below reads that many records.
    ASSERT_EQ(buildToolbarRecords(l, catalogToolbarTexts, r), 15);
    // The four -4 entries are the separators. 34 and 41 are the images of the two toggle buttons,
    // the only records here with a flag set.
    const LONG images[] = {4, 5, 9, -4, 21, 22, 23, -4, 28, -4, 25, 26, -4, 34, 41};
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(static_cast<LONG>(r[i].image), images[i]) << i;
        EXPECT_EQ(r[i].flags, images[i] == 34 || images[i] == 41 ? MUIV_TheBar_ButtonFlag_Toggle : 0u) << i;
        EXPECT_EQ(r[i].buttonClass, 0u);
    }
    EXPECT_EQ(r[15].image, TOOLBAR_END);
    EXPECT_STREQ(reinterpret_cast<const char *>(r[0].text), "New");
    EXPECT_STREQ(reinterpret_cast<const char *>(r[0].help), "Opens a new register.");
    EXPECT_EQ(r[3].text, 0u) << "separators take no texts";
}

TEST(ToolbarIDs, RecordsFollowTheWalkRule)
{
    struct Case {
        const char *name;
        std::vector<LONG> ids;
        int records;
    };
    // Every slot is filled and none holds TBID_END, so the walk can stop only at its own limit of
    // 98 entries.
    std::vector<LONG> full;
    for (int i = 0; i < TOOLBAR_SLOTS; ++i)
        full.push_back(500 + i);
    const Case cases[] = {
        {"end first", {TBID_END}, 0},
        {"98 entries and no end: slots 98 and 99 unread", full, 98},
        {"placeholder alone", {900}, 1},
        {"separators then the placeholder", {501, 502, 900}, 3},
    };
    for (const Case &c : cases) {
        ToolbarButtonRecord r[TOOLBAR_RECORDS];
        EXPECT_EQ(buildToolbarRecords(listOf(c.ids), fakeTexts, r), c.records) << c.name;
        // The closing record sits right behind the counted ones, so the array needs room for one
        // more than the entries: index 98 in the full case.
        EXPECT_EQ(r[c.records].image, TOOLBAR_END) << c.name;
    }
    ToolbarButtonRecord r[TOOLBAR_RECORDS];
    buildToolbarRecords(listOf({501, 502, 900}), fakeTexts, r);
    EXPECT_EQ(static_cast<LONG>(r[2].image), PLACEHOLDER_IMAGE);
    EXPECT_EQ(r[2].id, 900u);
    EXPECT_STREQ(reinterpret_cast<const char *>(r[2].text), "Drop a button!");
    EXPECT_STREQ(reinterpret_cast<const char *>(r[2].help), "Drop a button!");
    EXPECT_EQ(r[2].flags, MUIV_TheBar_ButtonFlag_Disabled);
    // Rebuilt in place over the placeholder, an ordinary button loses the disabled flag.
    toolbarRecordOf(TB_QUIT, fakeTexts, &r[2]);
    EXPECT_EQ(r[2].flags, 0u);
    EXPECT_STREQ(reinterpret_cast<const char *>(r[2].text), "label 20");
}

TEST(ToolbarIDs, OnlySoundListsAreTaken)
{
    // Reverses the four bytes of an ID, so 4 becomes 0x04000000, far outside the known IDs. The
    // shifts work on ULONG so that a negative value brings no sign bits down.
    auto swapped = [](LONG v) {
        const ULONG u = static_cast<ULONG>(v);
        return static_cast<LONG>((u >> 24) | ((u >> 8) & 0xFF00) | ((u << 8) & 0xFF0000) | (u << 24));
    };
    std::vector<LONG> other;
    ToolbarIDList def;
    createDefaultIDs(&def);
    // Fifteen entries plus the end marker behind them, which is swapped as well.
    for (int i = 0; i < 16; ++i)
        other.push_back(swapped(def.id[i]));
    std::vector<LONG> ninetyEight;
    // Gives 98 different IDs: buttons 1 to 45, then separators 545 to 597. Button 0 is left out
    // because a bar's list may not hold it.
    for (int i = 0; i < 98; ++i)
        ninetyEight.push_back(i < 45 ? i + 1 : 500 + i);
    struct Case {
        const char *name;
        std::vector<LONG> ids;
        bool valid;
    };
    // Several cases sit right at a limit: 46 follows the last button ID, 45, and 901 follows the
    // placeholder. In the last case the repeated 4s would make the list invalid if they were read.
    const Case cases[] = {
        {"empty", {TBID_END}, true},
        {"placeholder alone", {900, TBID_END}, true},
        {"98 entries, no end", ninetyEight, true},
        {"the other byte order", other, false},
        {"a button twice", {4, 5, 4, TBID_END}, false},
        {"a separator twice", {4, 510, 5, 510, TBID_END}, false},
        {"the placeholder with a button", {900, 4, TBID_END}, false},
        {"a button after the placeholder and separators", {510, 900, 4, TBID_END}, false},
        // What the bar itself makes: separators beside the placeholder.
        {"separators, then the placeholder", {510, 511, 900, TBID_END}, true},
        {"the placeholder, then a new separator", {900, 514, TBID_END}, true},
        {"the placeholder among separators", {510, 511, 900, 512, TBID_END}, true},
        {"the placeholder twice", {510, 900, 900, TBID_END}, false},
        {"the palette's separator", {0, TBID_END}, false},
        {"an unknown ID", {4, 46, TBID_END}, false},
        {"past the separators", {901, TBID_END}, false},
        {"a negative ID", {-5, TBID_END}, false},
        {"junk after the end is not read", {4, TBID_END, 4, 4}, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(validToolbarIDs(listOf(c.ids)), c.valid) << c.name;
}

// A bar made from a list always has something to drop onto.
TEST(ToolbarIDs, AListWithoutButtonsIsCompletedWithThePlaceholder)
{
    std::vector<LONG> separators;
    for (int i = 0; i < TOOLBAR_MAX_ENTRIES; ++i)
        separators.push_back(500 + i);
    // The list is already full, so 597 is dropped and 900 takes its slot; the length stays 98.
    std::vector<LONG> separatorsThenPlaceholder(separators.begin(), separators.end() - 1);
    separatorsThenPlaceholder.push_back(900);
    struct Case {
        const char *name;
        std::vector<LONG> ids, want;
    };
    const Case cases[] = {
        {"no entries", {TBID_END}, {900, TBID_END}},
        {"separators only", {510, 511, TBID_END}, {510, 511, 900, TBID_END}},
        {"98 separators: the last gives way", separators, separatorsThenPlaceholder},
        {"the placeholder already there", {900, 514, TBID_END}, {900, 514, TBID_END}},
        {"buttons", {4, 510, TBID_END}, {4, 510, TBID_END}},
    };
    for (const Case &c : cases) {
        ToolbarIDList l = listOf(c.ids);
        completeToolbarIDs(&l);
        // Compares just the slots named in want. Where want ends with TBID_END, this also checks
        // that the end marker moved behind an added placeholder.
        EXPECT_EQ(std::vector<LONG>(l.id, l.id + c.want.size()), c.want) << c.name;
        EXPECT_TRUE(validToolbarIDs(l)) << c.name;
    }
}

TEST(ToolbarIDs, SeparatorNumbersNeverHandOutThePlaceholder)
{
    // Button IDs don't count towards separator numbers, so a bar without separators starts at 500.
    SeparatorNumbers none(listOf({4, 5}));
    EXPECT_EQ(none.peek(), 500);
    ToolbarIDList bar = listOf({500, 4, 507});
    SeparatorNumbers some(bar);
    // The next number follows the highest separator, 507, and the gap at 501 is not filled. The
    // second call gives 509 although bar is unchanged, so the object itself remembers what it
    // handed out.
    EXPECT_EQ(some.next(bar), 508);
    EXPECT_EQ(some.next(bar), 509);

    // Made holding 899: beyond it the lowest free ID comes back.
    bar = listOf({500, 501, 899});
    SeparatorNumbers top(bar);
    // After 899 would come 900, the placeholder's ID, so the search goes back to the lowest number
    // missing from the bar: 500 and 501 are taken, 502 is free.
    EXPECT_EQ(top.next(bar), 502);
    // Enters the number just handed out in the bar, so the next search finds it taken and moves on
    // to 503.
    bar.id[3] = 502;
    EXPECT_EQ(top.next(bar), 503);
}

TEST(ToolbarIDs, TheCatalogueHasFortySixButtons)
{
    EXPECT_EQ(toolbarButton(-1), nullptr);
    EXPECT_EQ(toolbarButton(46), nullptr);
    int toggles = 0, immediates = 0;
    for (LONG id = 0; id < TOOLBAR_BUTTONS; ++id) {
        const ToolbarButtonInfo *b = toolbarButton(id);
        ASSERT_NE(b, nullptr);
        EXPECT_NE(std::strlen(_(b->label)), 0u) << id;
        // Button 0, the palette's separator, is the only one without a state attribute.
        EXPECT_EQ(b->stateAttr != 0, id != 0) << id;
        // Compares the whole flags value, so a button combining a flag with another would be
        // counted in neither total.
        toggles += b->flags == MUIV_TheBar_ButtonFlag_Toggle;
        immediates += b->flags == MUIV_TheBar_ButtonFlag_Immediate;
    }
    EXPECT_EQ(toggles, 4);
    EXPECT_EQ(immediates, 3);
}

} // namespace
