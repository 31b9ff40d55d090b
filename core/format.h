// Formatting of catalog texts that carry printf conversions. A translation is outside
// input: a text whose conversions do not fit the arguments is not used.
#pragma once

#include "exec/types.h"

#include <initializer_list>
#include <string>

struct FormatArg {
    bool isText;
    const char *text;
    long number;
    FormatArg(const char *s) : isText(true), text(s ? s : ""), number(0) {}
    FormatArg(long n) : isText(false), text(nullptr), number(n) {}
    FormatArg(int n) : isText(false), text(nullptr), number(n) {}
};

// True when every conversion of fmt takes the kind of argument given, in order and in number.
bool formatFits(CONST_STRPTR fmt, std::initializer_list<FormatArg> args);

// True when fmt takes the same kinds of argument as model, in the same order: a translation
// checked against the text it translates.
bool formatFitsLike(CONST_STRPTR fmt, CONST_STRPTR model);

// fmt filled with args; fallback (which must fit) when fmt does not.
std::string formatText(CONST_STRPTR fmt, CONST_STRPTR fallback, std::initializer_list<FormatArg> args);
