#include "prefs/printJob.h"

#include "core/catalog_ids.h"
#include "core/loc.h"
#include "icon/icon.h"
#include "mui/application.h"
#include "mui/calls.h"
#include "mui/group.h"
#include "mui/muimaster.h"
#include "mui/widgets.h"
#include "mui/window.h"
#include "prefs/printStrip.h"
#include "system/system.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr ULONG STATUS_WINDOW_ID = 0x514C5850; // 'QLXP'
constexpr UBYTE FORM_FEED = 0x0C;

// The status application: its window with the gauge and Cancel.
struct StatusApp {
    Object *app = nullptr;
    Object *window = nullptr;
    Object *gauge = nullptr;
    DiskObject *icon = nullptr;
};

StatusApp makeStatusApp()
{
    StatusApp s;
    // Wide enough for the window's title as the title bar shows it (in a heavier font, beside
    // the bar's icon and gadgets) and for the gauge's text.
    static const std::string width = std::string(_(MSG_QUILLAXS_PRINT_PROCESS)) + std::string(16, 'M');
    s.gauge = MUI_NewObject(MUIC_Gauge, MUIA_Frame, MUIV_Frame_Gauge, MUIA_Gauge_Horiz, TRUE,
                            MUIA_FixWidthTxt, width.c_str());
    Object *cancel = muiMakeButton(_(MSG_CANCEL));
    Object *status =
        MUI_NewObject(MUIC_Group, MUIA_Frame, MUIV_Frame_Group, MUIA_FrameTitle, _(MSG_STATUS),
                      MUIA_Background, MUII_SHINE, MUIA_Group_Child, s.gauge, MUIA_Group_Child, cancel);
    Object *root = MUI_NewObject(MUIC_Group, MUIA_Group_Child, status);
    s.window =
        MUI_NewObject(MUIC_Window, MUIA_Window_Title, _(MSG_QUILLAXS_PRINT_PROCESS), MUIA_Window_CloseGadget,
                      FALSE, MUIA_Window_ID, STATUS_WINDOW_ID, MUIA_Window_RootObject, root);
    s.app = MUI_NewObject(MUIC_Application, MUIA_Application_Title, _(MSG_QUILLAXS_PRINT_PROCESS),
                          MUIA_Application_Description, _(MSG_QUILLAXS_PRINT_SUBPROCESS_YOURE_PRINTING),
                          MUIA_Application_Base, "QuillaxPrintProc", MUIA_Application_Author, _(MSG_AUTHOR),
                          MUIA_Application_Window, s.window);
    if (!s.app)
        return {};
    if ((s.icon = GetDiskObject("ENV:Sys/def_printer")) != nullptr)
        set(s.app, MUIA_Application_DiskObject, s.icon);
    muiNotify(cancel, MUIA_Pressed, FALSE, s.app, MUIM_Application_ReturnID, MUIV_Application_ReturnID_Quit);
    return s;
}

void disposeStatusApp(StatusApp &s)
{
    MUI_DisposeObject(s.app);
    if (s.icon)
        FreeDiskObject(s.icon);
    s = {};
}

void takeAll(MsgPort *port)
{
    while (GetMsg(port)) {
    }
}

// The job inside the process, from the open device to the last strip.
class PrintJob
{
  public:
    explicit PrintJob(PrintStartMsg *msg) : msg_(msg) {}

    void run()
    {
        status_ = makeStatusApp();
        if (!status_.app)
            return;
        port_ = CreateMsgPort();
        req_ = port_ ? reinterpret_cast<IODRPReq *>(CreateIORequest(port_, sizeof(IODRPReq))) : nullptr;
        InstallPrinterDevice();
        if (req_ && OpenDevice(PRINTERNAME, 0, req_, 0) == 0) {
            printWithDevice();
            CloseDevice(req_);
        } else if (req_ && !(SetSignal(0, 0) & SIGBREAKF_CTRL_C)) {
            // Told to stop while the printer was looked for: the application is going.
            if (PrinterErrorText(req_).empty())
                requestSupportApp(MSG_QUILLAX_ERROR, MSG_I_CANNOT_OPEN_PRINTER_DEVICE, MSG_OK, status_.app);
            else
                reportPrinterError(PDERR_OUTPUT); // the printer is there but does not answer
        }
        DeleteIORequest(req_);
        DeleteMsgPort(port_);
        disposeStatusApp(status_);
    }

  private:
    // Steps 4 to 11: with the device open.
    void printWithDevice()
    {
        PrinterData *pd = PrinterDeviceData(req_);
        if (!pd)
            return;
        if (system() == System::OS4 && pd->pd_TurboPrintId == TPMATCHWORD)
            extendedDump_ = askTurboPrint();
        else
            extendedDump_ = system() != System::OS4;
        if (system() == System::MOS && !CyberGfxAvailable())
            return;

        local_ = *msg_->psm_RastPort;
        colours_ = &msg_->psm_Colours;
        modeID_ = msg_->psm_ModeID;
        if (modeID_ == INVALID_ID && !(pd->pd_ExtData.ped_PrinterClass & PPCF_NOSTRIP))
            return;

        Preferences &prefs = pd->pd_Preferences;
        if (prefs.PrintDensity > 7)
            prefs.PrintDensity = 7;
        dryRunWindow(prefs);
        geometry_ = printPageGeometry(prefs, pd->pd_ExtData);
        if (geometry_.error)
            req_->io_Error = geometry_.error;

        openFont();
        ULONG widest = 0, height = 0;
        StringPixelWidth(&local_, msg_->psm_Text, &widest, &height);
        printStripGeometry(geometry_, pd->pd_ExtData, msg_->psm_TextMode,
                           local_.Font ? local_.Font->tf_YSize : 0, widest,
                           static_cast<ULONG>(TextLength(&local_, "M", 1)));
        if (geometry_.error && !req_->io_Error)
            req_->io_Error = geometry_.error;

        if (!req_->io_Error && geometry_.maxY != 0 && geometry_.stripWidth != 0) {
            strip_ = ObtainDumpRastPort(&local_, geometry_.stripWidth, geometry_.stripHeight,
                                        extendedDump_ ? TRUE : FALSE);
            if (!strip_) {
                closeFont();
                return;
            }
        }
        UBYTE query[2] = {0, 0};
        if (!req_->io_Error) {
            prepareDump(static_cast<UWORD>((prefs.PrintDensity << 8) | SPECIAL_NOPRINT));
            if (DoIO(req_) == 0) {
                req_->io_Command = PRD_QUERY;
                req_->io_Data = query;
                req_->io_Flags = IOF_QUICK;
                DoIO(req_);
            }
        }
        takeAll(port_);
        if (req_->io_Error || (req_->io_Actual == 1 && (query[0] & 0x03))) {
            reportPrinterError(req_->io_Error);
        } else if (strip_) {
            BYTE error = printText(prefs);
            // The window and its Cancel stay until the printer has the job.
            if (!error && !stopped_)
                error = handOver();
            set(status_.window, MUIA_Window_Open, FALSE);
            if (error && !broken_)
                reportPrinterError(error);
        }
        FreeDumpRastPort(strip_);
        strip_ = nullptr;
        closeFont();
    }

    bool askTurboPrint()
    {
        if (msg_->psm_TurboPrint == 1)
            return true;
        if (msg_->psm_TurboPrint != 3)
            return false;
        MsgPort *own = ProcessPort(FindTask(nullptr));
        msg_->psm_Code = PM_ASK_TURBOPRINT;
        ReplyMsg(&msg_->psm_Message);
        WaitPort(own);
        GetMsg(own);
        return msg_->psm_Code == PM_USE_TURBOPRINT;
    }

    void dryRunWindow(const Preferences &prefs)
    {
        RastPort one = local_;
        BitMap *pixel = AllocBitMap(1, 1, 24, 0, nullptr);
        one.BitMap = pixel;
        req_->io_Command = PRD_DUMPRPORT;
        req_->io_RastPort = &one;
        req_->io_ColorMap = colours_;
        req_->io_Modes = modeID_;
        req_->io_SrcX = req_->io_SrcY = 0;
        req_->io_SrcWidth = req_->io_SrcHeight = 1;
        req_->io_DestCols = req_->io_DestRows = 1;
        req_->io_Special = static_cast<UWORD>((prefs.PrintDensity << 8) | SPECIAL_NOPRINT);
        req_->io_Flags = IOF_QUICK;
        DoIO(req_);
        FreeBitMap(pixel);
    }

    void openFont()
    {
        if (!msg_->psm_Font || !*msg_->psm_Font)
            return;
        const std::string spec = msg_->psm_Font;
        const std::size_t slash = spec.find('/');
        std::string name = spec.substr(0, slash) + ".font";
        // The size is the em in pixels, as the font requester gives it; without one the
        // window's font size is kept.
        TextAttr window{};
        AskFont(&local_, &window);
        UWORD size = window.ta_YSize ? window.ta_YSize : 12;
        if (slash != std::string::npos) {
            const long n = std::strtol(spec.c_str() + slash + 1, nullptr, 10);
            if (n > 0 && n < 1000)
                size = static_cast<UWORD>(n);
        }
        TextAttr attr{name.c_str(), size, 0, 0};
        if ((font_ = OpenDiskFont(&attr)) != nullptr)
            SetRPAttrs(&local_, RPTAG_Font, font_);
    }

    void closeFont()
    {
        CloseFont(font_);
        font_ = nullptr;
    }

    // The request for the strip as it is printed; special as given.
    void prepareDump(UWORD special)
    {
        if (extendedDump_) {
            req_->io_Command = PRD_TPEXTDUMPRPORT;
            req_->io_RastPort = GetTPsDumpRP(strip_);
            req_->io_Modes = toIPTR(GetTPExtension(strip_));
        } else {
            req_->io_Command = PRD_DUMPRPORT;
            req_->io_RastPort = strip_;
            req_->io_Modes = modeID_;
        }
        req_->io_ColorMap = colours_;
        req_->io_SrcX = req_->io_SrcY = 0;
        req_->io_SrcWidth = static_cast<UWORD>(geometry_.stripWidth);
        req_->io_SrcHeight = static_cast<UWORD>(geometry_.stripHeight);
        req_->io_DestCols = static_cast<LONG>(geometry_.maxX);
        req_->io_DestRows = geometry_.destRows;
        req_->io_Special = special;
        req_->io_Flags = IOF_QUICK;
    }

    void reportPrinterError(BYTE error)
    {
        LONG text = MSG_YOUR_PRINTER_RETURNED_AN_ERROR;
        if (error == PDERR_NOTGRAPHICS)
            text = MSG_YOUR_PRINTER_DRIVER_IS_NOT;
        else if (error == PDERR_BADDIMENSION)
            text = MSG_YOUR_PRINTER_DRIVER_IS_NOT_SET;
        else if (error == PDERR_DIMENSIONOVFLOW)
            text = MSG_YOU_HAVE_BADLY_DEFINED_THE;
        // What the system or the queue said comes after the advice.
        const std::string cause = PrinterErrorText(req_);
        if (text != MSG_YOUR_PRINTER_RETURNED_AN_ERROR || cause.empty()) {
            requestSupportApp(MSG_QUILLAX_ERROR, text, MSG_OK, status_.app);
            return;
        }
        const std::string said = std::string(_(text)) + "\n\n" + cause;
        requestSupportTextApp(MSG_QUILLAX_ERROR, said.c_str(), MSG_OK, status_.app);
    }

    // Serves the status window once, then waits for the printer's port, a break or the window.
    // True when the job is to stop: Cancel pressed or a break (the application going).
    bool serveStatus(ULONG portSignal)
    {
        ULONG sigs = 0, received = 0;
        if (DoMethod(status_.app, MUIM_Application_NewInput, &sigs) == MUIV_Application_ReturnID_Quit)
            stopped_ = true;
        if (!stopped_ && sigs != ~0U)
            received = Wait(sigs | portSignal | SIGBREAKF_CTRL_C);
        if (received & SIGBREAKF_CTRL_C)
            stopped_ = broken_ = true;
        return stopped_;
    }

    // The pages go to the printer now; Cancel and a break still give the job up.
    BYTE handOver()
    {
        req_->io_Command = CMD_UPDATE;
        req_->io_Flags = 0;
        SendIO(req_);
        const ULONG portSignal = PortSignalMask(port_);
        while (!CheckIO(req_)) {
            if (serveStatus(portSignal)) {
                AbortIO(req_);
                finishStrip();
                return 0;
            }
        }
        return finishStrip() ? 0 : req_->io_Error;
    }

    // The printer's error, 0 when the page was ejected.
    BYTE formFeed()
    {
        IODRPReq saved = *req_;
        UBYTE ff = FORM_FEED;
        req_->io_Command = CMD_WRITE;
        req_->io_Data = &ff;
        req_->io_Length = 1;
        req_->io_Flags = IOF_QUICK;
        DoIO(req_);
        const BYTE error = req_->io_Error;
        *req_ = saved;
        return error;
    }

    // Waits for the strip sent last and takes its reply; false when the printer failed it.
    bool finishStrip()
    {
        WaitIO(req_);
        takeAll(port_);
        SetSignal(0, PortSignalMask(port_));
        return req_->io_Error == 0;
    }

    // The gauge lives on the GUI thread: it is told only when its percentage changes, not for
    // each of thousands of strips.
    void showProgress(ULONG done, ULONG total)
    {
        const LONG percent = static_cast<LONG>(static_cast<double>(done) / total * 100);
        if (percent == shownPercent_)
            return;
        shownPercent_ = percent;
        std::snprintf(progressText_.data(), progressText_.size(), "%s %ld %%%%\n", _(MSG_COMPLETED_TO),
                      static_cast<long>(percent));
        SetAttrs(status_.gauge, MUIA_Gauge_InfoText, progressText_.data(), MUIA_Gauge_Current, done);
    }

    // Every line on strips, a page eject where the next strip would not fit. Returns
    // the printer's error that stopped it, 0 when done or cancelled.
    BYTE printText(const Preferences &prefs)
    {
        const char *text = msg_->psm_Text;
        const auto total = static_cast<ULONG>(std::strlen(text));
        progressText_.assign(std::strlen(_(MSG_COMPLETED_TO)) + 20, '\0');
        SetAttrs(status_.gauge, MUIA_Gauge_Max, total, MUIA_Gauge_InfoText, _(MSG_PRINTOUT_STARTED),
                 MUIA_Gauge_Current, 0);
        set(status_.window, MUIA_Window_Open, TRUE);

        UWORD special = static_cast<UWORD>((prefs.PrintDensity << 8) | SPECIAL_TRUSTME | SPECIAL_NOFORMFEED);
        if (prefs.PrintFlags & CENTER_IMAGE)
            special |= SPECIAL_CENTER;
        prepareDump(special);
        const LONG mWidth = TextLength(strip_, "M", 1);
        const LONG baseline = strip_->Font ? strip_->Font->tf_Baseline : 0;
        const ULONG black = static_cast<ULONG>(std::max<LONG>(0, FindColor(colours_, 0, 0, 0, -1)));
        const ULONG white = static_cast<ULONG>(
            std::max<LONG>(0, FindColor(colours_, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, -1)));
        SetBPen(strip_, white);
        SetDrMd(strip_, JAM2);

        const ULONG portSignal = PortSignalMask(port_);
        ULONG pos = 0, y = 0;
        PrintLine line;
        bool sent = false;
        BYTE error = 0;
        while (pos < total) {
            if (sent) {
                sent = false;
                if (!finishStrip()) {
                    error = req_->io_Error;
                    break;
                }
            }
            SetAPen(strip_, white);
            RectFill(strip_, 0, 0, static_cast<LONG>(geometry_.stripWidth) - 1,
                     static_cast<LONG>(geometry_.stripHeight) - 1);
            SetAPen(strip_, black);
            Move(strip_, mWidth, baseline);
            if (y + geometry_.destRows > geometry_.maxY) {
                if ((error = formFeed()) != 0)
                    break;
                y = 0;
            }
            const ULONG next = printStripOfText(strip_, text, total, pos, geometry_.stripWidth, line);
            SyncBitMaps(strip_);
            prepareDump(special);
            SendIO(req_);
            sent = true;
            pos = next;
            y += static_cast<ULONG>(geometry_.destRows);
            showProgress(pos, total);

            if (serveStatus(portSignal)) {
                AbortIO(req_);
                finishStrip(); // aborted or not, the user stopped it: no error to tell
                sent = false;
                break;
            }
            // A strip done (the port's signal) is taken at the top of the next turn.
        }
        if (sent && !finishStrip())
            error = req_->io_Error;
        if (error)
            return error;
        if (y + geometry_.destRows < geometry_.maxY)
            return formFeed();
        return 0;
    }

    PrintStartMsg *msg_;
    StatusApp status_;
    MsgPort *port_ = nullptr;
    IODRPReq *req_ = nullptr;
    RastPort local_;
    RastPort *strip_ = nullptr;
    TextFont *font_ = nullptr;
    ColorMap *colours_ = nullptr;
    ULONG modeID_ = 0;
    bool extendedDump_ = true;
    bool stopped_ = false; // Cancel or a break
    bool broken_ = false;  // a break: the application is going, nobody to tell
    PrintGeometry geometry_;
    std::string progressText_;
    LONG shownPercent_ = -1;
};

} // namespace

PrintGeometry printPageGeometry(Preferences &prefs, const PrinterExtendedData &ped)
{
    PrintGeometry g;
    const ULONG lineWidth = PrinterLineDots(prefs, ped.ped_XDotsInch);
    const ULONG pageHeight = PrinterPageDots(prefs, ped.ped_YDotsInch);
    ULONG widthLimit = lineWidth, heightLimit = pageHeight;
    if (prefs.PrintFlags & (BOUNDED_DIMENSIONS | ABSOLUTE_DIMENSIONS)) {
        widthLimit = static_cast<ULONG>(prefs.PrintMaxWidth) * ped.ped_XDotsInch / 10;
        heightLimit = static_cast<ULONG>(prefs.PrintMaxHeight) * ped.ped_YDotsInch / 10;
        prefs.PrintFlags &= 0xFF0F;
    } else if (prefs.PrintFlags & PIXEL_DIMENSIONS) {
        widthLimit = prefs.PrintMaxWidth;
        heightLimit = prefs.PrintMaxHeight;
        prefs.PrintFlags &= 0xFF0F;
    } else if (prefs.PrintFlags & MULTIPLY_DIMENSIONS) {
        g.error = PDERR_DIMENSIONOVFLOW;
    }
    g.maxX = lineWidth != 0 && lineWidth < widthLimit ? lineWidth : widthLimit;
    g.maxY = pageHeight != 0 && pageHeight < heightLimit ? pageHeight : heightLimit;
    return g;
}

void printStripGeometry(PrintGeometry &g, const PrinterExtendedData &ped, LONG textMode, ULONG fontHeight,
                        ULONG widestLine, ULONG marginM)
{
    g.stripHeight = fontHeight + 2;
    // Adapted to the paper: the widest line with an M of margin on either side. The lines
    // start one M in, so a strip only one M wider than the line would lose its last character.
    // The text shrinks no further than lines of PRINT_LEAST_LINE_POINTS: a longer line goes on
    // over more strips, as a wrapped one does.
    if (textMode == PRINT_TEXT_ADAPTED) {
        g.stripWidth = widestLine ? widestLine + marginM : 0;
        const double leastRows = static_cast<double>(ped.ped_YDotsInch) * PRINT_LEAST_LINE_POINTS / 72;
        if (leastRows > 0) {
            const auto legible = static_cast<ULONG>(static_cast<double>(g.maxX) * g.stripHeight / leastRows);
            g.stripWidth = std::min({g.stripWidth, legible, PRINT_WIDEST_STRIP});
        }
    } else
        // The paper's width at 96 pixels an inch, to the pixel: a font's em prints as large as
        // it was chosen (whole inches only would print it up to a seventh larger).
        g.stripWidth =
            ped.ped_XDotsInch && g.maxX >= ped.ped_XDotsInch
                ? static_cast<ULONG>(static_cast<unsigned long long>(g.maxX) * 96 / ped.ped_XDotsInch)
                : 0;
    // A paper narrower than an inch (or none) gives no strip to scale: the settings are wrong.
    if (g.stripWidth == 0 || g.maxX == 0) {
        g.destRows = 0;
        if (!g.error)
            g.error = PDERR_DIMENSIONOVFLOW;
        return;
    }
    g.destRows = static_cast<LONG>(static_cast<float>(g.maxX) / static_cast<float>(g.stripWidth) *
                                   static_cast<float>(g.stripHeight));
}

LONG subPrintProcess()
{
    MsgPort *own = ProcessPort(FindTask(nullptr));
    WaitPort(own);
    auto *msg = reinterpret_cast<PrintStartMsg *>(GetMsg(own));
    if (!msg->psm_Text || !*msg->psm_Text) {
        msg->psm_Code = PM_EMPTY_TEXT;
    } else {
        PrintJob job(msg);
        job.run();
        msg->psm_Code = PM_DONE;
    }
    // Replied inside Forbid: the process is over by the time the reply is taken.
    Forbid();
    ReplyMsg(&msg->psm_Message);
    return 0;
}
