// Reads any bytes as the frames of the single-instance port, in the pieces a socket might
// deliver them, as request (the listener's limit) and as reply. However the bytes are cut, the
// verdict must be the same, and a frame must never come out bigger than its limit.
#include "exec/remoteports.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

using qx::exec::FrameReader;

namespace
{

void check(bool ok)
{
    if (!ok)
        std::abort();
}

FrameReader::State readInPieces(FrameReader &r, std::span<const UBYTE> in, unsigned seed)
{
    std::size_t at = 0;
    while (at < in.size() && r.state() == FrameReader::State::More) {
        seed = seed * 1103515245u + 12345u;
        std::size_t piece = 1 + (seed >> 16) % 64;
        piece = std::min(piece, in.size() - at);
        r.feed(in.subspan(at, piece));
        at += piece;
    }
    if (at < in.size())
        r.feed(in.subspan(at)); // the rest still counts: a complete frame with more is refused
    return r.state();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    unsigned seed = data[0];
    std::span<const UBYTE> in(data + 1, size - 1);
    struct Limit {
        UBYTE kind;
        std::size_t max;
    };
    for (Limit l : {Limit{qx::exec::FRAME_REQUEST, 64 * 1024}, Limit{qx::exec::FRAME_REQUEST, 16},
                    Limit{qx::exec::FRAME_REPLY, qx::exec::MAX_REPLY_SIZE}}) {
        FrameReader whole(l.kind, l.max);
        auto verdict = whole.feed(in);
        FrameReader pieces(l.kind, l.max);
        check(readInPieces(pieces, in, seed) == verdict);
        auto payload = pieces.payload();
        if (verdict == FrameReader::State::Done) {
            check(payload.size() <= l.max);
            check(payload.size() + qx::exec::FRAME_HEADER == in.size());
            check(std::equal(payload.begin(), payload.end(), whole.payload().begin(), whole.payload().end()));
            auto again = qx::exec::makeFrame(l.kind, payload);
            check(std::equal(again.begin(), again.end(), in.begin(), in.end()));
        } else {
            check(payload.empty());
        }
    }
    return 0;
}
