// Locales, code sets and catalogs.
//
// The default locale comes from the Linux locale: the language from LC_ALL, LC_MESSAGES or
// LANG (the first that is set), the 8-bit code set from LC_ALL, LC_CTYPE or LANG. A locale
// that names an 8-bit set we know keeps it; any other (UTF-8 above all) gets the set of its
// language. QUILLAX_CODESET (a name such as "ISO-8859-2" or "Amiga-1251", or an IANA number)
// overrides the default locale's code set.
//
// Catalogs are IFF FORM CTLG files in PROGDIR:Catalogs/<language>/<name>: FVER holds
// "$VER: name version.revision (date)", LANG the language, CSET the code set (a big-endian
// IANA number first), STRS the strings ({id, length, bytes} with big-endian id and length,
// each entry padded to four bytes).
#pragma once

#include "exec/exec.h"
#include "exec/types.h"
#include "utility/tagitem.h"

#include <string>
#include <string_view>

// Code sets are IANA character-set numbers (MIBenum); 0 is "unknown".
inline constexpr ULONG CODESET_US_ASCII = 3;
inline constexpr ULONG CODESET_ISO_8859_1 = 4;
inline constexpr ULONG CODESET_ISO_8859_2 = 5; // ... through ISO-8859-10 = 13
inline constexpr ULONG CODESET_ISO_8859_5 = 8;
inline constexpr ULONG CODESET_ISO_8859_6 = 9;
inline constexpr ULONG CODESET_ISO_8859_7 = 10;
inline constexpr ULONG CODESET_ISO_8859_8 = 11;
inline constexpr ULONG CODESET_ISO_8859_9 = 12;
inline constexpr ULONG CODESET_ISO_8859_10 = 13;
inline constexpr ULONG CODESET_ISO_8859_13 = 109;
inline constexpr ULONG CODESET_ISO_8859_14 = 110;
inline constexpr ULONG CODESET_ISO_8859_15 = 111;
inline constexpr ULONG CODESET_ISO_8859_16 = 112;
inline constexpr ULONG CODESET_UTF_8 = 106;
inline constexpr ULONG CODESET_UTF_16BE = 1013;
inline constexpr ULONG CODESET_UTF_16LE = 1014;
inline constexpr ULONG CODESET_UTF_32BE = 1018;
inline constexpr ULONG CODESET_UTF_32LE = 1019;
inline constexpr ULONG CODESET_AMIGA_1251 = 2104;
inline constexpr ULONG CODESET_ISO_8859_11 = 2259; // TIS-620

// The number of a code-set name ("ISO-8859-2", "iso8859-2", "latin2", "Amiga-1251", "UTF-8",
// or the number itself written in decimal); 0 when unknown.
ULONG CodeSetFromName(std::string_view name);
// The canonical name of a known code set, or nullptr.
CONST_STRPTR CodeSetName(ULONG codeSet);
// True for the 8-bit sets the editor can work in.
bool IsEightBitCodeSet(ULONG codeSet);

// What a Linux locale name ("de_DE.UTF-8", "pl_PL", "sr_RS@latin", "C") stands for.
std::string languageForLinuxLocale(std::string_view localeName); // "deutsch", ...; "english" by default
ULONG codeSetForLinuxLocale(std::string_view localeName);

struct Locale {
    STRPTR loc_LocaleName = nullptr;   // the Linux locale it was made from ("C" when none)
    STRPTR loc_LanguageName = nullptr; // the system language name, UTF-8: "deutsch", "français"
    STRPTR loc_PrefLanguages[10] = {}; // languages to try for catalogs, in order, NULL-ended
    ULONG loc_CodeSet = 0;             // the 8-bit character set, an IANA number
};

// NULL opens the default locale; a name is taken as a Linux locale name (the code-set override
// applies to the default locale only). Each call returns a locale of its own.
Locale *OpenLocale(CONST_STRPTR name);
void CloseLocale(Locale *locale);

struct Catalog {
    Node cat_Link;                 // ln_Name is the catalog's name
    STRPTR cat_Language = nullptr; // from its LANG chunk, else the drawer it was found in
    ULONG cat_CodeSet = 0;         // from its CSET chunk, 0 when it has none
    UWORD cat_Version = 0;         // from its FVER chunk
    UWORD cat_Revision = 0;
};

// OpenCatalogA tags (our own values).
inline constexpr Tag OC_BuiltInLanguage = TAG_USER | 0x4C0001; // the program's own language: no catalog
inline constexpr Tag OC_Language = TAG_USER | 0x4C0002;        // try this language instead of the locale's
inline constexpr Tag OC_Version = TAG_USER | 0x4C0003;         // only a catalog of exactly this version

// Opens PROGDIR:Catalogs/<language>/<name> for the first of the locale's languages (NULL: the
// default locale) that has one. Returns NULL when the language is the built-in one (IoErr 0),
// when no language has a catalog (ERROR_OBJECT_NOT_FOUND), when the file found is not a sound
// catalog (ERROR_OBJECT_WRONG_TYPE) or has another version than OC_Version asks for.
Catalog *OpenCatalogA(Locale *locale, CONST_STRPTR name, TagItem *tags);
template <class... A> Catalog *OpenCatalog(Locale *locale, CONST_STRPTR name, A... a)
{
    auto t = tags(a...);
    return OpenCatalogA(locale, name, t);
}
// A catalog from bytes in memory (for checks and fuzzing); NULL with IoErr as above.
Catalog *OpenCatalogBuffer(const UBYTE *data, ULONG size, CONST_STRPTR name, CONST_STRPTR language);
void CloseCatalog(Catalog *catalog);

// The catalog's string of the number, or the default when the catalog is NULL or lacks it.
// A string may hold NUL bytes; it is always followed by one more.
CONST_STRPTR GetCatalogStr(const Catalog *catalog, LONG number, CONST_STRPTR defaultString);
// The same with the string's length in bytes, NUL bytes inside it counted: NULL (length 0)
// when the catalog is NULL or lacks the number.
CONST_STRPTR GetCatalogStrLength(const Catalog *catalog, LONG number, ULONG *length);
