#include "exec/errors.h"
#include "exec/exec.h"
#include "exec/watchdog.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace
{

enum : LONG { START = 2000, HIT, NEXT, END, QUIT, QUIT_ACK, STOP };

struct ProtoMsg {
    Message msg;
    LONG code = 0;
    int count = 0; // START: hits to report; HIT: the hit's number; START in the race: a delay
};

ProtoMsg *take(MsgPort *port)
{
    return reinterpret_cast<ProtoMsg *>(waitMsg(port));
}

MsgPort *ownPort()
{
    return ProcessPort(FindTask(nullptr));
}

void spin(int micros)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(micros);
    while (std::chrono::steady_clock::now() < until) {
    }
}

// Reports `count` hits one at a time, each answered before it goes on, and ends with a
// last reply given inside Forbid. It dawdles after that reply, so an owner that could see
// the reply early would find `returned` still false.
std::atomic<bool> returned{false};
std::atomic<LONG> ioErrAtStart{-1};
std::atomic<bool> sawOwnName{false};

LONG reporter()
{
    ioErrAtStart = IoErr();
    SetIoErr(ERROR_DISK_FULL);
    sawOwnName = std::strcmp(FindTask(nullptr)->tc_Node.ln_Name, "TestReporter") == 0;
    auto *m = take(ownPort());
    int hits = m->count;
    for (int i = 0; i < hits; ++i) {
        m->code = HIT;
        m->count = i;
        ReplyMsg(&m->msg);
        m = take(ownPort());
        if (!m || m->code == STOP)
            break;
    }
    Forbid();
    m->code = END;
    ReplyMsg(&m->msg);
    std::this_thread::sleep_for(30ms);
    returned = true;
    return 0;
}

TEST(Processes, ConversationEndsWithALastReplyThatJoinsTheProcess)
{
    returned = false;
    SetIoErr(ERROR_OBJECT_IN_USE);
    MsgPort *replies = CreateMsgPort();
    Process *p = CreateNewProcTags(NP_Entry, reporter, NP_Name, "TestReporter", NP_StackSize, 20000,
                                   NP_Priority, -10, NP_CodeType, CODETYPE_PPC, TAG_USER + 0x403, TRUE);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(FindTask("TestReporter"), p);
    EXPECT_EQ(ProcessPort(p), p->pr_MsgPort);
    EXPECT_EQ(ProcessStackSize(p), 20000);
    EXPECT_EQ(ProcessPriority(p), -10);
    EXPECT_EQ(p->tc_Node.ln_Pri, -10);
    EXPECT_EQ(RunningProcessCount(), 1u);

    ProtoMsg msg;
    msg.code = START;
    msg.count = 3;
    msg.msg.mn_ReplyPort = replies;
    PutMsg(p->pr_MsgPort, &msg.msg);
    int hits = 0;
    for (;;) {
        ProtoMsg *r = take(replies);
        ASSERT_EQ(r, &msg);
        if (r->code == END)
            break;
        ASSERT_EQ(r->code, HIT);
        EXPECT_EQ(r->count, hits++);
        r->code = NEXT;
        PutMsg(p->pr_MsgPort, &r->msg);
    }
    EXPECT_EQ(hits, 3);
    EXPECT_TRUE(returned) << "the last reply arrives only once the process has gone";
    EXPECT_EQ(RunningProcessCount(), 0u) << "taking the last reply joined it";
    EXPECT_EQ(FindTask("TestReporter"), nullptr);
    EXPECT_EQ(WaitProcess(p), -1) << "already joined";
    EXPECT_EQ(ioErrAtStart, 0) << "a process starts with its own IoErr";
    EXPECT_TRUE(sawOwnName);
    EXPECT_EQ(IoErr(), ERROR_OBJECT_IN_USE);
    DeleteMsgPort(replies);
    SetIoErr(0);
}

// Ends as soon as it can, after a delay the START message gives, answering a QUIT that
// reached it in time.
LONG quickEnder()
{
    auto *m = take(ownPort());
    spin(m->count);
    Forbid();
    auto *quit = reinterpret_cast<ProtoMsg *>(GetMsg(ownPort()));
    m->code = END;
    ReplyMsg(&m->msg);
    if (quit) {
        quit->code = QUIT_ACK;
        ReplyMsg(&quit->msg);
    }
    return 0;
}

TEST(Processes, QuitHandshakeNeverSendsToAnEndedProcess)
{
    MsgPort *replies = CreateMsgPort();
    int quitsSent = 0;
    for (int round = 0; round < 300; ++round) {
        Process *p = CreateNewProcTags(NP_Entry, quickEnder, NP_Name, "TestQuickEnder");
        ASSERT_NE(p, nullptr);
        ProtoMsg start, quit;
        start.code = START;
        start.count = round % 40;
        start.msg.mn_ReplyPort = replies;
        PutMsg(p->pr_MsgPort, &start.msg);
        spin((round * 7) % 40);

        // The owner's side: under Forbid, either the end is already here or the process
        // is still there to take the QUIT.
        Forbid();
        bool ended = false;
        while (auto *r = reinterpret_cast<ProtoMsg *>(GetMsg(replies)))
            ended |= r->code == END;
        if (!ended) {
            quit.code = QUIT;
            quit.msg.mn_ReplyPort = replies;
            PutMsg(p->pr_MsgPort, &quit.msg);
            ++quitsSent;
        }
        Permit();
        for (bool acked = ended; !acked;) {
            ProtoMsg *r = take(replies);
            ASSERT_NE(r, nullptr) << "round " << round << ": the QUIT was never answered";
            acked = r->code == QUIT_ACK;
        }
        ASSERT_EQ(RunningProcessCount(), 0u) << "round " << round;
        EXPECT_EQ(GetMsg(replies), nullptr);
    }
    RecordProperty("quits", quitsSent);
    DeleteMsgPort(replies);
}

// Waits for CTRL-C after its first report and then ends with a last END.
LONG stoppable()
{
    auto *m = take(ownPort());
    m->code = HIT;
    ReplyMsg(&m->msg);
    // The port's signal may still be set from the START message; only CTRL-C ends it.
    while (!(Wait(SIGBREAKF_CTRL_C | PortSignalMask(ownPort())) & SIGBREAKF_CTRL_C)) {
    }
    Forbid();
    m->code = END;
    ReplyMsg(&m->msg);
    return 7;
}

TEST(Processes, AStopRequestEndsAProcessWaitingForAnAnswer)
{
    MsgPort *replies = CreateMsgPort();
    Process *p = CreateNewProcTags(NP_Entry, stoppable, NP_Name, "TestStoppable");
    ASSERT_NE(p, nullptr);
    ProtoMsg msg;
    msg.code = START;
    msg.msg.mn_ReplyPort = replies;
    PutMsg(p->pr_MsgPort, &msg.msg);
    ASSERT_EQ(take(replies), &msg);
    EXPECT_EQ(msg.code, HIT);

    EXPECT_EQ(StopProcess(p), 7);
    EXPECT_EQ(RunningProcessCount(), 0u);
    EXPECT_EQ(GetMsg(replies), &msg.msg) << "its last reply is still delivered";
    EXPECT_EQ(msg.code, END);
    EXPECT_EQ(StopProcess(p), -1);
    DeleteMsgPort(replies);
}

std::atomic<int> plainRuns{0};
LONG plain()
{
    std::this_thread::sleep_for(20ms);
    ++plainRuns;
    return 5;
}

struct PollingLoop {
    static inline std::mutex m;
    static inline std::condition_variable cv;
    static inline int waits = 0;
    static void wait(ULONG)
    {
        std::unique_lock lk(m);
        ++waits;
        cv.wait_for(lk, 2ms);
    }
    static void wake() { cv.notify_all(); }
};

TEST(Processes, WaitProcessKeepsTheMainLoopRunningAndJoins)
{
    PollingLoop::waits = 0;
    SetMainTaskWaiter({PollingLoop::wait, PollingLoop::wake});
    Process *p = CreateNewProcTags(NP_Entry, plain, NP_Name, "TestPlain");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(WaitProcess(p), 5);
    SetMainTaskWaiter({});
    EXPECT_GE(PollingLoop::waits, 1);
    EXPECT_EQ(RunningProcessCount(), 0u);
    EXPECT_EQ(WaitProcess(p), -1);
}

TEST(Processes, JoinAllWaitsForEveryProcess)
{
    plainRuns = 0;
    for (int i = 0; i < 4; ++i)
        ASSERT_NE(CreateNewProcTags(NP_Entry, plain), nullptr);
    EXPECT_EQ(FindTask("New Process") != nullptr, true) << "a default name";
    JoinAllProcesses(FALSE);
    EXPECT_EQ(plainRuns, 4);
    EXPECT_EQ(RunningProcessCount(), 0u);
}

// How the thread of a process runs, as it sees itself.
std::atomic<int> seenNice{0}, seenPolicy{0};
LONG lookAtMyself()
{
    seenNice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    seenPolicy = sched_getscheduler(0);
    return 0;
}

// A process below priority 0 runs in the background, nicer than its starter by as much (by 10 at
// most, and 19 in all), so that the window's thread keeps the processor on a busy machine.
TEST(Processes, ABackgroundPriorityMakesTheThreadNicer)
{
    const int starter = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    struct Case {
        LONG priority;
        int nice;
        int policy;
    };
    for (const Case &c : {Case{0, starter, SCHED_OTHER}, Case{5, starter, SCHED_OTHER},
                          Case{-10, std::min(19, starter + 10), SCHED_BATCH},
                          Case{-100, std::min(19, starter + 10), SCHED_BATCH}}) {
        Process *p = CreateNewProcTags(NP_Entry, lookAtMyself, NP_Priority, c.priority);
        ASSERT_NE(p, nullptr);
        WaitProcess(p);
        EXPECT_EQ(seenNice, c.nice) << c.priority;
        EXPECT_EQ(seenPolicy, c.policy) << c.priority;
    }
}

std::atomic<bool> stuckReleased{false};
LONG stuck()
{
    // Deaf to breaks, as a thread inside a call that never returns is.
    while (!stuckReleased)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return 0;
}

TEST(Processes, AProcessGivenUpIsWaitedForByNobody)
{
    EXPECT_FALSE(ProcessesGivenUp());
    Process *p = CreateNewProcTags(NP_Entry, stuck, NP_Name, "TestStuck");
    ASSERT_NE(p, nullptr);
    AbandonProcess(p);
    EXPECT_EQ(RunningProcessCount(), 0u);
    EXPECT_TRUE(ProcessesGivenUp());
    JoinAllProcesses(TRUE); // returns although the process runs on
    EXPECT_EQ(WaitProcess(p), -1);
    stuckReleased = true; // it ends on its own
}

TEST(Processes, NoEntryNoProcess)
{
    SetIoErr(0);
    EXPECT_EQ(CreateNewProcTags(NP_Name, "Nothing"), nullptr);
    EXPECT_EQ(IoErr(), ERROR_REQUIRED_ARG_MISSING);
    EXPECT_EQ(WaitProcess(nullptr), -1);
    SetIoErr(0);
}

} // namespace
