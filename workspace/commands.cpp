#include "workspace/commands.h"

#include "core/catalog_ids.h"
#include "system/system.h"

namespace
{

struct UnavailableItem {
    LONG number;
    bool printing; // on AROS the window answers these itself: it cannot print at all
};

// A version that brings the window drops its rows.
constexpr UnavailableItem unavailableItems[] = {
    {MSG_MENU_EXPORT, false},                   // the export format requester
    {MSG_MENU_NOW, true},                       // the print job
    {MSG_MENU_CUSTOM, true},                    // the print window
    {MSG_MENU_ABOUT_QUILLAX, false},            // the About window
    {MSG_MENU_CHOOSE, false},                   // the wrap-column requester
    {MSG_MENU_FIND_IN_OPENED_DOCUMENTS, false}, // the search panel
};

} // namespace

bool commandUnavailable(LONG menuNumber)
{
    for (const UnavailableItem &u : unavailableItems)
        if (u.number == menuNumber)
            return !(u.printing && system() == System::AROS);
    return false;
}

void forEachUnavailableCommand(const std::function<void(LONG)> &f)
{
    for (const UnavailableItem &u : unavailableItems)
        if (commandUnavailable(u.number))
            f(u.number);
}
