// Dates as text: DateToStr.
#include "dos/dos.h"

#include <clocale>
#include <cstdio>
#include <ctime>
#include <langinfo.h>
#include <locale.h>

namespace
{

// Turns a DateStamp into day, date and time strings. DateToStr has toTm check the stamp and break
// it into calendar fields, with civilFromDays working out the date. The fixed formats are then
// printed with English names, while FORMAT_DEF goes through strftimeIn with a temporary locale.
constexpr const char *monthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The civil date of a day counted from 1 January 1970 (proleptic Gregorian).
void civilFromDays(long z, long &y, unsigned &m, unsigned &d)
{
    // Moves day 0 to 1 March of year 0, so a leap day falls at the end of a counted year. For 1
    // January 1978, z goes from 2922 to 722390, giving era 4, yoe 377, doy 306 and mp 10.
    z += 719468;
    // Division truncates toward zero, so negative days are shifted first to round down; doe then
    // stays within 0 to 146096.
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the counted year that began the March before, so 1977 becomes
    // 1978 in the example.
    y += m <= 2;
}

// Eight years of 365 days plus the leap days of 1972 and 1976.
constexpr long DAYS_1970_TO_1978 = 2922;

bool toTm(const struct DateStamp &ds, std::tm &tm)
{
    // These bounds keep the hour within 0 to 23 and the seconds within 0 to 59, and keep tm_wday a
    // valid index for the day names.
    if (ds.ds_Days < 0 || ds.ds_Minute < 0 || ds.ds_Minute >= 24 * 60 || ds.ds_Tick < 0 ||
        ds.ds_Tick >= 60 * TICKS_PER_SECOND)
        return false;
    long y = 0;
    unsigned m = 0, d = 0;
    civilFromDays(ds.ds_Days + DAYS_1970_TO_1978, y, m, d);
    tm = {};
    tm.tm_year = static_cast<int>(y - 1900);
    tm.tm_mon = static_cast<int>(m - 1);
    tm.tm_mday = static_cast<int>(d);
    tm.tm_hour = ds.ds_Minute / 60;
    tm.tm_min = ds.ds_Minute % 60;
    tm.tm_sec = ds.ds_Tick / TICKS_PER_SECOND;
    tm.tm_wday = static_cast<int>((ds.ds_Days + 0) % 7); // 1 January 1978 was a Sunday
    // Negative means it is not known whether daylight saving time applies.
    tm.tm_isdst = -1;
    return true;
}

std::string strftimeIn(locale_t loc, const char *format, const std::tm &tm)
{
    // Grows until the text fits; an empty result of a non-empty format may also mean "too small".
    for (std::size_t size = 64; size <= 4096; size *= 4) {
        std::string out(size, '\0');
        const std::size_t n = strftime_l(out.data(), out.size(), format, &tm, loc);
        if (n > 0 || !*format) {
            out.resize(n);
            return out;
        }
    }
    return {};
}

std::string printed(const char *format, int a, int b, int c)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, a, b, c);
    return buffer;
}

std::string fixedDate(UBYTE format, const std::tm &tm)
{
    // The century is dropped: 2005 gives 5, printed as "05".
    const int yy = (tm.tm_year + 1900) % 100, mm = tm.tm_mon + 1, dd = tm.tm_mday;
    switch (format) {
    case FORMAT_DOS: {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%02d-%s-%02d", dd, monthNames[tm.tm_mon], yy);
        return buffer;
    }
    case FORMAT_INT:
        return printed("%02d-%02d-%02d", yy, mm, dd);
    case FORMAT_USA:
        return printed("%02d-%02d-%02d", mm, dd, yy);
    // Serves FORMAT_CDN; DateToStr rejects higher values and handles FORMAT_DEF itself.
    default:
        return printed("%02d-%02d-%02d", dd, mm, yy);
    }
}

} // namespace

LONG DateToStr(const DateTime *dt, DateStrings *out)
{
    std::tm tm;
    if (!dt || !out || dt->dat_Format > FORMAT_DEF || !toTm(dt->dat_Stamp, tm))
        return DOSFALSE;
    if (dt->dat_Format != FORMAT_DEF) {
        static constexpr const char *days[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                               "Thursday", "Friday", "Saturday"};
        out->day = days[tm.tm_wday];
        out->date = fixedDate(dt->dat_Format, tm);
        out->time = printed("%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
        return DOSTRUE;
    }
    // A separate locale object leaves the process's global locale unchanged. It must outlive the
    // format strings taken from it, so it is freed last.
    locale_t loc = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
    if (!loc)
        loc = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
    if (!loc)
        return DOSFALSE;
    out->day = strftimeIn(loc, "%A", tm);
    out->date = strftimeIn(loc, nl_langinfo_l(D_FMT, loc), tm);
    out->time = strftimeIn(loc, nl_langinfo_l(T_FMT, loc), tm);
    freelocale(loc);
    return DOSTRUE;
}
