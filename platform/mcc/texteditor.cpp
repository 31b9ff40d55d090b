/*
 * Connects a text model and a Qt view to the object system: the dispatcher turns method messages
 * into calls on the model, and the view is the widget shown in the object's area. Changes in the
 * model return through a listener to note, which gathers them while a batch is open. When the
 * outermost batch ends, flush passes the gathered change to the view and sends the attributes that
 * differ from the last report through the object's own OM_SET, tagged as a report so that
 * applyTags does not act on them. A notification may dispose the object during that set, so code
 * that goes on after it checks a token first.
 */
#include "mcc/texteditor.h"

#include "mcc/mcc.h"
#include "mcc/texteditor_view.h"
#include "mui/application.h"
#include "mui/eventloop.h"
#include "mui/window.h"

#include <QPointer>
#include <QScrollBar>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

using textmodel::Pos;

namespace
{

// Handed to makePublicClass by TextEditorClass. While it is null, textEditorView answers null
// whatever object it is asked about.
IClass *editorClass = nullptr;

// Goes through the signed type so that a negative number survives the trip: an IPTR with all bits
// set comes back as -1.
LONG asLong(IPTR v)
{
    return static_cast<LONG>(static_cast<SIPTR>(v));
}

// A malloc'd, NUL-ended copy the caller frees with free(); null without memory.
char *newCopy(std::string_view text)
{
    // The extra byte is for the closing NUL, so an empty text still gets a block of its own and
    // null is left to mean that memory ran out.
    auto *out = static_cast<char *>(std::malloc(text.size() + 1));
    if (!out)
        return nullptr;
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return out;
}

// The state last reported through OM_SET, so that only what changed is reported again.
struct Reported {
    // x is the cursor's column and y its line, both counted from 0; flow is the alignment of the
    // line the cursor is in.
    LONG x = 0, y = 0, flow = 0;
    bool marked = false, changed = false, undo = false, redo = false;
};

// The model's listener and busy hook and the view all hold plain references to this state, so
// mDispose has to detach them before it deletes it.
struct EditorState final : TextEditorView::Host {
    Object *self = nullptr;
    textmodel::TextModel model;
    // The area's widget owns the view. The QPointer turns null when the widget goes, which is why
    // its users test it first.
    QPointer<TextEditorView> view;
    int depth = 0; // open batches
    bool flushing = false;
    textmodel::ChangeInfo pending;
    Reported reported;
    // A paste is reported because it happened, not because the number differs: two pastes in
    // separate batches that lose the same amount give two reports.
    bool pasteReport = false;
    LONG pasteLost = 0;
    LONG wrapBorder = 0;
    bool fixedFont = false;
    bool quiet = false;
    Object *slider = nullptr;
    // mGet answers a pointer to this box, so the caller's values change with the next such get and
    // the pointer ends with the editor.
    Rectangle cursorBox;

    // Joins one change from the model into pending, so that a batch of many edits reaches the view
    // as one range of lines.
    void note(const textmodel::ChangeInfo &c)
    {
        if (c.what & textmodel::CHANGE_TEXT) {
            // Without CHANGE_TEXT the pending line numbers mean nothing, so the first text change
            // is copied; joining it would stretch the range to lines that did not change.
            const bool both = pending.what & textmodel::CHANGE_TEXT;
            pending.firstLine = both ? std::min(pending.firstLine, c.firstLine) : c.firstLine;
            constexpr std::size_t moved = textmodel::ChangeInfo{}.lastLine;
            pending.lastLine = !both ? c.lastLine
                               : pending.lastLine == moved || c.lastLine == moved
                                   ? moved
                                   : std::max(pending.lastLine, c.lastLine);
        }
        pending.what |= c.what;
        // The model is still inside the call that made the change, so publishing waits for the
        // event loop. The empty batch is there for its end, which runs flush. With the view as
        // context, Qt drops the call if the view is destroyed first.
        if (depth == 0 && !flushing && view) // a change outside any batch: publish it soon
            QTimer::singleShot(0, view, [this] { batch([] {}); });
    }

    void flush();
    void userAction(std::function<void()> action) override;
    void batch(std::function<void()> action) override;
    void pasted(std::size_t lost) override
    {
        // Capped so that a huge count does not turn negative in a LONG: 3000000000 is reported as
        // 2147483647.
        pasteLost = static_cast<LONG>(std::min<std::size_t>(lost, INT32_MAX));
        pasteReport = true;
    }

    // A long search, or a run of searches and replaces close together (Replace All), keeps the
    // windows painting: every 50 ms of it, pending paint and timer events are dispatched. User
    // input waits, queued, until the run ends.
    using Clock = std::chrono::steady_clock;
    // lastCall tells a pause from a run, lastBreath when events were last dispatched. With calls
    // at 0, 30 and 60 ms after a pause, the first starts the run, the second returns early and the
    // third dispatches, being 60 ms past lastBreath.
    Clock::time_point lastCall{}, lastBreath{};
    void breathe()
    {
        const Clock::time_point now = Clock::now();
        if (now - lastCall > std::chrono::milliseconds(100)) // after a pause a new run begins
            lastBreath = now;
        lastCall = now;
        if (now - lastBreath < std::chrono::milliseconds(50))
            return;
        lastBreath = now;
        breathing = true;
        muiProcessPendingEvents(false);
        breathing = false;
    }
    // True while events are dispatched from inside a search: a search or replace that one of
    // them asks for is refused, so the text never changes under the running search.
    bool breathing = false;
};

// Instance data is just a pointer, because EditorState has members whose constructors and
// destructors must run; mNew and mDispose see to that with new and delete.
struct EditorData {
    EditorState *s;
};

EditorState *stateOf(IClass *cl, Object *obj)
{
    return INST<EditorData>(cl, obj)->s;
}

// Changes to the model happen inside a batch; when the outermost one ends, the view catches up
// and the new state is reported through the object's own OM_SET.
class Batch
{
  public:
    explicit Batch(EditorState *s) : s_(s) { ++s_->depth; }
    ~Batch()
    {
        // Nested batches only count down; the last one to close publishes. The flush may end with
        // the editor disposed, so s_ is not touched after it, and the methods that hold a batch
        // work out their result before it closes.
        if (--s_->depth == 0)
            s_->flush();
    }
    Batch(const Batch &) = delete;
    Batch &operator=(const Batch &) = delete;

  private:
    EditorState *s_;
};

// Runs rounds of updating the view, comparing the model with reported and sending the differences,
// until a round finds nothing to send and nothing new pending.
void EditorState::flush()
{
    if (flushing)
        return;
    flushing = true;
    // Keeps batches opened by a notification from reaching zero: they go from 1 to 2 and back to
    // 1, and their changes wait in pending for the next round here.
    ++depth;
    // Taken before the first report, since self can no longer be read once a notification has
    // disposed the object.
    const ObjectToken alive = objectToken(self);
    // Reports may cause more changes (a notification sets the cursor): catch up with those too,
    // within reason.
    for (int round = 0; round < 8; ++round) {
        // Pending is emptied before the view or a notification runs, so that changes they cause
        // are kept for the next round instead of being wiped afterwards.
        const textmodel::ChangeInfo c = pending;
        pending = {};
        if (c.what && view)
            view->modelChanged(c);
        const Pos cur = model.cursor();
        Reported now;
        now.x = static_cast<LONG>(cur.col);
        now.y = static_cast<LONG>(cur.line);
        now.flow = static_cast<LONG>(model.flow(cur.line));
        now.marked = model.hasMark();
        now.changed = model.hasChanged();
        now.undo = model.canUndo();
        now.redo = model.canRedo();
        // The first tag marks the set as a report. A list that still has one entry below therefore
        // has nothing to tell.
        std::vector<TagItem> t{{MUIA_TextEditor_Report, TRUE}};
        auto add = [&](bool differs, IPTR tag, IPTR value) {
            if (differs)
                t.push_back({tag, value});
        };
        add(now.x != reported.x, MUIA_TextEditor_CursorX, static_cast<IPTR>(now.x));
        add(now.y != reported.y, MUIA_TextEditor_CursorY, static_cast<IPTR>(now.y));
        add(now.flow != reported.flow, MUIA_TextEditor_Flow, static_cast<IPTR>(now.flow));
        add(now.marked != reported.marked, MUIA_TextEditor_AreaMarked, now.marked);
        // Every edit reports the flag, also when it was set already: whoever cleared its own
        // copy of it (an autosave) sees the text change again.
        add(now.changed != reported.changed || (now.changed && (c.what & textmodel::CHANGE_TEXT)),
            MUIA_TextEditor_HasChanged, now.changed);
        add(now.undo != reported.undo, MUIA_TextEditor_UndoAvailable, now.undo);
        add(now.redo != reported.redo, MUIA_TextEditor_RedoAvailable, now.redo);
        add(pasteReport, MUIA_TextEditor_PasteLost, static_cast<IPTR>(pasteLost));
        // Must come before the set goes out: a notification that sets the cursor writes its own
        // values into reported, and a later copy would overwrite them.
        reported = now;
        pasteReport = false;
        if (t.size() == 1 && !pending.what)
            break;
        if (t.size() > 1) {
            t.push_back({TAG_DONE, 0});
            SetAttrsA(self, t.data());
            if (!tokenAlive(alive))
                return; // disposed by a notification: nothing of ours is left
        }
    }
    // If notifications keep changing things for all eight rounds, the loop gives up; a change
    // still pending stays there and goes out with the next flush.
    --depth;
    flushing = false;
}

void EditorState::batch(std::function<void()> action)
{
    Batch b(this);
    action();
}

// Runs an action from the view as user input, inside a batch. The token is tested when the action
// runs, because s is a plain pointer that holds good only while the object lives.
void EditorState::userAction(std::function<void()> action)
{
    Object *obj = self;
    EditorState *s = this;
    const ObjectToken alive = objectToken(obj);
    muiUserInput(obj, [s, alive, action = std::move(action)] {
        if (!tokenAlive(alive))
            return;
        Batch b(s);
        action();
    });
}

// ---- the ARexx commands ----

bool commandIs(std::string_view cmd, std::string_view name)
{
    // The name must be given in capitals, as only the command is folded. It has to end at a blank
    // or at the end of the text: "cut" and "Cut x" match CUT, "cutter" does not.
    if (cmd.size() < name.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(cmd[i])) != name[i])
            return false;
    const std::string_view rest = cmd.substr(name.size());
    return rest.empty() || rest.front() == ' ' || rest.front() == '\t';
}

// The kind of answer depends on the command: GOTOLINE gives a malloc'd decimal string that the
// caller frees, the others a plain TRUE or FALSE. An unknown command gives 0, which looks the same
// as FALSE.
IPTR runCommand(EditorState *s, std::string_view cmd)
{
    while (!cmd.empty() && (cmd.front() == ' ' || cmd.front() == '\t'))
        cmd.remove_prefix(1);
    while (!cmd.empty() && (cmd.back() == ' ' || cmd.back() == '\t' || cmd.back() == '\n'))
        cmd.remove_suffix(1);
    textmodel::TextModel &m = s->model;
    TextEditorView *v = s->view;
    if (commandIs(cmd, "GOTOLINE")) {
        // The name has 8 letters, and strtol skips the blanks after it. The copy is needed because
        // strtol wants a closing NUL, which a trimmed view need not have.
        const std::string arg(cmd.substr(8));
        char *end = nullptr;
        // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
        // make a good number fail. "GOTOLINE 12x" goes to 12; without digits the command answers
        // 0.
        errno = 0;
        const long n = std::strtol(arg.c_str(), &end, 10);
        if (end == arg.c_str() || errno == ERANGE)
            return 0;
        const std::size_t reached = m.gotoLine(n);
        return toIPTR(newCopy(std::to_string(reached)));
    }
    if (commandIs(cmd, "CUT"))
        return v && v->cut() ? TRUE : FALSE;
    if (commandIs(cmd, "COPY"))
        return v && v->copy() ? TRUE : FALSE;
    if (commandIs(cmd, "PASTE")) {
        if (v)
            v->paste();
        return TRUE;
    }
    if (commandIs(cmd, "DELETE")) {
        // With a block marked DELETE removes the block, otherwise it deletes forward from the
        // cursor. ERASE below handles the block alone and answers FALSE without one.
        if (!m.deleteMarked())
            m.deleteForward();
        return TRUE;
    }
    if (commandIs(cmd, "ERASE"))
        return m.deleteMarked() ? TRUE : FALSE;
    if (commandIs(cmd, "UNDO"))
        return m.undo() ? TRUE : FALSE;
    if (commandIs(cmd, "REDO"))
        return m.redo() ? TRUE : FALSE;
    if (commandIs(cmd, "SELECTALL")) {
        m.selectAll();
        return TRUE;
    }
    if (commandIs(cmd, "SELECTNONE")) {
        m.clearMark();
        return TRUE;
    }
    if (commandIs(cmd, "TOUPPER")) {
        m.toUpper(m.caseTable());
        return TRUE;
    }
    if (commandIs(cmd, "TOLOWER")) {
        m.toLower(m.caseTable());
        return TRUE;
    }
    return 0;
}

// ---- the slider ----

// The page's scroll bar object: its area shows a Qt scroll bar that follows the view. An area
// that already shows one is driven as it is; any other area gets one.
QScrollBar *sliderBar(Object *slider)
{
    if (!slider || !muiWidget(slider))
        return nullptr;
    if (auto *bar = qobject_cast<QScrollBar *>(muiAreaContent(slider)))
        return bar;
    // Content of another kind is left in place and null is answered, so a widget put there for
    // something else is not replaced.
    if (muiAreaContent(slider))
        return nullptr;
    auto *bar = new QScrollBar(Qt::Vertical);
    muiAreaSetContent(slider, bar);
    return bar;
}

// ---- the handlers ----

void applyCursor(EditorState *s, const LONG *x, const LONG *y)
{
    // A null pointer keeps that coordinate as it is. Negative values become 0; values past the end
    // are passed to the model unchanged.
    const Pos cur = s->model.cursor();
    Pos to = cur;
    if (y)
        to.line = static_cast<std::size_t>(std::max<LONG>(0, *y));
    if (x)
        to.col = static_cast<std::size_t>(std::max<LONG>(0, *x));
    s->model.setCursor(to);
}

// The tags of a set or of creation that command the editor. A report carries values already in
// force and changes nothing here.
void applyTags(EditorState *s, TagItem *list, bool creation)
{
    if (!creation && GetTagData(MUIA_TextEditor_Report, FALSE, list))
        return;
    Batch b(s);
    // The cursor tags are gathered here and applied after the walk, so their order does not
    // matter. Applying column 40 at once could cut it to the length of the old line before the new
    // line is known.
    LONG x = 0, y = 0;
    bool hasX = false, hasY = false;
    TagItem *walk = list;
    while (TagItem *t = NextTagItem(&walk)) {
        const IPTR v = t->ti_Data;
        switch (t->ti_Tag) {
        case MUIA_TextEditor_CursorX:
            x = asLong(v);
            hasX = true;
            break;
        case MUIA_TextEditor_CursorY:
            y = asLong(v);
            hasY = true;
            break;
        case MUIA_TextEditor_HasChanged:
            s->model.setChanged(v != 0);
            break;
        case MUIA_TextEditor_UndoLevels:
            s->model.setUndoLevels(std::max<LONG>(0, asLong(v)));
            break;
        case MUIA_TextEditor_ConvertTabs:
            s->model.setConvertTabs(v != 0);
            break;
        case MUIA_TextEditor_Flow: {
            const LONG f = asLong(v);
            // A value that is neither centre nor right means left.
            s->model.setFlow(f == MUIV_TextEditor_Flow_Center  ? textmodel::Flow::Center
                             : f == MUIV_TextEditor_Flow_Right ? textmodel::Flow::Right
                                                               : textmodel::Flow::Left);
            break;
        }
        case MUIA_TextEditor_ExportWrap:
            s->model.setExportWrap(static_cast<std::size_t>(std::max<LONG>(0, asLong(v))));
            break;
        case MUIA_TextEditor_Reserve:
            s->model.reserve(static_cast<std::size_t>(v));
            break;
        case MUIA_TextEditor_ReserveLines:
            s->model.reserveLines(static_cast<std::size_t>(v));
            break;
        case MUIA_TextEditor_WrapBorder:
            s->wrapBorder = std::max<LONG>(0, asLong(v));
            if (s->view)
                s->view->setWrapColumn(static_cast<std::size_t>(s->wrapBorder));
            break;
        case MUIA_TextEditor_FixedFont:
            s->fixedFont = v != 0;
            if (s->view)
                s->view->setFixedFont(s->fixedFont);
            break;
        case MUIA_TextEditor_Quiet:
            s->quiet = v != 0;
            // A quiet spell is a load: the text may grow in big steps and is trimmed after.
            s->model.setBulkLoad(s->quiet);
            if (s->view)
                s->view->setQuiet(s->quiet);
            break;
        case MUIA_TextEditor_Slider:
            // The slider is chosen at creation; the tag in a later set has no effect.
            if (creation) {
                s->slider = reinterpret_cast<Object *>(v);
                if (s->view)
                    s->view->setSlider(sliderBar(s->slider));
            }
            break;
        default:
            break;
        }
    }
    if (hasX || hasY) {
        // If column 500 is set and the model stops at 80, reported.x becomes 500 below, flush sees
        // 80 and reports it. If 80 itself was set, the two agree and no second notification
        // follows.
        applyCursor(s, hasX ? &x : nullptr, hasY ? &y : nullptr);
        // This very set notifies the values as given; a clamped value or the other coordinate
        // follows as a report.
        if (hasX)
            s->reported.x = x;
        if (hasY)
            s->reported.y = y;
    }
    // The default 2 stands for a missing tag. When the tag was given, this set already notifies
    // the flag, so it is noted as reported and flush does not repeat it for that reason.
    if (GetTagData(MUIA_TextEditor_HasChanged, 2, list) != 2)
        s->reported.changed = s->model.hasChanged();
}

IPTR mNew(IClass *cl, Object *obj, opSet *msg)
{
    obj =
        DoSuperNew(cl, obj, msg->ops_AttrList, MUIA_Frame, MUIV_Frame_String, MUIA_Background, MUII_TextBack);
    if (!obj)
        return 0;
    auto *s = new EditorState;
    INST<EditorData>(cl, obj)->s = s;
    s->self = obj;
    s->model.setListener([s](const textmodel::ChangeInfo &c) { s->note(c); });
    s->model.setBusyHook([s] { s->breathe(); });
    s->model.setCaseTable(textEditorCaseTable());
    // The view has to exist before applyTags runs, since the wrap, font, quiet and slider tags are
    // handed on to it as they are read.
    auto *view = new TextEditorView(s->model, *s);
    s->view = view;
    muiAreaSetContent(obj, view);
    applyTags(s, msg->ops_AttrList, true);
    // The batch in applyTags has already flushed. Anything left is dropped and the model's present
    // state becomes the base that later reports are compared with.
    s->pending = {};
    const Pos cur = s->model.cursor();
    s->reported = Reported{
        static_cast<LONG>(cur.col), static_cast<LONG>(cur.line), static_cast<LONG>(s->model.flow(cur.line)),
        s->model.hasMark(),         s->model.hasChanged(),       s->model.canUndo(),
        s->model.canRedo()};
    return toIPTR(obj);
}

IPTR mDispose(IClass *cl, Object *obj, Msg msg)
{
    EditorState *s = stateOf(cl, obj);
    // Cleared first, so that a call arriving while the object is taken down finds null instead of
    // a deleted state.
    INST<EditorData>(cl, obj)->s = nullptr;
    if (s) {
        // The view outlives the state until the superclass has removed the area, so the hooks and
        // the view's host are cut off before the delete.
        s->model.setListener({});
        s->model.setBusyHook({});
        if (s->view)
            s->view->forgetHost();
        delete s; // the view goes with the area's widget
    }
    return DoSuperMethodA(cl, obj, msg);
}

IPTR mSet(IClass *cl, Object *obj, opSet *msg)
{
    // The state is null once disposal has begun; the set then goes straight to the superclass.
    // Otherwise the model changes first, so a notification sent by the superclass finds the new
    // values in place. Reports take this path too and reach the superclass unchanged.
    if (EditorState *s = stateOf(cl, obj))
        applyTags(s, msg->ops_AttrList, false);
    return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
}

IPTR mGet(IClass *cl, Object *obj, opGet *msg)
{
    EditorState *s = stateOf(cl, obj);
    const textmodel::TextModel &m = s->model;
    IPTR v = 0;
    switch (msg->opg_AttrID) {
    case MUIA_TextEditor_Slider:
        v = toIPTR(s->slider);
        break;
    case MUIA_TextEditor_FixedFont:
        v = s->fixedFont;
        break;
    case MUIA_TextEditor_ConvertTabs:
        v = m.convertTabs();
        break;
    case MUIA_TextEditor_Quiet:
        v = s->quiet;
        break;
    case MUIA_TextEditor_UndoLevels:
        v = static_cast<IPTR>(m.undoLevels());
        break;
    case MUIA_TextEditor_HasChanged:
        v = m.hasChanged();
        break;
    case MUIA_TextEditor_TextBytes:
        v = static_cast<IPTR>(m.size());
        break;
    case MUIA_TextEditor_Revision:
        v = static_cast<IPTR>(m.revision());
        break;
    case MUIA_TextEditor_AreaMarked:
        v = m.hasMark();
        break;
    case MUIA_TextEditor_UndoAvailable:
        v = m.canUndo();
        break;
    case MUIA_TextEditor_RedoAvailable:
        v = m.canRedo();
        break;
    case MUIA_TextEditor_CursorX:
        v = m.cursor().col;
        break;
    case MUIA_TextEditor_CursorY:
        v = m.cursor().line;
        break;
    case MUIA_TextEditor_Flow:
        v = static_cast<IPTR>(m.flow(m.cursor().line));
        break;
    case MUIA_TextEditor_WrapBorder:
        v = static_cast<IPTR>(s->wrapBorder);
        break;
    case MUIA_TextEditor_ExportWrap:
        v = m.exportWrap();
        break;
    case MUIA_TextEditor_PasteLost:
        v = static_cast<IPTR>(s->pasteLost);
        break;
    case MUIA_TextEditor_CursorPosition: {
        // cursorRect counts from the viewport's corner, so the corner is mapped to the window
        // while the size stays. Right and bottom are the last pixels inside: left 10 and width 2
        // give right 11. Without a view the box is 0, 0, -1, -1, which is empty.
        QRect r = s->view ? s->view->cursorRect() : QRect();
        if (s->view && s->view->window())
            r.moveTopLeft(s->view->viewport()->mapTo(s->view->window(), r.topLeft()));
        s->cursorBox = Rectangle{static_cast<WORD>(r.left()), static_cast<WORD>(r.top()),
                                 static_cast<WORD>(r.right()), static_cast<WORD>(r.bottom())};
        v = toIPTR(&s->cursorBox);
        break;
    }
    default:
        return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    }
    *msg->opg_Storage = v;
    return TRUE;
}

IPTR mInsertText(IClass *cl, Object *obj, MUIP_TextEditor_InsertText *msg)
{
    EditorState *s = stateOf(cl, obj);
    if (!msg->text)
        return FALSE;
    Batch b(s);
    const LONG pos = asLong(msg->pos);
    // The first switch is false just for the bottom position, the second true just for CursorMore;
    // other position values act as true and false.
    s->model.insertText(msg->text, pos != MUIV_TextEditor_InsertText_Bottom,
                        pos == MUIV_TextEditor_InsertText_CursorMore);
    return TRUE;
}

IPTR mTakeStorage(IClass *cl, Object *obj, MUIP_TextEditor_TakeStorage *msg)
{
    EditorState *s = stateOf(cl, obj);
    // No batch is opened here. If none is open further out, a change the model tells of is
    // published by note's timer, after this call has returned.
    return s->model.adoptStorage(static_cast<char *>(msg->mapping), static_cast<std::size_t>(msg->capacity))
               ? TRUE
               : FALSE;
}

// Fresh memory of a big copy is mapped in one call rather than a fault at each of its pages,
// which costs several times the copy itself.
void populate(char *at, std::size_t length)
{
#ifdef MADV_POPULATE_WRITE
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // Rounded up here and down for the end, so that just whole pages inside the block are touched;
    // the mask works because a page size is a power of two. With 4096-byte pages, a block at 5000
    // of 70000 bytes gives 8192 to 73728.
    const auto first = (reinterpret_cast<std::uintptr_t>(at) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(at) + length) & ~(page - 1);
    // Small blocks are not worth the call. The result is ignored because a failure costs only
    // time: the pages are then mapped as they are written.
    if (length >= 64 * 1024 && end > first)
        madvise(reinterpret_cast<void *>(first), end - first, MADV_POPULATE_WRITE);
#else
    (void)at;
    (void)length;
#endif
}

IPTR mExportText(IClass *cl, Object *obj)
{
    // One copy, straight into the caller's buffer: a big text costs its copy once.
    const textmodel::TextModel &model = stateOf(cl, obj)->model;
    // The caller frees this block with free(). It is sized from model.size(), so exportInto must
    // not write more than that many bytes.
    auto *out = static_cast<char *>(std::malloc(model.size() + 1));
    if (!out)
        return 0;
    populate(out, model.size() + 1);
    model.exportInto(out);
    out[model.size()] = '\0';
    return toIPTR(out);
}

IPTR mExportTo(IClass *cl, Object *obj, const MUIP_TextEditor_ExportTo *msg)
{
    if (!msg->text)
        return FALSE;
    // The model writes into the string the caller supplied, so unlike the other exports there is
    // no block to free.
    stateOf(cl, obj)->model.exportRange(msg->from, msg->length, *msg->text);
    return TRUE;
}

IPTR mExportBlock(IClass *cl, Object *obj)
{
    // A block without text still gives an allocated empty string; 0 means that memory ran out.
    return toIPTR(newCopy(stateOf(cl, obj)->model.exportBlock()));
}

IPTR mBlockInfo(IClass *cl, Object *obj, MUIP_TextEditor_BlockInfo *msg)
{
    const textmodel::TextModel &m = stateOf(cl, obj)->model;
    if (!m.hasMark())
        return FALSE;
    const textmodel::Range r = m.mark();
    // Each result is optional, and a null pointer skips it. Without a mark the method has already
    // returned and the caller's variables are untouched.
    auto put = [](LONG *to, std::size_t v) {
        if (to)
            *to = static_cast<LONG>(v);
    };
    put(msg->startx, r.start.col);
    put(msg->starty, r.start.line);
    put(msg->stopx, r.end.col);
    put(msg->stopy, r.end.line);
    return TRUE;
}

IPTR mClearText(IClass *cl, Object *obj)
{
    EditorState *s = stateOf(cl, obj);
    Batch b(s);
    s->model.clearText();
    return TRUE;
}

IPTR mSearch(IClass *cl, Object *obj, MUIP_TextEditor_Search *msg)
{
    EditorState *s = stateOf(cl, obj);
    if (!msg->text || !*msg->text || s->breathing)
        return FALSE;
    // Called before the batch opens, so that changes made by dispatched events can be published by
    // their own batches. It also lets a run of short searches paint, even if none of them lasts
    // long enough to breathe by itself.
    s->breathe();
    Batch b(s);
    return s->model.search(msg->text, static_cast<unsigned>(msg->flags)) ? TRUE : FALSE;
}

IPTR mReplace(IClass *cl, Object *obj, MUIP_TextEditor_Replace *msg)
{
    EditorState *s = stateOf(cl, obj);
    if (s->breathing)
        return FALSE;
    s->breathe();
    Batch b(s);
    // A null text counts as an empty one, so the marked block is replaced by nothing.
    return s->model.replaceMarked(msg->text ? msg->text : "") ? TRUE : FALSE;
}

// Marks the given bytes in one line, with the column as a hint: if they are not found exactly
// there, the first place in the line that holds them is taken.
IPTR mMarkInLine(IClass *cl, Object *obj, const MUIP_TextEditor_MarkInLine &m)
{
    EditorState *s = stateOf(cl, obj);
    const auto line = static_cast<std::size_t>(m.line);
    const auto *bytes = reinterpret_cast<const char *>(m.bytes);
    if (!bytes || line >= s->model.lineCount())
        return FALSE;
    const std::string_view held = s->model.line(line);
    const std::string_view wanted(bytes, static_cast<std::size_t>(m.length));
    std::size_t at = static_cast<std::size_t>(m.column);
    // The length is tested first because substr throws when it starts past the end. In "int foo =
    // foo", looking for "foo" at column 10 marks the second one; column 9 does not match, so the
    // search finds the first at 4.
    if (at > held.size() || held.substr(at, wanted.size()) != wanted)
        at = held.find(wanted);
    if (at == std::string_view::npos)
        return FALSE;
    Batch b(s);
    // The end is the column after the last marked byte: 3 bytes at column 4 give a mark from 4 to
    // 7.
    s->model.setMark(textmodel::Pos{line, at}, textmodel::Pos{line, at + wanted.size()});
    return TRUE;
}

IPTR mARexxCmd(IClass *cl, Object *obj, MUIP_TextEditor_ARexxCmd *msg)
{
    EditorState *s = stateOf(cl, obj);
    if (!msg->command)
        return 0;
    // One batch spans the whole command, so its changes go out as one report, before the caller
    // has the answer unless an outer batch is open.
    Batch b(s);
    return runCommand(s, msg->command);
}

// Methods not listed go to the superclass. For OM_NEW obj is not an editor yet; mNew replaces it
// with the object the superclass makes.
IPTR editorDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return mNew(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_DISPOSE:
        return mDispose(cl, obj, msg);
    case OM_SET:
        return mSet(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_GET:
        return mGet(cl, obj, reinterpret_cast<opGet *>(msg));
    case MUIM_TextEditor_InsertText:
        return mInsertText(cl, obj, reinterpret_cast<MUIP_TextEditor_InsertText *>(msg));
    case MUIM_TextEditor_TakeStorage:
        return mTakeStorage(cl, obj, reinterpret_cast<MUIP_TextEditor_TakeStorage *>(msg));
    case MUIM_TextEditor_ExportText:
        return mExportText(cl, obj);
    case MUIM_TextEditor_ExportTo:
        return mExportTo(cl, obj, reinterpret_cast<MUIP_TextEditor_ExportTo *>(msg));
    case MUIM_TextEditor_ExportBlock:
        return mExportBlock(cl, obj);
    case MUIM_TextEditor_BlockInfo:
        return mBlockInfo(cl, obj, reinterpret_cast<MUIP_TextEditor_BlockInfo *>(msg));
    case MUIM_TextEditor_ClearText:
        return mClearText(cl, obj);
    case MUIM_TextEditor_MarkInLine:
        return mMarkInLine(cl, obj, messageAs<MUIP_TextEditor_MarkInLine>(msg));
    case MUIM_TextEditor_Search:
        return mSearch(cl, obj, reinterpret_cast<MUIP_TextEditor_Search *>(msg));
    case MUIM_TextEditor_Replace:
        return mReplace(cl, obj, reinterpret_cast<MUIP_TextEditor_Replace *>(msg));
    case MUIM_TextEditor_ARexxCmd:
        return mARexxCmd(cl, obj, reinterpret_cast<MUIP_TextEditor_ARexxCmd *>(msg));
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

} // namespace

// Gives callers outside the class the same table that mNew hands to each model, so that both
// change case alike.
textmodel::CaseTable TextEditorCaseTable()
{
    return textEditorCaseTable();
}

IClass *TextEditorClass()
{
    return makePublicClass(editorClass, MUIC_TextEditor, AreaClass(), sizeof(EditorData), editorDispatcher);
}

QAbstractScrollArea *textEditorView(Object *obj)
{
    if (!obj || !editorClass || !IsInstanceOf(obj, editorClass))
        return nullptr;
    // Null while the object is being disposed. The view belongs to the area's widget, so callers
    // should ask again rather than keep the pointer.
    EditorState *s = INST<EditorData>(editorClass, obj)->s;
    return s ? s->view.data() : nullptr;
}
