/*
 * Shows the current page's line ends as a catalog label followed by a short name; the class adds
 * only a constant description and leaves message handling to the shared single-indicator
 * dispatcher.
 */
#include "bars/infoEOL.h"

#include "bars/indicatorText.h"
#include "core/catalog_ids.h"
#include "mui/group.h"
#include "workspace/ed.h"

#include <string>

namespace
{

std::string shownEOL(LONG eol)
{
    return indicatorField(indicatorLabel(MSG_EOL) + infoEOLName(eol), INFOEOL_FIELD_CHARS);
}

constexpr SingleIndicator eolIndicator{MUIA_infoEOL_EOL, "EOL:???????", shownEOL};

IPTR infoEOLDispatcher(IClass *cl, Object *obj, Msg msg)
{
    return singleIndicatorDispatch(eolIndicator, cl, obj, msg);
}

} // namespace

const char *infoEOLName(LONG eol)
{
    switch (eol) {
    case EOL_CR:
        return "CR";
    case EOL_CRLF:
        return "CR+LF";
    default:
        return "LF";
    }
}

MUI_CustomClass *initInfoEOLClass()
{
    // Instances hold nothing beyond the shared SingleIndicatorData, so the size comes from there.
    return MUI_CreateCustomClass(nullptr, MUIC_Group, nullptr, sizeof(SingleIndicatorData),
                                 infoEOLDispatcher);
}
