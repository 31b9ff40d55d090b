// The export and wrap-column requesters inside a real application: what they hand the main
// window, what a page exported through them holds on disk, and how each opening starts.
#include "core/app.h"
#include "core/encodings.h"
#include "core/quillax.h"
#include "intuition/responder.h"
#include "mui/application.h"
#include "mui/area.h"
#include "mui/gadgets.h"
#include "mui/group.h"
#include "mui/mui_test_support.h"
#include "mui/window.h"
#include "prefs/about.h"
#include "prefs/requesterFormat.h"
#include "prefs/wrapCustom.h"
#include "support/filebytes.h"
#include "support/inputloop.h"
#include "support/objecttree.h"
#include "support/process.h"
#include "support/program_main.h"
#include "support/recording_responder.h"
#include "workspace/ed.h"
#include "workspace/mgroup.h"

#include "workspace/win.h"
#include <QWidget>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPalette>
#include <QWidget>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

template <class Pred> Object *find(Object *window, Pred pred)
{
    for (Object *o : objectsOf(window))
        if (pred(o))
            return o;
    return nullptr;
}

class ExportAndWrapWindows : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(openStuff(), 0); }
    static void TearDownTestSuite() { closeStuff(); }

    void SetUp() override
    {
        answers = std::make_shared<PathsResponder>();
        setResponder(answers);
        app = NewObject(appClass->mcc_Class, nullptr, MUIA_App_LocalMCC, FALSE);
        ASSERT_NE(app, nullptr);
        win = windowOfClass(app, winClass->mcc_Class);
        exportWin = windowOfClass(app, requesterFormatClass->mcc_Class);
        wrapWin = windowOfClass(app, wrapCustomClass->mcc_Class);
        // Built behind the shown main window, from the input loop.
        runInputUntil(
            app, [&] { return (aboutWin = windowOfClass(app, aboutClass->mcc_Class)) != nullptr; },
            std::chrono::seconds(10));
        ASSERT_NE(win, nullptr);
        ASSERT_NE(exportWin, nullptr);
        ASSERT_NE(wrapWin, nullptr);
    }
    void TearDown() override
    {
        if (app)
            MUI_DisposeObject(app);
        setResponder(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    Object *workspace() { return reinterpret_cast<Object *>(xget(win, MUIA_Window_RootObject)); }
    std::vector<Object *> radios()
    {
        std::vector<Object *> out;
        for (Object *o : objectsOf(exportWin))
            if (OCLASS(o) == RadioClass())
                out.push_back(o);
        return out;
    }
    Object *columnString()
    {
        return find(wrapWin,
                    [](Object *o) { return qobject_cast<QLineEdit *>(muiAreaContent(o)) != nullptr; });
    }
    bool isOpen(Object *w) { return xget(w, MUIA_Window_Open) != 0; }

    std::shared_ptr<PathsResponder> answers;
    Object *app = nullptr, *win = nullptr, *exportWin = nullptr, *wrapWin = nullptr, *aboutWin = nullptr;
};

// A UTF-16 page exported as UTF-8 with CR+LF holds what iconv makes of the original, line ends
// aside; the page then carries the new name, encoding and line ends. The next opening shows the
// defaults again, and Cancel exports nothing.
TEST_F(ExportAndWrapWindows, ExportWritesTheChosenFormatAndTheNextOpeningStartsFromTheDefaults)
{
    const fs::path dir = testSandbox() / "export";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path original = dir / "utf16.txt", exported = dir / "out.txt";
    const std::u16string text = u"Gr\u00fc\u00dfe aus K\u00f6ln\nna\u00efve caf\u00e9 \u00e0 \u00a3 5\nend\n";
    {
        std::ofstream out(original, std::ios::binary);
        out.put('\xff').put('\xfe');
        for (char16_t c : text)
            out.put(static_cast<char>(c & 0xff)).put(static_cast<char>(c >> 8));
    }
    const ChildResult iconv =
        runChild("/usr/bin/env", {"iconv", "-f", "UTF-16", "-t", "UTF-8", original.string()}, {});
    ASSERT_EQ(iconv.exitCode, 0) << iconv.err;
    std::string expected;
    for (char c : iconv.out)
        expected += c == '\n' ? std::string("\r\n") : std::string(1, c);

    STRPTR files[] = {const_cast<STRPTR>(original.c_str()), nullptr};
    DoMethod(win, MUIM_Win_OpenFiles, files, FALSE);
    ASSERT_EQ(xget(workspace(), MUIA_MGroup_Encoding), static_cast<IPTR>(ENC_UTF16LE));

    set(win, MUIA_Win_Export, TRUE);
    ASSERT_TRUE(isOpen(exportWin));
    const std::vector<Object *> r = radios();
    ASSERT_EQ(r.size(), 2u);
    set(r[0], MUIA_Radio_Active, 1); // UTF-8
    set(r[1], MUIA_Radio_Active, 2); // CR+LF
    answers->paths.push_back(exported.string());
    press(findText(exportWin, "Export"));
    EXPECT_FALSE(isOpen(exportWin));
    EXPECT_EQ(readBytes(exported), expected);
    EXPECT_EQ(xget(workspace(), MUIA_MGroup_Encoding), static_cast<IPTR>(ENC_UTF8));
    EXPECT_EQ(xget(workspace(), MUIA_MGroup_EOL), static_cast<IPTR>(EOL_CRLF));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(xget(workspace(), MUIA_MGroup_Title))),
              exported.string());

    // Opened again: Ext.ASCII and LF, whatever was chosen last.
    set(win, MUIA_Win_Export, TRUE);
    ASSERT_TRUE(isOpen(exportWin));
    EXPECT_EQ(xget(r[0], MUIA_Radio_Active), 0u);
    EXPECT_EQ(xget(r[1], MUIA_Radio_Active), 0u);
    EXPECT_EQ(xget(exportWin, MUIA_requesterFormat_Encoding), static_cast<IPTR>(ENC_ASCII_EXT));
    EXPECT_EQ(xget(exportWin, MUIA_requesterFormat_EOL), static_cast<IPTR>(EOL_LF));
    const std::size_t askedBefore = answers->asked.size();
    press(findText(exportWin, "Cancel"));
    EXPECT_FALSE(isOpen(exportWin));
    EXPECT_EQ(answers->asked.size(), askedBefore) << "Cancel asked for a file";
    EXPECT_EQ(xget(workspace(), MUIA_MGroup_Encoding), static_cast<IPTR>(ENC_UTF8));
}

// The choices of the radios, each with what Export hands over.
TEST_F(ExportAndWrapWindows, EachRadioEntryChoosesItsKind)
{
    struct Case {
        LONG encodingEntry, eolEntry;
        IPTR encoding, eol;
    };
    const Case cases[] = {
        {0, 0, ENC_ASCII_EXT, EOL_LF}, {1, 1, ENC_UTF8, EOL_CR}, {2, 2, ENC_UTF8_BOM, EOL_CRLF}};
    set(win, MUIA_Win_Export, TRUE);
    const std::vector<Object *> r = radios();
    ASSERT_EQ(r.size(), 2u);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.encodingEntry);
        // Through another entry first: the radio notifies only changes.
        set(r[0], MUIA_Radio_Active, (c.encodingEntry + 1) % 3);
        set(r[1], MUIA_Radio_Active, (c.eolEntry + 1) % 3);
        set(r[0], MUIA_Radio_Active, c.encodingEntry);
        set(r[1], MUIA_Radio_Active, c.eolEntry);
        EXPECT_EQ(xget(exportWin, MUIA_requesterFormat_Encoding), c.encoding);
        EXPECT_EQ(xget(exportWin, MUIA_requesterFormat_EOL), c.eol);
    }
}

// The column string: 0 or nothing keeps Wrap off and never reaches the main window, which
// sleeps while the window is open; a good column closes the window and wakes it. Every opening
// starts empty.
TEST_F(ExportAndWrapWindows, WrapColumnIsTakenOnlyWhenItIsAColumn)
{
    Object *wrap = findText(wrapWin, "Wrap");
    Object *str = columnString();
    ASSERT_NE(wrap, nullptr);
    ASSERT_NE(str, nullptr);
    std::vector<IPTR> columns;
    muitest::Action onColumn{[&](IPTR v) { columns.push_back(v); }};
    muitest::notifyHook(wrapWin, MUIA_wrapCustom_Column, MUIV_EveryTime, onColumn);
    const auto field = [&] { return muiAreaContent(str)->palette().color(QPalette::Base); };

    set(win, MUIA_Win_WrapCustom, TRUE);
    ASSERT_TRUE(isOpen(wrapWin));
    EXPECT_TRUE(xget(win, MUIA_Window_Sleep));
    EXPECT_TRUE(xget(wrap, MUIA_Disabled));
    const QColor plain = field();

    set(str, MUIA_String_Contents, "0");
    EXPECT_TRUE(xget(wrap, MUIA_Disabled));
    EXPECT_EQ(field(), QColor(0xee, 0x55, 0x55));
    set(str, MUIA_String_Acknowledge, "0"); // Return
    EXPECT_TRUE(isOpen(wrapWin));
    set(str, MUIA_String_Contents, "");
    EXPECT_TRUE(xget(wrap, MUIA_Disabled));
    EXPECT_TRUE(columns.empty());

    set(str, MUIA_String_Contents, "40");
    EXPECT_FALSE(xget(wrap, MUIA_Disabled));
    EXPECT_EQ(field(), QColor(0x55, 0xee, 0x88));
    press(wrap);
    EXPECT_FALSE(isOpen(wrapWin));
    EXPECT_FALSE(xget(win, MUIA_Window_Sleep));
    EXPECT_EQ(columns, std::vector<IPTR>{39});

    set(win, MUIA_Win_WrapCustom, TRUE);
    ASSERT_TRUE(isOpen(wrapWin));
    EXPECT_STREQ(reinterpret_cast<const char *>(xget(str, MUIA_String_Contents)), "");
    EXPECT_TRUE(xget(wrap, MUIA_Disabled));
    EXPECT_EQ(field(), plain);
    set(wrapWin, MUIA_Window_CloseRequest, TRUE);
    EXPECT_FALSE(isOpen(wrapWin));
    EXPECT_FALSE(xget(win, MUIA_Window_Sleep));
    EXPECT_EQ(columns.size(), 1u);
}

// The main window's sleep reaches the export and About windows with the others; the wrap
// window stays awake, since its own opening is what puts the main window to sleep.
TEST_F(ExportAndWrapWindows, SleepReachesTheNewWindowsButTheWrapWindow)
{
    ASSERT_NE(aboutWin, nullptr);
    for (const BOOL sleep : {TRUE, FALSE}) {
        SCOPED_TRACE(sleep);
        set(win, MUIA_Window_Sleep, sleep);
        EXPECT_EQ(xget(exportWin, MUIA_Window_Sleep) != 0, sleep != 0);
        EXPECT_EQ(xget(aboutWin, MUIA_Window_Sleep) != 0, sleep != 0);
        EXPECT_FALSE(xget(wrapWin, MUIA_Window_Sleep));
    }
}

// Sleeps nest: a window put to sleep twice stays greyed until the second wake.
TEST_F(ExportAndWrapWindows, NestedSleepsKeepTheWindowsGreyedUntilTheLastWake)
{
    for (Object *w : {exportWin, aboutWin}) {
        Object *button = findText(w, "Cancel") ? findText(w, "Cancel") : findText(w, "Ok");
        ASSERT_NE(button, nullptr);
        const auto greyed = [&] { return xget(button, MUIA_Disabled) || !muiWidget(button)->isEnabled(); };
        EXPECT_FALSE(greyed());
        set(w, MUIA_Window_Sleep, TRUE);
        set(w, MUIA_Window_Sleep, TRUE);
        EXPECT_TRUE(greyed());
        set(w, MUIA_Window_Sleep, FALSE);
        EXPECT_TRUE(greyed()) << "still asleep once";
        set(w, MUIA_Window_Sleep, FALSE);
        EXPECT_FALSE(greyed());
    }
}

} // namespace
