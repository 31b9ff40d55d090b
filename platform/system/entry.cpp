/*
 * Brings the platform up around a program's main function and takes it down again. startProgram
 * raises the stack limit, sets up the signals, registers the devices and libraries, and then hands
 * the program either its plain arguments or a start-up message. The libraries come from one fixed
 * table, and the fake platform description can change their versions, leave entries out or add
 * copies under other paths. The order in startProgram matters: registration comes before the
 * program runs, and the start-up data lives until it returns.
 */
#include "system/entry.h"

#include "devices/clipboard.h"
#include "devices/printer.h"
#include "devices/timer.h"
#include "exec/exec.h"
#include "graphics/graphics.h"
#include "mui/muimaster.h"
#include "startup/startup.h"
#include "system/system.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>

namespace
{

BOOL openGraphics(Library *)
{
    return graphicsOpen() ? TRUE : FALSE;
}
void closeGraphics(Library *)
{
    graphicsClose();
}
BOOL openMui(Library *)
{
    return muiOpen() ? TRUE : FALSE;
}
void closeMui(Library *)
{
    muiClose();
}

struct Offered {
    const char *name;
    UWORD version, revision;
    LibOpenHook open;
    LibCloseHook close;
};

// What this platform offers, at versions at least those the program asks for.
const Offered offered[] = {
    {"graphics.library", 50, 0, openGraphics, closeGraphics},
    {"intuition.library", 50, 0, nullptr, nullptr},
    {"utility.library", 50, 0, nullptr, nullptr},
    {"locale.library", 50, 0, nullptr, nullptr},
    {"muimaster.library", 21, 6000, openMui, closeMui},
    {"datatypes.library", 50, 0, nullptr, nullptr},
    {"iffparse.library", 50, 0, nullptr, nullptr},
    {"icon.library", 50, 0, nullptr, nullptr},
    {"layers.library", 50, 0, nullptr, nullptr},
    {"application.library", 53, 0, nullptr, nullptr},
    {"asl.library", 50, 0, nullptr, nullptr},
    {"diskfont.library", 50, 0, nullptr, nullptr},
    {"asyncio.library", 40, 0, nullptr, nullptr},
    {"cybergraphics.library", 41, 0, nullptr, nullptr},
    {"keymap.library", 50, 0, nullptr, nullptr},
    {"uni.library", 5, 14, nullptr, nullptr},
    {"aros.library", 50, 0, nullptr, nullptr},
    {"expansion.library", 52, 1, nullptr, nullptr},
    {"TheButton.mcc", 26, 5, nullptr, nullptr},
    {"TheBar.mcc", 26, 5, nullptr, nullptr},
    {"TextEditor.mcc", 15, 38, nullptr, nullptr},
    {"BetterString.mcc", 11, 17, nullptr, nullptr},
    {"HotkeyString.mcc", 11, 13, nullptr, nullptr},
    {"NBalance.mcc", 15, 3, nullptr, nullptr},
    {"Urltext.mcc", 19, 5, nullptr, nullptr},
    {"NList.mcc", 20, 121, nullptr, nullptr},
    {"NListview.mcc", 19, 76, nullptr, nullptr},
    {"NListtree.mcc", 18, 29, nullptr, nullptr},
    {"Crawling.mcc", 1, 0, nullptr, nullptr},
};

const Offered *offeredByName(const std::string &name)
{
    for (const Offered &o : offered)
        if (name == o.name)
            return &o;
    return nullptr;
}

// Cuts after the last ':' or '/', so both "PROGDIR:uni.library" and "PROGDIR:Libs/uni.library"
// give "uni.library"; a name with neither comes back whole.
std::string baseName(const std::string &path)
{
    std::size_t cut = path.find_last_of(":/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

} // namespace

void registerPlatformLibraries()
{
    InstallTimerDevice();
    InstallClipboardDevice();
    InstallPrinterDevice();
    const FakePlatform &fake = fakePlatform();
    for (const std::string &line : fake.errors)
        std::fprintf(stderr, "QUILLAX_FAKE_PLATFORM: line not understood: %s\n", line.c_str());
    for (const Offered &o : offered) {
        UWORD version = o.version, revision = o.revision;
        bool missing = false;
        for (const FakeLibrary &f : fake.libraries) {
            if (f.name != o.name)
                continue;
            // Later lines for the same name win: a version line after a missing line brings the
            // library back, because this flag is overwritten each time. A version of -1 leaves the
            // number as it stands.
            missing = f.missing;
            if (f.version >= 0)
                version = static_cast<UWORD>(f.version);
            if (f.revision >= 0)
                revision = static_cast<UWORD>(f.revision);
        }
        if (!missing)
            AddLibraryEntry(o.name, version, revision, o.open, o.close);
    }
    // A copy borrows the hooks of the table entry with the same file name, even when that library
    // itself is marked missing; a name not in the table gets none.
    for (const FakeCopy &c : fake.copies) {
        std::string name = baseName(c.path);
        const Offered *o = offeredByName(name);
        AddLibraryCopy(c.path.c_str(), name.c_str(), static_cast<UWORD>(c.version),
                       static_cast<UWORD>(c.revision), o ? o->open : nullptr, o ? o->close : nullptr);
    }
}

int startProgram(int argc, char **argv, int (*programMain)(int argc, char **argv), unsigned long minStack)
{
    rlimit stack{};
    if (getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY &&
        stack.rlim_cur < minStack) {
        // Only the soft limit is raised, and not past the hard one: a wish for 64 MB under a hard
        // limit of 32 MB gives 32 MB.
        stack.rlim_cur =
            stack.rlim_max == RLIM_INFINITY ? minStack : std::min<rlim_t>(minStack, stack.rlim_max);
        setrlimit(RLIMIT_STACK, &stack);
    }
    InstallBreakSignals();
    // A file-size limit then fails the write (disk full) instead of killing the program.
    std::signal(SIGXFSZ, SIG_IGN);
    registerPlatformLibraries();
    // The exit code when no start-up data could be made and the program never ran.
    int rc = 10;
    if (StartupInfo *start = CreateStartupInfo(argc, argv)) {
        // The message travels in argv, so programMain must check for argc 0 before it treats argv
        // as strings.
        rc = start->si_WBench ? programMain(0, reinterpret_cast<char **>(start->si_WBench))
                              : programMain(argc, argv);
        DeleteStartupInfo(start);
    }
    JoinAllProcesses(TRUE);
    UninstallBreakSignals();
    if (ProcessesGivenUp()) {
        // A process that would not end still runs: the exit handlers must not pull what it
        // uses from under it. Everything of ours is saved and closed by now.
        std::fflush(nullptr);
        // _Exit skips the static destructors too and need not write out buffered output, hence the
        // flush just before.
        std::_Exit(rc);
    }
    return rc;
}
