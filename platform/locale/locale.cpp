/*
 * Works out a language name and an 8-bit code set from Linux locale names and the environment. A
 * name is split into language, code set and modifier, and two tables turn these into the system's
 * language name and an IANA number; when the named set isn't an 8-bit one, the language decides.
 * OpenLocale puts the results into a LocaleImpl, which owns the text its public pointers refer to
 * until CloseLocale.
 */
#include "locale/locale.h"
#include "exec/errors.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace
{

// A number may stand in several rows. CodeSetName takes the first, so a canonical name must stay
// above its other spellings.
struct CodeSetEntry {
    ULONG mib;
    const char *name;
};

// Canonical names first; the rest are spellings met in locale names and environment values.
// Names are compared with case, '-', '_' and ' ' ignored.
const CodeSetEntry kCodeSets[] = {
    {CODESET_US_ASCII, "US-ASCII"},
    {CODESET_ISO_8859_1, "ISO-8859-1"},
    {5, "ISO-8859-2"},
    {6, "ISO-8859-3"},
    {7, "ISO-8859-4"},
    {8, "ISO-8859-5"},
    {9, "ISO-8859-6"},
    {10, "ISO-8859-7"},
    {11, "ISO-8859-8"},
    {12, "ISO-8859-9"},
    {13, "ISO-8859-10"},
    {CODESET_ISO_8859_11, "ISO-8859-11"},
    {CODESET_ISO_8859_13, "ISO-8859-13"},
    {CODESET_ISO_8859_14, "ISO-8859-14"},
    {CODESET_ISO_8859_15, "ISO-8859-15"},
    {CODESET_ISO_8859_16, "ISO-8859-16"},
    {CODESET_AMIGA_1251, "Amiga-1251"},
    {CODESET_UTF_8, "UTF-8"},
    {CODESET_UTF_16BE, "UTF-16BE"},
    {CODESET_UTF_16LE, "UTF-16LE"},
    {CODESET_UTF_32BE, "UTF-32BE"},
    {CODESET_UTF_32LE, "UTF-32LE"},
    // other spellings
    {CODESET_US_ASCII, "ASCII"},
    {CODESET_US_ASCII, "ANSI_X3.4-1968"},
    {CODESET_ISO_8859_1, "latin1"},
    {5, "latin2"},
    {6, "latin3"},
    {7, "latin4"},
    {8, "cyrillic"},
    {9, "arabic"},
    {10, "greek"},
    {11, "hebrew"},
    {12, "latin5"},
    {13, "latin6"},
    {CODESET_ISO_8859_11, "TIS-620"},
    {CODESET_ISO_8859_13, "latin7"},
    {CODESET_ISO_8859_14, "latin8"},
    {CODESET_ISO_8859_15, "latin9"},
    {CODESET_ISO_8859_16, "latin10"},
    {CODESET_UTF_8, "utf8"},
};

// Applied to both sides of a comparison: "ISO-8859-2" and "iso8859-2" both become "iso88592".
std::string squash(std::string_view s)
{
    std::string out;
    for (char c : s)
        if (c != '-' && c != '_' && c != ' ')
            out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return out;
}

// Several codes may share one name, as nb, nn and no do, so a name can't be turned back into a
// single code.
struct LanguageEntry {
    const char *iso;
    const char *name;
};

// ISO 639-1 codes and the system's language names (which also name the catalog drawers).
const LanguageEntry kLanguages[] = {
    {"en", "english"},    {"de", "deutsch"},   {"fr", "français"}, {"it", "italiano"},  {"es", "español"},
    {"nl", "nederlands"}, {"sv", "svenska"},   {"pl", "polski"},   {"da", "dansk"},     {"nb", "norsk"},
    {"nn", "norsk"},      {"no", "norsk"},     {"fi", "suomi"},    {"pt", "português"}, {"cs", "czech"},
    {"sk", "slovak"},     {"hu", "magyar"},    {"ro", "română"},   {"sl", "slovensko"}, {"hr", "hrvatski"},
    {"sr", "srpski"},     {"bs", "bosanski"},  {"et", "eesti"},    {"lv", "latviešu"},  {"lt", "lietuvių"},
    {"tr", "türkçe"},     {"el", "greek"},     {"ru", "russian"},  {"uk", "ukrainian"}, {"bg", "bulgarian"},
    {"be", "belarusian"}, {"th", "thai"},      {"he", "hebrew"},   {"ar", "arabic"},    {"ca", "català"},
    {"eu", "euskara"},    {"gl", "galego"},    {"is", "íslenska"}, {"ga", "gaeilge"},   {"cy", "cymraeg"},
    {"af", "afrikaans"},  {"eo", "esperanto"}, {"ja", "japanese"}, {"ko", "korean"},    {"zh", "chinese"},
};

struct LocaleParts {
    std::string language; // lower case, "" for C/POSIX
    std::string codeset;  // as written after '.'
    std::string modifier; // after '@'
};

// Cuts from the right: "sr_RS.UTF-8@latin" gives modifier "latin", code set "UTF-8" and language
// "sr", and the territory is dropped. The '@' must go first, or the code set would become
// "UTF-8@latin".
LocaleParts split(std::string_view name)
{
    LocaleParts p;
    auto at = name.find('@');
    if (at != std::string_view::npos) {
        p.modifier = std::string(name.substr(at + 1));
        name = name.substr(0, at);
    }
    auto dot = name.find('.');
    if (dot != std::string_view::npos) {
        p.codeset = std::string(name.substr(dot + 1));
        name = name.substr(0, dot);
    }
    // Without a '_' this is npos, and substr then takes the whole rest.
    auto us = name.find('_');
    std::string_view lang = name.substr(0, us);
    // Compared before lowering the case, and after the code set is cut off, so "C.UTF-8" counts as
    // C too.
    if (lang == "C" || lang == "POSIX")
        lang = {};
    for (char c : lang)
        p.language.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return p;
}

// The 8-bit set that holds a language's letters when the locale itself is Unicode.
ULONG codeSetOfLanguage(const LocaleParts &p)
{
    const std::string &l = p.language;
    auto in = [&](std::initializer_list<const char *> list) {
        return std::any_of(list.begin(), list.end(), [&](const char *x) { return l == x; });
    };
    // Must come before the Cyrillic list below, which also holds "sr".
    if (l == "sr" && p.modifier == "latin")
        return 5;
    // The bare numbers are those of kCodeSets: 5 is ISO-8859-2, 9 to 12 are ISO-8859-6 to
    // ISO-8859-9.
    if (in({"cs", "hu", "pl", "ro", "sk", "sl", "hr"}))
        return 5;
    if (in({"et", "lt", "lv"}))
        return CODESET_ISO_8859_13;
    if (l == "tr")
        return 12;
    if (l == "el")
        return 10;
    if (in({"ru", "uk", "bg", "be", "sr"}))
        return CODESET_AMIGA_1251;
    if (l == "th")
        return CODESET_ISO_8859_11;
    if (l == "he")
        return 11;
    if (l == "ar")
        return 9;
    // Also the answer for an empty language (C or POSIX) and for languages not listed above.
    return CODESET_ISO_8859_15;
}

// The first of the variables that is set and not empty.
std::string firstSet(std::initializer_list<const char *> vars)
{
    // The order of the list is the precedence. With none set the result is "C", which leads to
    // english and ISO-8859-15.
    for (const char *v : vars) {
        const char *s = std::getenv(v);
        if (s && *s)
            return s;
    }
    return "C";
}

// The pointers in the base refer to these strings, so they must not be changed after OpenLocale
// has set them.
struct LocaleImpl : Locale {
    std::string name;
    std::string language;
};

} // namespace

ULONG CodeSetFromName(std::string_view name)
{
    // Digits alone are a number, accepted only if the table has it: "106" gives 106, "99" gives 0.
    // The test for empty is needed because all_of is true for an empty range.
    if (!name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        ULONG n = 0;
        auto r = std::from_chars(name.data(), name.data() + name.size(), n);
        // A number too large for ULONG makes from_chars report an error, so it ends as unknown
        // instead of wrapping.
        if (r.ec == std::errc() && CodeSetName(n))
            return n;
        return 0;
    }
    std::string key = squash(name);
    if (key.empty())
        return 0;
    for (const auto &e : kCodeSets)
        if (squash(e.name) == key)
            return e.mib;
    return 0;
}

CONST_STRPTR CodeSetName(ULONG codeSet)
{
    // The result points to constant text in the table; callers don't free it.
    for (const auto &e : kCodeSets)
        if (e.mib == codeSet)
            return e.name;
    return nullptr;
}

bool IsEightBitCodeSet(ULONG codeSet)
{
    // The first range runs from US-ASCII (3) to ISO-8859-10 (13), the second from 109 to 112.
    // UTF-8 (106) falls between them, and 0 for unknown lies outside, so callers can pass a failed
    // lookup straight in.
    return (codeSet >= CODESET_US_ASCII && codeSet <= 13) ||
           (codeSet >= CODESET_ISO_8859_13 && codeSet <= CODESET_ISO_8859_16) ||
           codeSet == CODESET_AMIGA_1251 || codeSet == CODESET_ISO_8859_11;
}

std::string languageForLinuxLocale(std::string_view localeName)
{
    LocaleParts p = split(localeName);
    // Only the language part is compared, so "de_DE" and "de_AT.UTF-8" both give "deutsch".
    for (const auto &e : kLanguages)
        if (p.language == e.iso)
            return e.name;
    return "english";
}

ULONG codeSetForLinuxLocale(std::string_view localeName)
{
    LocaleParts p = split(localeName);
    // "pl_PL.ISO-8859-2" names set 5 and keeps it. "de_DE.UTF-8" names 106, which isn't 8-bit, so
    // "de" leads to ISO-8859-15. A name without a code set gives 0 and goes the same way.
    ULONG named = CodeSetFromName(p.codeset);
    if (IsEightBitCodeSet(named))
        return named;
    return codeSetOfLanguage(p);
}

Locale *OpenLocale(CONST_STRPTR name)
{
    auto *l = new (std::nothrow) LocaleImpl();
    if (!l) {
        SetIoErr(ERROR_NO_FREE_STORE);
        return nullptr;
    }
    // Language and code set are looked up apart: with LC_ALL unset, LC_MESSAGES=en_US.UTF-8 and
    // LC_CTYPE=pl_PL.UTF-8 give english texts with ISO-8859-2. A given name serves for both.
    std::string messages = name ? std::string(name) : firstSet({"LC_ALL", "LC_MESSAGES", "LANG"});
    std::string ctype = name ? std::string(name) : firstSet({"LC_ALL", "LC_CTYPE", "LANG"});
    l->name = messages;
    l->language = languageForLinuxLocale(messages);
    // Taken only now that both strings have their final values, since assigning to them later
    // could move their storage.
    l->loc_LocaleName = l->name.data();
    l->loc_LanguageName = l->language.data();
    // The one preferred language; the other slots stay NULL and end the list.
    l->loc_PrefLanguages[0] = l->language.data();
    l->loc_CodeSet = codeSetForLinuxLocale(ctype);
    if (!name) {
        // An empty variable counts as unset. A set that is unknown or not 8-bit leaves the
        // locale's own in place and is reported on standard error.
        if (const char *over = std::getenv("QUILLAX_CODESET"); over && *over) {
            ULONG cs = CodeSetFromName(over);
            if (IsEightBitCodeSet(cs))
                l->loc_CodeSet = cs;
            else
                std::fprintf(stderr, "QUILLAX_CODESET: \"%s\" is not an 8-bit code set we know; using %s\n",
                             over, CodeSetName(l->loc_CodeSet));
        }
    }
    return l;
}

void CloseLocale(Locale *locale)
{
    // Deleted as the derived type, so that its strings go too. The language and name pointers of
    // the locale end here.
    delete static_cast<LocaleImpl *>(locale);
}
