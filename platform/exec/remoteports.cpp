// Public ports other processes of the same user reach. A port whose name has a codec listens
// on a Unix socket in a private per-user directory; FindPort in another process returns a
// proxy for it, and a message put to the proxy travels as one frame, is answered by the real
// port's owner and comes back as the reply frame. Nothing read from a socket is trusted: the
// peer must be our user, and every size is checked before it is used.
//
// Lifetimes: the listener thread of a port runs from AddPort to RemPort/DeleteMsgPort and is
// joined there. A proxy is made once per name and reused by every FindPort of it; it and the
// helper threads of its sends (joined as they finish, and at exit) live until the process ends.
// The record of a removed port stays until exit too, so that a reply the owner gives late
// still finds where to go (it is then only freed).
#include "exec/remoteports.h"

#include "exec/exec_internal.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <map>
#include <optional>
#include <poll.h>
#include <set>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace qx::exec
{

namespace
{

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Room for many starts at once; when it is full, the longest-waiting connection that has not
// delivered its frame yet makes room, so idle connections cannot shut others out.
constexpr std::size_t MAX_CONNECTIONS = 128;
constexpr std::size_t READ_CHUNK = 64 * 1024;
// Freeing a buffer this large gives its pages back to the system at once.
constexpr std::size_t TRIM_AFTER = 256 * 1024;

void putBE32(std::vector<UBYTE> &out, std::uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(static_cast<UBYTE>(v >> s));
}

std::uint32_t getBE32(const UBYTE *p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

int msLeft(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

bool peerIsUs(int fd)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred &&
           cred.uid == geteuid();
}

bool sendAll(int fd, std::span<const UBYTE> bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

void setSendTimeout(int fd, milliseconds t)
{
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(t.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((t.count() % 1000) * 1000);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool fillAddress(sockaddr_un &addr, const std::string &path)
{
    addr = {};
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.data(), path.size());
    return true;
}

// A connected socket to a peer of our user, or -1 with errno telling why (ECONNREFUSED: a
// socket file nobody listens on; ENOENT: none; EAGAIN: the peer did not take it in time).
int connectPeer(const std::string &path)
{
    sockaddr_un addr;
    if (!fillAddress(addr, path)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // A blocking connect to a Unix socket waits for room in the backlog for this long.
    setSendTimeout(fd, remoteTimeouts().connect);
    int rc;
    do
        rc = ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    while (rc < 0 && errno == EINTR);
    if (rc < 0 || !peerIsUs(fd)) {
        int e = rc < 0 ? errno : ECONNREFUSED;
        ::close(fd);
        errno = e;
        return -1;
    }
    setSendTimeout(fd, remoteTimeouts().write);
    return fd;
}

bool privateDir(const std::string &dir, bool create)
{
    if (dir.empty() || dir[0] != '/')
        return false;
    if (create)
        ::mkdir(dir.c_str(), 0700);
    struct stat st;
    return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 077) == 0;
}

// ---- codecs, proxies, servers ----

struct Helper {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
    std::shared_ptr<std::atomic<bool>> back; // set before the message goes back to its sender
    Message *msg = nullptr;
    int cancelFd = -1; // readable once the sender gives the message up
};

// QUILLAX_ANSWER_MS shortens the wait for an answer, for tests that run the real programs.
RemoteTimeouts initialTimeouts()
{
    RemoteTimeouts t;
    if (const char *ms = std::getenv("QUILLAX_ANSWER_MS"); ms && *ms)
        if (long v = std::strtol(ms, nullptr, 10); v > 0)
            t.answer = milliseconds(v);
    return t;
}

struct Registry {
    std::mutex m;
    std::map<std::string, PublicPortCodec, std::less<>> codecs;
    std::map<std::string, PortImpl *, std::less<>> proxies;
    std::vector<Helper> helpers;
    std::vector<PortImpl *> serving; // local ports with a running listener
    std::vector<RemoteServer *> stopped;
    int stopFd = ::eventfd(0, EFD_CLOEXEC); // readable once the process is going down
    RemoteTimeouts timeouts = initialTimeouts();
};

Registry &registry()
{
    // Never destroyed: helper threads may still look at it while the process ends.
    static Registry *r = new Registry;
    return *r;
}

std::optional<PublicPortCodec> codecFor(std::string_view name)
{
    auto &r = registry();
    std::lock_guard lk(r.m);
    auto it = r.codecs.find(name);
    if (it == r.codecs.end())
        return std::nullopt;
    return it->second;
}

thread_local int tlsUserLock = -1;

} // namespace

struct RemoteProxy {
    std::string name;
};

// One connection the listener serves.
struct Connection {
    int fd = -1;
    FrameReader reader;
    Clock::time_point deadline;
    Message *msg = nullptr; // decoded and put to the port; the reply is awaited
};

struct RemoteServer {
    PortImpl *local = nullptr;
    PublicPortCodec codec;
    std::string path;
    dev_t dev = 0;
    ino_t ino = 0;
    int listenFd = -1;
    int wakeFd = -1;
    std::atomic<bool> stopping{false};
    PortImpl *replies = nullptr; // the reply port of every message made from a frame
    std::mutex m;
    bool retired = false;
    std::set<Message *> outstanding; // put to the port and not yet replied
    std::thread thread;
    std::vector<UBYTE> chunk = std::vector<UBYTE>(READ_CHUNK);
    bool trim = false; // a large buffer was freed

    void run();
    void wake()
    {
        std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wakeFd, &one, sizeof one);
    }
    void onReply();
    void answerReplies(std::vector<Connection> &conns);
    void readFrom(Connection &c);
    void senderGone(Connection &c);
    bool makeRoom(std::vector<Connection> &conns);
    ~RemoteServer();
};

RemoteServer::~RemoteServer()
{
    for (Message *msg : outstanding)
        codec.freeRequest(msg);
    closeFd(listenFd);
    closeFd(wakeFd);
    delete replies;
}

void RemoteServer::onReply()
{
    std::lock_guard lk(m);
    if (!retired) {
        wake();
        return;
    }
    // Answered after the port was removed: the sender has had its answer already.
    while (Message *msg = GetMsg(replies)) {
        outstanding.erase(msg);
        codec.freeRequest(msg);
    }
}

void RemoteServer::answerReplies(std::vector<Connection> &conns)
{
    while (Message *msg = GetMsg(replies)) {
        {
            std::lock_guard lk(m);
            outstanding.erase(msg);
        }
        auto it =
            std::find_if(conns.begin(), conns.end(), [msg](const Connection &c) { return c.msg == msg; });
        if (it != conns.end()) {
            trim = trim || it->reader.capacity() >= TRIM_AFTER;
            std::vector<UBYTE> reply = codec.encodeReply(msg);
            if (reply.size() <= MAX_REPLY_SIZE)
                sendAll(it->fd, makeFrame(FRAME_REPLY, reply));
            closeFd(it->fd);
            it->msg = nullptr;
        }
        codec.freeRequest(msg);
    }
}

void RemoteServer::readFrom(Connection &c)
{
    ssize_t n = ::read(c.fd, chunk.data(), chunk.size());
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (n <= 0) {
        closeFd(c.fd); // hung up mid-frame
        return;
    }
    if (c.reader.feed(std::span(chunk.data(), static_cast<std::size_t>(n))) != FrameReader::State::Done) {
        if (c.reader.state() == FrameReader::State::Bad)
            closeFd(c.fd);
        return;
    }
    auto payload = c.reader.payload();
    Message *msg = codec.decodeRequest(payload.data(), payload.size());
    if (!msg) {
        closeFd(c.fd);
        return;
    }
    if (!sendAll(c.fd, std::span(&FRAME_ACK, 1))) {
        codec.freeRequest(msg);
        closeFd(c.fd);
        return;
    }
    msg->mn_ReplyPort = replies;
    {
        std::lock_guard lk(m);
        outstanding.insert(msg);
    }
    c.msg = msg;
    PutMsg(local, msg);
}

// The sender stopped waiting for the answer (its deadline passed, it was interrupted or it
// ended) and runs on its own: a request the owner has not taken yet is no longer carried out.
// One the owner took is answered into the void.
void RemoteServer::senderGone(Connection &c)
{
    bool withdrawn = false;
    {
        std::lock_guard lk(local->m);
        withdrawn = std::erase_if(local->queue, [&c](const QueuedMsg &q) { return q.msg == c.msg; }) > 0;
    }
    if (withdrawn) {
        std::lock_guard lk(m);
        outstanding.erase(c.msg);
        codec.freeRequest(c.msg);
    }
    c.msg = nullptr;
    closeFd(c.fd);
}

// Closes the oldest connection still sending its frame when all room is taken; false when
// every connection waits for an answer.
bool RemoteServer::makeRoom(std::vector<Connection> &conns)
{
    std::erase_if(conns, [](const Connection &c) { return c.fd < 0; });
    if (conns.size() < MAX_CONNECTIONS)
        return true;
    Connection *oldest = nullptr;
    for (auto &c : conns)
        if (!c.msg && (!oldest || c.deadline < oldest->deadline))
            oldest = &c;
    if (!oldest)
        return false;
    trim = trim || oldest->reader.capacity() >= TRIM_AFTER;
    closeFd(oldest->fd);
    std::erase_if(conns, [](const Connection &c) { return c.fd < 0; });
    return true;
}

void RemoteServer::run()
{
    std::vector<Connection> conns;
    auto limits = remoteTimeouts();
    for (;;) {
        std::vector<pollfd> pfds{{wakeFd, POLLIN, 0}, {listenFd, POLLIN, 0}};
        std::vector<std::size_t> polled;
        int timeout = -1;
        for (std::size_t i = 0; i < conns.size(); ++i) {
            polled.push_back(i);
            if (conns[i].msg) { // only its hang-up is looked for
                pfds.push_back({conns[i].fd, POLLRDHUP, 0});
                continue;
            }
            pfds.push_back({conns[i].fd, POLLIN, 0});
            int left = msLeft(conns[i].deadline);
            timeout = timeout < 0 ? left : std::min(timeout, left);
        }
        if (::poll(pfds.data(), pfds.size(), timeout) < 0 && errno != EINTR)
            break;
        if (pfds[0].revents) {
            std::uint64_t v;
            [[maybe_unused]] auto n = ::read(wakeFd, &v, sizeof v);
            answerReplies(conns); // a reply given before the port was removed still goes out
            if (stopping)
                break;
        }
        for (std::size_t k = 0; k < polled.size(); ++k) {
            Connection &c = conns[polled[k]];
            if (!pfds[k + 2].revents || c.fd < 0)
                continue;
            if (c.msg)
                senderGone(c);
            else
                readFrom(c);
        }
        if (pfds[1].revents & POLLIN) {
            for (;;) {
                int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd < 0)
                    break;
                if (!peerIsUs(fd) || !makeRoom(conns)) {
                    ::close(fd);
                    continue;
                }
                conns.push_back(Connection{fd, FrameReader(FRAME_REQUEST, codec.maxRequestSize),
                                           Clock::now() + limits.read, nullptr});
            }
        }
        auto now = Clock::now();
        for (auto &c : conns)
            if (!c.msg && c.fd >= 0 && now >= c.deadline)
                closeFd(c.fd); // too slow to send its frame
        std::erase_if(conns, [this](const Connection &c) {
            if (c.fd >= 0)
                return false;
            trim = trim || c.reader.capacity() >= TRIM_AFTER;
            return true;
        });
        if (trim) {
            ::malloc_trim(0);
            trim = false;
        }
    }
    // Whoever still waits for an answer gets the hang-up, which its side reads as "not handled".
    for (auto &c : conns)
        closeFd(c.fd);
}

// ---- frames ----

std::vector<UBYTE> makeFrame(UBYTE kind, std::span<const UBYTE> payload)
{
    std::vector<UBYTE> out;
    out.reserve(FRAME_HEADER + payload.size());
    for (UBYTE b : {FRAME_MAGIC[0], FRAME_MAGIC[1], FRAME_MAGIC[2], FRAME_MAGIC[3], FRAME_VERSION, kind,
                    UBYTE(0), UBYTE(0)})
        out.push_back(b);
    putBE32(out, static_cast<std::uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

FrameReader::State FrameReader::check()
{
    std::size_t have = buf_.size();
    if (std::memcmp(buf_.data(), FRAME_MAGIC, std::min<std::size_t>(have, 4)) != 0)
        return State::Bad;
    if (have > 4 && buf_[4] != FRAME_VERSION)
        return State::Bad;
    if (have > 5 && buf_[5] != kind_)
        return State::Bad;
    if ((have > 6 && buf_[6] != 0) || (have > 7 && buf_[7] != 0))
        return State::Bad;
    if (have < FRAME_HEADER)
        return State::More;
    std::uint32_t len = getBE32(buf_.data() + 8);
    if (len > max_)
        return State::Bad;
    if (!want_)
        buf_.reserve(FRAME_HEADER + len); // once, at its size: no doubling on the way
    want_ = FRAME_HEADER + len;
    return have == want_ ? State::Done : State::More;
}

FrameReader::State FrameReader::feed(std::span<const UBYTE> bytes)
{
    while (!bytes.empty() && state_ == State::More) {
        // Never keep more than the header, or then the announced frame, can hold.
        std::size_t take = std::min(bytes.size(), (want_ ? want_ : FRAME_HEADER) - buf_.size());
        buf_.insert(buf_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
        bytes = bytes.subspan(take);
        state_ = check();
    }
    if (!bytes.empty())
        state_ = State::Bad; // more than one frame: nobody sends that
    return state_;
}

std::span<const UBYTE> FrameReader::payload() const
{
    if (state_ != State::Done)
        return {};
    return std::span(buf_).subspan(FRAME_HEADER);
}

// ---- places ----

namespace
{

std::string runtimeDirWanted()
{
    if (const char *over = std::getenv("QUILLAX_RUNTIME_DIR"); over && *over)
        return over;
    if (const char *xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && xdg[0] == '/') {
        struct stat st;
        if (::stat(xdg, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid())
            return std::string(xdg) + "/quillax";
    }
    return "/tmp/quillax-" + std::to_string(geteuid());
}

} // namespace

std::string runtimeDir()
{
    std::string dir = runtimeDirWanted();
    return privateDir(dir, true) ? dir : "";
}

std::string socketPath(std::string_view portName)
{
    std::string dir = runtimeDir();
    if (dir.empty() || portName.empty())
        return {};
    // Letters, digits, '-', '_' and inner dots stand for themselves; every other byte is %XX,
    // so that two names never share a file.
    std::string file;
    for (std::size_t i = 0; i < portName.size(); ++i) {
        auto c = static_cast<unsigned char>(portName[i]);
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (plain || c == '-' || c == '_' || (c == '.' && i > 0)) {
            file += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            file += hex;
        }
    }
    std::string path = dir + "/" + file + ".port";
    return path.size() < sizeof(sockaddr_un::sun_path) ? path : "";
}

void setRemoteTimeouts(const RemoteTimeouts &t)
{
    auto &r = registry();
    std::lock_guard lk(r.m);
    r.timeouts = t;
}

RemoteTimeouts remoteTimeouts()
{
    auto &r = registry();
    std::lock_guard lk(r.m);
    return r.timeouts;
}

// ---- the per-user lock ----

bool dropUserLock()
{
    if (tlsUserLock < 0)
        return false;
    closeFd(tlsUserLock); // closing the descriptor releases the flock
    return true;
}

// Never waits without bound: a holder that is stopped or hangs must not hold every later start.
// Past the deadline, or on Ctrl-C, the caller goes on without the lock; the exchange that follows
// has deadlines of its own.
void takeUserLock()
{
    if (tlsUserLock >= 0)
        return;
    std::string dir = runtimeDir();
    if (dir.empty())
        return; // no shared place, so nothing to guard
    int fd = ::open((dir + "/ports.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    // Once a holder has kept it past the deadline, later takes only try once until it is free.
    static std::atomic<bool> heldUp{false};
    const auto deadline = Clock::now() + (heldUp ? milliseconds(0) : remoteTimeouts().lock);
    milliseconds pause(1);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            tlsUserLock = fd;
            heldUp = false;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            break;
        if (SetSignal(0, 0) & SIGBREAKF_CTRL_C)
            break;
        if (Clock::now() >= deadline) {
            if (!heldUp.exchange(true))
                std::fprintf(
                    stderr,
                    "%s/ports.lock: held by another start that does not let go; going on without it\n",
                    dir.c_str());
            break;
        }
        std::this_thread::sleep_for(std::min(pause, milliseconds(msLeft(deadline)) + milliseconds(1)));
        pause = std::min(pause * 2, milliseconds(50));
    }
    ::close(fd);
}

// ---- the port hooks ----

bool hasPublicCodec(std::string_view name)
{
    return codecFor(name).has_value();
}

MsgPort *findRemotePort(const std::string &name)
{
    // Inside Forbid the lookup and a following AddPort are one step for all our processes.
    if (forbidDepth() > 0)
        takeUserLock();
    std::string path = socketPath(name);
    int fd = connectPeer(path);
    if (fd < 0)
        return nullptr; // none, or a stale socket of an instance that was killed
    ::close(fd);
    auto &r = registry();
    std::lock_guard lk(r.m);
    auto it = r.proxies.find(name);
    if (it != r.proxies.end())
        return it->second;
    auto *p = new PortImpl;
    p->mp_Node.ln_Type = NT_MSGPORT;
    p->publicName = name;
    p->mp_Node.ln_Name = p->publicName.data();
    p->proxy = new RemoteProxy{name};
    r.proxies.emplace(name, p);
    return p;
}

bool isReachable(MsgPort *port)
{
    return port && impl(port)->server;
}

void startServer(PortImpl *port)
{
    auto codec = codecFor(port->publicName);
    std::string path = socketPath(port->publicName);
    if (!codec || path.empty())
        return;
    bool hadLock = tlsUserLock >= 0;
    takeUserLock();
    sockaddr_un addr;
    fillAddress(addr, path);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    auto bindIt = [&] { return ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0; };
    bool bound = fd >= 0 && bindIt();
    if (fd >= 0 && !bound && errno == EADDRINUSE) {
        // Replace the socket of an instance that is gone; leave a live one alone.
        int probe = connectPeer(path);
        if (probe >= 0)
            ::close(probe);
        else if (errno == ECONNREFUSED && ::unlink(path.c_str()) == 0)
            bound = bindIt();
    }
    struct stat st {
    };
    bool ok = bound && ::listen(fd, 16) == 0 && ::lstat(path.c_str(), &st) == 0;
    if (bound && !ok)
        ::unlink(path.c_str());
    if (!hadLock)
        dropUserLock();
    if (!ok) {
        if (fd >= 0)
            ::close(fd);
        return; // the port stays a port of this process only
    }
    auto *s = new RemoteServer;
    s->local = port;
    s->codec = *codec;
    s->path = path;
    s->dev = st.st_dev;
    s->ino = st.st_ino;
    s->listenFd = fd;
    s->wakeFd = ::eventfd(0, EFD_CLOEXEC);
    s->replies = new PortImpl;
    s->replies->mp_Node.ln_Type = NT_MSGPORT;
    s->replies->onArrival = [s] { s->onReply(); };
    try {
        s->thread = std::thread([s] { s->run(); });
    } catch (const std::system_error &) {
        ::unlink(path.c_str());
        delete s;
        return;
    }
    port->server = s;
    auto &r = registry();
    std::lock_guard lk(r.m);
    r.serving.push_back(port);
}

void stopServer(PortImpl *port)
{
    RemoteServer *s = port->server;
    if (!s)
        return;
    port->server = nullptr;
    // Unlinked before the listener closes, so a new first instance can only bind a new file,
    // never one we would then remove.
    struct stat st;
    if (::lstat(s->path.c_str(), &st) == 0 && st.st_dev == s->dev && st.st_ino == s->ino)
        ::unlink(s->path.c_str());
    s->stopping = true;
    s->wake();
    s->thread.join();
    closeFd(s->listenFd); // connections not yet accepted are reset
    // Messages from other processes still queued here go back unanswered.
    std::vector<Message *> queued;
    {
        std::lock_guard lk(port->m);
        std::erase_if(port->queue, [&](const QueuedMsg &q) {
            if (q.msg->mn_ReplyPort != s->replies)
                return false;
            queued.push_back(q.msg);
            return true;
        });
    }
    {
        std::lock_guard lk(s->m);
        s->retired = true;
        for (Message *msg : queued) {
            s->outstanding.erase(msg);
            s->codec.freeRequest(msg);
        }
        while (Message *msg = GetMsg(s->replies)) {
            s->outstanding.erase(msg);
            s->codec.freeRequest(msg);
        }
    }
    auto &r = registry();
    std::lock_guard lk(r.m);
    std::erase(r.serving, port);
    r.stopped.push_back(s);
}

namespace
{

enum class Woken { Data, Stop, Cancel, Timeout };

// Waits for the socket, the end of the process or the sender giving up, until the deadline.
Woken waitFor(int fd, int stopFd, int cancelFd, Clock::time_point deadline)
{
    pollfd pfds[3] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}, {cancelFd, POLLIN, 0}};
    for (;;) {
        int rc = ::poll(pfds, 3, msLeft(deadline));
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc <= 0)
            return Woken::Timeout;
        if (pfds[1].revents)
            return Woken::Stop;
        if (pfds[2].revents)
            return Woken::Cancel;
        return Woken::Data;
    }
}

// Runs on a helper thread: one request out, its acknowledgement and its reply back in.
void exchange(std::string path, std::vector<UBYTE> frame, Message *msg, PublicPortCodec codec,
              std::shared_ptr<std::atomic<bool>> done, std::shared_ptr<std::atomic<bool>> back, int cancelFd)
{
    int stopFd = registry().stopFd;
    const RemoteTimeouts limits = remoteTimeouts();
    bool answered = false;
    bool stopped = false;
    bool acknowledged = false;
    int fd = -1;
    // A peer that hangs up before taking the request (it had no room, or was going down) is
    // tried again while the acknowledgement may still come.
    const auto ackDeadline = Clock::now() + limits.firstByte;
    while (!acknowledged && !stopped && Clock::now() < ackDeadline) {
        closeFd(fd);
        fd = connectPeer(path);
        if (fd < 0 || !sendAll(fd, frame))
            break;
        Woken w = waitFor(fd, stopFd, cancelFd, ackDeadline);
        stopped = w == Woken::Stop;
        if (w != Woken::Data)
            break;
        UBYTE ack = 0;
        ssize_t n = ::read(fd, &ack, 1);
        if (n == 1 && ack != FRAME_ACK)
            break;
        acknowledged = n == 1;
        if (!acknowledged)
            std::this_thread::sleep_for(milliseconds(20));
    }
    if (acknowledged) {
        // The peer has the request: its answer must come in time.
        const auto answerDeadline = Clock::now() + limits.answer;
        FrameReader reader(FRAME_REPLY, MAX_REPLY_SIZE);
        std::vector<UBYTE> chunk(MAX_REPLY_SIZE + FRAME_HEADER + 1);
        while (reader.state() == FrameReader::State::More) {
            Woken w = waitFor(fd, stopFd, cancelFd, answerDeadline);
            stopped = w == Woken::Stop;
            if (w != Woken::Data)
                break;
            ssize_t n = ::read(fd, chunk.data(), chunk.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            reader.feed(std::span(chunk.data(), static_cast<std::size_t>(n)));
        }
        if (reader.state() == FrameReader::State::Done) {
            auto reply = reader.payload();
            answered = codec.decodeReply(msg, reply.data(), reply.size());
        }
    }
    closeFd(fd);
    // Once the sender may have its message back, it is no longer on its way.
    *back = true;
    if (!stopped) { // at exit nobody is left to take the reply
        if (!answered)
            codec.noReply(msg);
        ReplyMsg(msg);
    }
    *done = true;
}

void reapHelpers(std::vector<Helper> &helpers, bool all)
{
    std::erase_if(helpers, [all](Helper &h) {
        if (!all && !*h.done)
            return false;
        h.thread.join();
        closeFd(h.cancelFd);
        return true;
    });
}

// At exit: senders still waiting give up, listeners stop, and what was kept is freed.
struct AtExit {
    ~AtExit()
    {
        auto &r = registry();
        std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(r.stopFd, &one, sizeof one);
        std::vector<Helper> hs;
        std::vector<PortImpl *> ports;
        {
            std::lock_guard lk(r.m);
            hs.swap(r.helpers);
            ports = r.serving;
        }
        reapHelpers(hs, true);
        for (PortImpl *p : ports)
            stopServer(p);
        std::lock_guard lk(r.m);
        for (RemoteServer *s : r.stopped)
            delete s;
        r.stopped.clear();
        for (auto &[name, p] : r.proxies) {
            delete p->proxy;
            delete p;
        }
        r.proxies.clear();
    }
} atExit;

} // namespace

void putRemote(PortImpl *proxy, Message *msg)
{
    auto codec = codecFor(proxy->proxy->name);
    if (!codec) {
        ReplyMsg(msg);
        return;
    }
    std::vector<UBYTE> payload = codec->encodeRequest(msg);
    std::string path = socketPath(proxy->proxy->name);
    if (payload.size() > codec->maxRequestSize || path.empty()) {
        codec->noReply(msg);
        ReplyMsg(msg);
        return;
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto back = std::make_shared<std::atomic<bool>>(false);
    int cancelFd = ::eventfd(0, EFD_CLOEXEC);
    auto &r = registry();
    std::lock_guard lk(r.m);
    reapHelpers(r.helpers, false);
    try {
        if (cancelFd < 0)
            throw std::system_error(errno, std::generic_category());
        std::thread t(exchange, path, makeFrame(FRAME_REQUEST, payload), msg, *codec, done, back, cancelFd);
        r.helpers.push_back(Helper{std::move(t), done, back, msg, cancelFd});
    } catch (const std::system_error &) {
        if (cancelFd >= 0)
            ::close(cancelFd);
        codec->noReply(msg);
        ReplyMsg(msg);
    }
}

bool withdrawRemote(Message *msg)
{
    auto &r = registry();
    std::lock_guard lk(r.m);
    for (Helper &h : r.helpers)
        if (h.msg == msg && !*h.done && !*h.back) {
            std::uint64_t one = 1;
            [[maybe_unused]] auto n = ::write(h.cancelFd, &one, sizeof one);
            return true;
        }
    return false;
}

std::string remotePortsProblem()
{
    std::string dir = runtimeDirWanted();
    return privateDir(dir, true) ? std::string() : dir;
}

} // namespace qx::exec

using namespace qx::exec;

void SetPublicPortCodec(CONST_STRPTR name, const PublicPortCodec &codec)
{
    if (!name)
        return;
    auto &r = registry();
    std::lock_guard lk(r.m);
    bool complete = codec.encodeRequest && codec.decodeReply && codec.noReply && codec.decodeRequest &&
                    codec.encodeReply && codec.freeRequest;
    if (complete)
        r.codecs.insert_or_assign(name, codec);
    else if (auto it = r.codecs.find(std::string_view(name)); it != r.codecs.end())
        r.codecs.erase(it);
}

BOOL WithdrawRemoteMsg(Message *msg)
{
    return msg && withdrawRemote(msg) ? TRUE : FALSE;
}

std::string RemotePortsProblem()
{
    return remotePortsProblem();
}
