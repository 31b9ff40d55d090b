// DOS notification over inotify. One watcher thread serves every request; it runs from the
// first StartNotify to the last EndNotify. It watches each request's drawer, sends the messages
// and takes their replies back at its own port.
#include "dos/notify.h"
#include "dos/dos.h"
#include "exec/io.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <set>
#include <string>
#include <string_view>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

constexpr uint32_t kEvents =
    IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_ONLYDIR;
// How often the watcher looks for a reply while a change waits for one. Replies come through an
// exec port, which cannot wake a poll; everything else wakes the thread at once.
constexpr int kReplyPollMs = 10;

struct Watch {
    NotifyRequest *req = nullptr;
    std::string full; // nr_FullName points here
    std::string base; // "" for a drawer: any entry
    int wd = -1;
    bool outstanding = false; // a message is out and the request waits for its reply
    bool pending = false;     // a change to report once the reply is back
    // Entries written (or emptied) since their last close. A file opened for writing and closed
    // unwritten, as every read through a read-write handle does, is no change.
    std::set<std::string, std::less<>> written;
};

// Whether one event of an entry the watch covers is a change of it.
bool isChange(Watch &w, const inotify_event &ev, std::string_view name)
{
    if (ev.mask & IN_MODIFY) {
        w.written.emplace(name);
        return false;
    }
    if (ev.mask & IN_CLOSE_WRITE) {
        const auto it = w.written.find(name);
        if (it == w.written.end())
            return false;
        w.written.erase(it);
    }
    return true;
}

struct Watcher {
    std::mutex life; // start and end of the thread, held across its join
    std::mutex m;    // everything below
    std::thread thread;
    int ifd = -1;
    int efd = -1;
    bool stop = false;
    std::map<NotifyRequest *, std::unique_ptr<Watch>> watches;
    std::map<int, int> wdUsers;
    // Every message not yet back; the watch is nullptr once its request has ended.
    std::map<NotifyMessage *, Watch *> sent;
    MsgPort *replyPort = nullptr;
    // Reply ports of ended runs whose messages the program still held; freed once all are back.
    struct Parked {
        MsgPort *port;
        std::set<NotifyMessage *> out;
    };
    std::vector<Parked> parked;
};

Watcher &watcher()
{
    // Never destroyed: a watch may outlive main, and parked ports stay reachable.
    static auto *w = new Watcher;
    return *w;
}

void wake(Watcher &g)
{
    uint64_t one = 1;
    if (::write(g.efd, &one, sizeof one) < 0) {
        // The counter is full: the thread has been woken already.
    }
}

// Called with g.m held.
void notify(Watcher &g, Watch *w)
{
    NotifyRequest *r = w->req;
    if (r->nr_Flags & NRF_SEND_SIGNAL)
        Signal(r->nr_stuff.nr_Signal.nr_Task, 1UL << r->nr_stuff.nr_Signal.nr_SignalNum);
    if (!(r->nr_Flags & NRF_SEND_MESSAGE) || !g.replyPort)
        return;
    auto *msg = new NotifyMessage;
    msg->nm_ExecMessage.mn_ReplyPort = g.replyPort;
    msg->nm_ExecMessage.mn_Length = sizeof(NotifyMessage);
    msg->nm_NReq = r;
    g.sent[msg] = w;
    if (r->nr_Flags & NRF_WAIT_REPLY)
        w->outstanding = true;
    PutMsg(r->nr_stuff.nr_Msg.nr_Port, &msg->nm_ExecMessage);
}

void changed(Watcher &g, Watch *w)
{
    if (w->outstanding)
        w->pending = true;
    else
        notify(g, w);
}

void sweepParked(Watcher &g)
{
    for (auto p = g.parked.begin(); p != g.parked.end();) {
        while (Message *m = GetMsg(p->port)) {
            auto *msg = reinterpret_cast<NotifyMessage *>(m);
            p->out.erase(msg);
            delete msg;
        }
        if (p->out.empty()) {
            DeleteMsgPort(p->port);
            p = g.parked.erase(p);
        } else {
            ++p;
        }
    }
}

void takeReplies(Watcher &g)
{
    sweepParked(g);
    while (Message *m = GetMsg(g.replyPort)) {
        auto *msg = reinterpret_cast<NotifyMessage *>(m);
        auto it = g.sent.find(msg);
        Watch *w = it != g.sent.end() ? it->second : nullptr;
        if (it != g.sent.end())
            g.sent.erase(it);
        delete msg;
        if (w) {
            w->outstanding = false;
            if (w->pending) {
                w->pending = false;
                notify(g, w);
            }
        }
    }
}

bool waitingForReply(const Watcher &g)
{
    for (auto &[r, w] : g.watches)
        if (w->outstanding && w->pending)
            return true;
    return false;
}

void readEvents(Watcher &g)
{
    alignas(inotify_event) char buf[16384];
    for (;;) {
        ssize_t n = ::read(g.ifd, buf, sizeof buf);
        if (n <= 0)
            return; // EAGAIN: all read
        std::vector<Watch *> hit;
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
            auto *ev = reinterpret_cast<inotify_event *>(buf + at);
            at += ssize_t(sizeof(inotify_event)) + ev->len;
            const bool overflow = ev->mask & IN_Q_OVERFLOW;
            if (ev->mask & IN_IGNORED)
                continue;
            std::string_view name = ev->len ? std::string_view(ev->name) : std::string_view();
            for (auto &[r, w] : g.watches)
                if (overflow ||
                    (w->wd == ev->wd && (w->base.empty() || w->base == name) && isChange(*w, *ev, name)))
                    if (std::find(hit.begin(), hit.end(), w.get()) == hit.end())
                        hit.push_back(w.get());
        }
        // Several events of one batch (created, then written and closed) are one change.
        for (Watch *w : hit)
            changed(g, w);
    }
}

void run(Watcher &g)
{
    std::unique_lock lk(g.m);
    g.replyPort = CreateMsgPort();
    if (!g.replyPort)
        std::fprintf(stderr, "DOS notification: no signal for the reply port; messages are off\n");
    for (;;) {
        if (g.replyPort)
            takeReplies(g);
        // Changes noted before a message could go (NRF_NOTIFY_INITIAL).
        for (auto &[r, w] : g.watches)
            if (w->pending && !w->outstanding) {
                w->pending = false;
                notify(g, w.get());
            }
        if (g.stop)
            break;
        pollfd fds[2] = {{g.ifd, POLLIN, 0}, {g.efd, POLLIN, 0}};
        const int timeout = waitingForReply(g) ? kReplyPollMs : -1;
        lk.unlock();
        int ready = ::poll(fds, 2, timeout);
        lk.lock();
        if (ready < 0)
            continue;
        if (fds[1].revents & POLLIN) {
            uint64_t count;
            if (::read(g.efd, &count, sizeof count) < 0) {
                // Nothing to clear.
            }
        }
        if (fds[0].revents & POLLIN)
            readEvents(g);
    }
    if (!g.replyPort)
        return;
    takeReplies(g);
    if (g.sent.empty()) {
        DeleteMsgPort(g.replyPort);
    } else {
        // The program still holds messages and will reply them here: the port must stay.
        Watcher::Parked p{g.replyPort, {}};
        for (auto &[msg, w] : g.sent)
            p.out.insert(msg);
        g.parked.push_back(std::move(p));
        g.sent.clear();
    }
    g.replyPort = nullptr;
}

// The descriptors of one run of the watcher thread.
bool startThreadFds(Watcher &g)
{
    g.ifd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (g.ifd < 0)
        return false;
    g.efd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (g.efd < 0) {
        ::close(g.ifd);
        g.ifd = -1;
        return false;
    }
    g.stop = false;
    return true;
}

void stopThreadFds(Watcher &g)
{
    ::close(g.ifd);
    ::close(g.efd);
    g.ifd = g.efd = -1;
}

LONG fail(LONG code)
{
    SetIoErr(code);
    return DOSFALSE;
}

} // namespace

LONG StartNotify(NotifyRequest *req)
{
    if (!req || !req->nr_Name)
        return fail(ERROR_REQUIRED_ARG_MISSING);
    const ULONG how = req->nr_Flags & (NRF_SEND_MESSAGE | NRF_SEND_SIGNAL);
    if (how == 0 || ((how & NRF_SEND_MESSAGE) && !req->nr_stuff.nr_Msg.nr_Port) ||
        ((how & NRF_SEND_SIGNAL) && !req->nr_stuff.nr_Signal.nr_Task))
        return fail(ERROR_REQUIRED_ARG_MISSING);
    if ((how & NRF_SEND_MESSAGE) && (how & NRF_SEND_SIGNAL))
        return fail(ERROR_BAD_NUMBER); // one union, one way to tell
    auto path = dosPathToPosix(req->nr_Name);
    if (!path)
        return DOSFALSE;

    auto w = std::make_unique<Watch>();
    w->req = req;
    std::string dir;
    struct stat st;
    const bool exists = ::stat(path->c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        dir = *path;
    } else {
        std::size_t slash = path->find_last_of('/');
        dir = slash == 0 ? "/" : path->substr(0, slash);
        w->base = path->substr(slash + 1);
    }
    char real[PATH_MAX];
    if (!::realpath(dir.c_str(), real))
        return fail(ioErrFromErrno(errno, false));
    w->full = w->base.empty() ? std::string(real)
                              : (std::string(real) == "/" ? "" : std::string(real)) + "/" + w->base;

    Watcher &g = watcher();
    std::lock_guard life(g.life);
    std::lock_guard lk(g.m);
    if (g.watches.count(req))
        return fail(ERROR_OBJECT_IN_USE);
    const bool first = g.watches.empty();
    if (first && !startThreadFds(g))
        return fail(ERROR_NO_FREE_STORE);
    w->wd = ::inotify_add_watch(g.ifd, real, kEvents);
    if (w->wd < 0) {
        LONG err = ioErrFromErrno(errno, false);
        if (first)
            stopThreadFds(g);
        return fail(err);
    }
    ++g.wdUsers[w->wd];
    req->nr_FullName = w->full.data();
    if ((req->nr_Flags & NRF_NOTIFY_INITIAL) && exists)
        w->pending = true;
    g.watches[req] = std::move(w);
    if (first)
        g.thread = std::thread(run, std::ref(g));
    else
        wake(g);
    return DOSTRUE;
}

void EndNotify(NotifyRequest *req)
{
    if (!req)
        return;
    Watcher &g = watcher();
    std::lock_guard life(g.life);
    std::thread ending;
    {
        std::lock_guard lk(g.m);
        auto it = g.watches.find(req);
        if (it == g.watches.end())
            return;
        Watch *w = it->second.get();
        // Messages still waiting at the program's port come back; held ones are orphans now.
        for (auto s = g.sent.begin(); s != g.sent.end();) {
            if (s->second != w) {
                ++s;
                continue;
            }
            if ((req->nr_Flags & NRF_SEND_MESSAGE) &&
                RemoveFromPort(req->nr_stuff.nr_Msg.nr_Port, &s->first->nm_ExecMessage)) {
                delete s->first;
                s = g.sent.erase(s);
            } else {
                s->second = nullptr;
                ++s;
            }
        }
        if (--g.wdUsers[w->wd] == 0) {
            ::inotify_rm_watch(g.ifd, w->wd);
            g.wdUsers.erase(w->wd);
        }
        req->nr_FullName = nullptr;
        g.watches.erase(it);
        if (g.watches.empty()) {
            g.stop = true;
            wake(g);
            ending = std::move(g.thread);
        }
    }
    if (ending.joinable()) {
        ending.join();
        std::lock_guard lk(g.m);
        stopThreadFds(g);
    }
}
