/*
 * Holds the text class, a label in an Area object, together with the parser of the MUI text codes
 * and the conversion between program bytes and QString. A set of contents, prefix or key character
 * runs through readTags to refresh, which picks plain or rich text and invalidates the area only
 * when the label really changes. Rich text is built from the lines and runs of muiParseTextCodes,
 * which also serves the stripping of codes. Bytes become characters as UTF-8 where they look like
 * it, otherwise through an installed decoder or the system's character set.
 */
#include "mui/text.h"

#include "locale/locale.h"
#include "mui/area_p.h"
#include "uni/uni.h"

#include <QLabel>

#include <array>
#include <cctype>

namespace
{

// While these are null, the conversions use the table of systemSet.
TextDecoder decoder = nullptr;
TextEncoder encoder = nullptr;

// The system's 8-bit character set, the one the locale names (as the program's texts are
// in it): without it a euro sign would show as the Latin-1 currency sign, and typing one
// would give a '?'.
struct SystemSet {
    // Stays null when no locale can be opened.
    const UniCodePage *page = nullptr;
    std::array<QChar, 256> chars{};
};

const SystemSet &systemSet()
{
    // Built at the first use and kept for the life of the program, so a later change of locale has
    // no effect here.
    static const SystemSet set = [] {
        SystemSet s;
        if (Locale *locale = OpenLocale(nullptr)) {
            s.page = UniGetCodePage(locale->loc_CodeSet);
            CloseLocale(locale);
        }
        for (unsigned b = 0; b < 256; ++b) {
            const ULONG cp = UniPageToUnicode(s.page, static_cast<UBYTE>(b));
            // A QChar is a single UTF-16 unit, so code points above 0xFFFF and lone surrogates
            // become the replacement character. Each byte thus gives exactly one QChar, which
            // muiCodesetToQString relies on.
            s.chars[b] = cp <= 0xFFFF && !QChar::isSurrogate(static_cast<char32_t>(cp))
                             ? QChar(static_cast<char16_t>(cp))
                             : QChar(QChar::ReplacementCharacter);
        }
        return s;
    }();
    return set;
}

bool validUtf8(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The number of continuation bytes that the lead byte calls for.
        std::size_t n = 0;
        if (c < 0x80)
            n = 0;
        else if (c >= 0xC2 && c <= 0xDF)
            n = 1;
        else if (c >= 0xE0 && c <= 0xEF)
            n = 2;
        else if (c >= 0xF0 && c <= 0xF4)
            n = 3;
        else
            return false;
        // The sequence would run past the end. A lone C3 as last byte needs 1 more with only
        // itself left (1 >= 1) and fails; C3 A4 passes (1 < 2) and moves on by 2.
        if (n >= s.size() - i)
            return false;
        for (std::size_t k = 1; k <= n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2)
                return false;
        i += n + 1;
    }
    return true;
}

// Escapes one character at a time, so the key character can be underlined even if it needs an
// escape itself. It matches in either case, and `hiDone` belongs to the caller: only the first
// match in the whole text is marked, not one in each run.
QString htmlEscape(const std::string &bytes, char hiChar, bool &hiDone)
{
    const QString text = muiTextToQString(bytes);
    QString out;
    for (QChar ch : text) {
        QString piece;
        if (ch == '<')
            piece = "&lt;";
        else if (ch == '>')
            piece = "&gt;";
        else if (ch == '&')
            piece = "&amp;";
        else
            piece = ch;
        if (hiChar && !hiDone && ch.toLower() == QChar(hiChar).toLower()) {
            hiDone = true;
            piece = "<u>" + piece + "</u>";
        }
        out += piece;
    }
    return out;
}

// ---- the class ----

struct TextState {
    // Own copies of the program's strings. OM_GET hands out pointers into them, which last only
    // until the string is set again or the object goes.
    std::string contents;
    std::string preParse;
    LONG hiChar = 0;
    bool setMin = true, setMax = false, setVMax = true;
    QLabel *label = nullptr;
};

struct TextData {
    TextState *s;
};

IClass *textClass = nullptr;

// A text without formatting codes is drawn as it stands: no rich-text document is built and
// laid out for it (the cursor's line and column, shown anew with every key). An empty text or
// one ending in a line break keeps the rich form, which gives its last line a height.
bool plainText(const std::string &text, LONG hiChar)
{
    return !hiChar && !text.empty() && text.back() != '\n' && text.find('\033') == std::string::npos;
}

void refresh(TextState *s, Object *obj)
{
    // The prefix is joined on before parsing, so codes in it style the contents.
    const std::string text = s->preParse + s->contents;
    const bool plain = plainText(text, s->hiChar);
    const Qt::TextFormat format = plain ? Qt::PlainText : Qt::RichText;
    const QString shown = plain ? muiTextToQString(text) : muiTextToHtml(text, static_cast<char>(s->hiChar));
    // The same text again: nothing to lay out.
    if (s->label->textFormat() == format && s->label->text() == shown)
        return;
    s->label->setTextFormat(format);
    s->label->setText(shown);
    muiAreaInvalidate(obj);
}

// Returns true if a tag that affects the shown text was present, even with the same value; refresh
// finds out whether anything differs. The three size flags do not count, as they are used in
// mAskMinMax. A null string is taken as an empty one.
bool readTags(TextState *s, TagItem *list)
{
    bool changed = false;
    TagItem *walk = list;
    while (TagItem *t = NextTagItem(&walk)) {
        const char *str = reinterpret_cast<const char *>(t->ti_Data);
        switch (t->ti_Tag) {
        case MUIA_Text_Contents:
            s->contents = str ? str : "";
            changed = true;
            break;
        case MUIA_Text_PreParse:
            s->preParse = str ? str : "";
            changed = true;
            break;
        case MUIA_Text_HiChar:
            s->hiChar = static_cast<LONG>(t->ti_Data);
            changed = true;
            break;
        case MUIA_Text_SetMin:
            s->setMin = t->ti_Data != 0;
            break;
        case MUIA_Text_SetMax:
            s->setMax = t->ti_Data != 0;
            break;
        case MUIA_Text_SetVMax:
            s->setVMax = t->ti_Data != 0;
            break;
        }
    }
    return changed;
}

IPTR mNew(IClass *cl, Object *obj, opSet *msg)
{
    obj = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg)));
    if (!obj)
        return 0;
    auto *s = new TextState;
    INST<TextData>(cl, obj)->s = s;
    s->label = new QLabel;
    // Clicks on the text go to the widget beneath, so the area receives them.
    s->label->setAttribute(Qt::WA_TransparentForMouseEvents);
    readTags(s, msg->ops_AttrList);
    // The label becomes the area's content before refresh, which invalidates the area for it.
    muiAreaSetContent(obj, s->label);
    refresh(s, obj);
    return toIPTR(obj);
}

IPTR mDispose(IClass *cl, Object *obj, Msg msg)
{
    // Deletes the state alone; the label was handed to the area as its content.
    delete INST<TextData>(cl, obj)->s;
    return DoSuperMethodA(cl, obj, msg);
}

IPTR mSet(IClass *cl, Object *obj, opSet *msg)
{
    TextState *s = INST<TextData>(cl, obj)->s;
    if (readTags(s, msg->ops_AttrList))
        refresh(s, obj);
    return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
}

IPTR mGet(IClass *cl, Object *obj, opGet *msg)
{
    TextState *s = INST<TextData>(cl, obj)->s;
    switch (msg->opg_AttrID) {
    case MUIA_Text_Contents:
        *msg->opg_Storage = toIPTR(s->contents.c_str());
        return TRUE;
    case MUIA_Text_PreParse:
        *msg->opg_Storage = toIPTR(s->preParse.c_str());
        return TRUE;
    case MUIA_Text_HiChar:
        *msg->opg_Storage = static_cast<IPTR>(s->hiChar);
        return TRUE;
    default:
        return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    }
}

IPTR mAskMinMax(IClass *cl, Object *obj, MUIP_AskMinMax *msg)
{
    // The superclass fills in the limits first, as the rules below start from its minimum and
    // default.
    DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    TextState *s = INST<TextData>(cl, obj)->s;
    MUI_MinMax *mm = msg->MinMaxInfo;
    if (!mm)
        return 0;
    AreaState *a = areaState(obj);
    // A fixed size set on the area wins: the text's flags leave that direction alone.
    const bool fixedW = a && (a->fixWidth > 0 || a->hasFixWidthTxt);
    const bool fixedH = a && (a->fixHeight > 0 || a->hasFixHeightTxt);
    if (!fixedW) {
        // By default the text keeps its minimum width, may grow sideways and keeps its height: a
        // default of 80 by 16 gives a maximum width of MUI_MAXMAX and a maximum height of 16.
        // Without setMin the width can shrink to nothing, and setMax stops it at 80.
        if (!s->setMin)
            mm->MinWidth = 0;
        mm->MaxWidth = s->setMax ? mm->DefWidth : MUI_MAXMAX;
    }
    if (!fixedH)
        mm->MaxHeight = s->setVMax ? mm->DefHeight : MUI_MAXMAX;
    return 0;
}

IPTR textDispatcher(IClass *cl, Object *obj, Msg msg)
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
    case MUIM_AskMinMax:
        return mAskMinMax(cl, obj, reinterpret_cast<MUIP_AskMinMax *>(msg));
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

} // namespace

// Splits a text at its line breaks and each line into runs of one style. ESC b, "Hi", ESC n, "
// you" gives one line with a bold run "Hi" and a plain run " you". There is at least one line in
// the result, without runs if the text is empty.
std::vector<MuiTextLine> muiParseTextCodes(std::string_view text)
{
    std::vector<MuiTextLine> lines(1);
    // Alignment and style both outlive a line break and hold until another code changes them.
    MuiAlign align = MuiAlign::Left;
    MuiTextRun style;
    auto addChars = [&](std::string_view chars) {
        // Characters join the last run while the style is the same, so codes that change nothing
        // do not split the text.
        auto &runs = lines.back().runs;
        if (runs.empty() || runs.back().bold != style.bold || runs.back().italic != style.italic ||
            runs.back().underline != style.underline) {
            MuiTextRun r = style;
            r.text.clear();
            runs.push_back(r);
        }
        runs.back().text.append(chars);
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            lines.push_back(MuiTextLine{align, {}});
            continue;
        }
        // An ESC as the very last character has no code letter and stays in the text.
        if (c != '\033' || i + 1 >= text.size()) {
            addChars(text.substr(i, 1));
            continue;
        }
        switch (text[i + 1]) {
        // Ends the parsing for good: later codes and even line breaks go into the run unchanged.
        case '-':
            // Everything after it is text as it stands: names carry any byte.
            if (i + 2 < text.size())
                addChars(text.substr(i + 2));
            return lines;
        case 'b':
            style.bold = true;
            break;
        case 'i':
            style.italic = true;
            break;
        case 'u':
            style.underline = true;
            break;
        case 'n':
            style.bold = style.italic = style.underline = false;
            break;
        case 'l':
            // Alignment belongs to the whole line, so it also moves text already read, and the
            // last such code on a line decides.
            align = lines.back().align = MuiAlign::Left;
            break;
        case 'c':
            align = lines.back().align = MuiAlign::Center;
            break;
        case 'r':
            align = lines.back().align = MuiAlign::Right;
            break;
        default:
            // An unknown code is kept as text, both ESC and letter.
            addChars(text.substr(i, 2));
            break;
        }
        // Steps over the code letter; the loop's own step passes the ESC.
        ++i;
    }
    return lines;
}

std::string muiStripTextCodes(std::string_view text)
{
    std::string out;
    const std::vector<MuiTextLine> lines = muiParseTextCodes(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i)
            out += '\n';
        for (const MuiTextRun &r : lines[i].runs)
            out += r.text;
    }
    return out;
}

QString muiTextToHtml(std::string_view text, char hiChar)
{
    QString html;
    // Lives across all lines and runs, so one key character is underlined in the whole text.
    bool hiDone = false;
    for (const MuiTextLine &line : muiParseTextCodes(text)) {
        const char *align = line.align == MuiAlign::Center  ? "center"
                            : line.align == MuiAlign::Right ? "right"
                                                            : "left";
        // Each line is a block with its own alignment, and "pre" keeps runs of blanks that HTML
        // would fold into one.
        html += QString("<div align=\"%1\" style=\"white-space:pre\">").arg(align);
        // A block without content would have no height, so an empty line gets a hard space.
        if (line.runs.empty())
            html += "&#160;";
        for (const MuiTextRun &r : line.runs) {
            // Escaping comes before the style tags are put around the piece, or the tags would be
            // escaped too.
            QString piece = htmlEscape(r.text, hiChar, hiDone);
            if (r.underline)
                piece = "<u>" + piece + "</u>";
            if (r.italic)
                piece = "<i>" + piece + "</i>";
            if (r.bold)
                piece = "<b>" + piece + "</b>";
            html += piece;
        }
        html += "</div>";
    }
    return html;
}

void muiSetTextDecoder(TextDecoder decode)
{
    decoder = decode;
}
void muiSetTextEncoder(TextEncoder encode)
{
    encoder = encode;
}

// An installed decoder takes over completely. Otherwise the result has as many characters as there
// are bytes and is filled in place.
QString muiCodesetToQString(std::string_view bytes)
{
    if (decoder)
        return decoder(bytes);
    const SystemSet &set = systemSet();
    QString out(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar *to = out.data();
    for (char c : bytes)
        *to++ = set.chars[static_cast<unsigned char>(c)];
    return out;
}

// Qt reads "[*]" in a window title as the place of the modified mark, and a doubled one as the
// literal text: "a[*]b" becomes "a[*][*]b" and shows as "a[*]b".
QString muiLiteralWindowTitle(const QString &title)
{
    QString out = title;
    return out.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

// Asks for at least one byte from 0x80 up. Pure ASCII gives false and so takes the codeset path in
// muiTextToQString.
bool muiLabelIsUtf8(std::string_view bytes)
{
    bool high = false;
    for (char c : bytes)
        high = high || (static_cast<unsigned char>(c) >= 0x80);
    return high && validUtf8(bytes);
}

// Decides by the bytes alone, for the text as a whole: C3 A4 is read as one UTF-8 character, while
// a single E4 goes through the codeset.
QString muiTextToQString(std::string_view bytes)
{
    if (muiLabelIsUtf8(bytes))
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return muiCodesetToQString(bytes);
}

std::string muiQStringToCodeset(const QString &text)
{
    if (encoder)
        return encoder(text);
    const SystemSet &set = systemSet();
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    // Goes by UTF-16 units, so a character beyond the first plane is replaced twice, once for each
    // half. ASCII is copied without asking the code page.
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x80) {
            out += static_cast<char>(u);
            continue;
        }
        // A character the set lacks (or half of one beyond the first plane) gives a '?'.
        const ULONG b = ch.isSurrogate() ? UNIMAP_NONE : UniPageFromUnicode(set.page, u);
        out += b <= 0xFF ? static_cast<char>(b) : UNI_REPLACEMENT;
    }
    return out;
}

IClass *TextClass()
{
    return makePublicClass(textClass, MUIC_Text, AreaClass(), sizeof(TextData), textDispatcher);
}
