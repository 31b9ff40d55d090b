/*
 * Exercises classes, objects and tag lists through small dispatchers. A test makes a class, sets
 * its cl_Dispatcher and only then creates objects; each dispatcher handles a few methods and
 * passes the others to its superclass with DoSuperMethodA. What the dispatchers saw is read back
 * from per-class instance data or from a record hung on cl_UserData. Tear-down runs from the
 * inside out: objects are disposed of first, then subclasses are freed, then their base.
 */
#include "intuition/classes.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Instance data for one class level. Nothing here sets the counters to zero, as the dispatcher
// counts on zeroed memory.
struct Counter {
    int news, disposes, sets;
    IPTR last;
};
constexpr IPTR ATTR_VALUE = TAG_USER + 1;

// Serves as dispatcher for both the base and the subclass; cl tells which level is running, and
// INST picks that level's data.
IPTR counterDispatch(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        // The superclass goes first, because the object exists only once this returns. Null means
        // creation failed, and there is no instance data to touch.
        auto *o = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, msg));
        if (o) {
            auto *d = INST<Counter>(cl, o);
            ++d->news;
            // The value is 7 if the creation tags do not carry ATTR_VALUE.
            d->last = GetTagData(ATTR_VALUE, 7, reinterpret_cast<opSet *>(msg)->ops_AttrList);
        }
        return toIPTR(o);
    }
    case OM_SET:
        // Counts and then passes the message on, so one SetAttrs raises the count once at each
        // level.
        ++INST<Counter>(cl, obj)->sets;
        return DoSuperMethodA(cl, obj, msg);
    case OM_GET: {
        auto *g = reinterpret_cast<opGet *>(msg);
        // Answered at the first level that knows the attribute, so a subclass's value hides that
        // of its base.
        if (g->opg_AttrID == ATTR_VALUE) {
            *g->opg_Storage = INST<Counter>(cl, obj)->last;
            return TRUE;
        }
        return DoSuperMethodA(cl, obj, msg);
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

IPTR refusingDispatch(IClass *cl, Object *obj, Msg msg)
{
    if (msg->MethodID == OM_NEW) {
        // The result is dropped, so this dispatcher returns no pointer by which its caller could
        // find the object.
        DoSuperMethodA(cl, obj, msg);
        return 0; // refuses without disposing: the object must still be freed
    }
    return DoSuperMethodA(cl, obj, msg);
}

// A method message with a signed number, a text and a flag, read by name.
constexpr IPTR METHOD_RECORD = TAG_USER + 20;
// DoMethod packs one full word per argument, so every field is an IPTR, even for a number or flag
// that is narrower.
struct MethodRecord {
    IPTR MethodID;
    IPTR delta;
    IPTR text;
    IPTR flag;
};
static_assert(isMethodMessage<MethodRecord>);
struct NarrowField {
    IPTR MethodID;
    LONG delta;
    IPTR text;
};
struct PointerField {
    IPTR MethodID;
    const char *text;
};
// With 8-byte words the fields end at 20 and the struct is padded to 24, which the check must
// notice.
struct TrailingGap {
    IPTR MethodID;
    IPTR text;
    LONG flag;
};
static_assert(!isMethodMessage<NarrowField>, "a LONG word would be read at the wrong place");
static_assert(!isMethodMessage<PointerField>, "pointer words are IPTR");
static_assert(!isMethodMessage<TrailingGap>, "padding is no word");

// The text is copied, so it can be compared after the message is gone.
struct SeenRecord {
    LONG delta;
    std::string text;
    BOOL flag;
};

// Expects cl_UserData to point to a live SeenRecord by the time METHOD_RECORD is sent.
IPTR recordDispatch(IClass *cl, Object *obj, Msg msg)
{
    if (msg->MethodID != METHOD_RECORD)
        return DoSuperMethodA(cl, obj, msg);
    const auto *m = reinterpret_cast<const MethodRecord *>(msg);
    auto *seen = static_cast<SeenRecord *>(cl->cl_UserData);
    // Narrowing the word back to LONG restores the sign: -3 arrives as -3.
    seen->delta = static_cast<LONG>(m->delta);
    seen->text = fromIPTR<const char *>(m->text);
    seen->flag = static_cast<BOOL>(m->flag);
    return 1;
}

} // namespace

TEST(Classes, MessageRecordsReadWhatDoMethodPacks)
{
    IClass *cl = MakeClass(nullptr, nullptr, RootClass(), 0, 0);
    cl->cl_Dispatcher = recordDispatch;
    SeenRecord seen{};
    cl->cl_UserData = &seen;
    Object *o = NewObject(cl, nullptr);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(DoMethod(o, METHOD_RECORD, LONG{-3}, "ab", BOOL{TRUE}), 1u);
    EXPECT_EQ(seen.delta, -3);
    EXPECT_EQ(seen.text, "ab");
    EXPECT_EQ(seen.flag, TRUE);

    DisposeObject(o);
    EXPECT_TRUE(FreeClass(cl));
}

TEST(Classes, EachLevelHasItsOwnZeroedInstanceData)
{
    IClass *base = MakeClass(nullptr, nullptr, RootClass(), sizeof(Counter), 0);
    base->cl_Dispatcher = counterDispatch;
    IClass *sub = MakeClass(nullptr, nullptr, base, sizeof(Counter), 0);
    sub->cl_Dispatcher = counterDispatch;

    Object *o = NewObject(sub, nullptr, ATTR_VALUE, 42);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(INST<Counter>(base, o)->news, 1);
    EXPECT_EQ(INST<Counter>(sub, o)->news, 1);
    // Both levels use the same struct, so only differing addresses prove that each has its own
    // copy.
    EXPECT_NE(INST_DATA(base, o), INST_DATA(sub, o));
    EXPECT_TRUE(IsInstanceOf(o, base));

    IPTR v = 0;
    GetAttr(ATTR_VALUE, o, &v);
    EXPECT_EQ(v, 42u);
    SetAttrs(o, ATTR_VALUE, 1);
    EXPECT_EQ(INST<Counter>(base, o)->sets, 1);
    EXPECT_EQ(INST<Counter>(sub, o)->sets, 1);

    EXPECT_FALSE(FreeClass(base)) << "a class with subclasses or objects stays";
    // Taken while the object lives; afterwards the token can be asked without touching the freed
    // object.
    ObjectToken t = objectToken(o);
    DisposeObject(o);
    EXPECT_FALSE(tokenAlive(t));
    EXPECT_TRUE(FreeClass(sub));
    EXPECT_TRUE(FreeClass(base));
}

TEST(Classes, RefusedCreationLeavesNothingBehind)
{
    // Compared with the count at the start, not with zero, so objects that already exist do not
    // matter.
    ULONG before = LiveObjectCount();
    IClass *cl = MakeClass(nullptr, nullptr, RootClass(), 16, 0);
    cl->cl_Dispatcher = refusingDispatch;
    EXPECT_EQ(NewObject(cl, nullptr), nullptr);
    EXPECT_EQ(LiveObjectCount(), before);
    EXPECT_TRUE(FreeClass(cl));
}

TEST(Classes, PublicClassesAreFoundByName)
{
    // The superclass is given by its public name here, with a null pointer in its place.
    IClass *cl = MakeClass("test.class", ROOTCLASS, nullptr, 0, 0);
    ASSERT_NE(cl, nullptr);
    cl->cl_Dispatcher = counterDispatch;
    AddClass(cl);
    EXPECT_EQ(FindClass("test.class"), cl);
    RemoveClass(cl);
    EXPECT_EQ(FindClass("test.class"), nullptr);
    EXPECT_TRUE(FreeClass(cl));
}

TEST(TagLists, WalkFollowsMoreSkipsIgnoreAndSkip)
{
    TagItem tail[] = {{TAG_USER + 5, 50}, {TAG_DONE, 0}};
    // TAG_SKIP with 1 jumps over the item holding 20, TAG_IGNORE drops only itself, and TAG_MORE
    // carries on in tail, which leaves 10, 30 and 50.
    TagItem head[] = {{TAG_USER + 1, 10}, {TAG_IGNORE, 0},    {TAG_SKIP, 1},
                      {TAG_USER + 2, 20}, {TAG_USER + 3, 30}, {TAG_MORE, toIPTR(tail)}};
    std::vector<IPTR> seen;
    // The cursor that NextTagItem moves on; it passes from head into tail, so it must not be used
    // as an index into either.
    TagItem *state = head;
    while (TagItem *t = NextTagItem(&state))
        seen.push_back(t->ti_Data);
    EXPECT_EQ(seen, (std::vector<IPTR>{10, 30, 50}));
    EXPECT_EQ(GetTagData(TAG_USER + 5, 0, head), 50u);
    EXPECT_EQ(GetTagData(TAG_USER + 2, 99, head), 99u) << "skipped items are not found";
}
