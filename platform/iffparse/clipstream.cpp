// IFF over clipboard.device: iff_Stream is the ClipboardHandle that OpenClipboard gave.
#include "devices/clipboard.h"
#include "iffparse/iffparse.h"
#include "iffparse/iffstream.h"

namespace
{

// The device requests carry their own offset, so the position lives here in pos_ and a seek does
// no I/O.
class ClipStream : public IFFStream
{
  public:
    LONG read(IFFHandle *iff, void *buf, LONG n) override { return transfer(iff, CMD_READ, buf, n); }
    LONG write(IFFHandle *iff, const void *buf, LONG n) override
    {
        written_ = true;
        return transfer(iff, CMD_WRITE, const_cast<void *>(buf), n);
    }
    bool seek(IFFHandle *, LONG offset) override
    {
        std::int64_t to = std::int64_t(pos_) + offset;
        // Keeps the position within what a positive LONG can hold; a refused seek leaves pos_
        // unchanged.
        if (to < 0 || to > 0x7FFFFFFF)
            return false;
        pos_ = ULONG(to);
        return true;
    }
    bool canSeekBack() const override { return true; }
    bool canSeekForward() const override { return true; }
    // CloseIFF: a written clip goes to the clipboard; the next open starts at the beginning.
    void cleanup(IFFHandle *iff) override
    {
        // CMD_UPDATE ends the write, so it goes out only after write was called, and CloseIFF has
        // by then patched the open sizes.
        if (written_)
            if (IOClipReq *r = request(iff)) {
                r->io_Command = CMD_UPDATE;
                DoIO(r);
            }
        written_ = false;
        pos_ = 0;
    }

  private:
    static IOClipReq *request(IFFHandle *iff)
    {
        auto *clip = reinterpret_cast<ClipboardHandle *>(iff->iff_Stream);
        return clip ? clip->cbh_Req : nullptr;
    }

    LONG transfer(IFFHandle *iff, UWORD command, void *buf, LONG n)
    {
        IOClipReq *r = request(iff);
        if (!r || n < 0)
            return -1;
        r->io_Command = command;
        r->io_Data = buf;
        r->io_Length = ULONG(n);
        r->io_Offset = pos_;
        // Later transfers reuse the ID left in the request. Patching the size of the first chunk
        // seeks to offset 4, not 0, so it stays within the same clip.
        if (pos_ == 0)
            r->io_ClipID = 0; // a new clip to read or write
        if (DoIO(r) != 0)
            return -1;
        // Advances by what the device moved, so a short read leaves pos_ at the true end of the
        // data.
        pos_ += r->io_Actual;
        return LONG(r->io_Actual);
    }

    ULONG pos_ = 0;
    bool written_ = false;
};

} // namespace

void InitIFFasClip(IFFHandle *iff)
{
    if (iff)
        iffSetStream(iff, std::make_unique<ClipStream>());
}
