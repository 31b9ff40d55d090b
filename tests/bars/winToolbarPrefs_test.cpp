// The tool-bar settings window: its palette always shows the edited layout, loads that fail
// change nothing, the palette takes back only the bar's buttons, and Save, Use and Cancel.
#include "../mui/mui_test_support.h"
#include "bars/subTheButtonDropable.h"
#include "bars/subVirtGrpDD.h"
#include "bars/toolbarIDs.h"
#include "bars/winToolbarPrefs.h"
#include "core/loc.h"
#include "core/prefsFile.h"
#include "core/quillax.h"
#include "intuition/responder.h"
#include "mcc/thebar.h"
#include "mui/application.h"
#include "mui/area.h"
#include "mui/group.h"
#include "mui/text.h"
#include "mui/window.h"
#include "support/program_main.h"
#include "support/recording_responder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

namespace fs = std::filesystem;

namespace
{

using IDs = std::vector<LONG>;
const IDs defaultIDs{4, 5, 9, 510, 21, 22, 23, 511, 28, 512, 25, 26, 513, 34, 41};

ToolbarIDList listOf(const IDs &ids)
{
    ToolbarIDList l;
    clearToolbarIDs(&l);
    std::copy(ids.begin(), ids.end(), l.id);
    return l;
}

class ToolbarPrefsTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(openStuff(), 0); }
    static void TearDownTestSuite() { closeStuff(); }
    void SetUp() override
    {
        for (const char *f : {"progdir/quillaxTB.prefs", "env/quillaxTB.prefs", "envarc/quillaxTB.prefs"})
            fs::remove(testSandbox() / f);
        previous = setResponder(responder);
        app = MUI_NewObject(MUIC_Application, MUIA_Application_Title, "tbprefs");
        ASSERT_NE(app, nullptr);
        win = NewObject(winToolbarPrefsClass->mcc_Class, nullptr, TAG_DONE, 0);
        ASSERT_NE(win, nullptr);
        DoMethod(app, OM_ADDMEMBER, win);
    }
    void TearDown() override
    {
        MUI_DisposeObject(app);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        setResponder(previous);
    }
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            ULONG sigs = 0;
            DoMethod(app, MUIM_Application_NewInput, &sigs);
        }
    }
    // The palette's buttons by ID.
    void collect(Object *o, std::vector<Object *> &out)
    {
        if (IsInstanceOf(o, TheButtonClass()))
            out.push_back(o);
        for (Object *m : muiMembers(o))
            collect(m, out);
    }
    // The window's text button with the label (its key's underscore left out).
    Object *textButton(std::string label, Object *o = nullptr)
    {
        if (!o) {
            label.erase(std::remove(label.begin(), label.end(), '_'), label.end());
            o = reinterpret_cast<Object *>(xget(win, MUIA_Window_RootObject));
        }
        if (IsInstanceOf(o, TextClass()))
            if (auto *t = reinterpret_cast<const char *>(xget(o, MUIA_Text_Contents)); t && label == t)
                return o;
        for (Object *m : muiMembers(o))
            if (Object *hit = textButton(label, m))
                return hit;
        return nullptr;
    }
    std::vector<Object *> paletteButtons()
    {
        std::vector<Object *> out;
        collect(reinterpret_cast<Object *>(xget(win, MUIA_Window_RootObject)), out);
        return out;
    }
    std::set<LONG> disabledInPalette()
    {
        std::set<LONG> out;
        for (Object *b : paletteButtons())
            if (xget(b, MUIA_Disabled))
                out.insert(static_cast<LONG>(xget(b, MUIA_TheButton_ID)));
        return out;
    }
    Object *palette()
    {
        std::vector<Object *> buttons = paletteButtons();
        Object *o = buttons.front();
        while (o && !IsInstanceOf(o, subVirtGrpDDClass->mcc_Class))
            o = reinterpret_cast<Object *>(xget(o, MUIA_Parent));
        return o;
    }
    // The layout of the records the window publishes.
    IDs published()
    {
        ToolbarIDList l;
        toolbarIDsOfRecords(
            reinterpret_cast<const ToolbarButtonRecord *>(xget(win, MUIA_winToolbarPrefs_Buttons)), &l);
        return IDs(l.id, l.id + toolbarEntryCount(l));
    }
    static void write(const fs::path &p, const std::string &bytes)
    {
        std::ofstream(p, std::ios::binary) << bytes;
    }
    static IDs layoutIn(const fs::path &p)
    {
        ToolbarIDList l;
        if (!loadToolbarLayout(p.c_str(), &l))
            return {};
        return IDs(l.id, l.id + toolbarEntryCount(l));
    }

    std::shared_ptr<RecordingResponder> responder = std::make_shared<RecordingResponder>();
    std::shared_ptr<Responder> previous;
    Object *app = nullptr;
    Object *win = nullptr;
};

// A button is ghosted in the palette exactly when it is on the bar, whatever changed the list:
// the start, a list from the bar without buttons (Remove all buttons), sleep and waking.
TEST_F(ToolbarPrefsTest, ThePaletteAlwaysShowsTheEditedLayout)
{
    EXPECT_FALSE(DoMethod(win, MUIM_winToolbarPrefs_Sync, nullptr)) << "no file anywhere";
    SetAttrs(win, MUIA_Window_Open, TRUE);
    settle();
    EXPECT_EQ(paletteButtons().size(), 46u);
    EXPECT_EQ(disabledInPalette(), (std::set<LONG>{4, 5, 9, 21, 22, 23, 25, 26, 28, 34, 41}));

    const ToolbarIDList noButtons = listOf({510, 511, 900});
    SetAttrs(win, MUIA_winToolbarPrefs_IDs, &noButtons);
    EXPECT_EQ(disabledInPalette(), std::set<LONG>{});
    const ToolbarIDList print = listOf({13, 510});
    SetAttrs(win, MUIA_winToolbarPrefs_IDs, &print);
    SetAttrs(win, MUIA_Window_Sleep, TRUE);
    SetAttrs(win, MUIA_Window_Sleep, FALSE);
    EXPECT_EQ(disabledInPalette(), std::set<LONG>{13}) << "after waking";
    // The bar reports an ID it no longer holds: nothing is published for it.
    EXPECT_FALSE(DoMethod(win, MUIM_winToolbarPrefs_AskToUpdateAddBars, 34));
    EXPECT_TRUE(DoMethod(win, MUIM_winToolbarPrefs_AskToUpdateAddBars, 13));
    EXPECT_EQ(xget(win, MUIA_winToolbarPrefs_RemoveID), 13u);
}

// A file the user opens that holds no usable layout is refused with a message, and nothing
// changes; a sound one is taken.
TEST_F(ToolbarPrefsTest, AFailedExplicitLoadSaysSoAndChangesNothing)
{
    DoMethod(win, MUIM_winToolbarPrefs_Sync, nullptr);
    const ToolbarIDList edited = listOf({13, 510, 20});
    SetAttrs(win, MUIA_winToolbarPrefs_IDs, &edited);
    DoMethod(win, MUIM_winToolbarPrefs_Sync, nullptr); // the edited layout published
    SetAttrs(win, MUIA_winToolbarPrefs_IDs, &edited);
    const std::string header("FORM\0\0\0\x12PREFPRHD\0\0\0\x06\x01\0\0\0\0\0", 26);
    struct Case {
        const char *name;
        std::string bytes;
    };
    const Case cases[] = {
        {"not a settings file", "junk"},
        {"no TBID chunk", header},
        {"a button twice",
         [] {
             std::vector<UBYTE> b;
             const ToolbarIDList twice = listOf({4, 4});
             saveToolbarPrefsBytes(&twice, b);
             return std::string(b.begin(), b.end());
         }()},
    };
    const fs::path file = testSandbox() / "chosen.prefs";
    const IDs before = published();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write(file, c.bytes);
        responder->asked.clear();
        EXPECT_FALSE(DoMethod(win, MUIM_winToolbarPrefs_Sync, file.c_str()));
        ASSERT_EQ(responder->asked.size(), 1u);
        EXPECT_NE(responder->asked[0].text.find("incompatible preferences file"), std::string::npos)
            << responder->asked[0].text;
        EXPECT_EQ(published(), before);
    }
    const ToolbarIDList good = listOf({18, 511});
    ASSERT_TRUE(saveToolbarPrefs(&good, file.c_str()));
    EXPECT_TRUE(DoMethod(win, MUIM_winToolbarPrefs_Sync, file.c_str()));
    EXPECT_EQ(published(), (IDs{18, 511}));

    // What the bar makes after Remove all buttons and a separator dropped is the window's own file.
    const ToolbarIDList noButtons = listOf({900, 514});
    SetAttrs(win, MUIA_winToolbarPrefs_IDs, &noButtons);
    DoMethod(win, MUIM_winToolbarPrefs_Save, file.c_str());
    SetAttrs(win, MUIA_winToolbarPrefs_IDs, &edited);
    responder->asked.clear();
    EXPECT_TRUE(DoMethod(win, MUIM_winToolbarPrefs_Sync, file.c_str()));
    EXPECT_TRUE(responder->asked.empty());
    EXPECT_EQ(published(), (IDs{900, 514}));
}

// Only the bar's own buttons are taken back: a palette button dragged onto the palette is
// refused, a bar button dropped there leaves the bar.
TEST_F(ToolbarPrefsTest, ThePaletteTakesOnlyTheBarsButtons)
{
    DoMethod(win, MUIM_winToolbarPrefs_Sync, nullptr);
    SetAttrs(win, MUIA_Window_Open, TRUE);
    settle();
    Object *p = palette();
    ASSERT_NE(p, nullptr);
    Object *fromPalette = paletteButtons()[13];
    ASSERT_EQ(xget(fromPalette, MUIA_TheButton_ID), 13u);
    EXPECT_EQ(DoMethod(p, MUIM_DragQuery, fromPalette), static_cast<IPTR>(MUIV_DragQuery_Refuse));
    Object *other = MUI_NewObject(MUIC_Text, TAG_DONE, 0);
    EXPECT_EQ(DoMethod(p, MUIM_DragQuery, other), static_cast<IPTR>(MUIV_DragQuery_Refuse));
    MUI_DisposeObject(other);

    Object *fromBar =
        NewObject(subTheButtonDropableClass->mcc_Class, nullptr, MUIA_TheButton_ID, 34, TAG_DONE, 0);
    ASSERT_NE(fromBar, nullptr);
    EXPECT_EQ(DoMethod(p, MUIM_DragQuery, fromBar), static_cast<IPTR>(MUIV_DragQuery_Accept));
    DoMethod(p, MUIM_DragDrop, fromBar, 0, 0);
    settle();
    EXPECT_EQ(xget(win, MUIA_winToolbarPrefs_RemoveID), 34u) << "Find goes off the bar";
    DisposeObject(fromBar);
}

// Context menus on the palette follow the setting: the "Add" menu comes and goes on every button.
TEST_F(ToolbarPrefsTest, ThePalettesMenusFollowTheSetting)
{
    SetAttrs(win, MUIA_Window_Open, TRUE);
    settle();
    for (IPTR on : {FALSE, TRUE, FALSE}) {
        SetAttrs(win, MUIA_winToolbarPrefs_ContextMenu, on);
        for (Object *b : paletteButtons())
            EXPECT_EQ(xget(b, MUIA_ContextMenu) != 0, on != 0) << xget(b, MUIA_TheButton_ID);
    }
}

// Save writes where the layout came from; Use rewrites only an existing ENV: copy; Cancel goes
// back to the layout in use.
TEST_F(ToolbarPrefsTest, SaveUseAndCancel)
{
    const fs::path progdir = testSandbox() / "progdir/quillaxTB.prefs",
                   env = testSandbox() / "env/quillaxTB.prefs",
                   envarc = testSandbox() / "envarc/quillaxTB.prefs";
    const ToolbarIDList def = listOf(defaultIDs), edited = listOf({20, 510, 18});
    struct Case {
        const char *name;
        bool inProgDir, inEnvArc;
        bool writesProgDir, writesEnvArc, writesEnv;
    };
    const Case cases[] = {
        {"a copy in PROGDIR:", true, false, true, false, false},
        {"a copy in ENVARC: only", false, true, false, true, true},
        {"no copy: PROGDIR:", false, false, true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const fs::path &f : {progdir, env, envarc})
            fs::remove(f);
        if (c.inProgDir) {
            ASSERT_TRUE(saveToolbarPrefs(&def, progdir.c_str()));
        }
        if (c.inEnvArc) {
            ASSERT_TRUE(saveToolbarPrefs(&def, envarc.c_str()));
        }
        DoMethod(win, MUIM_winToolbarPrefs_Sync, nullptr);
        SetAttrs(win, MUIA_winToolbarPrefs_IDs, &edited);
        SetAttrs(win, MUIA_winToolbarPrefs_Done, FALSE);
        DoMethod(win, MUIM_winToolbarPrefs_Save, nullptr);
        const IDs want{20, 510, 18};
        // The ENV: copy Save wrote is not written again when the window then uses the layout.
        const bool envWritten = layoutIn(env) == want;
        if (envWritten) {
            ASSERT_TRUE(saveToolbarPrefs(&def, env.c_str()));
        }
        settle();
        EXPECT_EQ(layoutIn(progdir) == want, c.writesProgDir);
        EXPECT_EQ(layoutIn(envarc) == want, c.writesEnvArc);
        EXPECT_EQ(envWritten, c.writesEnv);
        if (envWritten) {
            EXPECT_EQ(layoutIn(env), defaultIDs) << "ENV: written once";
        }
        EXPECT_TRUE(xget(win, MUIA_winToolbarPrefs_Done)) << "Save uses";
    }

    // A write that fails says so, and the window still closes through Use.
    const fs::path nowhere = testSandbox() / "no such folder" / "tb.prefs";
    responder->asked.clear();
    SetAttrs(win, MUIA_winToolbarPrefs_Done, FALSE);
    DoMethod(win, MUIM_winToolbarPrefs_Save, nowhere.c_str());
    settle();
    ASSERT_EQ(responder->asked.size(), 1u);
    EXPECT_NE(responder->asked[0].text.find("tb.prefs"), std::string::npos) << responder->asked[0].text;
    EXPECT_FALSE(fs::exists(nowhere));
    EXPECT_TRUE(xget(win, MUIA_winToolbarPrefs_Done));

    // Asked for again while open, the window keeps what was rearranged in it.
    const ToolbarIDList rearranged = listOf({19});
    SetAttrs(win, MUIA_Window_Open, TRUE);
    SetAttrs(win, MUIA_winToolbarPrefs_IDs, &rearranged);
    SetAttrs(win, MUIA_Window_Open, TRUE);
    EXPECT_EQ(disabledInPalette(), std::set<LONG>{19});

    // Cancel after rearranging: the layout in use comes back.
    const ToolbarIDList other = listOf({5});
    SetAttrs(win, MUIA_winToolbarPrefs_IDs, &other);
    SetAttrs(win, MUIA_Window_CloseRequest, TRUE);
    settle();
    EXPECT_EQ(published(), (IDs{20, 510, 18}));
    // Use rewrites an ENV: copy where there is one, and writes none where there is none.
    for (const bool inEnv : {true, false}) {
        SCOPED_TRACE(inEnv ? "an ENV: copy" : "no ENV: copy");
        fs::remove(env);
        if (inEnv) {
            ASSERT_TRUE(saveToolbarPrefs(&def, env.c_str()));
        }
        DoMethod(win, MUIM_winToolbarPrefs_Sync, nullptr);
        SetAttrs(win, MUIA_winToolbarPrefs_IDs, &other);
        SetAttrs(win, MUIA_Window_Open, TRUE);
        SetAttrs(win, MUIA_winToolbarPrefs_Done, FALSE);
        Object *use = textButton(_(MSG_USE));
        ASSERT_NE(use, nullptr);
        SetAttrs(use, MUIA_Pressed, FALSE);
        settle();
        EXPECT_TRUE(xget(win, MUIA_winToolbarPrefs_Done)) << "Use was pressed";
        EXPECT_EQ(fs::exists(env), inEnv);
        if (inEnv) {
            EXPECT_EQ(layoutIn(env), (IDs{5}));
        }
    }
}

} // namespace
