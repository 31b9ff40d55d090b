/*
 * Turns the bytes of an IFF ILBM into an ARGB image, in stages that each rely on the checks before
 * them. A walk over the chunks notes where header, colour map and body lie, and the header's
 * values are then tested before they size any buffer. The body is unpacked into one buffer of bit
 * planes, a palette is filled for the indexed depths, and finally the bits of each pixel are
 * gathered across the planes. No state is kept between calls.
 */
#include "datatypes/ilbm.h"

#include "exec/types.h"

#include <cstring>
#include <vector>

namespace
{

// 4194304 pixels, so 2048 by 2048 just fits. It bounds the buffers that a few header bytes can ask
// for.
constexpr long maxIlbmPixels = 4L << 20;

} // namespace

QImage decodeIlbm(std::span<const unsigned char> d)
{
    // Neither reader checks bounds, so each use must follow a test that its bytes exist.
    auto be16 = [&](std::size_t at) { return static_cast<ULONG>(d[at] << 8 | d[at + 1]); };
    auto be32 = [&](std::size_t at) { return be16(at) << 16 | be16(at + 2); };
    if (d.size() < 12 || std::memcmp(d.data(), "FORM", 4) != 0 || std::memcmp(d.data() + 8, "ILBM", 4) != 0)
        return {};
    // The FORM length leaves out the first 8 bytes. The walk stops at the smaller of that end and
    // the real data.
    const std::size_t end = std::min<std::size_t>(d.size(), 8 + static_cast<std::size_t>(be32(4)));
    std::span<const unsigned char> bmhd, cmap, body;
    ULONG camg = 0;
    // pos may step one past end after the pad byte of an odd last chunk. Testing pos <= end first
    // keeps the unsigned end - pos from wrapping.
    for (std::size_t pos = 12; pos <= end && end - pos >= 8;) {
        const std::size_t len = be32(pos + 4);
        const std::size_t at = pos + 8;
        if (len > end - at)
            return {};
        const auto chunk = d.subspan(at, len);
        if (std::memcmp(d.data() + pos, "BMHD", 4) == 0)
            bmhd = chunk;
        else if (std::memcmp(d.data() + pos, "CMAP", 4) == 0)
            cmap = chunk;
        else if (std::memcmp(d.data() + pos, "BODY", 4) == 0)
            body = chunk;
        else if (std::memcmp(d.data() + pos, "CAMG", 4) == 0 && len >= 4)
            camg = be32(at);
        // Chunks start at even offsets: one of 5 bytes takes up 6, though its length says 5.
        pos = at + len + (len & 1);
    }
    if (bmhd.size() < 20 || body.empty())
        return {};
    const int w = static_cast<int>(bmhd[0] << 8 | bmhd[1]);
    const int h = static_cast<int>(bmhd[2] << 8 | bmhd[3]);
    const int planes = bmhd[8], masking = bmhd[9], compression = bmhd[10];
    const int transparent = bmhd[12] << 8 | bmhd[13];
    if (w <= 0 || h <= 0 || static_cast<long>(w) * h > maxIlbmPixels || compression > 1 || (camg & 0x800))
        return {};
    if (!(planes >= 1 && planes <= 8) && planes != 24)
        return {};
    // Rows are padded to whole 16-bit words: a width of 17 takes 4 bytes per plane.
    const std::size_t rowBytes = static_cast<std::size_t>((w + 15) / 16) * 2;
    // A mask plane is stored in each row after the colour planes, so it counts towards the row's
    // stride but not towards the colour index.
    const std::size_t stored = static_cast<std::size_t>(planes) + (masking == 1 ? 1 : 0);
    std::vector<unsigned char> raw(rowBytes * stored * static_cast<std::size_t>(h), 0);
    // A short body leaves the rest of the picture at colour 0.
    std::size_t in = 0, out = 0;
    if (compression == 0) {
        out = std::min(raw.size(), body.size());
        std::copy_n(body.begin(), out, raw.begin());
    } else {
        // A control byte of 0 or more copies the next n + 1 bytes; a negative one repeats the next
        // byte 1 - n times, so 0xFE 0x41 (n = -2) gives three 0x41; -128 does nothing. Counts are
        // cut to what both buffers have left.
        while (out < raw.size() && in < body.size()) {
            const auto n = static_cast<signed char>(body[in++]);
            if (n >= 0) {
                const std::size_t count =
                    std::min({static_cast<std::size_t>(n) + 1, body.size() - in, raw.size() - out});
                std::copy_n(body.begin() + static_cast<std::ptrdiff_t>(in), count,
                            raw.begin() + static_cast<std::ptrdiff_t>(out));
                in += count;
                out += count;
            } else if (n != -128 && in < body.size()) {
                const std::size_t count = std::min(static_cast<std::size_t>(1 - n), raw.size() - out);
                std::fill_n(raw.begin() + static_cast<std::ptrdiff_t>(out), count, body[in++]);
                out += count;
            }
        }
    }
    std::vector<QRgb> palette;
    if (planes <= 8) {
        // The palette gets an entry for every value the planes can form, however short the colour
        // map, so palette[v] below stays in range.
        const int colours = 1 << planes;
        for (int i = 0; i < colours; ++i) {
            const std::size_t at = static_cast<std::size_t>(i) * 3;
            if (at + 3 <= cmap.size()) {
                palette.push_back(qRgb(cmap[at], cmap[at + 1], cmap[at + 2]));
            } else if ((camg & 0x80) && i >= 32) {
                // Entry 33 is entry 1 at half brightness. The earlier entry exists already because
                // the palette is filled in order.
                const QRgb c = palette[static_cast<std::size_t>(i - 32)];
                palette.push_back(qRgb(qRed(c) / 2, qGreen(c) / 2, qBlue(c) / 2));
            } else {
                // Colours the map lacks become a grey ramp: with 2 planes 0, 85, 170 and 255.
                const int g = colours > 1 ? i * 255 / (colours - 1) : 0;
                palette.push_back(qRgb(g, g, g));
            }
        }
    }
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        const unsigned char *row = raw.data() + static_cast<std::size_t>(y) * stored * rowBytes;
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const std::size_t byte = static_cast<std::size_t>(x) / 8;
            const int bit = 7 - x % 8;
            ULONG v = 0;
            // Plane p supplies bit p, so bits 1, 0, 1 from planes 0 to 2 give index 5. With 24
            // planes the lowest eight are red, the next green, the last blue.
            for (int p = 0; p < planes; ++p)
                v |= static_cast<ULONG>((row[static_cast<std::size_t>(p) * rowBytes + byte] >> bit) & 1) << p;
            QRgb c = planes == 24 ? qRgb(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                                         static_cast<int>(v >> 16))
                                  : palette[v];
            const bool clear =
                (masking == 1 && !((row[static_cast<std::size_t>(planes) * rowBytes + byte] >> bit) & 1)) ||
                (masking == 2 && planes <= 8 && static_cast<int>(v) == transparent);
            line[x] = clear ? qRgba(qRed(c), qGreen(c), qBlue(c), 0) : c;
        }
    }
    return img;
}
