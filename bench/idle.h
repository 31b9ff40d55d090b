// Whether a process of ours has done its work: none of its threads runs and it has used no
// processor time for a while. The benchmarks that drive the real program wait on it.
#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace bench
{

// Processor time the process has used so far, in clock ticks, and whether a thread of it runs.
struct Cpu {
    long long ticks = 0;
    bool running = false;
};

inline Cpu cpuOf(int pid)
{
    Cpu c;
    std::error_code ec;
    for (const auto &t : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(t.path() / "stat");
        std::string line;
        std::getline(in, line);
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos || close + 2 > line.size())
            continue;
        std::istringstream rest(line.substr(close + 2));
        std::string state;
        long long skip = 0, utime = 0, stime = 0;
        rest >> state;
        for (int i = 0; i < 10; ++i)
            rest >> skip;
        rest >> utime >> stime;
        c.ticks += utime + stime;
        c.running = c.running || state == "R";
    }
    return c;
}

inline double cpuSeconds(const Cpu &c)
{
    return static_cast<double>(c.ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Waits until the process has been quiet for `quiet` (or `limit` passed); the moment the
// quiet began, and the processor time used until then.
struct Quiet {
    std::chrono::steady_clock::time_point since;
    Cpu cpu;
};

inline Quiet waitQuiet(int pid, std::chrono::milliseconds quiet,
                       std::chrono::milliseconds limit = std::chrono::minutes(10))
{
    using namespace std::chrono_literals;
    const auto end = std::chrono::steady_clock::now() + limit;
    Quiet q{std::chrono::steady_clock::now(), cpuOf(pid)};
    while (std::chrono::steady_clock::now() - q.since < quiet && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(10ms);
        const Cpu now = cpuOf(pid);
        if (now.running || now.ticks != q.cpu.ticks)
            q.since = std::chrono::steady_clock::now();
        q.cpu = now;
    }
    return q;
}

} // namespace bench
