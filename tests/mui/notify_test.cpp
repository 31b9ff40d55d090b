/*
 * Checks when a set attribute fires its notifications, whom they reach and what argument they
 * pass. The tests attach Action hooks or method calls to plain Notify objects, set attributes and
 * compare what was recorded. Notifications run synchronously inside the set, so results can be
 * compared right after it, and a callback may change the chain or dispose objects while it runs.
 * The shared fixture fails a test that leaves objects behind.
 */
#include "mui/mui_test_support.h"
#include "mui/muimaster.h"
#include "mui/notify.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Attributes of the tests' own, which Notify does not store. What was set is seen through the
// notifications alone.
constexpr IPTR ATTR_A = TAG_USER | 0x1001;
constexpr IPTR ATTR_B = TAG_USER | 0x1002;
constexpr IPTR ATTR_SWALLOWED = TAG_USER | 0x1003;

using muitest::Action;
using muitest::newNotify;
using muitest::notifyHook;

class NotifyTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        muiOpen();
        // Counted after muiOpen and compared before muiClose, so the difference is what the test
        // itself left behind.
        baseline = LiveObjectCount();
    }
    void TearDown() override
    {
        EXPECT_EQ(LiveObjectCount(), baseline) << "objects leaked";
        muiClose();
    }
    ULONG baseline = 0;
};

TEST_F(NotifyTest, TriggerValuesAndArguments)
{
    // One row: the trigger and argument to register, the value to set, and whether the hook runs
    // and with what. NotTriggerValue passes the logical opposite, so 0 arrives as 1 and 3 arrives
    // as 0. A plain number such as 77 arrives as it is.
    struct Case {
        IPTR trigger;
        IPTR arg;
        IPTR value;
        bool fires;
        IPTR received;
    };
    const Case cases[] = {
        {5, MUIV_TriggerValue, 5, true, 5},
        {5, MUIV_TriggerValue, 6, false, 0},
        {TRUE, MUIV_TriggerValue, 3, false, 0}, // stored and notified as set: 3 is not TRUE
        {MUIV_EveryTime, MUIV_TriggerValue, 3, true, 3},
        {MUIV_EveryTime, MUIV_NotTriggerValue, 0, true, 1},
        {MUIV_EveryTime, MUIV_NotTriggerValue, 3, true, 0},
        {MUIV_EveryTime, 77, 3, true, 77},
    };
    for (const Case &c : cases) {
        Object *o = newNotify();
        std::vector<IPTR> got;
        Action a([&](IPTR v) { got.push_back(v); });
        notifyHook(o, ATTR_A, c.trigger, a, c.arg);
        SetAttrs(o, ATTR_A, c.value);
        SetAttrs(o, ATTR_B, c.value); // another attribute never fires it
        if (c.fires)
            EXPECT_EQ(got, std::vector<IPTR>{c.received}) << "trigger " << c.trigger << " value " << c.value;
        else
            EXPECT_TRUE(got.empty()) << "trigger " << c.trigger << " value " << c.value;
        // The object goes before the Action declared after it, so its notification never points to
        // a hook that is gone.
        DisposeObject(o);
    }
}

TEST_F(NotifyTest, EverySetNotifiesUnlessSuppressed)
{
    Object *o = newNotify();
    int calls = 0;
    Action a([&](IPTR) { ++calls; });
    notifyHook(o, ATTR_A, MUIV_EveryTime, a);

    SetAttrs(o, ATTR_A, 1);
    SetAttrs(o, ATTR_A, 1); // equal value: notifies again
    DoMethod(o, MUIM_Set, ATTR_A, 1);
    EXPECT_EQ(calls, 3);

    nnset(o, ATTR_A, 2);
    DoMethod(o, MUIM_NoNotifySet, ATTR_A, 2);
    // Of the three sets in this group this is the only one that counts, taking the calls from 3 to
    // 4.
    SetAttrs(o, MUIA_NoNotify, FALSE, ATTR_A, 2); // NoNotify FALSE does not suppress
    EXPECT_EQ(calls, 4);
    DisposeObject(o);
}

TEST_F(NotifyTest, ChainsRunInOrderAndNestSynchronously)
{
    Object *o = newNotify();
    std::vector<std::string> log;
    Action first([&](IPTR) {
        log.push_back("A1");
        SetAttrs(o, ATTR_B, 1); // nests: B's chain runs before A2
        log.push_back("A1 end");
    });
    Action second([&](IPTR) { log.push_back("A2"); });
    Action onB([&](IPTR) { log.push_back("B"); });
    notifyHook(o, ATTR_A, MUIV_EveryTime, first);
    notifyHook(o, ATTR_A, MUIV_EveryTime, second);
    notifyHook(o, ATTR_B, MUIV_EveryTime, onB);

    SetAttrs(o, ATTR_A, 1);
    // "A1 end" stands behind "B" because the inner SetAttrs returns only after B's chain has run.
    EXPECT_EQ(log, (std::vector<std::string>{"A1", "B", "A1 end", "A2"}));
    DisposeObject(o);
}

TEST_F(NotifyTest, KillAndAddDuringAChain)
{
    Object *o = newNotify();
    Object *other = newNotify();
    std::vector<std::string> log;
    Action late([&](IPTR) { log.push_back("late"); });
    Action killer([&](IPTR) {
        log.push_back("killer");
        // Picks the notification by attribute and target. killer and keeper are aimed at the
        // source itself, so only the one registered with `other` goes.
        DoMethod(o, MUIM_KillNotifyObj, ATTR_A, other); // the third one, aimed at `other`
        notifyHook(o, ATTR_A, MUIV_EveryTime, late);    // added: waits for the next set
    });
    Action keeper([&](IPTR) { log.push_back("keeper"); });
    Action victim([&](IPTR) { log.push_back("victim"); });
    notifyHook(o, ATTR_A, MUIV_EveryTime, killer);
    notifyHook(o, ATTR_A, MUIV_EveryTime, keeper);
    DoMethod(o, MUIM_Notify, ATTR_A, MUIV_EveryTime, other, 3, MUIM_CallHook, &victim.hook, 0);

    SetAttrs(o, ATTR_A, 1);
    // victim was removed before its turn came, and late was added too late for this set, though
    // both changes happened while the chain was running.
    EXPECT_EQ(log, (std::vector<std::string>{"killer", "keeper"}));

    log.clear();
    DoMethod(o, MUIM_KillNotify, ATTR_A); // the first one of A: killer
    SetAttrs(o, ATTR_A, 2);
    // killer does not run this time, so late is registered just once and stands last.
    EXPECT_EQ(log, (std::vector<std::string>{"keeper", "late"}));
    DisposeObject(o);
    DisposeObject(other);
}

TEST_F(NotifyTest, ObjectDisposedDuringAChainIsNotCalledAgain)
{
    // The source disposed by its own notification: the rest of the chain and the rest of
    // the tag list are dropped.
    {
        Object *o = newNotify();
        std::vector<std::string> log;
        Action disposer([&](IPTR) {
            log.push_back("dispose");
            // The set is still running on this object when it goes. Nothing may touch `o`
            // afterwards, so this block has no disposal at its end.
            DisposeObject(o);
        });
        Action after([&](IPTR) { log.push_back("after"); });
        notifyHook(o, ATTR_A, MUIV_EveryTime, disposer);
        notifyHook(o, ATTR_B, MUIV_EveryTime, after);
        // ATTR_B has its own notification and comes second in the same tag list, so a set that
        // carried on after the disposal would log "after".
        SetAttrs(o, ATTR_A, 1, ATTR_B, 1);
        EXPECT_EQ(log, std::vector<std::string>{"dispose"});
    }
    // A target disposed by an earlier notification of the chain is not called.
    {
        Object *src = newNotify();
        Object *target = newNotify();
        std::vector<std::string> log;
        Action disposer([&](IPTR) {
            // The hook runs for both sets below; the null check keeps the second run from
            // disposing the target twice.
            if (target) {
                log.push_back("dispose target");
                DisposeObject(target);
                target = nullptr;
            }
        });
        Action onTarget([&](IPTR) { log.push_back("target called"); });
        notifyHook(src, ATTR_A, MUIV_EveryTime, disposer);
        DoMethod(src, MUIM_Notify, ATTR_A, MUIV_EveryTime, target, 3, MUIM_CallHook, &onTarget.hook, 0);
        SetAttrs(src, ATTR_A, 1);
        // Runs the chain once more, now that the target has been gone since before the set began.
        SetAttrs(src, ATTR_A, 2);
        EXPECT_EQ(log, std::vector<std::string>{"dispose target"});
        DisposeObject(src);
    }
}

TEST_F(NotifyTest, TargetsAndActionMethods)
{
    Object *app = newNotify();
    Object *win = newNotify();
    Object *parent = newNotify();
    Object *o = newNotify();
    Object *x = newNotify();
    Object *y = newNotify();
    // Gives `o` its parent, window and application directly. The special targets below are
    // resolved through these links, without a real window.
    muiSetFamily(o, parent, win, app);

    // Notify keeps no foreign attributes: each target reports what reached it.
    std::vector<std::pair<Object *, IPTR>> got;
    // An Action cannot be copied, and its hook holds its own address. Held by pointer, each one
    // stays in place when the vector grows.
    std::vector<std::unique_ptr<Action>> recorders;
    for (Object *t : {app, win, parent, x, y}) {
        recorders.push_back(std::make_unique<Action>([&got, t](IPTR v) { got.emplace_back(t, v); }));
        notifyHook(t, ATTR_B, MUIV_EveryTime, *recorders.back());
    }
    // The 3 is the number of words that follow: the method, the attribute and the value.
    // MUIV_TriggerValue among them is replaced by the value set when the notification fires.
    DoMethod(o, MUIM_Notify, ATTR_A, MUIV_EveryTime, MUIV_Notify_Application, 3, MUIM_Set, ATTR_B,
             MUIV_TriggerValue);
    DoMethod(o, MUIM_Notify, ATTR_A, MUIV_EveryTime, MUIV_Notify_Window, 3, MUIM_Set, ATTR_B,
             MUIV_NotTriggerValue);
    DoMethod(o, MUIM_Notify, ATTR_A, MUIV_EveryTime, MUIV_Notify_Parent, 3, MUIM_Set, ATTR_B, 9);
    // Six words follow, including the 0 that ends the object list. MultiSet names the objects it
    // sets, so x and y are reached although the target is `o` itself.
    DoMethod(o, MUIM_Notify, ATTR_A, MUIV_EveryTime, MUIV_Notify_Self, 6, MUIM_MultiSet, ATTR_B,
             MUIV_TriggerValue, x, y, 0);

    SetAttrs(o, ATTR_A, 1);
    // In order of registration: the application gets the 1 that was set, the window its opposite
    // 0, the parent the fixed 9, and x and y the 1 again.
    EXPECT_EQ(got, (std::vector<std::pair<Object *, IPTR>>{{app, 1}, {win, 0}, {parent, 9}, {x, 1}, {y, 1}}));
    for (Object *t : {o, app, win, parent, x, y})
        DisposeObject(t);
}

// A subclass that swallows one attribute before the Notify class sees it.
IPTR swallowDispatch(IClass *cl, Object *obj, Msg msg)
{
    // Rewrites the tag in the message's own list before passing it on. TAG_IGNORE makes the
    // superclass skip that one item, while the others in the list are still set.
    if (msg->MethodID == OM_SET) {
        TagItem *walk = reinterpret_cast<opSet *>(msg)->ops_AttrList;
        while (TagItem *t = NextTagItem(&walk))
            if (t->ti_Tag == ATTR_SWALLOWED)
                t->ti_Tag = TAG_IGNORE;
    }
    return DoSuperMethodA(cl, obj, msg);
}

TEST_F(NotifyTest, SubclassSeesAndFiltersEverySet)
{
    MUI_CustomClass *mcc = MUI_CreateCustomClass(nullptr, MUIC_Notify, nullptr, 0, swallowDispatch);
    ASSERT_NE(mcc, nullptr);
    Object *o = NewObject(mcc->mcc_Class, nullptr, TAG_DONE, 0);
    int swallowed = 0, passed = 0;
    Action a([&](IPTR) { ++swallowed; });
    Action b([&](IPTR) { ++passed; });
    notifyHook(o, ATTR_SWALLOWED, MUIV_EveryTime, a);
    notifyHook(o, ATTR_A, MUIV_EveryTime, b);

    SetAttrs(o, ATTR_SWALLOWED, 1, ATTR_A, 1);
    DoMethod(o, MUIM_Set, ATTR_SWALLOWED, 2);
    DoMethod(o, MUIM_MultiSet, ATTR_SWALLOWED, 3, o, 0);
    // MUIM_Set and MUIM_MultiSet also pass through the subclass as OM_SET, or one of them would
    // have reached the hook. ATTR_A was set once, in the first list.
    EXPECT_EQ(swallowed, 0);
    EXPECT_EQ(passed, 1);
    DisposeObject(o);
    // Succeeds only because the class's one object was disposed first.
    EXPECT_TRUE(MUI_DeleteCustomClass(mcc));
}

TEST_F(NotifyTest, VersionComesFromTheNearestClassThatHasOne)
{
    IClass *mid = MakeClass(nullptr, nullptr, NotifyClass(), 0, 0);
    mid->cl_Dispatcher = [](IClass *cl, Object *o, Msg m) { return DoSuperMethodA(cl, o, m); };
    IClass *leaf = MakeClass(nullptr, nullptr, mid, 0, 0);
    leaf->cl_Dispatcher = mid->cl_Dispatcher;
    // Only the middle class has a version. An object of leaf finds none in its own class and takes
    // 20.121 from the next one up; a plain Notify object answers 0.
    muiSetClassVersion(mid, 20, 121);
    Object *o = NewObject(leaf, nullptr, TAG_DONE, 0);
    EXPECT_EQ(xget(o, MUIA_Version), 20u);
    EXPECT_EQ(xget(o, MUIA_Revision), 121u);
    Object *plain = newNotify();
    EXPECT_EQ(xget(plain, MUIA_Version), 0u);
    DisposeObject(o);
    DisposeObject(plain);
    // Subclass first: a class cannot be freed while another is built on it.
    EXPECT_TRUE(FreeClass(leaf));
    EXPECT_TRUE(FreeClass(mid));
}

TEST_F(NotifyTest, UserDataAndFindUData)
{
    Object *o = NewObject(NotifyClass(), nullptr, MUIA_UserData, 42, MUIA_ObjectID, 7);
    EXPECT_EQ(xget(o, MUIA_UserData), 42u);
    EXPECT_EQ(xget(o, MUIA_ObjectID), 7u);
    EXPECT_EQ(DoMethod(o, MUIM_FindUData, 42), toIPTR(o));
    EXPECT_EQ(DoMethod(o, MUIM_FindUData, 41), 0u);
    // The object is found by its old value 42, and the attribute being set is the user data
    // itself, so from now on 43 identifies it.
    DoMethod(o, MUIM_SetUData, 42, MUIA_UserData, 43);
    EXPECT_EQ(xget(o, MUIA_UserData), 43u);
    DisposeObject(o);
}

} // namespace
