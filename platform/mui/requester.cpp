#include "mui/requester.h"

#include "intuition/intuition.h"
#include "intuition/responder.h"
#include "mui/application.h"
#include "mui/text.h"
#include "mui/window.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace
{

// The dialog also takes a button's key without Alt, as the system's requesters do.
class RequesterDialog : public QDialog
{
  public:
    using QDialog::QDialog;
    std::vector<std::pair<QChar, int>> keys;

  protected:
    void keyPressEvent(QKeyEvent *e) override
    {
        if (!(e->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) && e->text().size() == 1) {
            const QChar c = e->text().at(0).toLower();
            for (const auto &[key, answer] : keys) {
                if (key == c) {
                    done(answer);
                    return;
                }
            }
        }
        QDialog::keyPressEvent(e);
    }
};

QString buttonLabel(const std::string &gadget, QChar *key)
{
    QString out;
    const QString in = muiTextToQString(gadget);
    for (qsizetype i = 0; i < in.size(); ++i) {
        const QChar c = in.at(i);
        if (c == '*')
            continue;
        if (c == '_' && i + 1 < in.size()) {
            *key = in.at(i + 1).toLower();
            out += '&';
            continue;
        }
        if (c == '&')
            out += '&';
        out += c;
    }
    return out;
}

// Laid out as the desktop's message boxes are: an icon beside the text, the buttons in a row
// under it, the whole sized to its text and not resizable.
LONG showRequester(QWidget *parent, const ResponderQuestion &q)
{
    RequesterDialog dlg(parent);
    dlg.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    dlg.setWindowTitle(muiTextToQString(q.title));
    dlg.setWindowModality(Qt::ApplicationModal);
    auto *box = new QVBoxLayout(&dlg);
    box->setSizeConstraint(QLayout::SetFixedSize);
    auto *message = new QHBoxLayout;
    box->addLayout(message);
    auto *icon = new QLabel;
    const QStyle::StandardPixmap kind =
        q.buttons.size() > 1 ? QStyle::SP_MessageBoxQuestion : QStyle::SP_MessageBoxInformation;
    const int iconSize = dlg.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &dlg);
    icon->setPixmap(dlg.style()->standardIcon(kind, nullptr, &dlg).pixmap(iconSize, iconSize));
    icon->setAlignment(Qt::AlignTop);
    message->addWidget(icon);
    message->addSpacing(8);
    auto *label = new QLabel(muiTextToHtml(q.text));
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(false);
    message->addWidget(label, 1);
    box->addSpacing(8);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    box->addLayout(row);
    const LONG def = q.defaultButton;
    for (std::size_t i = 0; i < q.buttons.size(); ++i) {
        QChar key;
        auto *b = new QPushButton(buttonLabel(q.buttons[i], &key));
        const int n = static_cast<int>(buttonNumber(i, q.buttons.size()));
        QObject::connect(b, &QPushButton::clicked, &dlg, [&dlg, n] { dlg.done(n); });
        if (!key.isNull())
            dlg.keys.emplace_back(key, n);
        // Only the marked button is the default one: Return answers it wherever focus is.
        b->setAutoDefault(n == def);
        if (n == def) {
            b->setDefault(true);
            b->setFocus();
        }
        row->addWidget(b);
    }
    // A short message must not make the title bar cut the title ("Qu...ror"): room for the
    // whole title in a bold face, beside the bar's icon and buttons.
    QFont titleFont = dlg.font();
    titleFont.setBold(true);
    const QFontMetrics title(titleFont);
    box->addStrut(title.horizontalAdvance(dlg.windowTitle()) + 6 * title.height());
    // Escape rejects: the rightmost answer, 0.
    return static_cast<LONG>(dlg.exec());
}

} // namespace

LONG MUI_RequestA(Object *app, Object *win, LONG, CONST_STRPTR title, CONST_STRPTR gadgets,
                  CONST_STRPTR format, APTR params)
{
    ResponderQuestion q;
    q.kind = "requester";
    if (title) {
        q.title = title;
    } else if (app) {
        IPTR t = 0;
        GetAttr(MUIA_Application_Title, app, &t);
        if (t)
            q.title = reinterpret_cast<const char *>(t);
    }
    q.text = formatArgs(format, static_cast<const IPTR *>(params));
    q.buttons = splitGadgets(gadgets ? gadgets : "");
    q.defaultButton = defaultButtonNumber(q.buttons);
    const ResponderAnswer a = askResponder(q, [&q, win]() {
        ResponderAnswer r;
        r.button = q.defaultButton;
        if (!qApp)
            return r;
        runDialog([&] {
            QWidget *parent = muiWindowWidget(win);
            if (!parent || !parent->isVisible())
                parent = QApplication::activeWindow();
            r.button = showRequester(parent, q);
        });
        return r;
    });
    return a.button;
}
