// The start-up checks of libraries and class libraries, in process, against a platform
// made for each case.
#include "core/quillax.h"

#include "exec/exec.h"
#include "graphics/graphics.h"
#include "intuition/responder.h"
#include "mui/muimaster.h"
#include "system/system.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Stands in for the user: each question is answered at once with its own default button and kept
// in asked, so a test can read the title, text and buttons afterwards. The ShowDialog argument is
// left unused, so no dialog is opened through it.
struct Recorder : Responder {
    std::vector<ResponderQuestion> asked;
    ResponderAnswer respond(const ResponderQuestion &q, const ShowDialog &) override
    {
        asked.push_back(q);
        return ResponderAnswer{q.defaultButton, {}, false};
    }
};

// The library list, the responder, the chosen system and MCCNotInstalled are shared by the whole
// process, so they are set around each test to keep one from affecting the next.
class StartupChecks : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ResetLibraries();
        recorder = std::make_shared<Recorder>();
        // The fixture keeps its own shared pointer to the same object, which is how the tests
        // reach the recorded questions.
        setResponder(recorder);
        MCCNotInstalled = 0;
    }
    void TearDown() override
    {
        setResponder(nullptr);
        // The openMCC test never picks a system itself and lists its drawer copies under Libs/MOS,
        // so it relies on MOS being the one left in force.
        setSystem(System::MOS);
        ResetLibraries();
    }
    std::shared_ptr<Recorder> recorder;
};

struct Entry {
    const char *where; // a name, or a path for a copy
    UWORD version, revision;
};

// An entry with a colon in it becomes a copy on a path, the others become installed libraries. For
// "PROGDIR:Libs/MOS/uni.library" the last separator is the slash before the file name, so the copy
// is registered as "uni.library".
void install(const std::vector<Entry> &entries)
{
    for (const Entry &e : entries) {
        std::string w = e.where;
        if (w.find(':') != std::string::npos)
            AddLibraryCopy(e.where, w.substr(w.find_last_of(":/") + 1).c_str(), e.version, e.revision);
        else
            AddLibraryEntry(e.where, e.version, e.revision);
    }
}

} // namespace

TEST_F(StartupChecks, OpenLibTakesTheFallbackCopyOnlyWhenTheInstalledOneIsTooOld)
{
    // Each row is tried against a request for 5.14. With 5.13 installed, a 5.14 copy in Libs/MOS
    // is taken on MOS, but the same copy in Libs/OS4 is not, because the drawer has to match the
    // running system.
    struct Case {
        System system;
        std::vector<Entry> platform;
        bool opened;
        UWORD revision; // of the library taken
    } cases[] = {
        {System::MOS, {{"uni.library", 5, 14}}, true, 14},
        {System::MOS, {{"uni.library", 6, 0}}, true, 0}, // a newer version, whatever its revision
        {System::MOS, {{"uni.library", 5, 13}, {"PROGDIR:Libs/MOS/uni.library", 5, 14}}, true, 14},
        {System::MOS, {{"uni.library", 5, 13}, {"PROGDIR:Libs/MOS/uni.library", 5, 13}}, false, 0},
        {System::MOS, {{"uni.library", 5, 13}, {"PROGDIR:Libs/OS4/uni.library", 5, 14}}, false, 0},
        {System::OS4, {{"uni.library", 5, 13}, {"PROGDIR:Libs/OS4/uni.library", 5, 20}}, true, 20},
        {System::AROS, {{"PROGDIR:Libs/AROS/uni.library", 5, 14}}, true, 14},
        {System::MOS, {}, false, 0},
    };
    for (const Case &c : cases) {
        ResetLibraries();
        setSystem(c.system);
        install(c.platform);
        // Starts as a non-null dummy so that the null check after a failed open proves openLib
        // cleared the pointer itself.
        Library *base = reinterpret_cast<Library *>(1);
        EXPECT_EQ(openLib(&base, "uni.library", 5, 14), c.opened ? TRUE : FALSE);
        if (c.opened) {
            ASSERT_NE(base, nullptr);
            EXPECT_EQ(base->lib_Revision, c.revision);
            EXPECT_EQ(OpenInterfaceCount(), c.system == System::OS4 ? 1u : 0u);
        } else {
            EXPECT_EQ(base, nullptr);
        }
        // Runs for refused rows too, with a null base; both counts must be back at zero either
        // way.
        closeLib(base, "uni.library");
        EXPECT_EQ(OpenLibraryCount(), 0u);
        EXPECT_EQ(OpenInterfaceCount(), 0u);
    }
}

TEST_F(StartupChecks, OpenMccAcceptsNewEnoughClassesFromTheSystemOrTheDrawer)
{
    struct Case {
        std::vector<Entry> platform;
        bool accepted;
        // Expected MCCNotInstalled: 1 when the class came from the program's drawer, 0 when the
        // system's own was accepted or none was good enough.
        WORD local;
    } cases[] = {
        {{{"TheBar.mcc", 27, 0}}, true, 0},
        {{{"TheBar.mcc", 26, 5}}, true, 0},
        {{{"TheBar.mcc", 26, 4}, {"PROGDIR:Libs/MOS/mui/TheBar.mcc", 27, 0}}, true, 1},
        {{{"PROGDIR:Libs/MOS/mui/TheBar.mcc", 26, 5}}, true, 1},
        {{{"TheBar.mcc", 26, 4}}, false, 0},
        {{}, false, 0},
    };
    for (const Case &c : cases) {
        ResetLibraries();
        install(c.platform);
        recorder->asked.clear();
        // SetUp runs once per test, not per row, so a 1 from an earlier row would otherwise carry
        // over.
        MCCNotInstalled = 0;
        ASSERT_TRUE(muiOpen());
        Library *base = nullptr;
        EXPECT_EQ(openMCC("TheBar.mcc", 26, 5, &base), c.accepted ? TRUE : FALSE);
        EXPECT_EQ(MCCNotInstalled, c.local);
        // A base is handed back only for a drawer copy, so a TRUE result with a null base is
        // normal for a class the system provides.
        EXPECT_EQ(base != nullptr, c.local == 1);
        if (c.accepted) {
            EXPECT_TRUE(recorder->asked.empty());
        } else {
            ASSERT_EQ(recorder->asked.size(), 1u);
            EXPECT_EQ(recorder->asked[0].title, "Quillax Error");
            EXPECT_EQ(recorder->asked[0].text,
                      "Cannot open TheBar.mcc of version 26.5 or better.\nPlease upgrade your system...");
        }
        closeMCC(base, "TheBar.mcc");
        EXPECT_EQ(FindLibrary("TheBar.mcc"), nullptr) << "closing asks the class to leave memory";
        muiClose();
        EXPECT_EQ(OpenLibraryCount(), 0u);
    }
}

TEST_F(StartupChecks, RequesterShowsBuiltInTextsWhenLibrariesAreMissing)
{
    // The two flags decide which bases look open. Rows with MUI expect the button as "*_Ok", the
    // one without it expects plain "Ok".
    struct Case {
        bool locale, mui;
        LONG number;
        std::string text;
        std::vector<std::string> buttons;
    } cases[] = {
        {false,
         true,
         27,
         "Cannot open muimaster.library\nof version 19 or better.\nPlease install MUI :-)",
         {"*_Ok"}},
        {false, true, 21, "Cannot open utility.library\nof version 40 or better.", {"*_Ok"}},
        {false, true, 32, "Cannot open locale.library\nof version 39 or better.", {"*_Ok"}},
        {true, true, 55, "Cannot create Quillax directories.", {"*_Ok"}},
        {true, false, 32, "Cannot open uni.library 5.14+,\nplease install it :-)", {"Ok"}},
    };
    // Only its address matters here: it makes a base pointer non-null, so that library counts as
    // open.
    Library dummy;
    for (const Case &c : cases) {
        recorder->asked.clear();
        LocaleBase = c.locale ? &dummy : nullptr;
        MUIMasterBase = c.mui ? &dummy : nullptr;
        IntuitionBase = &dummy;
        if (c.mui) {
            ASSERT_TRUE(muiOpen());
        }
        requester(c.number);
        if (c.mui)
            muiClose();
        // Stops the test before asked[0] is read if nothing was recorded, and prints the message
        // number to identify the row.
        ASSERT_EQ(recorder->asked.size(), 1u) << c.number;
        EXPECT_EQ(recorder->asked[0].title, "Quillax Error");
        EXPECT_EQ(recorder->asked[0].text, c.text);
        EXPECT_EQ(recorder->asked[0].buttons, c.buttons);
    }
    // The bases point at a local object, so they are cleared before it goes out of scope.
    LocaleBase = MUIMasterBase = IntuitionBase = nullptr;
}

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Must come before QApplication, which picks its platform plugin when constructed. The final 0
    // keeps a value already set in the environment, so a developer can still choose another
    // platform.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
