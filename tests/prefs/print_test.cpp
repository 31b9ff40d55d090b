// Printing in process: the strip raster and its text routines, the page geometry against what
// printer.device was asked, the print job's errors, and the print options window and the job
// inside a real application.
#include "core/app.h"
#include "core/quillax.h"
#include "devices/printer.h"
#include "exec/exec.h"
#include "graphics/rastport.h"
#include "intuition/responder.h"
#include "mui/application.h"
#include "mui/area.h"
#include "mui/calls.h"
#include "mui/gadgets.h"
#include "mui/group.h"
#include "mui/window.h"
#include "prefs/printJob.h"
#include "prefs/printStrip.h"
#include "prefs/printWin.h"
#include "prefs/printWin_p.h"
#include "prefs/winPrefs.h"
#include "support/objecttree.h"
#include "support/pdfpages.h"
#include "support/program_main.h"
#include "system/system.h"
#include "workspace/mgroup.h"
#include "workspace/win.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{

class Answers : public Responder
{
  public:
    ResponderAnswer respond(const ResponderQuestion &q, const ShowDialog &) override
    {
        asked.push_back(q);
        if (q.kind == "font") {
            if (fonts.empty())
                return {0, {}, true};
            ResponderAnswer a{0, {fonts.front()}, false};
            fonts.pop_front();
            return a;
        }
        if (q.kind == "printer")
            return {0, printerChoice.empty() ? std::vector<std::string>{} : std::vector{printerChoice},
                    false};
        return {button >= 0 ? button : q.defaultButton, {}, false};
    }
    LONG button = -1; // the answer to requesters; -1: their default
    std::vector<std::string> texts() const
    {
        std::vector<std::string> t;
        for (const auto &q : asked)
            if (q.kind == "requester")
                t.push_back(q.text);
        return t;
    }
    std::vector<ResponderQuestion> asked;
    std::deque<std::string> fonts;
    std::string printerChoice; // where the printer dialog says to print; empty: unchanged
};

// A font of the system with an em of `size` pixels.
TextFont *fontOfSize(const char *family, UWORD size)
{
    TextAttr attr{family, size, 0, 0};
    TextFont *f = OpenDiskFont(&attr);
    EXPECT_NE(f, nullptr) << family;
    return f;
}

constexpr const char *Mono = "DejaVu Sans Mono.font";

const PdfTools pdfTools{QX_PDFTOTEXT, QX_PDFTOPPM, QX_PDFIMAGES};

std::vector<std::string> wordsOf(const std::string &text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// The pixels of a bitmap's rows [top, bottom) that are not white.
long inkOf(const BitMap *bm, LONG top, LONG bottom)
{
    long ink = 0;
    const auto w = static_cast<LONG>(GetBitMapAttr(bm, BMA_WIDTH));
    for (LONG y = top; y < bottom; ++y)
        for (LONG x = 0; x < w; ++x)
            ink += ReadRGBPixel(bm, x, y) != 0xFFFFFF;
    return ink;
}

std::string lines(int count, const char *pattern = "Line %03d of the document.")
{
    std::string text;
    char buf[128];
    for (int i = 1; i <= count; ++i) {
        std::snprintf(buf, sizeof buf, pattern, i);
        text += buf;
        text += '\n';
    }
    return text;
}

// Wakes the main task now and then, so that a loop that waits for a condition can look again.
class Ticker
{
  public:
    Ticker()
        : task_(FindTask(nullptr)), thread_([this] {
              while (!stop_) {
                  std::this_thread::sleep_for(20ms);
                  Signal(task_, SIGBREAKF_CTRL_F);
              }
          })
    {
    }
    ~Ticker()
    {
        stop_ = true;
        thread_.join();
        SetSignal(0, SIGBREAKF_CTRL_F);
    }

  private:
    Task *task_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class PrintTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(openStuff(), 0); }
    static void TearDownTestSuite() { closeStuff(); }

    void SetUp() override
    {
        answers = std::make_shared<Answers>();
        setResponder(answers);
        pdf = testSandbox().root() / "out.pdf";
        fs::remove(pdf);
        setenv("QUILLAX_PRINTER", ("pdf:" + pdf.string()).c_str(), 1);
        PrinterTraceEnable(true);
        PrinterClearTrace();
        PrinterUseSettings(std::nullopt);
        PrinterFailAt(0, 0);
        PrinterForgetChoice();
        fontsBefore = OpenFontCount();
    }
    void TearDown() override
    {
        if (app)
            MUI_DisposeObject(app);
        app = nullptr;
        PrinterUseSettings(std::nullopt);
        PrinterFailAt(0, 0);
        PrinterForgetChoice();
        PrinterTraceEnable(false);
        PrinterClearTrace();
        setResponder(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(RunningProcessCount(), 0u) << "no job outlives its application";
    }

    // Runs the print process on a text as the application would start it; returns its last code.
    // A TurboPrint question is answered with `turboAnswer` and counted.
    LONG runJob(const std::string &text, LONG mode = PRINT_WRAP_LINES, const char *font = nullptr,
                UWORD fontSize = 8, LONG turboPrint = 0, LONG turboAnswer = PM_NO_TURBOPRINT)
    {
        MsgPort *reply = CreateMsgPort();
        PrintStartMsg msg;
        std::string copy = text;
        std::string fontSpec = font ? font : "";
        msg.psm_Text = copy.data();
        msg.psm_WindowFont = fontOfSize(Mono, fontSize);
        EXPECT_NE(msg.psm_WindowFont, nullptr);
        msg.psm_RastPortCopy.Font = msg.psm_WindowFont;
        msg.psm_RastPort = &msg.psm_RastPortCopy;
        msg.psm_Colours = *screenViewPort()->ColorMap;
        msg.psm_TextMode = mode;
        msg.psm_Font = font ? fontSpec.data() : nullptr;
        msg.psm_Message.mn_ReplyPort = reply;
        msg.psm_TurboPrint = turboPrint;
        Process *p = CreateNewProcTags(NP_Entry, subPrintProcess, NP_Name, PrintProcessName);
        EXPECT_NE(p, nullptr);
        PutMsg(ProcessPort(p), &msg.psm_Message);
        questions = 0;
        for (;;) {
            WaitPort(reply);
            GetMsg(reply);
            if (msg.psm_Code != PM_ASK_TURBOPRINT)
                break;
            ++questions;
            msg.psm_Code = turboAnswer;
            PutMsg(ProcessPort(p), &msg.psm_Message);
        }
        WaitProcess(p);
        DeleteMsgPort(reply);
        CloseFont(msg.psm_WindowFont);
        return msg.psm_Code;
    }

    static std::vector<PrinterTraceEntry> printed()
    {
        std::vector<PrinterTraceEntry> out;
        for (const PrinterTraceEntry &e : PrinterTrace())
            if (!(e.special & SPECIAL_NOPRINT) && e.command != PRD_QUERY && e.command != CMD_UPDATE)
                out.push_back(e);
        return out;
    }

    static PrinterSettings settings(UWORD dpi, UWORD left, UWORD right, UWORD paperLength, UWORD flags = 0)
    {
        PrinterSettings s;
        s.dotsPerInch = dpi;
        s.prefs.PrintLeftMargin = left;
        s.prefs.PrintRightMargin = right;
        s.prefs.PaperLength = paperLength;
        s.prefs.PrintFlags = flags;
        return s;
    }

    void startApp()
    {
        app = NewObject(appClass->mcc_Class, nullptr, MUIA_App_LocalMCC, FALSE);
        ASSERT_NE(app, nullptr);
        printWin = windowOfClass(app, printWinClass->mcc_Class);
        win = windowOfClass(app, winClass->mcc_Class);
        ASSERT_NE(printWin, nullptr);
        ASSERT_NE(win, nullptr);
    }

    void openDocument(const std::string &text)
    {
        const fs::path file = testSandbox().root() / "doc.txt";
        std::ofstream(file, std::ios::binary) << text;
        std::string path = file.string();
        STRPTR files[] = {path.data(), nullptr};
        DoMethod(win, MUIM_Win_OpenFiles, files, FALSE);
    }

    // Runs the application's input loop until the condition holds (false after the time).
    bool runUntil(const std::function<bool()> &done, std::chrono::seconds limit = 20s)
    {
        Ticker ticker;
        const auto until = std::chrono::steady_clock::now() + limit;
        ULONG sigs = 0;
        while (!done()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            DoMethod(app, MUIM_Application_NewInput, &sigs);
            if (done())
                break;
            Wait(sigs | SIGBREAKF_CTRL_F);
        }
        return true;
    }

    std::shared_ptr<Answers> answers;
    int questions = 0;
    fs::path pdf;
    ULONG fontsBefore = 0;
    Object *app = nullptr, *win = nullptr, *printWin = nullptr;
};

// ---- the strip raster ----

TEST_F(PrintTest, StripsArePaddedToSixteenPixelsAndTheirCopyHasThreeBytesAPixel)
{
    RastPort source;
    source.Font = fontOfSize(Mono, 12);
    for (ULONG width : {100U, 112U, 1U}) {
        SCOPED_TRACE(width);
        RastPort *strip = ObtainDumpRastPort(&source, width, 14, TRUE);
        ASSERT_NE(strip, nullptr);
        const ULONG padded = paddedStripWidth(width);
        EXPECT_EQ(padded % 16, 0u);
        EXPECT_LT(padded - width, 16u);
        EXPECT_EQ(GetBitMapAttr(strip->BitMap, BMA_WIDTH), padded);
        RastPort *rgb = GetTPsDumpRP(strip);
        ASSERT_NE(rgb, nullptr);
        EXPECT_EQ(rgb->BitMap->BytesPerRow, 3 * padded);
        EXPECT_EQ(GetTPExtension(strip)->Mode, TPFMT_RGB24);
        // What is drawn reaches the copy only when the two are synchronised.
        SetAPen(strip, 0);
        RectFill(strip, 0, 0, 0, 0);
        const auto *first = rgb->BitMap->Planes[0];
        const ULONG colour = ReadRGBPixel(strip->BitMap, 0, 0);
        SyncBitMaps(strip);
        EXPECT_EQ((ULONG(first[0]) << 16) | (ULONG(first[1]) << 8) | first[2], colour);
        FreeDumpRastPort(strip);
    }
    RastPort *plain = ObtainDumpRastPort(&source, 100, 14, FALSE);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(GetTPsDumpRP(plain), nullptr) << "no copy asked, none made";
    FreeDumpRastPort(plain);
    SetCyberGfxAvailable(false);
    EXPECT_EQ(ObtainDumpRastPort(&source, 100, 14, TRUE), nullptr) << "no 24-bit copy without cybergraphics";
    SetCyberGfxAvailable(true);
    CloseFont(source.Font);
}

// A copy between the bitmaps' two pixel formats holds every pixel as it was, wherever it lands.
TEST_F(PrintTest, ACopyBetweenPixelFormatsKeepsEveryPixel)
{
    struct Case {
        const char *name;
        ULONG fromFlags, toFlags;
        LONG dstX, dstY;
    };
    const ULONG rgb24 = BMF_SPECIALFMT | SHIFT_PIXFMT(PIXFMT_RGB24);
    const Case cases[] = {{"32 to 24 bits", 0, rgb24, 0, 0},
                          {"24 to 32 bits", rgb24, 0, 0, 0},
                          {"32 to 32 bits, moved", 0, 0, 5, 2},
                          {"32 to 24 bits, partly off the left and top", 0, rgb24, -7, -3}};
    const ColorMap *colours = screenViewPort()->ColorMap;
    TextFont *font = fontOfSize(Mono, 12);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RastPort rp;
        rp.Font = font;
        rp.BitMap = AllocBitMap(80, 18, 24, c.fromFlags, nullptr);
        BitMap *to = AllocBitMap(80, 18, 24, c.toFlags, nullptr);
        // Every shade antialiased letters leave, in colours whose three parts differ.
        SetAPen(&rp, static_cast<ULONG>(FindColor(colours, ~0U, ~0U, ~0U, -1)));
        RectFill(&rp, 0, 0, 79, 17);
        SetAPen(&rp, 6);
        RectFill(&rp, 60, 0, 79, 17);
        SetAPen(&rp, static_cast<ULONG>(FindColor(colours, 0, 0, 0, -1)));
        Move(&rp, 2, font->tf_Baseline);
        Text(&rp, "Wg@%", 4);
        BltBitMap(rp.BitMap, 0, 0, to, c.dstX, c.dstY, 80, 18, 0xC0, 0xFF, nullptr);
        long differ = 0;
        for (LONG y = std::max<LONG>(0, c.dstY); y < std::min<LONG>(18, 18 + c.dstY); ++y)
            for (LONG x = std::max<LONG>(0, c.dstX); x < std::min<LONG>(80, 80 + c.dstX); ++x)
                differ += ReadRGBPixel(to, x, y) != ReadRGBPixel(rp.BitMap, x - c.dstX, y - c.dstY);
        EXPECT_EQ(differ, 0);
        EXPECT_GT(inkOf(to, 0, 18), 0);
        FreeBitMap(to);
        FreeBitMap(rp.BitMap);
    }
    CloseFont(font);
}

// A strip costs its own glyphs, not its set-up again: its text goes onto the page as glyphs of a
// font made ready once per job, without being laid out again, and it reaches its 24-bit copy
// without a converted picture in between. Counted, so that it holds however loaded the machine.
TEST_F(PrintTest, EachStripCostsItsGlyphsNotItsSetUpAgain)
{
    struct Case {
        const char *name;
        const char *font; // nullptr: the window's
        LONG mode;
    };
    const Case cases[] = {{"the window's font, wrapped", nullptr, PRINT_WRAP_LINES},
                          {"a chosen proportional font, adapted", "DejaVu Serif/16", PRINT_TEXT_ADAPTED}};
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "Line " + std::to_string(i) + ":\tthe office fills a file of fine flowers.\n";
    PrinterUseSettings(settings(300, 1, 71, 66));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(pdf);
        PrinterResetWorkCount();
        ASSERT_EQ(runJob(text, c.mode, c.font), PM_DONE);
        const PrinterWorkCounts work = PrinterWorkCount();
        EXPECT_EQ(work.textsLaidOut, 0u);
        EXPECT_EQ(work.bitmapTextsLaidOut, 0u);
        EXPECT_EQ(work.fontsPrepared, 1u);
        EXPECT_EQ(work.pixelConversions, 0u);
        // Every word is on the paper (a reader of the page may take the tab's gap for a column).
        std::vector<std::string> printed = wordsOf(pdfText(pdfTools, pdf)), typed = wordsOf(text);
        std::sort(printed.begin(), printed.end());
        std::sort(typed.begin(), typed.end());
        EXPECT_EQ(printed, typed);
    }
}

TEST_F(PrintTest, TabStopsComeEveryFourAverageWidthsFromTheLineStart)
{
    RastPort rp;
    rp.Font = fontOfSize(Mono, 12);
    ASSERT_NE(rp.Font, nullptr);
    rp.BitMap = AllocBitMap(800, 20, 24, 0, nullptr);
    const LONG average = TextLength(&rp, " M", 2) / 2;
    const LONG stop = 4 * average;
    struct Case {
        const char *text;
        LONG penAfter; // in average widths past the start
    };
    // A fixed font: a tab five characters in goes to 8, one at 8 goes on to 12.
    const Case cases[] = {{"abcde\tX", 9}, {"abcdefgh\tX", 13}, {"\tX", 5}, {"ab\t\tX", 9}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Move(&rp, 10, 12);
        EXPECT_EQ(RPTextLineWrap(&rp, c.text, static_cast<LONG>(std::strlen(c.text)), 4, 0), 0);
        EXPECT_EQ(rp.cp_x, 10 + c.penAfter * average);
    }
    ULONG width = 0, height = 0;
    StringPixelWidth(&rp, "ab\tc\nlonger line\n", &width, &height);
    EXPECT_EQ(width, static_cast<ULONG>(TextLength(&rp, "longer line", 11) + TextLength(&rp, "M", 1)));
    EXPECT_EQ(height, rp.Font->tf_YSize);
    StringPixelWidth(&rp, "abcde\tX", &width, &height);
    EXPECT_EQ(width, static_cast<ULONG>(2 * stop + average + TextLength(&rp, "M", 1)));
    FreeBitMap(rp.BitMap);
    CloseFont(rp.Font);
}

TEST_F(PrintTest, ALineTooWideBreaksAtItsLastBlankOrWhereAWordStopsFitting)
{
    RastPort rp;
    rp.Font = fontOfSize(Mono, 12);
    rp.BitMap = AllocBitMap(800, 20, 24, 0, nullptr);
    const LONG ch = TextLength(&rp, "M", 1);
    struct Case {
        const char *text;
        LONG widthChars;
        LONG leftOver;
    };
    const Case cases[] = {
        {"one two three", 10, 6},    // " three": the blank begins the next strip
        {"one\xA0two three", 6, 10}, // a no-break space is a blank too
        {"abcdefghijkl", 5, 8},      // one word: cut where it stops fitting
        {"short", 10, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Move(&rp, 0, 12);
        EXPECT_EQ(RPTextLineWrap(&rp, c.text, static_cast<LONG>(std::strlen(c.text)), 4,
                                 static_cast<ULONG>(c.widthChars * ch)),
                  c.leftOver);
    }
    FreeBitMap(rp.BitMap);
    CloseFont(rp.Font);
}

// ---- the page ----

TEST_F(PrintTest, PageGeometryFollowsThePrinterSettings)
{
    struct Case {
        const char *name;
        PrinterSettings s;
        UWORD fontHeight;
        ULONG maxX, maxY, stripWidth;
        LONG destRows;
        BYTE error;
    };
    const Case cases[] = {
        {"300 dpi, 66 lines, 8-pixel font", settings(300, 1, 71, 66), 8, 2130, 3300, 681, 31, 0},
        {"eight lines an inch",
         [] {
             PrinterSettings s = settings(300, 1, 71, 88);
             s.prefs.PrintSpacing = 1;
             return s;
         }(),
         8, 2130, 3300, 681, 31, 0},
        {"bounded to 5 x 4 inches",
         [] {
             PrinterSettings s = settings(300, 1, 71, 66, BOUNDED_DIMENSIONS);
             s.prefs.PrintMaxWidth = 50;
             s.prefs.PrintMaxHeight = 40;
             return s;
         }(),
         8, 1500, 1200, 480, 31, 0},
        {"pixel limits",
         [] {
             PrinterSettings s = settings(300, 1, 71, 66, PIXEL_DIMENSIONS);
             s.prefs.PrintMaxWidth = 1000;
             s.prefs.PrintMaxHeight = 3000;
             return s;
         }(),
         8, 1000, 3000, 320, 31, 0},
        {"multiplied dimensions", settings(300, 1, 71, 66, MULTIPLY_DIMENSIONS), 8, 2130, 3300, 681, 31,
         PDERR_DIMENSIONOVFLOW},
        {"paper under an inch", settings(300, 1, 9, 66), 8, 270, 3300, 0, 0, PDERR_DIMENSIONOVFLOW},
        {"no width", settings(300, 10, 5, 66), 8, 0, 3300, 0, 0, PDERR_DIMENSIONOVFLOW},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Preferences prefs = c.s.prefs;
        PrinterExtendedData ped;
        ped.ped_XDotsInch = ped.ped_YDotsInch = c.s.dotsPerInch;
        PrintGeometry g = printPageGeometry(prefs, ped);
        printStripGeometry(g, ped, PRINT_WRAP_LINES, c.fontHeight, 0, 8);
        EXPECT_EQ(g.maxX, c.maxX);
        EXPECT_EQ(g.maxY, c.maxY);
        EXPECT_EQ(g.stripWidth, c.stripWidth);
        EXPECT_EQ(g.destRows, c.destRows);
        EXPECT_EQ(g.error, c.error);
        EXPECT_EQ(prefs.PrintFlags & 0x70, 0) << "the dimension flags are spent on this job";
    }
}

// 300 dpi, 66 lines, an 8-pixel font (its line, accents included, 10 pixels high): strips of
// 681 x 12 pixels print 37 dots high, 89 fill a page, the 90th follows a form feed.
TEST_F(PrintTest, APageHoldsWhatTheGeometrySaysAndAFormFeedStartsTheNext)
{
    TextFont *font = fontOfSize(Mono, 8);
    ASSERT_EQ(font->tf_YSize, 10);
    CloseFont(font);
    PrinterUseSettings(settings(300, 1, 71, 66));
    EXPECT_EQ(runJob(lines(250)), PM_DONE);
    std::vector<PrinterTraceEntry> dumps, feeds;
    std::vector<std::size_t> feedAfter;
    for (const PrinterTraceEntry &e : printed()) {
        if (e.command == CMD_WRITE) {
            EXPECT_EQ(e.firstByte, 0x0C);
            feedAfter.push_back(dumps.size());
        } else {
            EXPECT_EQ(e.command, PRD_TPEXTDUMPRPORT);
            dumps.push_back(e);
        }
    }
    ASSERT_EQ(dumps.size(), 250u);
    // Ejected before the 90th and the 179th strip, and once more after the last, a part page.
    EXPECT_EQ(feedAfter, (std::vector<std::size_t>{89, 178, 250}));
    for (std::size_t i = 0; i < dumps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(dumps[i].destCols, 2130);
        EXPECT_EQ(dumps[i].destRows, 37);
        EXPECT_EQ(dumps[i].srcWidth, 681);
        EXPECT_EQ(dumps[i].srcHeight, 12);
        EXPECT_EQ(dumps[i].page, static_cast<LONG>(i / 89 + 1));
        EXPECT_EQ(dumps[i].y, static_cast<LONG>(i % 89) * 37);
    }
    EXPECT_TRUE(fs::exists(pdf));
    EXPECT_TRUE(answers->texts().empty());
}

TEST_F(PrintTest, WrappedLinesGoOnInTheNextStripAdaptedLinesKeepOneStripEach)
{
    PrinterUseSettings(settings(300, 1, 21, 66)); // two inches: 192 pixels a strip
    const std::string longLine(60, 'w');
    const std::string text = "first\n\n" + longLine + "\nlast\n";
    EXPECT_EQ(runJob(text, PRINT_WRAP_LINES), PM_DONE);
    std::size_t strips = 0;
    for (const PrinterTraceEntry &e : printed())
        strips += e.command != CMD_WRITE;
    EXPECT_GT(strips, 4u) << "the long line takes more than one strip";
    PrinterClearTrace();
    EXPECT_EQ(runJob(text, PRINT_TEXT_ADAPTED), PM_DONE);
    std::vector<PrinterTraceEntry> dumps;
    for (const PrinterTraceEntry &e : printed())
        if (e.command != CMD_WRITE)
            dumps.push_back(e);
    ASSERT_EQ(dumps.size(), 4u) << "one strip a line, the empty one blank";
    EXPECT_GT(dumps[0].srcWidth, 192) << "as wide as the widest line";
    // The widest line fits its strip whole: its last character is not lost.
    RastPort rp;
    rp.Font = fontOfSize(Mono, 8);
    rp.BitMap = AllocBitMap(dumps[0].srcWidth, 10, 24, 0, nullptr);
    Move(&rp, TextLength(&rp, "M", 1), 8);
    EXPECT_EQ(RPTextLineWrap(&rp, longLine.c_str(), static_cast<LONG>(longLine.size()), 4, dumps[0].srcWidth),
              0);
    FreeBitMap(rp.BitMap);
    CloseFont(rp.Font);
}

TEST_F(PrintTest, SettingsThatCannotPrintSayWhyAndPrintNothing)
{
    struct Case {
        const char *name;
        std::function<void()> arrange;
        std::string message;
    };
    const std::string dimensions =
        "You have badly defined the paper dimensions.\nPlease configure your Printer settings.";
    const Case cases[] = {
        {"paper under an inch", [] { PrinterUseSettings(settings(300, 1, 9, 66)); }, dimensions},
        {"no width", [] { PrinterUseSettings(settings(300, 10, 5, 66)); }, dimensions},
        {"multiplied dimensions", [] { PrinterUseSettings(settings(300, 1, 71, 66, MULTIPLY_DIMENSIONS)); },
         dimensions},
        {"no printer", [] { setenv("QUILLAX_PRINTER", "nowhere", 1); }, "I cannot open printer.device..."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        answers->asked.clear();
        PrinterClearTrace();
        c.arrange();
        EXPECT_EQ(runJob(lines(5)), PM_DONE);
        EXPECT_EQ(answers->texts(), std::vector<std::string>{c.message});
        EXPECT_TRUE(printed().empty());
        EXPECT_FALSE(fs::exists(pdf));
    }
}

// A strip the printer fails ends the job there, with the error said, wherever it falls.
TEST_F(PrintTest, AStripThePrinterFailsStopsTheJobAndSaysWhy)
{
    struct Case {
        ULONG failing;
        BYTE error;
        std::string message;
    };
    const Case cases[] = {
        {3, PDERR_OUTPUT,
         "Your printer returned an error to me.\nPlease launch PrinterGfx preference application "
         "and\nsolve this problem..."},
        {8, PDERR_NOTGRAPHICS,
         "Your printer (driver) is not set up properly.\nPlease launch PrinterGfx preference "
         "application and\nset graphical parameters properly."},
    };
    PrinterUseSettings(settings(300, 1, 71, 66));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.failing);
        answers->asked.clear();
        PrinterClearTrace();
        PrinterFailAt(c.failing, c.error);
        EXPECT_EQ(runJob(lines(8)), PM_DONE);
        EXPECT_EQ(answers->texts(), std::vector<std::string>{c.message});
        const std::vector<PrinterTraceEntry> sent = printed();
        ASSERT_EQ(sent.size(), c.failing) << "nothing goes to the printer after the failed strip";
        EXPECT_EQ(sent.back().command, PRD_TPEXTDUMPRPORT);
        EXPECT_EQ(sent.back().error, c.error);
    }
}

// The status window cannot be widened, so it opens wide enough for its whole title in the title
// bar (a bold face beside the bar's icon and buttons), at the usual font and at a large one.
TEST_F(PrintTest, TheStatusWindowShowsItsWholeTitle)
{
    const QString title = QStringLiteral("Quillax's Print Process");
    struct Seen : QObject {
        QString title;
        int width = -1, minWidth = -1, maxWidth = -1;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            auto *w = qobject_cast<QWidget *>(o);
            if (e->type() == QEvent::Hide && w && w->isWindow() && w->windowTitle() == title) {
                width = w->width();
                minWidth = w->minimumWidth();
                maxWidth = w->maximumWidth();
            }
            return false;
        }
    };
    PrinterUseSettings(settings(300, 1, 71, 66));
    const QFont usual = QApplication::font();
    for (int points : {usual.pointSize(), 16}) {
        SCOPED_TRACE(points);
        QFont font = usual;
        font.setPointSize(points);
        QApplication::setFont(font);
        Seen seen;
        seen.title = title;
        qApp->installEventFilter(&seen);
        EXPECT_EQ(runJob(lines(3)), PM_DONE);
        qApp->removeEventFilter(&seen);
        QFont bold = font;
        bold.setBold(true);
        const QFontMetrics fm(bold);
        ASSERT_GT(seen.width, 0) << "the status window was shown";
        EXPECT_EQ(seen.minWidth, seen.maxWidth) << "not to be widened";
        EXPECT_GE(seen.width, fm.horizontalAdvance(title) + 4 * fm.height());
    }
    QApplication::setFont(usual);
}

// Every character of the code set (the test runs in ISO-8859-15) keeps all its ink in a strip
// of the font's height + 2 with the pen on the baseline, at every size the font requester
// offers (its points at 96 pixels an inch, up to its limit of 124): accents over capitals too.
TEST_F(PrintTest, EveryCharacterOfTheCodeSetFitsItsStripAtEverySize)
{
    std::string chars;
    for (int b = 0x21; b <= 0xFF; ++b)
        if (b < 0x7F || b > 0xA0)
            chars += static_cast<char>(b);
    const ColorMap *colours = screenViewPort()->ColorMap;
    const auto black = static_cast<ULONG>(FindColor(colours, 0, 0, 0, -1));
    const auto white = static_cast<ULONG>(FindColor(colours, ~0U, ~0U, ~0U, -1));
    constexpr std::size_t perRow = 24;
    for (const char *family : {"DejaVu Sans.font", "DejaVu Serif.font", Mono}) {
        for (int points : {6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72, 93}) {
            const auto size = static_cast<UWORD>(std::lround(points * 96.0 / 72));
            SCOPED_TRACE(testing::Message() << family << " " << size);
            TextFont *font = fontOfSize(family, size);
            ASSERT_NE(font, nullptr);
            const LONG step = 2 * size, width = static_cast<LONG>(perRow) * step + step;
            RastPort strip, canvas; // the strip, and a canvas three lines high to compare with
            strip.Font = canvas.Font = font;
            strip.BitMap = AllocBitMap(static_cast<ULONG>(width), font->tf_YSize + 2U, 24, 0, nullptr);
            canvas.BitMap = AllocBitMap(static_cast<ULONG>(width), 3U * font->tf_YSize, 24, 0, nullptr);
            for (std::size_t first = 0; first < chars.size(); first += perRow) {
                const std::string row = chars.substr(first, perRow);
                SCOPED_TRACE(row);
                for (RastPort *rp : {&strip, &canvas}) {
                    SetAPen(rp, white);
                    RectFill(rp, 0, 0, width - 1,
                             static_cast<LONG>(GetBitMapAttr(rp->BitMap, BMA_HEIGHT)) - 1);
                    SetAPen(rp, black);
                    const LONG baseline = font->tf_Baseline + (rp == &canvas ? font->tf_YSize : 0);
                    for (std::size_t i = 0; i < row.size(); ++i) {
                        Move(rp, step / 2 + static_cast<LONG>(i) * step, baseline);
                        Text(rp, &row[i], 1);
                    }
                }
                // In the canvas the strip's rows begin one line down.
                const LONG top = font->tf_YSize, bottom = top + font->tf_YSize + 2;
                ASSERT_GT(inkOf(canvas.BitMap, 0, 3 * font->tf_YSize), 0);
                ASSERT_EQ(inkOf(canvas.BitMap, 0, top), 0) << "ink above the strip";
                ASSERT_EQ(inkOf(canvas.BitMap, bottom, 3 * font->tf_YSize), 0) << "ink below the strip";
                ASSERT_EQ(inkOf(strip.BitMap, 0, bottom - top), inkOf(canvas.BitMap, top, bottom));
            }
            FreeBitMap(strip.BitMap);
            FreeBitMap(canvas.BitMap);
            CloseFont(font);
        }
    }
}

// The font requester gives a font's size as the em in pixels at 96 an inch (20 points: 27
// pixels): it prints as that em, so its capital H (DejaVu Sans: 1493/2048 of the em) stands as
// high on paper as 20 points of it.
TEST_F(PrintTest, AChosenFontPrintsAtTheSizeChosen)
{
    for (int points : {10, 20, 36}) {
        SCOPED_TRACE(points);
        const int pixels = static_cast<int>(std::lround(points * 96.0 / 72));
        const std::string font = "DejaVu Sans/" + std::to_string(pixels);
        fs::remove(pdf);
        ASSERT_EQ(runJob("HHHH\n", PRINT_WRAP_LINES, font.c_str()), PM_DONE);
        constexpr int dpi = 288;
        const GreyPage page = pdfGreyPage(pdfTools, pdf, 1, dpi);
        ASSERT_GT(page.height, 0);
        const auto [top, bottom] = inkedRows(page);
        ASSERT_GE(top, 0);
        const double expected = pixels / 96.0 * dpi * 1493 / 2048;
        EXPECT_NEAR(bottom - top + 1, expected, 2.5);
    }
}

// Text adapted with a line too long to shrink onto the paper legibly (wider than a strip's
// bitmap can be, or so wide that a strip would print less than a dot high): the line goes on
// over more strips and every word is printed, with nothing said.
TEST_F(PrintTest, AnAdaptedLineTooLongForThePaperPrintsWhole)
{
    struct Case {
        const char *name;
        int words;
        UWORD fontSize;
    };
    const Case cases[] = {{"12,000 characters", 1200, 8}, {"6,000 characters, a small font", 600, 6}};
    PrinterUseSettings(settings(300, 1, 71, 66));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string line;
        for (int i = 0; i < c.words; ++i)
            line += "word" + std::to_string(100000 + i).substr(1) + " ";
        const std::string text = "a first line\n" + line + "\nthe last line\n";
        answers->asked.clear();
        fs::remove(pdf);
        EXPECT_EQ(runJob(text, PRINT_TEXT_ADAPTED, nullptr, c.fontSize), PM_DONE);
        EXPECT_TRUE(answers->texts().empty());
        EXPECT_EQ(wordsOf(pdfText(pdfTools, pdf)), wordsOf(text));
    }
}

// A strip of a very long line costs what its own characters cost: the line prints in about the
// time of the same characters in ordinary lines (measured each way in one run, the better of two).
TEST_F(PrintTest, AVeryLongLineWrapsInTheTimeOfOrdinaryLines)
{
    std::string ordinary;
    for (int i = 0; ordinary.size() < 300000; ++i)
        ordinary += "Line " + std::to_string(i) + " of words that make an ordinary line of a text.\n";
    std::string oneLine = ordinary;
    std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
    PrinterUseSettings(settings(300, 1, 71, 66));
    PrinterTraceEnable(false);
    const auto seconds = [&](const std::string &text) {
        double best = 1e9;
        for (int run = 0; run < 2; ++run) {
            const auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(runJob(text), PM_DONE);
            best = std::min(best,
                            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        return best;
    };
    const double lines = seconds(ordinary), line = seconds(oneLine);
    EXPECT_LT(line, 3 * lines) << "one line " << line << " s, ordinary lines " << lines << " s";
}

// The paper holds the text as typed, drawn as letters (no picture of them): searchable, with
// "fi" as two letters, sharp at any resolution, and small.
TEST_F(PrintTest, ThePaperHoldsTheLettersAsTypedAndSmall)
{
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "Line " + std::to_string(i) + ": the office fills a file of fine flowers.\n";
    PrinterUseSettings(settings(300, 1, 71, 66));
    ASSERT_EQ(runJob(text), PM_DONE);
    EXPECT_EQ(pdfImageCount(pdfTools, pdf), 0);
    const std::string printed = pdfText(pdfTools, pdf);
    EXPECT_EQ(printed.find("\xEF\xAC"), std::string::npos) << "a ligature stands for letters";
    EXPECT_EQ(wordsOf(printed), wordsOf(text));
    EXPECT_LT(fs::file_size(pdf), 600u * 1024) << "10,000 such lines would pass 3 MB";
}

// A rast port whose pixels were also written some other way (through its base address) is
// printed as the picture it holds; one drawn with text and fills only, as text.
TEST_F(PrintTest, ABitMapWrittenDirectlyPrintsAsItsPicture)
{
    RastPort rp;
    rp.Font = fontOfSize(Mono, 12);
    ASSERT_NE(rp.Font, nullptr);
    for (const bool direct : {false, true}) {
        SCOPED_TRACE(direct);
        rp.BitMap = AllocBitMap(96, 16, 24, BMF_SPECIALFMT | SHIFT_PIXFMT(PIXFMT_RGB24), nullptr);
        SetAPen(&rp, static_cast<ULONG>(FindColor(screenViewPort()->ColorMap, ~0U, ~0U, ~0U, -1)));
        RectFill(&rp, 0, 0, 95, 15);
        SetAPen(&rp, static_cast<ULONG>(FindColor(screenViewPort()->ColorMap, 0, 0, 0, -1)));
        Move(&rp, 2, rp.Font->tf_Baseline);
        Text(&rp, "Text", 4);
        if (direct) {
            IPTR base = 0;
            UnLockBitMap(LockBitMapTags(rp.BitMap, LBMI_BASEADDRESS, &base));
            auto *pixels = reinterpret_cast<UBYTE *>(base);
            std::fill(pixels + 3 * 60, pixels + 3 * 90, 0); // a black stroke on the first row
        }
        MsgPort *port = CreateMsgPort();
        auto *req = reinterpret_cast<IODRPReq *>(CreateIORequest(port, sizeof(IODRPReq)));
        InstallPrinterDevice();
        fs::remove(pdf);
        ASSERT_EQ(OpenDevice(PRINTERNAME, 0, req, 0), 0);
        req->io_Command = PRD_DUMPRPORT;
        req->io_RastPort = &rp;
        req->io_SrcWidth = 96;
        req->io_SrcHeight = 16;
        req->io_DestCols = 300;
        req->io_DestRows = 50;
        EXPECT_EQ(DoIO(req), 0);
        req->io_Command = CMD_UPDATE; // the pages go to the target only when handed over
        EXPECT_EQ(DoIO(req), 0);
        CloseDevice(req);
        DeleteIORequest(req);
        DeleteMsgPort(port);
        EXPECT_EQ(pdfImageCount(pdfTools, pdf), direct ? 1 : 0);
        EXPECT_EQ(wordsOf(pdfText(pdfTools, pdf)),
                  direct ? std::vector<std::string>{} : std::vector<std::string>{"Text"});
        FreeBitMap(rp.BitMap);
    }
    CloseFont(rp.Font);
}

// The page keeps clear of the paper's edges, where printers cannot print: at least 10 mm on every
// side in a file.
TEST_F(PrintTest, TheTextKeepsTenMillimetresFromTheEdgesOfAFilesPage)
{
    std::string text;
    for (int i = 0; i < 120; ++i)
        text += "A line that runs on with words until it is wider than the paper is, number " +
                std::to_string(i) + ".\n";
    ASSERT_EQ(runJob(text), PM_DONE);
    const std::vector<PdfWord> words = pdfWords(pdfTools, pdf);
    ASSERT_FALSE(words.empty());
    const GreyPage page = pdfGreyPage(pdfTools, pdf, 1, 72); // one pixel a point
    ASSERT_GT(page.width, 0);
    const double margin = 10 / 25.4 * 72;
    for (const PdfWord &w : words) {
        SCOPED_TRACE(w.text);
        EXPECT_GE(w.xMin, margin);
        EXPECT_GE(w.yMin, margin);
        EXPECT_LE(w.xMax, page.width - margin);
        EXPECT_LE(w.yMax, page.height - margin);
    }
}

// The job is done only when the printer has it: a target that cannot take it says why.
TEST_F(PrintTest, ATargetThatCannotTakeTheJobSaysWhyAfterTheAdvice)
{
    const std::string advice = "Your printer returned an error to me.\nPlease launch PrinterGfx preference "
                               "application and\nsolve this problem...\n\n";
    const std::string missing = (testSandbox().root() / "no such folder" / "out.pdf").string();
    struct Case {
        std::string target, cause;
    };
    const Case cases[] = {
        {"/dev/full", "/dev/full: No space left on device"},
        {missing, missing + ": No such file or directory"},
    };
    PrinterUseSettings(settings(300, 1, 71, 66));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        answers->asked.clear();
        setenv("QUILLAX_PRINTER", ("pdf:" + c.target).c_str(), 1);
        EXPECT_EQ(runJob(lines(150)), PM_DONE);
        EXPECT_EQ(answers->texts(), std::vector<std::string>{advice + c.cause});
    }
    EXPECT_FALSE(fs::exists(missing));
}

// A FIFO is read as it is written once a reader comes; until then it holds the job, never the
// program, which still ends at once.
TEST_F(PrintTest, AFifoTakesTheJobWhenReadAndHoldsNeitherJobNorApplicationUntilThen)
{
    const fs::path fifo = testSandbox().root() / "printer.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    setenv("QUILLAX_PRINTER", ("pdf:" + fifo.string()).c_str(), 1);
    PrinterUseSettings(settings(300, 1, 71, 66));
    // Reads the FIFO to its end, at once or once told (or after longer than any wait of the test,
    // so that nothing hangs).
    const auto drain = [&](std::atomic<bool> *go) {
        const auto until = std::chrono::steady_clock::now() + 30s;
        while (go && !*go && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(10ms);
        std::string bytes;
        // Told to come: no writer waiting is no reason to wait for one.
        const int fd = ::open(fifo.c_str(), go ? O_RDONLY | O_NONBLOCK : O_RDONLY);
        if (fd >= 0)
            ::fcntl(fd, F_SETFL, 0);
        char buf[4096];
        for (ssize_t n; fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0;)
            bytes.append(buf, static_cast<std::size_t>(n));
        if (fd >= 0)
            ::close(fd);
        return bytes;
    };
    startApp();
    openDocument(lines(20));
    std::string read;
    std::thread reader([&] { read = drain(nullptr); });
    ASSERT_EQ(DoMethod(app, MUIM_App_Print), 1u);
    ASSERT_TRUE(runUntil([] { return RunningProcessCount() == 0; }));
    reader.join();
    EXPECT_EQ(read.rfind("%PDF", 0), 0u);
    EXPECT_NE(read.find("%%EOF"), std::string::npos);
    EXPECT_TRUE(answers->texts().empty());

    // Nobody reads: the job waits with every strip drawn and the page ejected (21 requests)
    // until the application ends it.
    std::atomic<bool> disposed{false};
    std::thread late([&] { drain(&disposed); });
    PrinterClearTrace();
    ASSERT_EQ(DoMethod(app, MUIM_App_Print), 1u);
    EXPECT_TRUE(runUntil([] { return printed().size() == 21; }));
    const auto before = std::chrono::steady_clock::now();
    MUI_DisposeObject(app);
    app = nullptr;
    const auto took = std::chrono::steady_clock::now() - before;
    disposed = true;
    late.join();
    EXPECT_LT(took, 1s);
    EXPECT_EQ(RunningProcessCount(), 0u);
    EXPECT_TRUE(answers->texts().empty()) << "a job given up at the end says nothing";
}

TEST_F(PrintTest, AnEmptyTextEndsAtOnceAndAChosenFontIsClosedAtTheEnd)
{
    EXPECT_EQ(runJob(""), PM_EMPTY_TEXT);
    EXPECT_TRUE(PrinterTrace().empty()) << "the printer was not even opened";
    EXPECT_TRUE(answers->asked.empty());

    PrinterUseSettings(settings(300, 1, 71, 66));
    EXPECT_EQ(runJob(lines(3), PRINT_WRAP_LINES, "DejaVu Sans/30"), PM_DONE);
    const std::vector<PrinterTraceEntry> dumps = printed();
    ASSERT_FALSE(dumps.empty());
    EXPECT_GT(dumps.front().srcHeight, 30) << "printed in the chosen font";
    EXPECT_EQ(OpenFontCount(), fontsBefore);
}

// The MorphOS build always prints the 24-bit strips; the OS4 build asks whether to (its
// printer device takes them) when the setting says ask, and prints plain strips otherwise.
TEST_F(PrintTest, TheOS4BuildAsksAboutTheExtendedDumpOnlyWhenTheSettingSaysAsk)
{
    struct Case {
        System system;
        LONG setting;
        LONG answer;
        int questions;
        UWORD command;
    };
    const Case cases[] = {
        {System::MOS, 3, PM_NO_TURBOPRINT, 0, PRD_TPEXTDUMPRPORT},
        {System::OS4, 3, PM_USE_TURBOPRINT, 1, PRD_TPEXTDUMPRPORT},
        {System::OS4, 3, PM_NO_TURBOPRINT, 1, PRD_DUMPRPORT},
        {System::OS4, 1, PM_NO_TURBOPRINT, 0, PRD_TPEXTDUMPRPORT},
        {System::OS4, 0, PM_USE_TURBOPRINT, 0, PRD_DUMPRPORT},
    };
    PrinterUseSettings(settings(300, 1, 71, 66));
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.system) << " setting " << c.setting);
        PrinterClearTrace();
        setSystem(c.system);
        EXPECT_EQ(runJob(lines(2), PRINT_WRAP_LINES, nullptr, 8, c.setting, c.answer), PM_DONE);
        setSystem(System::MOS);
        EXPECT_EQ(questions, c.questions);
        const std::vector<PrinterTraceEntry> dumps = printed();
        ASSERT_FALSE(dumps.empty());
        EXPECT_EQ(dumps.front().command, c.command);
    }
}

// ---- in the application ----

TEST_F(PrintTest, SaveAndUseOfTheTurboPrintQuestionIsKeptInTheSettings)
{
    startApp();
    openDocument(lines(3));
    Object *prefs = nullptr;
    for (Object *w : muiApplicationWindows(app))
        if (OCLASS(w) == winPrefsClass->mcc_Class)
            prefs = w;
    ASSERT_NE(prefs, nullptr);
    setSystem(System::OS4);
    set(app, MUIA_App_UseTurboPrint, 3); // ask
    answers->button = 1;                 // Save & Use
    EXPECT_EQ(DoMethod(app, MUIM_App_Print), 1u);
    EXPECT_TRUE(runUntil([] { return RunningProcessCount() == 0; }));
    setSystem(System::MOS);
    ASSERT_FALSE(answers->asked.empty());
    EXPECT_EQ(
        answers->asked.front().text,
        "Quillax has detected you have installed\nTurboPrint on your system.\nDo you want use TurboPrint?");
    // The answer is saved with the settings: the file holds the TurboPrint chunk, switched on.
    std::string saved;
    for (const auto &e : fs::recursive_directory_iterator(testSandbox().root()))
        if (e.path().filename() == "quillax.prefs")
            saved = std::string(
                std::istreambuf_iterator<char>(std::ifstream(e.path(), std::ios::binary).rdbuf()), {});
    const std::size_t chunk = saved.find("TPEB");
    ASSERT_NE(chunk, std::string::npos) << "no settings saved with the answer";
    ASSERT_GE(saved.size(), chunk + 12);
    EXPECT_EQ(saved[chunk + 11], 1);
    const std::vector<PrinterTraceEntry> dumps = printed();
    ASSERT_FALSE(dumps.empty());
    EXPECT_EQ(dumps.front().command, PRD_TPEXTDUMPRPORT);
}

TEST_F(PrintTest, TheArosBuildSaysItCannotPrint)
{
    startApp();
    openDocument(lines(3));
    setSystem(System::AROS);
    EXPECT_EQ(DoMethod(app, MUIM_App_Print), 0u);
    setSystem(System::MOS);
    EXPECT_EQ(answers->texts(),
              std::vector<std::string>{"Sorry, AROS doesn't support this feature.\nPlease "
                                       "complain your needs the developers of this\nsystem."});
    EXPECT_EQ(RunningProcessCount(), 0u);
}

TEST_F(PrintTest, OptionsWindowStartsOnWrapAndDefaultFontAndCancelGoesBackToWhatWasUsed)
{
    startApp();
    auto *d = static_cast<printWinData *>(INST_DATA(printWinClass->mcc_Class, printWin));
    const auto press = [](Object *button) { SetAttrs(button, MUIA_Pressed, FALSE); };
    const auto state = [&] {
        return std::vector<IPTR>{
            xget(printWin, MUIA_printWin_TextMode), xget(printWin, MUIA_printWin_CustomFont),
            xget(d->modeRadio, MUIA_Radio_Active),  xget(d->defaultFont, MUIA_Selected),
            xget(d->fontPop, MUIA_Disabled),        xget(d->modePictures, MUIA_Group_ActivePage)};
    };
    const std::vector<IPTR> wrapDefault{PRINT_WRAP_LINES, FALSE, 0, TRUE, TRUE, 0};
    const std::vector<IPTR> adaptedCustom{PRINT_TEXT_ADAPTED, TRUE, 1, FALSE, FALSE, 1};

    set(d->fontPop, MUIA_Disabled, TRUE); // as created
    set(win, MUIA_Win_PrintCustom, TRUE);
    EXPECT_TRUE(xget(printWin, MUIA_Window_Open));
    EXPECT_EQ(state(), wrapDefault);

    // Changed and cancelled: back to wrap and the default font.
    set(d->modeRadio, MUIA_Radio_Active, 1);
    set(d->defaultFont, MUIA_Selected, FALSE);
    EXPECT_EQ(state(), adaptedCustom);
    press(d->cancelButton);
    EXPECT_FALSE(xget(printWin, MUIA_Window_Open));
    EXPECT_EQ(state(), wrapDefault);

    // Text adapted with a chosen font, used: a later Cancel comes back to that.
    set(win, MUIA_Win_PrintCustom, TRUE);
    set(d->modeRadio, MUIA_Radio_Active, 1);
    set(d->defaultFont, MUIA_Selected, FALSE);
    answers->fonts.push_back("DejaVu Serif/14");
    DoMethod(d->fontPop, MUIM_Popstring_Open);
    EXPECT_STREQ(reinterpret_cast<const char *>(xget(printWin, MUIA_printWin_FontName)), "DejaVu Serif/14");
    EXPECT_EQ(answers->asked.back().title, "Please select a font...");
    press(d->useButton);
    EXPECT_FALSE(xget(printWin, MUIA_Window_Open));
    // Another font, the mode and the choice changed, then cancelled: the font used comes back too.
    set(win, MUIA_Win_PrintCustom, TRUE);
    answers->fonts.push_back("DejaVu Sans/20");
    DoMethod(d->fontPop, MUIM_Popstring_Open);
    set(d->modeRadio, MUIA_Radio_Active, 0);
    set(d->defaultFont, MUIA_Selected, TRUE);
    set(printWin, MUIA_Window_CloseRequest, TRUE);
    EXPECT_EQ(state(), adaptedCustom);
    EXPECT_STREQ(reinterpret_cast<const char *>(xget(printWin, MUIA_printWin_FontName)), "DejaVu Serif/14");
    EXPECT_STREQ(reinterpret_cast<const char *>(xget(d->fontString, MUIA_String_Contents)),
                 "DejaVu Serif/14");

    // Woken from sleep with Default ticked, the font stays out of reach.
    set(d->defaultFont, MUIA_Selected, TRUE);
    set(printWin, MUIA_Window_Sleep, TRUE);
    set(printWin, MUIA_Window_Sleep, FALSE);
    EXPECT_TRUE(xget(d->fontPop, MUIA_Disabled));
}

// Each build starts its own printer settings: the MorphOS build has one button, the others two.
TEST_F(PrintTest, PrinterButtonsOpenTheSystemsPrinterSetupOfEachBuild)
{
    struct Case {
        System system;
        std::vector<std::string> commands;
    };
    const Case cases[] = {
        {System::MOS, {"MOSSYS:Prefs/Preferences MOSSYS:Prefs/MPrefs/Printer.mprefs"}},
        {System::OS4, {"Sys:Prefs/Printer PAGE=SIZE", "Sys:Prefs/PrinterPS"}},
        {System::AROS, {"Sys:Prefs/Printer PAGE=SIZE", "Sys:Prefs/PrinterPS"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.system));
        setSystem(c.system);
        Object *w = NewObject(printWinClass->mcc_Class, nullptr, TAG_DONE, 0);
        ASSERT_NE(w, nullptr);
        auto *d = static_cast<printWinData *>(INST_DATA(printWinClass->mcc_Class, w));
        answers->asked.clear();
        for (Object *button : {d->printerGfx, d->printerPS})
            if (button)
                SetAttrs(button, MUIA_Pressed, FALSE);
        setSystem(System::MOS);
        std::vector<std::string> asked;
        for (const ResponderQuestion &q : answers->asked) {
            EXPECT_EQ(q.kind, "printer");
            asked.push_back(q.text);
        }
        EXPECT_EQ(asked, c.commands);
        MUI_DisposeObject(w);
    }
}

TEST_F(PrintTest, PrintToFileChosenInThePrinterSetupPrintsIntoThatFile)
{
    const fs::path chosen = testSandbox().root() / "chosen.pdf";
    fs::remove(chosen);
    setenv("QUILLAX_PRINTER", "nowhere", 1); // no printer but the one chosen
    PrinterUseSettings(settings(300, 1, 71, 66));
    startApp();
    openDocument(lines(5));
    auto *d = static_cast<printWinData *>(INST_DATA(printWinClass->mcc_Class, printWin));
    answers->printerChoice = "pdf:" + chosen.string();
    SetAttrs(d->printerGfx, MUIA_Pressed, FALSE);
    ASSERT_EQ(DoMethod(app, MUIM_App_Print), 1u);
    ASSERT_TRUE(runUntil([] { return RunningProcessCount() == 0; }));
    EXPECT_TRUE(answers->texts().empty());
    EXPECT_TRUE(fs::exists(chosen));
    EXPECT_FALSE(fs::exists(pdf));
}

TEST_F(PrintTest, OneJobAtATimeQuitWaitsForItAndEndingTheApplicationStopsIt)
{
    startApp();
    openDocument(lines(3000, "A rather long line number %05d, so that the job takes a while to print."));
    const std::string busy =
        "You are a very marrano user, do you know how many\ntimes I had to re-implement this print "
        "process in\norder to be useable?\nAnd now you also want print-spooling?!?!\nYou have "
        "to wait till current print process is\nfinished - then you can launch a new one... ^_-";
    EXPECT_EQ(DoMethod(app, MUIM_App_Print), 1u);
    EXPECT_EQ(RunningProcessCount(), 1u);
    EXPECT_EQ(DoMethod(app, MUIM_App_Print), 0u);
    set(app, MUIA_App_Quit, TRUE);
    EXPECT_FALSE(xget(app, MUIA_App_Quit)) << "no quit while printing";
    // From the window, asked to confirm: refused before the question and before a page closes.
    Object *ws =
        findOfClass(reinterpret_cast<Object *>(xget(win, MUIA_Window_RootObject)), MGroupClass->mcc_Class);
    ASSERT_NE(ws, nullptr);
    DoMethod(ws, MUIM_MGroup_AskMeNewPage);
    set(win, MUIA_Win_ConfirmQuit, TRUE);
    set(win, MUIA_Window_CloseRequest, TRUE);
    EXPECT_EQ(xget(ws, MUIA_MGroup_LastPageIndex), 1u);
    const std::string refused = "A printout is processing,\nplease wait its end to quit.";
    EXPECT_EQ(answers->texts(), (std::vector<std::string>{busy, refused, refused}));
    // Ended as a break ends it, once it prints: the job stops, its thread is joined, and what
    // it drew is dropped.
    ASSERT_TRUE(runUntil([] { return !printed().empty(); }));
    MUI_DisposeObject(app);
    app = nullptr;
    EXPECT_EQ(RunningProcessCount(), 0u);
    EXPECT_FALSE(fs::exists(pdf));
    EXPECT_LT(printed().size(), 3000u) << "stopped before the end";
}

// The job takes the window's look, the mode and the font when it starts: the main window may
// go (iconified) and the options change while it runs.
TEST_F(PrintTest, AJobKeepsWhatItTookAtItsStartWhileIconifiedAndTheOptionsChange)
{
    startApp();
    openDocument(lines(300));
    auto *d = static_cast<printWinData *>(INST_DATA(printWinClass->mcc_Class, printWin));
    const auto use = [&](const char *font, LONG mode) {
        set(d->modeRadio, MUIA_Radio_Active, mode);
        set(d->defaultFont, MUIA_Selected, FALSE);
        answers->fonts.push_back(font);
        DoMethod(d->fontPop, MUIM_Popstring_Open);
        SetAttrs(d->useButton, MUIA_Pressed, FALSE);
    };
    TextFont *mono14 = fontOfSize(Mono, 14);
    const UWORD mono14Strip = mono14->tf_YSize + 2;
    CloseFont(mono14);
    set(win, MUIA_Win_PrintCustom, TRUE);
    use("DejaVu Sans Mono/14", 1);
    ASSERT_EQ(DoMethod(app, MUIM_App_Print), 1u);
    set(app, MUIA_Application_Iconified, TRUE);
    EXPECT_EQ(xget(win, MUIA_Window_Window), 0u) << "the window and its rast port are gone";
    use("DejaVu Serif/30", 0);
    ASSERT_TRUE(runUntil([] { return RunningProcessCount() == 0; }));

    std::size_t dumps = 0;
    for (const PrinterTraceEntry &e : printed())
        if (e.command != CMD_WRITE) {
            ++dumps;
            EXPECT_EQ(e.srcHeight, mono14Strip) << "a strip of the 14-pixel font the job began with";
        }
    EXPECT_EQ(dumps, 300u) << "one strip a line, as text adapted prints";

    // Started while iconified, without a window: the screen's font.
    set(d->modeRadio, MUIA_Radio_Active, 1);
    set(d->defaultFont, MUIA_Selected, TRUE);
    SetAttrs(d->useButton, MUIA_Pressed, FALSE);
    TextFont *screenFont = OpenFont(screenFontAttr());
    ASSERT_NE(screenFont, nullptr);
    PrinterClearTrace();
    ASSERT_EQ(DoMethod(app, MUIM_App_Print), 1u);
    ASSERT_TRUE(runUntil([] { return RunningProcessCount() == 0; }));
    dumps = 0;
    for (const PrinterTraceEntry &e : printed())
        if (e.command != CMD_WRITE) {
            ++dumps;
            EXPECT_EQ(e.srcHeight, screenFont->tf_YSize + 2);
        }
    EXPECT_EQ(dumps, 300u);
    CloseFont(screenFont);
    EXPECT_EQ(OpenFontCount(), fontsBefore) << "the jobs' fonts are closed";
    set(app, MUIA_Application_Iconified, FALSE);
    EXPECT_NE(xget(win, MUIA_Window_Window), 0u);
}

TEST_F(PrintTest, AJobThatCannotStartSaysSoAndTheNextOneRuns)
{
    startApp();
    openDocument(lines(20));
    // No signal left for the job's port.
    std::vector<BYTE> taken;
    for (BYTE b; (b = AllocSignal(-1)) != -1;)
        taken.push_back(b);
    EXPECT_EQ(DoMethod(app, MUIM_App_Print), 1u);
    for (BYTE b : taken)
        FreeSignal(b);
    EXPECT_EQ(answers->texts(),
              std::vector<std::string>{
                  "The print job could not be started:\nthe system has no room for another task."});
    EXPECT_EQ(RunningProcessCount(), 0u);

    EXPECT_EQ(DoMethod(app, MUIM_App_Print), 1u);
    EXPECT_TRUE(runUntil([] { return RunningProcessCount() == 0; }));
    std::size_t dumps = 0;
    for (const PrinterTraceEntry &e : printed())
        dumps += e.command != CMD_WRITE;
    EXPECT_EQ(dumps, 20u);
    set(app, MUIA_App_Quit, TRUE);
    EXPECT_TRUE(xget(app, MUIA_App_Quit)) << "quitting works again";
}

} // namespace
