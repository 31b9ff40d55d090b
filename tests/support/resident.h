// Resident memory of this process, for tests that check what a piece of work keeps.
#pragma once

#include <fstream>
#include <string>

inline long residentBytes()
{
    std::ifstream in("/proc/self/status");
    std::string key;
    long kB = 0;
    while (in >> key) {
        if (key == "VmRSS:") {
            in >> kB;
            return kB * 1024;
        }
        in.ignore(1 << 12, '\n');
    }
    return 0;
}
