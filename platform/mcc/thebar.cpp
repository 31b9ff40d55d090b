/*
 * Implements a tool bar and its buttons as two MUI classes whose visible parts are Qt widgets. A
 * bar reads its picture source from the creation tags, then turns each button record into a button
 * object that carries its own copy of the pictures, view mode and flags. Later changes to the bar
 * are translated into button attributes and sent to the existing buttons, which repaint through
 * their face widget. Buttons hold a pointer back to their bar, used when selecting one must
 * deselect others by id. The bar's own list of ids and objects serves lookup, sorting and removal,
 * so it has to change together with the group's members.
 */
#include "mcc/thebar.h"

#include "datatypes/picture.h"

#include "mcc/mcc.h"
#include "mui/area_p.h"
#include "mui/group.h"
#include "mui/muimaster.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <iterator>
#include <map>
#include <string>

namespace
{

constexpr LONG classVersion = 26;
constexpr int pad = 2;      // around what a button shows
constexpr int labelGap = 2; // between picture and label

// Tag data is an unsigned machine word; going through the signed word type keeps negative markers
// intact, so a stored -1 comes back as -1 and not as a large number.
LONG asLong(IPTR v)
{
    return static_cast<LONG>(static_cast<SIPTR>(v));
}

// While these are null, barState() and buttonState() take no object for one of theirs and return
// null.
IClass *barClass = nullptr;
IClass *buttonClass = nullptr;

// ---- pictures ----

struct Pictures {
    // Any of these may be a null image. A missing selected picture is replaced by the normal one
    // when painting, a missing ghosted one is made in PictureSource::load().
    QImage normal, selected, ghosted;
};

// Ghosted: grey of the same lightness, half as opaque.
QImage ghostOf(const QImage &src, bool halfAlpha = true)
{
    // Works on a copy in ARGB32, one QRgb per pixel with colours not multiplied by alpha, so alpha
    // can be halved without touching the grey. Opaque pure red becomes grey 87 (255 * 11 / 32)
    // with alpha 127. With halfAlpha false the alpha is kept, which is what the sunny look uses.
    if (src.isNull())
        return {};
    QImage img = src.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = line[x];
            const int g = qGray(c);
            line[x] = qRgba(g, g, g, halfAlpha ? qAlpha(c) / 2 : qAlpha(c));
        }
    }
    return img;
}

// A null image is passed on as it is, so callers can test isNull() to try another name.
QImage readPicture(const std::string &dosName)
{
    const QImage img = readPictureFile(dosName);
    return img.isNull() ? img : img.convertToFormat(QImage::Format_ARGB32);
}

// Joins drawer and name as DOS paths. A name with a colon or a leading slash is taken as complete
// and the drawer is ignored. "Images:" and "open" give "Images:open", while "Work:Images" and
// "open" give "Work:Images/open", since a slash is added only where the drawer does not already
// end in a separator.
std::string inDrawer(const std::string &drawer, const std::string &name)
{
    if (drawer.empty() || name.find(':') != std::string::npos || name.starts_with('/'))
        return name;
    const char last = drawer.back();
    return last == ':' || last == '/' ? drawer + name : drawer + "/" + name;
}

// A picture by name: the exact name, then the name with ".png".
QImage loadNamed(const std::string &drawer, const std::string &name)
{
    if (name.empty())
        return {};
    QImage img = readPicture(inDrawer(drawer, name));
    if (img.isNull())
        img = readPicture(inDrawer(drawer, name + ".png"));
    return img;
}

// Copies a null-terminated array of C strings. A null array gives an empty list, and the caller's
// array is not needed afterwards.
std::vector<std::string> nameList(IPTR v)
{
    std::vector<std::string> names;
    for (auto *p = reinterpret_cast<const char *const *>(v); p && *p; ++p)
        names.emplace_back(*p);
    return names;
}

// Where a bar's pictures come from: three strips cut into cells, or pictures by name.
struct PictureSource {
    // The drawer is put before each relative picture name, so read() must set it before it loads
    // the strips.
    std::string drawer;
    QImage strip[3]; // normal, selected, ghosted
    LONG cols = 0, rows = 1;
    bool strips = false;
    std::vector<std::string> names[3];
    // Tells a list that was not given from one that is given but short or empty: only the former
    // lets load() derive names with a suffix.
    bool givenNames[3] = {false, false, false};
    // Picture index for spacers. With -1 load() returns empty pictures and the button draws a
    // separator line instead.
    LONG spacerIndex = -1;
    // Pictures loaded so far by index, including the empty results, so a missing file is not
    // looked for again.
    std::map<LONG, Pictures> cache;

    void read(TagItem *list)
    {
        if (auto v = GetTagData(MUIA_TheBar_PicsDrawer, 0, list))
            drawer = reinterpret_cast<const char *>(v);
        const IPTR stripTags[3] = {MUIA_TheBar_Strip, MUIA_TheBar_SelStrip, MUIA_TheBar_DisStrip};
        for (int i = 0; i < 3; ++i)
            if (auto v = GetTagData(stripTags[i], 0, list))
                strip[i] = loadNamed(drawer, reinterpret_cast<const char *>(v));
        // Set by the tag and not by the loaded image: when the strip cannot be read, the buttons
        // have no pictures and the name lists are still not consulted.
        strips = GetTagData(MUIA_TheBar_Strip, 0, list) != 0;
        cols = asLong(GetTagData(MUIA_TheBar_StripCols, 0, list));
        // At least one row, because cell() and the column count below divide by it.
        rows = std::max<LONG>(1, asLong(GetTagData(MUIA_TheBar_StripRows, 1, list)));
        // Without a count, square cells.
        if (cols <= 0 && !strip[0].isNull())
            cols = std::max(1, strip[0].width() / std::max(1, strip[0].height() / rows));
        const IPTR picTags[3] = {MUIA_TheBar_Pics, MUIA_TheBar_SelPics, MUIA_TheBar_DisPics};
        for (int i = 0; i < 3; ++i) {
            givenNames[i] = FindTagItem(picTags[i], list) != nullptr;
            names[i] = nameList(GetTagData(picTags[i], 0, list));
        }
        spacerIndex = asLong(GetTagData(MUIA_TheBar_SpacerIndex, static_cast<IPTR>(-1), list));
    }

    // Cuts one cell, counted left to right and then down. With 10 columns, index 12 is column 2 of
    // row 1. Each strip's cell size comes from its own dimensions, and pixels left over by the
    // division belong to no cell. A missing strip gives a null image.
    QImage cell(int which, LONG index) const
    {
        const QImage &s = strip[which];
        if (s.isNull() || cols <= 0)
            return {};
        const int w = s.width() / cols, h = s.height() / rows;
        if (w <= 0 || h <= 0)
            return {};
        return s.copy(static_cast<int>(index % cols) * w, static_cast<int>(index / cols) * h, w, h);
    }

    // Builds the pictures of one index without touching the cache. An index below zero or past the
    // end of the strip or name list leaves them null, so the button falls back to its label or,
    // for a spacer, to a line.
    Pictures load(LONG index) const
    {
        Pictures p;
        if (index < 0)
            return p;
        if (strips) {
            if (index >= cols * rows)
                return p;
            p.normal = cell(0, index);
            p.selected = cell(1, index);
            p.ghosted = cell(2, index);
        } else if (static_cast<std::size_t>(index) < names[0].size()) {
            const std::string &name = names[0][static_cast<std::size_t>(index)];
            p.normal = loadNamed(drawer, name);
            // Finds the selected or ghosted picture of a named one. If a list was given for it,
            // only that list counts, and an index past its end means no picture. Otherwise the
            // normal name gets the suffix: "open" leads to "open_s", then "open_s.png".
            auto variant = [&](int which, const char *suffix) {
                const auto &given = names[which];
                if (givenNames[which])
                    return static_cast<std::size_t>(index) < given.size()
                               ? loadNamed(drawer, given[static_cast<std::size_t>(index)])
                               : QImage();
                return loadNamed(drawer, name + suffix);
            };
            p.selected = variant(1, "_s");
            p.ghosted = variant(2, "_g");
        }
        // Runs for strips and names alike, so a button with a normal picture has something to show
        // while disabled.
        if (p.ghosted.isNull())
            p.ghosted = ghostOf(p.normal);
        return p;
    }

    // Loads on first use. References into a std::map stay valid when other entries are added, so
    // addButton() can pass the address of the result in a tag list.
    const Pictures &at(LONG index)
    {
        auto it = cache.find(index);
        if (it == cache.end())
            it = cache.emplace(index, load(index)).first;
        return it->second;
    }
};

// ---- TheButton ----

class ButtonFace;

// The state lives on the heap because it has C++ members that need construction, while the class's
// instance data holds only a pointer to it. The label is kept as the pointer that was passed and
// is read again at each paint and size request, so the caller's string must stay valid as long as
// the button uses it. In exclude, bit n stands for the button with id n.
struct ButtonState {
    Object *self = nullptr;
    Object *bar = nullptr;
    LONG id = 0;
    IPTR label = 0;
    bool toggle = false, immediate = false, noClick = false, spacer = false, horiz = true;
    ULONG exclude = 0;
    LONG viewMode = MUIV_TheBar_ViewMode_ImagesAndText;
    LONG labelPos = MUIV_TheBar_LabelPos_Bottom;
    bool borderless = false, sunny = false;
    Pictures pics;
    // Grey version of the normal picture, made at the first sunny paint. It can be kept because
    // the pictures are set only when the button is created.
    QImage sunnyGrey;
    ButtonFace *face = nullptr;
};

struct ButtonData {
    ButtonState *s;
};

// Returns null for null and for objects of other classes. The instance data is located with
// buttonClass and not with the object's own class, so buttons of a subclass work too.
ButtonState *buttonState(Object *obj)
{
    if (!obj || !buttonClass || !IsInstanceOf(obj, buttonClass))
        return nullptr;
    return INST<ButtonData>(buttonClass, obj)->s;
}

// What a button shows: its picture and its label, as the view mode asks. A button that has
// only one of the two shows that one in every mode.
class ButtonFace : public QWidget
{
  public:
    explicit ButtonFace(ButtonState *s) : state(s)
    {
        // The face covers the area's widget but takes neither mouse nor focus, so clicks reach the
        // widget below it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        applyPolicy();
    }
    ButtonState *state;

    // Reads state->horiz, so the state must be filled in before the face is constructed.
    void applyPolicy()
    {
        // Across the bar a button takes the bar's thickness; along it, what it needs.
        const auto along = QSizePolicy::Fixed, across = QSizePolicy::Minimum;
        setSizePolicy(state->horiz ? along : across, state->horiz ? across : along);
    }
    // The face gets no enter or leave events of its own, being transparent for the mouse, so it
    // listens to those of the widget it sits on.
    void watch(QWidget *area) { area->installEventFilter(this); }

    QString labelText() const
    {
        return state->label ? muiLabelText(reinterpret_cast<const char *>(state->label)) : QString();
    }
    bool showsImage() const
    {
        if (state->pics.normal.isNull())
            return false;
        return state->viewMode != MUIV_TheBar_ViewMode_Text || labelText().isEmpty();
    }
    bool showsText() const
    {
        if (state->spacer || labelText().isEmpty())
            return false;
        return state->viewMode != MUIV_TheBar_ViewMode_Images || state->pics.normal.isNull();
    }
    bool labelBeside() const
    {
        return state->labelPos == MUIV_TheBar_LabelPos_Left || state->labelPos == MUIV_TheBar_LabelPos_Right;
    }

    // A picture alone on a borderless button (a tab's or a panel's close button) grows with
    // the font, so it stays easy to see and to hit at large sizes; tool-bar pictures keep
    // their own size.
    QSize pictureSize() const
    {
        // Size at which the picture is drawn, always based on the normal picture; selected and
        // ghosted ones are fitted to it. With a font height of 30 the side is 24, so a lone 16 by
        // 16 picture on a borderless button becomes 24 by 24. A picture already that high is never
        // shrunk.
        const QSize own = state->pics.normal.size();
        if (!showsImage() || showsText() || !state->borderless || own.isEmpty())
            return showsImage() ? own : QSize(0, 0);
        const int side = fontMetrics().height() * 4 / 5;
        if (side <= own.height())
            return own;
        return own.scaled(own.width() * side / own.height(), side, Qt::KeepAspectRatio);
    }

    QSize sizeHint() const override
    {
        // The state is null once the button object has been disposed; the widget may still be
        // asked for its size.
        if (!state)
            return {0, 0};
        const QSize img = pictureSize();
        // A separator line needs little room: 6 by 6 with the padding, and the size policy
        // stretches it across the bar.
        if (state->spacer && img.isEmpty())
            return {2 * pad + 2, 2 * pad + 2};
        QSize txt(0, 0);
        if (showsText()) {
            const QFontMetrics fm = fontMetrics();
            txt = QSize(fm.horizontalAdvance(labelText()), fm.height());
        }
        // A 24 by 24 picture above a 40 by 14 label needs 40 by 40 (24 + 2 + 14 high), and 44 by
        // 44 with the padding. The gap counts only when both parts are shown.
        QSize all;
        if (img.isEmpty() || txt.isEmpty())
            all = img.isEmpty() ? txt : img;
        else if (labelBeside())
            all = QSize(img.width() + labelGap + txt.width(), std::max(img.height(), txt.height()));
        else
            all = QSize(std::max(img.width(), txt.width()), img.height() + labelGap + txt.height());
        return all + QSize(2 * pad, 2 * pad);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        // The sunny look depends on the pointer, so entering and leaving must repaint. The event
        // is only observed and goes on to the widget.
        if (e->type() == QEvent::Enter || e->type() == QEvent::Leave)
            update();
        return QWidget::eventFilter(watched, e);
    }

    // Chooses by priority: disabled wins over selected, selected over sunny. A selected button
    // without a selected picture shows the normal one in colour even in sunny mode. The sunny grey
    // gives way to the colours while the pointer is over the parent widget. The result refers to
    // the button's state and must not outlive it.
    const QImage &picture()
    {
        const AreaState *a = areaState(state->self);
        const bool selected = a && a->selected;
        if (!isEnabled())
            return state->pics.ghosted;
        if (selected && !state->pics.selected.isNull())
            return state->pics.selected;
        if (state->sunny && !selected && !(parentWidget() && parentWidget()->underMouse())) {
            if (state->sunnyGrey.isNull())
                state->sunnyGrey = ghostOf(state->pics.normal, false);
            return state->sunnyGrey;
        }
        return state->pics.normal;
    }

    void paintEvent(QPaintEvent *) override
    {
        if (!state)
            return;
        QPainter p(this);
        const QRect box = rect().adjusted(pad, pad, -pad, -pad);
        if (state->spacer && !showsImage()) {
            p.setPen(palette().color(QPalette::Mid));
            if (state->horiz)
                p.drawLine(box.center().x(), box.top(), box.center().x(), box.bottom());
            else
                p.drawLine(box.left(), box.center().y(), box.right(), box.center().y());
            return;
        }
        const bool img = showsImage(), txt = showsText();
        const QSize is = pictureSize();
        // With only one part shown, that part gets the whole box; otherwise the switch below
        // divides the box between them.
        QRect imgBox = box, txtBox = box;
        if (img && txt) {
            const int th = fontMetrics().height();
            const int tw = fontMetrics().horizontalAdvance(labelText());
            switch (state->labelPos) {
            // QRect::bottom() and right() are the last pixel inside, hence the + 1. With the box
            // starting at 2 and text 14 high, the text ends at 15 and the picture's part starts at
            // 18.
            case MUIV_TheBar_LabelPos_Top:
                txtBox.setHeight(th);
                imgBox.setTop(txtBox.bottom() + 1 + labelGap);
                break;
            case MUIV_TheBar_LabelPos_Right:
                imgBox.setWidth(box.width() - tw - labelGap);
                txtBox.setLeft(imgBox.right() + 1 + labelGap);
                break;
            case MUIV_TheBar_LabelPos_Left:
                txtBox.setWidth(tw);
                imgBox.setLeft(txtBox.right() + 1 + labelGap);
                break;
            // Below the picture is also the place for any unknown label position. The label keeps
            // its text height and the picture gets the rest: 40 - 14 - 2 = 24 rows.
            default:
                imgBox.setHeight(box.height() - th - labelGap);
                txtBox.setTop(imgBox.bottom() + 1 + labelGap);
                break;
            }
        }
        if (img) {
            const QImage &pic = picture();
            // Centred in its part of the box. Smoothing is needed only when the picture is scaled;
            // at its own size the pixels are drawn unchanged.
            const QRect at(imgBox.x() + (imgBox.width() - is.width()) / 2,
                           imgBox.y() + (imgBox.height() - is.height()) / 2, is.width(), is.height());
            p.setRenderHint(QPainter::SmoothPixmapTransform, at.size() != pic.size());
            p.drawImage(at, pic);
        }
        if (txt)
            style()->drawItemText(&p, txtBox, Qt::AlignCenter, palette(), isEnabled(), labelText(),
                                  QPalette::ButtonText);
    }
};

// For changes that can alter the size: the layout has to ask for sizeHint() again, a repaint alone
// would keep the old box. Needs a live face and state.
void changed(ButtonState *s)
{
    s->face->updateGeometry();
    s->face->update();
    muiAreaInvalidate(s->self);
}

void setBorderless(ButtonState *s, bool on)
{
    // Recorded even for a spacer, so that reading the attribute gives the value set, but a
    // spacer's frame stays off in either case.
    s->borderless = on;
    AreaState *a = areaState(s->self);
    if (!a || s->spacer)
        return;
    a->frame = on ? MUIV_Frame_None : MUIV_Frame_Button;
    a->widget->applyMargins();
    a->widget->update();
}

// Declared here because the button's set method needs it, while its body needs the bar's state
// defined further down.
void excludeOthers(Object *bar, Object *except, ULONG mask, bool quiet);

IPTR mButtonNew(IClass *cl, Object *obj, opSet *msg)
{
    TagItem *list = msg->ops_AttrList;
    const bool spacer = GetTagData(MUIA_TheButton_Spacer, FALSE, list) != 0;
    const bool toggle = GetTagData(MUIA_TheButton_Toggle, FALSE, list) != 0;
    const bool immediate = GetTagData(MUIA_TheButton_Immediate, FALSE, list) != 0;
    const bool noClick = GetTagData(MUIA_TheButton_NoClick, FALSE, list) != 0;
    const bool borderless = GetTagData(MUIA_TheButton_Borderless, FALSE, list) != 0;
    // The order of the tests decides when several flags are given: a spacer or no-click button
    // takes no input at all, and toggle wins over immediate.
    const LONG mode = spacer || noClick ? MUIV_InputMode_None
                      : toggle          ? MUIV_InputMode_Toggle
                      : immediate       ? MUIV_InputMode_Immediate
                                        : MUIV_InputMode_RelVerify;
    const bool framed = !spacer && !borderless;
    obj = DoSuperNew(cl, obj, list, MUIA_Frame, framed ? MUIV_Frame_Button : MUIV_Frame_None, MUIA_InputMode,
                     mode);
    if (!obj)
        return 0;
    // On the bar's own background, its frame only under the pointer, as a desktop's tool bar.
    if (AreaState *a = areaState(obj))
        a->autoRaise = !spacer;
    auto *s = new ButtonState;
    INST<ButtonData>(cl, obj)->s = s;
    s->self = obj;
    s->spacer = spacer;
    s->toggle = toggle;
    s->immediate = immediate;
    s->noClick = noClick;
    s->borderless = borderless;
    s->bar = reinterpret_cast<Object *>(GetTagData(MUIA_TheButton_TheBar, 0, list));
    s->id = asLong(GetTagData(MUIA_TheButton_ID, 0, list));
    s->label = GetTagData(MUIA_TheButton_Label, 0, list);
    s->exclude = static_cast<ULONG>(GetTagData(MUIA_TheButton_Exclude, 0, list));
    s->viewMode = asLong(GetTagData(MUIA_TheButton_ViewMode, MUIV_TheBar_ViewMode_ImagesAndText, list));
    s->labelPos = asLong(GetTagData(MUIA_TheButton_LabelPos, MUIV_TheBar_LabelPos_Bottom, list));
    s->sunny = GetTagData(MUIA_TheButton_Sunny, FALSE, list) != 0;
    s->horiz = GetTagData(MUIA_TheButton_Horiz, TRUE, list) != 0;
    // The tag's Pictures are copied, so the bar's cache entry is needed only during creation.
    // Without the tag the button has just its label.
    if (auto *pics = reinterpret_cast<const Pictures *>(GetTagData(MUIA_TheButton_Pictures, 0, list)))
        s->pics = *pics;
    // Made last, because its constructor already reads the direction from the state.
    s->face = new ButtonFace(s);
    muiAreaSetContent(obj, s->face);
    s->face->watch(muiWidget(obj));
    return toIPTR(obj);
}

IPTR mButtonDispose(IClass *cl, Object *obj, Msg msg)
{
    // The face widget can still get paint and size requests after this, so it is cut off from the
    // state before the state is deleted. The instance pointer is cleared too, so buttonState()
    // gives null from here on.
    ButtonState *s = INST<ButtonData>(cl, obj)->s;
    if (s) {
        s->face->state = nullptr;
        delete s;
        INST<ButtonData>(cl, obj)->s = nullptr;
    }
    return DoSuperMethodA(cl, obj, msg);
}

// Stores the button's own attributes first and then calls the superclass, so code that runs in
// response to the set reads the new values. Selection is only noted in the loop; the exclusion
// follows after the superclass has handled it.
IPTR mButtonSet(IClass *cl, Object *obj, opSet *msg)
{
    ButtonState *s = INST<ButtonData>(cl, obj)->s;
    bool look = false, quiet = false, selectedNow = false;
    TagItem *walk = msg->ops_AttrList;
    while (TagItem *t = NextTagItem(&walk)) {
        const IPTR v = t->ti_Data;
        switch (t->ti_Tag) {
        case MUIA_TheButton_Label:
            s->label = v;
            look = true;
            break;
        case MUIA_TheButton_ViewMode:
            s->viewMode = asLong(v);
            look = true;
            break;
        case MUIA_TheButton_LabelPos:
            s->labelPos = asLong(v);
            look = true;
            break;
        case MUIA_TheButton_Sunny:
            s->sunny = v != 0;
            s->face->update();
            break;
        case MUIA_TheButton_Borderless:
            setBorderless(s, v != 0);
            look = true;
            break;
        case MUIA_NoNotify:
            quiet = v != 0;
            break;
        case MUIA_Selected:
            selectedNow = v != 0;
            break;
        default:
            break;
        }
    }
    const IPTR r = DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    s = INST<ButtonData>(cl, obj)->s;
    if (!s)
        return r;
    // Only label, view mode, label position and border can change the size; the other attributes
    // need just the repaint below.
    if (look)
        changed(s);
    s->face->update();
    // Only switching on excludes others. The deselecting sets made by excludeOthers() carry FALSE,
    // so they do not start another round, even when two buttons exclude each other. A quiet set
    // stays quiet for the buttons it deselects.
    if (selectedNow && s->exclude && s->bar)
        excludeOthers(s->bar, obj, s->exclude, quiet);
    return r;
}

// Answers the listed attributes from the state. Others go to the superclass with its result
// returned unchanged, so it decides whether they are known.
IPTR mButtonGet(IClass *cl, Object *obj, opGet *msg)
{
    ButtonState *s = INST<ButtonData>(cl, obj)->s;
    IPTR v = 0;
    switch (msg->opg_AttrID) {
    case MUIA_TheButton_TheBar:
        v = toIPTR(s->bar);
        break;
    case MUIA_TheButton_Label:
        v = s->label;
        break;
    case MUIA_TheButton_ID:
        v = toIPTR(s->id);
        break;
    case MUIA_TheButton_Toggle:
        v = s->toggle;
        break;
    case MUIA_TheButton_Immediate:
        v = s->immediate;
        break;
    case MUIA_TheButton_NoClick:
        v = s->noClick;
        break;
    case MUIA_TheButton_ViewMode:
        v = toIPTR(s->viewMode);
        break;
    case MUIA_TheButton_LabelPos:
        v = toIPTR(s->labelPos);
        break;
    case MUIA_TheButton_Borderless:
        v = s->borderless;
        break;
    case MUIA_TheButton_Sunny:
        v = s->sunny;
        break;
    case MUIA_TheButton_Spacer:
        v = s->spacer;
        break;
    case MUIA_TheButton_Exclude:
        v = s->exclude;
        break;
    default:
        return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    }
    *msg->opg_Storage = v;
    return TRUE;
}

IPTR buttonDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return mButtonNew(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_DISPOSE:
        return mButtonDispose(cl, obj, msg);
    case OM_SET:
        return mButtonSet(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_GET:
        return mButtonGet(cl, obj, reinterpret_cast<opGet *>(msg));
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

// ---- TheBar ----

struct BarEntry {
    LONG id;
    Object *obj;
};

// The buttons are held in their order in the bar. The view settings are kept here as well as in
// each button, because buttons added later start with them.
struct BarState {
    std::vector<BarEntry> buttons;
    PictureSource pictures;
    LONG viewMode = MUIV_TheBar_ViewMode_ImagesAndText;
    LONG labelPos = MUIV_TheBar_LabelPos_Bottom;
    bool borderless = false, sunny = false, horiz = true;

    // Ids are not checked for being unique; with duplicates the first button in bar order is
    // found.
    std::vector<BarEntry>::iterator find(LONG id)
    {
        return std::find_if(buttons.begin(), buttons.end(), [id](const BarEntry &e) { return e.id == id; });
    }
};

struct BarData {
    BarState *s;
};

// Null for anything that is not a bar, and also for a bar whose state is already deleted, which
// makes excludeOthers() do nothing while the bar goes away.
BarState *barState(Object *obj)
{
    if (!obj || !barClass || !IsInstanceOf(obj, barClass))
        return nullptr;
    return INST<BarData>(barClass, obj)->s;
}

// Deselects the buttons whose id has its bit set in the mask: a mask of 6 means ids 1 and 2. Ids
// outside 0 to 31 have no bit and are never excluded.
void excludeOthers(Object *bar, Object *except, ULONG mask, bool quiet)
{
    BarState *b = barState(bar);
    if (!b)
        return;
    // Works on a copy, since a set can trigger code that adds or removes buttons and would
    // invalidate an iterator into the bar's list.
    const std::vector<BarEntry> buttons = b->buttons;
    for (const BarEntry &e : buttons) {
        if (e.obj == except || e.id < 0 || e.id > 31 || !(mask & (1UL << e.id)))
            continue;
        // Buttons already off are skipped, which spares them a needless set. TAG_IGNORE makes the
        // first tag pair have no effect when notification is wanted.
        if (xget(e.obj, MUIA_Selected))
            SetAttrs(e.obj, quiet ? MUIA_NoNotify : TAG_IGNORE, TRUE, MUIA_Selected, FALSE);
    }
}

// Makes the button of one record with the record's class and puts it at the end.
Object *addButton(IClass *cl, Object *obj, BarState *b, MUIS_TheBar_Button *rec)
{
    const LONG image = asLong(rec->image);
    const bool spacer = image == MUIV_TheBar_ImageSpacer;
    // The reference points into the picture cache and is handed over by address; the button copies
    // the pictures while it is created.
    const Pictures &pics = b->pictures.at(spacer ? b->pictures.spacerIndex : image);
    const ULONG flags = static_cast<ULONG>(rec->flags);
    IClass *bc = rec->buttonClass ? reinterpret_cast<IClass *>(rec->buttonClass) : TheButtonClass();
    // Optional values are passed with TAG_IGNORE when the record lacks them, so the class's
    // default holds and not an explicit zero.
    Object *button = NewObject(
        bc, nullptr, MUIA_TheButton_ID, asLong(rec->id), rec->text ? MUIA_TheButton_Label : TAG_IGNORE,
        rec->text, rec->help ? MUIA_ShortHelp : TAG_IGNORE, rec->help, MUIA_TheButton_Toggle,
        (flags & MUIV_TheBar_ButtonFlag_Toggle) != 0, MUIA_TheButton_Immediate,
        (flags & MUIV_TheBar_ButtonFlag_Immediate) != 0, MUIA_TheButton_NoClick,
        (flags & MUIV_TheBar_ButtonFlag_NoClick) != 0, MUIA_TheButton_Spacer, spacer, MUIA_TheButton_TheBar,
        obj, MUIA_TheButton_Pictures, &pics, MUIA_TheButton_ViewMode, b->viewMode, MUIA_TheButton_LabelPos,
        b->labelPos, MUIA_TheButton_Borderless, b->borderless, MUIA_TheButton_Sunny, b->sunny,
        MUIA_TheButton_Horiz, b->horiz, MUIA_TheButton_Exclude, rec->exclude,
        (flags & MUIV_TheBar_ButtonFlag_Disabled) ? MUIA_Disabled : TAG_IGNORE, TRUE,
        (flags & MUIV_TheBar_ButtonFlag_Selected) ? MUIA_Selected : TAG_IGNORE, TRUE);
    if (!button)
        return nullptr;
    // The record gets the new object written back, so its memory must be writable. If creation
    // failed, the record, the list and the group are left untouched.
    rec->object = toIPTR(button);
    b->buttons.push_back({asLong(rec->id), button});
    DoSuperMethod(cl, obj, OM_ADDMEMBER, button);
    return button;
}

IPTR mBarNew(IClass *cl, Object *obj, opSet *msg)
{
    TagItem *list = msg->ops_AttrList;
    // A caller asking for a newer version than this one gets no object: 26 is accepted, 27 is not.
    if (asLong(GetTagData(MUIA_TheBar_MinVer, 0, list)) > classVersion)
        return 0;
    obj = DoSuperNew(cl, obj, list, MUIA_Group_Horiz, TRUE, MUIA_Group_Spacing, 2);
    if (!obj)
        return 0;
    auto *b = new BarState;
    INST<BarData>(cl, obj)->s = b;
    // Settings and pictures must be read before the first button is made, because addButton()
    // passes them on to each one.
    b->horiz = GetTagData(MUIA_Group_Horiz, TRUE, list) != 0;
    b->viewMode = asLong(GetTagData(MUIA_TheBar_ViewMode, MUIV_TheBar_ViewMode_ImagesAndText, list));
    b->labelPos = asLong(GetTagData(MUIA_TheBar_LabelPos, MUIV_TheBar_LabelPos_Bottom, list));
    b->borderless = GetTagData(MUIA_TheBar_Borderless, FALSE, list) != 0;
    b->sunny = GetTagData(MUIA_TheBar_Sunny, FALSE, list) != 0;
    b->pictures.read(list);
    // One button per record, in order; a record whose class fails to make one is left out.
    auto *rec = reinterpret_cast<MUIS_TheBar_Button *>(GetTagData(MUIA_TheBar_Buttons, 0, list));
    // The array ends with a record whose image is the end marker. Without an array the bar starts
    // empty.
    for (; rec && asLong(rec->image) != MUIV_TheBar_End; ++rec)
        addButton(cl, obj, b, rec);
    return toIPTR(obj);
}

IPTR mBarDispose(IClass *cl, Object *obj, Msg msg)
{
    // Deleted before the superclass runs, so nothing called from there may count on the bar's
    // state.
    delete INST<BarData>(cl, obj)->s;
    INST<BarData>(cl, obj)->s = nullptr;
    return DoSuperMethodA(cl, obj, msg);
}

IPTR mBarSet(IClass *cl, Object *obj, opSet *msg)
{
    BarState *b = INST<BarData>(cl, obj)->s;
    // The bar's attributes translated into the matching button attributes, sent as one list to
    // each button. View mode and sunny together give two entries and the closing TAG_DONE.
    std::vector<TagItem> toButtons;
    // Sunny changes only the colours: the buttons keep their sizes.
    bool resize = false;
    TagItem *walk = msg->ops_AttrList;
    while (TagItem *t = NextTagItem(&walk)) {
        switch (t->ti_Tag) {
        case MUIA_TheBar_ViewMode:
            b->viewMode = asLong(t->ti_Data);
            resize = true;
            toButtons.push_back({MUIA_TheButton_ViewMode, t->ti_Data});
            break;
        case MUIA_TheBar_LabelPos:
            b->labelPos = asLong(t->ti_Data);
            resize = true;
            toButtons.push_back({MUIA_TheButton_LabelPos, t->ti_Data});
            break;
        case MUIA_TheBar_Borderless:
            b->borderless = t->ti_Data != 0;
            resize = true;
            toButtons.push_back({MUIA_TheButton_Borderless, t->ti_Data});
            break;
        case MUIA_TheBar_Sunny:
            b->sunny = t->ti_Data != 0;
            toButtons.push_back({MUIA_TheButton_Sunny, t->ti_Data});
            break;
        default:
            break;
        }
    }
    if (!toButtons.empty()) {
        // The same button objects, drawn anew, and laid out again when their sizes may change.
        toButtons.push_back({TAG_DONE, 0});
        // Brackets the button changes so that the group is laid out once at the end and not after
        // each button. The exit call below must run under the same condition to keep the pair
        // balanced.
        if (resize)
            DoSuperMethod(cl, obj, MUIM_Group_InitChange);
        const std::vector<BarEntry> buttons = b->buttons;
        for (const BarEntry &e : buttons)
            SetAttrsA(e.obj, toButtons.data());
        if (resize)
            DoSuperMethod(cl, obj, MUIM_Group_ExitChange);
    }
    // The original list still goes to the superclass, which handles the group's attributes in it.
    // By then the buttons already have the new look.
    return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
}

IPTR mBarGet(IClass *cl, Object *obj, opGet *msg)
{
    BarState *b = INST<BarData>(cl, obj)->s;
    IPTR v = 0;
    switch (msg->opg_AttrID) {
    case MUIA_TheBar_ViewMode:
        v = toIPTR(b->viewMode);
        break;
    case MUIA_TheBar_LabelPos:
        v = toIPTR(b->labelPos);
        break;
    case MUIA_TheBar_Borderless:
        v = b->borderless;
        break;
    case MUIA_TheBar_Sunny:
        v = b->sunny;
        break;
    default:
        return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    }
    *msg->opg_Storage = v;
    return TRUE;
}

IPTR mBarAddButton(IClass *cl, Object *obj, MUIP_TheBar_AddButton *msg)
{
    BarState *b = INST<BarData>(cl, obj)->s;
    // The end marker is valid only in the creation array, where it stops the loop; as a single
    // record it describes no button.
    if (!msg->button || asLong(msg->button->image) == MUIV_TheBar_End)
        return FALSE;
    return addButton(cl, obj, b, msg->button) ? TRUE : FALSE;
}

IPTR mBarRemove(IClass *cl, Object *obj, MUIP_TheBar_Remove *msg)
{
    BarState *b = INST<BarData>(cl, obj)->s;
    auto it = b->find(asLong(msg->ID));
    if (it == b->buttons.end())
        return FALSE;
    // The object is saved first because erasing ends the iterator's validity. The button must
    // leave the group before it is disposed, or the group would keep a member that no longer
    // exists.
    Object *button = it->obj;
    b->buttons.erase(it);
    DoSuperMethod(cl, obj, OM_REMMEMBER, button);
    DisposeObject(button);
    return TRUE;
}

// Moves the named buttons to the front in the given order, and the others follow in their old
// order. With buttons 1, 2, 3, 4 and the ids 3, 1, -1 the result is 3, 1, 2, 4. As -1 ends the id
// list, a button with that id cannot be named.
IPTR mBarSort(IClass *cl, Object *obj, MUIP_TheBar_Sort *msg)
{
    BarState *b = INST<BarData>(cl, obj)->s;
    std::vector<BarEntry> rest = b->buttons, sorted;
    for (const IPTR *w = msg->ID; asLong(*w) != -1; ++w) {
        auto it = std::find_if(rest.begin(), rest.end(),
                               [id = asLong(*w)](const BarEntry &e) { return e.id == id; });
        // An unknown id is passed over. Entries already placed have left the rest, so naming an id
        // twice cannot put the same button in the list twice.
        if (it == rest.end())
            continue;
        sorted.push_back(*it);
        rest.erase(it);
    }
    sorted.insert(sorted.end(), rest.begin(), rest.end());
    b->buttons = sorted;
    // Built as the method's message in memory: the method id, then the objects, then a closing
    // zero. The list includes the unnamed buttons too, so group and bar agree on the order.
    std::vector<IPTR> groupSort{MUIM_Group_Sort};
    for (const BarEntry &e : sorted)
        groupSort.push_back(toIPTR(e.obj));
    groupSort.push_back(0);
    DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(groupSort.data()));
    return TRUE;
}

IPTR mBarGetObject(IClass *cl, Object *obj, MUIP_TheBar_GetObject *msg)
{
    BarState *b = INST<BarData>(cl, obj)->s;
    auto it = b->find(asLong(msg->ID));
    return it == b->buttons.end() ? 0 : toIPTR(it->obj);
}

// The two bar constants are mapped to the general attributes; any other attribute goes to the
// button unchanged. An unknown id returns FALSE. With quiet set, the no-notify tag also reaches
// the button's set method, which passes it on to buttons it excludes.
IPTR mBarSetAttr(IClass *cl, Object *obj, MUIP_TheBar_SetAttr *msg, bool quiet)
{
    BarState *b = INST<BarData>(cl, obj)->s;
    auto it = b->find(asLong(msg->ID));
    if (it == b->buttons.end())
        return FALSE;
    IPTR attr = msg->attr;
    if (attr == MUIV_TheBar_Attr_Disabled)
        attr = MUIA_Disabled;
    else if (attr == MUIV_TheBar_Attr_Selected)
        attr = MUIA_Selected;
    SetAttrs(it->obj, quiet ? MUIA_NoNotify : TAG_IGNORE, TRUE, attr, msg->value);
    return TRUE;
}

// Across the bar it is no thicker than its thickest button, so separators and buttons that
// fill the bar's thickness do not make it grow.
IPTR mBarAskMinMax(IClass *cl, Object *obj, MUIP_AskMinMax *msg)
{
    // The superclass must fill in the sizes first, as the limit is taken from them. In a
    // horizontal bar with a minimum height of 20 and a default of 24 the maximum becomes 24;
    // taking the larger of the two keeps it from falling below the minimum.
    DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    BarState *b = INST<BarData>(cl, obj)->s;
    if (MUI_MinMax *mm = msg->MinMaxInfo) {
        if (b->horiz)
            mm->MaxHeight = std::max(mm->MinHeight, mm->DefHeight);
        else
            mm->MaxWidth = std::max(mm->MinWidth, mm->DefWidth);
    }
    return 0;
}

IPTR barDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return mBarNew(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_DISPOSE:
        return mBarDispose(cl, obj, msg);
    case OM_SET:
        return mBarSet(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_GET:
        return mBarGet(cl, obj, reinterpret_cast<opGet *>(msg));
    case MUIM_AskMinMax:
        return mBarAskMinMax(cl, obj, reinterpret_cast<MUIP_AskMinMax *>(msg));
    case MUIM_TheBar_AddButton:
        return mBarAddButton(cl, obj, reinterpret_cast<MUIP_TheBar_AddButton *>(msg));
    case MUIM_TheBar_Remove:
        return mBarRemove(cl, obj, reinterpret_cast<MUIP_TheBar_Remove *>(msg));
    case MUIM_TheBar_Sort:
        return mBarSort(cl, obj, reinterpret_cast<MUIP_TheBar_Sort *>(msg));
    case MUIM_TheBar_GetObject:
        return mBarGetObject(cl, obj, reinterpret_cast<MUIP_TheBar_GetObject *>(msg));
    case MUIM_TheBar_SetAttr:
        return mBarSetAttr(cl, obj, reinterpret_cast<MUIP_TheBar_SetAttr *>(msg), false);
    case MUIM_TheBar_NoNotifySetAttr:
        return mBarSetAttr(cl, obj, reinterpret_cast<MUIP_TheBar_SetAttr *>(msg), true);
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

} // namespace

IClass *TheButtonClass()
{
    return makePublicClass(buttonClass, MUIC_TheButton, AreaClass(), sizeof(ButtonData), buttonDispatcher);
}

IClass *TheBarClass()
{
    return makePublicClass(barClass, MUIC_TheBar, GroupClass(), sizeof(BarData), barDispatcher);
}

// Copies one picture out as plain ARGB values, top row first, so pixel (x, y) is at y * width + x.
// Any other value of which means the normal picture. A picture the button does not have gives a
// size of 0 by 0 and still returns true; false means that the object is no button or out is null.
bool theButtonPicture(Object *button, LONG which, TheButtonPicture *out)
{
    ButtonState *s = buttonState(button);
    if (!s || !out)
        return false;
    const QImage &src = which == TheButton_SelectedPic ? s->pics.selected
                        : which == TheButton_Ghosted   ? s->pics.ghosted
                                                       : s->pics.normal;
    const QImage img = src.isNull() ? src : src.convertToFormat(QImage::Format_ARGB32);
    out->width = img.width();
    out->height = img.height();
    out->argb.clear();
    for (int y = 0; y < img.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        out->argb.insert(out->argb.end(), line, line + img.width());
    }
    return true;
}
