// Signals a task after a while unless stopped first, so that a broken Wait fails a test
// instead of hanging the run.
#pragma once

#include "exec/exec.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

inline constexpr ULONG WATCHDOG_BIT = 1UL << 31;

class Watchdog
{
  public:
    explicit Watchdog(Task *task, std::chrono::milliseconds after = std::chrono::seconds(10))
        : thread_([this, task, after] {
              std::unique_lock lk(m_);
              if (!cv_.wait_for(lk, after, [this] { return stop_; }))
                  Signal(task, WATCHDOG_BIT);
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard lk(m_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    bool stop_ = false;
    std::thread thread_;
};

// WaitPort + GetMsg on the calling task's port; nullptr when nothing came in time.
inline Message *waitMsg(MsgPort *port, std::chrono::milliseconds within = std::chrono::seconds(10))
{
    Watchdog dog(FindTask(nullptr), within);
    for (;;) {
        if (Message *m = GetMsg(port))
            return m;
        if (Wait(PortSignalMask(port) | WATCHDOG_BIT) & WATCHDOG_BIT)
            return GetMsg(port);
    }
}
