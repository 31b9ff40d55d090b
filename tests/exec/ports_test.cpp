/*
 * Passes messages through ports, first within one thread and then between two, and checks order,
 * signals and the way back through mn_ReplyPort. The ports hand over pointers, not copies, so a
 * message stays in its sender's storage and has to come back, or be taken off, before that storage
 * goes. A port is made by the thread that will wait on it, which then has to pass the port to its
 * senders, by an atomic or by a public name. Senders using the name keep Forbid from the lookup
 * until PutMsg, so that the port cannot be deleted in between.
 */
#include "exec/exec.h"
#include "exec/watchdog.h"

#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace
{

struct TestMsg {
    // Has to stay the first member: the tests cast the Message pointer a port returns back to
    // TestMsg, which works only at offset zero.
    Message msg;
    int value = 0;
};

TEST(Ports, MessagesArriveInOrderAndSignalThePort)
{
    MsgPort *port = CreateMsgPort();
    ASSERT_NE(port, nullptr);
    EXPECT_GE(port->mp_SigBit, 16);
    EXPECT_EQ(port->mp_SigTask, FindTask(nullptr));
    EXPECT_EQ(PortSignalMask(port), 1UL << port->mp_SigBit);

    TestMsg m[3];
    for (int i = 0; i < 3; ++i) {
        m[i].value = i;
        PutMsg(port, &m[i].msg);
        EXPECT_EQ(m[i].msg.mn_Node.ln_Type, NT_MESSAGE);
    }
    // SetSignal with two zeros changes nothing and returns the signals now set, so this looks at
    // the port's bit without clearing it.
    EXPECT_TRUE(SetSignal(0, 0) & PortSignalMask(port));
    EXPECT_EQ(WaitPort(port), &m[0].msg) << "WaitPort leaves the message in the port";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(GetMsg(port), &m[i].msg);
    EXPECT_EQ(GetMsg(port), nullptr);
    DeleteMsgPort(port);
}

TEST(Ports, ReplyGoesToTheReplyPortOfTheMessage)
{
    MsgPort *server = CreateMsgPort();
    MsgPort *client = CreateMsgPort();
    TestMsg m;
    m.msg.mn_ReplyPort = client;
    PutMsg(server, &m.msg);
    auto *got = reinterpret_cast<TestMsg *>(GetMsg(server));
    ASSERT_EQ(got, &m);
    got->value = 42;
    ReplyMsg(&got->msg);
    EXPECT_EQ(GetMsg(server), nullptr);
    auto *back = reinterpret_cast<TestMsg *>(GetMsg(client));
    ASSERT_EQ(back, &m);
    EXPECT_EQ(back->value, 42);
    EXPECT_EQ(back->msg.mn_Node.ln_Type, NT_REPLYMSG);

    TestMsg orphan;
    ReplyMsg(&orphan.msg); // no reply port: only marked
    EXPECT_EQ(orphan.msg.mn_Node.ln_Type, NT_FREEMSG);
    ReplyMsg(nullptr);
    PutMsg(nullptr, &orphan.msg);
    EXPECT_EQ(GetMsg(nullptr), nullptr);
    DeleteMsgPort(server);
    DeleteMsgPort(client);
    DeleteMsgPort(nullptr);
}

TEST(Ports, AServerThreadAnswersEveryRequestInOrder)
{
    constexpr int N = 500;
    MsgPort *replies = CreateMsgPort();
    std::atomic<MsgPort *> serverPort{nullptr};
    std::thread server([&] {
        MsgPort *p = CreateMsgPort();
        serverPort = p;
        for (int served = 0; served < N;) {
            WaitPort(p);
            // More than one message may be queued when WaitPort returns, so the inner loop empties
            // the port and does the counting. After ReplyMsg the message is the client's again, so
            // m is not touched afterwards.
            while (auto *m = reinterpret_cast<TestMsg *>(GetMsg(p))) {
                m->value *= 2;
                ReplyMsg(&m->msg);
                ++served;
            }
        }
        DeleteMsgPort(p);
    });
    while (!serverPort)
        std::this_thread::yield();
    // Sized once and not grown afterwards: the ports hold addresses of its elements, and a
    // reallocation would move them.
    std::vector<TestMsg> msgs(N);
    for (int i = 0; i < N; ++i) {
        msgs[i].value = i;
        msgs[i].msg.mn_ReplyPort = replies;
        PutMsg(serverPort, &msgs[i].msg);
    }
    for (int i = 0; i < N; ++i) {
        WaitPort(replies);
        auto *m = reinterpret_cast<TestMsg *>(GetMsg(replies));
        ASSERT_EQ(m, &msgs[i]) << "replies keep the order of the requests";
        EXPECT_EQ(m->value, 2 * i);
    }
    server.join();
    DeleteMsgPort(replies);
}

TEST(Ports, EachPortTakesASignalUntilNoneIsLeft)
{
    // Signals belong to a task, so a new thread starts with its own set, and ports held by other
    // tests do not change the count of 16.
    std::thread([] {
        std::vector<MsgPort *> ports;
        while (MsgPort *p = CreateMsgPort())
            ports.push_back(p);
        EXPECT_EQ(ports.size(), 16u);
        DeleteMsgPort(ports.back());
        // Dropped from the list as well, or the loop at the end would delete this port twice.
        ports.pop_back();
        MsgPort *again = CreateMsgPort();
        EXPECT_NE(again, nullptr) << "deleting a port frees its signal";
        ports.push_back(again);
        for (auto *p : ports)
            DeleteMsgPort(p);
    }).join();
}

TEST(PublicPorts, FoundByNameInPriorityOrderUntilRemoved)
{
    MsgPort *low = CreateMsgPort();
    MsgPort *high = CreateMsgPort();
    char name[] = "TestPort";
    // Set before AddPort because the public list is ordered by priority: 5 is found ahead of -5
    // although it is added later.
    low->mp_Node.ln_Pri = -5;
    AddPort(low, name);
    name[0] = 'X'; // the port keeps its own copy
    EXPECT_EQ(FindPort("TestPort"), low);
    EXPECT_STREQ(low->mp_Node.ln_Name, "TestPort");

    high->mp_Node.ln_Pri = 5;
    AddPort(high, "TestPort");
    EXPECT_EQ(FindPort("TestPort"), high);
    RemPort(high);
    EXPECT_EQ(FindPort("TestPort"), low);
    RemPort(high); // twice is harmless
    DeleteMsgPort(low);
    EXPECT_EQ(FindPort("TestPort"), nullptr) << "deleting a public port takes it off the list";
    EXPECT_EQ(FindPort(nullptr), nullptr);
    DeleteMsgPort(high);
}

TEST(PublicPorts, ASenderFindsAPortServedByAnotherThread)
{
    std::atomic<bool> ready{false};
    std::thread server([&] {
        MsgPort *p = CreateMsgPort();
        AddPort(p, "TestServer");
        // Set after AddPort, so the lookup below cannot come too early and find nothing.
        ready = true;
        WaitPort(p);
        auto *m = reinterpret_cast<TestMsg *>(GetMsg(p));
        m->value = 1;
        // Taken off the list and deleted inside Forbid, as a sender looks it up in Forbid.
        Forbid();
        RemPort(p);
        ReplyMsg(&m->msg);
        DeleteMsgPort(p);
        Permit();
    });
    while (!ready)
        std::this_thread::yield();

    MsgPort *own = ProcessPort(FindTask(nullptr));
    ASSERT_NE(own, nullptr);
    TestMsg m;
    m.msg.mn_ReplyPort = own;
    Forbid();
    MsgPort *found = FindPort("TestServer");
    ASSERT_NE(found, nullptr);
    PutMsg(found, &m.msg);
    Permit();
    EXPECT_EQ(waitMsg(own), &m.msg);
    EXPECT_EQ(m.value, 1);
    server.join();
    EXPECT_EQ(FindPort("TestServer"), nullptr);
}

} // namespace
