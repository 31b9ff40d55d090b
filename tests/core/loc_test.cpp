#include "core/format.h"
#include "core/loc.h"
#include "dos/dos.h"
#include "intuition/responder.h"
#include "mui/muimaster.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

TEST(BuiltInTexts, OneEntryPerNumberAllAscii)
{
    ASSERT_GE(CatCompCount, 474u); // the shared texts and our own from 473 up
    for (std::size_t n = 0; n < CatCompCount; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(CatCompArray[n].cca_ID, LONG(n));
        ASSERT_NE(CatCompArray[n].cca_Str, nullptr);
        // Menu strings hold a NUL after their key; look at the label too.
        const char *s = CatCompArray[n].cca_Str;
        std::string bytes = (s[0] && !s[1]) ? std::string(s + 2) : std::string(s);
        for (unsigned char c : bytes)
            EXPECT_LT(c, 0x80);
    }
    // Texts of our own fill the numbers the program shows in its credits.
    for (LONG n : {MSG_COPYRIGHT, MSG_AUTHOR, MSG_LICENCE, MSG_TRANSLATION_CREDIT})
        EXPECT_GT(std::string(CatCompArray[n].cca_Str).size(), 5u) << n;
}

TEST(BuiltInTexts, WithoutCatalogTheEnglishTextsAreUsed)
{
    ASSERT_EQ(cat, nullptr);
    EXPECT_STREQ(_(MSG_QUILLAX_ERROR), "Quillax Error");
    EXPECT_STREQ(_(MSG_OK), "*_Ok");
    EXPECT_STREQ(_(MSG_QUILLAX), "Quillax");
    EXPECT_STREQ(_(MSG_BUTTONS_RECOVERALL_CH_OOSE_CANCEL), "_RecoverAll|Ch_oose...|*_Cancel");
    EXPECT_STREQ(_(MSG_NO_MEMORY_FOR_FILE), CatCompArray[MSG_NO_MEMORY_FOR_FILE].cca_Str);
    // Escapes of the table are real characters, the menu string's NUL a real NUL.
    EXPECT_NE(std::string(_(MSG_THE_FILE_HAS_BEEN_MODIFIED)).find("\33l\33b%s\33n\nhas been modified."),
              std::string::npos);
    EXPECT_EQ(std::string(_(MSG_MENU_NEW_REGISTER), 15), std::string("N\0New Register", 15));
    EXPECT_STREQ(_(64), ""); // a number with no text
}

struct MenuCase {
    LONG number;
    const char *label;
    const char *shortcut;
};

TEST(MenuStrings, LabelAndShortcut)
{
    const MenuCase cases[] = {
        {MSG_MENU_NEW_REGISTER, "New Register", "N"},
        {MSG_PROJECT, "Project", "?"},
        {MSG_MENU_KEY_X, "", "X"},
        {MSG_MENU_FIND_NEXT, "Find Next", "."},
        {MSG_QUILLAX_ERROR, "Quillax Error", "?"},
        {64, "", "?"},
    };
    for (const MenuCase &c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_STREQ(getMenuString(c.number), c.label);
        EXPECT_STREQ(getMenuShortcut(c.number), c.shortcut);
    }
}

// A program drawer with a catalog made by our catalog tool.
class Translated : public ::testing::Test
{
  protected:
    fs::path dir;

    void SetUp() override
    {
        char tmpl[] = "/tmp/qxlocXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        setenv("QUILLAX_PROGDIR", dir.c_str(), 1);
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        setenv("LANG", "de_DE.UTF-8", 1);
        makeCatalog("2.5");
    }
    void TearDown() override
    {
        if (cat)
            CloseCatalog(cat);
        cat = nullptr;
        unsetenv("QUILLAX_PROGDIR");
        unsetenv("LANG");
        fs::remove_all(dir);
    }

    void makeCatalog(const char *version)
    {
        fs::path out = dir / "Catalogs" / "deutsch" / "Quillax.catalog";
        fs::create_directories(out.parent_path());
        fs::path list = dir / "de.txt";
        std::ofstream(list) << "## version $VER: Quillax.catalog " << version
                            << " (01.02.2012)\n"
                               "## language deutsch\n"
                               "0\tQuillax Fehler\n"
                               "66\tP\\0Projekt\n"
                               "67\tNeues Register\n"
                               "68\tF\\0Datei laden...\n"
                               "69\tK\n";
        std::string cmd =
            std::string(QX_PYTHON) + " " + QX_MKCATALOG + " " + list.string() + " " + out.string();
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
};

TEST_F(Translated, TranslationsAndTheirMenuStrings)
{
    cat = openCatalogVR("Quillax.catalog", 0, 0);
    ASSERT_NE(cat, nullptr);
    EXPECT_STREQ(_(MSG_QUILLAX_ERROR), "Quillax Fehler");
    EXPECT_STREQ(_(MSG_OK), "*_Ok"); // missing from the catalog: the built-in text
    // A translation that dropped the key and its NUL: the whole text is the label.
    EXPECT_STREQ(getMenuString(MSG_MENU_NEW_REGISTER), "Neues Register");
    EXPECT_STREQ(getMenuShortcut(MSG_MENU_NEW_REGISTER), "?");
    // One that made a menu string of a plain title, and one with a key of its own.
    EXPECT_STREQ(getMenuString(MSG_PROJECT), "Projekt");
    EXPECT_STREQ(getMenuShortcut(MSG_PROJECT), "P");
    EXPECT_STREQ(getMenuString(MSG_MENU_OPEN), "Datei laden...");
    EXPECT_STREQ(getMenuShortcut(MSG_MENU_OPEN), "F");
    // One character alone is a plain text, not a key whose label lies past its end.
    EXPECT_STREQ(getMenuString(MSG_MENU_OPEN_IN_NEW_REGISTER), "K");
    EXPECT_STREQ(getMenuShortcut(MSG_MENU_OPEN_IN_NEW_REGISTER), "?");
}

TEST_F(Translated, OpenCatalogVersionAndRevision)
{
    struct Case {
        ULONG version, revision;
        bool opens;
    };
    const Case cases[] = {{0, 0, true}, {1, 9, true},  {2, 4, true},
                          {2, 5, true}, {2, 6, false}, {3, 0, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << "." << c.revision);
        Catalog *got = openCatalogVR("Quillax.catalog", c.version, c.revision);
        EXPECT_EQ(got != nullptr, c.opens);
        CloseCatalog(got);
    }
    // The built-in language needs no catalog.
    setenv("LANG", "en_US.UTF-8", 1);
    EXPECT_EQ(openCatalogVR("Quillax.catalog", 0, 0), nullptr);
}

TEST(ButtonTables, LocalizedOnceInPlace)
{
    ToolbarButtonRecord table[] = {
        {1, 10, MSG_NEW_FILE, 0, 0, 0, 0, 0},
        {2, 11, 0, MSG_PROJECT, 0, 0, 0, 0},
        {TOOLBAR_END, 0, 7, 7, 0, 0, 0, 0},
    };
    localizeButtonsBar(table);
    EXPECT_EQ(table[0].text, toIPTR(_(MSG_NEW_FILE)));
    EXPECT_STREQ(fromIPTR<CONST_STRPTR>(table[0].text), "New File");
    EXPECT_EQ(table[0].help, 0u);
    EXPECT_EQ(table[1].text, 0u);
    EXPECT_STREQ(fromIPTR<CONST_STRPTR>(table[1].help), "Project");
    EXPECT_EQ(table[0].id, 10u);
    // The end record is not touched.
    EXPECT_EQ(table[2].text, 7u);
    EXPECT_EQ(table[2].help, 7u);
}

// Each shipped catalog, opened from its bytes.
template <class F> void forEachShippedCatalog(F check)
{
    int seen = 0;
    for (const auto &lang : fs::directory_iterator(fs::path(QX_SOURCE_DIR) / "Catalogs")) {
        fs::path file = lang.path() / "Quillax.catalog";
        if (!fs::exists(file))
            continue;
        SCOPED_TRACE(file.string());
        ++seen;
        std::ifstream in(file, std::ios::binary);
        std::vector<UBYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Catalog *c = OpenCatalogBuffer(bytes.data(), ULONG(bytes.size()), "Quillax.catalog", nullptr);
        ASSERT_NE(c, nullptr);
        check(c);
        CloseCatalog(c);
    }
    EXPECT_GT(seen, 0);
}

// A shipped translation keeps every menu string a menu string with the same key, so menu
// shortcuts stay unique in every language.
TEST(ShippedCatalogs, MenuStringsKeepTheirKeys)
{
    forEachShippedCatalog([](Catalog *c) {
        for (std::size_t n = 0; n < CatCompCount; ++n) {
            const char *en = CatCompArray[n].cca_Str;
            ULONG length;
            const char *tr = GetCatalogStrLength(c, LONG(n), &length);
            if (!tr)
                continue;
            bool enMenu = en[0] && !en[1];
            bool trMenu = length >= 2 && tr[0] && !tr[1];
            EXPECT_EQ(trMenu, enMenu) << n;
            if (enMenu && trMenu) {
                EXPECT_EQ(tr[0], en[0]) << n;
            }
        }
    });
}

// A shipped translation holds every text of the built-in table and no other, so menus and
// requesters never mix two languages; its conversions are those of the English text.
TEST(ShippedCatalogs, CompleteWithTheConversionsOfTheEnglishTexts)
{
    forEachShippedCatalog([](Catalog *c) {
        for (LONG n = -16; n < LONG(CatCompCount) + 64; ++n) {
            const char *en = n >= 0 && n < LONG(CatCompCount) ? CatCompArray[n].cca_Str : nullptr;
            const char *tr = GetCatalogStr(c, n, nullptr);
            if (!en || !*en) {
                EXPECT_TRUE(!tr || !*tr) << n << " is not a text of the program: " << tr;
                continue;
            }
            if (!tr) {
                ADD_FAILURE() << n << " is missing; English: " << en;
                continue;
            }
            EXPECT_NE(*tr, 0) << n;
            if (std::string(en).find('%') != std::string::npos) {
                EXPECT_TRUE(formatFitsLike(tr, en)) << n << ": " << tr;
            }
        }
    });
}

// Answers every requester with a fixed button and keeps what it was asked.
class Recorder : public Responder
{
  public:
    explicit Recorder(LONG answer) : answer_(answer) {}
    ResponderAnswer respond(const ResponderQuestion &q, const ShowDialog &) override
    {
        asked.push_back(q);
        liveWhileAsked.push_back(LiveObjectCount());
        ResponderAnswer a;
        a.button = answer_;
        return a;
    }
    std::vector<ResponderQuestion> asked;
    std::vector<ULONG> liveWhileAsked;

  private:
    LONG answer_;
};

TEST(Requesters, TextsShownLiterallyAndTheButtonReturned)
{
    ASSERT_TRUE(muiOpen());
    auto rec = std::make_shared<Recorder>(1);
    auto old = setResponder(rec);
    ULONG live = LiveObjectCount();

    // A file name with format characters is shown as it is; no application given.
    EXPECT_EQ(requestSupportTextApp(MSG_QUILLAX_ERROR, "Cannot read \33b100%s%d.txt\33n",
                                    MSG_BUTTONS_OK_CANCEL, nullptr),
              1);
    ASSERT_EQ(rec->asked.size(), 1u);
    EXPECT_EQ(rec->asked[0].title, "Quillax Error");
    EXPECT_EQ(rec->asked[0].text, "Cannot read \33b100%s%d.txt\33n");
    EXPECT_EQ(rec->asked[0].buttons, (std::vector<std::string>{"_Ok", "*_Cancel"}));
    // A temporary application was made for it, and is gone again.
    EXPECT_GT(rec->liveWhileAsked[0], live);
    EXPECT_EQ(LiveObjectCount(), live);

    EXPECT_EQ(requestSupportApp(MSG_QUILLAX_MESSAGE, MSG_OVERWRITE_FILE, MSG_BUTTONS_YES_NO_CANCEL, nullptr),
              1);
    ASSERT_EQ(rec->asked.size(), 2u);
    EXPECT_EQ(rec->asked[1].title, "Quillax Message");
    EXPECT_EQ(rec->asked[1].text, "Overwrite file?");
    EXPECT_EQ(rec->asked[1].buttons.size(), 3u);

    EXPECT_EQ(rec->liveWhileAsked[1], live); // the caller's application (none here)

    setResponder(old);
    muiClose();
}

} // namespace
