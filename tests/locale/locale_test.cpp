/*
 * Checks how a language and an 8-bit code set are chosen from Linux locale names and environment
 * variables, and how message catalogs are found, read and refused. Env changes the variables for
 * one test and puts them back, since the default locale is read from them. CatalogTest points the
 * program drawer at a temporary directory and runs the real catalog tool there, so a list passes
 * through the tool, the file and OpenCatalog() before its strings are compared. Ctlg assembles
 * catalog bytes in memory for faults and odd shapes, which go straight to OpenCatalogBuffer().
 * Failures are told apart by IoErr(), so it is read right after the call it belongs to.
 */
#include "dos/dos.h"
#include "locale/locale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Sets environment variables for one test and puts the old values back.
class Env
{
  public:
    // A null value removes the variable, which is different from setting it to an empty string. A
    // name may be set many times in one test; only the first call records what was there before.
    void set(const char *name, const char *value)
    {
        // Without this check a second set() of the same name would record the test's own value,
        // and the destructor would restore that instead of the original.
        if (!saved_.count(name)) {
            const char *old = std::getenv(name);
            // The old value is copied into a string because the pointer from getenv() may not
            // survive the setenv() below. A variable that did not exist is kept as nullopt.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Only LANG speaks for the locale.
    void lang(const char *value)
    {
        set("LC_ALL", nullptr);
        set("LC_MESSAGES", nullptr);
        set("LC_CTYPE", nullptr);
        set("QUILLAX_CODESET", nullptr);
        set("LANG", value);
    }
    // Being a destructor, this also runs when a failed ASSERT leaves the test early, so later
    // tests in the same process still see the original environment.
    ~Env()
    {
        for (auto &[name, value] : saved_)
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
    }

  private:
    // Variable name to original value. An entry without a value means the variable was absent and
    // has to be unset again, not set to "".
    std::map<std::string, std::optional<std::string>> saved_;
};

// Each row feeds one locale name to both lookup functions, so a language and its code set are
// checked as a pair.
TEST(Locale, LanguageAndCodeSetOfLinuxLocales)
{
    struct Case {
        const char *locale;
        const char *language;
        ULONG codeSet;
    };
    // The two sr_RS rows share a language, but the @latin modifier moves the set from Amiga-1251
    // to ISO-8859-2. The xx_YY row shows that an unknown language falls back to english, while
    // ja_JP keeps its language and gets ISO-8859-15.
    const Case cases[] = {
        {"de_DE.UTF-8", "deutsch", CODESET_ISO_8859_15},
        {"fr_FR.UTF-8", "français", CODESET_ISO_8859_15},
        {"sv_SE.utf8", "svenska", CODESET_ISO_8859_15},
        {"pl_PL.UTF-8", "polski", CODESET_ISO_8859_2},
        {"cs_CZ.UTF-8", "czech", CODESET_ISO_8859_2},
        {"hr_HR.UTF-8", "hrvatski", CODESET_ISO_8859_2},
        {"lt_LT.UTF-8", "lietuvių", CODESET_ISO_8859_13},
        {"tr_TR.UTF-8", "türkçe", CODESET_ISO_8859_9},
        {"el_GR.UTF-8", "greek", CODESET_ISO_8859_7},
        {"ru_RU.UTF-8", "russian", CODESET_AMIGA_1251},
        {"sr_RS", "srpski", CODESET_AMIGA_1251},
        {"sr_RS.UTF-8@latin", "srpski", CODESET_ISO_8859_2},
        {"th_TH.UTF-8", "thai", CODESET_ISO_8859_11},
        {"he_IL.UTF-8", "hebrew", CODESET_ISO_8859_8},
        {"ar_EG.UTF-8", "arabic", CODESET_ISO_8859_6},
        // A locale that names an 8-bit set we know keeps it.
        {"de_DE.ISO-8859-1", "deutsch", CODESET_ISO_8859_1},
        {"pl_PL.ISO8859-2", "polski", CODESET_ISO_8859_2},
        {"de_DE.iso885915@euro", "deutsch", CODESET_ISO_8859_15},
        // One we do not know: the language decides.
        {"ru_RU.KOI8-R", "russian", CODESET_AMIGA_1251},
        {"C", "english", CODESET_ISO_8859_15},
        {"POSIX", "english", CODESET_ISO_8859_15},
        {"C.UTF-8", "english", CODESET_ISO_8859_15},
        {"", "english", CODESET_ISO_8859_15},
        {"ja_JP.UTF-8", "japanese", CODESET_ISO_8859_15},
        {"xx_YY.UTF-8", "english", CODESET_ISO_8859_15},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(languageForLinuxLocale(c.locale), c.language);
        EXPECT_EQ(codeSetForLinuxLocale(c.locale), c.codeSet);
    }
}

// Language and code set are looked up separately, so the test gives them different locales and
// then takes the variables away step by step.
TEST(Locale, DefaultLocaleFollowsTheEnvironment)
{
    Env env;
    // This has to come first: lang() also unsets LC_MESSAGES and LC_CTYPE, which the next two
    // lines set.
    env.lang("de_DE.UTF-8");
    env.set("LC_MESSAGES", "fr_FR.UTF-8"); // the language
    env.set("LC_CTYPE", "pl_PL.UTF-8");    // the character set
    Locale *l = OpenLocale(nullptr);
    ASSERT_NE(l, nullptr);
    EXPECT_STREQ(l->loc_LanguageName, "français");
    EXPECT_STREQ(l->loc_PrefLanguages[0], "français");
    // The list of preferred languages ends with a null entry, here straight after the one
    // language.
    EXPECT_EQ(l->loc_PrefLanguages[1], nullptr);
    // ISO-8859-2 can only come from pl_PL here; the French and German locales would both give
    // ISO-8859-15.
    EXPECT_EQ(l->loc_CodeSet, CODESET_ISO_8859_2);
    CloseLocale(l);

    env.set("LC_ALL", "it_IT.UTF-8"); // above both
    // The locale is opened anew after each change, because the values are expected to be those in
    // force at the moment of opening.
    l = OpenLocale(nullptr);
    EXPECT_STREQ(l->loc_LanguageName, "italiano");
    EXPECT_EQ(l->loc_CodeSet, CODESET_ISO_8859_15);
    CloseLocale(l);

    env.set("LC_ALL", ""); // empty counts as unset
    env.set("LC_MESSAGES", nullptr);
    env.set("LC_CTYPE", nullptr);
    l = OpenLocale(nullptr);
    // With the other variables empty or gone, the de_DE that lang() put into LANG at the start is
    // what remains.
    EXPECT_STREQ(l->loc_LanguageName, "deutsch");
    CloseLocale(l);

    // A named locale stands for itself.
    l = OpenLocale("ru_RU.UTF-8");
    // LANG still says German at this point, so "russian" shows that the name passed in was used
    // and not the environment.
    EXPECT_STREQ(l->loc_LanguageName, "russian");
    EXPECT_EQ(l->loc_CodeSet, CODESET_AMIGA_1251);
    CloseLocale(l);
}

// QUILLAX_CODESET may replace the code set of the default locale. Names are accepted in several
// spellings and also as plain numbers: "109" gives ISO-8859-13 and "4" gives ISO-8859-1, while
// "9999" matches no set and changes nothing.
TEST(Locale, CodeSetOverride)
{
    struct Case {
        const char *value;
        ULONG codeSet;
    };
    const Case cases[] = {
        {"ISO-8859-2", CODESET_ISO_8859_2},
        {"iso8859-7", CODESET_ISO_8859_7},
        {"Amiga-1251", CODESET_AMIGA_1251},
        {"latin9", CODESET_ISO_8859_15},
        {"TIS-620", CODESET_ISO_8859_11},
        {"ISO-8859-16", CODESET_ISO_8859_16},
        {"109", CODESET_ISO_8859_13},
        {"4", CODESET_ISO_8859_1},
        // Not an 8-bit set we know: the locale's set stays.
        {"UTF-8", CODESET_ISO_8859_5},
        {"KOI8-R", CODESET_ISO_8859_5},
        {"9999", CODESET_ISO_8859_5},
        {"ISO-8859-12", CODESET_ISO_8859_5},
    };
    Env env;
    // ISO-8859-5 is chosen with care: it is not the set Russian gets by itself (Amiga-1251), and
    // no accepted row expects it. A result of ISO-8859-5 therefore means that the override was
    // ignored and the locale's own set kept.
    env.lang("ru_RU.ISO-8859-5");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        env.set("QUILLAX_CODESET", c.value);
        Locale *l = OpenLocale(nullptr);
        EXPECT_EQ(l->loc_CodeSet, c.codeSet);
        CloseLocale(l);
        // Named locales are not overridden.
        l = OpenLocale("de_DE.UTF-8");
        EXPECT_EQ(l->loc_CodeSet, CODESET_ISO_8859_15);
        CloseLocale(l);
    }
}

using Bytes = std::vector<UBYTE>;

// Returns the whole file unchanged, in binary mode. A file that cannot be opened gives an empty
// vector and no error, so callers that depend on the contents have to check the size.
Bytes readFile(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A program drawer in a temporary directory, with catalogs made by our catalog tool.
class CatalogTest : public ::testing::Test
{
  protected:
    // A fresh directory for each test, made in SetUp() and deleted with all its contents in
    // TearDown().
    fs::path dir;
    Env env;

    // Leaves a German environment and an empty program drawer; each test then puts in the catalogs
    // it needs.
    void SetUp() override
    {
        // A writable array is needed, since mkdtemp() replaces the X characters in place with the
        // name it made.
        char tmpl[] = "/tmp/qxcatXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // Catalogs are looked for below this drawer, at the path catalogPath() builds.
        env.set("QUILLAX_PROGDIR", dir.c_str());
        env.lang("de_DE.UTF-8");
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path catalogPath(const char *language = "deutsch")
    {
        return dir / "Catalogs" / language / "Quillax.catalog";
    }

    // Writes the list and runs the tool on it.
    void makeCatalog(const std::string &list, const char *language = "deutsch")
    {
        // The drawer of the language must exist before the tool can write its output there.
        fs::create_directories(catalogPath(language).parent_path());
        fs::path src = dir / "list.txt";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the list before the tool reads it.
        std::ofstream(src) << list;
        std::string cmd = std::string(QX_PYTHON) + " " + QX_MKCATALOG + " " + src.string() + " '" +
                          catalogPath(language).string() + "'";
        // A failed ASSERT leaves only this helper, not the calling test, which goes on without a
        // catalog.
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }

    // A number, a tab and the text make an entry. The doubled backslashes reach the tool as the
    // escapes \n, \0 and \33. Entry 1 is left out, 300 is empty and 138 ends in a NUL, for the
    // checks on missing, empty and binary strings.
    static const char *germanList()
    {
        return "## version $VER: Quillax.catalog 3.7 (01.02.2012)\n"
               "## language deutsch\n"
               "## codeset ISO-8859-15\n"
               "# a comment\n"
               "0\tQuillax Fehler\n"
               "2\tQuillax Nachricht\n"
               "5\tDrei\\nZeilen\\n\\33bfett\\33n\n"
               "67\tN\\0Neues Register\n"
               "138\tX\\0\n"
               "300\t\n"
               "301\tabc\n";
    }
};

TEST_F(CatalogTest, ReadsTheCatalogOfTheLocalesLanguage)
{
    makeCatalog(germanList());
    Catalog *c = OpenCatalog(nullptr, "Quillax.catalog", OC_BuiltInLanguage, "english");
    ASSERT_NE(c, nullptr) << "IoErr " << IoErr();
    // Version and revision come from the "3.7" in the list's version line.
    EXPECT_EQ(c->cat_Version, 3);
    EXPECT_EQ(c->cat_Revision, 7);
    EXPECT_STREQ(c->cat_Language, "deutsch");
    EXPECT_EQ(c->cat_CodeSet, CODESET_ISO_8859_15);
    EXPECT_STREQ(c->cat_Link.ln_Name, "Quillax.catalog");

    EXPECT_STREQ(GetCatalogStr(c, 0, "Quillax Error"), "Quillax Fehler");
    EXPECT_STREQ(GetCatalogStr(c, 5, "x"), "Drei\nZeilen\n\33bfett\33n");
    const char *menu = GetCatalogStr(c, 67, "x");
    // The text holds a NUL after the N, so EXPECT_STREQ would stop there. All 16 bytes are
    // compared: N, the NUL and the 14 characters of "Neues Register".
    EXPECT_EQ(std::string(menu, 16), std::string("N\0Neues Register", 16));
    // Three bytes are compared: the X, the NUL that belongs to the text, and the one that ends the
    // string.
    EXPECT_EQ(std::string(GetCatalogStr(c, 138, "x"), 3), std::string("X\0\0", 3));
    EXPECT_STREQ(GetCatalogStr(c, 300, "x"), "");
    EXPECT_STREQ(GetCatalogStr(c, 301, "x"), "abc");
    EXPECT_STREQ(GetCatalogStr(c, 1, "*_Ok"), "*_Ok"); // not translated
    // A null catalog hands back the built-in string, so callers can use the result of a failed
    // OpenCatalog() directly.
    EXPECT_STREQ(GetCatalogStr(nullptr, 0, "Quillax Error"), "Quillax Error");
    CloseCatalog(c);

    // The exact version, when asked for.
    c = OpenCatalog(nullptr, "Quillax.catalog", OC_Version, 3);
    EXPECT_NE(c, nullptr);
    CloseCatalog(c);
    // The file is found but holds version 3, so the error is the wrong type and not "not found".
    EXPECT_EQ(OpenCatalog(nullptr, "Quillax.catalog", OC_Version, 4), nullptr);
    EXPECT_EQ(IoErr(), ERROR_OBJECT_WRONG_TYPE);
}

// A null result has two meanings here, and IoErr() tells them apart: 0 when the built-in language
// is wanted and no catalog is needed, an error code when one was wanted but is missing.
TEST_F(CatalogTest, WhichLanguageIsLookedFor)
{
    makeCatalog(germanList());

    env.lang("en_GB.UTF-8"); // the built-in language needs no catalog
    EXPECT_EQ(OpenCatalog(nullptr, "Quillax.catalog", OC_BuiltInLanguage, "english"), nullptr);
    EXPECT_EQ(IoErr(), 0);

    env.lang("fr_FR.UTF-8"); // no catalog in that language
    EXPECT_EQ(OpenCatalog(nullptr, "Quillax.catalog", OC_BuiltInLanguage, "english"), nullptr);
    EXPECT_EQ(IoErr(), ERROR_OBJECT_NOT_FOUND);

    // The environment still asks for French, so finding a catalog shows that OC_Language takes
    // precedence over the locale.
    Catalog *c = OpenCatalog(nullptr, "Quillax.catalog", OC_Language, "deutsch");
    EXPECT_NE(c, nullptr);
    CloseCatalog(c);

    Locale *german = OpenLocale("de_AT.UTF-8");
    // Austria's locale leads to the same "deutsch" drawer, since drawers are named after languages
    // and not countries.
    c = OpenCatalogA(german, "Quillax.catalog", nullptr);
    EXPECT_NE(c, nullptr);
    CloseCatalog(c);
    CloseLocale(german);

    // Language names that are not plain ASCII are drawer names too.
    makeCatalog("## version $VER: Quillax.catalog 1.0 (01.01.2012)\n0\tErreur\n", "français");
    // This is the same French environment that found nothing above; now the drawer has a catalog.
    c = OpenCatalog(nullptr, "Quillax.catalog");
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->cat_Language, "français"); // no LANG chunk: the drawer's name
    EXPECT_STREQ(GetCatalogStr(c, 0, "x"), "Erreur");
    CloseCatalog(c);
}

// Builds catalog bytes by hand, to make the faults the tool never writes.
struct Ctlg {
    // Kept apart from the strings so that chunk() and entry() may be called in either order;
    // bytes() puts these first.
    Bytes head; // chunks before the strings
    Bytes strs;
    // Appends an IFF chunk: four characters of id, a big-endian length and the data. It returns
    // the object so that calls can be chained.
    Ctlg &chunk(const char *id, const std::string &data)
    {
        head.insert(head.end(), id, id + 4);
        be(head, ULONG(data.size()));
        head.insert(head.end(), data.begin(), data.end());
        // IFF chunks start at even offsets. "$VER: x 1.0" has 11 bytes, so the length says 11 and
        // a zero byte follows that the length does not count.
        if (data.size() & 1)
            head.push_back(0);
        return *this;
    }
    // Takes the stated length and the padding separately from the text, so that a caller can make
    // them disagree.
    Ctlg &entry(ULONG id, const std::string &text, ULONG length, size_t pad)
    {
        be(strs, id);
        be(strs, length);
        strs.insert(strs.end(), text.begin(), text.end());
        strs.insert(strs.end(), pad, 0);
        return *this;
    }
    Ctlg &entry(ULONG id, const std::string &text)
    {
        // Pads the text to a multiple of four: "e" gets 3 zero bytes. The outer remainder turns 4
        // into 0 for texts such as "abcd" or "".
        return entry(id, text, ULONG(text.size()), (4 - text.size() % 4) % 4);
    }
    // Wraps the chunks in a FORM whose length counts everything after its own 8-byte header. With
    // one entry "abcd" the strings take 12 bytes, the body 4 + 8 + 12 = 24 and the whole result
    // 32.
    Bytes bytes(const char *formType = "CTLG") const
    {
        Bytes body(formType, formType + 4);
        body.insert(body.end(), head.begin(), head.end());
        const char strsId[] = "STRS";
        body.insert(body.end(), strsId, strsId + 4);
        be(body, ULONG(strs.size()));
        body.insert(body.end(), strs.begin(), strs.end());
        if (strs.size() & 1)
            body.push_back(0);
        Bytes out{'F', 'O', 'R', 'M'};
        be(out, ULONG(body.size()));
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }
    static void be(Bytes &b, ULONG v)
    {
        // Most significant byte first, as IFF wants it: 400 becomes 0, 0, 1, 0x90.
        for (int s = 24; s >= 0; s -= 8)
            b.push_back(UBYTE(v >> s));
    }
};

// Goes from a real catalog cut at each length, through hand-made faults and sound shapes, to a
// broken file on disk.
TEST_F(CatalogTest, RefusesBrokenCatalogs)
{
    makeCatalog(germanList());
    const Bytes good = readFile(catalogPath());
    // readFile() returns nothing for a missing file, and the loop below would then pass without
    // having tested a single cut.
    ASSERT_GT(good.size(), 100u);

    // Every cut of a sound catalog is refused.
    for (size_t len = 0; len < good.size(); ++len) {
        SCOPED_TRACE(len);
        // Cleared in each round so that the code checked below is set by this cut and not left
        // over from the one before.
        SetIoErr(0);
        EXPECT_EQ(OpenCatalogBuffer(good.data(), ULONG(len), "Quillax.catalog", "deutsch"), nullptr);
        EXPECT_EQ(IoErr(), ERROR_OBJECT_WRONG_TYPE);
    }

    Ctlg headerCut;
    // One complete entry (id 1, length 4, "abcd") is followed by four more bytes, enough for an id
    // but not for the length that must come after it.
    headerCut.strs = {0, 0, 0, 1, 0, 0, 0, 4, 'a', 'b', 'c', 'd', 0, 0, 0, 2};
    struct Case {
        const char *name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"string longer than the chunk", Ctlg().entry(1, "abcd", 400, 0).bytes()},
        {"string without its padding", Ctlg().entry(1, "abc", 3, 0).bytes()},
        {"bytes left that hold no entry header", headerCut.bytes()},
        {"a number given twice", Ctlg().entry(1, "abcd").entry(1, "efgh").bytes()},
        {"another kind of FORM", Ctlg().entry(1, "abcd").bytes("PREF")},
        {"not IFF at all", Bytes(64, 'x')},
        {"an empty version chunk first", Ctlg().chunk("FVER", "").entry(1, "abcd").bytes()},
        {"an empty language chunk",
         Ctlg().chunk("FVER", "$VER: x 1.0").chunk("LANG", "").entry(1, "a").bytes()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OpenCatalogBuffer(c.bytes.data(), ULONG(c.bytes.size()), "Quillax.catalog", "deutsch"),
                  nullptr);
        EXPECT_EQ(IoErr(), ERROR_OBJECT_WRONG_TYPE);
    }
    // The hand-made shape itself is sound.
    Bytes sound = Ctlg().entry(1, "abcd").entry(2, "e").entry(3, "").bytes();
    Catalog *c = OpenCatalogBuffer(sound.data(), ULONG(sound.size()), "Quillax.catalog", "deutsch");
    ASSERT_NE(c, nullptr);
    // Entry 2 lies between an unpadded and an empty one, so reading it correctly needs the right
    // step over the entry before it.
    EXPECT_STREQ(GetCatalogStr(c, 2, "x"), "e");
    EXPECT_EQ(c->cat_Version, 0); // no FVER
    CloseCatalog(c);
    // An empty chunk of another kind is skipped.
    sound = Ctlg().chunk("FVER", "$VER: x 2.1").chunk("CSET", "").chunk("XTRA", "").entry(1, "ab").bytes();
    c = OpenCatalogBuffer(sound.data(), ULONG(sound.size()), "Quillax.catalog", "deutsch");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->cat_Version, 2);
    EXPECT_EQ(c->cat_CodeSet, 0u);
    CloseCatalog(c);

    // A broken file in the drawer: refused with its reason, nothing else is tried.
    std::ofstream(catalogPath(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(good.data()), std::streamsize(good.size() / 2));
    // The drawer now holds the first half of the good catalog, so the file is found but cannot be
    // read as one.
    EXPECT_EQ(OpenCatalog(nullptr, "Quillax.catalog"), nullptr);
    EXPECT_EQ(IoErr(), ERROR_OBJECT_WRONG_TYPE);
}

TEST_F(CatalogTest, ACatalogThatIsNoPlainFileIsRefusedWithoutWaiting)
{
    // A FIFO whose writer never writes would hold up the start; a device never ends.
    fs::create_directories(catalogPath().parent_path());
    ASSERT_EQ(::mkfifo(catalogPath().c_str(), 0644), 0);
    // Opened for reading and writing, the FIFO has a writer without this call waiting for another
    // process. The descriptor stays open but silent during the attempt, so a plain read would
    // block.
    const int writer = ::open(catalogPath().c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    SetIoErr(0);
    EXPECT_EQ(OpenCatalog(nullptr, "Quillax.catalog"), nullptr);
    EXPECT_EQ(IoErr(), ERROR_OBJECT_WRONG_TYPE);
    ::close(writer);

    // The FIFO has to go first, since create_symlink() fails on a path that exists.
    fs::remove(catalogPath());
    fs::create_symlink("/dev/zero", catalogPath());
    EXPECT_EQ(OpenCatalog(nullptr, "Quillax.catalog"), nullptr);
    EXPECT_EQ(IoErr(), ERROR_OBJECT_WRONG_TYPE);
}

// Each shipped catalog is what the tool makes of its list, and it opens.
TEST_F(CatalogTest, ShippedCatalogsMatchTheirLists)
{
    // Counts the lists found, so that a wrong source path or an empty drawer fails at the end and
    // does not pass unnoticed.
    int seen = 0;
    for (const auto &lang : fs::directory_iterator(fs::path(QX_SOURCE_DIR) / "Catalogs")) {
        fs::path list = lang.path() / "Quillax.ct";
        // A drawer without a list has nothing to compare with and is passed over.
        if (!fs::exists(list))
            continue;
        SCOPED_TRACE(list.string());
        ++seen;
        fs::path made = dir / "made.catalog";
        std::string cmd =
            std::string(QX_PYTHON) + " " + QX_MKCATALOG + " '" + list.string() + "' " + made.string();
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        Bytes shipped = readFile(lang.path() / "Quillax.catalog");
        EXPECT_EQ(shipped, readFile(made)) << "run: " << cmd;
        Catalog *c = OpenCatalogBuffer(shipped.data(), ULONG(shipped.size()), "Quillax.catalog",
                                       lang.path().filename().c_str());
        ASSERT_NE(c, nullptr);
        // The drawer's name must equal the language stored in the catalog, because the lookup goes
        // by the drawer.
        EXPECT_STREQ(c->cat_Language, lang.path().filename().c_str());
        CloseCatalog(c);
    }
    EXPECT_GT(seen, 0);
}

} // namespace
