// A window of nested groups for drops from outside: "outer" and "inner" listen to
// MUIA_AppMessage, "left" and "deep" do not. One line per AppMessage on stdout:
//   AppMessage to inner: /drawer/name[<TAB>/drawer/name...]
// Usage: droptarget INFOFILE. Once the window is open, INFOFILE tells the screen box of each
// named object ("deep 140 160 80 40"); then "ready" is printed. CTRL-C ends it.
#include "dos/dos.h"
#include "graphics/graphics.h"
#include "mui/application.h"
#include "mui/appmessage.h"
#include "mui/calls.h"
#include "mui/group.h"
#include "mui/muimaster.h"
#include "mui/widgets.h"
#include "mui/window.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{

// The hook's data pointer leads back to its Listener, so one function serves both groups and still
// knows which one was hit. main builds the object tree, attaches a Listener to each of the two
// groups, opens the window and publishes the boxes before it enters the application loop. From
// then on output comes from the hook, called when a group's AppMessage attribute is set.
struct Listener {
    const char *name;
    Hook hook{};
};

IPTR printMessage(Hook *h, APTR, APTR msg)
{
    // The hook's message is the parameter array that follows the hook in the notification; its
    // first entry is the trigger value, here the AppMessage pointer.
    const auto *m = reinterpret_cast<const AppMessage *>(*static_cast<IPTR *>(msg));
    std::string line = std::string("AppMessage to ") + static_cast<Listener *>(h->h_Data)->name + ":";
    for (LONG i = 0; i < m->am_NumArgs; ++i) {
        char path[2048] = {};
        // The lock names the drawer and AddPart appends the file name; if either fails, as when
        // the path outgrows the buffer, a placeholder keeps the argument's position in the line.
        if (!NameFromLock(m->am_ArgList[i].wa_Lock, path, sizeof path) ||
            !AddPart(path, m->am_ArgList[i].wa_Name, sizeof path))
            std::snprintf(path, sizeof path, "(unreadable)");
        line += (i ? "\t" : " ");
        line += path;
    }
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    return 0;
}

void listen(Object *obj, Listener &l)
{
    l.hook.h_Entry = printMessage;
    l.hook.h_Data = &l;
    muiNotify(obj, MUIA_AppMessage, MUIV_EveryTime, MUIV_Notify_Self, MUIM_CallHook, &l.hook,
              MUIV_TriggerValue);
}

Object *box(LONG height)
{
    return MUI_NewObject(MUIC_Rectangle, MUIA_Frame, MUIV_Frame_Text, MUIA_FixHeight, height);
}

LONG get(Object *obj, IPTR attr)
{
    // Going through the signed type keeps a negative coordinate negative.
    return static_cast<LONG>(static_cast<SIPTR>(xget(obj, attr)));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: droptarget INFOFILE\n");
        return 20;
    }
    if (!graphicsOpen() || !muiOpen() || !InstallBreakSignals())
        return 20;
    Object *deep = box(60);
    Object *inner = MUI_NewObject(MUIC_Group, MUIA_Frame, MUIV_Frame_Group, MUIA_Group_Child, box(20),
                                  MUIA_Group_Child, deep);
    Object *left = box(100);
    Object *outer =
        MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, left, MUIA_Group_Child, inner);
    Object *win = MUI_NewObject(
        MUIC_Window, MUIA_Window_Title, "Drop target", MUIA_Window_AppWindow, TRUE, MUIA_Window_LeftEdge, 100,
        MUIA_Window_TopEdge, 100, MUIA_Window_Width, 400, MUIA_Window_Height, 300, MUIA_Window_RootObject,
        MUI_NewObject(MUIC_Group, MUIA_Group_Child, box(30), MUIA_Group_Child, outer));
    Object *app =
        MUI_NewObject(MUIC_Application, MUIA_Application_Title, "DropTarget", MUIA_Application_Window, win);
    if (!app)
        return 20;
    // The notifications hold the addresses of these hooks, so both must outlive the objects; as
    // locals of main they last past the dispose call.
    Listener outerListener{"outer"}, innerListener{"inner"};
    listen(outer, outerListener);
    listen(inner, innerListener);
    SetAttrs(win, MUIA_Window_Open, TRUE);
    // SetAttrs does not report whether the window opened, so the attribute is read back.
    if (!xget(win, MUIA_Window_Open))
        return 20;

    {
        const std::string info = argv[1];
        std::ofstream out(info + ".new");
        const LONG wx = get(win, MUIA_Window_LeftEdge), wy = get(win, MUIA_Window_TopEdge);
        // Object positions are relative to the window: with the window at 100, an object at 40 is
        // written as 140.
        for (auto [name, obj] : {std::pair{"left", left}, {"deep", deep}, {"inner", inner}, {"outer", outer}})
            out << name << ' ' << wx + get(obj, MUIA_Left) << ' ' << wy + get(obj, MUIA_Top) << ' '
                << get(obj, MUIA_Width) << ' ' << get(obj, MUIA_Height) << '\n';
        out.close();
        // Renaming the closed file means a reader finds the complete list or no new file, and
        // "ready" follows only afterwards.
        std::filesystem::rename(info + ".new", info);
    }
    std::printf("ready\n");
    std::fflush(stdout);

    DoMethod(app, MUIM_Application_Run);
    MUI_DisposeObject(app);
    UninstallBreakSignals();
    muiClose();
    graphicsClose();
    return 0;
}
