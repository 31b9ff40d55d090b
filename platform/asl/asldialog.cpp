// The file dialog behind a file request: Qt's own (non-native) dialog, so it behaves the same
// on every desktop and the program stays in charge of questions such as overwriting.
#include "asl/asl_p.h"

#include "dos/dos.h"
#include "intuition/intuition.h"
#include "intuition/responder.h"
#include "mui/text.h"
#include "mui/window.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QPointer>
#include <QSortFilterProxyModel>

#include <algorithm>
#include <cctype>

namespace
{

// Reads a DOS pattern into the shell patterns it can match; each part that a shell pattern
// cannot say becomes '*', which matches more, never less.
class PatternReader
{
  public:
    // Only a view is kept, so the pattern's characters must outlive the reader.
    explicit PatternReader(std::string_view p) : p_(p) {}

    // Reads alternatives up to the end or an unmatched ')', both for the whole pattern and,
    // through atom(), for each parenthesised group. An empty alternative counts: "a|" gives "a"
    // and "".
    std::vector<std::string> alternation()
    {
        std::vector<std::string> out = sequence();
        while (i_ < p_.size() && p_[i_] == '|') {
            ++i_;
            std::vector<std::string> more = sequence();
            out.insert(out.end(), more.begin(), more.end());
        }
        return capped(std::move(out));
    }
    bool atEnd() const { return i_ >= p_.size(); }

  private:
    // Limits the growth from combined groups: five groups of two alternatives give 32 patterns and
    // are kept, a sixth would make 64 and the result collapses to "*".
    static constexpr std::size_t maxPatterns = 32;

    static std::vector<std::string> capped(std::vector<std::string> v)
    {
        if (v.size() > maxPatterns)
            return {"*"};
        return v;
    }

    // Builds every combination of the parts read so far with those of the next atom. It starts
    // from one empty string so that the first atom has something to join: "(a|b)c" goes from "a",
    // "b" to "ac", "bc".
    std::vector<std::string> sequence()
    {
        std::vector<std::string> out{""};
        while (i_ < p_.size() && p_[i_] != '|' && p_[i_] != ')') {
            const std::vector<std::string> next = atom();
            std::vector<std::string> joined;
            for (const std::string &a : out)
                for (const std::string &b : next)
                    joined.push_back(a + b);
            // Capping at each step, not just at the end, keeps the product small: both sides hold
            // at most 32 strings, so no step builds more than 1024.
            out = capped(std::move(joined));
        }
        return out;
    }

    // Consumes at least one character, so the caller must have checked that one is left.
    std::vector<std::string> atom()
    {
        const auto c = static_cast<unsigned char>(p_[i_++]);
        switch (c) {
        case '#':
            // The repeated atom is read only to step over it, groups included: "#?" becomes "*"
            // and "#(a|b)c" becomes "*c".
            if (i_ < p_.size())
                atom();
            return {"*"};
        case '~':
            if (i_ < p_.size())
                atom();
            return {"*"};
        case '?':
            return {"?"};
        case '%':
            // The empty match adds nothing to what it joins, so "file(%|s)" yields "file" and
            // "files".
            return {""};
        case '(': {
            std::vector<std::string> inner = alternation();
            // A group still open at the end of the pattern is accepted as if it were closed there.
            if (i_ < p_.size() && p_[i_] == ')')
                ++i_;
            return inner;
        }
        case '[':
            return {charClass()};
        case '\'':
            // The quoted character loses its special meaning, so "'#" is a plain '#'. A quote at
            // the very end stands for itself.
            if (i_ < p_.size())
                return {literal(static_cast<unsigned char>(p_[i_++]))};
            return {literal(c)};
        default:
            return {literal(c)};
        }
    }

    // After '[': the class as it stands ("[~" negates, which the shell spells "[!"), or '?'
    // when it holds what a filter cannot carry.
    std::string charClass()
    {
        // The search skips the first character of the class, so a ']' directly after the '[' is a
        // member: "[]a]" holds ']' and 'a'. Without a closing bracket only the '[' is consumed,
        // and "[ab" becomes "?ab".
        const std::size_t close = p_.find(']', i_ + 1);
        if (close == std::string_view::npos)
            return "?";
        std::string_view body = p_.substr(i_, close - i_);
        // Moved on before the body is checked, so that an early "?" stands for the whole class and
        // its rest is not read again as text.
        i_ = close + 1;
        std::string out = "[";
        if (body.starts_with('~')) {
            out += '!';
            body.remove_prefix(1);
        }
        for (char ch : body) {
            if (!filterSafe(static_cast<unsigned char>(ch)))
                return "?";
            out += ch;
        }
        return out + "]";
    }

    // One character of a name: the filter syntax's own characters are bracketed; a space (which
    // separates filters) and what a filter cannot carry match any one character.
    std::string literal(unsigned char c)
    {
        if (c >= 0xC0) { // a UTF-8 character is one character of the name
            while (i_ < p_.size() && (static_cast<unsigned char>(p_[i_]) & 0xC0) == 0x80)
                ++i_;
            return "?";
        }
        // Here '?' and '[' can only come from a quote, as atom() handles the bare ones; "'?" turns
        // into "[?]".
        if (c == '*' || c == '?' || c == '[')
            return std::string("[") + static_cast<char>(c) + "]";
        if (!filterSafe(c) || c == ' ')
            return "?";
        return std::string(1, static_cast<char>(c));
    }

    // Parentheses are left out because the filter string wraps its list of patterns in them. Bytes
    // from 0x80 up are refused, so finished patterns are plain ASCII.
    static bool filterSafe(unsigned char c)
    {
        if (c >= 0x80 || c < 0x20)
            return false;
        return std::isalnum(c) ||
               std::string_view("_.,*? +;#-[]@{}/!<>$%&=^~:|").find(static_cast<char>(c)) !=
                   std::string_view::npos;
    }

    std::string_view p_;
    std::size_t i_ = 0;
};

// Hides icon files (NAME.info) from the dialog's views; drawers stay.
class IconHider : public QSortFilterProxyModel
{
  public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

  protected:
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override
    {
        const QModelIndex i = sourceModel()->index(row, 0, parent);
        // Drawers are let through before the name is looked at, so one called "Work.info" can
        // still be entered.
        if (const auto *fs = qobject_cast<const QFileSystemModel *>(sourceModel()); fs && fs->isDir(i))
            return true;
        return !i.data().toString().endsWith(QStringLiteral(".info"), Qt::CaseInsensitive);
    }
};

// While the dialog is up, tells the request's message hook that another window of the
// application painted, once per window and turn of the loop, outside the paint itself.
class RefreshRelay : public QObject
{
  public:
    RefreshRelay(Hook *hook, APTR requester) : hook_(hook), requester_(requester)
    {
        // Without a hook no filter is installed, so nothing is ever queued and tell() can call the
        // hook unchecked.
        if (hook_)
            qApp->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() != QEvent::Paint || !o->isWidgetType())
            return false;
        // Paints of child widgets are counted for their top-level window, so a window full of
        // gadgets is reported once.
        QWidget *top = static_cast<QWidget *>(o)->window();
        if (!muiWindowOfWidget(top) || std::find(pending_.begin(), pending_.end(), top) != pending_.end())
            return false;
        pending_.emplace_back(top);
        // Only the first window of a batch queues the call; windows painted before it runs join
        // the same list. The filter returns false on all paths, so the paint itself goes ahead.
        if (pending_.size() == 1)
            QMetaObject::invokeMethod(this, &RefreshRelay::tell, Qt::QueuedConnection);
        return false;
    }

  private:
    void tell()
    {
        // The list is taken over before any hook runs, since a hook may cause new paints. Those
        // start a fresh batch, whose size of one queues the next call.
        const std::vector<QPointer<QWidget>> windows = std::move(pending_);
        pending_.clear();
        for (const QPointer<QWidget> &w : windows) {
            // A window may have been destroyed between its paint and this call; its QPointer is
            // then null and it is passed over.
            Object *win = w ? muiWindowOfWidget(w) : nullptr;
            if (!win)
                continue;
            IntuiMessage m;
            m.Class = IDCMP_REFRESHWINDOW;
            m.IDCMPWindow = reinterpret_cast<Window *>(xgetWindow(win));
            CallHookPkt(hook_, requester_, &m);
        }
    }

    static IPTR xgetWindow(Object *win)
    {
        IPTR w = 0;
        GetAttr(MUIA_Window_Window, win, &w);
        return w;
    }

    Hook *hook_;
    APTR requester_;
    std::vector<QPointer<QWidget>> pending_;
};

// The drawer the dialog starts in: the initial one when it is a drawer, else the current one.
QString startDrawer(const std::string &initial)
{
    BPTR lock = initial.empty() ? 0 : Lock(initial.c_str(), SHARED_LOCK);
    std::string buffer(ASL_MAX_PATH, '\0');
    // The first pass uses the lock on the initial name, the second one on the current drawer. A
    // plain file can be locked too but fails the isDir test, so it also leads on to ".".
    for (const char *name : {initial.c_str(), "."}) {
        if (!lock)
            lock = Lock(name, SHARED_LOCK);
        const bool ok = lock && NameFromLock(lock, buffer.data(), static_cast<LONG>(buffer.size()));
        UnLock(lock);
        // Cleared so that the second pass takes a lock of its own instead of using the released
        // one.
        lock = 0;
        if (ok && QFileInfo(QFile::decodeName(buffer.c_str())).isDir())
            return QFile::decodeName(buffer.c_str());
    }
    return QDir::currentPath();
}

} // namespace

std::vector<std::string> aslShellPatterns(std::string_view dosPattern)
{
    PatternReader reader(dosPattern);
    std::vector<std::string> out = reader.alternation();
    if (!reader.atEnd()) // a stray ')': show everything rather than guess
        return {"*"};
    // Sorting brings equal patterns together, which std::unique needs to drop them. A single "*"
    // already covers the rest, so "(#?|a)" comes back as "*" alone.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    if (std::find(out.begin(), out.end(), "*") != out.end() || out.empty())
        return {"*"};
    return out;
}

std::unique_ptr<QFileDialog> aslMakeFileDialog(const AslSettings &s, QWidget *parent)
{
    auto dlg = std::make_unique<QFileDialog>(parent);
    dlg->setOption(QFileDialog::DontUseNativeDialog);
    dlg->setOption(QFileDialog::DontConfirmOverwrite); // the program asks
    dlg->setWindowModality(Qt::ApplicationModal);
    dlg->setWindowTitle(muiLiteralWindowTitle(muiTextToQString(s.title)));
    // The dialog is the proxy's parent and deletes it.
    if (s.rejectIcons)
        dlg->setProxyModel(new IconHider(dlg.get()));
    // Choosing drawers takes precedence over save mode and multi-select, and it also leaves out
    // the pattern filter below.
    if (s.drawersOnly) {
        dlg->setFileMode(QFileDialog::Directory);
        dlg->setOption(QFileDialog::ShowDirsOnly);
    } else if (s.saveMode) {
        dlg->setFileMode(QFileDialog::AnyFile);
        dlg->setAcceptMode(QFileDialog::AcceptSave);
    } else {
        dlg->setFileMode(s.multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    if ((s.doPatterns || !s.pattern.empty()) && !s.drawersOnly) {
        const std::string pattern = s.pattern.empty() ? "#?" : s.pattern;
        QStringList filters;
        const std::vector<std::string> shell = aslShellPatterns(pattern);
        QStringList globs;
        // Latin-1 is enough, as the pattern reader lets only ASCII through.
        for (const std::string &g : shell)
            globs << QString::fromLatin1(g);
        // The DOS pattern is the label and the shell patterns do the matching: "#?.(c|h)" is
        // offered as "#?.(c|h) (*.c *.h)". A second entry showing everything follows unless the
        // first already does.
        filters << muiTextToQString(pattern) + QStringLiteral(" (") + globs.join(' ') + ')';
        if (globs != QStringList{QStringLiteral("*")})
            filters << QStringLiteral("#? (*)");
        dlg->setNameFilters(filters);
    }
    // The directory is set before the file is selected, so that a bare initial file name is looked
    // for there.
    dlg->setDirectory(startDrawer(s.initialDrawer));
    if (!s.initialFile.empty())
        dlg->selectFile(QFile::decodeName(s.initialFile.c_str()));
    return dlg;
}

std::vector<std::string> aslShowFileDialog(const AslSettings &s, APTR requester)
{
    std::vector<std::string> out;
    // Without an application object no dialog can be shown; the empty list then counts as a cancel
    // in MUI_AslRequest.
    if (!qApp)
        return out;
    runDialog([&] {
        QWidget *parent = s.window ? muiWindowWidget(s.window->MUIWindow) : nullptr;
        // A missing or hidden parent window is replaced by the active one.
        if (!parent || !parent->isVisible())
            parent = QApplication::activeWindow();
        std::unique_ptr<QFileDialog> dlg = aslMakeFileDialog(s, parent);
        // The relay lives only as long as this dialog: its destructor removes the event filter and
        // drops a call still queued, so the hook is not called through it after the request ends.
        RefreshRelay relay(s.intuiMsgFunc, requester);
        if (dlg->exec() != QDialog::Accepted)
            return;
        // Paths go back in the file system's own byte encoding, matching the decodeName used on
        // the way in.
        for (const QString &f : dlg->selectedFiles())
            out.push_back(QFile::encodeName(f).toStdString());
    });
    return out;
}
