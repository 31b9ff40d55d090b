// The other process of the tests of ports reached across processes. It speaks on stdout, one
// line per event, and takes its go from stdin where a test needs two of them to start at once.
//   serve N    make the port, answer N messages (0: until killed), remove the port
//   send F...  put a message with the files F to the port of another process
//   race       wait for "go", then find the port and send, or make it and answer one message
#include "exec/remoteport_codec.h"
#include "exec/watchdog.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace
{

void say(const std::string &line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string joined(const std::vector<std::string> &files)
{
    std::string out;
    for (const auto &f : files)
        out += (out.empty() ? "" : "|") + f;
    return out;
}

MsgPort *makePort()
{
    MsgPort *port = CreateMsgPort();
    AddPort(port, TEST_PORT);
    return port;
}

void removePort(MsgPort *port)
{
    Forbid();
    RemPort(port);
    DeleteMsgPort(port);
    Permit();
}

int send(MsgPort *port, std::vector<std::string> files, const char *what)
{
    FilesMsg m;
    m.files = std::move(files);
    m.msg.mn_ReplyPort = ProcessPort(FindTask(nullptr));
    PutMsg(port, &m.msg);
    Permit();
    if (!waitMsg(m.msg.mn_ReplyPort, 20s))
        return 4;
    say(std::string(what) + " " + std::to_string(m.handled) + " noreply " + (m.noReply ? "1" : "0"));
    return 0;
}

int serve(int count)
{
    Forbid();
    if (FindPort(TEST_PORT)) {
        Permit();
        say("busy");
        return 2;
    }
    MsgPort *port = makePort();
    Permit();
    say("ready");
    for (int served = 0; count == 0 || served < count;) {
        auto *m = reinterpret_cast<FilesMsg *>(waitMsg(port, 20s));
        if (!m)
            break;
        say("got " + std::to_string(m->files.size()) + " " + joined(m->files));
        m->handled = 1000 + static_cast<LONG>(m->files.size());
        ReplyMsg(&m->msg);
        ++served;
    }
    removePort(port);
    return 0;
}

int race()
{
    std::string go;
    std::getline(std::cin, go);
    Forbid();
    if (MsgPort *port = FindPort(TEST_PORT))
        return send(port, {"race"}, "sent handled");
    // Widens the window in which a second start would also find nothing without the lock.
    std::this_thread::sleep_for(150ms);
    MsgPort *port = makePort();
    Permit();
    say("created");
    auto *m = reinterpret_cast<FilesMsg *>(waitMsg(port, 10s));
    if (m) {
        say("got " + std::to_string(m->files.size()));
        m->handled = 1;
        ReplyMsg(&m->msg);
    }
    removePort(port);
    return m ? 0 : 5;
}

} // namespace

int main(int argc, char **argv)
{
    testcodec::install();
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "serve" && argc > 2)
        return serve(std::atoi(argv[2]));
    if (mode == "send") {
        Forbid();
        MsgPort *port = FindPort(TEST_PORT);
        if (!port) {
            Permit();
            say("none");
            return 3;
        }
        return send(port, std::vector<std::string>(argv + 2, argv + argc), "handled");
    }
    if (mode == "race")
        return race();
    std::fprintf(stderr, "usage: remoteport_peer serve N | send FILE... | race\n");
    return 1;
}
