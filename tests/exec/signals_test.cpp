/*
 * Tests per-task signal bits, task lookup, IoErr, Forbid sections and the turning of SIGINT and
 * SIGTERM into a task signal. Signal state belongs to a task and each thread is its own task, so
 * tests of plain bits run inside onThread, where leftovers vanish from view with the thread. Tests
 * that use the main task share its bits with the rest of the run, so their fixtures clear them and
 * take hooks and handlers away again. Where a lost signal could block, a Watchdog raises a spare
 * bit that makes the comparison fail.
 */
#include "exec/errors.h"
#include "exec/exec.h"
#include "exec/watchdog.h"

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace
{

// Runs f on a new thread (a task of its own) and waits for it.
template <class F> void onThread(F f)
{
    // The join also orders memory: locals that f writes by reference can be read without a lock
    // once onThread returns.
    std::thread t(f);
    t.join();
}

TEST(Signals, AllocationHandsOutUserBitsOnlyAndClearsThem)
{
    onThread([] {
        SetSignal(1UL << 16, 1UL << 16); // a stale bit must not survive its allocation
        // Asking for -1 gives the lowest free bit, so sixteen calls yield 16 to 31 in order and
        // the next one finds nothing.
        for (int b = 16; b < 32; ++b)
            EXPECT_EQ(AllocSignal(-1), b);
        EXPECT_EQ(AllocSignal(-1), -1);
        EXPECT_EQ(SetSignal(0, 0) & (1UL << 16), 0u);

        // With only bit 20 free again, a request for 21 must fail rather than fall back to 20.
        FreeSignal(20);
        EXPECT_EQ(AllocSignal(21), -1) << "taken";
        EXPECT_EQ(AllocSignal(20), 20);
        for (BYTE reserved : {0, 8, 12, 15})
            EXPECT_EQ(AllocSignal(reserved), -1) << int(reserved);
        EXPECT_EQ(AllocSignal(32), -1);
    });
}

TEST(Signals, SetSignalReadsWithoutClearingAndClearsOnlyItsMask)
{
    onThread([] {
        // Starts from an empty mask, because the comparisons below check the whole value and not
        // just single bits.
        SetSignal(0, ~0U);
        Signal(FindTask(nullptr), SIGBREAKF_CTRL_C | (1UL << 20));
        EXPECT_EQ(SetSignal(0, 0), SIGBREAKF_CTRL_C | (1UL << 20));
        EXPECT_EQ(SetSignal(0, 0), SIGBREAKF_CTRL_C | (1UL << 20)) << "testing does not clear";
        // The return value is the mask as it was before the change, so CTRL_C still shows here and
        // is gone only in the next read.
        EXPECT_EQ(SetSignal(0, SIGBREAKF_CTRL_C), SIGBREAKF_CTRL_C | (1UL << 20));
        EXPECT_EQ(SetSignal(0, 0), 1UL << 20);
    });
}

TEST(Signals, WaitTakesOnlyTheBitsOfItsMask)
{
    onThread([] {
        BYTE a = AllocSignal(-1), b = AllocSignal(-1);
        Task *me = FindTask(nullptr);
        // The delay makes it likely that Wait is already asleep, but the result is the same if the
        // signal comes first. Both bits arrive in one call, so b is pending when Wait returns a.
        std::thread sender([me, a, b] {
            std::this_thread::sleep_for(20ms);
            Signal(me, (1UL << a) | (1UL << b));
        });
        EXPECT_EQ(Wait(1UL << a), 1UL << a);
        sender.join();
        EXPECT_EQ(SetSignal(0, 0) & ((1UL << a) | (1UL << b)), 1UL << b) << "b stays pending";
        EXPECT_EQ(Wait((1UL << a) | (1UL << b)), 1UL << b) << "already pending: no sleep";
        // An empty mask could never be satisfied, so Wait must return at once.
        EXPECT_EQ(Wait(0), 0u);
    });
}

TEST(Signals, PingPongBetweenTwoTasks)
{
    std::atomic<Task *> other{nullptr};
    Task *me = nullptr;
    std::mutex m;
    std::condition_variable cv;
    // Both tasks use the same bit number without clashing, since each has its own set of bits.
    constexpr ULONG PING = 1UL << 17;
    constexpr int ROUNDS = 2000;
    std::thread peer([&] {
        {
            // Storing under the mutex keeps the change from falling between the waiter's test and
            // its sleep, where the notify would be missed.
            std::lock_guard lk(m);
            other = FindTask(nullptr);
        }
        cv.notify_all();
        for (int i = 0; i < ROUNDS; ++i) {
            // Pings strictly alternate. A signal is a bit and not a counter, so two pings sent
            // before a Wait would merge into one. The peer reads me only after the first ping, by
            // which time it has been set.
            Wait(PING);
            Signal(me, PING);
        }
    });
    onThread([&] {
        me = FindTask(nullptr);
        std::unique_lock lk(m);
        cv.wait(lk, [&] { return other.load() != nullptr; });
        lk.unlock();
        for (int i = 0; i < ROUNDS; ++i) {
            Signal(other, PING);
            ASSERT_EQ(Wait(PING), PING);
        }
    });
    peer.join();
}

TEST(Tasks, EachThreadHasItsOwnTaskAndTheFirstIsTheMainTask)
{
    Task *mainTask = FindTask(nullptr);
    EXPECT_EQ(mainTask, MainTask());
    EXPECT_NE(ProcessPort(mainTask), nullptr) << "the main task is a process";
    Task *a = nullptr, *a2 = nullptr, *fromThread = nullptr;
    MsgPort *portOfThread = nullptr;
    // ProcessPort is called while the thread still runs; after the join its task pointers are only
    // compared, never followed.
    onThread([&] {
        a = FindTask(nullptr);
        a2 = FindTask(nullptr);
        fromThread = MainTask();
        portOfThread = ProcessPort(a);
    });
    EXPECT_EQ(a, a2);
    EXPECT_NE(a, mainTask);
    EXPECT_EQ(fromThread, mainTask);
    EXPECT_EQ(portOfThread, nullptr) << "a plain thread is no process";
    EXPECT_EQ(FindTask("no such task"), nullptr);
}

TEST(Tasks, IoErrBelongsToEachTask)
{
    SetIoErr(0);
    // SetIoErr returns the value it replaces, here the 0 set just before. The error then stays on
    // the main task while the thread looks at its own.
    EXPECT_EQ(SetIoErr(ERROR_OBJECT_NOT_FOUND), 0);
    LONG seenOnThread = -1, previousOnThread = -1;
    onThread([&] {
        seenOnThread = IoErr();
        previousOnThread = SetIoErr(ERROR_WRITE_PROTECTED);
    });
    EXPECT_EQ(seenOnThread, 0);
    EXPECT_EQ(previousOnThread, 0);
    EXPECT_EQ(IoErr(), ERROR_OBJECT_NOT_FOUND);
    SetIoErr(0);
}

// A stand-in for the GUI's event loop: sleeps until woken, counts what happens.
struct FakeLoop {
    // Guards the counters, lastMask and waitThread, which the waiting task and signalling threads
    // both touch.
    static inline std::mutex m;
    static inline std::condition_variable cv;
    static inline int woken = 0;
    static inline int waits = 0;
    static inline ULONG lastMask = 0;
    static inline std::thread::id waitThread;

    static void wait(ULONG mask)
    {
        std::unique_lock lk(m);
        ++waits;
        lastMask = mask;
        waitThread = std::this_thread::get_id();
        // Taken while m is held, so wake cannot raise the counter until cv.wait lets go of the
        // lock. If woken goes from 3 to 4, the loop ends even when no bit of mask is set, leaving
        // the caller to look again.
        int seen = woken;
        // A wake that came before we slept is not lost: it raised the counter already.
        while ((SetSignal(0, 0) & mask) == 0 && woken == seen)
            cv.wait(lk);
    }
    static void wake()
    {
        {
            std::lock_guard lk(m);
            ++woken;
        }
        cv.notify_all();
    }
    static void reset()
    {
        std::lock_guard lk(m);
        woken = waits = 0;
        lastMask = 0;
    }
};

class MainTaskWaiterTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Counters and pending bits are cleared before the hooks go in, so each test counts from
        // zero.
        FakeLoop::reset();
        SetSignal(0, ~0U);
        SetMainTaskWaiter({FakeLoop::wait, FakeLoop::wake});
    }
    void TearDown() override { SetMainTaskWaiter({}); }
};

TEST_F(MainTaskWaiterTest, WaitOnTheMainTaskRunsTheLoopAndASignalWakesIt)
{
    BYTE bit = AllocSignal(-1);
    // A failed allocation gives -1, which must not reach the shifts below.
    ASSERT_GE(bit, 16);
    Task *mainTask = MainTask();
    std::thread sender([mainTask, bit] {
        std::this_thread::sleep_for(30ms);
        Signal(mainTask, 1UL << bit);
    });
    EXPECT_EQ(Wait((1UL << bit) | SIGBREAKF_CTRL_C), 1UL << bit);
    sender.join();
    std::lock_guard lk(FakeLoop::m);
    // At least one, not exactly one: a wake may end a wait early and send Wait round again.
    EXPECT_GE(FakeLoop::waits, 1);
    EXPECT_EQ(FakeLoop::lastMask, (1UL << bit) | SIGBREAKF_CTRL_C);
    EXPECT_EQ(FakeLoop::waitThread, std::this_thread::get_id());
    EXPECT_GE(FakeLoop::woken, 1);
    // The main task outlives this test, so the bit has to be given back.
    FreeSignal(bit);
}

TEST_F(MainTaskWaiterTest, PendingSignalsAndOtherTasksDoNotUseTheLoop)
{
    // The bit is pending before Wait is called, so waits stays 0, while the Signal itself still
    // counts one wake.
    Signal(MainTask(), SIGBREAKF_CTRL_D);
    EXPECT_EQ(Wait(SIGBREAKF_CTRL_D), SIGBREAKF_CTRL_D);
    onThread([] {
        Signal(FindTask(nullptr), SIGBREAKF_CTRL_E);
        EXPECT_EQ(Wait(SIGBREAKF_CTRL_E), SIGBREAKF_CTRL_E);
    });
    std::lock_guard lk(FakeLoop::m);
    EXPECT_EQ(FakeLoop::waits, 0);
    EXPECT_EQ(FakeLoop::woken, 1) << "only the signal to the main task wakes the loop";
}

TEST(Forbid, WaitStepsOutOfForbidAndTakesItBack)
{
    Task *mainTask = FindTask(nullptr);
    Forbid();
    // Another task that needs the Forbid section can run while we wait...
    std::thread other([mainTask] {
        Forbid();
        Signal(mainTask, SIGBREAKF_CTRL_F);
        Permit();
    });
    // The dog signals without entering Forbid, so it can end a Wait that wrongly kept the section;
    // bit 31 then fails the comparison.
    Watchdog dog(mainTask);
    EXPECT_EQ(Wait(SIGBREAKF_CTRL_F | WATCHDOG_BIT), SIGBREAKF_CTRL_F);
    other.join();

    // ...but once Wait returns we hold it again until Permit.
    std::atomic<bool> entered{false};
    std::thread late([&] {
        Forbid();
        entered = true;
        Permit();
    });
    // Gives the late thread time to try. A slow start could only hide an error here, not cause a
    // false failure.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(entered);
    Permit();
    late.join();
    EXPECT_TRUE(entered);
}

TEST(Forbid, NestsAndIgnoresAnUnmatchedPermit)
{
    Permit(); // nothing to leave
    Forbid();
    Forbid();
    // Depth goes from 2 to 1, so the other thread must stay blocked until the second Permit.
    Permit();
    std::atomic<bool> entered{false};
    std::thread other([&] {
        Forbid();
        entered = true;
        Permit();
    });
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(entered) << "still inside the outer Forbid";
    Permit();
    other.join();
    EXPECT_TRUE(entered);
}

class BreakSignalsTest : public ::testing::Test
{
  protected:
    // Does nothing; its address is the mark by which a test recognises a restored handler.
    static void previousHandler(int) {}
    void SetUp() override
    {
        struct sigaction sa {
        };
        sa.sa_handler = previousHandler;
        // Must come before InstallBreakSignals, so that previousHandler is what the install finds
        // and later puts back.
        sigaction(SIGINT, &sa, &savedInt_);
        sigaction(SIGTERM, &sa, &savedTerm_);
        SetSignal(0, ~0U);
        ASSERT_TRUE(InstallBreakSignals());
    }
    void TearDown() override
    {
        // Uninstalling first matters: it puts previousHandler back, which the saved handlers then
        // replace. The other way round, previousHandler would stay behind.
        UninstallBreakSignals();
        sigaction(SIGINT, &savedInt_, nullptr);
        sigaction(SIGTERM, &savedTerm_, nullptr);
        SetSignal(0, ~0U);
    }
    struct sigaction savedInt_ {
    };
    struct sigaction savedTerm_ {
    };
};

TEST_F(BreakSignalsTest, SigintAndSigtermRaiseCtrlCOnTheMainTask)
{
    Watchdog dog(MainTask());
    for (int sig : {SIGINT, SIGTERM}) {
        raise(sig);
        // Wait takes CTRL_C with it, so the SIGTERM round cannot pass on the bit left by SIGINT.
        EXPECT_EQ(Wait(SIGBREAKF_CTRL_C | WATCHDOG_BIT), SIGBREAKF_CTRL_C) << sig;
    }
}

TEST_F(BreakSignalsTest, ABreakStaysPendingUntilCleared)
{
    raise(SIGINT);
    // Polls for about a second at most, as the bit may show up after raise returns. Reading with
    // an empty mask leaves it pending.
    for (int i = 0; i < 1000 && !(SetSignal(0, 0) & SIGBREAKF_CTRL_C); ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(SetSignal(0, 0) & SIGBREAKF_CTRL_C);
    EXPECT_TRUE(SetSignal(0, 0) & SIGBREAKF_CTRL_C);
    SetSignal(0, SIGBREAKF_CTRL_C);
    EXPECT_FALSE(SetSignal(0, 0) & SIGBREAKF_CTRL_C);
}

TEST_F(BreakSignalsTest, UninstallRestoresThePreviousHandlers)
{
    EXPECT_TRUE(InstallBreakSignals()) << "a second install is harmless";
    // One uninstall must undo both installs and still find the handlers from before the first.
    UninstallBreakSignals();
    struct sigaction now {
    };
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, previousHandler);
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, previousHandler);
    raise(SIGINT); // goes to the restored handler
    EXPECT_FALSE(SetSignal(0, 0) & SIGBREAKF_CTRL_C);
    // Puts the handlers back in place for the uninstall in TearDown.
    ASSERT_TRUE(InstallBreakSignals());
}

} // namespace
