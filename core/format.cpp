#include "core/format.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{

struct Conversion {
    std::size_t begin, end; // the whole "%...x" in the text
    char kind;              // 's' text, 'n' number, '%' a literal percent
};

// Splits fmt into its conversions; false when one is not understood.
bool scan(const char *fmt, std::vector<Conversion> &out)
{
    std::size_t len = std::strlen(fmt);
    for (std::size_t i = 0; i < len; ++i) {
        if (fmt[i] != '%')
            continue;
        std::size_t start = i++;
        while (i < len && std::strchr("-+ #0", fmt[i]))
            ++i;
        while (i < len && fmt[i] >= '0' && fmt[i] <= '9')
            ++i;
        if (i < len && fmt[i] == '.') {
            ++i;
            while (i < len && fmt[i] >= '0' && fmt[i] <= '9')
                ++i;
        }
        while (i < len && (fmt[i] == 'l' || fmt[i] == 'h'))
            ++i;
        if (i >= len)
            return false;
        char c = fmt[i];
        if (c == '%' && i == start + 1)
            out.push_back({start, i + 1, '%'});
        else if (c == 's')
            out.push_back({start, i + 1, 's'});
        else if (std::strchr("diuxX", c))
            out.push_back({start, i + 1, 'n'});
        else
            return false;
    }
    return true;
}

bool fits(const std::vector<Conversion> &convs, std::initializer_list<FormatArg> args)
{
    auto a = args.begin();
    for (const Conversion &c : convs) {
        if (c.kind == '%')
            continue;
        if (a == args.end() || (c.kind == 's') != a->isText)
            return false;
        ++a;
    }
    return a == args.end();
}

std::string fill(const char *fmt, const std::vector<Conversion> &convs, std::initializer_list<FormatArg> args)
{
    std::string out;
    std::size_t pos = 0;
    auto a = args.begin();
    for (const Conversion &c : convs) {
        out.append(fmt + pos, c.begin - pos);
        pos = c.end;
        if (c.kind == '%') {
            out += '%';
            continue;
        }
        std::string spec(fmt + c.begin, c.end - c.begin);
        char buf[64];
        if (c.kind == 's') {
            // Width and precision of a text conversion are honoured; the text itself may be long.
            int n = std::snprintf(nullptr, 0, spec.c_str(), a->text);
            std::string s(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
            std::snprintf(s.data(), s.size() + 1, spec.c_str(), a->text);
            out += s;
        } else {
            // Any length modifier becomes 'l', since the number is a long.
            char norm[32];
            std::size_t n = 0;
            for (std::size_t i = 0; i + 1 < spec.size() && n + 3 < sizeof norm; ++i)
                if (spec[i] != 'l' && spec[i] != 'h')
                    norm[n++] = spec[i];
            norm[n++] = 'l';
            norm[n++] = spec.back();
            norm[n] = 0;
            std::snprintf(buf, sizeof buf, norm, a->number);
            out += buf;
        }
        ++a;
    }
    out.append(fmt + pos);
    return out;
}

} // namespace

bool formatFits(CONST_STRPTR fmt, std::initializer_list<FormatArg> args)
{
    std::vector<Conversion> convs;
    return fmt && scan(fmt, convs) && fits(convs, args);
}

std::string formatText(CONST_STRPTR fmt, CONST_STRPTR fallback, std::initializer_list<FormatArg> args)
{
    std::vector<Conversion> convs;
    if (!fmt || !scan(fmt, convs) || !fits(convs, args)) {
        convs.clear();
        fmt = fallback ? fallback : "";
        if (!scan(fmt, convs) || !fits(convs, args))
            return fmt;
    }
    return fill(fmt, convs, args);
}
