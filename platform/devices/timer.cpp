// timer.device: one scheduler thread, running while the device is open, keeps the pending
// requests ordered by due time and replies each when it is due.
#include "devices/timer.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

// Runs timed waits for callers and reads a clock that counts from 1978. A request enters through
// beginIO, which turns its time into a due point on the steady clock and files it in an ordered
// set; the thread in run sleeps until the earliest entry is due, takes it out and completes it,
// unless abortIO removes it first. One mutex guards the set, the open count and the generation
// number, and one condition variable wakes the thread when any of them changes what it should do.
// The first open starts the thread and the last close ends it, so a request has to be opened
// before it is sent.
constexpr std::int64_t kEpochOffset = 252460800; // 1 January 1978 in Unix seconds
constexpr std::uint64_t kMicrosPerSecond = 1000000;

std::uint64_t sysMicros()
{
    auto now = std::chrono::system_clock::now().time_since_epoch();
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
    std::int64_t since = us - kEpochOffset * std::int64_t(kMicrosPerSecond);
    // A system clock set before 1978 gives 0 instead of wrapping round to a huge unsigned value.
    return since > 0 ? std::uint64_t(since) : 0;
}

std::uint64_t micros(const TimeVal &tv)
{
    // Summed in 64 bits: 5000 seconds are already 5,000,000,000 microseconds, more than 32 bits
    // hold.
    return std::uint64_t(tv.tv_secs) * kMicrosPerSecond + tv.tv_micro;
}

class TimerDevice final : public DeviceDriver
{
  public:
    BYTE open(IORequest *req, ULONG unit, ULONG) override
    {
        if (unit > UNIT_WAITECLOCK)
            return IOERR_OPENFAIL;
        // A request made by CreateIORequest knows its size; one too small has no tr_time.
        if (req->io_Message.mn_Length != 0 && req->io_Message.mn_Length < sizeof(TimeRequest))
            return IOERR_BADLENGTH;
        std::lock_guard lk(m_);
        // The new thread blocks on m_ at the top of run until this open has finished. Its own
        // generation number sets it apart from an earlier thread that may still be ending.
        if (opens_++ == 0)
            thread_ = std::thread(&TimerDevice::run, this, ++generation_);
        ++units_[unit].unit_OpenCnt;
        req->io_Unit = &units_[unit];
        return 0;
    }

    void close(IORequest *req) override
    {
        // The thread is moved out under the lock but joined after it is released: run needs m_ to
        // notice the new generation, so joining with the lock held would deadlock.
        std::thread ending;
        {
            std::lock_guard lk(m_);
            if (req->io_Unit)
                --req->io_Unit->unit_OpenCnt;
            if (--opens_ == 0) {
                ++generation_; // the running thread sees it is no longer wanted
                cv_.notify_all();
                ending = std::move(thread_);
            }
        }
        if (ending.joinable())
            ending.join();
    }

    void beginIO(IORequest *req) override
    {
        auto *tr = reinterpret_cast<TimeRequest *>(req);
        switch (req->io_Command) {
        case TR_ADDREQUEST: {
            // The unit number is the index of the Unit that open stored in the request.
            const ULONG unit = static_cast<ULONG>(req->io_Unit - units_);
            std::uint64_t wait = micros(tr->tr_time);
            // For these units the time is a moment since 1978, not a duration. A moment already
            // past becomes a wait of 0 and is due at once.
            if (unit == UNIT_WAITUNTIL || unit == UNIT_WAITECLOCK) {
                std::uint64_t now = sysMicros();
                wait = wait > now ? wait - now : 0;
            }
            // The scale shortens waits only, not the time GetSysTime reports. With a scale of 10,
            // 2 s and 500000 µs become 250000 µs.
            wait /= TimerTimeScale();
            // Cleared before the request is queued, since the thread may complete it as soon as
            // the lock is free.
            req->io_Flags &= static_cast<UBYTE>(~IOF_QUICK);
            std::lock_guard lk(m_);
            // Due times use the steady clock, so a later change of the system clock does not move
            // a queued request.
            pending_.insert(Pending{Clock::now() + std::chrono::microseconds(wait), seq_++, req});
            cv_.notify_all();
            return;
        }
        case TR_GETSYSTIME:
            GetSysTime(&tr->tr_time);
            CompleteIO(req);
            return;
        default:
            req->io_Error = IOERR_NOCMD;
            CompleteIO(req);
            return;
        }
    }

    bool abortIO(IORequest *req) override
    {
        {
            std::lock_guard lk(m_);
            auto it = std::find_if(pending_.begin(), pending_.end(),
                                   [req](const Pending &p) { return p.req == req; });
            // Not pending means that run has already taken it or that it was never queued. Removal
            // under the lock leaves just one side to complete a request.
            if (it == pending_.end())
                return false;
            pending_.erase(it);
        }
        req->io_Error = IOERR_ABORTED;
        CompleteIO(req);
        return true;
    }

  private:
    struct Pending {
        Clock::time_point due;
        std::uint64_t seq; // equal due times reply in the order they were sent
        IORequest *req;
        // The set treats entries that compare equal as duplicates, so without seq a second request
        // with the same due time would be lost.
        bool operator<(const Pending &o) const { return due < o.due || (due == o.due && seq < o.seq); }
    };

    void run(std::uint64_t generation)
    {
        std::unique_lock lk(m_);
        // Tested again after every wait and every batch, always with m_ held, so spurious wake-ups
        // do no harm.
        while (generation == generation_) {
            if (pending_.empty()) {
                cv_.wait(lk);
                continue;
            }
            // Copied, because the wait releases the lock and abortIO may erase the entry
            // meanwhile.
            Clock::time_point first = pending_.begin()->due;
            if (first > Clock::now()) {
                cv_.wait_until(lk, first);
                continue;
            }
            std::vector<IORequest *> due;
            const auto now = Clock::now();
            while (!pending_.empty() && pending_.begin()->due <= now) {
                due.push_back(pending_.begin()->req);
                pending_.erase(pending_.begin());
            }
            // Replies go out unlocked: a reply wakes tasks that may call straight back in.
            lk.unlock();
            for (IORequest *req : due)
                CompleteIO(req);
            lk.lock();
        }
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::thread thread_;
    std::uint64_t generation_ = 0;
    std::uint64_t seq_ = 0;
    unsigned opens_ = 0;
    std::set<Pending> pending_;
    Unit units_[UNIT_WAITECLOCK + 1];
};

} // namespace

std::optional<ULONG> parseTimeScale(std::string_view text)
{
    unsigned long long v = 0;
    const char *end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, v);
    // The whole text must be digits: "10x" stops short of the end and is refused, as are "-5" and
    // "0". The lower limit also keeps the division in beginIO from dividing by zero.
    if (text.empty() || ec != std::errc() || ptr != end || v < 1 || v > 0xFFFFFFFFULL)
        return std::nullopt;
    return static_cast<ULONG>(v);
}

ULONG TimerTimeScale()
{
    // Worked out once, on the first call; later changes to the environment have no effect.
    static const ULONG scale = [] {
        const char *text = std::getenv("QUILLAX_TIME_SCALE");
        if (!text)
            return ULONG(1);
        if (auto v = parseTimeScale(text))
            return *v;
        std::fprintf(stderr, "QUILLAX_TIME_SCALE=\"%s\" is not a whole number of at least 1; ignored\n",
                     text);
        return ULONG(1);
    }();
    return scale;
}

void GetSysTime(TimeVal *dest)
{
    if (!dest)
        return;
    std::uint64_t us = sysMicros();
    // For example, 2500000 µs become 2 seconds and 500000 microseconds.
    dest->tv_secs = static_cast<ULONG>(us / kMicrosPerSecond);
    dest->tv_micro = static_cast<ULONG>(us % kMicrosPerSecond);
}

void InstallTimerDevice()
{
    // Never destroyed: a device still open at exit must not take its thread down with it.
    static auto *device = new TimerDevice;
    AddDeviceDriver(TIMERNAME, device);
}
