// Process entry: argv to a Shell argument line or a Workbench start-up message.
#include "startup/startup.h"

#include "dos/rdargs.h"

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

// The caller owns the result; DeleteStartupInfo frees these buffers with delete[], so they must
// come from new char[].
STRPTR copyString(std::string_view s)
{
    auto *p = new char[s.size() + 1];
    std::memcpy(p, s.data(), s.size());
    p[s.size()] = '\0';
    return p;
}

std::string programName(const char *argv0)
{
    std::string_view a = argv0 ? argv0 : "";
    std::size_t slash = a.rfind('/');
    std::string name(slash == std::string_view::npos ? a : a.substr(slash + 1));
    // A missing or empty argv[0], or one that ends in a slash, leaves nothing to use, so the name
    // comes from the link to the running executable.
    if (name.empty()) {
        char buf[4096];
        ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n > 0) {
            // readlink writes no end mark, so the view takes its length from n.
            std::string_view exe(buf, static_cast<std::size_t>(n));
            name = exe.substr(exe.rfind('/') + 1);
        }
    }
    return name;
}

// (lock on the drawer, name) for a file, (lock on the drawer, "") for a drawer.
bool argumentFor(const char *given, WBArg &arg)
{
    if (!given || !*given)
        return false;
    auto abs = dosPathToPosix(given);
    if (!abs)
        return false;
    struct stat st;
    if (::stat(abs->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        arg.wa_Lock = Lock(abs->c_str(), SHARED_LOCK);
        arg.wa_Name = copyString("");
        return arg.wa_Lock != 0;
    }
    // Lock the drawer by its tidy name, so NameFromLock and the name join back to the file.
    std::string path = *abs;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    std::size_t slash = path.rfind('/');
    // A slash at position 0 means the parent is the root: "/notes" gives "/" and "notes", where
    // substr would give an empty drawer.
    std::string dir = slash == 0 ? "/" : path.substr(0, slash);
    std::string name = path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return false;
    arg.wa_Lock = Lock(dir.c_str(), SHARED_LOCK);
    // The name is copied only after the lock succeeds, so this way out has nothing to free.
    if (!arg.wa_Lock)
        return false;
    arg.wa_Name = copyString(name);
    return true;
}

} // namespace

StartupInfo *CreateStartupInfo(int argc, const char *const argv[])
{
    auto *info = new StartupInfo;
    if (argc < 2 || !argv[1] || std::strcmp(argv[1], "--wb") != 0) {
        std::string line = argStrFromArgv(argc, argv);
        SetArgStr(line);
        info->si_ArgStr = copyString(line);
        return info;
    }

    BPTR progDir = Lock("PROGDIR:", SHARED_LOCK);
    if (!progDir) {
        delete info;
        return nullptr;
    }
    std::vector<WBArg> args;
    args.push_back(WBArg{progDir, copyString(programName(argc > 0 ? argv[0] : nullptr))});
    // Files start at index 2, after the program and --wb. Entries that fail are dropped without a
    // gap: with three files and one unreachable, sm_NumArgs is 3, the program included.
    for (int i = 2; i < argc; ++i) {
        WBArg arg;
        if (argumentFor(argv[i], arg))
            args.push_back(arg);
    }
    auto *wb = new WBStartup;
    wb->sm_NumArgs = static_cast<LONG>(args.size());
    wb->sm_ArgList = new WBArg[args.size()];
    std::copy(args.begin(), args.end(), wb->sm_ArgList);
    info->si_WBench = wb;
    return info;
}

// Accepts NULL. Undoes CreateStartupInfo for both kinds of start: the locks and names go first,
// then the list that holds them, then the message. The argument line is null for a desktop start,
// which delete[] permits.
void DeleteStartupInfo(StartupInfo *info)
{
    if (!info)
        return;
    if (WBStartup *wb = info->si_WBench) {
        for (LONG i = 0; i < wb->sm_NumArgs; ++i) {
            UnLock(wb->sm_ArgList[i].wa_Lock);
            delete[] wb->sm_ArgList[i].wa_Name;
        }
        delete[] wb->sm_ArgList;
        delete wb;
    }
    delete[] info->si_ArgStr;
    delete info;
}
