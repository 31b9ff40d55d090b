// Printing as a user prints: the real program on a virtual X display under a window manager,
// driven by keys and clicks, printing into a PDF file or through a print queue of a CUPS
// scheduler started for the test; the pages are read back with pdftotext.
#include "support/filebytes.h"
#include "support/process.h"
#include "support/programtest.h"
#include "support/sandbox.h"
#include "support/xdisplay.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{

const char *const MainTitle = "^Quillax, ";
const char *const OptionsTitle = "^Custom Print$";
const char *const StatusTitle = "^Quillax's Print Process$";
const char *const ErrorTitle = "^Quillax Error$";

std::vector<std::string> documentLines(int count)
{
    std::vector<std::string> lines;
    char buf[96];
    for (int i = 1; i <= count; ++i) {
        std::snprintf(buf, sizeof buf, "Line %05d of the document, with some words after it.", i);
        lines.emplace_back(buf);
    }
    return lines;
}

// The pages of a PDF as pdftotext reads them, each as its non-empty lines. Raw, in the order the
// text was drawn (pdftotext otherwise joins words of one letter: "€ Œ" reads "€Œ").
std::vector<std::vector<std::string>> pagesOf(const fs::path &pdf, bool raw = false)
{
    std::vector<std::string> args{pdf.string(), "-"};
    if (raw)
        args.insert(args.begin(), "-raw");
    const ChildResult r = runChild(QX_PDFTOTEXT, args, {});
    std::vector<std::vector<std::string>> pages(1);
    std::string line;
    std::istringstream in(r.out);
    while (std::getline(in, line)) {
        for (std::size_t f; (f = line.find('\f')) != std::string::npos;) {
            if (!line.substr(0, f).empty())
                pages.back().push_back(line.substr(0, f));
            pages.emplace_back();
            line.erase(0, f + 1);
        }
        if (!line.empty())
            pages.back().push_back(line);
    }
    while (!pages.empty() && pages.back().empty())
        pages.pop_back();
    return pages;
}

int pageCount(const fs::path &pdf)
{
    const ChildResult r = runChild(QX_PDFINFO, {pdf.string()}, {});
    const std::size_t at = r.out.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(r.out.c_str() + at + 6);
}

// Waits until a PDF is written to its end.
bool waitForPdf(const fs::path &pdf, std::chrono::seconds limit = 25s)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        const std::string bytes = readBytes(pdf);
        if (bytes.size() > 8 && bytes.find("%%EOF", bytes.size() - 8) != std::string::npos)
            return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

class Print : public ProgramTest
{
  public:
    void SetUp() override
    {
        box = std::make_unique<Sandbox>("print");
        addPictures(QX_IMAGES);
        doc = box->root() / "doc.txt";
        pdf = box->root() / "out.pdf";
        wm = WindowManager::start();
        ASSERT_NE(wm, nullptr) << "openbox did not start";
    }

    void writeDocument(const std::vector<std::string> &lines)
    {
        std::ofstream out(doc, std::ios::binary);
        for (const std::string &l : lines)
            out << l << '\n';
    }

    void start(std::map<std::string, std::string> extra)
    {
        std::map<std::string, std::string> e = displayEnv();
        for (const auto &[k, v] : extra)
            e[k] = v;
        program = std::make_unique<Child>(QX_EXE_MOS, std::vector<std::string>{doc.string()}, e);
        mainWindow = visibleWindow(*program, MainTitle);
        ASSERT_FALSE(mainWindow.empty()) << program->finish(5s).err;
        xdotool({"windowactivate", "--sync", mainWindow});
    }

    std::string awaitWindow(const std::string &title)
    {
        const std::string w = visibleWindow(*program, title);
        if (!w.empty())
            xdotool({"windowactivate", "--sync", w});
        return w;
    }

    void click(const std::string &window, int x, int y)
    {
        xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
    }

    // Every line of the document in order, none lost or doubled, full pages all alike.
    static void expectPrinted(const fs::path &pdf, const std::vector<std::string> &lines)
    {
        const auto pages = pagesOf(pdf);
        ASSERT_FALSE(pages.empty());
        std::vector<std::string> all;
        for (const auto &p : pages)
            all.insert(all.end(), p.begin(), p.end());
        EXPECT_EQ(all, lines);
        const std::size_t perPage = pages.front().size();
        for (std::size_t i = 0; i + 1 < pages.size(); ++i)
            EXPECT_EQ(pages[i].size(), perPage) << "page " << i + 1;
        EXPECT_EQ(static_cast<std::size_t>(pageCount(pdf)), (lines.size() + perPage - 1) / perPage);
        EXPECT_EQ(static_cast<std::size_t>(pageCount(pdf)), pages.size());
    }

    std::string mainWindow;
    fs::path doc, pdf;
};

TEST_F(Print, PrintsEveryLineInOrderWrappedOrAdaptedToThePaper)
{
    const std::vector<std::string> lines = documentLines(250);
    writeDocument(lines);
    start({{"QUILLAX_PRINTER", "pdf:" + pdf.string()}});
    keys({"ctrl+p"});
    ASSERT_TRUE(waitForPdf(pdf));
    expectPrinted(pdf, lines);
    const int wrappedPages = pageCount(pdf);

    // Text adapted: the widest line fills the paper's width, so fewer lines fit a page.
    fs::remove(pdf);
    keys({"ctrl+1"});
    const std::string options = awaitWindow(OptionsTitle);
    ASSERT_FALSE(options.empty());
    click(options, 20, 117); // "Text adapted"
    keys({"p"});             // Print
    ASSERT_TRUE(waitUntilHidden(*program, options));
    ASSERT_TRUE(waitForPdf(pdf));
    expectPrinted(pdf, lines);
    EXPECT_GT(pageCount(pdf), wrappedPages);
}

// Every character prints as the editor shows it in the code set, drawn as those letters: the
// printed text reads back as the editor's text, and the page holds no picture of it.
TEST_F(Print, EveryCodeSetPrintsItsOwnCharacters)
{
    struct Case {
        const char *codeSet;
        const char *iconvName; // the same characters' bytes, as iconv writes them
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"ISO-8859-15",
         "ISO-8859-15",
         {"Euro and friends:", "\u20AC \u0152 \u0153 \u0160 \u0161 \u017D \u017E \u0178"}},
        {"ISO-8859-2",
         "ISO-8859-2",
         {"Polish:", "Za\u017C\u00F3\u0142\u0107 g\u0119\u015Bl\u0105 ja\u017A\u0144"}},
        {"Amiga-1251", "CP1251", {"Russian:", "\u041F\u0440\u0438\u0432\u0435\u0442, \u043C\u0438\u0440!"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.codeSet);
        std::string utf8;
        for (const std::string &l : c.lines)
            utf8 += l + "\n";
        const ChildResult bytes = runChild(QX_ICONV, {"-f", "UTF-8", "-t", c.iconvName}, {}, utf8);
        ASSERT_EQ(bytes.exitCode, 0) << bytes.err;
        std::ofstream(doc, std::ios::binary) << bytes.out;
        fs::remove(pdf);
        start({{"QUILLAX_PRINTER", "pdf:" + pdf.string()}, {"QUILLAX_CODESET", c.codeSet}});
        keys({"ctrl+p"});
        ASSERT_TRUE(waitForPdf(pdf));
        const auto pages = pagesOf(pdf, true);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages.front(), c.lines);
        const ChildResult images = runChild(QX_PDFIMAGES, {"-list", pdf.string()}, {});
        EXPECT_EQ(std::count(images.out.begin(), images.out.end(), '\n'), 2) << "only the list's heading:\n"
                                                                             << images.out;
        program->interrupt();
        program->finish(10s);
        program.reset();
    }
}

// A CUPS scheduler of the test's own (its socket, spool and settings in the sandbox) with one
// queue, the default, whose device writes each job into a file.
class Cups
{
  public:
    explicit Cups(const fs::path &root) : root_(root)
    {
        for (const char *d : {"spool", "cache", "state", "log", "out", "bin/backend", "ppd"})
            fs::create_directories(root_ / d);
        fs::permissions(root_ / "out", fs::perms::all);
        fs::create_directory_symlink(QX_CUPS_SERVERBIN "/daemon", root_ / "bin" / "daemon");
        fs::create_directory_symlink(QX_CUPS_SERVERBIN "/filter", root_ / "bin" / "filter");
        const fs::path backend = root_ / "bin" / "backend" / "capture";
        std::ofstream(backend)
            << "#!/bin/sh\n"
               "[ $# -eq 0 ] && { echo 'direct capture \"Unknown\" \"File capture\"'; exit 0; }\n"
               "out=\"${DEVICE_URI#capture:}\"\n"
               "if [ -n \"$6\" ]; then cat \"$6\"; else cat; fi > \"$out.part\" && mv \"$out.part\" "
               "\"$out\"\n";
        ::chmod(backend.c_str(), 0700); // run as root, as the scheduler does for private backends
        std::ofstream(root_ / "cupsd.conf") << "Listen " << socket().string() << "\nLogLevel warn\n"
                                            << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n";
        std::ofstream(root_ / "cups-files.conf")
            << "FileDevice Yes\nServerRoot " << root_.string() << "\nServerBin " << (root_ / "bin").string()
            << "\nRequestRoot " << (root_ / "spool").string() << "\nCacheDir " << (root_ / "cache").string()
            << "\nStateDir " << (root_ / "state").string() << "\nTempDir " << (root_ / "spool").string()
            << "\nErrorLog " << (root_ / "log" / "error_log").string() << "\nAccessLog "
            << (root_ / "log" / "access_log").string() << "\nPageLog "
            << (root_ / "log" / "page_log").string() << "\n";
        cupsd_ = std::make_unique<Child>(QX_CUPSD,
                                         std::vector<std::string>{"-f", "-c", (root_ / "cupsd.conf").string(),
                                                                  "-s", (root_ / "cups-files.conf").string()},
                                         std::map<std::string, std::string>{});
        for (int i = 0; i < 100 && !fs::exists(socket()); ++i)
            std::this_thread::sleep_for(50ms);
    }
    ~Cups()
    {
        if (cupsd_) {
            resume();
            cupsd_->interrupt();
            cupsd_->finish(10s);
        }
    }
    fs::path socket() const { return root_ / "cups.sock"; }
    fs::path output() const { return root_ / "out" / "job.pdf"; }
    // With a driver (a PPD), the queue tells its printer's imageable area.
    bool addDefaultQueue(const std::string &ppd = "")
    {
        const std::map<std::string, std::string> env{{"CUPS_SERVER", socket().string()}};
        std::vector<std::string> args{"-p", "quillaxtest", "-E", "-v", "capture:" + output().string()};
        if (ppd.empty()) {
            args.insert(args.end(), {"-m", "raw"});
        } else {
            std::ofstream(root_ / "ppd" / "test.ppd") << ppd;
            args.insert(args.end(), {"-P", (root_ / "ppd" / "test.ppd").string()});
        }
        const ChildResult add = runChild(QX_LPADMIN, args, env);
        const ChildResult def = runChild(QX_LPADMIN, {"-d", "quillaxtest"}, env);
        return add.exitCode == 0 && def.exitCode == 0;
    }
    std::string log() const { return readBytes(root_ / "log" / "error_log"); }
    std::map<std::string, std::string> env() const { return {{"CUPS_SERVER", socket().string()}}; }
    bool reject() { return runChild(QX_CUPSREJECT, {"quillaxtest"}, env()).exitCode == 0; }
    // Every job the scheduler knows, done or not, one a line.
    std::string jobs() { return runChild(QX_LPSTAT, {"-W", "all", "-o", "quillaxtest"}, env()).out; }
    // The scheduler stopped as a debugger or an overloaded machine stops it, and let go again.
    void pause() { ::kill(cupsd_->pid(), SIGSTOP); }
    void resume() { ::kill(cupsd_->pid(), SIGCONT); }

  private:
    fs::path root_;
    std::unique_ptr<Child> cupsd_;
};

TEST_F(Print, PrintsThroughTheSystemsDefaultQueue)
{
    Cups cups(box->root() / "cups");
    ASSERT_TRUE(fs::exists(cups.socket())) << cups.log();
    ASSERT_TRUE(cups.addDefaultQueue()) << cups.log();
    const std::vector<std::string> lines = documentLines(120);
    writeDocument(lines);
    start({{"CUPS_SERVER", cups.socket().string()}, {"QUILLAX_PRINTER", ""}});
    keys({"ctrl+p"});
    ASSERT_TRUE(waitForPdf(cups.output())) << cups.log();
    expectPrinted(cups.output(), lines);
}

// A queue whose printer cannot reach the outer 15 mm of an A4 sheet: the text stays inside.
TEST_F(Print, KeepsInsideTheQueuesImageableArea)
{
    const std::string ppd =
        "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
        "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n*PCFileName: \"QXTEST.PPD\"\n"
        "*Manufacturer: \"Test\"\n*Product: \"(Test)\"\n*ModelName: \"Quillax Test\"\n"
        "*ShortNickName: \"Quillax Test\"\n*NickName: \"Quillax Test\"\n"
        "*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n*ColorDevice: False\n"
        "*DefaultColorSpace: Gray\n*FileSystem: False\n*Throughput: \"1\"\n"
        "*cupsFilter: \"application/pdf 0 -\"\n"
        "*OpenUI *PageSize/Media Size: PickOne\n*OrderDependency: 10 AnySetup *PageSize\n"
        "*DefaultPageSize: A4\n*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
        "*CloseUI: *PageSize\n*OpenUI *PageRegion: PickOne\n"
        "*OrderDependency: 10 AnySetup *PageRegion\n*DefaultPageRegion: A4\n"
        "*PageRegion A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n*CloseUI: *PageRegion\n"
        "*DefaultImageableArea: A4\n*ImageableArea A4/A4: \"42.5 42.5 552.5 799.5\"\n"
        "*DefaultPaperDimension: A4\n*PaperDimension A4/A4: \"595 842\"\n";
    Cups cups(box->root() / "cups");
    ASSERT_TRUE(fs::exists(cups.socket())) << cups.log();
    ASSERT_TRUE(cups.addDefaultQueue(ppd)) << cups.log();
    std::vector<std::string> lines;
    for (int i = 1; i <= 80; ++i)
        lines.push_back("Line " + std::to_string(i) +
                        " runs on with words until it is wider than the paper and wraps onto the next line.");
    writeDocument(lines);
    start({{"CUPS_SERVER", cups.socket().string()}, {"QUILLAX_PRINTER", ""}});
    keys({"ctrl+p"});
    ASSERT_TRUE(waitForPdf(cups.output())) << cups.log();
    const ChildResult boxes = runChild(QX_PDFTOTEXT, {"-bbox", cups.output().string(), "-"}, {});
    double xMin = 1e9, yMin = 1e9, xMax = 0, yMax = 0;
    std::size_t words = 0;
    for (std::size_t at = 0; (at = boxes.out.find("<word xMin=\"", at)) != std::string::npos; ++at, ++words) {
        double a = 0, b = 0, c = 0, d = 0;
        std::sscanf(boxes.out.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &a,
                    &b, &c, &d);
        xMin = std::min(xMin, a), yMin = std::min(yMin, b), xMax = std::max(xMax, c),
        yMax = std::max(yMax, d);
    }
    ASSERT_GT(words, 0u);
    EXPECT_GE(xMin, 42.5);
    EXPECT_GE(yMin, 42.5);
    EXPECT_LE(xMax, 552.5);
    EXPECT_LE(yMax, 799.5);
}

// Whether a process of that name runs as a child of `parent`.
bool hasChild(int parent, const std::string &name)
{
    for (const auto &e : fs::directory_iterator("/proc")) {
        const std::string pid = e.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string stat;
        std::getline(std::ifstream(e.path() / "stat"), stat);
        const std::size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos ||
            stat.substr(open + 1, close - open - 1) != name)
            continue;
        std::istringstream rest(stat.substr(close + 2));
        std::string state;
        int ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent)
            return true;
    }
    return false;
}

// Waits until the process runs a thread of that name (as the system shortens it, 15 bytes).
bool waitForThread(int pid, const std::string &name)
{
    const auto until = std::chrono::steady_clock::now() + testTime(30s);
    while (std::chrono::steady_clock::now() < until) {
        std::error_code ec;
        for (const auto &t : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
            std::string comm;
            std::getline(std::ifstream(t.path() / "comm"), comm);
            if (comm == name.substr(0, 15))
                return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

class PrintQueue : public Print
{
  public:
    void SetUp() override
    {
        Print::SetUp();
        cups = std::make_unique<Cups>(box->root() / "cups");
        ASSERT_TRUE(fs::exists(cups->socket())) << cups->log();
        ASSERT_TRUE(cups->addDefaultQueue()) << cups->log();
    }
    void TearDown() override
    {
        // The program goes before its scheduler, the scheduler before its folder.
        if (cups)
            cups->resume();
        if (program && program->running()) {
            program->interrupt();
            program->finish(20s);
        }
        cups.reset();
        Print::TearDown();
    }
    enum class Requesters { Answered, Shown };
    // The program printing to the default queue; its questions are answered with their default
    // and written to its standard error, or shown for real.
    void startPrinting(int lines, Requesters requesters = Requesters::Answered)
    {
        startJob(lines, requesters);
        status = awaitWindow(StatusTitle);
        ASSERT_FALSE(status.empty());
    }
    void startJob(int lines, Requesters requesters = Requesters::Answered)
    {
        printedLines = documentLines(lines);
        writeDocument(printedLines);
        const fs::path answers = box->root() / "answers";
        std::ofstream(answers).flush();
        std::map<std::string, std::string> env{{"CUPS_SERVER", cups->socket().string()},
                                               {"QUILLAX_PRINTER", ""}};
        if (requesters == Requesters::Answered)
            env["QUILLAX_RESPONDER"] = answers.string();
        start(env);
        keys({"ctrl+p"});
    }
    // A termination signal ends the program at once (the sanitizers' builds end more slowly).
    void expectEndsAtOnceOnTermination()
    {
        const auto before = std::chrono::steady_clock::now();
        ::kill(program->pid(), SIGTERM);
        while (program->running() && std::chrono::steady_clock::now() - before < 10s)
            std::this_thread::sleep_for(10ms);
        const auto took = std::chrono::steady_clock::now() - before;
        EXPECT_FALSE(program->running());
        EXPECT_LT(took, testTime(1s));
    }
    std::unique_ptr<Cups> cups;
    std::vector<std::string> printedLines;
    std::string status;
};

TEST_F(PrintQueue, AJobTheQueueRefusesMidwaySaysWhyAndPrintsNothing)
{
    startPrinting(6000);
    // Held while the queue turns the job away, so a loaded machine cannot let the program hand
    // the job over first.
    ::kill(program->pid(), SIGSTOP);
    const bool rejected = cups->reject();
    ::kill(program->pid(), SIGCONT);
    ASSERT_TRUE(rejected) << cups->log();
    EXPECT_TRUE(program->waitForError("Your printer returned an error to me.", 60s));
    EXPECT_TRUE(program->waitForError("is not accepting jobs", 5s));
    EXPECT_TRUE(waitUntilHidden(*program, status));
    EXPECT_EQ(cups->jobs(), "");
}

TEST_F(PrintQueue, CancelAtOnceLetsAtMostOnePageReachTheQueueAndTheNextPrintWorks)
{
    startPrinting(3000);
    const Geometry g = geometryOf(status);
    click(status, g.w / 2, g.h - 12); // Cancel, the row under the gauge
    ASSERT_TRUE(waitUntilHidden(*program, status));
    // The job is over: what it handed the queue, the scheduler knows by now.
    if (!cups->jobs().empty()) {
        ASSERT_TRUE(waitForPdf(cups->output()));
        EXPECT_LE(pageCount(cups->output()), 1);
    }
    xdotool({"windowactivate", "--sync", mainWindow});
    keys({"ctrl+p"});
    ASSERT_TRUE(waitForPdf(cups->output(), 60s)) << cups->log();
    expectPrinted(cups->output(), printedLines);
}

// The scheduler stops answering while the job is handed over: the status window and its Cancel
// stay, and a termination signal still ends the program at once.
TEST_F(PrintQueue, AStoppedSchedulerHoldsNeitherTheStatusWindowNorTheEnd)
{
    startPrinting(3000);
    cups->pause();
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (!hasChild(program->pid(), "lp") && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(hasChild(program->pid(), "lp")) << "the job never handed its pages over";
    EXPECT_FALSE(visibleWindow(*program, StatusTitle).empty());
    expectEndsAtOnceOnTermination();
    cups->resume();
}

// The queue's refusal is up on the screen, nobody answers it, and the program is told to end.
TEST_F(PrintQueue, AnErrorRequesterOfTheJobHoldsNotTheEnd)
{
    startPrinting(6000, Requesters::Shown);
    ASSERT_TRUE(cups->reject()) << cups->log();
    ASSERT_FALSE(awaitWindow(ErrorTitle).empty());
    expectEndsAtOnceOnTermination();
}

// The scheduler stopped before the job asks for its queue: the job says so in a while, and the
// main window goes on meanwhile.
TEST_F(PrintQueue, AStoppedSchedulerFailsTheJobAndTheMainWindowGoesOn)
{
    cups->pause();
    startJob(50);
    EXPECT_TRUE(program->waitForError("Your printer returned an error to me.", testTime(30s)));
    EXPECT_TRUE(program->waitForError("does not answer", 5s));
    // The main window still takes keys: the options window opens.
    xdotool({"windowactivate", "--sync", mainWindow});
    keys({"ctrl+1"});
    EXPECT_FALSE(awaitWindow(OptionsTitle).empty());
    expectEndsAtOnceOnTermination();
}

// The program is told to end while its job still waits for a stopped scheduler.
TEST_F(PrintQueue, AJobWaitingForAStoppedSchedulerHoldsNotTheEnd)
{
    cups->pause();
    startJob(50);
    ASSERT_TRUE(waitForThread(program->pid(), "QuillaxPrintProcess")) << "the job never started";
    expectEndsAtOnceOnTermination();
}

} // namespace
