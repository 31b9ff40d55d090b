// Walks any bytes as IFF: every step, and a scan with stop and property chunks, reading
// each chunk in small pieces. Nothing may be read past a chunk or the input.
#include "iffparse/iffparse.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{

void walk(std::vector<UBYTE> &data, bool scan)
{
    IFFHandle *iff = AllocIFF();
    InitIFFasBuffer(iff, &data);
    if (OpenIFF(iff, IFFF_READ) != 0) {
        FreeIFF(iff);
        return;
    }
    const LONG ids[] = {MAKE_ID('C', 'T', 'L', 'G'), MAKE_ID('S', 'T', 'R', 'S'),
                        MAKE_ID('P', 'R', 'E', 'F'), MAKE_ID('P', 'R', 'H', 'D'),
                        MAKE_ID('I', 'L', 'B', 'M'), MAKE_ID('B', 'O', 'D', 'Y')};
    // The 3 counts pairs of type and id, so all six LONGs are used: CTLG STRS, PREF PRHD and ILBM
    // BODY.
    StopChunks(iff, ids, 3);
    PropChunk(iff, MAKE_ID('I', 'L', 'B', 'M'), MAKE_ID('B', 'M', 'H', 'D'));
    PropChunk(iff, MAKE_ID('C', 'T', 'L', 'G'), MAKE_ID('F', 'V', 'E', 'R'));
    for (int steps = 0; steps < 100000; ++steps) {
        LONG r = ParseIFF(iff, scan ? IFFPARSE_SCAN : IFFPARSE_STEP);
        // IFFERR_EOC only marks the end of a chunk, so the walk goes on; any other nonzero result,
        // the end of the file included, stops it.
        if (r != 0 && r != IFFERR_EOC)
            break;
        ContextNode *cn = CurrentChunk(iff);
        if (!cn)
            std::abort();
        if (cn->cn_Scan > cn->cn_Size || cn->cn_Size < 0)
            std::abort();
        // Zero means a chunk was just entered when stepping, or a stop chunk was reached when
        // scanning.
        if (r == 0) {
            UBYTE buf[7];
            LONG got, total = 0;
            // A 20-byte chunk would come as 7, 7 and 6 bytes; zero or a negative error code ends
            // the loop.
            while ((got = ReadChunkBytes(iff, buf, sizeof buf)) > 0)
                total += got;
            if (total > cn->cn_Size)
                std::abort();
        }
        // Finding no property is accepted, and so is null data as long as the size is zero.
        if (StoredProperty *sp = FindProp(iff, MAKE_ID('I', 'L', 'B', 'M'), MAKE_ID('B', 'M', 'H', 'D')))
            if (sp->sp_Size > 0 && !sp->sp_Data)
                std::abort();
    }
    CloseIFF(iff);
    FreeIFF(iff);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::vector<UBYTE> bytes(data, data + size);
    walk(bytes, false);
    walk(bytes, true);
    return 0;
}
