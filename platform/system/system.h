// Which system this executable runs as, and the test switch that makes platform
// services look missing or outdated.
#pragma once

#include "exec/types.h"

#include <atomic>
#include <string>
#include <vector>

enum class System { MOS, OS4, AROS };

namespace systemimpl
{
inline std::atomic<System> current{System::MOS};
}

// Fixed once by the executable's entry, before anything else runs. Kept here, so that the
// lowest layers (the assigns, whose folders differ per system) may ask without linking more.
inline void setSystem(System s)
{
    systemimpl::current = s;
}
inline System system()
{
    return systemimpl::current;
}

// The system's short name: "MOS", "OS4" or "AROS".
inline const char *systemName()
{
    switch (system()) {
    case System::OS4:
        return "OS4";
    case System::AROS:
        return "AROS";
    case System::MOS:
        break;
    }
    return "MOS";
}

// The platform a run sees, as QUILLAX_FAKE_PLATFORM describes it (everything present at
// the versions the program asks for when the variable is unset).
struct FakeLibrary {
    std::string name;     // "uni.library", "TheBar.mcc"
    bool missing = false; // not installed at all
    int version = -1;     // -1: the normal version
    int revision = -1;
};
struct FakeCopy {
    std::string path; // "PROGDIR:Libs/MOS/uni.library"
    int version = 0;
    int revision = 0;
};
struct FakePlatform {
    std::vector<FakeLibrary> libraries;
    std::vector<FakeCopy> copies;
    std::vector<ULONG> failingCustomClasses; // 1-based creation order of custom classes
    std::vector<std::string> errors;         // lines that could not be read
};

// Parses the file named by QUILLAX_FAKE_PLATFORM once.
const FakePlatform &fakePlatform();
FakePlatform parseFakePlatform(const std::string &text);

// True when custom class number `ordinal` (1-based, in creation order) must fail to be made.
bool customClassRefused(ULONG ordinal);
