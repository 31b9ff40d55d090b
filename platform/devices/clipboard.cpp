// clipboard.device over QClipboard. Qt's clipboard is touched on the GUI thread only.
#include "devices/clipboard.h"
#include "iffparse/iffparse.h"
#include "mui/eventloop.h"

#include <QAbstractEventDispatcher>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QString>

#include <algorithm>
#include <map>
#include <mutex>

namespace
{

constexpr LONG ID_FTXT = MAKE_ID('F', 'T', 'X', 'T');
constexpr LONG ID_CHRS = MAKE_ID('C', 'H', 'R', 'S');
constexpr std::size_t kMaxClip = 0x7FFFFFF0; // what a FORM size can describe

std::string latin1FromUtf8(std::string_view utf8)
{
    // QString::toLatin1 gives '?' for every character Latin-1 lacks.
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).toLatin1().toStdString();
}

std::string utf8FromLatin1(std::string_view bytes)
{
    return QString::fromLatin1(bytes.data(), qsizetype(bytes.size())).toUtf8().toStdString();
}

// Guards the pair below, which may be replaced while another thread converts.
std::mutex conversionMutex;
ClipboardConversion conversion{latin1FromUtf8, utf8FromLatin1};

// Null when there is no application object or it is not a GUI one; callers must test for it.
QClipboard *systemClipboard()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    return app ? QGuiApplication::clipboard() : nullptr;
}

// The system is asked for the clipboard's text once a turn of the event loop: a change made by
// another program is seen only when the loop runs anyway, and many looks in one turn (each
// page opened at start looks) cost one question to the display. Kept on the GUI thread.
struct SystemTextCache {
    // What tells of a turn or a change: a new application brings new ones.
    QPointer<QAbstractEventDispatcher> dispatcher;
    // A QPointer turns null when its object dies, so a new clipboard at the old address is not
    // mistaken for the one already connected.
    QPointer<QClipboard> clipboard;
    // Set only while the signals that clear it are connected; otherwise the text could go stale
    // unnoticed.
    bool valid = false;
    std::optional<std::string> text;
};

SystemTextCache &systemTextCache()
{
    static SystemTextCache cache;
    return cache;
}

// Clears only the flag; the old text stays until the next read replaces it.
void forgetSystemText()
{
    systemTextCache().valid = false;
}

// True when a turn of the loop and a change of the clipboard are heard of.
bool watchForChanges(SystemTextCache &cache, QClipboard *cb)
{
    auto *dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher)
        return false;
    // Connect once per dispatcher. Doing it on each read would pile up connections, and the slot
    // would run once for each of them.
    if (cache.dispatcher != dispatcher) {
        cache.dispatcher = dispatcher;
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, forgetSystemText);
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, forgetSystemText);
    }
    if (cache.clipboard != cb) {
        cache.clipboard = cb;
        QObject::connect(cb, &QClipboard::changed, forgetSystemText);
    }
    return true;
}

// The clipboard's text, or nullopt when it holds none.
std::optional<std::string> readSystemText()
{
    std::optional<std::string> text;
    // The lambda fills a local by reference, so this relies on the call returning only after the
    // lambda has run.
    muiRunOnGuiThread([&]() -> IPTR {
        QClipboard *cb = systemClipboard();
        if (!cb)
            return 0;
        SystemTextCache &cache = systemTextCache();
        if (!cache.valid || cache.clipboard != cb ||
            cache.dispatcher != QAbstractEventDispatcher::instance()) {
            const QMimeData *md = cb->mimeData();
            cache.text.reset();
            if (md && md->hasText())
                cache.text = md->text().toStdString();
            // Without a dispatcher the cache stays invalid, and each read asks the system again.
            cache.valid = watchForChanges(cache, cb);
        }
        text = cache.text;
        return 0;
    });
    // Empty text counts as no text, so callers see a single case.
    if (text && text->empty())
        text.reset();
    return text;
}

bool writeSystemText(const std::string &utf8)
{
    return muiRunOnGuiThread([&]() -> IPTR {
        QClipboard *cb = systemClipboard();
        if (!cb)
            return FALSE;
        // Dropped here as well as by the changed signal, so a read right after the write cannot
        // get the old text.
        forgetSystemText();
        cb->setText(QString::fromStdString(utf8));
        return TRUE;
    });
}

// Each request has its own clips, keyed by its address. A read at offset 0 takes a snapshot that
// later reads continue through; writes gather in a buffer that reaches the system clipboard only
// with CMD_UPDATE. The mutex guards the maps, the id counter and the open count.
class ClipboardDevice final : public DeviceDriver
{
  public:
    BYTE open(IORequest *req, ULONG unit, ULONG) override
    {
        if (unit != PRIMARY_CLIP)
            return IOERR_OPENFAIL;
        // beginIO casts every request to IOClipReq, so a shorter one is refused. A length of 0 is
        // let through as not stated.
        if (req->io_Message.mn_Length != 0 && req->io_Message.mn_Length < sizeof(IOClipReq))
            return IOERR_BADLENGTH;
        std::lock_guard lk(m_);
        ++unit_.unit_OpenCnt;
        req->io_Unit = &unit_;
        return 0;
    }

    // Drops the snapshot and any write not yet updated, so a later request at the same address
    // does not inherit them.
    void close(IORequest *req) override
    {
        std::lock_guard lk(m_);
        --unit_.unit_OpenCnt;
        reads_.erase(req);
        writes_.erase(req);
    }

    void beginIO(IORequest *req) override
    {
        auto *r = static_cast<IOClipReq *>(static_cast<IOStdReq *>(req));
        switch (req->io_Command) {
        case CMD_READ:
            read(r);
            break;
        case CMD_WRITE:
            write(r);
            break;
        case CMD_UPDATE:
            update(r);
            break;
        default:
            req->io_Error = IOERR_NOCMD;
            break;
        }
        // Reached by failed and unknown commands too, so whoever waits for the request gets it
        // back.
        CompleteIO(req);
    }

    bool abortIO(IORequest *) override { return false; } // nothing waits: every command is done at once

  private:
    struct Clip {
        std::vector<UBYTE> bytes;
        LONG id = 0;
    };

    // Reading advances io_Offset, so a caller repeats the command until io_Actual is 0: a clip of
    // 30 bytes read by 20 gives 20, 10, then 0. The snapshot keeps a change made in between from
    // mixing two clips.
    void read(IOClipReq *r)
    {
        r->io_Actual = 0;
        if (r->io_Offset == 0) {
            // A fresh look, taken before the lock: the GUI thread may be busy for a while.
            std::optional<std::string> text = readSystemText();
            Clip clip;
            if (text)
                clip.bytes = makeFtxtClip(clipBytesFromText(*text));
            std::lock_guard lk(m_);
            clip.id = ++lastId_;
            reads_[r] = std::move(clip);
        }
        std::lock_guard lk(m_);
        // A request that starts past offset 0 without an earlier read gets a new empty clip here,
        // and so reads nothing.
        const Clip &clip = reads_[r];
        r->io_ClipID = clip.id;
        if (r->io_Offset >= clip.bytes.size())
            return;
        std::size_t n = std::min<std::size_t>(r->io_Length, clip.bytes.size() - r->io_Offset);
        // Without a buffer the bytes are skipped: the count and the offset still advance.
        if (r->io_Data)
            std::copy_n(clip.bytes.begin() + r->io_Offset, n, static_cast<UBYTE *>(r->io_Data));
        r->io_Actual = static_cast<ULONG>(n);
        r->io_Offset += r->io_Actual;
    }

    void write(IOClipReq *r)
    {
        r->io_Actual = 0;
        if (!r->io_Data && r->io_Length > 0) {
            r->io_Error = IOERR_BADADDRESS;
            return;
        }
        // Widened before the sum, so that a large offset plus length does not wrap round in 32
        // bits and pass the limit.
        std::size_t end = std::size_t(r->io_Offset) + r->io_Length;
        if (end > kMaxClip) {
            r->io_Error = IOERR_BADLENGTH;
            return;
        }
        std::lock_guard lk(m_);
        Clip &clip = writes_[r];
        // Offset 0 with id 0 starts a new clip. The id handed back marks later writes as part of
        // it, so going back to offset 0 with that id overwrites bytes instead of clearing them.
        if (r->io_Offset == 0 && r->io_ClipID == 0) {
            clip.bytes.clear();
            clip.id = ++lastId_;
        }
        r->io_ClipID = clip.id;
        // Writing beyond the end fills the gap with zero bytes; writing inside it never shortens
        // the clip.
        if (end > clip.bytes.size())
            clip.bytes.resize(end);
        auto *src = static_cast<const UBYTE *>(r->io_Data);
        std::copy_n(src, r->io_Length, clip.bytes.begin() + r->io_Offset);
        r->io_Actual = r->io_Length;
        r->io_Offset += r->io_Actual;
    }

    void update(IOClipReq *r)
    {
        Clip clip;
        {
            // The clip is moved out and the lock released before the system clipboard is touched.
            // Waiting for the GUI thread with m_ held would deadlock if that thread were itself in
            // a command of this device.
            std::lock_guard lk(m_);
            auto it = writes_.find(r);
            if (it != writes_.end()) {
                clip = std::move(it->second);
                writes_.erase(it);
            }
        }
        std::optional<std::string> bytes = ftxtClipText(clip.bytes);
        if (!bytes)
            r->io_Error = CBERR_NOTTEXT;
        else if (!writeSystemText(clipTextFromBytes(*bytes)))
            r->io_Error = CBERR_NOCLIPBOARD;
        // Makes the next write at offset 0 begin a new clip.
        r->io_ClipID = 0;
    }

    std::mutex m_;
    Unit unit_;
    LONG lastId_ = 0;
    std::map<IORequest *, Clip> reads_;  // the clip each reader looks at
    std::map<IORequest *, Clip> writes_; // the clip each writer builds
};

} // namespace

void InstallClipboardDevice()
{
    // Created on the first call and never deleted, so requests can use it for as long as the
    // program runs.
    static auto *device = new ClipboardDevice;
    AddDeviceDriver(CLIPBOARDNAME, device);
}

ClipboardHandle *OpenClipboard(LONG unit)
{
    InstallClipboardDevice();
    // Tested before the cast to ULONG, which would turn -1 into a huge unit number.
    if (unit < 0)
        return nullptr;
    MsgPort *port = CreateMsgPort();
    if (!port)
        return nullptr;
    auto *req = static_cast<IOClipReq *>(static_cast<IOStdReq *>(CreateIORequest(port, sizeof(IOClipReq))));
    if (!req || OpenDevice(CLIPBOARDNAME, ULONG(unit), req, 0) != 0) {
        DeleteIORequest(req);
        DeleteMsgPort(port);
        return nullptr;
    }
    return new ClipboardHandle{req, port};
}

void CloseClipboard(ClipboardHandle *clip)
{
    if (!clip)
        return;
    // The device is closed while its request still exists, since the driver looks up its clips by
    // that address. The port goes after the request that refers to it.
    CloseDevice(clip->cbh_Req);
    DeleteIORequest(clip->cbh_Req);
    DeleteMsgPort(clip->cbh_Port);
    delete clip;
}

void SetClipboardConversion(const ClipboardConversion &c)
{
    std::lock_guard lk(conversionMutex);
    // Both directions are replaced together: if either function is missing, the Latin-1 pair
    // returns, so bytes and text never use different encodings.
    conversion = c.toBytes && c.toText ? c : ClipboardConversion{latin1FromUtf8, utf8FromLatin1};
}

std::string clipBytesFromText(std::string_view utf8)
{
    // The lock is held while the conversion runs, so a conversion function must not call back into
    // these functions: std::mutex is not recursive.
    std::lock_guard lk(conversionMutex);
    return conversion.toBytes(utf8);
}

std::string clipTextFromBytes(std::string_view bytes)
{
    std::lock_guard lk(conversionMutex);
    return conversion.toText(bytes);
}

// Builds a FORM FTXT with a single CHRS chunk. For "abc" n is 3 and pad 1, so the FORM size is 4 +
// 8 + 3 + 1 = 16 and the clip 24 bytes long; the CHRS size stays 3, leaving the pad out.
std::vector<UBYTE> makeFtxtClip(std::string_view bytes)
{
    std::vector<UBYTE> out;
    auto putBE = [&out](ULONG v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(UBYTE(v >> shift));
    };
    // The 20 bytes are the five header words written below, so the finished clip stays within
    // kMaxClip. Longer text is cut.
    const ULONG n = ULONG(std::min(bytes.size(), kMaxClip - 20));
    const ULONG pad = n & 1;
    putBE(ULONG(ID_FORM));
    putBE(4 + 8 + n + pad);
    putBE(ULONG(ID_FTXT));
    putBE(ULONG(ID_CHRS));
    putBE(n);
    out.insert(out.end(), bytes.begin(), bytes.begin() + n);
    if (pad)
        out.push_back(0);
    return out;
}

// Joins the text of all CHRS chunks inside FTXT forms. No value means there was no such form or
// the clip was damaged, which differs from an empty string.
std::optional<std::string> ftxtClipText(std::span<const UBYTE> clip)
{
    // The IFF handle works on a vector it may change, so it gets a copy, which must outlive
    // CloseIFF.
    std::vector<UBYTE> copy(clip.begin(), clip.end());
    IFFHandle *iff = AllocIFF();
    if (!iff)
        return std::nullopt;
    InitIFFasBuffer(iff, &copy);
    std::optional<std::string> text;
    if (OpenIFF(iff, IFFF_READ) == 0) {
        // An FTXT without CHRS is empty text.
        if (StopChunk(iff, ID_FTXT, ID_CHRS) == 0 && StopOnExit(iff, ID_FTXT, ID_FORM) == 0) {
            for (;;) {
                LONG r = ParseIFF(iff, IFFPARSE_SCAN);
                ContextNode *cn = CurrentChunk(iff);
                // Comes on leaving an FTXT form. Text already gathered is kept, an empty string
                // stands in if there was none, and the scan goes on to the end of the clip.
                if (r == IFFERR_EOC) {
                    if (!text)
                        text.emplace();
                    continue;
                }
                if (r != 0 || !cn) {
                    if (r != IFFERR_EOF)
                        text.reset(); // a damaged clip gives nothing rather than a part
                    break;
                }
                std::string part(std::size_t(cn->cn_Size), '\0');
                // A chunk shorter than its stated size discards the text gathered so far as well.
                if (ReadChunkBytes(iff, part.data(), cn->cn_Size) != cn->cn_Size) {
                    text.reset();
                    break;
                }
                text = text.value_or(std::string()) + part;
            }
        }
        CloseIFF(iff);
    }
    FreeIFF(iff);
    return text;
}
