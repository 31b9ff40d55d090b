// timer.device through the I/O request calls. The test runs with QUILLAX_TIME_SCALE=600 (set
// before the first request reads it), so a minute passes in a tenth of a second.
#include "devices/timer.h"
#include "exec/exec.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

// A steady clock keeps the time limits below independent of changes to the system time.
double secondsSince(Clock::time_point t)
{
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// The kernel's own count for this process, so it includes threads the test did not start. It needs
// Linux's /proc and gives -1 when the line is not found. Dropping the 8 characters of "Threads:"
// leaves a tab, which stoi skips.
int threadCount()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0)
            return std::stoi(line.substr(8));
    return -1;
}

// Each test gets one reply port, shared by the requests it opens. Requests made by open belong to
// the fixture, so a test may close one but must not delete it.
class TimerTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        InstallTimerDevice();
        port = CreateMsgPort();
        ASSERT_NE(port, nullptr);
    }
    void TearDown() override
    {
        for (TimeRequest *tr : requests) {
            // Requests may still be out here, or may have been closed by their test, so
            // CloseDevice has to bear a second call. The port goes last, because a pending request
            // replies to it until it is closed.
            CloseDevice(&tr->tr_node);
            DeleteIORequest(&tr->tr_node);
        }
        DeleteMsgPort(port);
    }

    TimeRequest *open(ULONG unit = UNIT_VBLANK)
    {
        auto *tr = reinterpret_cast<TimeRequest *>(CreateIORequest(port, sizeof(TimeRequest)));
        EXPECT_NE(tr, nullptr);
        EXPECT_EQ(OpenDevice(TIMERNAME, unit, &tr->tr_node, 0), 0);
        requests.push_back(tr);
        return tr;
    }

    // Returns at once; the reply comes to the port later. The request must not be out already,
    // since the device works on this same memory. Times are given unscaled: 60 seconds pass in 0.1
    // s at scale 600.
    static void send(TimeRequest *tr, ULONG secs, ULONG micro = 0)
    {
        tr->tr_node.io_Command = TR_ADDREQUEST;
        tr->tr_time.tv_secs = secs;
        tr->tr_time.tv_micro = micro;
        SendIO(&tr->tr_node);
    }

    MsgPort *port = nullptr;
    std::vector<TimeRequest *> requests;
};

TEST_F(TimerTest, TheScaleComesFromTheEnvironment)
{
    EXPECT_EQ(TimerTimeScale(), 600u);
}

TEST(TimeScaleText, OnlyWholeNumbersFromOneUp)
{
    // The scale is a 32-bit number, so 4294967295 is the largest accepted, and one more is refused
    // and not wrapped round to 0.
    struct Case {
        const char *text;
        std::optional<ULONG> scale;
    } cases[] = {{"600", 600},
                 {"1", 1},
                 {"4294967295", 4294967295u},
                 {"0", std::nullopt},
                 {"-5", std::nullopt},
                 {"", std::nullopt},
                 {"12x", std::nullopt},
                 {" 5", std::nullopt},
                 {"4294967296", std::nullopt},
                 {"1.5", std::nullopt}};
    for (const Case &c : cases)
        EXPECT_EQ(parseTimeScale(c.text), c.scale) << '"' << c.text << '"';
}

TEST_F(TimerTest, AMinuteAtScale600FiresAfterATenthOfASecond)
{
    TimeRequest *tr = open();
    auto start = Clock::now();
    send(tr, 60);
    EXPECT_EQ(CheckIO(&tr->tr_node), nullptr);
    EXPECT_EQ(WaitIO(&tr->tr_node), 0);
    double took = secondsSince(start);
    // 60 s / 600 is 0.1 s. The lower limit leaves 5 ms for rounding, the upper one leaves time for
    // a busy machine.
    EXPECT_GE(took, 0.095);
    EXPECT_LT(took, 0.5);
}

TEST_F(TimerTest, RequestsReplyInOrderOfTheirDueTimes)
{
    TimeRequest *a = open(), *b = open(UNIT_MICROHZ), *c = open();
    // Due after 0.3, 0.1 and 0.2 s, so the replies must come as b, c, a, although b is on another
    // unit.
    send(a, 180);
    send(b, 60);
    send(c, 120);
    std::vector<Message *> order;
    while (order.size() < 3) {
        // A signal does not count messages: two replies may raise it once. The port is therefore
        // emptied after each wake, or the next Wait could sleep with a reply already there.
        Wait(PortSignalMask(port));
        while (Message *m = GetMsg(port))
            order.push_back(m);
    }
    EXPECT_EQ(order, (std::vector<Message *>{&b->tr_node.io_Message, &c->tr_node.io_Message,
                                             &a->tr_node.io_Message}));
    for (TimeRequest *tr : {a, b, c})
        EXPECT_EQ(tr->tr_node.io_Error, 0);
}

TEST_F(TimerTest, CheckIOAndWaitIOFollowTheRequest)
{
    TimeRequest *tr = open();
    EXPECT_EQ(CheckIO(&tr->tr_node), &tr->tr_node) << "a request never sent counts as done";
    EXPECT_EQ(WaitIO(&tr->tr_node), 0) << "and WaitIO returns at once";

    TimeRequest *early = open();
    // Due long before tr's 50 ms, so its reply is first on the port when WaitIO looks for tr's.
    send(early, 0, 1000);
    send(tr, 30);
    EXPECT_EQ(CheckIO(&tr->tr_node), nullptr);
    EXPECT_EQ(WaitIO(&tr->tr_node), 0);
    EXPECT_EQ(CheckIO(&tr->tr_node), &tr->tr_node);
    // WaitIO took only its own request off the port; the earlier reply is still there.
    EXPECT_EQ(GetMsg(port), &early->tr_node.io_Message);
    EXPECT_EQ(GetMsg(port), nullptr);
}

TEST_F(TimerTest, AbortIOEndsOnlyThePendingRequestItIsGiven)
{
    TimeRequest *hour = open(), *minute = open();
    send(hour, 3600); // six seconds at this scale
    send(minute, 60);
    auto start = Clock::now();
    EXPECT_EQ(AbortIO(&hour->tr_node), 0);
    EXPECT_EQ(WaitIO(&hour->tr_node), IOERR_ABORTED);
    // The limit lies below the 0.1 s of the other request, so that one falling due cannot be what
    // ended the wait.
    EXPECT_LT(secondsSince(start), 0.09) << "the abort did not wait for the request to be due";
    EXPECT_EQ(AbortIO(&hour->tr_node), IOERR_NOCMD) << "a done request cannot be aborted";

    EXPECT_EQ(WaitIO(&minute->tr_node), 0);
    EXPECT_EQ(AbortIO(&minute->tr_node), IOERR_NOCMD);
}

TEST_F(TimerTest, ARequestReArmedFromItsReplyFiresEveryPeriod)
{
    TimeRequest *tr = open();
    auto start = Clock::now();
    send(tr, 30); // 50 ms
    for (int fired = 0; fired < 4; ++fired) {
        Wait(PortSignalMask(port));
        // The signal alone does not prove that the request is done. WaitIO then takes the reply
        // off the port, which must happen before the same request is sent again.
        ASSERT_NE(CheckIO(&tr->tr_node), nullptr);
        EXPECT_EQ(WaitIO(&tr->tr_node), 0);
        // The fourth reply is not re-armed, which leaves nothing pending and makes four periods of
        // 50 ms, 0.2 s in all.
        if (fired < 3)
            send(tr, 30);
    }
    double took = secondsSince(start);
    EXPECT_GE(took, 0.19);
    EXPECT_LT(took, 1.0);
}

TEST_F(TimerTest, WaitUntilUnitWaitsForASystemTime)
{
    TimeRequest *now = open();
    now->tr_node.io_Command = TR_GETSYSTIME;
    ASSERT_EQ(DoIO(&now->tr_node), 0);
    // 1 January 1978 to a time after 2020.
    EXPECT_GT(now->tr_time.tv_secs, 1'325'376'000u);
    EXPECT_LT(now->tr_time.tv_micro, 1'000'000u);

    TimeRequest *until = open(UNIT_WAITUNTIL);
    auto start = Clock::now();
    // On this unit the time is a moment and not a length. Carrying tv_micro over puts it 120 s
    // after the reading, which is 0.2 s at this scale.
    send(until, now->tr_time.tv_secs + 120, now->tr_time.tv_micro); // two minutes from now
    EXPECT_EQ(WaitIO(&until->tr_node), 0);
    EXPECT_GE(secondsSince(start), 0.15);
    EXPECT_LT(secondsSince(start), 0.7);

    // A moment already past is answered without error, not refused and not waited for.
    send(until, 1, 0); // long past
    EXPECT_EQ(WaitIO(&until->tr_node), 0);
}

TEST_F(TimerTest, RefusalsAreNumbers)
{
    IORequest *plain = CreateIORequest(port, sizeof(IORequest));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(OpenDevice("no.device", 0, plain, 0), IOERR_OPENFAIL);
    // The request was created with the size of a bare IORequest, so a device that wrote tr_time
    // would write past its end.
    EXPECT_EQ(OpenDevice(TIMERNAME, 0, plain, 0), IOERR_BADLENGTH) << "no room for tr_time";
    DeleteIORequest(plain);

    auto *tr = reinterpret_cast<TimeRequest *>(CreateIORequest(port, sizeof(TimeRequest)));
    EXPECT_EQ(OpenDevice(TIMERNAME, 99, &tr->tr_node, 0), IOERR_OPENFAIL);
    EXPECT_EQ(tr->tr_node.io_Device, nullptr);
    tr->tr_node.io_Command = TR_ADDREQUEST;
    // The failed open left io_Device null, so DoIO has no device to ask and must answer with an
    // error by itself.
    EXPECT_EQ(DoIO(&tr->tr_node), IOERR_OPENFAIL) << "a request on no device";
    DeleteIORequest(&tr->tr_node);

    EXPECT_EQ(CreateIORequest(nullptr, sizeof(TimeRequest)), nullptr);
    EXPECT_EQ(CreateIORequest(port, 4), nullptr);

    TimeRequest *open1 = open();
    open1->tr_node.io_Command = TR_SETSYSTIME;
    EXPECT_EQ(DoIO(&open1->tr_node), IOERR_NOCMD);
}

TEST_F(TimerTest, ClosingWithARequestOutAbortsItAndTheLastCloseEndsTheThread)
{
    // Taken before the first open, because it is an open that starts the scheduler thread.
    const int before = threadCount();
    TimeRequest *a = open(), *b = open();
    EXPECT_EQ(threadCount(), before + 1) << "one scheduler thread for every open request";
    send(a, 3600);
    CloseDevice(&a->tr_node);
    EXPECT_EQ(a->tr_node.io_Error, IOERR_ABORTED);
    EXPECT_EQ(GetMsg(port), nullptr) << "the aborted reply was taken back";
    // The request b is still open and keeps the thread alive; closing it is the last close.
    EXPECT_EQ(threadCount(), before + 1);
    CloseDevice(&b->tr_node);
    EXPECT_EQ(threadCount(), before);

    // Opening again starts a fresh scheduler that works.
    TimeRequest *c = open();
    send(c, 6);
    EXPECT_EQ(WaitIO(&c->tr_node), 0);
}

// A process waits on its own port for its own timer, as the backup process's owner does.
LONG timedProcess()
{
    InstallTimerDevice();
    MsgPort *p = CreateMsgPort();
    auto *tr = reinterpret_cast<TimeRequest *>(CreateIORequest(p, sizeof(TimeRequest)));
    LONG result = -1;
    if (tr && OpenDevice(TIMERNAME, UNIT_VBLANK, &tr->tr_node, 0) == 0) {
        tr->tr_node.io_Command = TR_ADDREQUEST;
        tr->tr_time.tv_secs = 12;
        SendIO(&tr->tr_node);
        // Ctrl-C is in the mask so that a break also ends the wait.
        ULONG got = Wait(PortSignalMask(p) | SIGBREAKF_CTRL_C);
        // Success is 1, WaitIO's 0 plus one. -2 means a wake without a finished timer, and -1 that
        // the device was never opened.
        result = (got & PortSignalMask(p)) && CheckIO(&tr->tr_node) ? WaitIO(&tr->tr_node) + 1 : -2;
        CloseDevice(&tr->tr_node);
    }
    DeleteIORequest(&tr->tr_node);
    DeleteMsgPort(p);
    return result;
}

TEST_F(TimerTest, ARequestFromAnotherProcessWakesThatProcess)
{
    Process *proc = CreateNewProcTags(NP_Entry, timedProcess, NP_Name, "timer user");
    ASSERT_NE(proc, nullptr);
    EXPECT_EQ(WaitProcess(proc), 1);
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QUILLAX_TIME_SCALE", "600", 1);
    return RUN_ALL_TESTS();
}
