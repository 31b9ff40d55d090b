// printer.device: one worker thread per open request draws the dumps on a QPrinter page.
#include "devices/printer.h"

#include "exec/exec.h"
#include "graphics/offscreen_p.h"
#include "intuition/responder.h"

#include <QGlyphRun>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRawFont>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

extern char **environ;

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
// What the setup dialog chose for the rest of the run: a target as QUILLAX_PRINTER names one.
std::string chosenTarget;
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

std::mutex countsLock;
PrinterWorkCounts workCounts;
ULONG conversionsAtReset = 0, layoutsAtReset = 0;

void countWork(ULONG PrinterWorkCounts::*kind)
{
    std::lock_guard lk(countsLock);
    ++(workCounts.*kind);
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
    std::string t = target ? target : "";
    {
        std::lock_guard lk(settingsLock);
        if (!chosenTarget.empty())
            t = chosenTarget;
    }
    if (t.rfind("pdf:", 0) == 0 && t.size() > 4) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(QString::fromLocal8Bit(t.c_str() + 4));
    } else {
        QString queue;
        if (t.rfind("queue:", 0) == 0)
            queue = QString::fromLocal8Bit(t.c_str() + 6);
        else if (!t.empty())
            return nullptr;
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

// How long a wait on the printer's side sleeps before it looks whether it was given up.
constexpr int pollMs = 50;

std::string systemError(const std::string &what, int error)
{
    return what + ": " + std::strerror(error);
}

// Where a finished job goes: a file (a FIFO or a device too) or a print queue.
struct Target {
    std::string file, queue;
};

// The drawn pages wait in a spool file until the job is handed over. Beside a plain file
// target, so that handing it over is a rename; anywhere else in the temporary directory.
std::string makeSpoolFile(const std::string &target, bool *besideTarget)
{
    *besideTarget = false;
    std::string pattern;
    struct stat st;
    if (!target.empty() && (::stat(target.c_str(), &st) != 0 ? errno == ENOENT : S_ISREG(st.st_mode))) {
        const std::filesystem::path t(target);
        pattern = (t.parent_path().empty() ? std::filesystem::path(".") : t.parent_path()) /
                  ("." + t.filename().string() + ".XXXXXX");
        *besideTarget = true;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (pattern.empty()) {
            const char *tmp = std::getenv("TMPDIR");
            pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quillax-print-XXXXXX";
            *besideTarget = false;
        }
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        const int fd = ::mkstemp(name.data());
        if (fd >= 0) {
            ::close(fd);
            return name.data();
        }
        pattern.clear();
    }
    return {};
}

class Job
{
  public:
    explicit Job(std::unique_ptr<QPrinter> p) : printer_(std::move(p))
    {
        spoolInstead();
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
        abort_ = true; // a hand-over under way gives up
        {
            std::lock_guard lk(m_);
            ending_ = true;
            cv_.notify_all();
        }
        worker_.join();
        if (!spool_.empty())
            ::unlink(spool_.c_str()); // never handed over: the job is dropped
    }

    // Why the last request failed, as the system or the print queue said it.
    std::string errorText()
    {
        std::lock_guard lk(m_);
        return errorText_;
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
            if (it == queue_.end()) {
                // A hand-over under way gives up at its next look and completes as aborted.
                if (req != current_ || req->io_Command != CMD_UPDATE)
                    return false;
                abort_ = true;
                return true;
            }
            queue_.erase(it);
        }
        req->io_Error = IOERR_ABORTED;
        CompleteIO(req);
        return true;
    }

  private:
    void run()
    {
        // A FIFO whose reader went away answers EPIPE here instead of ending the program.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        std::unique_lock lk(m_);
        for (;;) {
            cv_.wait(lk, [&] { return ending_ || !queue_.empty(); });
            if (queue_.empty() && ending_) {
                if (painter_.isActive())
                    painter_.end();
                return;
            }
            IORequest *req = queue_.front();
            queue_.pop_front();
            current_ = req;
            lk.unlock();
            perform(req);
            lk.lock();
            current_ = nullptr;
            lk.unlock();
            CompleteIO(req); // unlocked: the reply may wake a task that calls straight back in
            // The dump's drawing was taken before the reply: the task draws its next strip
            // while this one goes onto the page.
            putOnPage();
            lk.lock();
        }
    }

    // The output goes into a spool file first; where it was to go is where it goes when the
    // job is handed over (CMD_UPDATE). A job closed before that prints nothing.
    void spoolInstead()
    {
        if (printer_->outputFormat() == QPrinter::PdfFormat)
            target_.file = printer_->outputFileName().toLocal8Bit().toStdString();
        else
            target_.queue = printer_->printerName().toLocal8Bit().toStdString();
        const QPageLayout layout = printer_->pageLayout();
        const int resolution = printer_->resolution();
        spool_ = makeSpoolFile(target_.file, &spoolBeside_);
        printer_->setOutputFormat(QPrinter::PdfFormat);
        printer_->setOutputFileName(QString::fromLocal8Bit(spool_.c_str()));
        printer_->setPageLayout(layout);
        printer_->setResolution(resolution);
    }

    void setErrorText(const std::string &text)
    {
        std::lock_guard lk(m_);
        errorText_ = text;
    }

    // Hands the pages drawn to where the job goes. Every wait is short and looks whether the
    // job was given up (AbortIO or close), so a stalled queue or a FIFO without a reader
    // never holds the job.
    BYTE handOver()
    {
        if (spool_.empty()) {
            setErrorText("no room for the spool file");
            return PDERR_OUTPUT;
        }
        if (failed_)
            return PDERR_OUTPUT;
        if (page_ == 0)
            return 0; // nothing drawn, nothing to print
        if (painter_.isActive() && !painter_.end()) {
            setErrorText("the pages could not be written");
            return PDERR_OUTPUT;
        }
        const BYTE error = target_.queue.empty() ? handToFile() : handToQueue();
        if (error == 0 || error == IOERR_ABORTED) {
            if (!spoolBeside_ || error)
                ::unlink(spool_.c_str());
            spool_.clear();
        }
        return error;
    }

    BYTE handToFile()
    {
        const std::string &target = target_.file;
        if (spoolBeside_) {
            const int fd = ::open(spool_.c_str(), O_RDONLY | O_CLOEXEC);
            const bool synced = fd >= 0 && ::fsync(fd) == 0;
            const int syncError = errno;
            if (fd >= 0) {
                struct stat st;
                mode_t mode = 0666 & ~currentUmask();
                if (::stat(target.c_str(), &st) == 0)
                    mode = st.st_mode & 07777;
                ::fchmod(fd, mode);
                ::close(fd);
            }
            if (!synced || ::rename(spool_.c_str(), target.c_str()) != 0) {
                setErrorText(systemError(target, synced ? errno : syncError));
                ::unlink(spool_.c_str());
                spool_.clear();
                return PDERR_OUTPUT;
            }
            return 0;
        }
        int out = -1;
        while ((out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666)) <
               0) {
            // A FIFO without a reader yet: wait for one.
            if (errno != ENXIO && errno != EINTR) {
                setErrorText(systemError(target, errno));
                return PDERR_OUTPUT;
            }
            if (abort_)
                return IOERR_ABORTED;
            ::poll(nullptr, 0, pollMs);
        }
        const BYTE error = copySpoolTo(out, target);
        if (::close(out) != 0 && error == 0) {
            setErrorText(systemError(target, errno));
            return PDERR_OUTPUT;
        }
        return error;
    }

    BYTE copySpoolTo(int out, const std::string &target)
    {
        const int in = ::open(spool_.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) {
            setErrorText(systemError(spool_, errno));
            return PDERR_OUTPUT;
        }
        std::vector<char> buffer(64 * 1024);
        BYTE error = 0;
        ssize_t n = 0;
        while (error == 0 && (n = ::read(in, buffer.data(), buffer.size())) > 0) {
            for (ssize_t done = 0; done < n;) {
                const ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
                if (w > 0) {
                    done += w;
                    continue;
                }
                if (w < 0 && (errno == EAGAIN || errno == EINTR)) {
                    if (abort_) {
                        error = IOERR_ABORTED;
                        break;
                    }
                    pollfd p{out, POLLOUT, 0};
                    ::poll(&p, 1, pollMs);
                    continue;
                }
                setErrorText(systemError(target, w < 0 ? errno : ENOSPC));
                error = PDERR_OUTPUT;
                break;
            }
        }
        if (n < 0 && error == 0) {
            setErrorText(systemError(spool_, errno));
            error = PDERR_OUTPUT;
        }
        ::close(in);
        return error;
    }

    // The queue takes the spool file through the system's print command, which says why
    // when the queue refuses it.
    BYTE handToQueue()
    {
        int errPipe[2];
        if (::pipe2(errPipe, O_CLOEXEC) != 0) {
            setErrorText(systemError("lp", errno));
            return PDERR_OUTPUT;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
        std::string queue = target_.queue, title = "Quillax", spool = spool_;
        std::string lp = "lp", d = "-d", t = "-t";
        char *argv[] = {lp.data(), d.data(), queue.data(), t.data(), title.data(), spool.data(), nullptr};
        pid_t pid = -1;
        const int spawned = posix_spawnp(&pid, "lp", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(errPipe[1]);
        if (spawned != 0) {
            ::close(errPipe[0]);
            setErrorText(systemError("lp", spawned));
            return PDERR_OUTPUT;
        }
        std::string said;
        int status = 0, errFd = errPipe[0];
        for (;;) {
            pollfd p{errFd, POLLIN, 0};
            ::poll(&p, 1, pollMs);
            if (errFd >= 0 && (p.revents & (POLLIN | POLLHUP))) {
                char chunk[512];
                const ssize_t n = ::read(errFd, chunk, sizeof chunk);
                if (n > 0 && said.size() < 4096)
                    said.append(chunk, static_cast<size_t>(n));
                else if (n <= 0) {
                    ::close(errFd);
                    errFd = -1;
                }
            }
            if (::waitpid(pid, &status, WNOHANG) == pid)
                break;
            if (abort_) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                if (errFd >= 0)
                    ::close(errFd);
                return IOERR_ABORTED;
            }
        }
        if (errFd >= 0)
            ::close(errFd);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            return 0;
        setErrorText(queueAnswer(said, status));
        return PDERR_OUTPUT;
    }

    // The print command's last words without its name, or how it ended.
    static std::string queueAnswer(std::string said, int status)
    {
        while (!said.empty() && (said.back() == '\n' || said.back() == ' '))
            said.pop_back();
        said.erase(0, said.rfind('\n') == std::string::npos ? 0 : said.rfind('\n') + 1);
        if (said.rfind("lp: ", 0) == 0)
            said.erase(0, 4);
        if (!said.empty())
            return said;
        return WIFEXITED(status) ? "lp ended with status " + std::to_string(WEXITSTATUS(status))
                                 : "lp was ended by signal " + std::to_string(WTERMSIG(status));
    }

    static mode_t currentUmask()
    {
        const mode_t mask = ::umask(022);
        ::umask(mask);
        return mask;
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
            painter_.setPen(op.colour);
            drawText(op);
            if (!inside)
                painter_.setClipping(false);
        }
        painter_.restore();
    }

    // A font's glyphs as the page takes them, made once for the job.
    const QRawFont &rawFontOf(const QFont &font)
    {
        for (const auto &[f, raw] : rawFonts_)
            if (f == font)
                return raw;
        countWork(&PrinterWorkCounts::fontsPrepared);
        return rawFonts_.emplace_back(font, QRawFont::fromFont(font)).second;
    }

    // The characters go one glyph each, at the advances the strip measured: the font's glyphs
    // straight from its character map, without laying the text out again. A character the font
    // lacks is left to the toolkit's text layout, which finds it in another font.
    void drawText(const BitMapDrawOp &op)
    {
        const QRawFont &raw = rawFontOf(op.font);
        QList<quint32> glyphs = raw.isValid() ? raw.glyphIndexesForString(op.text) : QList<quint32>();
        const bool complete =
            glyphs.size() == op.text.size() && std::find(glyphs.cbegin(), glyphs.cend(), 0u) == glyphs.cend();
        if (!complete) {
            countWork(&PrinterWorkCounts::textsLaidOut);
            painter_.setFont(op.font);
            painter_.drawText(op.baseline, op.text);
            return;
        }
        const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics);
        QList<QPointF> positions(glyphs.size());
        QPointF at(op.baseline);
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            positions[i] = at;
            at += advances[i];
        }
        QGlyphRun run;
        run.setRawFont(raw);
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        painter_.drawGlyphRun(QPointF(), run);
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
        case CMD_UPDATE:
            req->io_Error = handOver();
            break;
        case CMD_RESET:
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
    std::vector<std::pair<QFont, QRawFont>> rawFonts_;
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
    Target target_;
    std::string spool_;
    bool spoolBeside_ = false;
    std::atomic<bool> abort_{false};
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<IORequest *> queue_;
    IORequest *current_ = nullptr;
    std::string errorText_;
    bool ending_ = false;
    std::thread worker_;
};

// Why the calling task's last open failed, when something was said.
thread_local std::string openErrorText;

// How long an open waits for the print scheduler to say what its queues are.
constexpr auto lookupLimit = std::chrono::seconds(5);

// A job made on a thread of its own: finding the queue and its page asks the print scheduler,
// which may never answer (stopped, or hung). A lookup given up goes on alone; whatever it makes
// then is dropped at once.
struct Lookup {
    std::mutex m;
    std::condition_variable cv;
    bool done = false, givenUp = false;
    std::unique_ptr<Job> job;
};

// The job, or nullptr when there is no printer, the scheduler did not answer in time (`why`
// says so) or the opening task was told to stop (a break).
std::unique_ptr<Job> lookUpJob(std::string *why)
{
    auto lookup = std::make_shared<Lookup>();
    try {
        std::thread([lookup] {
            std::unique_ptr<QPrinter> printer = makePrinter();
            auto job = printer ? std::make_unique<Job>(std::move(printer)) : nullptr;
            std::lock_guard lk(lookup->m);
            if (lookup->givenUp)
                return; // nobody waits for it: the job goes unsent
            lookup->job = std::move(job);
            lookup->done = true;
            lookup->cv.notify_all();
        }).detach(); // it may never return: nothing may wait for it
    } catch (const std::system_error &e) {
        *why = systemError("printer", e.code().value());
        return nullptr;
    }
    const auto until = std::chrono::steady_clock::now() + lookupLimit;
    std::unique_lock lk(lookup->m);
    while (!lookup->done) {
        const bool broken = (SetSignal(0, 0) & SIGBREAKF_CTRL_C) != 0;
        if (broken || std::chrono::steady_clock::now() >= until) {
            lookup->givenUp = true;
            if (!broken)
                *why = "the print scheduler does not answer";
            return nullptr;
        }
        lookup->cv.wait_for(lk, std::chrono::milliseconds(pollMs));
    }
    return std::move(lookup->job);
}

class PrinterDevice final : public DeviceDriver
{
  public:
    BYTE open(IORequest *req, ULONG unit, ULONG) override
    {
        openErrorText.clear();
        if (unit != 0)
            return IOERR_OPENFAIL;
        if (req->io_Message.mn_Length != 0 && req->io_Message.mn_Length < sizeof(IODRPReq))
            return IOERR_BADLENGTH;
        auto job = lookUpJob(&openErrorText);
        if (!job)
            return IOERR_OPENFAIL;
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

std::string PrinterErrorText(IORequest *req)
{
    Job *job = req ? device()->find(req) : nullptr;
    return job ? job->errorText() : openErrorText;
}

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

PrinterWorkCounts PrinterWorkCount()
{
    std::lock_guard lk(countsLock);
    PrinterWorkCounts c = workCounts;
    c.pixelConversions = graphicsImageConversions() - conversionsAtReset;
    c.bitmapTextsLaidOut = graphicsTextLayouts() - layoutsAtReset;
    return c;
}

void PrinterResetWorkCount()
{
    std::lock_guard lk(countsLock);
    workCounts = {};
    conversionsAtReset = graphicsImageConversions();
    layoutsAtReset = graphicsTextLayouts();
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
    const ResponderAnswer chosen = askResponder(q, [pageSetup] {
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
            if (a.cancelled)
                return;
            // The printer dialog answers where to print: a file or a queue.
            if (!pageSetup && printer->outputFormat() == QPrinter::PdfFormat &&
                !printer->outputFileName().isEmpty())
                a.paths = {"pdf:" + printer->outputFileName().toLocal8Bit().toStdString()};
            else if (!pageSetup && printer->outputFormat() == QPrinter::NativeFormat)
                a.paths = {"queue:" + printer->printerName().toLocal8Bit().toStdString()};
            std::lock_guard lk(settingsLock);
            chosenLayout = printer->pageLayout();
        });
        return a;
    });
    if (!chosen.cancelled && !chosen.paths.empty() && !chosen.paths.front().empty()) {
        std::lock_guard lk(settingsLock);
        chosenTarget = chosen.paths.front();
    }
}

void PrinterForgetChoice()
{
    std::lock_guard lk(settingsLock);
    chosenTarget.clear();
    chosenLayout.reset();
}
