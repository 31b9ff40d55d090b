// Off-screen drawing: bitmaps, the screen's colour map, fonts and text, on any thread (Qt paints
// into images and measures fonts outside the GUI thread).
#include "graphics/offscreen_p.h"

#include "mui/text.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

struct BitMapPixels {
    QImage image;
    // The drawing the pixels are made of, while `drawn` holds: it starts with a fill of the
    // whole bitmap, so the steps always cover it.
    std::vector<BitMapDrawOp> ops;
    bool drawn = true;
};

// A character's picture as the font draws it: how much of each pixel it covers.
struct GlyphMask {
    QImage coverage; // Format_Grayscale8; null when the character leaves no ink
    QPoint origin;   // its top left from the pen on the baseline
};

struct FontFace {
    QFont font;
    std::string name; // "Family.font"
    bool opened = false;
    std::array<double, 256> advance{}; // of each byte's character in the code set
    // Each byte's character drawn once, when first needed; any thread may draw with the font.
    std::mutex glyphsLock;
    std::array<std::optional<GlyphMask>, 256> glyphs;
};

namespace
{

std::atomic<bool> cyberGfx{true};

// The pixels of bitmaps whose base address was handed out, by that address: a header made over
// them (InitBitMap, Planes[0]) reads their text as well.
std::mutex basesLock;
std::map<const UBYTE *, BitMapPixels *> bases;

void forgetBase(BitMapPixels *px)
{
    std::lock_guard lk(basesLock);
    std::erase_if(bases, [px](const auto &e) { return e.second == px; });
}

// Past this many steps without a fill of the whole bitmap, the pixels alone tell what it holds.
constexpr std::size_t maxDrawOps = 4096;

QRect coverOf(const BitMapDrawOp &op)
{
    return op.clip.isNull() ? op.box : op.box & op.clip;
}

// A step is kept over the earlier ones; a fill takes away those it hides.
void addDrawOp(BitMapPixels *px, BitMapDrawOp op)
{
    if (op.text.isEmpty() && coverOf(op).contains(px->image.rect())) {
        px->ops.clear();
        px->drawn = true;
    }
    if (!px->drawn)
        return;
    if (op.text.isEmpty()) {
        const QRect cover = coverOf(op);
        std::erase_if(px->ops, [&](const BitMapDrawOp &o) { return cover.contains(coverOf(o)); });
    }
    if (px->ops.size() >= maxDrawOps) {
        px->drawn = false;
        px->ops.clear();
        return;
    }
    px->ops.push_back(std::move(op));
}

// The pixels were changed some other way; a fill of the whole bitmap makes them known again.
void forgetDrawing(BitMapPixels *px)
{
    px->drawn = false;
    px->ops.clear();
}
std::atomic<ULONG> openFonts{0};

// The pens' colours before the screen's are known: the MPEN_ pens of a light desktop.
constexpr ULONG defaultPens[] = {0xFFFFFF, 0xE0E0E0, 0xC8C8C8, 0x8C8C8C,
                                 0x000000, 0x000000, 0x3070D0, 0x3070D0};

std::mutex screenLock;
ColorMap screenColours{{std::begin(defaultPens), std::end(defaultPens)}};
ViewPort screenView{&screenColours, 0x00029000};

QColor penColour(ULONG pen)
{
    std::lock_guard lk(screenLock);
    const auto &rgb = screenColours.rgb;
    return QColor::fromRgb(pen < rgb.size() ? rgb[pen] : 0);
}

QImage *imageOf(RastPort *rp)
{
    return rp && rp->BitMap && rp->BitMap->pixels ? &rp->BitMap->pixels->image : nullptr;
}

TextFont *makeFont(const QFont &qf, std::string name, bool opened)
{
    auto *face = new (std::nothrow) FontFace;
    auto *tf = new (std::nothrow) TextFont;
    if (!face || !tf) {
        delete face;
        delete tf;
        return nullptr;
    }
    face->font = qf;
    face->name = std::move(name);
    face->opened = opened;
    // The line reaches as high and as low as any character of the code set: accents over
    // capitals rise above the font's ascent.
    const QFontMetricsF m(qf);
    double above = m.ascent(), below = m.descent();
    for (unsigned b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        const QString ch = graphicsCodeSetText(&byte, 1);
        face->advance[b] = m.horizontalAdvance(ch);
        if (b < 0x20 || !ch.at(0).isPrint())
            continue;
        const QRectF ink = m.boundingRect(ch);
        if (ink.isEmpty())
            continue;
        above = std::max(above, -ink.top());
        below = std::max(below, ink.bottom());
    }
    tf->tf_Baseline = static_cast<UWORD>(std::ceil(above));
    tf->tf_YSize = static_cast<UWORD>(tf->tf_Baseline + std::ceil(below));
    tf->tf_XSize = static_cast<UWORD>(std::lround(m.horizontalAdvance(QLatin1Char('M'))));
    tf->tf_Flags = QFontInfo(qf).fixedPitch() ? 0 : FPF_PROPORTIONAL;
    tf->face = face;
    if (opened)
        ++openFonts;
    return tf;
}

QFont fontOf(const RastPort *rp)
{
    return rp && rp->Font && rp->Font->face ? rp->Font->face->font : QFont();
}

// Fonts draw the characters as typed, one after the other: no ligatures (a PDF's text would
// hold "ﬁ" for "fi"), no kerning, and unhinted widths, so that a printer at another resolution
// places every character where the strip measured it.
QFont printableFont(QFont f)
{
    f.setStyleStrategy(QFont::StyleStrategy(f.styleStrategy() | QFont::PreferNoShaping));
    f.setKerning(false);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

double advanceOf(const RastPort *rp, CONST_STRPTR text, ULONG count)
{
    if (!rp || !rp->Font || !rp->Font->face)
        return QFontMetricsF(QFont()).horizontalAdvance(graphicsCodeSetText(text, count));
    const auto &advance = rp->Font->face->advance;
    double width = 0;
    for (ULONG i = 0; i < count; ++i)
        width += advance[static_cast<UBYTE>(text[i])];
    return width;
}

// Whole images converted from one pixel format to another; texts laid out to draw them.
std::atomic<ULONG> imageConversions{0}, textLayouts{0};

// Copies `count` pixels of a row from one format into another.
using RowConverter = void (*)(uchar *to, const uchar *from, int count, int toBpp);

void copyRow(uchar *to, const uchar *from, int count, int toBpp)
{
    std::memcpy(to, from, static_cast<std::size_t>(count) * static_cast<std::size_t>(toBpp));
}

// The 32-bit pixels lie in memory as blue, green, red, pad.
void rgb32ToRgb888Plain(uchar *to, const uchar *from, int count)
{
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN);
    for (int i = 0; i < count; ++i, to += 3, from += 4) {
        to[0] = from[2];
        to[1] = from[1];
        to[2] = from[0];
    }
}

#if defined(__x86_64__)
// Four pixels at a time by one shuffle: a strip is converted for each printed line.
__attribute__((target("ssse3"))) void rgb32ToRgb888Shuffled(uchar *to, const uchar *from, int count)
{
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    int i = 0;
    // Each store writes 16 bytes for 12: it stops where that would pass the row's end.
    for (; i + 6 <= count; i += 4) {
        const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + 4 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + 3 * i), _mm_shuffle_epi8(px, order));
    }
    rgb32ToRgb888Plain(to + 3 * i, from + 4 * i, count - i);
}
#endif

void rgb32ToRgb888(uchar *to, const uchar *from, int count, int)
{
#if defined(__x86_64__)
    static const bool shuffles = __builtin_cpu_supports("ssse3");
    if (shuffles)
        return rgb32ToRgb888Shuffled(to, from, count);
#endif
    rgb32ToRgb888Plain(to, from, count);
}

void rgb888ToRgb32(uchar *to, const uchar *from, int count, int)
{
    auto *px = reinterpret_cast<QRgb *>(to);
    for (int i = 0; i < count; ++i, from += 3)
        px[i] = qRgb(from[0], from[1], from[2]);
}

// The bitmaps' own two formats; nullptr for any other pair.
RowConverter rowConverter(QImage::Format from, QImage::Format to)
{
    if (from == to && (to == QImage::Format_RGB32 || to == QImage::Format_RGB888))
        return copyRow;
    if (from == QImage::Format_RGB32 && to == QImage::Format_RGB888)
        return rgb32ToRgb888;
    if (from == QImage::Format_RGB888 && to == QImage::Format_RGB32)
        return rgb888ToRgb32;
    return nullptr;
}

} // namespace

ULONG graphicsImageConversions()
{
    return imageConversions;
}

ULONG graphicsTextLayouts()
{
    return textLayouts;
}

// ---- bitmaps ----

BitMap *AllocBitMap(ULONG width, ULONG height, ULONG depth, ULONG flags, const BitMap *)
{
    if (width == 0 || height == 0 || width > 32767 || height > 32767 || depth == 0 || depth > 32)
        return nullptr;
    auto *bm = new (std::nothrow) BitMap;
    auto *px = new (std::nothrow) BitMapPixels;
    if (!bm || !px) {
        delete bm;
        delete px;
        return nullptr;
    }
    const bool rgb24 = (flags & BMF_SPECIALFMT) && (flags >> 24) == PIXFMT_RGB24;
    px->image = QImage(static_cast<int>(width), static_cast<int>(height),
                       rgb24 ? QImage::Format_RGB888 : QImage::Format_RGB32);
    if (px->image.isNull()) {
        delete bm;
        delete px;
        return nullptr;
    }
    px->image.fill(Qt::black);
    px->ops.push_back({px->image.rect(), {}, QColor(Qt::black), {}, {}, {}});
    bm->pixels = px;
    bm->Depth = static_cast<UBYTE>(std::min<ULONG>(depth, 255));
    bm->Rows = static_cast<UWORD>(height);
    bm->BytesPerRow = static_cast<UWORD>(std::min<qsizetype>(px->image.bytesPerLine(), 0xFFFF));
    bm->Flags = static_cast<UBYTE>(flags & 0xFF);
    if (rgb24)
        bm->Planes[0] = px->image.bits();
    return bm;
}

void FreeBitMap(BitMap *bm)
{
    if (!bm)
        return;
    if (bm->pixels)
        forgetBase(bm->pixels);
    delete bm->pixels;
    delete bm;
}

ULONG GetBitMapAttr(const BitMap *bm, ULONG attribute)
{
    if (!bm)
        return 0;
    switch (attribute) {
    case BMA_WIDTH:
        return bm->pixels ? static_cast<ULONG>(bm->pixels->image.width()) : bm->BytesPerRow * 8UL;
    case BMA_HEIGHT:
        return bm->Rows;
    case BMA_DEPTH:
        return bm->Depth;
    case BMA_FLAGS:
        return bm->Flags;
    default:
        return 0;
    }
}

void InitBitMap(BitMap *bm, BYTE depth, UWORD width, UWORD height)
{
    if (!bm)
        return;
    bm->Depth = static_cast<UBYTE>(depth < 0 ? 0 : depth > 8 ? 8 : depth);
    bm->BytesPerRow = static_cast<UWORD>(((width + 15) / 16) * 2);
    bm->Rows = height;
    bm->Flags = 0;
    bm->pixels = nullptr;
}

QImage graphicsBitMapImage(const BitMap *bm, int x, int y, int width, int height, bool rgb24Header)
{
    if (!bm || width <= 0 || height <= 0)
        return {};
    if (!rgb24Header && bm->pixels)
        return bm->pixels->image.copy(x, y, width, height);
    if (!bm->Planes[0] || bm->BytesPerRow == 0)
        return {};
    const int fullWidth = bm->BytesPerRow / 3;
    const QImage over(bm->Planes[0], fullWidth, bm->Rows, bm->BytesPerRow, QImage::Format_RGB888);
    return over.copy(x, y, width, height);
}

std::optional<std::vector<BitMapDrawOp>> graphicsBitMapDrawing(const BitMap *bm, int x, int y, int width,
                                                               int height)
{
    const BitMapPixels *px = bm ? bm->pixels : nullptr;
    std::unique_lock lk(basesLock);
    if (!px && bm) {
        auto it = bases.find(bm->Planes[0]);
        px = it == bases.end() ? nullptr : it->second;
    }
    if (!px || !px->drawn)
        return std::nullopt;
    const QRect box(x, y, width, height);
    // Only what shows in the box: a step that a later fill hides there is left out.
    std::vector<const BitMapDrawOp *> shown, fills;
    for (auto it = px->ops.rbegin(); it != px->ops.rend(); ++it) {
        const QRect cover = coverOf(*it) & box;
        if (cover.isEmpty() || std::any_of(fills.begin(), fills.end(), [&](const BitMapDrawOp *f) {
                return coverOf(*f).contains(cover);
            }))
            continue;
        shown.push_back(&*it);
        if (it->text.isEmpty())
            fills.push_back(&*it);
    }
    std::vector<BitMapDrawOp> out;
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        BitMapDrawOp op = **it;
        op.box.translate(-x, -y);
        op.clip.translate(-x, -y);
        op.baseline -= QPoint(x, y);
        out.push_back(std::move(op));
    }
    return out;
}

QString graphicsCodeSetText(CONST_STRPTR text, ULONG count)
{
    return muiCodesetToQString(std::string_view(text, count));
}

LONG BltBitMap(const BitMap *src, LONG srcX, LONG srcY, BitMap *dst, LONG dstX, LONG dstY, LONG width,
               LONG height, ULONG minterm, ULONG mask, PLANEPTR)
{
    if (!src || !dst || !src->pixels || !dst->pixels || width <= 0 || height <= 0 || minterm != 0xC0 ||
        (mask & 0xFF) == 0)
        return 0;
    QImage &to = dst->pixels->image;
    const QImage &whole = src->pixels->image;
    const QRect source(static_cast<int>(srcX), static_cast<int>(srcY), static_cast<int>(width),
                       static_cast<int>(height));
    // The rows go straight across, converted on the way: a strip copied for each printed line
    // costs a pass over its pixels, not a converted image besides.
    const bool direct = whole.rect().contains(source) && rowConverter(whole.format(), to.format());
    QImage converted;
    if (!direct) {
        ++imageConversions;
        converted = whole.copy(source).convertToFormat(to.format());
    }
    const RowConverter convert = direct ? rowConverter(whole.format(), to.format()) : copyRow;
    const int fromBpp = direct ? whole.depth() / 8 : to.depth() / 8, toBpp = to.depth() / 8;
    for (int row = 0; row < source.height(); ++row) {
        const int ty = dstY + row;
        if (ty < 0 || ty >= to.height())
            continue;
        const int x0 = std::max<int>(0, dstX), x1 = std::min<int>(to.width(), dstX + source.width());
        if (x1 <= x0)
            continue;
        const uchar *from = direct
                                ? whole.constScanLine(source.y() + row) + (source.x() + x0 - dstX) * fromBpp
                                : converted.constScanLine(row) + (x0 - dstX) * fromBpp;
        convert(to.scanLine(ty) + x0 * toBpp, from, x1 - x0, toBpp);
    }
    const QRect target(dstX, dstY, width, height);
    {
        std::lock_guard lk(basesLock);
        BitMapPixels *to = dst->pixels;
        if (target.contains(to->image.rect())) {
            to->ops.clear();
            to->drawn = true;
        }
        if (!src->pixels->drawn || src->pixels == to) { // within one bitmap: only its pixels tell
            forgetDrawing(to);
        } else if (to->drawn) {
            // What the box held goes; the source's steps, which cover the box, come over it.
            std::erase_if(to->ops, [&](const BitMapDrawOp &o) { return target.contains(coverOf(o)); });
            const QRect source(srcX, srcY, width, height);
            const QPoint by(dstX - srcX, dstY - srcY);
            for (BitMapDrawOp op : src->pixels->ops) {
                if (!coverOf(op).intersects(source))
                    continue;
                op.clip = (op.clip.isNull() ? source : op.clip & source).translated(by);
                op.box.translate(by);
                op.baseline += by;
                to->ops.push_back(std::move(op));
            }
            if (to->ops.size() > maxDrawOps)
                forgetDrawing(to);
        }
    }
    return std::max<LONG>(1, dst->Depth);
}

ULONG ReadRGBPixel(const BitMap *bm, LONG x, LONG y)
{
    if (!bm || !bm->pixels || !bm->pixels->image.valid(static_cast<int>(x), static_cast<int>(y)))
        return 0;
    return bm->pixels->image.pixel(static_cast<int>(x), static_cast<int>(y)) & 0xFFFFFF;
}

APTR LockBitMapTagList(BitMap *bm, const TagItem *list)
{
    if (!bm || !bm->pixels || !cyberGfx)
        return nullptr;
    if (auto *at = reinterpret_cast<IPTR *>(GetTagData(LBMI_BASEADDRESS, 0, list))) {
        *at = toIPTR(bm->pixels->image.bits());
        std::lock_guard lk(basesLock);
        bases[bm->pixels->image.bits()] = bm->pixels;
        forgetDrawing(bm->pixels); // whoever holds the address may write pixels of their own
    }
    if (auto *at = reinterpret_cast<IPTR *>(GetTagData(LBMI_BYTESPERROW, 0, list)))
        *at = static_cast<IPTR>(bm->pixels->image.bytesPerLine());
    return bm;
}

void UnLockBitMap(APTR) {}

bool CyberGfxAvailable()
{
    return cyberGfx;
}

void SetCyberGfxAvailable(bool on)
{
    cyberGfx = on;
}

// ---- colours ----

ULONG GetVPModeID(const ViewPort *vp)
{
    return vp ? vp->ModeID : INVALID_ID;
}

LONG FindColor(const ColorMap *cm, ULONG r, ULONG g, ULONG b, LONG maxPen)
{
    if (!cm || cm->rgb.empty())
        return -1;
    // Components are given left-justified in 32 bits, as the system takes them.
    const LONG rr = static_cast<LONG>(r >> 24), gg = static_cast<LONG>(g >> 24),
               bb = static_cast<LONG>(b >> 24);
    const std::size_t last = maxPen < 0 ? cm->rgb.size() : std::min<std::size_t>(cm->rgb.size(), maxPen + 1);
    LONG best = -1, bestDistance = 0;
    for (std::size_t pen = 0; pen < last; ++pen) {
        const ULONG c = cm->rgb[pen];
        const LONG dr = static_cast<LONG>((c >> 16) & 0xFF) - rr,
                   dg = static_cast<LONG>((c >> 8) & 0xFF) - gg, db = static_cast<LONG>(c & 0xFF) - bb;
        const LONG distance = dr * dr + dg * dg + db * db;
        if (best < 0 || distance < bestDistance) {
            best = static_cast<LONG>(pen);
            bestDistance = distance;
        }
    }
    return best;
}

ViewPort *screenViewPort()
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        const QPalette pal = QGuiApplication::palette();
        const QPalette::ColorRole roles[] = {QPalette::Light,     QPalette::Midlight, QPalette::Window,
                                             QPalette::Mid,       QPalette::Dark,     QPalette::WindowText,
                                             QPalette::Highlight, QPalette::Highlight};
        std::lock_guard lk(screenLock);
        screenColours.rgb.clear();
        for (QPalette::ColorRole r : roles)
            screenColours.rgb.push_back(pal.color(r).rgb() & 0xFFFFFF);
        // Printing needs a true black and a true white among the pens.
        screenColours.rgb.push_back(0x000000);
        screenColours.rgb.push_back(0xFFFFFF);
    }
    return &screenView;
}

const TextAttr *screenFontAttr()
{
    static std::string name;
    static TextAttr attr;
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        const QFontInfo info(QGuiApplication::font());
        std::lock_guard lk(screenLock);
        name = info.family().toStdString() + ".font";
        attr = TextAttr{name.c_str(), static_cast<UWORD>(std::max(1, info.pixelSize())), 0, 0};
    }
    return &attr;
}

// ---- fonts ----

TextFont *graphicsWidgetFont(const QFont &font)
{
    const QFontInfo info(font);
    QFont pixel = printableFont(font);
    pixel.setPixelSize(std::max(1, info.pixelSize()));
    return makeFont(pixel, info.family().toStdString() + ".font", false);
}

void graphicsFreeWidgetFont(TextFont *font)
{
    if (!font)
        return;
    delete font->face;
    delete font;
}

TextFont *OpenDiskFont(const TextAttr *attr)
{
    if (!attr || !attr->ta_Name || attr->ta_YSize == 0)
        return nullptr;
    std::string family = attr->ta_Name;
    if (family.size() > 5 && family.compare(family.size() - 5, 5, ".font") == 0)
        family.resize(family.size() - 5);
    const QString name = QString::fromUtf8(family.c_str());
    if (!QFontDatabase::families().contains(name, Qt::CaseInsensitive))
        return nullptr;
    // A font's size is its em in pixels, as the font requester gives it; its height is the line
    // that holds every character.
    QFont qf = printableFont(QFont(name));
    qf.setPixelSize(attr->ta_YSize);
    return makeFont(qf, family + ".font", true);
}

TextFont *OpenFont(const TextAttr *attr)
{
    return OpenDiskFont(attr);
}

void CloseFont(TextFont *font)
{
    if (!font || !font->face || !font->face->opened)
        return;
    --openFonts;
    delete font->face;
    delete font;
}

ULONG OpenFontCount()
{
    return openFonts;
}

void AskFont(RastPort *rp, TextAttr *attr)
{
    if (!rp || !attr)
        return;
    // A window's rast port without a font of its own has its widget's.
    const TextFont *font = rp->Font ? rp->Font : rastPortWidgetFont(rp);
    if (!font || !font->face)
        return;
    attr->ta_Name = font->face->name.c_str();
    attr->ta_YSize = static_cast<UWORD>(std::max(1, font->face->font.pixelSize()));
    attr->ta_Style = font->tf_Style;
    attr->ta_Flags = font->tf_Flags;
}

void SetFont(RastPort *rp, TextFont *font)
{
    if (rp && font)
        rp->Font = font;
}

void SetRPAttrsA(RastPort *rp, const TagItem *list)
{
    if (auto *font = reinterpret_cast<TextFont *>(GetTagData(RPTAG_Font, 0, list)))
        SetFont(rp, font);
}

// Measured from each character's width: as fast for a long run as for a short one, and the
// same sum wherever the run is cut.
WORD TextLength(RastPort *rp, CONST_STRPTR text, ULONG count)
{
    if (!rp || !text || count == 0)
        return 0;
    return static_cast<WORD>(std::clamp(std::lround(advanceOf(rp, text, count)), 0L, 32767L));
}

namespace
{

// The character of a byte drawn by the font once, cut to its ink.
GlyphMask drawGlyph(const FontFace &face, UBYTE byte)
{
    const char c = static_cast<char>(byte);
    const QString ch = graphicsCodeSetText(&c, 1);
    // Room for ink that reaches out of the character's advance and line on any side.
    const int pad = std::max(4, face.font.pixelSize());
    const QFontMetrics m(face.font);
    const int width = static_cast<int>(std::ceil(face.advance[byte])) + 2 * pad;
    const int height = m.height() + 2 * pad;
    QImage canvas(width, height, QImage::Format_Grayscale8);
    canvas.fill(0);
    {
        QPainter p(&canvas);
        p.setFont(face.font);
        p.setPen(Qt::white);
        p.drawText(QPoint(pad, pad + m.ascent()), ch);
    }
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y) {
        const uchar *row = canvas.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            if (!row[x])
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0)
        return {};
    return {canvas.copy(left, top, right - left + 1, bottom - top + 1),
            QPoint(left - pad, top - pad - m.ascent())};
}

// (over * a + under * (255 - a)) / 255 for each of a pixel's bytes, two at a time.
inline QRgb mixPixel(QRgb over, QRgb under, uint a)
{
    const uint b = 255 - a;
    uint rb = (over & 0xFF00FF) * a + (under & 0xFF00FF) * b;
    rb = ((rb + ((rb >> 8) & 0xFF00FF) + 0x800080) >> 8) & 0xFF00FF;
    uint ag = ((over >> 8) & 0xFF00FF) * a + ((under >> 8) & 0xFF00FF) * b;
    ag = (ag + ((ag >> 8) & 0xFF00FF) + 0x800080) & 0xFF00FF00;
    return ag | rb;
}

// Lays a glyph's coverage over 32-bit pixels in a colour, as far as it lies on them.
void blendGlyph(uchar *bits, qsizetype bytesPerLine, const QRect &bounds, const GlyphMask &g, QPoint pen,
                QRgb colour)
{
    const QPoint corner = pen + g.origin;
    const QRect on = QRect(corner, g.coverage.size()) & bounds;
    const uchar *cover = g.coverage.constBits();
    const qsizetype coverLine = g.coverage.bytesPerLine();
    colour |= 0xFF000000;
    for (int y = on.top(); y <= on.bottom(); ++y) {
        const uchar *c = cover + (y - corner.y()) * coverLine - corner.x();
        auto *px = reinterpret_cast<QRgb *>(bits + y * bytesPerLine);
        for (int x = on.left(); x <= on.right(); ++x) {
            const uint a = c[x];
            if (a == 255)
                px[x] = colour;
            else if (a != 0)
                px[x] = mixPixel(colour, px[x], a);
        }
    }
}

void fillBox(QImage &img, const QRect &box, QRgb colour)
{
    const QRect on = box & img.rect();
    for (int y = on.top(); y <= on.bottom(); ++y) {
        auto *px = reinterpret_cast<QRgb *>(img.scanLine(y));
        std::fill(px + on.left(), px + on.right() + 1, colour | 0xFF000000);
    }
}

} // namespace

void Text(RastPort *rp, CONST_STRPTR text, ULONG count)
{
    if (!rp || !text || count == 0)
        return;
    const auto advance = static_cast<int>(std::lround(advanceOf(rp, text, count)));
    if (QImage *img = imageOf(rp)) {
        const QString s = graphicsCodeSetText(text, count);
        const QFont font = fontOf(rp);
        FontFace *face = rp->Font ? rp->Font->face : nullptr;
        const QFontMetrics m(font);
        const int above = rp->Font ? rp->Font->tf_Baseline : m.ascent();
        const int height = rp->Font ? rp->Font->tf_YSize : m.height();
        const QPoint baseline(static_cast<int>(rp->cp_x), static_cast<int>(rp->cp_y));
        const QRect box(baseline.x(), baseline.y() - above, advance, height);
        const QColor bg = penColour(rp->BgPen), fg = penColour(rp->FgPen);
        if (face && img->format() == QImage::Format_RGB32) {
            // The font's characters, each drawn once, laid down one after the other: a strip
            // drawn for every printed line costs no text layout and no painter.
            if (rp->DrawMode == JAM2)
                fillBox(*img, box, bg.rgb());
            std::lock_guard glyphs(face->glyphsLock);
            uchar *bits = img->bits();
            const qsizetype bytesPerLine = img->bytesPerLine();
            const QRect bounds = img->rect();
            double x = 0;
            for (ULONG i = 0; i < count; ++i) {
                const auto byte = static_cast<UBYTE>(text[i]);
                std::optional<GlyphMask> &g = face->glyphs[byte];
                if (!g)
                    g = drawGlyph(*face, byte);
                if (!g->coverage.isNull())
                    blendGlyph(bits, bytesPerLine, bounds, *g,
                               baseline + QPoint(static_cast<int>(std::lround(x)), 0), fg.rgb());
                x += face->advance[byte];
            }
        } else {
            ++textLayouts;
            QPainter p(img);
            p.setFont(font);
            if (rp->DrawMode == JAM2)
                p.fillRect(box, bg);
            p.setPen(fg);
            p.drawText(baseline, s);
        }
        std::lock_guard lk(basesLock);
        if (rp->DrawMode == JAM2)
            addDrawOp(rp->BitMap->pixels, {box, {}, bg, {}, {}, {}});
        addDrawOp(rp->BitMap->pixels, {box, {}, fg, s, font, baseline});
    }
    rp->cp_x += advance;
}

void RectFill(RastPort *rp, LONG xMin, LONG yMin, LONG xMax, LONG yMax)
{
    QImage *img = imageOf(rp);
    if (!img || xMax < xMin || yMax < yMin)
        return;
    QPainter p(img);
    const QRect box(static_cast<int>(xMin), static_cast<int>(yMin), static_cast<int>(xMax - xMin + 1),
                    static_cast<int>(yMax - yMin + 1));
    p.fillRect(box, penColour(rp->FgPen));
    std::lock_guard lk(basesLock);
    addDrawOp(rp->BitMap->pixels, {box, {}, penColour(rp->FgPen), {}, {}, {}});
}

void InitRastPort(RastPort *rp)
{
    if (rp)
        *rp = RastPort{};
}
