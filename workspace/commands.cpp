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
    {MSG_EDIT_TOOLBAR_PREFS, false}, // the tool-bar settings window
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
