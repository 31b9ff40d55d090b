/*
 * Tests public ports that another process reaches through a Unix socket, with this process on
 * either side. Peer runs remoteport_peer as a real second process, steered by lines over pipes.
 * Raw connections feed the receiver frames that a proper sender would not write, and FakePeer
 * stands in for a listener that answers badly. A good exchange is a request frame, one
 * acknowledgement byte, a reply frame and a hang-up. The fixture gives each test its own runtime
 * directory through the environment, which spawned peers inherit, so both sides agree on the
 * socket's path.
 */
#include "exec/exec_internal.h"
#include "exec/remoteport_codec.h"
#include "exec/remoteports.h"
#include "exec/watchdog.h"
#include "support/resident.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

using namespace std::chrono_literals;
using namespace qx::exec;
namespace fs = std::filesystem;

namespace
{

using Bytes = std::vector<UBYTE>;

Bytes operator+(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Builds the 12 bytes of a frame header by hand: four of magic, version, kind, two zeros and the
// length, highest byte first. The length is not tied to what follows, so a case can announce more
// than it sends.
Bytes header(const char *magic, UBYTE version, UBYTE kind, std::uint32_t len)
{
    Bytes h;
    for (int i = 0; i < 4; ++i)
        h.push_back(static_cast<UBYTE>(magic[i]));
    for (UBYTE b : {version, kind, UBYTE(0), UBYTE(0)})
        h.push_back(b);
    testcodec::put32(h, len);
    return h;
}

Bytes requestFrame(const std::vector<std::string> &files)
{
    return makeFrame(FRAME_REQUEST, testcodec::encodeFiles(files));
}

sockaddr_un addressOf(const std::string &path)
{
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    return a;
}

// Connects to the test port's socket without going through FindPort and PutMsg. The caller closes
// the descriptor; -1 means that nobody accepted the connection.
int rawConnect()
{
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a = addressOf(socketPath(TEST_PORT));
    if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void sendBytes(int fd, const Bytes &b)
{
    // The receiver may already have hung up. MSG_NOSIGNAL turns that into an error to check, where
    // a plain send would raise SIGPIPE and end the test program.
    ASSERT_EQ(send(fd, b.data(), b.size(), MSG_NOSIGNAL), static_cast<ssize_t>(b.size()));
}

// Both are negative, so they cannot be mistaken for a byte, which is 0 to 255.
constexpr int CLOSED = -1;
constexpr int TIMED_OUT = -2;

// The next byte from fd, CLOSED when the other side hung up, TIMED_OUT when nothing came.
int readByte(int fd, std::chrono::milliseconds within)
{
    pollfd p{fd, POLLIN, 0};
    // A hang-up wakes poll too; the read then gives no byte and the result is CLOSED. A failing
    // poll counts as TIMED_OUT.
    if (poll(&p, 1, static_cast<int>(within.count())) <= 0)
        return TIMED_OUT;
    UBYTE b;
    return read(fd, &b, 1) == 1 ? b : CLOSED;
}

// The other process: remoteport_peer, its stdin and stdout on pipes.
class Peer
{
  public:
    explicit Peer(std::vector<std::string> args)
    {
        int in[2], out[2];
        // Close-on-exec keeps the pipe ends out of other peers spawned later. The child still gets
        // its stdin and stdout, because dup2 makes descriptors 0 and 1 without that flag.
        EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        // Inserted before the pointers are collected, since an insertion moves the strings that
        // argv points into.
        args.insert(args.begin(), PEER_EXE);
        std::vector<char *> argv;
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid_, PEER_EXE, &fa, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&fa);
        // The child's ends are closed here. If this process kept the writing end of out, line()
        // would not see an end of file when the peer exits.
        close(in[0]);
        close(out[1]);
        in_ = in[1];
        out_ = out[0];
    }
    // Kills and reaps a peer whose exit code was not asked for, so that a test that fails halfway
    // leaves no process behind.
    ~Peer()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(in_);
        close(out_);
    }
    // Returns the next line without its newline, or "(timeout)" or "(eof)", which then show up in
    // the failed comparison. One read may bring several lines: after "created\ngot 1\n" the first
    // call returns "created" and the next takes "got 1" from buf_ without reading.
    std::string line(std::chrono::milliseconds within = 10s)
    {
        auto end = std::chrono::steady_clock::now() + within;
        for (;;) {
            if (auto nl = buf_.find('\n'); nl != std::string::npos) {
                std::string l = buf_.substr(0, nl);
                buf_.erase(0, nl + 1);
                return l;
            }
            // Worked out again on each turn, so that a line arriving in pieces does not extend the
            // deadline.
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd p{out_, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return "(timeout)";
            char c[256];
            ssize_t n = read(out_, c, sizeof c);
            if (n <= 0)
                return "(eof)";
            buf_.append(c, static_cast<std::size_t>(n));
        }
    }
    void say(const std::string &s)
    {
        EXPECT_EQ(write(in_, s.data(), s.size()), static_cast<ssize_t>(s.size()));
    }
    // Leaves pid_ as it is, so the process is still reaped by exitCode() or the destructor.
    void kill9() { kill(pid_, SIGKILL); }
    // Waits without a limit for the peer to end. A peer ended by a signal gives 128 plus its
    // number, so SIGKILL, 9, gives 137.
    int exitCode()
    {
        int st = 0;
        waitpid(pid_, &st, 0);
        // The process is reaped and its number may be used again, so the destructor must not
        // signal it.
        pid_ = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }

  private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    std::string buf_;
};

class RemotePorts : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the
        // X's.
        char tmpl[] = "/tmp/qxrp.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        tmp_ = tmpl;
        // Only named here and not created, so that the tests also cover the making of the
        // directory.
        dir_ = tmp_ + "/rt";
        setenv("QUILLAX_RUNTIME_DIR", dir_.c_str(), 1);
        testcodec::install();
        setRemoteTimeouts({});
    }
    void TearDown() override
    {
        unsetenv("QUILLAX_RUNTIME_DIR");
        setRemoteTimeouts({});
        fs::remove_all(tmp_);
    }
    // The caller has to take the port down with removePort, or its socket would outlast the test.
    MsgPort *makeReachablePort()
    {
        MsgPort *port = CreateMsgPort();
        AddPort(port, TEST_PORT);
        EXPECT_TRUE(isReachable(port));
        return port;
    }
    static void removePort(MsgPort *port)
    {
        Forbid();
        RemPort(port);
        DeleteMsgPort(port);
        Permit();
    }
    static MsgPort *ownPort() { return ProcessPort(FindTask(nullptr)); }

    std::string tmp_, dir_;
};

TEST_F(RemotePorts, PrivateDirectoryIsMadeOursOrRefused)
{
    struct Case {
        const char *what;
        std::function<void(const std::string &)> prepare;
        bool usable;
    };
    const Case cases[] = {
        {"missing: made 0700", [](const std::string &) {}, true},
        {"ours with mode 0700", [](const std::string &d) { mkdir(d.c_str(), 0700); }, true},
        {"readable by others",
         [](const std::string &d) {
             mkdir(d.c_str(), 0700);
             chmod(d.c_str(), 0755);
         },
         false},
        {"a symbolic link to a good one",
         [this](const std::string &d) {
             mkdir((tmp_ + "/real").c_str(), 0700);
             symlink((tmp_ + "/real").c_str(), d.c_str());
         },
         false},
        {"a file", [](const std::string &d) { close(creat(d.c_str(), 0600)); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Both are cleared before each case. The link case makes its target outside dir_, and
        // removing a link leaves the target alone.
        fs::remove_all(dir_);
        fs::remove_all(tmp_ + "/real");
        c.prepare(dir_);
        EXPECT_EQ(runtimeDir(), c.usable ? dir_ : "");
        if (c.usable) {
            struct stat st;
            ASSERT_EQ(lstat(dir_.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u);
            // The space becomes %20 and the slash %2F, so a port name stays one file name inside
            // the directory.
            EXPECT_EQ(socketPath(TEST_PORT), dir_ + "/qx%20test%2Fport.port");
        } else {
            // Without a private place the port is only this process's own.
            EXPECT_EQ(socketPath(TEST_PORT), "");
            MsgPort *port = CreateMsgPort();
            AddPort(port, TEST_PORT);
            EXPECT_FALSE(isReachable(port));
            EXPECT_EQ(FindPort(TEST_PORT), port);
            removePort(port);
        }
    }
    // Giving a directory to another user takes root, so other runs leave this case out.
    if (geteuid() == 0) {
        fs::remove_all(dir_);
        mkdir(dir_.c_str(), 0700);
        ASSERT_EQ(chown(dir_.c_str(), 65534, 65534), 0);
        EXPECT_EQ(runtimeDir(), "") << "another user's directory";
    }

    // Without the override: a directory of our own under XDG_RUNTIME_DIR.
    const char *oldXdg = std::getenv("XDG_RUNTIME_DIR");
    // Copied because the setenv below may invalidate the pointer that getenv returned.
    std::string savedXdg = oldXdg ? oldXdg : "";
    unsetenv("QUILLAX_RUNTIME_DIR");
    std::string xdg = tmp_ + "/xdg";
    mkdir(xdg.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", xdg.c_str(), 1);
    EXPECT_EQ(runtimeDir(), xdg + "/quillax");
    struct stat st;
    ASSERT_EQ(stat((xdg + "/quillax").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    if (oldXdg)
        setenv("XDG_RUNTIME_DIR", savedXdg.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}

TEST_F(RemotePorts, FilesCrossToAnotherProcessAndTheReplyComesBack)
{
    Peer peer({"serve", "1"});
    ASSERT_EQ(peer.line(), "ready");

    // Held from the lookup to the PutMsg, as for a port of this process.
    Forbid();
    MsgPort *port = FindPort(TEST_PORT);
    ASSERT_NE(port, nullptr);
    EXPECT_NE(port, ownPort());
    FilesMsg m;
    // A space, bytes outside ASCII, and a path of exactly MAX_PATH bytes, the longest that
    // decodeRequest accepts.
    m.files = {"/tmp/a b.txt", "/home/\xc3\xbc/x", std::string(2048, 'p')};
    m.msg.mn_ReplyPort = ownPort();
    PutMsg(port, &m.msg);
    Permit();
    EXPECT_EQ(waitMsg(ownPort()), &m.msg);
    EXPECT_EQ(m.msg.mn_Node.ln_Type, NT_REPLYMSG);
    // The peer answers 1000 plus the number of files, so 1003 shows that its own reply came back
    // and that it counted three.
    EXPECT_EQ(m.handled, 1003);
    EXPECT_FALSE(m.noReply);
    EXPECT_EQ(peer.line(), "got 3 /tmp/a b.txt|/home/\xc3\xbc/x|" + std::string(2048, 'p'));
    // Waits for the peer to end, which it does after removing its port, so the checks below do not
    // run too early.
    EXPECT_EQ(peer.exitCode(), 0);

    // The first instance removed its port, and its socket with it.
    EXPECT_EQ(FindPort(TEST_PORT), nullptr);
    EXPECT_FALSE(fs::exists(socketPath(TEST_PORT)));
}

TEST_F(RemotePorts, ReceiverDropsWhatIsNotOneGoodFrameAndKeepsServing)
{
    MsgPort *port = makeReachablePort();
    const Bytes good = testcodec::encodeFiles({"/a"});
    struct Case {
        const char *what;
        Bytes bytes;
    };
    // The cases with a hand-made header, or with bytes cut off or added, go wrong in the framing.
    // Those that pass their own payload to makeFrame or requestFrame are framed properly and are
    // refused by decodeRequest. The last one counts 0x3B9ACA00, 1000000000 files, over MAX_FILES,
    // and is refused before a path is read.
    const Case cases[] = {
        {"nothing at all", {}},
        {"wrong magic", header("QXPG", FRAME_VERSION, FRAME_REQUEST, 6) + good},
        {"wrong version", header("QXPF", 2, FRAME_REQUEST, 6) + good},
        {"a reply frame", header("QXPF", FRAME_VERSION, FRAME_REPLY, 6) + good},
        {"length over the limit", header("QXPF", FRAME_VERSION, FRAME_REQUEST, 64 * 1024 + 1)},
        {"truncated, then hung up", header("QXPF", FRAME_VERSION, FRAME_REQUEST, 100) + good},
        {"hung up inside the header", Bytes{'Q', 'X', 'P', 'F', 1}},
        {"a second frame after the first", requestFrame({"/a"}) + Bytes{0}},
        {"more files counted than sent",
         makeFrame(FRAME_REQUEST, Bytes{0, 0, 0, 5} + Bytes{0, 0, 0, 1, 'x'})},
        {"a path longer than what follows", makeFrame(FRAME_REQUEST, Bytes{0, 0, 0, 1, 0, 0, 0, 50, 'a'})},
        {"a path over 2048 bytes", requestFrame({std::string(2049, 'x')})},
        {"a billion files", makeFrame(FRAME_REQUEST, Bytes{0x3B, 0x9A, 0xCA, 0x00})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        int fd = rawConnect();
        ASSERT_GE(fd, 0);
        if (!c.bytes.empty())
            sendBytes(fd, c.bytes);
        // Ends our side of the stream but leaves the other open for reading. The receiver then
        // sees that a short frame is over; with the connection fully open it would have to wait
        // for more bytes.
        shutdown(fd, SHUT_WR);
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(readByte(fd, 2s), CLOSED) << "dropped without an acknowledgement";
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << "dropped for what it is, not by a timeout";
        close(fd);
        EXPECT_EQ(GetMsg(port), nullptr);
    }

    // The next good sender is served, and its reply is one frame.
    int fd = rawConnect();
    sendBytes(fd, requestFrame({"/ok", ""}));
    // Arrives before the owner has taken the message, so it says that the request was accepted,
    // not that it was handled.
    EXPECT_EQ(readByte(fd, 2s), FRAME_ACK);
    auto *m = reinterpret_cast<FilesMsg *>(waitMsg(port));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->files, (std::vector<std::string>{"/ok", ""}));
    m->handled = 7;
    ReplyMsg(&m->msg);
    FrameReader reply(FRAME_REPLY, MAX_REPLY_SIZE);
    // Fed byte by byte so that nothing after the frame is swallowed, and the hang-up can be
    // checked separately. A hang-up or a timeout is negative and ends the loop as well.
    for (int b; reply.state() == FrameReader::State::More && (b = readByte(fd, 2s)) >= 0;) {
        UBYTE byte = static_cast<UBYTE>(b);
        reply.feed(std::span(&byte, 1));
    }
    ASSERT_EQ(reply.state(), FrameReader::State::Done);
    EXPECT_EQ(reply.payload().size(), 4u);
    // The number is sent with its highest byte first, so 7 sits in the last of the four.
    EXPECT_EQ(reply.payload()[3], 7);
    EXPECT_EQ(readByte(fd, 2s), CLOSED);
    close(fd);
    removePort(port);
}

TEST_F(RemotePorts, StalledSenderIsCutOffWithoutHoldingUpOthers)
{
    setRemoteTimeouts({.read = 300ms});
    MsgPort *port = makeReachablePort();
    int stalled = rawConnect();
    sendBytes(stalled, Bytes{'Q', 'X', 'P'});
    // Taken after the connection was made, when the receiver's 300 ms may already be running. The
    // check below therefore asks for 250 ms only.
    auto start = std::chrono::steady_clock::now();

    Peer peer({"send", "/x"});
    auto *m = reinterpret_cast<FilesMsg *>(waitMsg(port));
    ASSERT_NE(m, nullptr);
    m->handled = 9;
    ReplyMsg(&m->msg);
    EXPECT_EQ(peer.line(), "handled 9 noreply 0");
    EXPECT_EQ(peer.exitCode(), 0);

    EXPECT_EQ(readByte(stalled, 3s), CLOSED);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 250ms);
    close(stalled);
    removePort(port);
}

TEST_F(RemotePorts, PeerOfAnotherUserIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    MsgPort *port = makeReachablePort();
    // Let the other user reach the socket at all; the check under test is the receiver's.
    std::string path = socketPath(TEST_PORT);
    // Done after the port exists, because runtimeDir accepts a directory with mode 0700 only. 0711
    // lets others pass through without listing, and connecting to the socket needs write
    // permission on it.
    ASSERT_EQ(chmod(tmp_.c_str(), 0711), 0);
    ASSERT_EQ(chmod(dir_.c_str(), 0711), 0);
    ASSERT_EQ(chmod(path.c_str(), 0777), 0);
    // The frame and the address are built before the fork. The child of a process with several
    // threads must not allocate, as another thread may have held the allocator's lock.
    Bytes frame = requestFrame({"/etc/passwd"});
    sockaddr_un a = addressOf(path);

    pid_t pid = fork();
    if (pid == 0) { // only system calls from here on
        // The group goes first: once setuid has given up root, setgid would no longer be allowed.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(3);
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
            _exit(2);
        send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
        UBYTE b;
        _exit(read(fd, &b, 1) == 1 ? 1 : 0);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    // Put back before the checks that follow, as rawConnect needs socketPath, which gives nothing
    // for a directory open to others.
    chmod(dir_.c_str(), 0700);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0) << "1: acknowledged, 2: could not connect, 3: could not change user";
    EXPECT_EQ(GetMsg(port), nullptr);

    int fd = rawConnect();
    sendBytes(fd, requestFrame({"/mine"}));
    EXPECT_EQ(readByte(fd, 2s), FRAME_ACK) << "our own user is still served";
    auto *m = reinterpret_cast<FilesMsg *>(waitMsg(port));
    ASSERT_NE(m, nullptr);
    ReplyMsg(&m->msg);
    close(fd);
    removePort(port);
}

// Listens where the port's socket belongs and answers every request in one way.
class FakePeer
{
  public:
    explicit FakePeer(std::function<void(int)> act) : act_(std::move(act))
    {
        path_ = socketPath(TEST_PORT);
        listen_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a = addressOf(path_);
        EXPECT_EQ(bind(listen_, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
        EXPECT_EQ(listen(listen_, 4), 0);
        // Started last, when the socket is listening and the members that run() reads are set.
        thread_ = std::thread([this] { run(); });
    }
    ~FakePeer()
    {
        // Nobody reads the eventfd, so it stays readable after this one write. It ends an
        // untilClosed still waiting inside act_ and then run() itself. The descriptors are closed
        // only after the join, since the thread polls them.
        std::uint64_t one = 1;
        EXPECT_EQ(write(stop_, &one, sizeof one), 8);
        thread_.join();
        close(listen_);
        close(stop_);
        unlink(path_.c_str());
    }
    // Waits until the sender hangs up (or the fake stops).
    void untilClosed(int fd) const
    {
        for (;;) {
            pollfd p[2] = {{fd, POLLIN, 0}, {stop_, POLLIN, 0}};
            poll(p, 2, -1);
            char c;
            if (p[1].revents || read(fd, &c, 1) <= 0)
                return;
        }
    }

  private:
    void run()
    {
        for (;;) {
            pollfd p[2] = {{listen_, POLLIN, 0}, {stop_, POLLIN, 0}};
            poll(p, 2, -1);
            if (p[1].revents)
                return;
            int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            // The limit is far above the codec's 64 KiB, so the fake does not refuse a request on
            // its own account.
            FrameReader r(FRAME_REQUEST, 1 << 20);
            UBYTE buf[4096];
            ssize_t n;
            while (r.state() == FrameReader::State::More && (n = read(fd, buf, sizeof buf)) > 0)
                r.feed(std::span(buf, static_cast<std::size_t>(n)));
            // A probe connects and hangs up without sending, so the reader stays at More and act_
            // is not called.
            if (r.state() == FrameReader::State::Done) // else the look-up's probe
                act_(fd);
            // Closes the connection for act_, which must not do so itself. An act_ that simply
            // returns has hung up.
            close(fd);
        }
    }
    std::function<void(int)> act_;
    std::string path_;
    int listen_ = -1;
    int stop_ = eventfd(0, EFD_CLOEXEC);
    std::thread thread_;
};

TEST_F(RemotePorts, SenderIsAnsweredNotHandledWhenThePeerFails)
{
    // One limit is for the acknowledgement and one for the reply after it. Both are short, so the
    // cases with a silent peer end well within the 5 s given to waitMsg below.
    setRemoteTimeouts({.firstByte = 300ms, .answer = 300ms});
    runtimeDir();
    const Bytes ack{FRAME_ACK};
    // Keeps its own copy of the bytes, as the ones passed in are gone by the time the function
    // runs.
    auto writes = [](Bytes b) { return [b](int fd) { send(fd, b.data(), b.size(), MSG_NOSIGNAL); }; };
    struct Case {
        const char *what;
        std::function<void(int, const FakePeer &)> act;
        // A path of 70000 bytes makes a payload of 4 + 4 + 70000 = 70008 bytes, over the 65536
        // that install() allows by default.
        std::size_t pathSize = 5;
        LONG handled = 0; // 0: "not handled" through noReply
    };
    const Case cases[] = {
        {"answers properly",
         [&](int fd, auto &) {
             writes(ack + makeFrame(FRAME_REPLY, Bytes{0, 0, 0, 5}))(fd);
         },
         5, 5},
        {"never acknowledges", [](int fd, const FakePeer &f) { f.untilClosed(fd); }},
        {"hangs up at once", [](int, auto &) {}},
        {"acknowledges with another byte", [&](int fd, auto &) { writes(Bytes{'y'})(fd); }},
        {"acknowledges, then hangs up", [&](int fd, auto &) { writes(ack)(fd); }},
        {"acknowledges, then never answers",
         [&](int fd, const FakePeer &f) {
             writes(ack)(fd);
             f.untilClosed(fd);
         }},
        {"answers garbage",
         [&](int fd, auto &) {
             writes(ack + Bytes{'g', 'a', 'r', 'b', 'a', 'g', 'e', '!'})(fd);
         }},
        {"announces a huge reply",
         [&](int fd, auto &) { writes(ack + header("QXPF", FRAME_VERSION, FRAME_REPLY, 1 << 20))(fd); }},
        {"answers a reply the codec refuses",
         [&](int fd, auto &) {
             // Three bytes in a proper frame: the framing is good, but decodeReply insists on
             // four.
             writes(ack + makeFrame(FRAME_REPLY, Bytes{0, 0, 5}))(fd);
         }},
        {"would get a request over the limit", [](int fd, const FakePeer &f) { f.untilClosed(fd); }, 70000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The action needs the fake it is passed to, which does not exist yet while the lambda is
        // written. It runs for complete requests only, and the first is sent below, after self is
        // set.
        FakePeer *self = nullptr;
        FakePeer fake([&](int fd) { c.act(fd, *self); });
        self = &fake;
        Forbid();
        MsgPort *port = FindPort(TEST_PORT);
        ASSERT_NE(port, nullptr);
        FilesMsg m;
        m.files = {std::string(c.pathSize, 'f')};
        m.msg.mn_ReplyPort = ownPort();
        PutMsg(port, &m.msg);
        Permit();
        EXPECT_EQ(waitMsg(ownPort(), 5s), &m.msg);
        EXPECT_EQ(m.handled, c.handled);
        // The message starts with handled at 1 and noReply false, so a failure has to change both.
        EXPECT_EQ(m.noReply, c.handled == 0);
    }
}

TEST_F(RemotePorts, AWithdrawnMessageComesBackAtOnceUnanswered)
{
    FakePeer fake([](int fd) {
        send(fd, &FRAME_ACK, 1, MSG_NOSIGNAL);
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 10000); // holds the request until the sender hangs up
    });
    Forbid();
    MsgPort *port = FindPort(TEST_PORT);
    ASSERT_NE(port, nullptr);
    FilesMsg m;
    m.files = {"/a"};
    m.msg.mn_ReplyPort = ownPort();
    PutMsg(port, &m.msg);
    Permit();
    // Nothing within 300 ms shows that the message is still on its way, the state a withdrawal is
    // for.
    EXPECT_EQ(waitMsg(ownPort(), 300ms), nullptr) << "acknowledged and waiting for the answer";
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(WithdrawRemoteMsg(&m.msg));
    // A withdrawn message still comes back through its reply port. m lives on this stack, so it
    // has to be collected before the test returns.
    EXPECT_EQ(waitMsg(ownPort(), 5s), &m.msg);
    // The fake would hold the connection for up to 10 s, so a return within 2 s is due to the
    // withdrawal.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_TRUE(m.noReply);
    EXPECT_FALSE(WithdrawRemoteMsg(&m.msg)) << "no longer on its way";
}

TEST_F(RemotePorts, IdleConnectionsCannotShutOutASender)
{
    MsgPort *port = makeReachablePort();
    std::vector<int> idle;
    // Some of these may be refused, which is fine as long as at least 100 stay open while the real
    // sender tries.
    for (int i = 0; i < 200; ++i)
        if (int fd = rawConnect(); fd >= 0)
            idle.push_back(fd);
    EXPECT_GE(idle.size(), 100u);
    Peer peer({"send", "/x"});
    auto *m = reinterpret_cast<FilesMsg *>(waitMsg(port));
    ASSERT_NE(m, nullptr);
    m->handled = 4;
    ReplyMsg(&m->msg);
    EXPECT_EQ(peer.line(), "handled 4 noreply 0");
    EXPECT_EQ(peer.exitCode(), 0);
    for (int fd : idle)
        close(fd);
    removePort(port);
}

TEST_F(RemotePorts, LargeFramesLeaveNoMemoryBehind)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator holds freed memory in quarantine";
#endif
    // Replaces the codec that SetUp installed, before the port is made. The next test's SetUp
    // brings back the smaller limit.
    testcodec::install(1 << 20);
    MsgPort *port = makeReachablePort();
    // Many senders at once, each with a frame near the limit.
    const std::vector<std::string> files(testcodec::MAX_FILES, "/" + std::string(2040, 'f'));
    // 256 paths of 2041 bytes, each with a 4-byte length, and the count make 4 + 256 * 2045 =
    // 523524 bytes of payload, about half of the limit.
    const Bytes frame = requestFrame(files);
    ASSERT_LT(frame.size(), (1u << 20) + FRAME_HEADER);
    // One round first: the threads' arenas and the allocator's caches that any run keeps are
    // made there; what the later rounds add is what frames leave behind.
    long before = 0;
    for (int round = 0; round < 4; ++round) {
        if (round == 1)
            before = residentBytes() / 1024;
        std::vector<int> fds;
        std::vector<std::thread> writers;
        for (int i = 0; i < 32; ++i) {
            int fd = rawConnect();
            ASSERT_GE(fd, 0);
            fds.push_back(fd);
            // One thread per connection, so that the 32 frames are under way together and a send
            // that blocks does not hold up the others.
            writers.emplace_back([fd, &frame] { send(fd, frame.data(), frame.size(), MSG_NOSIGNAL); });
        }
        for (auto &w : writers)
            w.join();
        for (int i = 0; i < 32; ++i) {
            auto *m = reinterpret_cast<FilesMsg *>(waitMsg(port));
            ASSERT_NE(m, nullptr);
            ReplyMsg(&m->msg);
        }
        for (int fd : fds) {
            EXPECT_EQ(readByte(fd, 5s), FRAME_ACK);
            // Reads the reply through to the hang-up, so a round ends with its connections
            // finished.
            while (readByte(fd, 5s) >= 0) {
            }
            close(fd);
        }
    }
    // The receiver gives the memory back once it has closed the connections, just after the
    // senders saw them close.
    long grown = residentBytes() / 1024 - before;
    for (auto until = std::chrono::steady_clock::now() + 5s;
         grown >= 8 * 1024 && std::chrono::steady_clock::now() < until;
         grown = residentBytes() / 1024 - before)
        std::this_thread::sleep_for(10ms);
    // Rounds 1 to 3 bring 3 * 32 = 96 frames, close to 48 MiB together. Keeping even a fifth of
    // that would go over the 8 MiB allowed here.
    EXPECT_LT(grown, 8 * 1024) << "KiB still held after 96 frames of half a megabyte";
    removePort(port);
}

TEST_F(RemotePorts, RemovingThePortAnswersEverySenderStillWaiting)
{
    MsgPort *port = makeReachablePort();
    Peer first({"send", "/one"});
    auto *held = reinterpret_cast<FilesMsg *>(waitMsg(port));
    ASSERT_NE(held, nullptr);
    Peer second({"send", "/two"});
    {
        // Waits for the port's signal and not with waitMsg, as that would take the message and it
        // has to stay queued. The watchdog's bit in the mask ends the wait if the second sender
        // does not come.
        Watchdog dog(FindTask(nullptr), 10s);
        ASSERT_TRUE(Wait(PortSignalMask(port) | WATCHDOG_BIT) & PortSignalMask(port)) << "queued, not taken";
    }
    removePort(port); // one taken and never replied, one still queued

    EXPECT_EQ(first.line(), "handled 0 noreply 1");
    EXPECT_EQ(second.line(), "handled 0 noreply 1");
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_FALSE(fs::exists(socketPath(TEST_PORT)));
    ReplyMsg(&held->msg); // too late: it is only freed
}

// A sender that gave up waiting runs on its own with what it sent: a request the owner had not
// taken by then is no longer handed to it, while a later one still is.
TEST_F(RemotePorts, ARequestWhoseSenderGaveUpIsNotTakenLater)
{
    MsgPort *port = makeReachablePort();
    // Set around the spawn only: late starts with a copy of the environment that has it, while
    // next, started further down, does not.
    setenv("QUILLAX_ANSWER_MS", "200", 1);
    Peer late({"send", "/late"});
    unsetenv("QUILLAX_ANSWER_MS");
    EXPECT_EQ(late.line(), "handled 0 noreply 1");
    EXPECT_EQ(late.exitCode(), 0);
    // The listener sees that hang-up before it reads the next request.
    Peer next({"send", "/next"});
    auto *m = reinterpret_cast<FilesMsg *>(waitMsg(port));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->files, std::vector<std::string>{"/next"});
    ReplyMsg(&m->msg);
    // The owner did not set handled, so this is the 1 that a decoded FilesMsg starts with.
    EXPECT_EQ(next.line(), "handled 1 noreply 0");
    EXPECT_EQ(GetMsg(port), nullptr);
    removePort(port);
}

TEST_F(RemotePorts, KilledInstanceLeavesASocketTheNextStartReplaces)
{
    Peer killed({"serve", "0"});
    ASSERT_EQ(killed.line(), "ready");
    killed.kill9();
    // Besides checking the code, this waits until the process is gone, so nobody listens on the
    // socket any more.
    EXPECT_EQ(killed.exitCode(), 128 + SIGKILL);
    struct stat st;
    ASSERT_EQ(lstat(socketPath(TEST_PORT).c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode)) << "the stale socket is still there";

    Forbid();
    // The file is there, but a connection to it is refused, so it does not count as a port.
    EXPECT_EQ(FindPort(TEST_PORT), nullptr);
    // Made under the same Forbid as the lookup, so no other start can make the port in between.
    MsgPort *port = CreateMsgPort();
    AddPort(port, TEST_PORT);
    Permit();
    EXPECT_TRUE(isReachable(port));

    Peer sender({"send", "/x", "/y"});
    auto *m = reinterpret_cast<FilesMsg *>(waitMsg(port));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->files, (std::vector<std::string>{"/x", "/y"}));
    m->handled = 3;
    ReplyMsg(&m->msg);
    EXPECT_EQ(sender.line(), "handled 3 noreply 0");
    EXPECT_EQ(sender.exitCode(), 0);
    removePort(port);
}

TEST_F(RemotePorts, TwoStartsAtOnceMakeExactlyOnePort)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Peer a({"race"}), b({"race"});
        // Both peers are already running or starting and block on stdin, so the time a spawn takes
        // hardly separates them.
        a.say("go\n");
        b.say("go\n");
        std::string la = a.line(), lb = b.line();
        // Either may win, so the roles are read from the output. The winner stays 150 ms between
        // its lookup and its AddPort, and the other must wait for it, find the port and send.
        bool aCreated = la == "created";
        Peer &creator = aCreated ? a : b;
        EXPECT_EQ(aCreated ? lb : la, "sent handled 1 noreply 0");
        EXPECT_EQ(aCreated ? la : lb, "created");
        EXPECT_EQ(creator.line(), "got 1");
        EXPECT_EQ(a.exitCode(), 0);
        EXPECT_EQ(b.exitCode(), 0);
    }
}

TEST_F(RemotePorts, ALookupDoesNotWaitForeverForTheLockOfAStoppedStart)
{
    // Another start holds the per-user lock and never lets go (stopped between its lookup and
    // Permit). It lets go after a while only so that a lookup that would wait for it ends.
    ASSERT_FALSE(runtimeDir().empty());
    // A flock belongs to the open file and not to the process, so this one also shuts out a lookup
    // that opens the same file from within this process.
    const int held = ::open((dir_ + "/ports.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    std::atomic<bool> stop{false};
    std::thread holder([&] {
        // Lets go after about 300 * 20 ms = 6 s at the latest. That is longer than the 3 s allowed
        // below, so a lookup that waited for the lock would fail the test and not hang it.
        for (int i = 0; i < 300 && !stop; ++i)
            std::this_thread::sleep_for(20ms);
        ::close(held);
    });
    struct Case {
        const char *name;
        std::chrono::milliseconds lockLimit;
        bool ctrlC;
    };
    // With a limit of 60 s only the break can end the first lookup in time; in the second no break
    // is sent, and the limit of 300 ms has to do it.
    const Case cases[] = {
        {"Ctrl-C", 60s, true},
        {"its deadline passes", 300ms, false},
    };
    Task *me = FindTask(nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RemoteTimeouts t;
        t.lock = c.lockLimit;
        setRemoteTimeouts(t);
        std::thread breaker;
        if (c.ctrlC)
            breaker = std::thread([me] {
                std::this_thread::sleep_for(200ms);
                Signal(me, SIGBREAKF_CTRL_C);
            });
        const auto start = std::chrono::steady_clock::now();
        Forbid();
        EXPECT_EQ(FindPort(TEST_PORT), nullptr);
        Permit();
        const auto took = std::chrono::steady_clock::now() - start;
        if (breaker.joinable())
            breaker.join();
        // The breaker starts its 200 ms shortly before the clock is read, so slightly less may be
        // measured.
        EXPECT_GE(took, 190ms) << "it did wait for the lock a while";
        EXPECT_LT(took, 3s);
        // SetSignal returns the old signals and clears the break, so the next case starts without
        // one.
        EXPECT_EQ(SetSignal(0, SIGBREAKF_CTRL_C) & SIGBREAKF_CTRL_C, c.ctrlC ? SIGBREAKF_CTRL_C : 0u)
            << "the break stays for the caller to see";
    }
    // Ends the holder early; it closes the descriptor, and that releases the lock.
    stop = true;
    holder.join();
}

} // namespace
