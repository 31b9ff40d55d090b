// timer.device: requests that reply when a time has passed.
//
// QUILLAX_TIME_SCALE=N (read once, N >= 1) makes every request due N times sooner, so tests can
// run the real timed paths: a 60-second request at scale 600 replies after 0.1 s.
#pragma once

#include "exec/io.h"

#include <optional>
#include <string_view>

inline constexpr CONST_STRPTR TIMERNAME = "timer.device";

// Units. Microhz, vblank and eclock wait for an interval; waituntil and waiteclock wait for a
// system time (TR_GETSYSTIME's clock).
inline constexpr ULONG UNIT_MICROHZ = 0;
inline constexpr ULONG UNIT_VBLANK = 1;
inline constexpr ULONG UNIT_ECLOCK = 2;
inline constexpr ULONG UNIT_WAITUNTIL = 3;
inline constexpr ULONG UNIT_WAITECLOCK = 4;

inline constexpr UWORD TR_ADDREQUEST = CMD_NONSTD;     // reply after tr_time
inline constexpr UWORD TR_GETSYSTIME = CMD_NONSTD + 1; // fills tr_time with the system time
inline constexpr UWORD TR_SETSYSTIME = CMD_NONSTD + 2; // refused: the host owns the clock

// Seconds and microseconds. (Not "timeval": that one is POSIX's.)
struct TimeVal {
    ULONG tv_secs = 0;
    ULONG tv_micro = 0;
};

struct TimeRequest {
    IORequest tr_node;
    TimeVal tr_time;
};

// Makes timer.device known to OpenDevice; more calls do nothing.
void InstallTimerDevice();

// The scale in force (1 when QUILLAX_TIME_SCALE is unset or bad).
ULONG TimerTimeScale();
// A scale from its text: a whole number >= 1; nullopt for anything else.
std::optional<ULONG> parseTimeScale(std::string_view text);

// The system time: seconds and microseconds since 1 January 1978, 00:00 UTC.
void GetSysTime(TimeVal *dest);
