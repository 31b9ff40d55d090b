#include "prefs/printStrip.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{

DumpRastPortExt *extensionOf(RastPort *strip)
{
    auto *ext = strip ? static_cast<DumpRastPortExt *>(strip->RP_User) : nullptr;
    return ext && ext->owner == strip ? ext : nullptr;
}

void freeStrip(RastPort *strip)
{
    BitMap *bm = strip->BitMap;
    delete strip;
    FreeBitMap(bm);
}

bool isBlank(UBYTE c)
{
    return c == ' ' || c == '\t' || c == 0xA0;
}

// The measures both routines share.
struct TabMeasures {
    LONG tabWidth;
    LONG spaceWidth;
    bool proportional;
};

TabMeasures tabMeasures(RastPort *rp, LONG tabSize)
{
    const LONG average = TextLength(rp, " M", 2) / 2;
    const bool proportional = rp->Font && (rp->Font->tf_Flags & FPF_PROPORTIONAL);
    // A font without width still needs stops that move forward.
    return {std::max<LONG>(1, tabSize * average), TextLength(rp, " ", 1), proportional};
}

} // namespace

ULONG paddedStripWidth(ULONG width)
{
    return (width + 15) / 16 * 16;
}

RastPort *ObtainDumpRastPort(RastPort *source, ULONG width, ULONG height, BOOL with24bit)
{
    if (!source || (with24bit && !CyberGfxAvailable()))
        return nullptr;
    const ULONG padded = paddedStripWidth(width);
    const ULONG flags = GetBitMapAttr(source->BitMap, BMA_FLAGS);
    ULONG depth = GetBitMapAttr(source->BitMap, BMA_DEPTH);
    if (depth == 0)
        depth = 24; // a window draws in the screen's colours
    BitMap *bm =
        AllocBitMap(padded, height, depth, (flags & BMF_STANDARD) ? 0 : BMF_MINPLANES, source->BitMap);
    if (!bm)
        return nullptr;
    auto *strip = new (std::nothrow) RastPort(*source);
    if (!strip) {
        FreeBitMap(bm);
        return nullptr;
    }
    strip->BitMap = bm;
    strip->Layer = nullptr;
    strip->RP_User = nullptr;
    if (!with24bit)
        return strip;

    auto *ext = new (std::nothrow) DumpRastPortExt;
    if (!ext) {
        freeStrip(strip);
        return nullptr;
    }
    ext->owner = strip;
    strip->RP_User = ext;
    ext->tpExtension = TPExtIODRP{1, 1, TPFMT_RGB24};
    ext->bitmap24 =
        AllocBitMap(padded, height, 24, BMF_SPECIALFMT | BMF_MINPLANES | SHIFT_PIXFMT(PIXFMT_RGB24), nullptr);
    ext->rastPort24 = *source;
    ext->rastPort24.Layer = nullptr;
    ext->rastPort24.BitMap = &ext->pixelHeader;
    ext->rastPort24.RP_User = nullptr;
    IPTR base = 0;
    if (ext->bitmap24) {
        InitBitMap(&ext->pixelHeader, 1, static_cast<UWORD>(padded), static_cast<UWORD>(height));
        ext->pixelHeader.BytesPerRow = static_cast<UWORD>(3 * padded);
        if (APTR lock = LockBitMapTags(ext->bitmap24, LBMI_BASEADDRESS, &base))
            UnLockBitMap(lock);
        ext->pixelHeader.Planes[0] = reinterpret_cast<PLANEPTR>(base);
    }
    if (!ext->bitmap24 || !base) {
        FreeBitMap(ext->bitmap24);
        delete ext;
        freeStrip(strip);
        return nullptr;
    }
    return strip;
}

void FreeDumpRastPort(RastPort *strip)
{
    if (!strip)
        return;
    if (DumpRastPortExt *ext = extensionOf(strip)) {
        FreeBitMap(ext->bitmap24);
        delete ext;
    }
    freeStrip(strip);
}

void SyncBitMaps(RastPort *strip)
{
    DumpRastPortExt *ext = extensionOf(strip);
    if (!ext)
        return;
    BltBitMap(strip->BitMap, 0, 0, ext->bitmap24, 0, 0,
              static_cast<LONG>(GetBitMapAttr(strip->BitMap, BMA_WIDTH)),
              static_cast<LONG>(GetBitMapAttr(strip->BitMap, BMA_HEIGHT)), 0xC0, 0xFF, nullptr);
}

RastPort *GetTPsDumpRP(RastPort *strip)
{
    DumpRastPortExt *ext = extensionOf(strip);
    return ext && ext->bitmap24 ? &ext->rastPort24 : nullptr;
}

TPExtIODRP *GetTPExtension(RastPort *strip)
{
    DumpRastPortExt *ext = extensionOf(strip);
    return ext ? &ext->tpExtension : nullptr;
}

void StringPixelWidth(RastPort *rp, CONST_STRPTR text, ULONG *width, ULONG *height)
{
    *height = rp->Font ? rp->Font->tf_YSize : 0;
    *width = 0;
    const TabMeasures m = tabMeasures(rp, 4);
    const char *p = text;
    while (p && *p) {
        LONG x = 0;
        const char *run = p;
        for (; *p && *p != '\n'; ++p) {
            if (*p != '\t')
                continue;
            x += TextLength(rp, run, static_cast<ULONG>(p - run));
            if (m.proportional)
                x += m.spaceWidth;
            x = (x / m.tabWidth + 1) * m.tabWidth;
            run = p + 1;
        }
        x += TextLength(rp, run, static_cast<ULONG>(p - run));
        *width = std::max<ULONG>(*width, static_cast<ULONG>(x));
        if (*p == '\n')
            ++p;
    }
    *width += static_cast<ULONG>(TextLength(rp, "M", 1));
}

namespace
{

// How much of the run from `start` (up to the next tab or the line's end) fits before limit when
// drawn from x. The run is measured in growing pieces, never further than the part that fits
// needs: the strips of a very long line cost what their own characters cost.
struct RunFit {
    LONG fit;   // characters that fit
    LONG end;   // where the run ends, as far as it was looked at
    bool whole; // the whole run fits; end is a tab or the line's end
};

RunFit fitRun(RastPort *rp, CONST_STRPTR text, LONG start, LONG length, LONG x, LONG limit)
{
    LONG window = 64, fits = 0; // fits: a length known to fit
    for (;;) {
        const LONG avail = std::min(window, length - start);
        const void *tab = std::memchr(text + start, '\t', static_cast<std::size_t>(avail));
        const LONG end = tab ? static_cast<LONG>(static_cast<CONST_STRPTR>(tab) - text) : start + avail;
        const LONG n = end - start;
        // Measured as a whole, as Text draws it and StringPixelWidth measures it.
        if (x + TextLength(rp, text + start, static_cast<ULONG>(n)) >= limit) {
            LONG lo = fits, hi = n; // lo fits, hi does not
            while (hi - lo > 1) {
                const LONG mid = lo + (hi - lo) / 2;
                if (x + TextLength(rp, text + start, static_cast<ULONG>(mid)) < limit)
                    lo = mid;
                else
                    hi = mid;
            }
            return {lo, end, false};
        }
        if (tab || end == length)
            return {n, end, true};
        fits = n;
        window *= 2;
    }
}

} // namespace

LONG RPTextLineWrap(RastPort *rp, CONST_STRPTR text, LONG length, LONG tabSize, ULONG maxWidth)
{
    if (maxWidth == 0 || maxWidth == ~0U)
        maxWidth = GetBitMapAttr(rp->BitMap, BMA_WIDTH);
    const auto limit = static_cast<LONG>(maxWidth);
    const TabMeasures m = tabMeasures(rp, tabSize);
    const auto *t = reinterpret_cast<const UBYTE *>(text);
    const LONG x0 = rp->cp_x;
    LONG runStart = 0, stop = length;
    for (;;) {
        const RunFit f = fitRun(rp, text, runStart, length, rp->cp_x, limit);
        if (!f.whole) {
            stop = runStart + f.fit; // this character does not fit
            break;
        }
        const LONG tab = f.end;
        if (tab == length)
            break;
        Text(rp, text + runStart, static_cast<ULONG>(tab - runStart));
        LONG x = rp->cp_x;
        if (m.proportional)
            x += m.spaceWidth;
        const LONG tabStop = ((x - x0) / m.tabWidth + 1) * m.tabWidth + x0;
        runStart = tab + 1;
        if (tabStop >= limit) {
            stop = tab;
            break;
        }
        Move(rp, tabStop, rp->cp_y);
    }
    LONG end = stop;
    if (stop < length && stop > runStart) {
        // Break at the last blank of the run: it and what follows go to the next strip.
        for (LONG j = stop; j > runStart; --j) {
            if (isBlank(t[j])) {
                end = j;
                break;
            }
        }
    }
    if (end > runStart)
        Text(rp, text + runStart, static_cast<ULONG>(end - runStart));
    return length - std::max(end, std::min(stop, runStart));
}

ULONG printStripOfText(RastPort *strip, CONST_STRPTR text, ULONG length, ULONG pos, ULONG width,
                       PrintLine &line)
{
    // The rest of a line that went on from the last strip ends where that line ends.
    if (!line.goesOn) {
        const void *lf = std::memchr(text + pos, '\n', length - pos);
        line.end = lf ? static_cast<ULONG>(static_cast<CONST_STRPTR>(lf) - text) : length;
    }
    ULONG end = line.end;
    line.goesOn = false;
    if (end > pos) {
        const auto rest = static_cast<LONG>(end - pos);
        const LONG left = RPTextLineWrap(strip, text + pos, rest, PRINT_TAB_SIZE, width);
        if (left > 0 && left < rest) {
            end -= static_cast<ULONG>(left);
            line.goesOn = true;
        }
    }
    if (!line.goesOn && end < length && text[end] == '\n')
        ++end;
    return end;
}
