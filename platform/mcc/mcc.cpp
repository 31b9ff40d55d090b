#include "mcc/mcc.h"

#include "devices/timer.h"
#include "mcc/nlisttree.h"
#include "mcc/texteditor.h"
#include "mcc/thebar.h"
#include "mui/area.h"
#include "mui/group.h"
#include "mui/muimaster.h"
#include "mui/text.h"
#include "mui/virtgroup.h"
#include "mui/widgets.h"

#include <QDesktopServices>
#include <QLineEdit>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

namespace
{

// The classes live as long as the process.
std::map<std::string, IClass *> &made()
{
    static auto *m = new std::map<std::string, IClass *>;
    return *m;
}

// ---- Urltext: a text that keeps its link and opens it when clicked ----

// The desktop opens the link; a run with QUILLAX_LINK_LOG set (the tests) writes it into that
// file instead, one line per click.
void openLink(const std::string &url)
{
    if (url.empty())
        return;
    if (const char *log = std::getenv("QUILLAX_LINK_LOG")) {
        std::ofstream(log, std::ios::app) << url << '\n';
        return;
    }
    QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

// Drawn as a link: in the link colour, underlined, with the hand pointer.
void lookLikeALink(Object *obj)
{
    QWidget *w = muiAreaContent(obj);
    if (!w)
        return;
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, p.color(QPalette::Link));
    w->setPalette(p);
    QFont f = w->font();
    f.setUnderline(true);
    w->setFont(f);
    w->setCursor(Qt::PointingHandCursor);
}

struct UrlState {
    std::string url;
    std::string text;
};
struct UrlData {
    UrlState *s;
};

IClass *urlClass = nullptr;

IPTR urlDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        TagItem *list = reinterpret_cast<opSet *>(msg)->ops_AttrList;
        const char *url = reinterpret_cast<const char *>(GetTagData(MUIA_Urltext_Url, 0, list));
        const char *text = reinterpret_cast<const char *>(GetTagData(MUIA_Urltext_Text, 0, list));
        const char *shown = text ? text : (url ? url : "");
        obj = DoSuperNew(cl, obj, list, MUIA_Text_Contents, shown, MUIA_Text_SetMax, TRUE, MUIA_InputMode,
                         MUIV_InputMode_RelVerify);
        if (!obj)
            return 0;
        auto *s = new UrlState;
        s->url = url ? url : "";
        s->text = text ? text : "";
        INST<UrlData>(cl, obj)->s = s;
        lookLikeALink(obj);
        return toIPTR(obj);
    }
    case OM_DISPOSE:
        delete INST<UrlData>(cl, obj)->s;
        return DoSuperMethodA(cl, obj, msg);
    case OM_SET: {
        UrlState *s = INST<UrlData>(cl, obj)->s;
        TagItem *walk = reinterpret_cast<opSet *>(msg)->ops_AttrList;
        while (TagItem *t = NextTagItem(&walk)) {
            const char *v = reinterpret_cast<const char *>(t->ti_Data);
            if (t->ti_Tag == MUIA_Pressed && !t->ti_Data) {
                openLink(s->url); // released over the link: a click
                continue;
            }
            if (t->ti_Tag == MUIA_Urltext_Url)
                s->url = v ? v : "";
            else if (t->ti_Tag == MUIA_Urltext_Text)
                s->text = v ? v : "";
            else
                continue;
            SetAttrs(obj, MUIA_NoNotify, TRUE, MUIA_Text_Contents,
                     (s->text.empty() ? s->url : s->text).c_str());
        }
        return DoSuperMethodA(cl, obj, msg);
    }
    case OM_GET: {
        auto *m = reinterpret_cast<opGet *>(msg);
        UrlState *s = INST<UrlData>(cl, obj)->s;
        if (m->opg_AttrID == MUIA_Urltext_Url) {
            *m->opg_Storage = toIPTR(s->url.c_str());
            return TRUE;
        }
        if (m->opg_AttrID == MUIA_Urltext_Text) {
            *m->opg_Storage = toIPTR(s->text.c_str());
            return TRUE;
        }
        return DoSuperMethodA(cl, obj, msg);
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

// ---- Crawling: a virtual group that scrolls its contents up, slowly and for ever ----

constexpr int crawlStepMs = 50;

struct CrawlData {
    QTimer *timer;
};

// One pixel up; at the end the view goes back by half the contents, which the program lists
// twice, so the picture stays the same and the scrolling has no gap.
void crawlStep(Object *obj)
{
    QWidget *w = muiWidget(obj);
    const auto virtH = static_cast<LONG>(xget(obj, MUIA_Virtgroup_Height));
    const LONG visible = w ? w->contentsRect().height() : 0;
    if (virtH <= visible || visible <= 0)
        return;
    LONG top = static_cast<LONG>(xget(obj, MUIA_Virtgroup_Top)) + 1;
    if (top + visible > virtH)
        top = std::max<LONG>(0, top - virtH / 2);
    SetAttrs(obj, MUIA_Virtgroup_Top, top);
}

IPTR crawlDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        obj = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, msg));
        if (!obj)
            return 0;
        auto *timer = new QTimer(muiWidget(obj));
        // QUILLAX_TIME_SCALE hurries it as it does every timer.
        timer->setInterval(std::max<int>(1, crawlStepMs / static_cast<int>(TimerTimeScale())));
        QObject::connect(timer, &QTimer::timeout, [obj] { crawlStep(obj); });
        INST<CrawlData>(cl, obj)->timer = timer;
        return toIPTR(obj);
    }
    case OM_DISPOSE:
        delete INST<CrawlData>(cl, obj)->timer;
        return DoSuperMethodA(cl, obj, msg);
    case MUIM_Show:
        INST<CrawlData>(cl, obj)->timer->start();
        return DoSuperMethodA(cl, obj, msg);
    case MUIM_Hide:
        INST<CrawlData>(cl, obj)->timer->stop();
        return DoSuperMethodA(cl, obj, msg);
    case MUIM_AskMinMax: {
        const IPTR r = DoSuperMethodA(cl, obj, msg);
        // As wide as its lines: only the height is the window onto them.
        if (MUI_MinMax *mm = reinterpret_cast<MUIP_AskMinMax *>(msg)->MinMaxInfo) {
            mm->MinWidth = std::max(mm->MinWidth, mm->DefWidth);
            mm->DefHeight = std::clamp(mm->DefHeight, mm->MinHeight, mm->MaxHeight);
        }
        return r;
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

IPTR passDispatcher(IClass *cl, Object *obj, Msg msg)
{
    return DoSuperMethodA(cl, obj, msg);
}

// A class made in its own unit.
void adopt(const char *name, IClass *cl)
{
    made().emplace(name, cl);
}

// ---- BetterString: the line edit's own cut, copy, paste and select all, for a menu to call ----

QLineEdit *lineEdit(Object *obj)
{
    return qobject_cast<QLineEdit *>(muiAreaContent(obj));
}

IPTR betterStringDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        obj = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, msg));
        // Right clicks are the object's: its own menu, when it has one.
        if (QLineEdit *e = obj ? lineEdit(obj) : nullptr) {
            e->setContextMenuPolicy(Qt::NoContextMenu);
            if (GetTagData(MUIA_BetterString_NoInput, FALSE, reinterpret_cast<opSet *>(msg)->ops_AttrList))
                e->setReadOnly(true);
        }
        return toIPTR(obj);
    case OM_GET: {
        auto *m = reinterpret_cast<opGet *>(msg);
        if (m->opg_AttrID != MUIA_BetterString_SelectSize)
            return DoSuperMethodA(cl, obj, msg);
        QLineEdit *e = lineEdit(obj);
        *m->opg_Storage = e ? static_cast<IPTR>(muiQStringToCodeset(e->selectedText()).size()) : 0;
        return TRUE;
    }
    case MUIM_BetterString_DoAction: {
        QLineEdit *e = lineEdit(obj);
        if (!e)
            return FALSE;
        // Cut and paste change the text as typing does: the contents follow and notify.
        const QString before = e->text();
        switch (messageAs<MUIP_BetterString_DoAction>(msg).action) {
        case MUIV_BetterString_DoAction_Cut:
            e->cut();
            break;
        case MUIV_BetterString_DoAction_Copy:
            e->copy();
            break;
        case MUIV_BetterString_DoAction_Paste:
            e->paste();
            break;
        case MUIV_BetterString_DoAction_SelectAll:
            e->selectAll();
            break;
        case MUIV_BetterString_DoAction_Undo:
            e->undo();
            break;
        case MUIV_BetterString_DoAction_Redo:
            e->redo();
            break;
        default:
            return FALSE;
        }
        if (e->text() != before)
            SetAttrs(obj, MUIA_String_Contents, muiQStringToCodeset(e->text()).c_str());
        return TRUE;
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

void make(const char *name, IClass *super, ULONG size, ClassDispatcher d, IClass **slot = nullptr)
{
    if (made().count(name))
        return;
    IClass *cl = MakeClass(name, nullptr, super, size, 0);
    cl->cl_Dispatcher = d;
    AddClass(cl);
    made()[name] = cl;
    if (slot)
        *slot = cl;
}

} // namespace

void mccRegisterClasses()
{
    adopt(MUIC_TheButton, TheButtonClass());
    adopt(MUIC_TheBar, TheBarClass());
    adopt(MUIC_TextEditor, TextEditorClass());
    make(MUIC_BetterString, StringClass(), 0, betterStringDispatcher);
    make(MUIC_HotkeyString, StringClass(), 0, passDispatcher);
    make(MUIC_NBalance, BalanceClass(), 0, passDispatcher);
    make(MUIC_Urltext, TextClass(), sizeof(UrlData), urlDispatcher, &urlClass);
    make(MUIC_NList, GroupClass(), 0, passDispatcher);
    make(MUIC_NListview, GroupClass(), 0, passDispatcher);
    adopt(MUIC_NListtree, NListtreeClass());
    make(MUIC_Crawling, VirtgroupClass(), sizeof(CrawlData), crawlDispatcher);
}

IClass *mccClass(const char *name)
{
    auto it = made().find(name ? name : "");
    return it == made().end() ? nullptr : it->second;
}
