/*
 * Blocks the caller for a number of ticks by sending one timer request and waiting for it, then
 * frees what it set up in reverse order.
 */
#include "devices/timer.h"
#include "dos/dos.h"
#include "exec/exec.h"

// Waits through timer.device, so the main task keeps redrawing its windows meanwhile.
void Delay(LONG ticks)
{
    if (ticks <= 0)
        return;
    InstallTimerDevice();
    MsgPort *port = CreateMsgPort();
    if (!port)
        return;
    auto *req = reinterpret_cast<TimeRequest *>(CreateIORequest(port, sizeof(TimeRequest)));
    if (req && OpenDevice(TIMERNAME, UNIT_VBLANK, &req->tr_node, 0) == 0) {
        req->tr_node.io_Command = TR_ADDREQUEST;
        req->tr_time.tv_secs = static_cast<ULONG>(ticks / TICKS_PER_SECOND);
        // The leftover ticks make less than one second, so tv_micro stays below 1000000.
        req->tr_time.tv_micro = static_cast<ULONG>(ticks % TICKS_PER_SECOND) * (1000000 / TICKS_PER_SECOND);
        DoIO(&req->tr_node);
        CloseDevice(&req->tr_node);
    }
    DeleteIORequest(req ? &req->tr_node : nullptr);
    DeleteMsgPort(port);
}
