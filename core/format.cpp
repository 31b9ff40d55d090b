#include "core/format.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// A translation is outside input: a width or precision beyond this is refused rather than
// letting one conversion ask for gigabytes.
constexpr unsigned MaxFieldSize = 1024;

struct Conversion {
    std::size_t begin, end; // the whole "%...x" in the text
    char kind;              // 's' text, 'n' number, '%' a literal percent
    char letter;            // s, d, i, u, x or X
    std::string flags;      // each flag once
    int width = -1;         // -1: none given
    int precision = -1;
};

// Reads a run of digits; false when its value is above MaxFieldSize.
bool number(const char *fmt, std::size_t len, std::size_t &i, int &value)
{
    unsigned v = 0;
    for (; i < len && fmt[i] >= '0' && fmt[i] <= '9'; ++i) {
        v = v * 10 + unsigned(fmt[i] - '0');
        if (v > MaxFieldSize)
            return false;
    }
    value = int(v);
    return true;
}

// Splits fmt into its conversions; false when one is not understood.
bool scan(const char *fmt, std::vector<Conversion> &out)
{
    std::size_t len = std::strlen(fmt);
    for (std::size_t i = 0; i < len; ++i) {
        if (fmt[i] != '%')
            continue;
        Conversion c{};
        c.begin = i++;
        for (; i < len && std::strchr("-+ #0", fmt[i]); ++i)
            if (c.flags.find(fmt[i]) == std::string::npos)
                c.flags += fmt[i];
        if (i < len && fmt[i] >= '0' && fmt[i] <= '9' && !number(fmt, len, i, c.width))
            return false;
        if (i < len && fmt[i] == '.' && !number(fmt, len, ++i, c.precision))
            return false;
        while (i < len && (fmt[i] == 'l' || fmt[i] == 'h'))
            ++i;
        if (i >= len)
            return false;
        c.letter = fmt[i];
        c.end = i + 1;
        if (c.letter == '%' && i == c.begin + 1)
            c.kind = '%';
        else if (c.letter == 's')
            c.kind = 's';
        else if (std::strchr("diuxX", c.letter))
            c.kind = 'n';
        else
            return false;
        out.push_back(c);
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

// The conversion as this program passes it on: its own length modifier (a text is a char
// string, a number a long) and only the flags that are defined for its letter.
std::string spec(const Conversion &c)
{
    const char *allowed = c.letter == 's' ? "-" : (c.letter == 'x' || c.letter == 'X') ? "-+ #0" : "-+ 0";
    std::string s = "%";
    for (char f : c.flags)
        if (std::strchr(allowed, f))
            s += f;
    if (c.width >= 0)
        s += std::to_string(c.width);
    if (c.precision >= 0)
        s += "." + std::to_string(c.precision);
    if (c.kind == 'n')
        s += 'l';
    s += c.letter;
    return s;
}

template <class T> std::string print(const std::string &spec, T value)
{
    int n = std::snprintf(nullptr, 0, spec.c_str(), value);
    std::string s(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        std::snprintf(s.data(), s.size() + 1, spec.c_str(), value);
    return s;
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
        // The text itself may be long; width and precision are bounded by the scan.
        out += c.kind == 's' ? print(spec(c), a->text) : print(spec(c), a->number);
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

bool formatFitsLike(CONST_STRPTR fmt, CONST_STRPTR model)
{
    std::vector<Conversion> a, b;
    if (!fmt || !model || !scan(fmt, a) || !scan(model, b))
        return false;
    auto kinds = [](const std::vector<Conversion> &convs) {
        std::string k;
        for (const Conversion &c : convs)
            if (c.kind != '%')
                k += c.kind;
        return k;
    };
    return kinds(a) == kinds(b);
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
