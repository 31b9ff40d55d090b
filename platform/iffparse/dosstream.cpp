// IFF over a dos file handle: iff_Stream is the BPTR that Open returned.
#include "dos/dos.h"
#include "iffparse/iffparse.h"
#include "iffparse/iffstream.h"

namespace
{

class DosStream : public IFFStream
{
  public:
    LONG read(IFFHandle *iff, void *buf, LONG n) override { return Read(iff->iff_Stream, buf, n); }
    LONG write(IFFHandle *iff, const void *buf, LONG n) override { return Write(iff->iff_Stream, buf, n); }
    bool seek(IFFHandle *iff, LONG offset) override
    {
        // Seek returns the previous position, which may be 0, so only -1 means failure.
        return Seek(iff->iff_Stream, offset, OFFSET_CURRENT) != -1;
    }
    bool canSeekBack() const override { return true; }
    bool canSeekForward() const override { return true; }
    // Measures by seeking to the end and back, each Seek returning the position it left. In a
    // 100-byte file at offset 20, the first gives 20, the second gives 100, and the result is 80.
    // On -1, OpenIFF leaves the stream length unknown.
    std::int64_t remaining(IFFHandle *iff) override
    {
        BPTR fh = iff->iff_Stream;
        LONG here = Seek(fh, 0, OFFSET_END);
        if (here == -1)
            return -1;
        LONG end = Seek(fh, here, OFFSET_BEGINNING);
        if (end == -1 || end < here)
            return -1;
        return std::int64_t(end) - here;
    }
};

} // namespace

void InitIFFasDOS(IFFHandle *iff)
{
    if (iff)
        iffSetStream(iff, std::make_unique<DosStream>());
}
