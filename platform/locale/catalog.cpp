/*
 * Reads catalogs of numbered strings from IFF files or from memory and hands the strings out by
 * number. OpenCatalogA picks the file by language, OpenCatalogBuffer wraps bytes, and both leave
 * the parsing to readCatalog, which builds a CatalogImpl or fails as a whole. Callers see only the
 * Catalog base; its name and language pointers and the string lookups point into storage the
 * CatalogImpl owns, so nothing obtained from a catalog may be used after CloseCatalog. Failures
 * return NULL with the reason in IoErr.
 */
#include "dos/dos.h"
#include "iffparse/iffparse.h"
#include "locale/locale.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <strings.h>
#include <unordered_map>
#include <vector>

namespace
{

constexpr LONG ID_CTLG = MAKE_ID('C', 'T', 'L', 'G');
constexpr LONG ID_FVER = MAKE_ID('F', 'V', 'E', 'R');
constexpr LONG ID_LANG = MAKE_ID('L', 'A', 'N', 'G');
constexpr LONG ID_CSET = MAKE_ID('C', 'S', 'E', 'T');
constexpr LONG ID_STRS = MAKE_ID('S', 'T', 'R', 'S');

// The strings live here and the base's ln_Name and cat_Language point into them, so name and
// language must not change once those pointers are set.
struct CatalogImpl : Catalog {
    std::string name;
    std::string language;
    std::unordered_map<LONG, std::string> strings;
};

// Put together byte by byte, so neither the host's byte order nor the alignment of p matters. The
// caller must have checked that four bytes are there.
ULONG getBE(const UBYTE *p)
{
    return (ULONG(p[0]) << 24) | (ULONG(p[1]) << 16) | (ULONG(p[2]) << 8) | p[3];
}

// The text of a chunk up to its first NUL; an empty chunk has no bytes to look at.
std::string cString(const std::vector<UBYTE> &d)
{
    if (d.empty())
        return {};
    auto *p = reinterpret_cast<const char *>(d.data());
    return std::string(p, strnlen(p, d.size()));
}

// "$VER: name 1.2 (date)": the first word after the tag that starts with a digit.
void parseVersion(const std::string &fver, UWORD &version, UWORD &revision)
{
    // Without a tag or a numeric word, version and revision keep the values they had, which is 0
    // for a new catalog.
    auto tag = fver.find("$VER:");
    if (tag == std::string::npos)
        return;
    std::size_t i = tag + 5;
    while (i < fver.size()) {
        while (i < fver.size() && fver[i] == ' ')
            ++i;
        if (i < fver.size() && fver[i] >= '0' && fver[i] <= '9') {
            ULONG v = 0, r = 0;
            // Capped at each digit so that a long number can't wrap: 70000 becomes 65535, where a
            // plain cast to 16 bits would give 4464.
            while (i < fver.size() && fver[i] >= '0' && fver[i] <= '9')
                v = std::min<ULONG>(v * 10 + ULONG(fver[i++] - '0'), 0xFFFF);
            if (i < fver.size() && fver[i] == '.')
                for (++i; i < fver.size() && fver[i] >= '0' && fver[i] <= '9';)
                    r = std::min<ULONG>(r * 10 + ULONG(fver[i++] - '0'), 0xFFFF);
            version = UWORD(v);
            revision = UWORD(r);
            return;
        }
        while (i < fver.size() && fver[i] != ' ')
            ++i;
    }
}

// Entries {id, length, bytes padded to four}; every length is checked against what remains.
bool parseStrings(const std::vector<UBYTE> &d, std::unordered_map<LONG, std::string> &out)
{
    std::size_t pos = 0;
    while (pos < d.size()) {
        // The id and the length take eight bytes, so a shorter rest can't be an entry.
        if (d.size() - pos < 8)
            return false;
        LONG id = static_cast<LONG>(getBE(&d[pos]));
        ULONG len = getBE(&d[pos + 4]);
        pos += 8;
        std::size_t room = d.size() - pos;
        // Tested before rounding up, so the sum below works on a length already known to fit in
        // the chunk.
        if (len > room)
            return false;
        // A length of 5 gives 8, so the entry takes 16 bytes with its header. The padding must be
        // present after the last entry too.
        std::size_t padded = (std::size_t(len) + 3) & ~std::size_t(3);
        if (padded > room)
            return false;
        // The length is passed along, so NUL bytes inside a string are kept. The map is shared by
        // all STRS chunks of the catalog, so a number repeated in a second chunk also fails.
        auto [it, fresh] = out.try_emplace(id, reinterpret_cast<const char *>(&d[pos]), len);
        if (!fresh)
            return false; // one number given twice: the file is broken
        pos += padded;
    }
    return true;
}

// Reads the current chunk whole; a short read counts as failure.
bool readChunk(IFFHandle *iff, std::vector<UBYTE> &d)
{
    ContextNode *cn = CurrentChunk(iff);
    d.assign(std::size_t(cn->cn_Size), 0);
    return ReadChunkBytes(iff, d.data(), cn->cn_Size) == cn->cn_Size;
}

// Reads a whole catalog from an IFF handle whose stream is set; NULL with IoErr set.
Catalog *readCatalog(IFFHandle *iff, CONST_STRPTR name, CONST_STRPTR language)
{
    auto cat = std::unique_ptr<CatalogImpl>(new (std::nothrow) CatalogImpl());
    if (!cat) {
        SetIoErr(ERROR_NO_FREE_STORE);
        return nullptr;
    }
    // Cleared first, so that the test at the end doesn't take an older error for one of this read.
    SetIoErr(0);
    bool ok = OpenIFF(iff, IFFF_READ) == 0;
    // One step enters the outermost chunk, which must be a FORM of type CTLG; top then serves to
    // recognise its direct children.
    LONG r = ok ? ParseIFF(iff, IFFPARSE_STEP) : IFFERR_NOHOOK;
    ContextNode *top = CurrentChunk(iff);
    ok = ok && r == 0 && top->cn_ID == ID_FORM && top->cn_Type == ID_CTLG;
    // Pairs of FORM type and chunk id, hence the count of 4 for eight values.
    const LONG stops[] = {ID_CTLG, ID_FVER, ID_CTLG, ID_LANG, ID_CTLG, ID_CSET, ID_CTLG, ID_STRS};
    ok = ok && StopChunks(iff, stops, 4) == 0;
    std::vector<UBYTE> d;
    while (ok) {
        r = ParseIFF(iff, IFFPARSE_SCAN);
        if (r == IFFERR_EOF)
            break;
        if (r != 0 || !readChunk(iff, d)) {
            ok = false;
            break;
        }
        // Only chunks of the catalog's own FORM count, not of one nested in it.
        if (ParentChunk(CurrentChunk(iff)) != top)
            continue;
        LONG id = CurrentChunk(iff)->cn_ID;
        if (d.empty() && (id == ID_FVER || id == ID_LANG)) {
            ok = false; // a version or language chunk that says nothing: the file is broken
            break;
        }
        switch (id) {
        case ID_FVER:
            parseVersion(cString(d), cat->cat_Version, cat->cat_Revision);
            break;
        case ID_LANG:
            cat->language = cString(d);
            break;
        case ID_CSET:
            if (d.size() >= 4)
                cat->cat_CodeSet = getBE(d.data());
            break;
        case ID_STRS:
            ok = parseStrings(d, cat->strings);
            break;
        }
    }
    CloseIFF(iff);
    // The unfinished catalog is freed by its unique_ptr on this path.
    if (!ok) {
        // A failed read keeps the reason the file system gave.
        if (r != IFFERR_READ || IoErr() == 0)
            SetIoErr(ERROR_OBJECT_WRONG_TYPE);
        return nullptr;
    }
    cat->name = name ? name : "";
    // A LANG chunk in the file wins over the language the caller gives.
    if (cat->language.empty() && language)
        cat->language = language;
    cat->cat_Link.ln_Name = cat->name.data();
    cat->cat_Language = cat->language.data();
    return cat.release();
}

} // namespace

Catalog *OpenCatalogBuffer(const UBYTE *data, ULONG size, CONST_STRPTR name, CONST_STRPTR language)
{
    // The copy must outlive the IFF handle, which reads from it until FreeIFF.
    std::vector<UBYTE> bytes(data, data + size);
    IFFHandle *iff = AllocIFF();
    if (!iff) {
        SetIoErr(ERROR_NO_FREE_STORE);
        return nullptr;
    }
    InitIFFasBuffer(iff, &bytes);
    Catalog *cat = readCatalog(iff, name, language);
    FreeIFF(iff);
    return cat;
}

Catalog *OpenCatalogA(Locale *locale, CONST_STRPTR name, TagItem *tagList)
{
    if (!name) {
        SetIoErr(ERROR_OBJECT_NOT_FOUND);
        return nullptr;
    }
    // The built-in language is "english" unless the tag says otherwise; a tag with 0 turns the
    // comparison off.
    auto builtIn = fromIPTR<CONST_STRPTR>(GetTagData(OC_BuiltInLanguage, toIPTR("english"), tagList));
    auto language = fromIPTR<CONST_STRPTR>(GetTagData(OC_Language, 0, tagList));
    auto version = static_cast<ULONG>(GetTagData(OC_Version, 0, tagList));

    Locale *own = nullptr;
    std::vector<CONST_STRPTR> languages;
    // An explicit language replaces the whole list, and no locale is opened for it.
    if (language) {
        languages.push_back(language);
    } else {
        if (!locale)
            locale = own = OpenLocale(nullptr);
        // The bound is needed because a full list of ten has no NULL at its end.
        for (int i = 0; locale && i < 10 && locale->loc_PrefLanguages[i]; ++i)
            languages.push_back(locale->loc_PrefLanguages[i]);
    }

    Catalog *result = nullptr;
    LONG err = ERROR_OBJECT_NOT_FOUND;
    for (CONST_STRPTR lang : languages) {
        // Tested before any file is opened, and it ends the search: with deutsch, english,
        // français and no German catalog, the French one isn't tried.
        if (builtIn && strcasecmp(lang, builtIn) == 0) {
            err = 0; // the program's own texts are wanted
            break;
        }
        std::string path = std::string("PROGDIR:Catalogs/") + lang + "/" + name;
        BPTR fh = OpenRegularFile(path.c_str());
        if (!fh) {
            // Only a missing file moves on to the next language; any other error ends the search
            // and is reported.
            if (IoErr() == ERROR_OBJECT_NOT_FOUND)
                continue;
            err = IoErr();
            break;
        }
        IFFHandle *iff = AllocIFF();
        if (iff) {
            iff->iff_Stream = fh;
            InitIFFasDOS(iff);
            result = readCatalog(iff, name, lang);
            err = result ? 0 : IoErr();
            FreeIFF(iff);
        } else {
            err = ERROR_NO_FREE_STORE;
        }
        Close(fh);
        // A catalog without a usable FVER has version 0, so it fails any request for a version.
        // Asking for version 0 accepts every catalog.
        if (result && version && result->cat_Version != version) {
            CloseCatalog(result);
            result = nullptr;
            err = ERROR_OBJECT_WRONG_TYPE;
        }
        // The first file found decides, even when it is broken or has the wrong version.
        break;
    }
    // Closed only after the loop, since the language list points into this locale.
    if (own)
        CloseLocale(own);
    // Set last, so that the clean-up calls above can't replace the result.
    SetIoErr(err);
    return result;
}

void CloseCatalog(Catalog *catalog)
{
    // The cast back is needed so that the strings of the derived type are destroyed too. NULL is
    // allowed.
    delete static_cast<CatalogImpl *>(catalog);
}

// An empty string in the catalog gives a non-NULL pointer with length 0, which sets it apart from
// a missing number. The length pointer must not be NULL.
CONST_STRPTR GetCatalogStrLength(const Catalog *catalog, LONG number, ULONG *length)
{
    *length = 0;
    if (!catalog)
        return nullptr;
    const auto &strings = static_cast<const CatalogImpl *>(catalog)->strings;
    auto it = strings.find(number);
    if (it == strings.end())
        return nullptr;
    *length = static_cast<ULONG>(it->second.size());
    return it->second.c_str();
}

// The default is returned as given; an empty string in the catalog still wins over it.
CONST_STRPTR GetCatalogStr(const Catalog *catalog, LONG number, CONST_STRPTR defaultString)
{
    ULONG length;
    CONST_STRPTR s = GetCatalogStrLength(catalog, number, &length);
    return s ? s : defaultString;
}
