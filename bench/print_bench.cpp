// Printing 10,000 lines of prose into a PDF file: the print job's whole path (the print process,
// its strips, printer.device writing the file) against the toolkit's own printout of the same
// text (QTextDocument::print in a monospaced 10-point font), side by side in one run, each as
// time and file size, min/median/max over several runs. Then one line of 2,900,000 characters
// wrapped onto the paper, against the same characters in ordinary lines.
#include "bench/inprocess.h"
#include "bench/prose.h"
#include "bench/stats.h"
#include "core/quillax.h"
#include "devices/printer.h"
#include "exec/exec.h"
#include "graphics/rastport.h"
#include "prefs/printJob.h"

#include <QApplication>
#include <QFont>
#include <QPrinter>
#include <QTextDocument>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

constexpr int runs = 7;

// The print process on a text, as the application starts it; the seconds to its last message.
double printJob(const std::string &text)
{
    MsgPort *reply = CreateMsgPort();
    PrintStartMsg msg;
    std::string copy = text;
    msg.psm_Text = copy.data();
    msg.psm_WindowFont = OpenFont(screenFontAttr());
    msg.psm_RastPortCopy.Font = msg.psm_WindowFont;
    msg.psm_RastPort = &msg.psm_RastPortCopy;
    msg.psm_Colours = *screenViewPort()->ColorMap;
    msg.psm_TextMode = PRINT_WRAP_LINES;
    msg.psm_Message.mn_ReplyPort = reply;
    const auto start = std::chrono::steady_clock::now();
    Process *p = CreateNewProcTags(NP_Entry, subPrintProcess, NP_Name, PrintProcessName);
    PutMsg(ProcessPort(p), &msg.psm_Message);
    WaitPort(reply);
    GetMsg(reply);
    WaitProcess(p);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    DeleteMsgPort(reply);
    CloseFont(msg.psm_WindowFont);
    return seconds;
}

double toolkitPrintout(const std::string &text, const fs::path &pdf)
{
    const auto start = std::chrono::steady_clock::now();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf.string()));
    QTextDocument doc;
    doc.setDefaultFont(QFont(QStringLiteral("DejaVu Sans Mono"), 10));
    doc.setPlainText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
    doc.print(&printer);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Figures {
    std::vector<double> seconds, megabytes;
};

Figures measure(const fs::path &pdf, int count, const std::function<double()> &run)
{
    Figures f;
    for (int i = 0; i < count; ++i) {
        fs::remove(pdf);
        f.seconds.push_back(run());
        f.megabytes.push_back(fs::exists(pdf) ? static_cast<double>(fs::file_size(pdf)) / (1 << 20) : 0);
    }
    return f;
}

// Ours and the baseline take turns, so that a change in the machine's load falls on both.
void measureInTurns(const fs::path &pdf, int count, const std::function<double()> &ours,
                    const std::function<double()> &baseline, Figures &oursOut, Figures &baselineOut)
{
    for (int i = 0; i < count; ++i) {
        Figures a = measure(pdf, 1, ours), b = measure(pdf, 1, baseline);
        oursOut.seconds.push_back(a.seconds[0]);
        oursOut.megabytes.push_back(a.megabytes[0]);
        baselineOut.seconds.push_back(b.seconds[0]);
        baselineOut.megabytes.push_back(b.megabytes[0]);
    }
}

void report(const char *who, const Figures &f)
{
    std::printf("%-34s time s %s   size MB %s\n", who, minMedianMax(f.seconds, 3).c_str(),
                minMedianMax(f.megabytes, 3).c_str());
}

// Ours over the baseline: min over min, median over median, max over max.
void ratios(const Figures &ours, const Figures &baseline)
{
    auto sorted = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    const std::vector<double> a = sorted(ours.seconds), b = sorted(baseline.seconds);
    const std::vector<double> am = sorted(ours.megabytes), bm = sorted(baseline.megabytes);
    const std::size_t mid = a.size() / 2;
    std::printf("%-34s time %.2fx/%.2fx/%.2fx   size %.2fx\n", "ratio (ours / toolkit)",
                a.front() / b.front(), a[mid] / b[mid], a.back() / b.back(), am[mid] / bm[mid]);
}

} // namespace

int main(int argc, char **argv)
{
    const Sandbox sandbox("print-bench");
    bench::useSandbox(sandbox);
    if (!bench::openLibraries())
        return 1;
    // --job: the print job's run only, once (for a profiler).
    const bool jobOnly = argc > 1 && std::string(argv[1]) == "--job";
    // --lines: the 10,000 lines against the toolkit only.
    const bool linesOnly = argc > 1 && std::string(argv[1]) == "--lines";
    const fs::path pdf = sandbox.root() / "out.pdf";
    setenv("QUILLAX_PRINTER", ("pdf:" + pdf.string()).c_str(), 1);

    // 10,000 lines of prose, blank lines between paragraphs included.
    std::string text = bench::prose(bench::Language::English, 700000);
    std::size_t lines = 0, cut = 0;
    for (; cut < text.size() && lines < 10000; ++cut)
        lines += text[cut] == '\n';
    text.resize(cut);

    if (jobOnly) {
        std::printf("%.3f s\n", printJob(text));
        closeStuff();
        return 0;
    }
    std::printf("10,000 lines (%zu bytes) into a PDF, min/median/max over %d runs "
                "(goal: at most 2x the time and 10x the size of the toolkit's printout)\n",
                text.size(), runs);
    Figures ours, toolkit;
    measureInTurns(
        pdf, runs, [&] { return printJob(text); }, [&] { return toolkitPrintout(text, pdf); }, ours, toolkit);
    report("print job", ours);
    report("toolkit printout (QTextDocument)", toolkit);
    ratios(ours, toolkit);
    if (linesOnly) {
        closeStuff();
        return 0;
    }

    // The same characters as one line: wrapped, each strip costs what its own characters cost.
    std::string oneLine = bench::prose(bench::Language::English, 2900000);
    std::string ordinary = oneLine;
    for (char &c : oneLine)
        if (c == '\n')
            c = ' ';
    std::printf("\n2,900,000 characters wrapped onto the paper, min/median/max over 3 runs "
                "(goal: the one line in about the time of the ordinary lines)\n");
    report("one line", measure(pdf, 3, [&] { return printJob(oneLine); }));
    report("ordinary lines", measure(pdf, 3, [&] { return printJob(ordinary); }));
    closeStuff();
    return 0;
}
