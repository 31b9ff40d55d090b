/*
 * Builds the about window, a subclass of Window.mui that starts with a loading gauge and later
 * shows an OK button in its place. mNew makes both rows but puts only the gauge row into the root
 * group; the first non-zero MUIA_About_Loaded makes mSet swap them through showOkRow. Closing runs
 * through MUIA_About_Close, which the button and the close request both set and which a
 * notification from createAbout turns into MUIA_Window_Open FALSE. The object outlives closing:
 * createAbout hands the same one back as long as the caller's slot holds it.
 */
#include "prefs/about.h"

#include "core/format.h"
#include "core/loc.h"
#include "core/quillax.h"
#include "core/utils.h"
#include "iffparse/iffparse.h"
#include "mcc/mcc.h"
#include "mui/calls.h"
#include "mui/dtpic.h"
#include "mui/group.h"
#include "mui/widgets.h"
#include "mui/window.h"
#include "prefs/labels.h"
#include "system/system.h"
#include "workspace/attrTable.h"

#include <new>
#include <string>

namespace
{

constexpr LONG GAUGE_MAX = 10;

// Holds only plain pointers and flags, so mNew can fill a local one before the object exists and
// copy it in, and mDispose needs no destructor call. loadingRow and gauge are valid until
// showOkRow clears both.
struct AboutData {
    Object *root = nullptr;
    Object *okButton = nullptr;
    Object *okRow = nullptr;
    Object *loadingRow = nullptr;
    Object *gauge = nullptr;
    Object *content = nullptr;
    Object *credits = nullptr;
    LONG closed = FALSE;
    LONG loaded = FALSE;
    bool okRowShown = false; // in the window, whatever Loaded was set to since
};

Object *hbar()
{
    return MUI_NewObject(MUIC_Rectangle, MUIA_Rectangle_HBar, TRUE, MUIA_FixHeight, 4, MUIA_VertWeight, 0);
}

// Weight 0 keeps this filler from claiming spare height, while its width stays free, which is what
// makeOkRow relies on to the left and right of the button.
Object *space()
{
    return MUI_NewObject(MUIC_Rectangle, MUIA_VertWeight, 0);
}

Object *centredLine(CONST_STRPTR text)
{
    return MUI_NewObject(MUIC_Text, MUIA_Text_PreParse, "\33c", MUIA_Text_Contents, text);
}

// A link, or the address in bold italics where no link can be made.
Object *link(const std::string &shown, const std::string &url)
{
    if (Object *o = MUI_NewObject(MUIC_Urltext, MUIA_Font, MUIV_Font_Normal, MUIA_Urltext_Text, shown.c_str(),
                                  MUIA_Urltext_Url, url.c_str(), MUIA_Text_PreParse, "\33c"))
        return o;
    // The fallback shows the visible text, not the target, so the mail line appears without its
    // "mailto:" prefix.
    return centredLine(("\33b\33i" + shown).c_str());
}

// The credits, once: the owner line, the mail link, the licence, the web link, the translation
// credit and a gap.
void addCredits(std::vector<TagItem> &t)
{
    for (Object *o :
         {centredLine(_(MSG_COPYRIGHT)), link(aboutMailAddress, std::string("mailto:") + aboutMailAddress),
          centredLine(_(MSG_LICENCE)), link(aboutWebAddress, aboutWebAddress),
          centredLine(_(MSG_TRANSLATION_CREDIT)), centredLine(" \n \n ")})
        t.push_back({MUIA_Group_Child, toIPTR(o)});
}

Object *makeCredits()
{
    std::vector<TagItem> lines;
    // Twice over, so that the scrolling runs on without a gap.
    addCredits(lines);
    addCredits(lines);
    lines.push_back({TAG_DONE, 0});
    Object *inner = MUI_NewObjectA(MUIC_Group, lines.data());
    // The height comes from a few blank lines rather than from the inner group. The twelve credit
    // entries (two runs of six) are therefore taller than the visible area, which gives the
    // crawling something to move.
    return MUI_NewObject(MUIC_Crawling, MUIA_Background, MUII_SHINE, MUIA_FixHeightTxt, "\n\n",
                         MUIA_Group_Child, inner);
}

Object *makeContent(AboutData &d, const std::string &version)
{
    std::vector<TagItem> t{
        {MUIA_Background, MUII_SHINE}, {MUIA_InnerTop, 3}, {MUIA_InnerLeft, 3}, {MUIA_InnerRight, 3}};
    // Without its group the logo is left out.
    if (Object *logo = MUI_NewObject(MUIC_Group, MUIA_Background, MUII_SHINE, MUIA_Group_Child,
                                     MUI_NewObject(MUIC_Dtpic, MUIA_Dtpic_Name, "PROGDIR:images/logo.iff")))
        t.push_back({MUIA_Group_Child, toIPTR(logo)});
    // Kept in d as well as in the group, because mSet later passes the credits to greyWhileAsleep
    // on their own.
    d.credits = makeCredits();
    for (Object *o :
         {hbar(), MUI_NewObject(MUIC_Text, MUIA_Background, MUII_SHINE, MUIA_Text_Contents, version.c_str()),
          hbar(), d.credits})
        t.push_back({MUIA_Group_Child, toIPTR(o)});
    t.push_back({TAG_DONE, 0});
    return MUI_NewObjectA(MUIC_Group, t.data());
}

Object *makeLoadingRow(AboutData &d)
{
    d.gauge =
        MUI_NewObject(MUIC_Gauge, MUIA_Frame, MUIV_Frame_Gauge, MUIA_InnerLeft, 0, MUIA_InnerRight, 0,
                      MUIA_InnerTop, 0, MUIA_InnerBottom, 0, MUIA_Gauge_Max, GAUGE_MAX, MUIA_Gauge_Current, 0,
                      MUIA_Gauge_Horiz, TRUE, MUIA_Gauge_InfoText, _(MSG_LOADING));
    return MUI_NewObject(
        MUIC_Group, MUIA_Group_Child, space(), MUIA_Group_Child,
        MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Spacing, 0, MUIA_Group_Child, d.gauge));
}

Object *makeOkRow(AboutData &d)
{
    d.okButton = muiMakeButton(_(MSG_OK_201));
    // With MUIA_Group_SameSize the three cells of the inner row are equally wide, so the button
    // sits centred between its two fillers.
    return MUI_NewObject(MUIC_Group, MUIA_Group_Child, space(), MUIA_Group_Child, hbar(), MUIA_Group_Child,
                         MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_SameSize, TRUE,
                                       MUIA_Group_Child, space(), MUIA_Group_Child, d.okButton,
                                       MUIA_Group_Child, space()),
                         MUIA_Group_Child, space());
}

IPTR mNew(IClass *cl, Object *obj, opSet *msg)
{
    AboutData local;
    const std::string version = formatText(_(MSG_ABOUT_VERSION_LINE), builtinString(MSG_ABOUT_VERSION_LINE),
                                           {programVersion, systemName(), programDate});
    local.content = makeContent(local, version);
    local.loadingRow = makeLoadingRow(local);
    local.okRow = makeOkRow(local);
    local.root = MUI_NewObject(MUIC_Group, MUIA_Background, MUII_SHINE, MUIA_Group_Rows, 2,
                               MUIA_Group_Spacing, 0, MUIA_InnerLeft, WINDOW_MARGIN, MUIA_InnerRight,
                               WINDOW_MARGIN, MUIA_InnerTop, WINDOW_MARGIN, MUIA_InnerBottom, WINDOW_MARGIN,
                               MUIA_Group_Child, local.content, MUIA_Group_Child, local.loadingRow);
    // MUI makes no group from a null child, so a failed content, gauge or button shows up here as
    // a null root or okRow. The two are not yet connected, so each has to be disposed of
    // separately.
    if (!local.root || !local.okRow) {
        MUI_DisposeObject(local.root);
        MUI_DisposeObject(local.okRow);
        return 0;
    }
    // Outside MorphOS the tag becomes TAG_IGNORE, and a tag walk passes over the pair together
    // with its FALSE.
    const BOOL mos = system() == System::MOS;
    obj = DoSuperNew(cl, obj, msg->ops_AttrList, MUIA_Window_ScreenTitle, _(MSG_QUILLAX),
                     MUIA_Window_SizeGadget, FALSE, MUIA_Window_CloseGadget, FALSE, MUIA_Window_Option_E262,
                     FALSE, MUIA_Window_Option_3C55, FALSE, MUIA_Window_Option_324E, FALSE,
                     mos ? MUIA_Window_Option_2F40 : TAG_IGNORE, FALSE, MUIA_Window_ID,
                     MAKE_ID('Q', 'L', 'X', '3'), MUIA_Window_UseRightBorderScroller, FALSE,
                     MUIA_Window_RootObject, local.root, MUIA_Window_DefaultObject, local.okButton);
    if (!obj) {
        MUI_DisposeObject(local.okRow); // the superclass disposed of the root it was given
        return 0;
    }
    AboutData &d = *new (INST_DATA(cl, obj)) AboutData(local);
    muiNotify(obj, MUIA_Window_CloseRequest, TRUE, obj, MUIM_Set, MUIA_About_Close, TRUE);
    // MUIA_Pressed goes to FALSE when the button is released, so the window closes on release and
    // not on the press.
    muiNotify(d.okButton, MUIA_Pressed, FALSE, obj, MUIM_Set, MUIA_About_Close, TRUE);
    return toIPTR(obj);
}

// The row that is not in the window is this object's to dispose.
IPTR mDispose(IClass *cl, Object *obj, Msg msg)
{
    AboutData &d = *INST<AboutData>(cl, obj);
    // Worked out before the superclass call, since the instance data is gone once OM_DISPOSE has
    // gone through. A shown okRow is a child of root and goes with the window; disposing of it
    // here too would free it twice.
    Object *spare = d.okRowShown ? nullptr : d.okRow;
    const IPTR result = DoSuperMethodA(cl, obj, msg);
    MUI_DisposeObject(spare);
    return result;
}

// Loading is over: the gauge goes for good, the OK button comes.
void showOkRow(AboutData &d)
{
    // The exchange is bracketed by InitChange and ExitChange, as MUI requires for a group in an
    // open window, so the layout is redone once for both steps.
    DoMethod(d.root, MUIM_Group_InitChange);
    DoMethod(d.root, OM_REMMEMBER, d.loadingRow);
    // OM_REMMEMBER only detaches the row, so from that point nothing else would free it. The gauge
    // is its descendant and goes with it, which is why both pointers are cleared: a later
    // MUIA_About_Progress then finds no gauge and does nothing.
    MUI_DisposeObject(d.loadingRow);
    d.loadingRow = d.gauge = nullptr;
    DoMethod(d.root, OM_ADDMEMBER, d.okRow);
    // From here on the window owns the row, and mDispose must leave it alone.
    d.okRowShown = true;
    DoMethod(d.root, MUIM_Group_ExitChange);
}

IPTR mSet(IClass *cl, Object *obj, opSet *msg)
{
    AboutData &d = *INST<AboutData>(cl, obj);
    bool sleep = false;
    TagItem *walk = msg->ops_AttrList;
    while (TagItem *t = NextTagItem(&walk)) {
        const IPTR v = t->ti_Data;
        switch (t->ti_Tag) {
        case MUIA_About_Close:
            storeDropEqual(d.closed, t);
            break;
        case MUIA_About_Loaded:
            // An unchanged value is blanked out in the caller's own list, so the superclass, which
            // gets the same list below, skips it.
            if (static_cast<LONG>(v) == d.loaded) {
                t->ti_Tag = TAG_IGNORE;
                break;
            }
            d.loaded = static_cast<LONG>(v);
            // The swap happens once in the object's life. If Loaded goes TRUE, FALSE, TRUE, the
            // last step finds loadingRow already nullptr, and the OK row simply stays where the
            // first step put it.
            if (d.loaded && d.loadingRow)
                showOkRow(d);
            break;
        case MUIA_About_Progress:
            if (d.gauge)
                set(d.gauge, MUIA_Gauge_Current, v);
            break;
        case MUIA_Window_Open:
            // The next OK is a change again.
            if (v)
                d.closed = FALSE;
            break;
        case MUIA_Window_Sleep:
            sleep = true;
            break;
        default:
            break;
        }
    }
    // The superclass gets the list after the loop, so it sees the tags as rewritten above. Greying
    // waits until this call has handled MUIA_Window_Sleep; okRow is passed along even while it is
    // outside the window.
    const IPTR result = DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    if (sleep)
        greyWhileAsleep(obj, {d.root, d.okRow, d.credits});
    return result;
}

IPTR aboutDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return mNew(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_DISPOSE:
        return mDispose(cl, obj, msg);
    case OM_SET:
        return mSet(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_GET: {
        auto *m = reinterpret_cast<opGet *>(msg);
        // The one attribute answered here; a get of MUIA_About_Loaded or MUIA_About_Progress goes
        // on to the superclass.
        if (m->opg_AttrID == MUIA_About_Close) {
            *m->opg_Storage = toIPTR(INST<AboutData>(cl, obj)->closed);
            return TRUE;
        }
        return DoSuperMethodA(cl, obj, msg);
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

} // namespace

// Gives the window in slot, making it on the first call. The slot is written only after success,
// so a failed attempt leaves it nullptr and the next call tries again.
Object *createAbout(Object *&slot, Object *refWindow)
{
    if (slot)
        return slot;
    Object *w = NewObject(aboutClass->mcc_Class, nullptr, MUIA_Window_Title, _(MSG_ABOUT_QUILLAX),
                          MUIA_Window_RefWindow, refWindow, TAG_DONE, 0);
    if (!w)
        return nullptr;
    slot = w;
    // MUIV_NotTriggerValue passes on the negated value: MUIA_About_Close TRUE sets
    // MUIA_Window_Open to FALSE. The window is only closed by this, not disposed of, so the
    // pointer in slot stays valid.
    muiNotify(w, MUIA_About_Close, MUIV_EveryTime, w, MUIM_Set, MUIA_Window_Open, MUIV_NotTriggerValue);
    return w;
}

MUI_CustomClass *initAboutClass()
{
    // createAbout reads aboutClass->mcc_Class without a check, so the class has to exist before
    // its first call. The size given here is the instance space that mNew constructs AboutData in.
    return MUI_CreateCustomClass(nullptr, "Window.mui", nullptr, sizeof(AboutData), aboutDispatcher);
}
