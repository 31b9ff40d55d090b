// The settings window and its font table: the file's text, and the real window changing the
// fonts of open windows (offscreen).
#include "mui/application.h"
#include "mui/configwindow.h"
#include "mui/group.h"
#include "mui/muimaster.h"
#include "mui/window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// ---- the text of the file ----

TEST(FontSpec, ReadsFamilyAndSizeAndRefusesTheRest)
{
    // The loop compares family and size only for rows with ok set, so the empty family and 0 of
    // the refused rows are fillers. Refusal is strict: 12pt has text after the number, and 0012 is
    // turned down although it would count as 12. Accepted rows lose the spaces around both halves
    // and a .font ending in either case.
    const struct {
        const char *text;
        bool ok;
        const char *family;
        int size;
    } cases[] = {
        {"DejaVu Sans.font/10", true, "DejaVu Sans", 10},
        {"  Courier / 13 ", true, "Courier", 13},
        {"topaz.FONT/8", true, "topaz", 8},
        {"a/b.font/12", true, "a/b", 12}, // the last slash splits
        {"DejaVu Sans.font", false, "", 0},
        {".font/10", false, "", 0},
        {"X.font/3", false, "", 0},
        {"X.font/128", false, "", 0},
        {"X.font/-5", false, "", 0},
        {"X.font/12pt", false, "", 0},
        {"X.font/0012", false, "", 0},
        {"X\x01.font/12", false, "", 0},
        {"", false, "", 0},
    };
    for (const auto &c : cases) {
        MuiFontSpec spec;
        ASSERT_EQ(muiParseFontSpec(c.text, spec), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(spec.family, c.family) << c.text;
            EXPECT_EQ(spec.size, c.size) << c.text;
            // Writing a parsed spec and reading it again has to give the same value. The Courier
            // row goes in with odd spaces and without .font, so this also covers text that the
            // writer would not produce itself.
            MuiFontSpec again;
            EXPECT_TRUE(muiParseFontSpec(muiFontSpecText(spec), again));
            EXPECT_EQ(again, spec);
        }
    }
}

// One bad line costs only its own setting: the good lines before and after it still count, and
// each bad one is reported with its number.
TEST(SettingsText, DamagedLinesGiveTheSystemFontAndAreNamed)
{
    const std::string text = "# mine\n"
                             "FontNormal=DejaVu Sans.font/11\r\n"
                             "FontFixed=Mono.font/huge\n"
                             "\x01\x02\xff garbage\n"
                             "no equals sign here\n"
                             "fontsmall = Tiny.font/6\n"
                             "Screen=Workbench\n" +
                             std::string(5000, 'x') + "\n";
    const MuiSettingsText s = muiParseSettings(text);
    EXPECT_EQ(s.fonts[MuiFontSlot::Normal], (MuiFontSpec{"DejaVu Sans", 11}));
    EXPECT_EQ(s.fonts[MuiFontSlot::Fixed], MuiFontSpec{});
    EXPECT_EQ(s.fonts[MuiFontSlot::Small], (MuiFontSpec{"Tiny", 6})) << "keys in any case, spaces around";
    // This has to be an ASSERT: the checks below index problems 0 to 3 and would read past the end
    // of a shorter list.
    ASSERT_EQ(s.problems.size(), 4u);
    EXPECT_NE(s.problems[0].find("line 3"), std::string::npos) << s.problems[0];
    EXPECT_NE(s.problems[0].find("Mono.font/huge"), std::string::npos) << s.problems[0];
    EXPECT_NE(s.problems[1].find("line 4"), std::string::npos);
    EXPECT_NE(s.problems[2].find("line 5"), std::string::npos);
    EXPECT_NE(s.problems[3].find("line 8"), std::string::npos);

    // Binary junk gives the system's fonts everywhere.
    const MuiSettingsText junk = muiParseSettings(std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    // The junk is built with its length, 16 bytes (8 up to the second line feed, then 4 and 4),
    // because it holds NUL bytes. Made from the bare literal, the string would end after the first
    // 8.
    EXPECT_EQ(junk.fonts, MuiFontTable{});
    EXPECT_FALSE(junk.problems.empty());
}

TEST(SettingsText, SavingReplacesOurLinesInPlaceAndKeepsEveryOtherLine)
{
    // FontFixed stands here twice, the second time in capitals, to show what happens to
    // duplicates. The empty last entry is a blank line that has to survive.
    const std::vector<std::string> lines = {"# mine",   "FontFixed=Old.font/9",   "Screen=Workbench",
                                            "\x01junk", "FONTFIXED=Older.font/8", ""};
    MuiFontTable t;
    t[MuiFontSlot::Fixed] = {"DejaVu Serif", 17};
    t[MuiFontSlot::Small] = {"Small Family", 7};
    const std::string out = muiFormatSettings(lines, t);
    // The first FontFixed line is rewritten where it stood and the second is dropped, so that no
    // older value can win when the file is read again. Keys that had no line are added at the end.
    // Normal was left unset in the table and is written as an empty value.
    EXPECT_EQ(out, "# mine\nFontFixed=DejaVu Serif.font/17\nScreen=Workbench\n\x01junk\n\n"
                   "FontNormal=\nFontSmall=Small Family.font/7\n");
    // This holds only if an empty value such as FontNormal= reads back as the default spec, which
    // stands for the system's font.
    EXPECT_EQ(muiParseSettings(out).fonts, t);
    // A new file says what its lines mean.
    const std::string fresh = muiFormatSettings({}, t);
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the text begins with a comment line.
    EXPECT_EQ(fresh.rfind("# ", 0), 0u) << fresh;
    EXPECT_EQ(muiParseSettings(fresh).fonts, t);
}

// ---- the window ----

std::string readFile(const fs::path &p)
{
    // Binary mode hands over control bytes and line ends as they are on disk. A file that cannot
    // be opened gives an empty string, not an error.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Only visible windows count, so one that was closed but not yet deleted is not found. The tests
// take a null result as proof that the window has closed.
QWidget *configWindow()
{
    QWidget *found = nullptr;
    int count = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("muiConfigWindow") && w->isVisible()) {
            found = w;
            ++count;
        }
    // EXPECT and not ASSERT, because a failed ASSERT returns without a value and so cannot stand
    // in a function that returns a pointer.
    EXPECT_LE(count, 1) << "one settings window per application";
    return found;
}

// Each test starts without a settings file, with the system's fonts, and with an open window of
// three areas, each asking for a different font. The tests change the table and then look at the
// fonts of these areas.
class ConfigWindow : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        file = muiSettingsFile();
        fs::remove(file);
        // The font table belongs to the whole process, so it is reset before the objects are made
        // and again in TearDown. Otherwise one test's fonts would reach the next.
        muiUseFontTable({});
        fixed = MUI_NewObject(MUIC_Area, MUIA_Font, MUIV_Font_Fixed, MUIA_FixHeight, 20);
        tiny = MUI_NewObject(MUIC_Area, MUIA_Font, MUIV_Font_Tiny, MUIA_FixHeight, 20);
        normal = MUI_NewObject(MUIC_Area, MUIA_Font, MUIV_Font_Normal, MUIA_FixHeight, 20);
        // Each object is handed to its parent, from the areas up to the application, so TearDown
        // disposes the application and nothing else.
        win = MUI_NewObject(MUIC_Window, MUIA_Window_Title, "Fonts", MUIA_Window_RootObject,
                            MUI_NewObject(MUIC_Group, MUIA_Group_Child, fixed, MUIA_Group_Child, tiny,
                                          MUIA_Group_Child, normal));
        app =
            MUI_NewObject(MUIC_Application, MUIA_Application_Title, "FontTest", MUIA_Application_Window, win);
        ASSERT_NE(app, nullptr);
        SetAttrs(win, MUIA_Window_Open, TRUE);
        ASSERT_TRUE(xget(win, MUIA_Window_Open));
    }
    void TearDown() override
    {
        // Null when SetUp stopped early or when a test disposed the application itself.
        if (app)
            MUI_DisposeObject(app);
        // No event loop runs here, so widgets waiting for a deferred delete would live on into the
        // next test. A null receiver delivers these events for all objects.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        muiUseFontTable({});
        fs::remove(file);
        fs::remove(file + ".damaged");
    }
    QWidget *openWindow()
    {
        EXPECT_TRUE(DoMethod(app, MUIM_Application_OpenConfigWindow, 0));
        return configWindow();
    }
    // Sets one place of the open window to a font of its own.
    static void choose(QWidget *dlg, const char *place, const char *family, int size)
    {
        // The widgets are found by object name, a prefix plus the place: Fixed gives systemFixed,
        // fontFixed and sizeFixed. Renaming one in the window breaks these tests.
        auto *system = dlg->findChild<QCheckBox *>(QStringLiteral("system") + QLatin1String(place));
        auto *combo = dlg->findChild<QFontComboBox *>(QStringLiteral("font") + QLatin1String(place));
        auto *spin = dlg->findChild<QSpinBox *>(QStringLiteral("size") + QLatin1String(place));
        ASSERT_TRUE(system && combo && spin) << place;
        // The system box has to be cleared first, since it is what holds the font list disabled.
        // The next line checks that link.
        system->setChecked(false);
        EXPECT_TRUE(combo->isEnabled());
        combo->setCurrentFont(QFont(QString::fromLatin1(family)));
        spin->setValue(size);
    }
    static void press(QWidget *dlg, const char *button)
    {
        auto *b = dlg->findChild<QPushButton *>(QLatin1String(button));
        ASSERT_NE(b, nullptr) << button;
        b->click();
        // The click may have closed the window, and its deferred delete runs here. Afterwards a
        // caller may use dlg only if it knows that the window stayed open, so the tests ask for
        // the window again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static QFont fontOf(Object *obj) { return muiWidget(obj)->font(); }

    std::string file;
    Object *app = nullptr, *win = nullptr, *fixed = nullptr, *tiny = nullptr, *normal = nullptr;
};

TEST_F(ConfigWindow, SaveWritesTheFileAndEveryOpenWindowTakesTheNewFixedFont)
{
    const QFont normalBefore = fontOf(normal);
    EXPECT_EQ(fontOf(fixed).family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    fs::create_directories(fs::path(file).parent_path());
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the table is loaded from it.
    std::ofstream(file) << "Screen=Workbench\nFontSmall=Tiny.font/6\n";
    muiLoadFontTable();

    QWidget *dlg = openWindow();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(openWindow(), dlg) << "asked again, the same window comes to the front";
    auto *smallCombo = dlg->findChild<QFontComboBox *>(QStringLiteral("fontSmall"));
    ASSERT_NE(smallCombo, nullptr);
    EXPECT_FALSE(dlg->findChild<QCheckBox *>(QStringLiteral("systemSmall"))->isChecked())
        << "the window shows the table in force";
    EXPECT_EQ(dlg->findChild<QSpinBox *>(QStringLiteral("sizeSmall"))->value(), 6);

    choose(dlg, "Fixed", "DejaVu Serif", 17);
    press(dlg, "save");
    EXPECT_EQ(configWindow(), nullptr) << "Save closes the window";

    const std::string text = readFile(file);
    EXPECT_NE(text.find("FontFixed=DejaVu Serif.font/17\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Screen=Workbench\n"), std::string::npos) << "other settings stay: " << text;
    EXPECT_NE(text.find("FontSmall=Tiny.font/6\n"), std::string::npos) << text;
    // The check looks through the whole directory for the name of a half-written copy, since such
    // a leftover would not show in the settings file itself.
    for (const auto &e : fs::directory_iterator(fs::path(file).parent_path()))
        EXPECT_EQ(e.path().filename().string().find(".settings.cfg."), std::string::npos)
            << "no temporary file is left: " << e.path();

    EXPECT_EQ(fontOf(fixed).family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(fontOf(fixed).pointSize(), 17);
    EXPECT_EQ(fontOf(normal), normalBefore) << "only the fixed font changed";
    // A window opened later draws with the table too.
    Object *later = MUI_NewObject(MUIC_Area, MUIA_Font, MUIV_Font_Fixed);
    // This area is in no window, so its font cannot be inherited from a parent and must come from
    // the table. For the same reason it is disposed by hand.
    EXPECT_EQ(fontOf(later).family(), QStringLiteral("DejaVu Serif"));
    MUI_DisposeObject(later);
}

TEST_F(ConfigWindow, UseChangesTheFontsForThisRunOnlyAndCancelChangesNothing)
{
    QWidget *dlg = openWindow();
    ASSERT_NE(dlg, nullptr);
    choose(dlg, "Small", "DejaVu Serif", 7);
    press(dlg, "cancel");
    EXPECT_EQ(configWindow(), nullptr);
    // What was chosen lives only in the window's widgets until Use or Save, so after Cancel the
    // table is still the one that SetUp put in.
    EXPECT_EQ(muiFontTable(), MuiFontTable{});

    dlg = openWindow();
    ASSERT_NE(dlg, nullptr);
    choose(dlg, "Small", "DejaVu Serif", 7);
    choose(dlg, "Normal", "DejaVu Sans Mono", 13);
    press(dlg, "use");
    EXPECT_FALSE(fs::exists(file)) << "Use writes nothing";
    EXPECT_EQ(fontOf(tiny).family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(fontOf(tiny).pointSize(), 7);
    EXPECT_EQ(fontOf(normal).family(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(QApplication::font().family(), QStringLiteral("DejaVu Sans Mono"))
        << "what inherits its font follows the normal one";

    // Back to the system's own.
    dlg = openWindow();
    ASSERT_NE(dlg, nullptr);
    // Only the boxes are ticked, the family and size set earlier are left alone. The table must
    // still equal an empty one below, so a ticked box has to override what the other two widgets
    // hold.
    dlg->findChild<QCheckBox *>(QStringLiteral("systemNormal"))->setChecked(true);
    dlg->findChild<QCheckBox *>(QStringLiteral("systemSmall"))->setChecked(true);
    press(dlg, "use");
    EXPECT_EQ(muiFontTable(), MuiFontTable{});
    EXPECT_NE(fontOf(normal).family(), QStringLiteral("DejaVu Sans Mono"));
}

TEST_F(ConfigWindow, ADamagedFileGivesTheSystemFontsWithAMessageAndLosesNothingOnSave)
{
    fs::create_directories(fs::path(file).parent_path());
    const std::string damaged = "Screen=Workbench\nFontFixed=DejaVu Serif.font/banana\n\x01\x02\x03\n";
    std::ofstream(file, std::ios::binary) << damaged;
    ::testing::internal::CaptureStderr();
    muiLoadFontTable();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(file), std::string::npos) << err;
    EXPECT_NE(err.find("line 2"), std::string::npos) << err;
    EXPECT_NE(err.find("line 3"), std::string::npos) << err;
    EXPECT_EQ(muiFontTable(), MuiFontTable{});
    EXPECT_EQ(fontOf(fixed).family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());

    MuiFontTable t;
    t[MuiFontSlot::Fixed] = {"DejaVu Serif", 12};
    // The table holds nothing but fonts, so the Screen line checked below can come only from the
    // file on disk, which saving has to read again. A result of 0 means success.
    ASSERT_EQ(muiSaveFontTable(t), 0);
    const std::string text = readFile(file);
    EXPECT_NE(text.find("Screen=Workbench\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\x01\x02\x03\n"), std::string::npos) << "a line we cannot read is not ours to drop";
    EXPECT_EQ(text.find("banana"), std::string::npos) << text;

    // A file far too large to be settings is set aside, not rewritten.
    std::ofstream(file, std::ios::binary) << std::string(300 * 1024, 'z');
    ::testing::internal::CaptureStderr();
    muiLoadFontTable();
    EXPECT_NE(::testing::internal::GetCapturedStderr().find(file), std::string::npos);
    EXPECT_EQ(muiFontTable(), MuiFontTable{});
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(muiSaveFontTable(t), 0);
    ::testing::internal::GetCapturedStderr();
    // The full 307200 bytes prove that the old file was moved whole and not cut to the size that
    // the reader accepts.
    EXPECT_EQ(fs::file_size(file + ".damaged"), 300u * 1024);
    EXPECT_EQ(muiParseSettings(readFile(file)).fonts, t);
}

TEST_F(ConfigWindow, FilesThatAreNotSettingsAreSetAsideWithoutLosingAnEarlierOne)
{
    // Too large, a FIFO that a writer keeps open (a reader would wait for ever), a link to a
    // device that never ends: none is read, each is kept beside the others.
    fs::create_directories(fs::path(file).parent_path());
    int writer = -1;
    // The order matters: the files set aside are told apart by number at the end, so the large
    // file must come first, the FIFO second and the link third.
    const std::function<void()> makers[] = {
        [&] { std::ofstream(file, std::ios::binary) << std::string(300 * 1024, 'z'); },
        [&] {
            ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
            // Opened for writing alone and without blocking, a FIFO that has no reader would be
            // refused. Opened for both on Linux it succeeds, and while the descriptor is open a
            // reader gets no end of file.
            writer = ::open(file.c_str(), O_RDWR | O_NONBLOCK);
        },
        [&] { ASSERT_EQ(::symlink("/dev/zero", file.c_str()), 0); },
    };
    MuiFontTable t;
    t[MuiFontSlot::Fixed] = {"DejaVu Serif", 12};
    for (const auto &make : makers) {
        // Clears away the good settings that the round before saved. Both mkfifo and symlink fail
        // when the name is already taken.
        fs::remove(file);
        make();
        ::testing::internal::CaptureStderr();
        muiLoadFontTable();
        EXPECT_NE(::testing::internal::GetCapturedStderr().find(file), std::string::npos);
        EXPECT_EQ(muiFontTable(), MuiFontTable{});
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(muiSaveFontTable(t), 0);
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(muiParseSettings(readFile(file)).fonts, t);
    }
    EXPECT_EQ(fs::file_size(file + ".damaged"), 300u * 1024);
    EXPECT_TRUE(fs::is_fifo(file + ".damaged.1"));
    EXPECT_TRUE(fs::is_symlink(file + ".damaged.2"));
    // TearDown removes only the name without a number. Left behind, these two would take the names
    // that the next run expects to be free.
    fs::remove(file + ".damaged.1");
    fs::remove(file + ".damaged.2");
    ::close(writer);
}

TEST_F(ConfigWindow, AFailedSaveKeepsTheWindowOpenAndSaysSo)
{
    // ENVARC:MUI is a file here, so nothing can be written below it (whoever we are).
    const std::string envarc = fs::path(file).parent_path().parent_path().string() + "-blocked";
    fs::create_directories(envarc);
    std::ofstream(envarc + "/MUI") << "not a drawer";
    // A copy, because the setenv below may invalidate the pointer that getenv returned. The
    // variable has to be set before the test starts, as a string cannot be made from null.
    const std::string saved = std::getenv("QUILLAX_ENVARC");
    setenv("QUILLAX_ENVARC", envarc.c_str(), 1);

    QWidget *dlg = openWindow();
    ASSERT_NE(dlg, nullptr);
    choose(dlg, "Fixed", "DejaVu Serif", 15);
    ::testing::internal::CaptureStderr();
    press(dlg, "save");
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Put back before the checks below, since a failed ASSERT leaves the test at once and later
    // tests would then look for their settings in the blocked place.
    setenv("QUILLAX_ENVARC", saved.c_str(), 1);
    fs::remove_all(envarc);

    EXPECT_EQ(configWindow(), dlg) << "the window stays for another try";
    auto *status = dlg->findChild<QLabel *>(QStringLiteral("status"));
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->isVisible());
    EXPECT_TRUE(status->text().contains(QStringLiteral("could not be saved")))
        << status->text().toStdString();
    EXPECT_NE(err.find("not saved"), std::string::npos) << err;
    EXPECT_EQ(fontOf(fixed).pointSize(), 15) << "the fonts are in use all the same";
}

TEST_F(ConfigWindow, TheWindowGoesWithItsApplication)
{
    // A QPointer turns null when its widget is deleted, so the end of the window can be seen
    // without touching freed memory.
    QPointer<QWidget> dlg = openWindow();
    ASSERT_FALSE(dlg.isNull());
    MUI_DisposeObject(app);
    // Keeps TearDown from disposing the application a second time.
    app = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dlg.isNull());
}

} // namespace
