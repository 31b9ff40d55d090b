/*
 * Starts the program, runs its application object and takes down what the start had opened.
 * openStuff opens the system libraries, the catalog, the MUI class libraries and the program's own
 * classes in an order where each stage relies on the one before. It stops at the first stage that
 * fails, with a code that quillaxMain turns into a requester, a terminal line or a quiet end. The
 * library bases and class pointers are globals that hold null while nothing is open, so closeStuff
 * can clean up after a start that stopped at any stage. A library or class that is missing or too
 * old in the system is looked for in the program's own drawer.
 */
#include "core/quillax.h"

#include "core/app.h"
#include "core/format.h"
#include "core/loc.h"
#include "core/manageArgs.h"
#include "devices/keytable.h"
#include "dos/dos.h"
#include "graphics/graphics.h"
#include "intuition/intuition.h"
#include "mcc/mcc.h"
#include "mui/application.h"
#include "mui/requester.h"
#include "system/system.h"

#include "bars/buTitleGrp.h"
#include "bars/counter.h"
#include "bars/infoBar.h"
#include "bars/infoEOL.h"
#include "bars/infoEncod.h"
#include "bars/listButGrp.h"
#include "bars/minMaxGrp.h"
#include "bars/pointers.h"
#include "bars/rootbar.h"
#include "bars/subTheBar.h"
#include "bars/subTheButtonDropable.h"
#include "bars/subTheButtonNOTDropable.h"
#include "bars/subTheButtonRecents.h"
#include "bars/subVirtGrpDD.h"
#include "bars/tabBut.h"
#include "bars/titleBut.h"
#include "bars/winToolbarPrefs.h"
#include "dock/appDockClass.h"
#include "prefs/about.h"
#include "prefs/printWin.h"
#include "prefs/requesterFormat.h"
#include "prefs/winPrefs.h"
#include "prefs/wrapCustom.h"
#include "workspace/customStr.h"
#include "workspace/ed.h"
#include "workspace/findBar.h"
#include "workspace/findIntoFilesBar.h"
#include "workspace/gotoline.h"
#include "workspace/grpED.h"
#include "workspace/listED.h"
#include "workspace/littleGrp.h"
#include "workspace/mgroup.h"
#include "workspace/paged.h"
#include "workspace/subNListtree.h"
#include "workspace/win.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

// Filled by openLib and set back to null by closeStuff. AsyncIOBase and CyberGfxBase may stay null
// in a running program, as their opening is allowed to fail.
Library *GfxBase, *IntuitionBase, *UtilityBase, *LocaleBase, *MUIMasterBase, *DataTypesBase, *IFFParseBase,
    *IconBase, *LayersBase, *AslBase, *DiskfontBase, *AsyncIOBase, *CyberGfxBase, *KeymapBase, *UniBase;
// Opened on AROS only, null elsewhere.
Library *ArosBase;
// Opened on AmigaOS 4 only, null elsewhere.
Library *ApplicationBase, *ExpansionBase;
// Set only when openMCC had to open the program's own copy of a class. Null therefore does not
// mean that the class is missing: an installed one that is new enough leaves its base null.
Library *TheButtonBASE, *TheBarBASE, *TextEditorBASE, *BetterStringBASE, *HotkeyStringBASE, *NBalanceBASE,
    *UrlTextBASE, *NListBASE, *NListviewBASE, *NListtreeBASE;

// Becomes 1 as soon as one MUI class came from the program's drawer. The application object
// receives it as MUIA_App_LocalMCC.
WORD MCCNotInstalled;
// Null until createDirs has found the image drawer. It points to a string constant, so nobody
// frees it.
CONST_STRPTR ImgDir;
// The Workbench start message, or null after a start from a shell.
WBStartup *_WBenchMsg;

// Written by createClasses through the classSteps table and cleared by closeStuff through
// deleteOrder.
MUI_CustomClass *appClass, *winClass, *subVirtGrpDDClass, *subTheBarClass, *subTheButtonDropableClass,
    *subTheButtonNOTDropableClass, *subTheButtonRecentsClass, *minMaxGrpClass, *littleGrpClass, *tabButClass,
    *aboutClass, *EDClass, *pagEDClass, *grpEDClass, *listClass, *MGroupClass, *rootBarClass, *findBarClass,
    *subNListtreeClass, *findIntoFilesBarClass, *listButGrpClass, *buTitleGrpClass, *titleButClass,
    *counterClass, *winPrefsClass, *winToolbarPrefsClass, *printWinClass, *goToLineClass, *customStrClass,
    *requesterFormatClass, *wrapCustomClass, *infoEOLClass, *infoEncodClass, *infoBarClass;
// Made on AmigaOS 4 only. It has no line in classSteps, so createClasses handles it separately.
MUI_CustomClass *appDockClass;

namespace
{

// The parts' characters one after the other (embedded NULs kept), with one NUL at the end.
template <std::size_t... N> constexpr auto joinText(const char (&...parts)[N])
{
    // Each N counts the NUL that ends its literal, so one is taken off per part and a single one
    // added back. For "ab" and "c" that is 3 + 2 - 2 + 1 = 4 characters: a, b, c and the NUL.
    std::array<char, (N + ...) - sizeof...(N) + 1> out{};
    // Moves on by N - 1 after each part, so the next part overwrites the place where the last
    // one's NUL would stand. The final NUL comes from the zero-filled array.
    std::size_t at = 0;
    ((std::copy(parts, parts + N - 1, out.begin() + static_cast<std::ptrdiff_t>(at)), at += N - 1), ...);
    return out;
}

} // namespace

// The version line, found in the program file by the system's version command.
__attribute__((used)) static constexpr auto versionTag =
    joinText("\0$VER: Quillax ", programVersion, " (", programDate, ")");
// A const array at namespace scope is local to its file in C++. Declaring it extern first gives it
// a symbol the whole program can see.
extern const char stackcookie[];
// Systems that know the stack cookie look for this text in the program file and start the program
// with at least that many bytes of stack. The used attribute keeps the array although no code
// refers to it.
const char stackcookie[] __attribute__((used)) = "$STACK:85536\n";

// Skips the NUL in front of the tag, so that the caller gets a text starting at "$VER:" and not an
// empty one.
CONST_STRPTR versionString()
{
    return versionTag.data() + 1;
}

namespace
{

// The drawer of the fall-back copies of this build.
const char *libsDrawer()
{
    // Each path ends in a slash because callers append to it directly: openMCC makes
    // "PROGDIR:Libs/AROS/mui/NList.mcc" from it on AROS.
    switch (system()) {
    case System::OS4:
        return "PROGDIR:Libs/OS4/";
    case System::AROS:
        return "PROGDIR:Libs/AROS/";
    default:
        return "PROGDIR:Libs/MOS/";
    }
}

// The AmigaOS 4 build speaks to every library through its interface.
std::map<Library *, Interface *> interfaces;

// Gets the library's interface and keeps it under the library's base, where closeLib finds it
// again. On the other systems there is nothing to get and the answer is true. False makes openLib
// close the library and report a failure.
bool takeInterface(Library *lib, CONST_STRPTR name)
{
    if (system() != System::OS4)
        return true;
    // application.library is asked for an interface named "application"; the others are asked for
    // "main".
    Interface *iface =
        GetInterface(lib, std::strcmp(name, "application.library") == 0 ? "application" : "main", 1, nullptr);
    if (iface)
        interfaces[lib] = iface;
    return iface != nullptr;
}

// OpenLibrary compares the version alone, so the revision has to be checked here. It counts only
// when the versions are equal: for a wanted 5.14, both 5.14 and 6.0 pass and 5.13 does not.
bool goodEnough(const Library *lib, ULONG version, ULONG revision)
{
    return lib->lib_Version > version || (lib->lib_Version == version && lib->lib_Revision >= revision);
}

// Removes a library from memory so that the next open finds another copy.
void expunge(CONST_STRPTR name)
{
    // With task switching off, no other task can remove the library between finding it and
    // RemLibrary. A library that someone still has open is not freed at once; it goes when its
    // last user closes it.
    Forbid();
    if (Library *lib = FindLibrary(name))
        RemLibrary(lib);
    Permit();
}

// One class to make: where its pointer goes, the function that makes it, and the message number to
// report when that function returns null.
struct ClassStep {
    MUI_CustomClass **pointer;
    MUI_CustomClass *(*init)();
    LONG failure;
};

// Worked through from top to bottom. A class added here also needs a line in deleteOrder, because
// closeStuff deletes only what that table names.
const ClassStep classSteps[] = {
    {&appClass, initAppClass, MSG_CANNOT_CREATE_APP_CLASS},
    {&winClass, initWinClass, MSG_CANNOT_CREATE_WIN_CLASS},
    {&subVirtGrpDDClass, initsubVirtGrpDDClass, MSG_CANNOT_CREATE_SUBVIRTGRPDD_CLASS},
    {&subTheBarClass, initsubTheBarClass, MSG_CANNOT_CREATE_SUBTHEBAR_CLASS},
    {&subTheButtonDropableClass, initsubTheButtonDropableClass, MSG_CANNOT_CREATE_SUBTHEBUTTON_CLASS},
    {&subTheButtonNOTDropableClass, initsubTheButtonNOTDropableClass, MSG_CANNOT_CREATE_SUBTHEBUTTON_CLASS},
    {&subTheButtonRecentsClass, initsubTheButtonRecentsClass, MSG_CANNOT_CREATE_SUBTHEBUTTON_CLASS},
    {&minMaxGrpClass, initMinMaxGrpClass, MSG_CANNOT_CREATE_MINMAXGRP_CLASS},
    {&littleGrpClass, initLittleGrpClass, MSG_CANNOT_CREATE_LITTEGRP_CLASS},
    {&tabButClass, initTabButClass, MSG_CANNOT_CREATE_TABBUT_CLASS},
    {&aboutClass, initAboutClass, MSG_CANNOT_CREATE_ABOUT_CLASS},
    {&EDClass, initEDClass, MSG_CANNOT_CREATE_ED_CLASS},
    {&pagEDClass, initpagEDClass, MSG_CANNOT_CREATE_PAGED_CLASS},
    {&grpEDClass, initgrpEDClass, MSG_CANNOT_CREATE_GRPED_CLASS},
    {&listClass, initlistClass, MSG_CANNOT_CREATE_LISTED_CLASS},
    {&MGroupClass, initMGroupClass, MSG_CANNOT_CREATE_MGROUP_CLASS},
    {&rootBarClass, initRootBarClass, MSG_CANNOT_CREATE_ROOTBAR_CLASS},
    {&findBarClass, initFindBarClass, MSG_CANNOT_CREATE_FINDBAR_CLASS},
    {&subNListtreeClass, initsubNListtreeClass, MSG_CANNOT_CREATE_SUBNLISTTREE_CLASS},
    {&findIntoFilesBarClass, initFindIntoFilesBarClass, MSG_CANNOT_CREATE_FINDINTOFILESBAR_CLASS},
    {&listButGrpClass, initListButGrpClass, MSG_CANNOT_CREATE_LISTBUTGRP_CLASS},
    {&buTitleGrpClass, initbuTitleGrpClass, MSG_CANNOT_CREATE_BUTITLEGRP_CLASS},
    {&titleButClass, inititleButClass, MSG_CANNOT_CREATE_TITLEBUT_CLASS},
    {&counterClass, initCounterClass, MSG_CANNOT_CREATE_COUNTER_CLASS},
    {&winPrefsClass, initWinPrefsClass, MSG_CANNOT_CREATE_WINPREFS_CLASS},
    {&winToolbarPrefsClass, initWinToolbarPrefsClass, MSG_CANNOT_CREATE_WINTOOLBARPREFS_CLASS},
    {&printWinClass, initPrintWinClass, MSG_CANNOT_CREATE_PRINTWIN_CLASS},
    {&goToLineClass, initGoToLineClass, MSG_CANNOT_CREATE_GOTOLINE_CLASS},
    {&customStrClass, initcustomStrClass, MSG_CANNOT_CREATE_CUSTOMSTR_CLASS},
    {&requesterFormatClass, initrequesterFormatClass, MSG_CANNOT_CREATE_REQUESTERFORMAT_CLASS},
    {&wrapCustomClass, initwrapCustomClass, MSG_CANNOT_CREATE_WRAPCUSTOM_CLASS},
    {&infoEOLClass, initInfoEOLClass, MSG_CANNOT_CREATE_INFOEOL_CLASS},
    {&infoEncodClass, initInfoEncodClass, MSG_CANNOT_CREATE_INFOENCOD_CLASS},
    {&infoBarClass, initInfoBarClass, MSG_CANNOT_CREATE_INFOBAR_CLASS},
};

// Subclasses first, so that no class goes before one built on it.
MUI_CustomClass **const deleteOrder[] = {
    &infoBarClass,
    &infoEOLClass,
    &infoEncodClass,
    &wrapCustomClass,
    &requesterFormatClass,
    &customStrClass,
    &goToLineClass,
    &winPrefsClass,
    &winToolbarPrefsClass,
    &printWinClass,
    &titleButClass,
    &buTitleGrpClass,
    &listButGrpClass,
    &tabButClass,
    &counterClass,
    &rootBarClass,
    &findBarClass,
    &listClass,
    &EDClass,
    &pagEDClass,
    &winClass,
    &appClass,
    &aboutClass,
    &grpEDClass,
    &MGroupClass,
    &littleGrpClass,
    &minMaxGrpClass,
    &subTheButtonRecentsClass,
    &subTheButtonDropableClass,
    &subTheButtonNOTDropableClass,
    &subTheBarClass,
    &subVirtGrpDDClass,
    &findIntoFilesBarClass,
    &subNListtreeClass,
    &appDockClass,
};

// A MUI class library with the lowest version and revision accepted. closeStuff uses the same type
// for its closing list, where the two numbers are not read and stay 0.
struct McCheck {
    CONST_STRPTR name;
    ULONG version, revision;
    Library **base;
};

// A library to open and the message number to report if that fails.
struct LibStep {
    Library **base;
    CONST_STRPTR name;
    ULONG version;
    LONG failure;
};

// Returns 0, a message number, or -2 when graphics or intuition did not open. What was opened
// before a failure stays open for closeStuff to close.
LONG openSystemLibraries()
{
    if (!openLib(&GfxBase, "graphics.library", 37, 0) || !openLib(&IntuitionBase, "intuition.library", 39, 0))
        return -2;
    const LibStep early[] = {
        {&UtilityBase, "utility.library", 39, MSG_CANNOT_OPEN_UTILITY_LIBRARY},
        {&LocaleBase, "locale.library", 39, MSG_CANNOT_OPEN_LOCALE_LIBRARY},
        {&MUIMasterBase, "muimaster.library", 19, MSG_CANNOT_OPEN_MUIMASTER_LIBRARY_19},
        {&DataTypesBase, "datatypes.library", 39, MSG_CANNOT_OPEN_DATATYPES_LIBRARY},
        {&IFFParseBase, "iffparse.library", 40, MSG_CANNOT_OPEN_IFFPARSE_LIBRARY},
        {&IconBase, "icon.library", 39, MSG_CANNOT_OPEN_ICON_LIBRARY},
    };
    // utility.library and locale.library come first, so a failure of a later entry can be reported
    // through the catalog functions.
    for (const LibStep &s : early)
        if (!openLib(s.base, s.name, s.version, 0))
            return s.failure;
    if (!openLib(&LayersBase, "layers.library", system() == System::OS4 ? 45 : 39, 0))
        return MSG_CANNOT_OPEN_LAYERS_LIBRARY;
    if (system() == System::OS4 && !openLib(&ApplicationBase, "application.library", 0, 0))
        return MSG_CANNOT_OPEN_APPLICATION_LIBRARY;
    if (!openLib(&AslBase, "asl.library", 39, 0))
        return MSG_CANNOT_OPEN_ASL_LIBRARY;
    if (!openLib(&DiskfontBase, "diskfont.library", 37, 0))
        return MSG_CANNOT_OPEN_DISKFONT_LIBRARY;
    return 0;
}

LONG openLateLibraries()
{
    // MorphOS needs a newer MUI than the version 19 asked for earlier, and the revision tells them
    // apart: 5341 is still refused, 5342 passes.
    if (system() == System::MOS && MUIMasterBase->lib_Revision <= 5341)
        return MSG_CANNOT_OPEN_MUIMASTER_LIBRARY_20;
    // The results of this call and the next are ignored on purpose: the program starts without
    // these two libraries, and openLib leaves their bases null.
    openLib(&AsyncIOBase, "asyncio.library", 40, 0);
    openLib(&CyberGfxBase, "cybergraphics.library", 41, 0);
    if (!openLib(&KeymapBase, "keymap.library", 39, 0))
        return MSG_NO_KEYMAP_LIBRARY_39_X;
    if (!openLib(&UniBase, "uni.library", 5, 14))
        return MSG_CANNOT_OPEN_UNI_LIBRARY;
    if (system() == System::AROS && !openLib(&ArosBase, "aros.library", 0, 0))
        return MSG_CANNOT_OPEN_AROS_LIBRARY;
    if (system() == System::OS4 && !openLib(&ExpansionBase, "expansion.library", 52, 1))
        return MSG_CANNOT_OPEN_EXPANSION_LIBRARY;
    return 0;
}

// Tests each MUI class the program builds on. AROS is content with Urltext.mcc 15.4, the other
// systems need 19.5.
bool openClassLibraries()
{
    const McCheck checks[] = {
        {"TheButton.mcc", 26, 5, &TheButtonBASE},
        {"TheBar.mcc", 26, 5, &TheBarBASE},
        {"TextEditor.mcc", 15, 38, &TextEditorBASE},
        {"BetterString.mcc", 11, 17, &BetterStringBASE},
        {"HotkeyString.mcc", 11, 13, &HotkeyStringBASE},
        {"NBalance.mcc", 15, 3, &NBalanceBASE},
        {"Urltext.mcc", system() == System::AROS ? 15u : 19u, system() == System::AROS ? 4u : 5u,
         &UrlTextBASE},
        {"NList.mcc", 20, 121, &NListBASE},
        {"NListview.mcc", 19, 76, &NListviewBASE},
        {"NListtree.mcc", 18, 29, &NListtreeBASE},
    };
    bool all = true;
    for (const McCheck &c : checks)
        if (!openMCC(c.name, c.version, c.revision, c.base))
            all = false; // every check runs, each showing its own message
    return all;
}

// Returns 0 or the message number of the first class that could not be made. The classes made
// before it keep their pointers, and closeStuff deletes them.
LONG createClasses()
{
    if (system() == System::OS4) {
        appDockClass = initAppDockClass();
        if (!appDockClass)
            return MSG_CANNOT_CREATE_APPDOCK_CLASS;
    }
    for (const ClassStep &s : classSteps) {
        *s.pointer = s.init();
        if (!*s.pointer)
            return s.failure;
    }
    return 0;
}

} // namespace

// Opens a library of at least the given version and revision, first the system's copy, then the
// one in the program's drawer. The base is written in every case, with null on failure, so callers
// may ignore the result and test the base later.
BOOL openLib(Library **base, CONST_STRPTR name, ULONG version, ULONG revision)
{
    Library *lib = OpenLibrary(name, version);
    // The copy in memory has a good version but too low a revision. It must be closed and then
    // expunged, or the second attempt could be handed the same copy again.
    if (lib && !goodEnough(lib, version, revision)) {
        CloseLibrary(lib);
        expunge(name);
        lib = nullptr;
    }
    if (!lib) {
        std::string path = std::string(libsDrawer()) + name;
        lib = OpenLibrary(path.c_str(), version);
        if (lib && !goodEnough(lib, version, revision)) {
            CloseLibrary(lib);
            lib = nullptr;
        }
    }
    // On AmigaOS 4 a library without its interface cannot be called, so it counts as not opened.
    if (lib && !takeInterface(lib, name)) {
        CloseLibrary(lib);
        lib = nullptr;
    }
    *base = lib;
    return lib ? TRUE : FALSE;
}

// Accepts null, so closeStuff can pass the base of a library that never opened. The interface is
// dropped first because it belongs to the library and must not outlive it.
void closeLib(Library *base, CONST_STRPTR)
{
    if (!base)
        return;
    if (auto it = interfaces.find(base); it != interfaces.end()) {
        DropInterface(it->second);
        interfaces.erase(it);
    }
    CloseLibrary(base);
}

// Makes sure a MUI class of at least the given version can be used, and tells the user when it
// cannot. MUI finds the installed class by name, so a trial object is made and asked for its
// version and revision. If that fails, the copy in the program's drawer is opened; having it in
// memory lets MUI find it by name later.
BOOL openMCC(CONST_STRPTR name, ULONG version, ULONG revision, Library **base)
{
    *base = nullptr;
    Object *probe = std::strcmp(name, "Urltext.mcc") == 0
                        ? MUI_NewObject(name, MUIA_Urltext_Url, "mailto:developers@quillax.invalid")
                        : MUI_NewObject(name);
    bool accepted = false;
    if (probe) {
        // Start at 0, so a class that does not answer the two questions is taken as too old.
        IPTR v = 0, r = 0;
        get(probe, MUIA_Version, &v);
        get(probe, MUIA_Revision, &r);
        // The trial object goes before the test because it keeps its class in use, and a class in
        // use would not leave memory when an old one is expunged below.
        MUI_DisposeObject(probe);
        accepted = v > version || (v == version && r >= revision);
        if (!accepted)
            expunge(name);
    }
    if (!accepted) {
        std::string path = std::string(libsDrawer()) + "mui/" + name;
        Library *lib = OpenLibrary(path.c_str(), version);
        // The only place where the base becomes non-null: the program now holds this copy open and
        // closeMCC has to close it.
        if (lib && goodEnough(lib, version, revision)) {
            *base = lib;
            MCCNotInstalled = 1;
            accepted = true;
        } else if (lib) {
            CloseLibrary(lib);
        }
    }
    if (!accepted) {
        std::string text =
            formatText(_(MSG_CANNOT_OPEN_CLASS_OF_VERSION), builtinString(MSG_CANNOT_OPEN_CLASS_OF_VERSION),
                       {name, static_cast<long>(version), static_cast<long>(revision)});
        // The message is cut to 255 bytes before it is shown.
        if (text.size() > 255)
            text.resize(255);
        requestSupportTextApp(MSG_QUILLAX_ERROR, text.c_str(), MSG_OK, nullptr);
    }
    return accepted ? TRUE : FALSE;
}

// The expunge runs even with a null base, since the class may have been loaded by MUI for the
// program's objects. It asks for the class to leave memory, which happens only once nobody uses
// it.
void closeMCC(Library *base, CONST_STRPTR name)
{
    if (base)
        CloseLibrary(base);
    expunge(name);
}

// Creates the profiles drawer when it is missing, and goes on if that fails. Only a missing image
// drawer makes the result FALSE. Lock and CreateDir both return a lock that has to be released, or
// the drawer would stay locked.
BOOL createDirs()
{
    if (BPTR lock = Lock("PROGDIR:profiles", ACCESS_READ))
        UnLock(lock);
    else if (BPTR made = CreateDir("PROGDIR:profiles"))
        UnLock(made);
    // DOS here never asks for a missing volume, so there is no requester to switch off.
    BPTR images = Lock("PROGDIR:images", ACCESS_READ);
    if (!images)
        return FALSE;
    ImgDir = "PROGDIR:images";
    UnLock(images);
    return TRUE;
}

// Shows a start error with whatever is open at that point: a MUI requester if muimaster.library is
// there, else the plain system one, else nothing.
void requester(LONG number)
{
    CONST_STRPTR title = "Quillax Error";
    CONST_STRPTR button = "*_Ok";
    CONST_STRPTR text;
    // Catalog texts are used only once locale.library is open. Before that, fixed English texts
    // stand in, and the last branch covers locale.library itself.
    if (LocaleBase) {
        title = _(MSG_QUILLAX_ERROR);
        button = _(MSG_OK);
        text = _(number);
    } else if (number == MSG_CANNOT_OPEN_MUIMASTER_LIBRARY_19) {
        text = "Cannot open muimaster.library\nof version 19 or better.\nPlease install MUI :-)";
    } else if (number == MSG_CANNOT_OPEN_UTILITY_LIBRARY) {
        text = "Cannot open utility.library\nof version 40 or better.";
    } else {
        text = "Cannot open locale.library\nof version 39 or better.";
    }

    if (MUIMasterBase) {
        // A short-lived application object for the requester, without a commodity or an ARexx
        // port. If it cannot be made, the requester is opened with a null application.
        Object *app = MUI_NewObject("Application.mui", MUIA_Application_UseCommodities, FALSE,
                                    MUIA_Application_UseRexx, FALSE);
        MUI_RequestA(app, nullptr, 0, title, button, text, nullptr);
        if (app)
            MUI_DisposeObject(app);
    } else if (IntuitionBase) {
        // The plain system requester knows no text codes and no key marks.
        char body[1024], gadget[32];
        std::size_t n = 0;
        // A text code is byte 27 and the character after it, and both are dropped: 27, 'c', 'H',
        // 'i' gives "Hi". The bound leaves one byte for the NUL, so at most 1,023 characters are
        // kept.
        for (const char *p = text; *p && n + 1 < sizeof body; ++p) {
            if (*p == 27) {
                // A code cut off at the end of the text must stop the loop here, or the loop's own
                // step would walk past the NUL.
                if (*++p == 0)
                    break;
                continue;
            }
            body[n++] = *p;
        }
        body[n] = 0;
        n = 0;
        for (const char *p = button; *p && n + 1 < sizeof gadget; ++p) {
            if (*p == 27) {
                if (*++p == 0)
                    break;
                continue;
            }
            // "*_Ok" becomes "Ok" here.
            if (*p != '*' && *p != '_')
                gadget[n++] = *p;
        }
        gadget[n] = 0;
        EasyStruct es{20, 0, title, body, gadget};
        EasyRequestArgs(nullptr, &es, nullptr, nullptr);
    }
}

// The key table reads the menu shortcuts from the catalog in use.
static const char *keyTableText(long number)
{
    return _(static_cast<LONG>(number));
}

// Returns 0 when the program can run, a message number for quillaxMain to show, -1 when the user
// has already been told, or -2 when graphics or intuition is missing. It cleans up nothing itself,
// so closeStuff must follow in either case.
LONG openStuff()
{
    if (LONG failure = openSystemLibraries())
        return failure;
    // Needs locale.library, and comes before the drawers and the later libraries so that their
    // failures can be reported in the user's language. The result is not checked: a missing
    // catalog does not stop the start.
    cat = openCatalogVR("Quillax.catalog", 0, 0);
    keytable::registerCatalogLookup(keyTableText);
    if (!createDirs())
        return MSG_CANNOT_CREATE_QUILLAX_DIRECTORIES;
    if (LONG failure = openLateLibraries())
        return failure;
    if (!openClassLibraries())
        return -1;
    return createClasses();
}

// Undoes openStuff after a full start, a failed one or the help output, by testing each pointer
// first. Objects of the program's classes must be gone before the call.
void closeStuff()
{
    disposeDragPointers();
    // The program's classes are built on MUI and its class libraries, so they go first, then those
    // libraries, and muimaster.library after both. Without muimaster.library none of them was
    // made.
    if (MUIMasterBase) {
        for (MUI_CustomClass **c : deleteOrder) {
            if (*c)
                MUI_DeleteCustomClass(*c);
            *c = nullptr;
        }
        const McCheck closing[] = {
            {"TheBar.mcc", 0, 0, &TheBarBASE},
            {"TheButton.mcc", 0, 0, &TheButtonBASE},
            {"TextEditor.mcc", 0, 0, &TextEditorBASE},
            {"BetterString.mcc", 0, 0, &BetterStringBASE},
            {"HotkeyString.mcc", 0, 0, &HotkeyStringBASE},
            {"NBalance.mcc", 0, 0, &NBalanceBASE},
            {"NList.mcc", 0, 0, &NListBASE},
            {"NListview.mcc", 0, 0, &NListviewBASE},
            {"NListtree.mcc", 0, 0, &NListtreeBASE},
            {"Urltext.mcc", 0, 0, &UrlTextBASE},
        };
        for (const McCheck &c : closing) {
            closeMCC(*c.base, c.name);
            *c.base = nullptr;
        }
    }
    // Sets the global to null as well, so nothing later takes a closed library for an open one.
    auto close = [](Library *&base, CONST_STRPTR name) {
        closeLib(base, name);
        base = nullptr;
    };
    close(MUIMasterBase, "muimaster.library");
    // The catalog belongs to locale.library and has to be closed while that is still open.
    if (LocaleBase) {
        if (cat)
            CloseCatalog(cat);
        cat = nullptr;
    }
    close(LocaleBase, "locale.library");
    close(ExpansionBase, "expansion.library");
    close(UniBase, "uni.library");
    close(KeymapBase, "keymap.library");
    close(AsyncIOBase, "asyncio.library");
    close(AslBase, "asl.library");
    close(LayersBase, "layers.library");
    close(IconBase, "icon.library");
    close(IFFParseBase, "iffparse.library");
    close(DataTypesBase, "datatypes.library");
    close(IntuitionBase, "intuition.library");
    close(GfxBase, "graphics.library");
    close(DiskfontBase, "diskfont.library");
    close(UtilityBase, "utility.library");
    close(CyberGfxBase, "cybergraphics.library");
    close(ArosBase, "aros.library");
    close(ApplicationBase, "application.library");
    ImgDir = nullptr;
    MCCNotInstalled = 0;
}

// "--help" needs no display: only the catalog is opened, for the extended help.
static int showShellHelp()
{
    // Without locale.library the help is still printed, just without a catalog.
    if (openLib(&LocaleBase, "locale.library", 39, 0))
        cat = openCatalogVR("Quillax.catalog", 0, 0);
    printShellHelp();
    closeStuff();
    return 0;
}

// Runs the program from start to end and returns its exit code. Inside, error holds a message
// number, or -1 or -2 for an end without a requester.
int quillaxMain(int argc, char **argv)
{
    // Asked before openStuff, so help also works where no display can be opened.
    if (argc > 0 && shellHelpWanted(argc, argv))
        return showShellHelp();
    int exitCode = 0;
    LONG error = openStuff();
    if (error == -2 && graphicsNoDisplay())
        std::fprintf(stderr, "%s\n", _(MSG_NO_USABLE_DISPLAY)); // a terminal user learns why nothing shows
    Object *app = nullptr;
    StartArgs args{};
    bool argsRead = false;
    if (error) {
        exitCode = 10;
    } else {
        // The system's startup code passes an argc of 0 for a start from Workbench, and argv then
        // points to the start message instead of to arguments.
        _WBenchMsg = argc == 0 ? reinterpret_cast<WBStartup *>(argv) : nullptr;
        exitCode = readArguments(&args);
        argsRead = true;
        // Setting error to -1 ends the start with exit code 10 but without a requester. Any other
        // result lets the application start and stays the exit code unless that start fails.
        if (exitCode == 10) {
            error = -1;
        } else {
            // The font switch is turned round here: the argument asks for no fixed font, the
            // attribute asks for one, so a set noFixedFont gives 0.
            app = NewObject(appClass->mcc_Class, nullptr, MUIA_App_FixedFont, args.noFixedFont ? 0 : 1,
                            MUIA_App_Files, args.files, MUIA_App_CreateIcon, args.createIcon,
                            MUIA_App_ConvertTabs, args.convertTabs, MUIA_App_ListHidden, args.hideList,
                            MUIA_App_ToolBarHidden, args.hideToolBar, MUIA_App_InfoBarHidden,
                            args.hideInfoBar, MUIA_App_LocalMCC, static_cast<LONG>(MCCNotInstalled));
            if (!app && appStartHandedOver()) {
                error = -1; // a first instance took this start's files: end quietly
            } else if (!app) {
                error = MSG_APP_NOT_CREATED;
                exitCode = 10;
            } else if (system() == System::AROS) {
                DoMethod(app, MUIM_Application_Run);
            } else {
                DoMethod(app, MUIM_App_Execute);
            }
        }
    }
    // Done only after the application's loop has ended, because the object was given args.files
    // when it was made. Without argsRead, a failed openStuff would lead to freeing arguments that
    // were never read.
    if (argsRead)
        freeArguments(&args);
    // Has to come before closeStuff, as the requester needs the libraries and the catalog.
    if (exitCode == 10 && error != -1 && error != -2)
        requester(error);
    // The object goes before closeStuff deletes the class it was made from.
    if (app)
        MUI_DisposeObject(app);
    closeStuff();
    return exitCode;
}
