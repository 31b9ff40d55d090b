// Watches files for being closed after a read: an end-to-end test waits for the program to have
// read what it was given, never for a fixed time.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

class Reads
{
  public:
    explicit Reads(const std::vector<std::filesystem::path> &files)
        : fd_(inotify_init1(IN_NONBLOCK)), left_(files.size())
    {
        for (const std::filesystem::path &f : files)
            inotify_add_watch(fd_, f.c_str(), IN_CLOSE);
    }
    ~Reads() { close(fd_); }
    Reads(const Reads &) = delete;
    Reads &operator=(const Reads &) = delete;

    // True once every file was closed at least once within the limit.
    bool waitForAll(std::chrono::milliseconds limit)
    {
        using namespace std::chrono_literals;
        alignas(inotify_event) char buffer[4096];
        std::set<int> seen;
        const auto end = std::chrono::steady_clock::now() + limit;
        while (seen.size() < left_ && std::chrono::steady_clock::now() < end) {
            for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;)
                for (char *at = buffer; at < buffer + n;) {
                    const auto *e = reinterpret_cast<const inotify_event *>(at);
                    seen.insert(e->wd);
                    at += sizeof(inotify_event) + e->len;
                }
            if (seen.size() < left_)
                std::this_thread::sleep_for(50ms);
        }
        return seen.size() >= left_;
    }

  private:
    int fd_;
    std::size_t left_;
};
