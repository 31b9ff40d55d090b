// DOS notification on real files in a scratch drawer.
#include "dos/notify.h"
#include "dostest.h"

#include <chrono>
#include <cstdio>
#include <deque>
#include <fstream>
#include <thread>
#include <vector>

namespace
{

using namespace std::chrono_literals;
using dostest::writeFile;

// Drives StartNotify and EndNotify against real files and checks which messages or signals come
// back. A case starts requests on the fixture's single port, changes files in the scratch drawer,
// then polls the port for a bounded time. Messages point back to their request, so requests, names
// and port have to stay alive until the watch is ended, which is the order TearDown keeps. The
// thread count, read from the status text the kernel gives for this process, shows whether a
// watcher thread is running.
int threadCount()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // The wanted line is the label, a tab and the number: substr(8) skips the eight characters of
    // "Threads:" and stoi skips the tab.
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0)
            return std::stoi(line.substr(8));
    return -1;
}

// Owns what a running request refers to by raw pointer. Requests made outside start() are unknown
// to TearDown, so a case that builds its own must end it itself.
class NotifyTest : public dostest::DosTest
{
  protected:
    void SetUp() override
    {
        DosTest::SetUp();
        port = CreateMsgPort();
        ASSERT_NE(port, nullptr);
    }
    void TearDown() override
    {
        // Requests end first, so that nothing new can arrive while the port is drained, and the
        // port goes last because the requests point at it. A case may already have ended a
        // request; ending it again does nothing.
        for (auto &r : requests)
            EndNotify(r.get());
        while (Message *m = GetMsg(port))
            ReplyMsg(m);
        DeleteMsgPort(port);
        DosTest::TearDown();
    }

    // Returns a pointer that stays good until the fixture goes. A refused start is reported but
    // does not stop the case, and the request is stored either way.
    NotifyRequest *start(const std::string &name, ULONG flags = NRF_SEND_MESSAGE)
    {
        auto req = std::make_unique<NotifyRequest>();
        names.push_back(name);
        // Points into the stored copy, since the caller's string is often a temporary that is gone
        // after the call.
        req->nr_Name = names.back().data();
        req->nr_Flags = flags;
        // Has to be set before the start: a message request without a port is refused.
        req->nr_stuff.nr_Msg.nr_Port = port;
        EXPECT_EQ(StartNotify(req.get()), DOSTRUE) << name << " IoErr " << IoErr();
        requests.push_back(std::move(req));
        return requests.back().get();
    }

    // The messages that arrive within the time, taken off the port (not replied).
    std::vector<NotifyMessage *> collect(std::chrono::milliseconds within, std::size_t stopAt = 1000)
    {
        std::vector<NotifyMessage *> got;
        auto end = std::chrono::steady_clock::now() + within;
        // Stops early only when stopAt messages are in hand. With the default limit the whole
        // window is spent, so a check for silence costs its full time.
        while (got.size() < stopAt && std::chrono::steady_clock::now() < end) {
            // Sleeps only when the port is empty, so messages already queued come off without
            // delay.
            if (Message *m = GetMsg(port))
                got.push_back(reinterpret_cast<NotifyMessage *>(m));
            else
                std::this_thread::sleep_for(2ms);
        }
        return got;
    }

    // Returns at the first message, or null after two seconds. The reply is left to the caller.
    NotifyMessage *one()
    {
        auto got = collect(2000ms, 1);
        return got.empty() ? nullptr : got[0];
    }

    static void replyAll(const std::vector<NotifyMessage *> &msgs)
    {
        for (NotifyMessage *m : msgs)
            ReplyMsg(&m->nm_ExecMessage);
    }

    MsgPort *port = nullptr;
    std::deque<std::string> names; // a deque: the names stay put as it grows
    // The vector may move its pointers as it grows, but the requests keep their address, so
    // nr_stuff and nm_NReq stay valid.
    std::vector<std::unique_ptr<NotifyRequest>> requests;
};

TEST_F(NotifyTest, AWriteOfTheWatchedFileSendsAMessage)
{
    NotifyRequest *req = start(path("watched.cfg"));
    // The full name is filled in by the start itself, before any change to the file.
    EXPECT_STREQ(req->nr_FullName, path("watched.cfg").c_str());
    writeFile(path("watched.cfg"), "one");
    NotifyMessage *m = one();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->nm_NReq, req);
    EXPECT_EQ(m->nm_Class, NOTIFY_CLASS);
    EXPECT_EQ(m->nm_Code, NOTIFY_CODE);
    ReplyMsg(&m->nm_ExecMessage);
}

// MODE_OLDFILE opens read-write, as the system's own call does.
void readThroughOldFile(const std::string &name)
{
    const BPTR fh = Open(name.c_str(), MODE_OLDFILE);
    ASSERT_NE(fh, 0);
    char buffer[64];
    // Needs a file that is not empty. In the table below it holds "new" at this step, written
    // under "created" and carried through both renames.
    EXPECT_GT(Read(fh, buffer, sizeof buffer), 0);
    Close(fh);
}

// Changes a file that already exists, without creating or renaming anything, so the write alone
// has to cause the notification.
void writeThroughOldFile(const std::string &name, const std::string &text)
{
    const BPTR fh = Open(name.c_str(), MODE_OLDFILE);
    ASSERT_NE(fh, 0);
    EXPECT_EQ(Write(fh, text.data(), static_cast<LONG>(text.size())), static_cast<LONG>(text.size()));
    Close(fh);
}

// The steps run in order and lean on each other: "moved in" needs the "gone" that "moved away"
// left, and the later ones need the file back in place.
TEST_F(NotifyTest, EveryKindOfChangeCountsAndOtherFilesDoNot)
{
    writeFile(path("f"), "x");
    NotifyRequest *req = start(path("f"));
    struct Step {
        const char *what;
        std::function<void()> act;
        // Sets both the expected outcome and how long the step waits.
        bool notifies;
    } steps[] = {
        {"another file in the drawer", [&] { writeFile(path("other"), "o"); }, false},
        {"deleted", [&] { std::remove(path("f").c_str()); }, true},
        {"created", [&] { writeFile(path("f"), "new"); }, true},
        {"moved away", [&] { std::rename(path("f").c_str(), path("gone").c_str()); }, true},
        {"moved in", [&] { std::rename(path("gone").c_str(), path("f").c_str()); }, true},
        {"read only", [&] { (void)dostest::readFile(path("f")); }, false},
        {"read through a read-write handle", [&] { readThroughOldFile(path("f")); }, false},
        {"written in place", [&] { writeThroughOldFile(path("f"), "more"); }, true},
        {"emptied", [&] { std::fclose(std::fopen(path("f").c_str(), "w")); }, true},
    };
    for (const Step &s : steps) {
        s.act();
        // A step that should notify gets up to two seconds but goes on at the first message; a
        // silent one is watched for the full 150 ms.
        auto got = collect(s.notifies ? 2000ms : 150ms, 1);
        // A creation may report twice (made, then written); let the rest of it arrive.
        auto late = collect(100ms);
        got.insert(got.end(), late.begin(), late.end());
        // Only the presence of messages is compared, not their number, because one change may give
        // two.
        EXPECT_EQ(!got.empty(), s.notifies) << s.what;
        for (NotifyMessage *m : got)
            EXPECT_EQ(m->nm_NReq, req) << s.what;
        replyAll(got);
    }
}

// Two rounds are needed: the second shows that the watch follows the name and is not lost with the
// file that the first round replaced.
TEST_F(NotifyTest, ASafeWriteByRenameIsSeenAndTheWatchGoesOn)
{
    // The same file as PROGDIR:recents.cfg, reached by its POSIX path.
    writeFile(path("prog/recents.cfg"), "old");
    NotifyRequest *req = start("PROGDIR:recents.cfg", NRF_SEND_MESSAGE | NRF_WAIT_REPLY);
    // 9 is the message bit, 1, plus the wait-reply bit, 8: the start leaves the caller's flags as
    // they were.
    EXPECT_EQ(req->nr_Flags, 9u);
    for (const char *content : {"first", "second"}) {
        ASSERT_EQ(WriteFileSafely("PROGDIR:recents.cfg", dostest::bytes(content), SafeWriteKind::Other), 0);
        NotifyMessage *m = one();
        ASSERT_NE(m, nullptr) << content;
        EXPECT_EQ(m->nm_NReq, req);
        ReplyMsg(&m->nm_ExecMessage);
        // The reply may let a held-back change through, so the port is emptied before the next
        // round; otherwise its first message could belong to this one.
        replyAll(collect(100ms));
    }
}

TEST_F(NotifyTest, WaitReplyHoldsChangesBackToExactlyOneMoreMessage)
{
    writeFile(path("f"), "0");
    start(path("f"), NRF_SEND_MESSAGE | NRF_WAIT_REPLY);
    writeFile(path("f"), "1");
    NotifyMessage *first = one();
    ASSERT_NE(first, nullptr);
    writeFile(path("f"), "2");
    // Keeps the two writes apart, so that they are two changes and not one burst.
    std::this_thread::sleep_for(20ms);
    writeFile(path("f"), "3");
    EXPECT_TRUE(collect(200ms).empty()) << "nothing more while the first is out";

    ReplyMsg(&first->nm_ExecMessage);
    // Has no limit of one here: a second message would be collected too and fail the count.
    auto after = collect(300ms);
    EXPECT_EQ(after.size(), 1u) << "the changes made meanwhile give one message";
    replyAll(after);
    EXPECT_TRUE(collect(200ms).empty()) << "and nothing after that";
}

TEST_F(NotifyTest, WithoutWaitReplyEveryChangeSends)
{
    writeFile(path("f"), "0");
    start(path("f"));
    writeFile(path("f"), "1");
    ASSERT_NE(one(), nullptr);
    std::this_thread::sleep_for(30ms);
    writeFile(path("f"), "2");
    EXPECT_NE(one(), nullptr) << "the first message was never replied, yet the second came";
    // TearDown replies both.
}

TEST_F(NotifyTest, RequestsInOneDrawerEachGetOnlyTheirOwn)
{
    NotifyRequest *a = start(path("a.cfg"));
    NotifyRequest *b = start(path("b.cfg"));
    writeFile(path("a.cfg"), "a");
    // Takes the whole window, so that a stray message for the other request would show up as well.
    auto got = collect(300ms);
    ASSERT_FALSE(got.empty());
    for (NotifyMessage *m : got)
        EXPECT_EQ(m->nm_NReq, a);
    replyAll(got);

    // Ending one leaves the drawer watched for the other.
    EndNotify(a);
    // This write must stay silent now; if it did not, the loop below would meet a message that
    // belongs to the ended request.
    writeFile(path("a.cfg"), "a2");
    writeFile(path("b.cfg"), "b");
    got = collect(300ms);
    ASSERT_FALSE(got.empty());
    for (NotifyMessage *m : got)
        EXPECT_EQ(m->nm_NReq, b);
    replyAll(got);
}

TEST_F(NotifyTest, EndNotifyStopsMessagesTakesBackWaitingOnesAndEndsTheThread)
{
    // Taken before the start, so the checks hold whatever other threads the process has.
    const int before = threadCount();
    NotifyRequest *req = start(path("f"));
    EXPECT_EQ(threadCount(), before + 1);
    writeFile(path("f"), "1");
    // Long enough for the message to be queued, and nobody takes it, so EndNotify has to remove it
    // from the port.
    std::this_thread::sleep_for(150ms); // the message waits at the port
    EndNotify(req);
    EXPECT_EQ(GetMsg(port), nullptr) << "a message nobody took is taken back";
    EXPECT_EQ(req->nr_FullName, nullptr);
    // Checked straight after the call: EndNotify must wait until the thread is gone, not just ask
    // it to stop.
    EXPECT_EQ(threadCount(), before);
    writeFile(path("f"), "2");
    EXPECT_TRUE(collect(150ms).empty());
    EndNotify(req); // a second end does nothing

    // A new start runs a new watcher.
    start(path("f"));
    writeFile(path("f"), "3");
    EXPECT_NE(one(), nullptr);
}

TEST_F(NotifyTest, InitialNotificationAndSignals)
{
    writeFile(path("there"), "x");
    NotifyRequest *req = start(path("there"), NRF_SEND_MESSAGE | NRF_NOTIFY_INITIAL);
    NotifyMessage *m = one();
    ASSERT_NE(m, nullptr) << "the file exists at the start";
    EXPECT_EQ(m->nm_NReq, req);
    ReplyMsg(&m->nm_ExecMessage);
    start(path("absent"), NRF_SEND_MESSAGE | NRF_NOTIFY_INITIAL);
    EXPECT_TRUE(collect(150ms).empty()) << "a missing file gives no initial message";

    // -1 asks for any free signal; a negative result means none was left.
    BYTE bit = AllocSignal(-1);
    ASSERT_GE(bit, 0);
    // Lives on the stack and outside the fixture's list, so it has to be ended before this
    // function returns.
    NotifyRequest sig{};
    std::string name = path("sig");
    sig.nr_Name = name.data();
    sig.nr_Flags = NRF_SEND_SIGNAL;
    sig.nr_stuff.nr_Signal.nr_Task = FindTask(nullptr);
    sig.nr_stuff.nr_Signal.nr_SignalNum = static_cast<UBYTE>(bit);
    ASSERT_EQ(StartNotify(&sig), DOSTRUE);
    writeFile(name, "s");
    // Waits without a time limit and returns the mask of the signals that came: signal n is the
    // bit 1 << n.
    EXPECT_EQ(Wait(1UL << bit), 1UL << bit);
    // Ends the request before the signal is freed, or a late change could still raise a signal
    // that is no longer ours.
    EndNotify(&sig);
    FreeSignal(bit);
}

TEST_F(NotifyTest, RefusedRequestsSayWhy)
{
    // Kept in variables because the table stores only raw pointers to the text.
    std::string missing = path("no/such/drawer/f"), fine = path("f");
    struct Case {
        const char *what;
        STRPTR name;
        ULONG flags;
        bool withPort;
        LONG ioErr;
    } cases[] = {
        {"missing drawer", missing.data(), NRF_SEND_MESSAGE, true, ERROR_OBJECT_NOT_FOUND},
        {"no name", nullptr, NRF_SEND_MESSAGE, true, ERROR_REQUIRED_ARG_MISSING},
        {"no port", fine.data(), NRF_SEND_MESSAGE, false, ERROR_REQUIRED_ARG_MISSING},
        {"no way to tell", fine.data(), NRF_WAIT_REPLY, true, ERROR_REQUIRED_ARG_MISSING},
    };
    // The last case sets NRF_WAIT_REPLY alone: with neither a message nor a signal asked for, the
    // port does not help and the request is refused.
    for (const Case &c : cases) {
        NotifyRequest req{};
        req.nr_Name = c.name;
        req.nr_Flags = c.flags;
        req.nr_stuff.nr_Msg.nr_Port = c.withPort ? port : nullptr;
        // Cleared each time, so an error left by the case before cannot pass for this one.
        SetIoErr(0);
        EXPECT_EQ(StartNotify(&req), DOSFALSE) << c.what;
        EXPECT_EQ(IoErr(), c.ioErr) << c.what;
        EXPECT_EQ(req.nr_FullName, nullptr) << c.what;
    }
    NotifyRequest twice{};
    twice.nr_Name = fine.data();
    twice.nr_Flags = NRF_SEND_MESSAGE;
    twice.nr_stuff.nr_Msg.nr_Port = port;
    ASSERT_EQ(StartNotify(&twice), DOSTRUE);
    // The same request cannot be started again while it runs. The refusal leaves the first start
    // in force, and the one EndNotify below undoes it.
    EXPECT_EQ(StartNotify(&twice), DOSFALSE);
    EXPECT_EQ(IoErr(), ERROR_OBJECT_IN_USE);
    EndNotify(&twice);
}

} // namespace
