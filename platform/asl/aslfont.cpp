// The font requester: the system's font dialog, its choice as a family and a pixel size.
#include "asl/asl_p.h"

#include "intuition/responder.h"

#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>

#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

namespace
{

// Adds owned strings and limits to the public FontRequester. Callers hold only the base pointer,
// so the functions below cast down through FontRequester to reach these fields.
struct AslFontRequest : FontRequester {
    std::string title;
    std::string name;
    UWORD maxHeight = 0;
    std::string initialName;
    UWORD initialSize = 0;
};

std::mutex live;
std::set<APTR> fontRequesters;

// A tag that is absent leaves its field as it was, so the same walk serves a new requester and a
// copy that already holds values. A null text becomes an empty string.
void apply(AslFontRequest *r, const TagItem *tags)
{
    TagItem *walk = const_cast<TagItem *>(tags);
    while (TagItem *t = NextTagItem(&walk)) {
        const auto *text = reinterpret_cast<const char *>(t->ti_Data);
        switch (t->ti_Tag) {
        case ASLFO_TitleText:
            r->title = text ? text : "";
            break;
        case ASLFO_MaxHeight:
            r->maxHeight = static_cast<UWORD>(t->ti_Data);
            break;
        case ASLFO_UserData:
            r->fo_UserData = reinterpret_cast<APTR>(t->ti_Data);
            break;
        case ASLFO_InitialName:
            r->initialName = text ? text : "";
            break;
        case ASLFO_InitialSize:
            r->initialSize = static_cast<UWORD>(t->ti_Data);
            break;
        default:
            break;
        }
    }
}

// "topaz.font" gives "topaz", while a bare ".font" stays whole, so the result is empty only for an
// empty name.
std::string family(std::string name)
{
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".font") == 0)
        name.resize(name.size() - 5);
    return name;
}

} // namespace

// Only the pointer's value is compared and nothing is read through it, so it may be asked about a
// requester of another kind.
bool aslIsFontRequester(APTR requester)
{
    std::lock_guard lk(live);
    return fontRequesters.count(requester) != 0;
}

APTR aslAllocFontRequest(const TagItem *tags)
{
    auto *r = new AslFontRequest;
    apply(r, tags);
    std::lock_guard lk(live);
    fontRequesters.insert(static_cast<FontRequester *>(r));
    return static_cast<FontRequester *>(r);
}

BOOL aslFontRequest(APTR requester, const TagItem *tags)
{
    auto *r = static_cast<AslFontRequest *>(static_cast<FontRequester *>(requester));
    // Tags given to this call change a copy, so a title or an initial font passed here lasts for
    // one showing only.
    AslFontRequest asked = *r;
    if (tags)
        apply(&asked, tags);
    ResponderQuestion q;
    q.kind = "font";
    q.title = asked.title;
    q.text =
        asked.initialName.empty() ? "" : family(asked.initialName) + "/" + std::to_string(asked.initialSize);
    // Question and answer share the form family/size: "topaz.font" at 8 is asked as "topaz/8". The
    // dialog's choice is packed the same way and parsed again below.
    const ResponderAnswer a = askResponder(q, [&asked] {
        ResponderAnswer ans;
        runDialog([&] {
            QFont start;
            if (!asked.initialName.empty()) {
                start = QFont(QString::fromUtf8(family(asked.initialName).c_str()));
                if (asked.initialSize)
                    start.setPixelSize(asked.initialSize);
            }
            bool ok = false;
            const QFont chosen =
                QFontDialog::getFont(&ok, start, nullptr, QString::fromUtf8(asked.title.c_str()));
            if (!ok)
                return;
            // QFontInfo gives pixels even when the chosen font is set in points, where
            // QFont::pixelSize would give -1.
            int size = QFontInfo(chosen).pixelSize();
            if (asked.maxHeight && size > asked.maxHeight)
                size = asked.maxHeight;
            ans.paths.push_back(chosen.family().toStdString() + "/" + std::to_string(size));
        });
        ans.cancelled = ans.paths.empty();
        return ans;
    });
    if (a.cancelled || a.paths.empty())
        return FALSE;
    const std::string &choice = a.paths.front();
    // The last slash divides, so "A/B/12" gives family "A/B" and size 12.
    const std::size_t slash = choice.rfind('/');
    const long size = slash == std::string::npos ? 0 : std::strtol(choice.c_str() + slash + 1, nullptr, 10);
    // The size must fit fo_YSize, a UWORD, and text without digits parses as 0. A refusal leaves
    // the requester's former name and size in place.
    if (slash == std::string::npos || slash == 0 || size <= 0 || size > 0xFFFF)
        return FALSE;
    // fo_Name points into r->name, so it is taken after the assignment and holds until the next
    // successful request or the free.
    r->name = choice.substr(0, slash) + ".font";
    r->fo_Name = r->name.c_str();
    r->fo_YSize = static_cast<UWORD>(size);
    return TRUE;
}

// The address leaves the set before the memory goes, so a later object at that address is not
// taken for a font requester. Deleting as the derived type destroys its strings.
void aslFreeFontRequest(APTR requester)
{
    {
        std::lock_guard lk(live);
        fontRequesters.erase(requester);
    }
    delete static_cast<AslFontRequest *>(static_cast<FontRequester *>(requester));
}
