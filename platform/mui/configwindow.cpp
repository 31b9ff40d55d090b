/*
 * Keeps a table of three fonts, reads and writes it as text, and puts it on the widgets, with a
 * dialog per application to edit it. muiConfigWindowInit loads the file into the table; the dialog
 * turns its rows into a new table for muiUseFontTable, which lasts for this run, or
 * muiSaveFontTable, which also writes the file. Both replace the one static table before
 * refreshing the widgets on the GUI thread, because muiTableFont works out each font from it.
 * Dialogs are found through a map under a mutex, which is released before a dialog is built or
 * deleted.
 */
#include "mui/configwindow.h"
#include "utility/strings.h"

#include "dos/dos.h"
#include "mui/application.h"
#include "mui/area_p.h"
#include "mui/eventloop.h"
#include "mui/muimaster.h"
#include "mui/text.h"
#include "mui/window.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <unistd.h>

namespace
{

// A settings file beyond this is not one we wrote: it is left alone and set aside on a save.
constexpr std::size_t kMaxFileSize = 256 * 1024;
// Bounds the search for a free name: .damaged.99 is the last one tried, and after that the save is
// refused.
constexpr int kMaxSetAside = 100;
// A longer line is reported and not taken as a setting, yet a save still writes it back unchanged.
constexpr std::size_t kMaxLineLength = 4096;
constexpr std::size_t kMaxFamilyLength = 200;

// The three arrays here are indexed by the value of MuiFontSlot, so their order must stay that of
// the enum.
constexpr std::array<std::string_view, MuiFontSlots> kKeys = {"FontNormal", "FontFixed", "FontSmall"};
const char *const kLabels[MuiFontSlots] = {"Normal font", "Fixed font", "Small font"};
const char *const kNames[MuiFontSlots] = {"Normal", "Fixed", "Small"};

// Starts with three empty families, so before a file is loaded each place gives the system's font.
MuiFontTable &table()
{
    static MuiFontTable t;
    return t;
}

// The result is a view into s, so the text behind it must outlive it. A carriage return is dropped
// only at the end, where CRLF files leave one.
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    return s;
}

// The cast matters: where char is signed, the bytes of a UTF-8 family name are negative and would
// count as control bytes.
bool hasControlBytes(std::string_view s)
{
    for (char c : s)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\r') || c == 0x7f)
            return true;
    return false;
}

// Which place of the table a line sets, if any; value gets what follows the '='.
std::optional<std::size_t> slotOfLine(std::string_view line, std::string_view &value)
{
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    const std::string_view key = trimmed(line.substr(0, eq));
    // Case and the blanks around the key do not matter: "fontnormal = X/9" gives place 0 and the
    // value "X/9". Without a match, value is left as it was.
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        if (equalNoCase(key, kKeys[i])) {
            value = trimmed(line.substr(eq + 1));
            return i;
        }
    }
    return std::nullopt;
}

// A final newline adds no empty line: "a\nb\n" gives two lines, "a\n\n" gives "a" and "". Carriage
// returns stay in the lines, so a save can put them back.
std::vector<std::string> splitLines(std::string_view text)
{
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        lines.emplace_back(text.substr(0, nl));
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    }
    return lines;
}

// ---- the fonts on screen ----

// The application's font before the table changed it: the system's normal font.
const QFont &systemNormalFont()
{
    // Taken at the first call, which must come before QApplication::setFont. applyTable calls it
    // explicitly because a table that names a normal font never gets here through muiTableFont.
    static const QFont f = QApplication::font();
    return f;
}

QFont systemFontFor(MuiFontSlot slot)
{
    switch (slot) {
    case MuiFontSlot::Fixed:
        return QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Follows the table's normal font rather than the system's: 10 points there give 8.5 here. A
    // font sized in pixels reports no point size and is returned unscaled. The call cannot recurse
    // further, as it asks for Normal.
    case MuiFontSlot::Small: {
        QFont f = muiTableFont(MuiFontSlot::Normal);
        if (f.pointSizeF() > 0)
            f.setPointSizeF(f.pointSizeF() * 0.85);
        return f;
    }
    case MuiFontSlot::Normal:
        break;
    }
    return systemNormalFont();
}

// A plain QCoreApplication does not count, since fonts and widgets need a QApplication. Without
// one the table is still stored, only not applied.
bool haveGui()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

// The table on every window now: the normal font is the application's (so everything that
// inherits its font follows), areas with a font of their own take theirs again, and every open
// window is laid out for the new sizes.
void applyTable()
{
    if (!haveGui())
        return;
    muiRunOnGuiThread([]() -> IPTR {
        systemNormalFont(); // remembered before it changes
        const QFont normal = muiTableFont(MuiFontSlot::Normal);
        if (!(QApplication::font() == normal))
            QApplication::setFont(normal);
        // Every widget hears of it, also one that draws with a font of the table itself (the
        // editor) and also when only the fixed or small font changed.
        QEvent changed(QEvent::ApplicationFontChange);
        for (QWidget *w : QApplication::allWidgets())
            QCoreApplication::sendEvent(w, &changed);
        for (QWidget *w : QApplication::allWidgets())
            if (auto *a = dynamic_cast<AreaWidget *>(w); a && a->state && a->state->font != 0)
                a->applyFont();
        // Comes last because the layout measures with the fonts set above. Hidden windows are
        // passed over.
        for (QWidget *top : QApplication::topLevelWidgets())
            if (Object *win = muiWindowOfWidget(top); win && top->isVisible()) {
                muiForgetSizes(reinterpret_cast<Object *>(xget(win, MUIA_Window_RootObject))); // new fonts
                muiWindowRelayout(win);
            }
        return 0;
    });
}

// ---- the file ----

struct FileContent {
    bool exists = false;
    bool readable = true; // false: there, but too large or unreadable
    std::string text;
};

// Tells three cases apart: no file (exists false), a file with its text, and a file that is there
// but unusable. A save may simply create the first but must set the last aside. IoErr has to be
// asked right after the failed read, before another call can change it.
FileContent readSettingsFile(const std::string &path)
{
    FileContent c;
    std::optional<std::string> text = ReadRegularFile(path.c_str(), kMaxFileSize);
    if (text) {
        c.exists = true;
        c.text = std::move(*text);
    } else if (IoErr() != ERROR_OBJECT_NOT_FOUND) {
        c.exists = true;
        c.readable = false; // a FIFO, a device, too large or not ours to read
    }
    return c;
}

// Moves the file to the first free name of settings.cfg.damaged, .damaged.1, ...: a file set
// aside before is never overwritten.
std::optional<std::string> setAside(const std::string &path)
{
    for (int n = 0; n < kMaxSetAside; ++n) {
        // The first name has no number: n = 0 gives ".damaged", n = 1 gives ".damaged.1".
        const std::string aside = path + ".damaged" + (n ? "." + std::to_string(n) : "");
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
            return aside;
        if (errno == EINVAL || errno == ENOSYS) { // a file system without RENAME_NOREPLACE
            // link also fails when the name is taken, so this way overwrites nothing either. The
            // old name is removed only once the new one exists, so the content always has a name.
            if (::link(path.c_str(), aside.c_str()) == 0) {
                ::unlink(path.c_str());
                return aside;
            }
        }
        // errno is from the rename, or from link if that was tried. Only a taken name is worth
        // another round; another error would come back for the next name too.
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

void reportProblems(const std::string &path, const std::vector<std::string> &problems)
{
    for (const std::string &p : problems)
        std::fprintf(stderr, "MUI settings %s: %s; the system's font is used in its place.\n", path.c_str(),
                     p.c_str());
}

// ---- the window ----

class ConfigDialog;

// Guards the map below. It is not recursive and ~ConfigDialog takes it, so no dialog may be
// deleted while it is held.
std::mutex dialogsMutex;
std::map<Object *, QPointer<ConfigDialog>> dialogs;

// The settings window of one application. It edits a copy: the table in force changes only when
// finish runs, so Cancel has nothing to undo. Closing it deletes it.
class ConfigDialog : public QDialog
{
  public:
    explicit ConfigDialog(Object *app) : app_(app)
    {
        setObjectName(QStringLiteral("muiConfigWindow"));
        setAttribute(Qt::WA_DeleteOnClose);
        setModal(false);
        IPTR title = 0;
        GetAttr(MUIA_Application_Title, app, &title);
        setWindowTitle(title ? QStringLiteral("MUI settings: ") +
                                   muiTextToQString(reinterpret_cast<char *>(title))
                             : QStringLiteral("MUI settings"));

        auto *grid = new QGridLayout;
        for (std::size_t i = 0; i < MuiFontSlots; ++i) {
            Row &r = rows_[i];
            const QString name = QString::fromLatin1(kNames[i]);
            r.family = new QFontComboBox(this);
            r.family->setObjectName(QStringLiteral("font") + name);
            r.size = new QSpinBox(this);
            r.size->setObjectName(QStringLiteral("size") + name);
            r.size->setRange(MuiFontMinSize, MuiFontMaxSize);
            r.system = new QCheckBox(QStringLiteral("System's own"), this);
            r.system->setObjectName(QStringLiteral("system") + name);
            auto *label = new QLabel(QString::fromLatin1(kLabels[i]), this);
            label->setBuddy(r.family);
            const int row = static_cast<int>(i);
            grid->addWidget(label, row, 0);
            grid->addWidget(r.family, row, 1);
            grid->addWidget(r.size, row, 2);
            grid->addWidget(r.system, row, 3);
            // i is captured by value, since the loop variable is gone by the time the box is
            // toggled.
            connect(r.system, &QCheckBox::toggled, this, [this, i](bool on) { showSystem(i, on); });
        }
        status_ = new QLabel(this);
        status_->setObjectName(QStringLiteral("status"));
        status_->setWordWrap(true);
        status_->hide();

        auto *save = new QPushButton(QStringLiteral("Save"), this);
        save->setObjectName(QStringLiteral("save"));
        auto *use = new QPushButton(QStringLiteral("Use"), this);
        use->setObjectName(QStringLiteral("use"));
        auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
        cancel->setObjectName(QStringLiteral("cancel"));
        connect(save, &QPushButton::clicked, this, [this] { finish(true); });
        connect(use, &QPushButton::clicked, this, [this] { finish(false); });
        connect(cancel, &QPushButton::clicked, this, &QWidget::close);

        auto *buttons = new QHBoxLayout;
        buttons->addWidget(save);
        buttons->addStretch(1);
        buttons->addWidget(use);
        buttons->addStretch(1);
        buttons->addWidget(cancel);
        auto *all = new QVBoxLayout(this);
        all->addLayout(grid);
        all->addWidget(status_);
        all->addStretch(1);
        all->addLayout(buttons);
        // Has to follow the loop above, because it fills the widgets of all the rows.
        showTable(muiFontTable());
    }
    ~ConfigDialog() override
    {
        std::lock_guard lock(dialogsMutex);
        // Removes the entry only if it still points to this dialog, so one stored since for the
        // same application stays.
        if (auto it = dialogs.find(app_); it != dialogs.end() && it->second == this)
            dialogs.erase(it);
    }

  private:
    struct Row {
        QFontComboBox *family = nullptr;
        QSpinBox *size = nullptr;
        QCheckBox *system = nullptr;
    };

    void showTable(const MuiFontTable &t)
    {
        for (std::size_t i = 0; i < MuiFontSlots; ++i) {
            const MuiFontSpec &spec = t.fonts[i];
            const bool system = spec.family.empty();
            // The font in effect is shown even where the system's own is chosen, so clearing the
            // box starts from what is on screen. A font without a point size shows as 10.
            const QFont f = muiTableFont(static_cast<MuiFontSlot>(i));
            rows_[i].family->setCurrentFont(f);
            rows_[i].size->setValue(f.pointSize() > 0 ? f.pointSize() : 10);
            rows_[i].system->setChecked(system);
            // Called directly as well, because setChecked emits toggled only on a change: a new
            // box is clear already, and clearing it again would signal nothing.
            showSystem(i, system);
        }
    }
    void showSystem(std::size_t i, bool system)
    {
        rows_[i].family->setEnabled(!system);
        rows_[i].size->setEnabled(!system);
    }
    MuiFontTable chosen() const
    {
        MuiFontTable t;
        for (std::size_t i = 0; i < MuiFontSlots; ++i) {
            // A skipped place keeps its empty family, which stands for the system's font. The
            // disabled family and size are not stored.
            if (rows_[i].system->isChecked())
                continue;
            t.fonts[i].family = rows_[i].family->currentFont().family().toStdString();
            t.fonts[i].size = rows_[i].size->value();
        }
        return t;
    }
    void finish(bool save)
    {
        const MuiFontTable t = chosen();
        if (!save) {
            muiUseFontTable(t);
            close();
            return;
        }
        // muiSaveFontTable applies the fonts before it writes, so an error concerns the file
        // alone. The window then stays open to show it, and Save can be tried again.
        if (const LONG err = muiSaveFontTable(t)) {
            // The fonts are in use; only the file stayed as it was.
            status_->setText(
                QStringLiteral("The settings are in use, but could not be saved to %1 (error %2).")
                    .arg(QString::fromStdString(muiSettingsFile()))
                    .arg(err));
            status_->show();
            return;
        }
        close();
    }

    Object *app_;
    Row rows_[MuiFontSlots];
    QLabel *status_ = nullptr;
};

bool openFor(Object *app)
{
    if (!app || !haveGui())
        return false;
    // Finding, creating and storing the dialog all happen on the GUI thread, so two tasks asking
    // at once for the same application cannot each create one.
    return muiRunOnGuiThread([app]() -> IPTR {
               ConfigDialog *dlg = nullptr;
               {
                   std::lock_guard lock(dialogsMutex);
                   if (auto it = dialogs.find(app); it != dialogs.end())
                       dlg = it->second;
               }
               // Null when there is no entry, and also when the QPointer was cleared because its
               // dialog is gone.
               if (!dlg) {
                   dlg = new ConfigDialog(app);
                   std::lock_guard lock(dialogsMutex);
                   dialogs[app] = dlg;
               }
               dlg->show();
               dlg->raise();
               dlg->activateWindow();
               return TRUE;
           }) != 0;
}

// An application that goes takes its settings window with it.
void forgetApplication(Object *obj)
{
    QPointer<ConfigDialog> d;
    {
        std::lock_guard lock(dialogsMutex);
        auto it = dialogs.find(obj);
        if (it == dialogs.end())
            return;
        d = it->second;
        // The entry goes and the lock is released before the delete: the destructor locks the same
        // mutex, and the GUI thread may be waiting for it while this task waits for the GUI
        // thread.
        dialogs.erase(it);
    }
    if (d)
        muiRunOnGuiThread([&d]() -> IPTR {
            delete d.data();
            return 0;
        });
}

} // namespace

// out is written only on success, so a caller's default survives a refused text. "DejaVu
// Sans.font/10" gives the family "DejaVu Sans" and size 10.
bool muiParseFontSpec(std::string_view text, MuiFontSpec &out)
{
    text = trimmed(text);
    // The last slash divides the text, so a family may hold one itself: "A/B/10" is family "A/B"
    // at 10.
    const std::size_t slash = text.rfind('/');
    if (slash == std::string_view::npos || hasControlBytes(text))
        return false;
    std::string_view family = trimmed(text.substr(0, slash));
    const std::string_view sizeText = trimmed(text.substr(slash + 1));
    constexpr std::string_view suffix = ".font";
    if (family.size() >= suffix.size() && equalNoCase(family.substr(family.size() - suffix.size()), suffix))
        family.remove_suffix(suffix.size());
    // Trimmed again for a blank before the suffix, as in "Foo .font". The check that follows also
    // refuses ".font/10", where no family is left.
    family = trimmed(family);
    if (family.empty() || family.size() > kMaxFamilyLength || sizeText.empty() || sizeText.size() > 3)
        return false;
    int size = 0;
    const auto [end, ec] = std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size);
    // Parsing must use up the whole text, so "10x" is refused though from_chars reads a 10 from
    // it.
    if (ec != std::errc() || end != sizeText.data() + sizeText.size() || size < MuiFontMinSize ||
        size > MuiFontMaxSize)
        return false;
    out.family = std::string(family);
    out.size = size;
    return true;
}

// The inverse of muiParseFontSpec. An empty family gives an empty value, which muiParseSettings
// reads back as the system's font.
std::string muiFontSpecText(const MuiFontSpec &spec)
{
    if (spec.family.empty())
        return {};
    return spec.family + ".font/" + std::to_string(spec.size);
}

// No line stops the parse: a bad one adds a problem and the next is read. Every line stays in
// lines, refused ones too, so that a save can write it back.
MuiSettingsText muiParseSettings(std::string_view text)
{
    MuiSettingsText r;
    r.lines = splitLines(text);
    for (std::size_t n = 0; n < r.lines.size(); ++n) {
        const std::string &raw = r.lines[n];
        const std::string where = "line " + std::to_string(n + 1);
        if (raw.size() > kMaxLineLength) {
            r.problems.push_back(where + " is too long to be a setting");
            continue;
        }
        const std::string_view line = trimmed(raw);
        if (line.empty() || line.front() == '#' || line.front() == ';')
            continue;
        if (hasControlBytes(line) || line.find('=') == std::string_view::npos) {
            r.problems.push_back(where + " is damaged");
            continue;
        }
        std::string_view value;
        const std::optional<std::size_t> slot = slotOfLine(line, value);
        if (!slot)
            continue; // someone else's setting
        MuiFontSpec spec;
        // An empty value leaves spec at its default, the system's font. The last line for a key
        // wins: "FontNormal=A/10" followed by "FontNormal=" ends with the system's font.
        if (value.empty() || muiParseFontSpec(value, spec)) {
            r.fonts.fonts[*slot] = spec;
        } else {
            // Clears what an earlier line for the same key may have set, so a bad last line gives
            // the system's font and not the older choice.
            r.fonts.fonts[*slot] = MuiFontSpec{};
            r.problems.push_back(where + ": \"" + std::string(value) + "\" is not a font (Family.font/size)");
        }
    }
    return r;
}

// With the lines "# mine", "fontnormal=X/9" and "Other=1", the first and third stay, the second
// becomes the new FontNormal line in its place, and FontFixed and FontSmall follow at the end.
std::string muiFormatSettings(const std::vector<std::string> &lines, const MuiFontTable &fonts)
{
    std::string out;
    bool written[MuiFontSlots] = {};
    auto ours = [&](std::size_t i) {
        written[i] = true;
        out += std::string(kKeys[i]) + "=" + muiFontSpecText(fonts.fonts[i]) + "\n";
    };
    if (lines.empty())
        out += "# Fonts of every window: Family.font/size, nothing for the system's own.\n";
    for (const std::string &line : lines) {
        std::string_view value;
        // The same limits as in muiParseSettings: a line refused there for its length or control
        // bytes is kept as text, and the key it seems to set is written separately. A commented
        // key does not match, as its marker is part of the key.
        if (line.size() <= kMaxLineLength && !hasControlBytes(trimmed(line))) {
            if (const std::optional<std::size_t> slot = slotOfLine(trimmed(line), value)) {
                if (!written[*slot])
                    ours(*slot);
                continue; // a later line for the same font would win over ours
            }
        }
        out += line;
        out += '\n';
    }
    for (std::size_t i = 0; i < MuiFontSlots; ++i)
        if (!written[i])
            ours(i);
    return out;
}

std::string muiSettingsFile()
{
    return (std::filesystem::path(muiWindowGeometryFile()).parent_path() / "settings.cfg").string();
}

const MuiFontTable &muiFontTable()
{
    return table();
}

// A missing file is normal and gives no message. In each case the table is replaced, by the
// system's fonts where nothing could be read.
void muiLoadFontTable()
{
    const std::string path = muiSettingsFile();
    const FileContent c = readSettingsFile(path);
    MuiFontTable fonts;
    if (c.exists && !c.readable) {
        reportProblems(path, {"cannot be read, or is too large to be a settings file"});
    } else if (c.exists) {
        MuiSettingsText parsed = muiParseSettings(c.text);
        reportProblems(path, parsed.problems);
        fonts = parsed.fonts;
    }
    muiUseFontTable(fonts);
}

void muiUseFontTable(const MuiFontTable &fonts)
{
    // Stored first, because applyTable gets its fonts from the table through muiTableFont.
    table() = fonts;
    applyTable();
}

// Applies the fonts before touching the disk, so they are in use even when an error is returned.
LONG muiSaveFontTable(const MuiFontTable &fonts)
{
    muiUseFontTable(fonts);
    const std::string path = muiSettingsFile();
    std::error_code ec;
    // The error_code form keeps a failure here from throwing.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    // Read again: the file may have changed since it was loaded, and its other lines stay.
    const FileContent c = readSettingsFile(path);
    std::vector<std::string> lines;
    if (c.exists && !c.readable) {
        // Not ours to rewrite: it is kept beside the new one.
        const std::optional<std::string> aside = setAside(path);
        if (!aside) {
            std::fprintf(stderr, "MUI settings %s: cannot be read nor set aside; not saved.\n", path.c_str());
            return ERROR_WRITE_PROTECTED;
        }
        std::fprintf(stderr, "MUI settings %s: could not be read; kept as %s.\n", path.c_str(),
                     aside->c_str());
    } else if (c.exists) {
        // Only the lines are wanted; the fonts in the file give way to the new ones. After setting
        // a file aside, lines stays empty and the new file starts afresh.
        lines = muiParseSettings(c.text).lines;
    }
    const std::string text = muiFormatSettings(lines, fonts);
    const LONG err = WriteFileSafely(path.c_str(),
                                     std::span(reinterpret_cast<const std::byte *>(text.data()), text.size()),
                                     SafeWriteKind::Other);
    if (err)
        std::fprintf(stderr, "MUI settings %s: not saved (error %ld).\n", path.c_str(),
                     static_cast<long>(err));
    return err;
}

QFont muiTableFont(MuiFontSlot slot)
{
    const MuiFontSpec &spec = table()[slot];
    if (spec.family.empty())
        return systemFontFor(slot);
    QFont f(QString::fromStdString(spec.family));
    f.setPointSize(spec.size);
    // If the family is not installed, the hint steers Qt to a typewriter face in its place, so
    // columns still line up.
    if (slot == MuiFontSlot::Fixed)
        f.setStyleHint(QFont::TypeWriter);
    return f;
}

bool muiOpenConfigWindow(Object *app)
{
    return openFor(app);
}

void muiConfigWindowInit()
{
    // The opener and the observer are installed once per process, while the table is read from the
    // file again on each call.
    static std::once_flag once;
    std::call_once(once, [] {
        muiSetConfigWindowOpener(openFor);
        muiAddDisposeObserver(forgetApplication);
    });
    muiLoadFontTable();
}
