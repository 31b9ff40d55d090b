// Assigns, DOS names to POSIX paths, and the name helpers AddPart, FilePart and PathPart.
#include "dos/dos.h"
#include "dos/dosinternal.h"
#include "system/system.h"
#include "utility/strings.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

// Turns a DOS name into a POSIX path by swapping a leading assign for a directory, and joins and
// splits names by the same prefix rule. dosPathToPosix finds the assign with assignOf and gets its
// directory from assignDirectory, which may create and fill it on the way. A name without an
// assign stands as it is when it begins with '/', and otherwise goes behind the current directory.
// Both report failure as an empty optional with IoErr set. gMutex guards the program directory,
// the argument line and the set of filled ENV: directories.
constexpr std::string_view kAssigns[] = {"PROGDIR", "ENV", "ENVARC", "T", "RAM"};
constexpr const char *kEnvReadyMark = ".quillax-env-ready";

std::mutex gMutex;
std::string gProgDir;
std::string gArgStr;
// ENV: directories this process has dealt with, by path; a hit skips the look for the mark on
// disk.
std::set<std::string> gEnvFilled;

// The assign a name starts with ("ENV" for "env:x"), or empty. The length of the prefix with
// its colon goes to *prefixLength.
std::string_view assignOf(std::string_view name, std::size_t *prefixLength = nullptr)
{
    std::size_t colon = name.find(':');
    if (colon == std::string_view::npos)
        return {};
    std::string_view head = name.substr(0, colon);
    for (std::string_view a : kAssigns)
        if (equalNoCase(head, a)) {
            // Left untouched when no assign matches, so callers start it at 0. For "env:x" it
            // becomes 4.
            if (prefixLength)
                *prefixLength = colon + 1;
            // The view points into kAssigns, not into the name, so it stays valid after the name
            // is gone.
            return a;
        }
    return {};
}

// A variable set to an empty string counts as unset.
std::string envOr(const char *var, std::string fallback)
{
    const char *v = std::getenv(var);
    return (v && *v) ? std::string(v) : fallback;
}

// mkdir -p with the given mode for the parts it creates.
bool makeDirs(const std::string &path, mode_t mode)
{
    if (path.empty())
        return false;
    // Starting at 1 keeps the leading slash from being a part of its own: "/a/b" makes "/a", then
    // "/a/b".
    std::size_t pos = 1;
    for (;;) {
        pos = path.find('/', pos);
        std::string part = path.substr(0, pos);
        if (!part.empty() && ::mkdir(part.c_str(), mode) != 0 && errno != EEXIST)
            return false;
        if (pos == std::string::npos)
            break;
        ++pos;
    }
    // EEXIST is also what a plain file gives, so only this check proves that the path is a
    // directory.
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A directory only we may use: created 0700 when missing; refused when it is a link, someone
// else's, or open to others.
bool makePrivateDir(const std::string &path)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st;
    // lstat, unlike stat, does not follow a link, so a link fails the S_ISDIR test even when it
    // leads to a directory.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    // An owned directory with group or other bits is narrowed and kept; it is refused only if
    // chmod fails. For 0755 the mask leaves 055, so chmod runs.
    if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0)
        return false;
    return true;
}

std::optional<std::string> privateBase()
{
    const char *rt = std::getenv("XDG_RUNTIME_DIR");
    std::string base;
    if (rt && *rt && rt[0] == '/') {
        base = std::string(rt) + "/quillax";
    } else {
        base = "/tmp/quillax-" + std::to_string(::geteuid());
    }
    if (!makePrivateDir(base))
        return std::nullopt;
    return base;
}

std::string executableDir()
{
    std::vector<char> buf(PATH_MAX + 1);
    // readlink writes no terminating null; the string is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0)
        return {};
    std::string exe(buf.data(), static_cast<std::size_t>(n));
    return dosimpl::parentOf(exe);
}

std::optional<std::string> envArcDir()
{
    std::string dir = envOr("QUILLAX_ENVARC", "");
    if (dir.empty()) {
        std::string config = envOr("XDG_CONFIG_HOME", "");
        // A relative XDG_CONFIG_HOME is ignored like an unset one, since it would depend on the
        // current directory.
        if (config.empty() || config[0] != '/') {
            std::string home = envOr("HOME", "");
            if (home.empty())
                return std::nullopt;
            config = home + "/.config";
        }
        // Each build had a system of its own, and their settings files differ (byte order,
        // chunks): each keeps its ENV: and ENVARC: in a folder named after its system.
        dir = config + "/quillax/" + systemName();
    }
    if (!makeDirs(dir, 0700))
        return std::nullopt;
    return dir;
}

std::optional<std::string> envDir()
{
    std::string dir = envOr("QUILLAX_ENV", "");
    if (dir.empty()) {
        auto base = privateBase();
        if (!base)
            return std::nullopt;
        dir = *base + "/env";
        if (!makePrivateDir(dir))
            return std::nullopt;
        // makePrivateDir creates one level only, so the parent has to be made first.
        dir += std::string("/") + systemName();
        if (!makePrivateDir(dir))
            return std::nullopt;
    } else if (!makeDirs(dir, 0700)) {
        return std::nullopt;
    }
    // ENV: is filled from ENVARC: once per boot; the mark lives in ENV: itself, which goes away
    // with the runtime directory.
    std::lock_guard<std::mutex> g(gMutex);
    // The lock is held through the copy, so a second thread waits for a filled directory. gMutex
    // is not recursive: nothing called from here may take it again.
    if (!gEnvFilled.count(dir)) {
        std::string mark = dir + "/" + kEnvReadyMark;
        struct stat st;
        if (::stat(mark.c_str(), &st) != 0) {
            // A copy cut short by Ctrl-C is finished by the next start.
            bool copied = true;
            if (auto arc = envArcDir())
                copied = dosimpl::copyEnvTree(*arc, dir) != dosimpl::EnvCopy::Interrupted;
            // Without an ENVARC: directory there is nothing to copy and the mark is still set. If
            // it cannot be created, a later process merely copies again.
            int fd = copied ? ::open(mark.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600) : -1;
            if (fd >= 0)
                ::close(fd);
        }
        // Entered even after an interrupted copy: this process does not retry, and the missing
        // mark leaves that to the next.
        gEnvFilled.insert(dir);
    }
    return dir;
}

} // namespace

std::optional<std::string> assignDirectory(std::string_view assign)
{
    std::optional<std::string> dir;
    if (equalNoCase(assign, "PROGDIR")) {
        std::string d = envOr("QUILLAX_PROGDIR", "");
        if (d.empty()) {
            // The value set by SetProgDir ranks below QUILLAX_PROGDIR and above the executable's
            // own directory.
            std::lock_guard<std::mutex> g(gMutex);
            d = gProgDir;
        }
        if (d.empty())
            d = executableDir();
        if (!d.empty())
            dir = d;
    } else if (equalNoCase(assign, "ENVARC")) {
        dir = envArcDir();
    } else if (equalNoCase(assign, "ENV")) {
        dir = envDir();
    } else if (equalNoCase(assign, "T") || equalNoCase(assign, "RAM")) {
        // T: and RAM: are the same directory, so a file written through one is seen through the
        // other.
        if (auto base = privateBase()) {
            std::string t = *base + "/tmp";
            if (makePrivateDir(t))
                dir = t;
        }
    }
    if (!dir)
        SetIoErr(ERROR_DEVICE_NOT_MOUNTED);
    return dir;
}

void SetProgDir(CONST_STRPTR path)
{
    std::lock_guard<std::mutex> g(gMutex);
    gProgDir = path ? path : "";
}

std::optional<std::string> dosPathToPosix(std::string_view name)
{
    if (name.empty()) {
        SetIoErr(ERROR_OBJECT_NOT_FOUND);
        return std::nullopt;
    }
    std::size_t prefix = 0;
    std::string_view assign = assignOf(name, &prefix);
    if (!assign.empty()) {
        auto dir = assignDirectory(assign);
        if (!dir)
            return std::nullopt;
        std::string_view rest = name.substr(prefix);
        // A bare "T:" gives the directory without a trailing slash.
        if (rest.empty())
            return dir;
        return *dir + "/" + std::string(rest);
    }
    if (name[0] == '/')
        return std::string(name);
    // An unknown prefix ends up here too: "foo:bar" is a relative file name containing a colon.
    std::string base = dosimpl::currentDirPath();
    if (base.empty()) {
        std::vector<char> buf(PATH_MAX + 1);
        if (!::getcwd(buf.data(), buf.size())) {
            SetIoErr(ioErrFromErrno(errno, false));
            return std::nullopt;
        }
        base = buf.data();
    }
    if (base.empty() || base.back() != '/')
        base += '/';
    return base + std::string(name);
}

LONG AddPart(STRPTR dirName, CONST_STRPTR fileName, ULONG size)
{
    if (!dirName || !fileName)
        return DOSFALSE;
    std::string_view dir(dirName), file(fileName);
    std::string result;
    if (file.empty()) {
        result = dir;
    } else if (file[0] == '/' || !assignOf(file).empty() || dir.empty()) {
        result = file;
    } else {
        std::size_t prefix = 0;
        // "ENV:" and "x" join to "ENV:x", but "ENV:a" and "x" need the slash: "ENV:a/x".
        bool bareAssign = !assignOf(dir, &prefix).empty() && prefix == dir.size();
        result = std::string(dir);
        if (dir.back() != '/' && !bareAssign)
            result += '/';
        result += file;
    }
    // size counts the terminating null: "ab" and "c" give "ab/c", which needs 5. On failure
    // dirName is still unchanged.
    if (result.size() + 1 > size) {
        SetIoErr(ERROR_LINE_TOO_LONG);
        return DOSFALSE;
    }
    std::memcpy(dirName, result.c_str(), result.size() + 1);
    return DOSTRUE;
}

STRPTR FilePart(CONST_STRPTR path)
{
    if (!path)
        return nullptr;
    std::string_view p(path);
    std::size_t prefix = 0;
    assignOf(p, &prefix);
    std::size_t slash = p.rfind('/');
    // "ENV:a/b" yields "b" and "ENV:a" yields "a"; a name ending in '/' yields an empty string.
    std::size_t start = (slash == std::string_view::npos || slash < prefix) ? prefix : slash + 1;
    return const_cast<STRPTR>(path + start);
}

STRPTR PathPart(CONST_STRPTR path)
{
    if (!path)
        return nullptr;
    std::string_view p(path);
    std::size_t prefix = 0;
    assignOf(p, &prefix);
    std::size_t slash = p.rfind('/');
    if (slash == std::string_view::npos || slash < prefix)
        return const_cast<STRPTR>(path + prefix);
    // The root keeps its slash: the drawer of "/a.txt" is "/".
    if (slash == prefix)
        return const_cast<STRPTR>(path + slash + 1);
    // The result points at the slash inside the caller's string, so ending the string there leaves
    // the drawer: "a/b.txt" becomes "a".
    return const_cast<STRPTR>(path + slash);
}

void SetArgStr(std::string_view line)
{
    std::lock_guard<std::mutex> g(gMutex);
    gArgStr = line;
}

std::string GetArgStr()
{
    std::lock_guard<std::mutex> g(gMutex);
    return gArgStr;
}
