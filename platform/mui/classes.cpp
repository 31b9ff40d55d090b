// Makes the built-in classes and adds each under its name.
#include "exec/exec.h"
#include "intuition/responder.h"
#include "mcc/mcc.h"
#include "mui/application.h"
#include "mui/dtpic.h"
#include "mui/eventloop.h"
#include "mui/gadgets.h"
#include "mui/group.h"
#include "mui/list.h"
#include "mui/menu.h"
#include "mui/scrollbar.h"
#include "mui/scrollgroup.h"
#include "mui/text.h"
#include "mui/widgets.h"
#include "mui/window.h"

namespace
{

// A dialog runs on the GUI thread with the rest of the input kept out until it ends, or until
// a break ends it.
void runModal(const std::function<void()> &run)
{
    Task *asker = FindTask(nullptr);
    muiRunOnGuiThread([&run, asker]() -> IPTR {
        MuiModalScope scope;
        MuiBreakEndsDialogs breakEnds(asker);
        run();
        return 0;
    });
}

} // namespace

void muiRegisterBuiltinClasses()
{
    ApplicationClass();
    AreaClass();
    WindowClass();
    GroupClass();
    VirtgroupClass();
    ScrollgroupClass();
    TextClass();
    ListClass();
    ListviewClass();
    RectangleClass();
    ImageClass();
    BalanceClass();
    GaugeClass();
    DtpicClass();
    ScrollbarClass();
    StringClass();
    CycleClass();
    RadioClass();
    SliderClass();
    RegisterClass();
    PopstringClass();
    PopaslClass();
    MenustripClass();
    MenuClass();
    MenuitemClass();
    mccRegisterClasses();
    setDialogRunner(runModal);
}
