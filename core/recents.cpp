#include "core/recents.h"

#include "core/utils.h"
#include "dos/dos.h"
#include "exec/exec.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace
{

// Calls fn(line) for each LF-terminated line of the text, without its LF, until fn says stop.
template <typename Fn> void forEachLine(std::string_view text, Fn fn)
{
    std::size_t start = 0;
    for (std::size_t lf = text.find('\n'); lf != std::string_view::npos; lf = text.find('\n', start)) {
        if (!fn(text.substr(start, lf - start)))
            return;
        start = lf + 1;
    }
}

// The size of a plain file when it was examined; -1 without one (IoErr says why).
std::int64_t examinedSize(CONST_STRPTR name)
{
    BPTR lock = Lock(name, ACCESS_READ);
    if (!lock)
        return -1;
    FileInfoBlock fib;
    const bool known = Examine(lock, &fib) != DOSFALSE;
    UnLock(lock);
    if (!known)
        return -1;
    // Only a plain file is read: a FIFO or a device could hold the reader up or never end.
    if (fib.fib_DirEntryType != ST_FILE) {
        SetIoErr(ERROR_OBJECT_WRONG_TYPE);
        return -1;
    }
    return fib.fib_Size;
}

bool continuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

bool validUtf8(std::string_view s)
{
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t more;
        if (c < 0x80)
            more = 0;
        else if (c >= 0xC2 && c <= 0xDF)
            more = 1;
        else if ((c & 0xF0) == 0xE0)
            more = 2;
        else if (c >= 0xF0 && c <= 0xF4)
            more = 3;
        else
            return false;
        if (more > s.size() - i - 1)
            return false;
        for (std::size_t k = 1; k <= more; ++k)
            if (!continuationByte(s[i + k]))
                return false;
        i += more + 1;
    }
    return true;
}

// The list with the path first, then at most maximum - 1 of the old lines.
std::string withRecentFirst(std::string_view old, std::string_view path, LONG maximum)
{
    std::string text(path);
    text += '\n';
    LONG kept = 0;
    forEachLine(old, [&](std::string_view line) {
        if (kept >= maximum - 1)
            return false;
        text.append(line);
        text += '\n';
        ++kept;
        return true;
    });
    return text;
}

bool fitsOneLine(CONST_STRPTR path)
{
    return path && *path && !std::strchr(path, '\n');
}

LONG writeRecents(std::string_view text)
{
    // The whole text goes to the file at once, through a temporary file renamed over the old
    // one, so a failed write never leaves a half-written or empty list behind.
    return WriteFileSafely(recentsFileName, std::as_bytes(std::span(text.data(), text.size())),
                           SafeWriteKind::Other);
}

// Paths noted while the list is held, in order.
int heldDepth = 0;
std::vector<std::string> heldPaths;

} // namespace

LONG fillFromReads(std::span<char> buffer, const std::function<LONG(APTR, LONG)> &read)
{
    std::size_t done = 0;
    while (done < buffer.size()) {
        const LONG got = read(buffer.data() + done, static_cast<LONG>(buffer.size() - done));
        if (got <= 0)
            break;
        done += std::min(static_cast<std::size_t>(got), buffer.size() - done);
        if (SetSignal(0, 0) & SIGBREAKF_CTRL_C)
            break;
    }
    return static_cast<LONG>(done);
}

STRPTR loadRecents()
{
    std::int64_t size = examinedSize(recentsFileName);
    if (size < 0)
        return nullptr;
    AnyFile *file = openFile(recentsFileName, MODE_OLDFILE);
    if (!file)
        return nullptr;
    size = std::min<std::int64_t>(size, recentsMaxSize);
    auto *text = static_cast<char *>(std::malloc(static_cast<std::size_t>(size) + 1));
    if (!text) {
        closeFile(file);
        SetIoErr(ERROR_NO_FREE_STORE);
        return nullptr;
    }
    const LONG got = fillFromReads(std::span(text, static_cast<std::size_t>(size)),
                                   [file](APTR buf, LONG length) { return readFile(file, buf, length); });
    text[got] = '\0';
    closeFile(file);
    return text;
}

STRPTR *convertRecents(CONST_STRPTR buffer, LONG *count)
{
    if (count)
        *count = 0;
    if (!buffer)
        return nullptr;
    const std::string_view text(buffer);
    std::size_t lines = 0;
    for (char c : text)
        lines += c == '\n';
    auto *array = static_cast<STRPTR *>(std::calloc(lines + 1, sizeof(STRPTR)));
    if (!array)
        return nullptr;
    std::size_t n = 0;
    forEachLine(text, [&](std::string_view line) {
        auto *copy = static_cast<char *>(std::calloc(line.size() + 1, 1));
        if (copy)
            std::memcpy(copy, line.data(), line.size());
        array[n++] = copy; // a line without memory stays NULL
        return true;
    });
    if (count)
        *count = static_cast<LONG>(n);
    return array;
}

void freeRecents(STRPTR *lines, LONG count)
{
    if (!lines)
        return;
    for (LONG i = 0; i < count; ++i)
        std::free(lines[i]);
    std::free(lines);
}

LONG checkSamePath(CONST_STRPTR buffer, CONST_STRPTR path)
{
    if (!buffer || !path)
        return -1;
    const std::string_view wanted(path);
    LONG found = 0;
    forEachLine(buffer, [&](std::string_view line) {
        if (line == wanted)
            found = 1;
        return found == 0;
    });
    return found;
}

BOOL writeNewRecentOn(CONST_STRPTR buffer, CONST_STRPTR path, LONG maximum)
{
    if (!fitsOneLine(path)) {
        SetIoErr(ERROR_INVALID_NAME);
        return FALSE;
    }
    return writeRecents(withRecentFirst(buffer ? buffer : "", path, maximum)) == 0 ? TRUE : FALSE;
}

void noteRecent(CONST_STRPTR path)
{
    if (!fitsOneLine(path))
        return;
    if (heldDepth) {
        heldPaths.emplace_back(path);
        return;
    }
    STRPTR buffer = loadRecents();
    if (checkSamePath(buffer, path) != 1)
        writeNewRecentOn(buffer, path, recentsKept);
    std::free(buffer);
}

void holdRecents()
{
    ++heldDepth;
}

void releaseRecents()
{
    if (heldDepth == 0 || --heldDepth > 0)
        return;
    std::vector<std::string> paths;
    paths.swap(heldPaths);
    if (paths.empty())
        return;
    // Each path as if noted on its own, in memory: the file is read and written once.
    STRPTR buffer = loadRecents();
    std::string text = buffer ? buffer : "";
    std::free(buffer);
    bool changed = false;
    for (const std::string &path : paths) {
        if (checkSamePath(text.c_str(), path.c_str()) == 1)
            continue;
        text = withRecentFirst(text, path, recentsKept);
        changed = true;
    }
    if (changed)
        writeRecents(text);
}

STRPTR convertStrToMenuLabel(STRPTR text, LONG width)
{
    if (!text)
        return nullptr;
    const std::size_t w = static_cast<std::size_t>(width < 3 ? 3 : width);
    const std::string_view s(text);
    if (s.size() <= w)
        return text;
    for (std::size_t slash = s.find('/'); slash != std::string_view::npos; slash = s.find('/', slash + 1)) {
        const std::size_t tail = s.size() - slash;
        if (tail == w)
            return text + slash;
        if (tail < w)
            break;
    }
    std::size_t start = s.size() - w;
    if (validUtf8(s)) {
        // Cover the rest of a character the dots cut into.
        while (start + 3 < s.size() && continuationByte(s[start + 3]))
            ++start;
    }
    std::memcpy(text + start, "...", 3);
    return text + start;
}
