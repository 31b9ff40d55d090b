// Files named at start: the real program started with 300 and with 600 small files on the
// display it is given (run it under tools/on-xvfb.sh), timed from the start until the last
// file was read and until the program has shown it and gone idle. A page costs the same
// however many are open when 600 take about twice what 300 take.
//
//   tools/on-xvfb.sh build/bench/startfiles_bench [runs [executable]]
#include "bench/idle.h"
#include "bench/program.h"
#include "bench/prose.h"
#include "bench/stats.h"
#include "support/filereads.h"
#include "support/process.h"
#include "support/sandbox.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace
{

std::vector<fs::path> makeFiles(const fs::path &dir, int count)
{
    fs::create_directories(dir);
    std::vector<fs::path> files;
    for (int i = 0; i < count; ++i) {
        const auto lang = i % 2 ? bench::Language::French : bench::Language::English;
        const std::size_t bytes = 1500 + static_cast<std::size_t>(i % 7) * 900;
        const fs::path p = dir / ("text-" + std::to_string(i) + ".txt");
        std::ofstream(p, std::ios::binary) << bench::prose(lang, bytes, static_cast<unsigned>(100 + i));
        files.push_back(p);
    }
    return files;
}

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

struct Run {
    double read = 0; // the last file read
    double idle = 0; // shown, nothing left to do
    double cpu = 0;  // processor time until idle
    bool ok = false;
};

// Idle: no thread running and no processor time used for a while.
constexpr auto QUIET = 400ms;

Run startOnce(const std::string &exe, const Sandbox &box, const std::vector<fs::path> &files)
{
    Run r;
    Reads reads(files);
    std::vector<std::string> args;
    for (const fs::path &f : files)
        args.push_back(f.string());
    const std::map<std::string, std::string> env = bench::programEnv(box);
    const auto start = Clock::now();
    Child program(exe, args, env);
    if (!reads.waitForAll(600s))
        return r;
    r.read = seconds(Clock::now() - start);
    const bench::Quiet q = bench::waitQuiet(program.pid(), QUIET);
    r.idle = seconds(q.since - start);
    r.cpu = bench::cpuSeconds(q.cpu);
    r.ok = program.running();
    program.interrupt();
    program.finish(60s);
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "needs a display: tools/on-xvfb.sh %s\n", argv[0]);
        return 1;
    }
    const std::string exe = argc > 2 ? argv[2] : QUILLAX_EXE;
    const Sandbox box("startfiles-bench");
    bench::copyImages(exe, box);
    const std::vector<fs::path> all = makeFiles(box / "texts", 600);
    const std::vector<fs::path> half(all.begin(), all.begin() + 300);
    std::vector<Run> small, large;
    startOnce(exe, box, half); // warm: the files and the program in the page cache
    for (int i = 0; i < runs; ++i) {
        small.push_back(startOnce(exe, box, half));
        large.push_back(startOnce(exe, box, all));
        if (!small.back().ok || !large.back().ok) {
            std::fprintf(stderr, "run %d did not finish\n", i + 1);
            return 1;
        }
    }
    std::vector<double> ratio;
    for (int i = 0; i < runs; ++i)
        ratio.push_back(large[static_cast<std::size_t>(i)].idle / small[static_cast<std::size_t>(i)].idle);
    std::printf("files named at start, min/median/max over %d runs, seconds:\n", runs);
    std::printf("  300 files: last read %s, shown and idle %s, processor %s\n",
                minMedianMax(small, &Run::read).c_str(), minMedianMax(small, &Run::idle).c_str(),
                minMedianMax(small, &Run::cpu).c_str());
    std::printf("  600 files: last read %s, shown and idle %s, processor %s\n",
                minMedianMax(large, &Run::read).c_str(), minMedianMax(large, &Run::idle).c_str(),
                minMedianMax(large, &Run::cpu).c_str());
    std::printf("  600 / 300 until idle: %s (goal: at most 2.2)\n", minMedianMax(ratio).c_str());
    return 0;
}
