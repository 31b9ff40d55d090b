// Icons and tool types in text sidecars.
#include "icon/icon.h"
#include "utility/strings.h"

#include "dos/dos.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace
{

constexpr std::string_view kMagic = "QUILLAX-ICON 1";
constexpr std::size_t kMaxSidecar = 1 << 20; // far more than any tool-type list needs

struct TypeName {
    UBYTE type;
    std::string_view name;
};
constexpr TypeName kTypes[] = {
    {WBDISK, "WBDISK"},       {WBDRAWER, "WBDRAWER"},   {WBTOOL, "WBTOOL"},
    {WBPROJECT, "WBPROJECT"}, {WBGARBAGE, "WBGARBAGE"},
};

// Atomic, so icons may be made and freed on different threads without losing count.
std::atomic<ULONG> iconsInUse{0};

// The icon with the storage of its strings; DiskObject comes first so the two convert.
struct IconRecord : DiskObject {
    IconRecord() { ++iconsInUse; }
    ~IconRecord() { --iconsInUse; }
    // The base's pointers lead into this record's own strings, so a memberwise copy would point
    // into the source. DupDiskObjectA copies by hand instead.
    IconRecord(const IconRecord &) = delete;
    IconRecord &operator=(const IconRecord &) = delete;

    std::string defaultTool;
    std::vector<std::string> toolTypes;
    std::vector<STRPTR> toolTypePtrs;

    // Call after the last change to defaultTool or toolTypes: growing the vector or assigning a
    // string can move the characters. The list always ends in a null pointer, even when there are
    // no tool types, and a missing default tool becomes an empty string, not null.
    void link()
    {
        do_DefaultTool = defaultTool.data();
        toolTypePtrs.clear();
        for (auto &t : toolTypes)
            toolTypePtrs.push_back(t.data());
        toolTypePtrs.push_back(nullptr);
        do_ToolTypes = toolTypePtrs.data();
    }
};

IconRecord *newIcon(UBYTE type)
{
    auto *r = new IconRecord;
    r->do_Type = type;
    r->link();
    return r;
}

// Takes the full LONG so that callers can check before narrowing; 257 cut to a UBYTE would pass as
// 1.
bool validType(LONG type)
{
    for (const auto &t : kTypes)
        if (t.type == type)
            return true;
    return false;
}

// The suffix follows the whole name: "notes.txt" gives "notes.txt.info".
std::string sidecarName(CONST_STRPTR name)
{
    return std::string(name) + ".info";
}

DiskObject *damaged()
{
    SetIoErr(ERROR_OBJECT_WRONG_TYPE);
    return nullptr;
}

// Appends to out, so the caller passes it empty, and on failure it may hold part of the file.
bool readWhole(const std::string &name, std::vector<std::byte> &out)
{
    BPTR fh = OpenRegularFile(name.c_str());
    if (!fh)
        return false;
    std::byte buf[8192];
    LONG n;
    while ((n = Read(fh, buf, sizeof buf)) > 0) {
        // Checked before appending, so out never grows beyond the limit; a file of exactly
        // kMaxSidecar bytes still passes.
        if (out.size() + static_cast<std::size_t>(n) > kMaxSidecar) {
            Close(fh);
            SetIoErr(ERROR_OBJECT_WRONG_TYPE);
            return false;
        }
        out.insert(out.end(), buf, buf + n);
    }
    // Taken before Close, so that nothing Close does to the error can replace the reason the read
    // failed.
    LONG err = n < 0 ? IoErr() : 0;
    Close(fh);
    if (err) {
        SetIoErr(err);
        return false;
    }
    return true;
}

} // namespace

// Splits the text into lines, checks the three fixed ones (magic, TYPE, TOOL), then takes each
// further line as a tool type. The views point into the caller's bytes, but the icon gets its own
// copies, so the bytes may go afterwards. The caller frees the icon with FreeDiskObject.
DiskObject *parseDiskObject(std::span<const std::byte> bytes)
{
    if (bytes.size() > kMaxSidecar) {
        SetIoErr(ERROR_OBJECT_WRONG_TYPE);
        return nullptr;
    }
    std::string_view text(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    // The strings are handed out as C strings, which an embedded NUL would cut short.
    if (text.find('\0') != std::string_view::npos)
        return damaged();
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    // A last line without a newline counts, and a final newline adds no empty line: "a\nb" and
    // "a\nb\n" both give two.
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) {
            lines.push_back(text.substr(pos));
            break;
        }
        lines.push_back(text.substr(pos, nl - pos));
        pos = nl + 1;
    }
    for (auto &l : lines) {
        if (!l.empty() && l.back() == '\r')
            l.remove_suffix(1);
        if (l.find('\r') != std::string_view::npos)
            return damaged(); // a lone CR is no line end, and no writer puts one in a tool type
    }
    if (lines.size() < 3 || lines[0] != kMagic)
        return damaged();

    constexpr std::string_view typeKey = "TYPE ";
    if (lines[1].substr(0, typeKey.size()) != typeKey)
        return damaged();
    std::string_view typeName = lines[1].substr(typeKey.size());
    // Zero stands for "no name matched", so no type in kTypes may be zero.
    UBYTE type = 0;
    for (const auto &t : kTypes)
        if (t.name == typeName)
            type = t.type;
    if (!type)
        return damaged();

    auto *icon = newIcon(type);
    if (lines[2] == "TOOL") {
        // no default tool
    } else if (lines[2].substr(0, 5) == "TOOL ") {
        icon->defaultTool = lines[2].substr(5);
    } else {
        delete icon;
        return damaged();
    }
    // "TT" alone is an empty tool type and keeps its place in the list. Anything else, a blank
    // line included, makes the whole sidecar damaged.
    for (std::size_t i = 3; i < lines.size(); ++i) {
        std::string_view l = lines[i];
        if (l == "TT")
            icon->toolTypes.emplace_back();
        else if (l.substr(0, 3) == "TT ")
            icon->toolTypes.emplace_back(l.substr(3));
        else {
            delete icon;
            return damaged();
        }
    }
    // newIcon linked the record while its strings were still empty; those pointers are stale by
    // now.
    icon->link();
    return icon;
}

// Writes the lines parseDiskObject reads. On failure out may hold part of the text, so use it only
// after a true result.
bool formatDiskObject(const DiskObject *icon, std::string &out)
{
    if (!icon || !validType(icon->do_Type)) {
        SetIoErr(ERROR_OBJECT_WRONG_TYPE);
        return false;
    }
    // A line break inside a string would read back as another line. The explicit length 3 keeps
    // the NUL in the set.
    auto fits = [](std::string_view s) { return s.find_first_of(std::string_view("\n\r\0", 3)) == s.npos; };
    out.assign(kMagic);
    out += '\n';
    for (const auto &t : kTypes)
        if (t.type == icon->do_Type) {
            out += "TYPE ";
            out += t.name;
            out += '\n';
        }
    std::string_view tool = icon->do_DefaultTool ? icon->do_DefaultTool : "";
    if (!fits(tool)) {
        SetIoErr(ERROR_OBJECT_WRONG_TYPE);
        return false;
    }
    // An empty tool gets the bare keyword, without a trailing space.
    out += tool.empty() ? "TOOL" : "TOOL ";
    out += tool;
    out += '\n';
    for (STRPTR *tt = icon->do_ToolTypes; tt && *tt; ++tt) {
        std::string_view t = *tt;
        if (!fits(t)) {
            SetIoErr(ERROR_OBJECT_WRONG_TYPE);
            return false;
        }
        out += t.empty() ? "TT" : "TT ";
        out += t;
        out += '\n';
    }
    return true;
}

DiskObject *GetDiskObject(CONST_STRPTR name)
{
    if (!name || !*name) {
        SetIoErr(ERROR_OBJECT_NOT_FOUND);
        return nullptr;
    }
    std::vector<std::byte> bytes;
    if (!readWhole(sidecarName(name), bytes))
        return nullptr;
    return parseDiskObject(bytes);
}

DiskObject *GetDefDiskObject(LONG type)
{
    if (!validType(type)) {
        SetIoErr(ERROR_OBJECT_WRONG_TYPE);
        return nullptr;
    }
    return newIcon(static_cast<UBYTE>(type));
}

// Falls back after any failed read, a damaged sidecar included. If the path can't be examined, the
// type stays WBPROJECT.
DiskObject *GetDiskObjectNew(CONST_STRPTR name)
{
    if (DiskObject *icon = GetDiskObject(name))
        return icon;
    LONG type = WBPROJECT;
    if (name) {
        if (auto path = dosPathToPosix(name)) {
            struct stat st;
            if (::stat(path->c_str(), &st) == 0) {
                // Directories come first, since they usually carry the execute bit too and would
                // otherwise pass for tools.
                if (S_ISDIR(st.st_mode))
                    type = WBDRAWER;
                else if (st.st_mode & S_IXUSR)
                    type = WBTOOL;
            }
        }
    }
    return GetDefDiskObject(type);
}

BOOL PutDiskObject(CONST_STRPTR name, const DiskObject *icon)
{
    if (!name || !*name) {
        SetIoErr(ERROR_OBJECT_NOT_FOUND);
        return FALSE;
    }
    std::string text;
    // The text is complete before the file is touched, so an icon that can't be written leaves an
    // existing sidecar alone.
    if (!formatDiskObject(icon, text))
        return FALSE;
    auto bytes = std::as_bytes(std::span(text.data(), text.size()));
    return WriteFileSafely(sidecarName(name).c_str(), bytes, SafeWriteKind::Other) == 0 ? TRUE : FALSE;
}

BOOL DeleteDiskObject(CONST_STRPTR name)
{
    if (!name)
        return FALSE;
    // Removes the sidecar only, not the file it describes.
    return DeleteFile(sidecarName(name).c_str()) ? TRUE : FALSE;
}

// Accepts a DiskObject the caller filled in, provided its tool type list is null or ends in a null
// pointer. The tags are ignored.
DiskObject *DupDiskObjectA(const DiskObject *icon, const TagItem *)
{
    if (!icon) {
        SetIoErr(ERROR_OBJECT_NOT_FOUND);
        return nullptr;
    }
    auto *copy = new IconRecord;
    // This also copies the source's two string pointers; link() below must replace them before the
    // copy is returned.
    static_cast<DiskObject &>(*copy) = *icon;
    if (icon->do_DefaultTool)
        copy->defaultTool = icon->do_DefaultTool;
    for (STRPTR *tt = icon->do_ToolTypes; tt && *tt; ++tt)
        copy->toolTypes.emplace_back(*tt);
    copy->link();
    return copy;
}

ULONG DiskObjectsInUse()
{
    return iconsInUse;
}

// Only for icons made by this module: the cast assumes an IconRecord, whose destructor releases
// the strings and lowers the count. Null is allowed.
void FreeDiskObject(DiskObject *icon)
{
    delete static_cast<IconRecord *>(icon);
}

DiskObject *GetIconTagList(CONST_STRPTR name, const TagItem *tags)
{
    auto *errorCode = reinterpret_cast<LONG *>(GetTagData(ICONA_ErrorCode, 0, tags));
    LONG defaultType = static_cast<LONG>(GetTagData(ICONGETA_GetDefaultType, 0, tags));
    bool failIfUnavailable = GetTagData(ICONGETA_FailIfUnavailable, TRUE, tags) != 0;
    DiskObject *icon = nullptr;
    // A default type wins over the name, and zero means none was asked for.
    if (defaultType != 0)
        icon = GetDefDiskObject(defaultType);
    else if (name)
        icon = failIfUnavailable ? GetDiskObject(name) : GetDiskObjectNew(name);
    else
        SetIoErr(ERROR_OBJECT_NOT_FOUND);
    // Judged by the icon, not by IoErr, which may still hold the error of a read that
    // GetDiskObjectNew recovered from.
    if (errorCode)
        *errorCode = icon ? 0 : IoErr();
    return icon;
}

BOOL PutIconTagList(CONST_STRPTR name, const DiskObject *icon, const TagItem *tags)
{
    auto *errorCode = reinterpret_cast<LONG *>(GetTagData(ICONA_ErrorCode, 0, tags));
    BOOL ok = PutDiskObject(name, icon);
    if (errorCode)
        *errorCode = ok ? 0 : IoErr();
    return ok;
}

// The first matching entry wins. With "DEPTH=8" in the list, "DEPTH" gives "8"; an entry of plain
// "DEPTH" gives an empty string, which tells it from nullptr for not found. The result points into
// the list's own string and lives no longer than that.
STRPTR FindToolType(CONST_STRPTR const *toolTypes, CONST_STRPTR typeName)
{
    if (!toolTypes || !typeName)
        return nullptr;
    std::string_view wanted = typeName;
    for (CONST_STRPTR const *tt = toolTypes; *tt; ++tt) {
        std::string_view entry = *tt;
        std::size_t eq = entry.find('=');
        if (!equalNoCase(entry.substr(0, eq), wanted))
            continue;
        return const_cast<STRPTR>(eq == std::string_view::npos ? *tt + entry.size() : *tt + eq + 1);
    }
    return nullptr;
}

// Compares whole parts between bars. For "FAST|QUIET" and "QUIET" the first bar is at 4, so the
// second part runs from 5 to 10 and matches; "FAS" would not.
BOOL MatchToolValue(CONST_STRPTR typeString, CONST_STRPTR value)
{
    if (!typeString || !value)
        return FALSE;
    std::string_view all = typeString, want = value;
    std::size_t pos = 0;
    // The end itself is included, so an empty string or a trailing bar still yields one empty
    // part, which matches an empty value.
    while (pos <= all.size()) {
        std::size_t bar = all.find('|', pos);
        if (bar == std::string_view::npos)
            bar = all.size();
        if (equalNoCase(all.substr(pos, bar - pos), want))
            return TRUE;
        pos = bar + 1;
    }
    return FALSE;
}
