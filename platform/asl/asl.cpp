/*
 * Runs a file request from its tags to the drawer and name the program reads. The allocation's
 * tags are kept as settings, and each request lays its own tags over a copy of them, asks the
 * responder and checks the answered paths one by one before any reaches the public fields. Those
 * fields point into strings and vectors of the same object, so code that changes that storage has
 * to set the pointers again. The locks in the argument list belong to the requester and are
 * released when its choice is cleared. Font requesters leave for their own functions at each of
 * the three entry points.
 */
#include "asl/asl_p.h"

#include "dos/dos.h"
#include "intuition/responder.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace
{

// The requester the program sees, with the storage its fields point into.
struct AslFileRequest : FileRequester {
    AslSettings allocated; // the allocation's tags, strings copied
    std::string file;
    std::string drawer;
    std::vector<std::string> names; // fixed once the argument list points into it
    std::vector<WBArg> args;
};

// A null string tag reads as "", so it replaces an inherited text with nothing instead of leaving
// it in place.
const char *textOf(const TagItem *t)
{
    const char *s = reinterpret_cast<const char *>(t->ti_Data);
    return s ? s : "";
}

void clearChoice(AslFileRequest *r)
{
    // The locks are released first, since clearing the list drops the only record of them.
    for (WBArg &a : r->args)
        UnLock(a.wa_Lock);
    r->args.clear();
    r->names.clear();
    r->file.clear();
    r->drawer.clear();
    // The data of an emptied string is still a terminated "", so the program finds empty fields
    // here, not null ones.
    r->fr_File = r->file.data();
    r->fr_Drawer = r->drawer.data();
    r->fr_NumArgs = 0;
    r->fr_ArgList = nullptr;
}

// Keeps the choices; FALSE when none of them is usable.
BOOL takeChoices(AslFileRequest *r, const std::vector<std::string> &paths, bool multiSelect)
{
    std::vector<AslChoice> chosen;
    for (const std::string &p : paths) {
        std::string why;
        // With single selection the first usable path wins, not the first path: for a bad path
        // followed by a good one, the bad one is reported and the good one taken.
        if (auto c = aslChoiceFor(p, &why)) {
            chosen.push_back(std::move(*c));
            if (!multiSelect)
                break;
        } else {
            std::fprintf(stderr, "file requester: %s is not taken: %s\n", p.c_str(), why.c_str());
        }
    }
    if (chosen.empty())
        return FALSE;
    r->file = chosen.front().name;
    r->drawer = chosen.front().drawer;
    r->fr_File = r->file.data();
    r->fr_Drawer = r->drawer.data();
    if (!multiSelect)
        return TRUE;
    for (const AslChoice &c : chosen) {
        BPTR lock = Lock(c.drawer.c_str(), SHARED_LOCK);
        if (!lock)
            continue; // gone since it was checked
        // Name and lock are added as a pair, so that index i means the same entry in both vectors
        // below.
        r->names.push_back(c.name);
        r->args.push_back(WBArg{lock, nullptr});
    }
    // Pointers are taken only after the last push_back: growing the vector moves the strings, and
    // a short string carries its characters inside itself.
    for (std::size_t i = 0; i < r->args.size(); ++i)
        r->args[i].wa_Name = r->names[i].data();
    r->fr_NumArgs = static_cast<LONG>(r->args.size());
    r->fr_ArgList = r->args.empty() ? nullptr : r->args.data();
    return r->args.empty() ? FALSE : TRUE;
}

} // namespace

AslSettings aslSettings(AslSettings s, const TagItem *tags)
{
    // The cast only satisfies the iterator's parameter type; the walk advances this local pointer.
    auto *state = const_cast<TagItem *>(tags);
    while (const TagItem *t = state ? NextTagItem(&state) : nullptr) {
        switch (t->ti_Tag) {
        case ASLFR_TitleText:
            s.title = textOf(t);
            break;
        case ASLFR_InitialDrawer:
            s.initialDrawer = textOf(t);
            break;
        case ASLFR_InitialFile:
            s.initialFile = textOf(t);
            break;
        case ASLFR_InitialPattern:
            s.pattern = textOf(t);
            break;
        case ASLFR_DoPatterns:
            s.doPatterns = t->ti_Data != 0;
            break;
        case ASLFR_DoMultiSelect:
            s.multiSelect = t->ti_Data != 0;
            break;
        case ASLFR_DoSaveMode:
            s.saveMode = t->ti_Data != 0;
            break;
        case ASLFR_DrawersOnly:
            s.drawersOnly = t->ti_Data != 0;
            break;
        case ASLFR_RejectIcons:
            s.rejectIcons = t->ti_Data != 0;
            break;
        case ASLFR_UserData:
            s.userData = reinterpret_cast<APTR>(t->ti_Data);
            break;
        case ASLFR_IntuiMsgFunc:
            s.intuiMsgFunc = reinterpret_cast<Hook *>(t->ti_Data);
            break;
        case ASLFR_Window:
            s.window = reinterpret_cast<Window *>(t->ti_Data);
            break;
        default:
            break;
        }
    }
    return s;
}

// Resolves the path, splits off the last part unless the whole names an existing drawer, and locks
// the drawer to learn its full name. Every refusal writes *why, so it must not be null. A file
// that does not exist is accepted as long as its drawer can be locked, which a save request needs.
std::optional<AslChoice> aslChoiceFor(std::string_view path, std::string *why)
{
    auto posix = path.empty() ? std::nullopt : dosPathToPosix(path);
    if (!posix) {
        *why = path.empty() ? "empty name" : faultText(IoErr());
        return std::nullopt;
    }
    std::string full = *posix;
    struct stat st;
    const bool isDrawer = ::stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    std::string drawerPath = full;
    AslChoice c;
    if (!isDrawer) {
        // A trailing slash asks for a drawer, and stat found none. Splitting here would give an
        // empty name, which callers read as a drawer.
        if (full.back() == '/') {
            *why = "no such drawer";
            return std::nullopt;
        }
        const std::size_t slash = full.rfind('/');
        c.name = full.substr(slash + 1);
        // For "/tmp/notes" the slash is at 4, giving "/tmp" and "notes"; for "/notes" it is at 0,
        // where the substring would be empty, so the root is named outright.
        drawerPath = slash == 0 ? "/" : full.substr(0, slash);
        if (c.name == "." || c.name == "..") {
            *why = "no such drawer";
            return std::nullopt;
        }
    }
    BPTR lock = Lock(drawerPath.c_str(), SHARED_LOCK);
    if (!lock) {
        *why = faultText(IoErr());
        return std::nullopt;
    }
    // The program joins the drawer and the name in buffers of this size: what does not fit is
    // refused here rather than cut there.
    std::string buffer(ASL_MAX_PATH, '\0');
    const auto size = static_cast<LONG>(buffer.size());
    const bool named = NameFromLock(lock, buffer.data(), size);
    UnLock(lock);
    // Copied before AddPart runs, because that joins the name onto the drawer in the same buffer.
    // The joined text serves only to test the length.
    if (named)
        c.drawer = buffer.c_str();
    if (!named || !AddPart(buffer.data(), c.name.c_str(), static_cast<ULONG>(size))) {
        *why = "the name is too long";
        return std::nullopt;
    }
    return c;
}

APTR MUI_AllocAslRequest(ULONG type, TagItem *tags)
{
    if (type == ASL_FontRequest)
        return aslAllocFontRequest(tags);
    if (type != ASL_FileRequest)
        return nullptr;
    auto *r = new AslFileRequest;
    r->allocated = aslSettings({}, tags);
    clearChoice(r);
    const AslSettings &s = r->allocated;
    // Until the first request the fields show the initial drawer and file; a request empties them
    // before it asks.
    r->drawer = s.initialDrawer;
    r->file = s.initialFile;
    r->fr_File = r->file.data();
    r->fr_Drawer = r->drawer.data();
    r->fr_UserData = s.userData;
    return static_cast<FileRequester *>(r);
}

BOOL MUI_AslRequest(APTR requester, TagItem *tags)
{
    if (!requester)
        return FALSE;
    if (aslIsFontRequester(requester))
        return aslFontRequest(requester, tags);
    auto *r = static_cast<AslFileRequest *>(static_cast<FileRequester *>(requester));
    // The tag strings are copied before the old choice is cleared, so a caller may pass the
    // previous fr_Drawer as the new initial drawer.
    const AslSettings s = aslSettings(r->allocated, tags);
    clearChoice(r);
    r->fr_UserData = s.userData;
    ResponderQuestion q;
    q.kind = "file";
    q.title = s.title;
    q.text = s.initialDrawer;
    const ResponderAnswer a = askResponder(q, [&s, requester] {
        ResponderAnswer ans;
        ans.paths = aslShowFileDialog(s, requester);
        ans.cancelled = ans.paths.empty();
        return ans;
    });
    if (a.cancelled || a.paths.empty())
        return FALSE;
    const BOOL ok = takeChoices(r, a.paths, s.multiSelect);
    // With multi-select the first name and drawer are already set when no lock could be had, so a
    // failure has to empty the fields again.
    if (!ok)
        clearChoice(r);
    return ok;
}

void MUI_FreeAslRequest(APTR requester)
{
    if (!requester)
        return;
    if (aslIsFontRequester(requester)) {
        aslFreeFontRequest(requester);
        return;
    }
    auto *r = static_cast<AslFileRequest *>(static_cast<FileRequester *>(requester));
    // Deleting the object alone would leave the locks held, as the argument vector does not
    // release them.
    clearChoice(r);
    delete r;
}
