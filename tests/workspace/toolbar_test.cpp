// The tool bar in the main window: every button gives the command of its menu item, and the
// buttons follow the page state.
#include "bars/rootbar.h"
#include "bars/subTheBar.h"
#include "bars/toolbarIDs.h"
#include "core/loc.h"
#include "core/quillax.h"
#include "intuition/responder.h"
#include "mcc/thebar.h"
#include "mui/application.h"
#include "mui/menu.h"
#include "mui/mui_test_support.h"
#include "mui/window.h"
#include "support/program_main.h"
#include "workspace/command_calls.h"
#include "workspace/win_p.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// While recording, the commands are kept and not carried out: no file requester, no quitting.
bool recording = false;

// While recording, attributes are noted by recordCommandAttrs and the message still goes on,
// unless recordMethod takes it. A message that is taken is answered with 1 and the real workspace
// does not see it. With recording off, the class only passes messages through, so a window can be
// built and laid out as usual.
IPTR recordingWorkspace(IClass *cl, Object *obj, Msg msg)
{
    if (recording)
        recordCommandAttrs(obj, msg);
    if (recording && recordMethod(obj, msg))
        return 1;
    return DoSuperMethodA(cl, obj, msg);
}

IPTR recordingWindow(IClass *cl, Object *obj, Msg msg)
{
    if (recording && msg->MethodID == OM_SET) {
        TagItem *walk = reinterpret_cast<opSet *>(msg)->ops_AttrList;
        while (TagItem *t = NextTagItem(&walk)) {
            // The window's own attributes count as commands here, except the list of button IDs,
            // which is let through to the real class unrecorded.
            if (!isOwnAttr(t->ti_Tag) || t->ti_Tag == MUIA_Win_TbButtonIDs)
                continue;
            calls.push_back({obj, t->ti_Tag, {t->ti_Data}, {}});
            // The call is stored first, because the tag is overwritten in the sender's own list.
            // TAG_IGNORE makes the superclass skip this one entry, while the other attributes of
            // the same OM_SET still take effect.
            t->ti_Tag = TAG_IGNORE;
        }
    }
    // Its own methods run: they end in the workspace's commands.
    return DoSuperMethodA(cl, obj, msg);
}

IPTR recordingApplication(IClass *cl, Object *obj, Msg msg)
{
    if (recording && recordMethod(obj, msg))
        return 1;
    return DoSuperMethodA(cl, obj, msg);
}

class Requesters : public Responder
{
  public:
    ResponderAnswer respond(const ResponderQuestion &q, const ShowDialog &) override
    {
        // A request has no object and no method, so it is stored as null and 0 with its text. Two
        // requests are then equal when their texts are.
        if (recording)
            calls.push_back({nullptr, 0, {}, {q.text}});
        return {q.defaultButton, {}, false};
    }
};

Object *findOfClass(Object *group, IClass *cl)
{
    // The group is tested before its members, and each branch is searched to its end before the
    // next. Classes are compared exactly, so an object of a subclass of cl is no match.
    if (OCLASS(group) == cl)
        return group;
    for (Object *m : muiMembers(group))
        if (Object *found = findOfClass(m, cl))
            return found;
    return nullptr;
}

class ToolBarInWindow : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(openStuff(), 0);
        // Both class pointers are read after openStuff and kept, since the recording classes are
        // built on them and TearDown puts them back.
        realWorkspace = MGroupClass;
        realWin = winClass;
        workspace = MUI_CreateCustomClass(nullptr, nullptr, realWorkspace, 0, recordingWorkspace);
        window = MUI_CreateCustomClass(nullptr, nullptr, realWin, 0, recordingWindow);
        application = MUI_CreateCustomClass(nullptr, MUIC_Application, nullptr, 0, recordingApplication);
        ASSERT_TRUE(workspace && window && application);
    }
    static void TearDownTestSuite()
    {
        // The subclasses go before closeStuff, because a superclass has to outlive the classes
        // made from it.
        for (MUI_CustomClass *c : {workspace, window, application})
            MUI_DeleteCustomClass(c);
        closeStuff();
    }
    void SetUp() override
    {
        // A recent file, so that Open All has something to open.
        recents = testSandbox().root() / "progdir" / "recents.cfg";
        std::ofstream(recents) << (testSandbox().root() / "progdir" / "recent.txt").string() << "\n";
        previous = setResponder(std::make_shared<Requesters>());
        MGroupClass = workspace;
        winClass = window;
        app = NewObject(application->mcc_Class, nullptr, TAG_DONE, 0);
        ASSERT_NE(app, nullptr);
        calls.clear();
    }
    void TearDown() override
    {
        recording = false;
        MUI_DisposeObject(app);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MGroupClass = realWorkspace;
        winClass = realWin;
        setResponder(previous);
        fs::remove(recents);
    }

    // The main window with a tool bar of the given buttons.
    Object *openWin(const std::vector<LONG> &ids)
    {
        ToolbarIDList list;
        clearToolbarIDs(&list);
        // The ids fill the list from its first slot and must fit in list.id. The slots behind them
        // stay as clearToolbarIDs left them.
        std::copy(ids.begin(), ids.end(), list.id);
        buildToolbarRecords(list, catalogToolbarTexts, records);
        Object *win = NewObject(winClass->mcc_Class, nullptr, MUIA_Win_TbButtons, records, TAG_DONE, 0);
        EXPECT_NE(win, nullptr);
        DoMethod(app, OM_ADDMEMBER, win);
        SetAttrs(win, MUIA_Window_Width, 900, MUIA_Window_Open, TRUE);
        settle();
        return win;
    }
    void settle()
    {
        // One pass may queue events or application input that only a later pass delivers, so both
        // queues are served three times.
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            ULONG sigs = 0;
            DoMethod(app, MUIM_Application_NewInput, &sigs);
        }
    }
    static Object *barOf(Object *win)
    {
        return findOfClass(reinterpret_cast<Object *>(xget(win, MUIA_Window_RootObject)),
                           subTheBarClass->mcc_Class);
    }

    ToolbarButtonRecord records[TOOLBAR_RECORDS];
    fs::path recents;
    std::shared_ptr<Responder> previous;
    Object *app = nullptr;
    static inline MUI_CustomClass *realWorkspace = nullptr, *realWin = nullptr;
    static inline MUI_CustomClass *workspace = nullptr, *window = nullptr, *application = nullptr;
};

// Each of the 45 buttons, clicked, gives what its menu item gives: the same command with the
// same words, the same request, or the same "not available in this version".
TEST_F(ToolBarInWindow, EveryButtonGivesTheCommandOfItsMenuItem)
{
    for (LONG id = 1; id <= TBID_LAST_BUTTON; ++id) {
        SCOPED_TRACE(std::string("button ") + _(toolbarButton(id)->label));
        Object *win = openWin({id});
        Object *bar = barOf(win);
        ASSERT_NE(bar, nullptr);
        auto *button = reinterpret_cast<Object *>(DoMethod(bar, MUIM_TheBar_GetObject, id));
        ASSERT_NE(button, nullptr);
        // The window is of the recording subclass, so its WinData is looked up through the real
        // class that owns that data.
        Object *item = menuItem(INST<WinData>(realWin->mcc_Class, win), toolbarMenuItem(id));
        ASSERT_NE(item, nullptr);
        // Button and item are both enabled, whatever the page state says, so that each can act
        // when it is chosen.
        DoMethod(bar, MUIM_TheBar_SetAttr, id, MUIV_TheBar_Attr_Disabled, FALSE);
        SetAttrs(item, MUIA_Menuitem_Enabled, TRUE);
        settle();

        // Calls left from opening and enabling are dropped, so the list holds only what the click
        // causes.
        calls.clear();
        recording = true;
        muitest::click(muiWindowWidget(win), muiWidget(button));
        settle();
        const std::vector<Call> byButton = calls;
        calls.clear();
        muiMenuAction(item)->trigger();
        settle();
        recording = false;
        const std::vector<Call> byMenu = calls;

        // Two empty lists would compare equal, so the menu side must have recorded something for
        // the comparison to mean anything.
        EXPECT_FALSE(byMenu.empty()) << "the menu item did nothing";
        EXPECT_EQ(byButton, byMenu);
        // The window leaves the application before it is disposed of, or TearDown would dispose of
        // it again through app.
        DoMethod(app, OM_REMMEMBER, win);
        MUI_DisposeObject(win);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
