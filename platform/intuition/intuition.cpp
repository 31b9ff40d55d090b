/*
 * Fills printf-like formats from arrays of words and puts the plain requester's question to the
 * responder. EasyRequestArgs formats the text first, gives the words left over to the button
 * format, and splits that result into buttons. The dialog is built only when the responder runs
 * the callback it is handed, and then inside runDialog. Without an application object the callback
 * answers with the default button.
 */
#include "intuition/intuition.h"
#include "intuition/responder.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>
#include <vector>

namespace
{

// The word 0xFFFFFFFF prints as -1 with %d, but as 4294967295 with %ld where words have 64 bits.
std::string formatNumber(IPTR word, char conv, bool isLong)
{
    char buf[64];
    // Without 'l' a number is a 32-bit value, with it the full word, as the callers pass it.
    switch (conv) {
    case 'd':
    case 'i':
        if (isLong)
            std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(static_cast<SIPTR>(word)));
        else
            std::snprintf(buf, sizeof buf, "%d", static_cast<int>(static_cast<LONG>(word)));
        break;
    case 'u':
        std::snprintf(buf, sizeof buf, "%llu",
                      static_cast<unsigned long long>(isLong ? word : static_cast<ULONG>(word)));
        break;
    case 'x':
        std::snprintf(buf, sizeof buf, "%llx",
                      static_cast<unsigned long long>(isLong ? word : static_cast<ULONG>(word)));
        break;
    default: // 'X'
        std::snprintf(buf, sizeof buf, "%llX",
                      static_cast<unsigned long long>(isLong ? word : static_cast<ULONG>(word)));
        break;
    }
    return buf;
}

// Reads the bytes as UTF-8 and converts them back; if that doesn't give the same bytes, they
// weren't valid UTF-8 and are read as Latin-1. A lone byte 0xE9 thus becomes é.
QString plainText(const std::string &s)
{
    QString q = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    if (q.toUtf8() != QByteArray(s.data(), static_cast<qsizetype>(s.size())))
        q = QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
    return q;
}

// The plain requester: the text, and a row of buttons in order.
LONG showEasyDialog(const std::string &title, const std::string &text,
                    const std::vector<std::string> &buttons)
{
    QDialog dlg(QApplication::activeWindow());
    dlg.setWindowTitle(plainText(title));
    auto *box = new QVBoxLayout(&dlg);
    auto *label = new QLabel(plainText(text));
    // Otherwise the label would guess the format, and text that looks like markup would be
    // rendered instead of shown.
    label->setTextFormat(Qt::PlainText);
    box->addWidget(label);
    auto *row = new QHBoxLayout;
    box->addLayout(row);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        auto *b = new QPushButton(plainText(buttons[i]));
        const LONG n = buttonNumber(i, buttons.size());
        // done() makes exec() below return n, so three buttons yield 1, 2 and 0 from left to
        // right.
        QObject::connect(b, &QPushButton::clicked, &dlg, [&dlg, n] { dlg.done(static_cast<int>(n)); });
        if (i == 0)
            b->setDefault(true);
        row->addWidget(b);
    }
    // Escape answers the rightmost button, 0.
    return static_cast<LONG>(dlg.exec());
}

} // namespace

std::string formatArgs(const char *format, const IPTR *args, std::size_t *used)
{
    std::size_t n = 0;
    std::string out;
    if (!format) {
        if (used)
            *used = 0;
        return out;
    }
    if (!args) {
        if (used)
            *used = 0;
        return format;
    }
    for (const char *p = format; *p;) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        // Remembers the percent sign, so an unknown conversion can be copied whole.
        const char *spec = p++;
        bool left = false, zero = false, isLong = false;
        for (; *p == '-' || *p == '0'; ++p)
            (*p == '-' ? left : zero) = true;
        int width = 0, precision = -1;
        for (; *p >= '0' && *p <= '9'; ++p)
            width = width * 10 + (*p - '0');
        // A dot without digits means precision 0, which cuts a string to nothing.
        if (*p == '.') {
            precision = 0;
            for (++p; *p >= '0' && *p <= '9'; ++p)
                precision = precision * 10 + (*p - '0');
        }
        // Only 'l' changes how a number is read; 'h' is skipped.
        for (; *p == 'l' || *p == 'h'; ++p)
            isLong = isLong || *p == 'l';
        std::string piece;
        const char conv = *p;
        switch (conv) {
        case '%':
            piece = "%";
            break;
        case 's': {
            const char *s = reinterpret_cast<const char *>(args[n++]);
            // A null string prints as empty, and its word still counts as used.
            piece = s ? s : "";
            if (precision >= 0 && piece.size() > static_cast<std::size_t>(precision))
                piece.resize(static_cast<std::size_t>(precision));
            break;
        }
        case 'c':
            piece = std::string(1, static_cast<char>(args[n++]));
            break;
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
            piece = formatNumber(args[n++], *p, isLong);
            break;
        default:
            // Not a conversion we know: the text stands as written.
            out.append(spec, static_cast<std::size_t>((*p ? p + 1 : p) - spec));
            // A format that ends inside a conversion, as "50%" does, must leave p on the
            // terminator or the loop would run past the end.
            if (*p)
                ++p;
            continue;
        }
        ++p;
        // Width only ever pads. For -42, "%05d" needs two characters and puts the zeros after the
        // sign, giving "-0042"; "%-5d" adds two spaces behind. The '-' flag wins over '0', and
        // "%%" ignores the width.
        if (conv != '%' && static_cast<int>(piece.size()) < width) {
            const std::size_t pad = static_cast<std::size_t>(width) - piece.size();
            if (left)
                piece.append(pad, ' ');
            else if (zero && conv != 's' && conv != 'c' && piece[0] == '-')
                piece.insert(1, pad, '0');
            else
                piece.insert(0, pad, zero ? '0' : ' ');
        }
        out += piece;
    }
    if (used)
        *used = n;
    return out;
}

LONG EasyRequestArgs(Window *, const EasyStruct *easy, ULONG *, const IPTR *argList)
{
    if (!easy)
        return 0;
    std::size_t used = 0;
    ResponderQuestion q;
    q.kind = "requester";
    q.title = easy->es_Title ? easy->es_Title : "";
    q.text = formatArgs(easy->es_TextFormat, argList, &used);
    // The gadgets go on where the text stopped: after a text of "%s: %ld" used is 2, so they start
    // at the third word. With no argument list both formats stay as written.
    std::string gadgets = formatArgs(easy->es_GadgetFormat, argList ? argList + used : nullptr);
    q.buttons = splitGadgets(gadgets);
    // The leftmost of several buttons is number 1; a single button is also the rightmost and so
    // has number 0.
    q.defaultButton = q.buttons.size() > 1 ? 1 : 0;
    ResponderAnswer a = askResponder(q, [&q]() {
        ResponderAnswer r;
        r.button = q.defaultButton;
        // Widgets can't be created without an application object.
        if (!qApp)
            return r;
        runDialog([&] { r.button = showEasyDialog(q.title, q.text, q.buttons); });
        return r;
    });
    return a.button;
}

void DisplayBeep(Screen *)
{
    if (qApp)
        QApplication::beep();
}
