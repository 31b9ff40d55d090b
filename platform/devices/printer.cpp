// printer.device: one worker thread per open request draws the dumps on a QPrinter page.
#include "devices/printer.h"

#include "graphics/offscreen_p.h"
#include "intuition/responder.h"

#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace
{

std::mutex traceLock;
std::vector<PrinterTraceEntry> trace;
bool traceOn = false; // off unless a test reads it: the trace would grow for the whole run

std::mutex failLock;
ULONG failAt = 0, dumpsCounted = 0;
BYTE failError = 0;

std::mutex settingsLock;
std::optional<PrinterSettings> forcedSettings;
// What the setup dialog chose for the rest of the run.
QString chosenQueue;
std::optional<QPageLayout> chosenLayout;

constexpr UWORD defaultResolution = 300;

// The error a test asked the next printed dump to fail with, 0 when none.
BYTE injectedFailure()
{
    std::lock_guard lk(failLock);
    if (failAt == 0 || ++dumpsCounted < failAt)
        return PDERR_NOERR;
    failAt = 0;
    return failError;
}

void record(const PrinterTraceEntry &e)
{
    std::lock_guard lk(traceLock);
    if (traceOn)
        trace.push_back(e);
}

// The least margin of a page: what the queue's printers cannot reach, or where that is not known
// (a file, a queue without a driver) 10 mm, clear of any printer's border.
constexpr double leastMarginMm = 10;

void keepClearOfTheEdges(QPrinter &printer)
{
    QPageLayout layout = printer.pageLayout();
    layout.setUnits(QPageLayout::Millimeter);
    const QMarginsF unprintable = layout.minimumMargins();
    const bool known = printer.outputFormat() == QPrinter::NativeFormat && !unprintable.isNull();
    const QMarginsF least =
        known ? unprintable : QMarginsF(leastMarginMm, leastMarginMm, leastMarginMm, leastMarginMm);
    const QMarginsF now = layout.margins();
    layout.setMargins(QMarginsF(std::max(now.left(), least.left()), std::max(now.top(), least.top()),
                                std::max(now.right(), least.right()),
                                std::max(now.bottom(), least.bottom())));
    printer.setPageLayout(layout);
}

// Where the job goes, from QUILLAX_PRINTER or the default queue; nullptr when nowhere.
std::unique_ptr<QPrinter> makePrinter()
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    const char *target = std::getenv("QUILLAX_PRINTER");
    const std::string t = target ? target : "";
    if (t.rfind("pdf:", 0) == 0 && t.size() > 4) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(QString::fromLocal8Bit(t.c_str() + 4));
    } else {
        QString queue;
        if (t.rfind("queue:", 0) == 0)
            queue = QString::fromLocal8Bit(t.c_str() + 6);
        else if (!t.empty())
            return nullptr;
        {
            std::lock_guard lk(settingsLock);
            if (queue.isEmpty())
                queue = chosenQueue;
        }
        const QPrinterInfo info =
            queue.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(queue);
        if (info.isNull() || info.printerName().isEmpty())
            return nullptr;
        printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::NativeFormat);
    }
    printer->setResolution(defaultResolution);
    printer->setDocName(QStringLiteral("Quillax"));
    {
        std::lock_guard lk(settingsLock);
        if (chosenLayout)
            printer->setPageLayout(*chosenLayout);
    }
    keepClearOfTheEdges(*printer);
    return printer;
}

class Job
{
  public:
    explicit Job(std::unique_ptr<QPrinter> p) : printer_(std::move(p))
    {
        std::optional<PrinterSettings> forced;
        {
            std::lock_guard lk(settingsLock);
            forced = forcedSettings;
        }
        const QRectF area = printer_->pageLayout().paintRect(QPageLayout::Inch);
        const PrinterSettings s =
            forced ? *forced : PrinterSettingsForPage(area.width(), area.height(), defaultResolution);
        data_.pd_Preferences = s.prefs;
        data_.pd_ExtData.ped_PrinterName = "Quillax";
        data_.pd_ExtData.ped_XDotsInch = data_.pd_ExtData.ped_YDotsInch = s.dotsPerInch;
        dpi_ = s.dotsPerInch;
        pageWidth_ = static_cast<LONG>(area.width() * dpi_);
        pageHeight_ = static_cast<LONG>(area.height() * dpi_);
        if (forced) {
            // The forced settings' own page: the margins' width and the paper length.
            pageWidth_ = static_cast<LONG>(PrinterLineDots(s.prefs, s.dotsPerInch));
            pageHeight_ = static_cast<LONG>(PrinterPageDots(s.prefs, s.dotsPerInch));
        }
        data_.pd_ExtData.ped_MaxXDots = static_cast<ULONG>(std::max<LONG>(0, pageWidth_));
        data_.pd_ExtData.ped_MaxYDots = static_cast<ULONG>(std::max<LONG>(0, pageHeight_));
        printer_->setFullPage(false);
        worker_ = std::thread(&Job::run, this);
    }

    ~Job()
    {
        {
            std::lock_guard lk(m_);
            ending_ = true;
            cv_.notify_all();
        }
        worker_.join();
    }

    PrinterData data_;

    // Every request goes through the worker, quick ones too: Qt's fonts belong to the thread
    // that draws with them, and the page is ended on that thread.
    void begin(IORequest *req)
    {
        std::unique_lock lk(m_);
        req->io_Flags &= static_cast<UBYTE>(~IOF_QUICK);
        queue_.push_back(req);
        cv_.notify_all();
    }

    bool abort(IORequest *req)
    {
        {
            std::lock_guard lk(m_);
            auto it = std::find(queue_.begin(), queue_.end(), req);
            if (it == queue_.end())
                return false;
            queue_.erase(it);
        }
        req->io_Error = IOERR_ABORTED;
        CompleteIO(req);
        return true;
    }

  private:
    void run()
    {
        std::unique_lock lk(m_);
        for (;;) {
            cv_.wait(lk, [&] { return ending_ || !queue_.empty(); });
            if (queue_.empty() && ending_) {
                if (painter_.isActive())
                    painter_.end(); // the file is written, the queue takes the job
                return;
            }
            IORequest *req = queue_.front();
            queue_.pop_front();
            lk.unlock();
            perform(req);
            CompleteIO(req); // unlocked: the reply may wake a task that calls straight back in
            // The dump's drawing was taken before the reply: the task draws its next strip
            // while this one goes onto the page.
            putOnPage();
            lk.lock();
        }
    }

    // Starts the painter or the next page as the ink needs it.
    bool inkReady()
    {
        if (!painter_.isActive()) {
            if (failed_ || !painter_.begin(printer_.get())) {
                failed_ = true;
                return false;
            }
            page_ = 1;
            y_ = 0;
        } else if (feedPending_) {
            printer_->newPage();
            ++page_;
            y_ = 0;
        }
        feedPending_ = false;
        return true;
    }

    void formFeed()
    {
        if (!painter_.isActive())
            return; // nothing on the paper yet: the feed leaves no page
        if (feedPending_) {
            printer_->newPage(); // a blank page
            ++page_;
        }
        feedPending_ = true;
        y_ = 0;
    }

    BYTE dump(IODRPReq *r, bool extended, PrinterTraceEntry &e)
    {
        if (extended) {
            auto *ext = reinterpret_cast<const TPExtIODRP *>(r->io_Modes);
            if (!ext || ext->Mode != TPFMT_RGB24)
                return PDERR_NOTGRAPHICS;
        }
        if (!r->io_RastPort || !r->io_RastPort->BitMap || r->io_SrcWidth == 0 || r->io_SrcHeight == 0)
            return PDERR_NOTGRAPHICS;
        if (r->io_DestCols <= 0 || r->io_DestRows <= 0)
            return PDERR_BADDIMENSION;
        if (r->io_DestCols > pageWidth_ || r->io_DestRows > pageHeight_)
            return PDERR_DIMENSIONOVFLOW;
        if (r->io_Special & SPECIAL_NOPRINT)
            return PDERR_NOERR;
        if (const BYTE injected = injectedFailure())
            return injected;
        const BitMap *bm = r->io_RastPort->BitMap;
        // Text and fills are drawn again at the printer's resolution: sharp letters, small
        // files, and a page whose text can be searched and copied. Other pixels go as a picture.
        std::optional<std::vector<BitMapDrawOp>> drawing =
            graphicsBitMapDrawing(bm, r->io_SrcX, r->io_SrcY, r->io_SrcWidth, r->io_SrcHeight);
        QImage picture;
        if (!drawing) {
            picture =
                graphicsBitMapImage(bm, r->io_SrcX, r->io_SrcY, r->io_SrcWidth, r->io_SrcHeight, extended);
            if (picture.isNull())
                return PDERR_INTERNALMEMORY;
        }
        if (!inkReady())
            return PDERR_OUTPUT;
        // A dump that does not fit below goes on a new sheet, as continuous paper would.
        if (y_ > 0 && y_ + r->io_DestRows > pageHeight_) {
            printer_->newPage();
            ++page_;
            y_ = 0;
        }
        e.y = y_;
        e.page = page_;
        const LONG x = (r->io_Special & SPECIAL_CENTER) ? (pageWidth_ - r->io_DestCols) / 2 : 0;
        ink_ = {drawing ? std::move(*drawing) : std::vector<BitMapDrawOp>{},
                std::move(picture),
                QRect(x, y_, r->io_DestCols, r->io_DestRows),
                r->io_SrcWidth,
                r->io_SrcHeight,
                true};
        y_ += r->io_DestRows;
        return PDERR_NOERR;
    }

    void putOnPage()
    {
        if (!ink_.pending)
            return;
        ink_.pending = false;
        if (ink_.picture.isNull()) {
            replay(ink_.ops, ink_.target, ink_.width, ink_.height);
        } else {
            painter_.setRenderHint(QPainter::SmoothPixmapTransform);
            painter_.drawImage(ink_.target, ink_.picture);
        }
        ink_ = {};
    }

    void replay(const std::vector<BitMapDrawOp> &ops, const QRect &target, int width, int height)
    {
        painter_.save();
        painter_.translate(target.topLeft());
        painter_.scale(static_cast<double>(target.width()) / width,
                       static_cast<double>(target.height()) / height);
        const QRect source(0, 0, width, height);
        bool inked = false; // white fills on the white paper are left out until something is not white
        for (const BitMapDrawOp &op : ops) {
            const QRect clip = op.clip.isNull() ? source : op.clip & source;
            if (op.text.isEmpty()) {
                if (inked || op.colour != Qt::white)
                    painter_.fillRect(op.box & clip, op.colour);
                inked = inked || op.colour != Qt::white;
                continue;
            }
            inked = true;
            const bool inside = clip.contains(op.box);
            if (!inside)
                painter_.setClipRect(clip);
            painter_.setFont(op.font);
            painter_.setPen(op.colour);
            painter_.drawText(op.baseline, op.text);
            if (!inside)
                painter_.setClipping(false);
        }
        painter_.restore();
    }

    void perform(IORequest *req)
    {
        auto *r = reinterpret_cast<IODRPReq *>(req);
        PrinterTraceEntry e;
        e.command = req->io_Command;
        req->io_Error = 0;
        switch (req->io_Command) {
        case PRD_DUMPRPORT:
        case PRD_TPEXTDUMPRPORT:
            e.special = r->io_Special;
            e.destCols = r->io_DestCols;
            e.destRows = r->io_DestRows;
            e.srcWidth = r->io_SrcWidth;
            e.srcHeight = r->io_SrcHeight;
            req->io_Error = dump(r, req->io_Command == PRD_TPEXTDUMPRPORT, e);
            break;
        case CMD_WRITE:
        case PRD_RAWWRITE: {
            const auto *bytes = static_cast<const UBYTE *>(r->io_Data);
            if (!bytes && r->io_Length) {
                req->io_Error = IOERR_BADADDRESS;
                break;
            }
            e.firstByte = r->io_Length ? bytes[0] : 0;
            for (ULONG i = 0; i < r->io_Length; ++i)
                if (bytes[i] == 0x0C)
                    formFeed();
            e.page = page_;
            r->io_Actual = r->io_Length;
            break;
        }
        case PRD_QUERY:
            if (auto *status = static_cast<UBYTE *>(r->io_Data))
                status[0] = status[1] = 0; // ready: no paper out, not offline
            r->io_Actual = 1;
            break;
        case CMD_RESET:
        case CMD_UPDATE:
        case CMD_CLEAR:
            break;
        default:
            req->io_Error = IOERR_NOCMD;
            break;
        }
        e.error = req->io_Error;
        record(e);
    }

    std::unique_ptr<QPrinter> printer_;
    QPainter painter_;
    // A dump's ink, taken from its rast port, waiting for the page.
    struct Ink {
        std::vector<BitMapDrawOp> ops;
        QImage picture; // instead of the ops
        QRect target;
        int width = 0, height = 0;
        bool pending = false;
    } ink_;
    LONG dpi_ = defaultResolution;
    LONG pageWidth_ = 0, pageHeight_ = 0;
    LONG y_ = 0, page_ = 0;
    bool feedPending_ = false, failed_ = false;
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<IORequest *> queue_;
    bool ending_ = false;
    std::thread worker_;
};

class PrinterDevice final : public DeviceDriver
{
  public:
    BYTE open(IORequest *req, ULONG unit, ULONG) override
    {
        if (unit != 0)
            return IOERR_OPENFAIL;
        if (req->io_Message.mn_Length != 0 && req->io_Message.mn_Length < sizeof(IODRPReq))
            return IOERR_BADLENGTH;
        std::unique_ptr<QPrinter> printer = makePrinter();
        if (!printer)
            return IOERR_OPENFAIL;
        auto job = std::make_unique<Job>(std::move(printer));
        std::lock_guard lk(m_);
        req->io_Unit = &unit_;
        jobs_[req] = std::move(job);
        return 0;
    }

    void close(IORequest *req) override
    {
        std::unique_ptr<Job> job;
        {
            std::lock_guard lk(m_);
            auto it = jobs_.find(req);
            if (it == jobs_.end())
                return;
            job = std::move(it->second);
            jobs_.erase(it);
        }
        job.reset(); // sends the job
    }

    void beginIO(IORequest *req) override
    {
        if (Job *job = find(req)) {
            job->begin(req);
            return;
        }
        req->io_Error = IOERR_OPENFAIL;
        CompleteIO(req);
    }

    bool abortIO(IORequest *req) override
    {
        Job *job = find(req);
        return job && job->abort(req);
    }

    Job *find(IORequest *req)
    {
        std::lock_guard lk(m_);
        auto it = jobs_.find(req);
        return it == jobs_.end() ? nullptr : it->second.get();
    }

  private:
    std::mutex m_;
    Unit unit_;
    std::map<IORequest *, std::unique_ptr<Job>> jobs_;
};

PrinterDevice *device()
{
    // Never destroyed: a device still open at exit must not take its threads down with it.
    static auto *d = new PrinterDevice;
    return d;
}

} // namespace

PrinterData *PrinterDeviceData(IORequest *req)
{
    Job *job = req ? device()->find(req) : nullptr;
    return job ? &job->data_ : nullptr;
}

ULONG PrinterLineDots(const Preferences &p, UWORD xDpi)
{
    const LONG columns = static_cast<LONG>(p.PrintRightMargin) - p.PrintLeftMargin + 1;
    return columns > 0 ? static_cast<ULONG>(columns) * xDpi / 10 : 0;
}

ULONG PrinterPageDots(const Preferences &p, UWORD yDpi)
{
    return static_cast<ULONG>(p.PaperLength) * yDpi / (p.PrintSpacing == 0 ? 6 : 8);
}

void InstallPrinterDevice()
{
    AddDeviceDriver(PRINTERNAME, device());
}

void PrinterTraceEnable(bool on)
{
    std::lock_guard lk(traceLock);
    traceOn = on;
}

std::vector<PrinterTraceEntry> PrinterTrace()
{
    std::lock_guard lk(traceLock);
    return trace;
}

void PrinterClearTrace()
{
    std::lock_guard lk(traceLock);
    trace.clear();
}

void PrinterFailAt(ULONG n, BYTE error)
{
    std::lock_guard lk(failLock);
    failAt = n;
    dumpsCounted = 0;
    failError = error;
}

void PrinterUseSettings(const std::optional<PrinterSettings> &settings)
{
    std::lock_guard lk(settingsLock);
    forcedSettings = settings;
}

PrinterSettings PrinterSettingsForPage(double printableWidthInch, double printableHeightInch,
                                       UWORD dotsPerInch)
{
    PrinterSettings s;
    s.dotsPerInch = dotsPerInch;
    // Characters at ten an inch across the printable width, lines at six an inch down it.
    const auto tenths = static_cast<LONG>(printableWidthInch * 10);
    const auto lines = static_cast<LONG>(printableHeightInch * 6);
    s.prefs.PrintLeftMargin = 1;
    s.prefs.PrintRightMargin = static_cast<UWORD>(std::clamp<LONG>(tenths, 0, 0xFFFF));
    s.prefs.PaperLength = static_cast<UWORD>(std::clamp<LONG>(lines, 0, 0xFFFF));
    s.prefs.PrintSpacing = 0;
    s.prefs.PrintFlags = 0;
    s.prefs.PrintDensity = 7;
    return s;
}

void RunPrinterPreferences(CONST_STRPTR commandLine)
{
    const std::string line = commandLine ? commandLine : "";
    const bool pageSetup = line.find("PrinterPS") != std::string::npos;
    ResponderQuestion q;
    q.kind = "printer";
    q.title = pageSetup ? "Page Setup" : "Printer";
    q.text = line;
    askResponder(q, [pageSetup] {
        ResponderAnswer a;
        runDialog([&] {
            std::unique_ptr<QPrinter> printer = makePrinter();
            if (!printer)
                printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
            int result = 0;
            if (pageSetup) {
                QPageSetupDialog dialog(printer.get());
                result = dialog.exec();
            } else {
                QPrintDialog dialog(printer.get());
                dialog.setOptions(QAbstractPrintDialog::PrintToFile);
                result = dialog.exec();
            }
            a.cancelled = result != QDialog::Accepted;
            if (!a.cancelled) {
                std::lock_guard lk(settingsLock);
                if (printer->outputFormat() == QPrinter::NativeFormat)
                    chosenQueue = printer->printerName();
                chosenLayout = printer->pageLayout();
            }
        });
        return a;
    });
}
