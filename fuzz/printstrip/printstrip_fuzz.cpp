// The print job's layout of a document on strips, on arbitrary text: wrapped lines or text
// adapted to the paper, any paper width and font size, long lines, tabs, control bytes. The
// first three bytes choose the mode and the font (bit 0 adapted, bit 1 a proportional font), the
// font's size and the paper's width; the rest is the text. Every strip must move the text on and
// stay inside its strip, and the text must take no longer than the same bytes in ordinary lines
// (a strip that measured the rest of its line each time would make a long line quadratic).
#include "prefs/printJob.h"
#include "prefs/printStrip.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <time.h>

namespace
{

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void ensureApplication()
{
    static QGuiApplication *app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "fuzz_printstrip";
        static char *argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
}

// The processor time of this thread: a busy machine that takes the processor away between two
// layouts must not look like a slow layout.
double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Lays the text out on strips as the print job does; the processor seconds it took.
double layOut(const std::string &text, LONG mode, TextFont *font, ULONG paperDots)
{
    const double start = threadSeconds();
    RastPort source;
    source.Font = font;
    Preferences prefs;
    PrinterExtendedData ped;
    ped.ped_XDotsInch = ped.ped_YDotsInch = 300;
    prefs.PrintRightMargin = static_cast<UWORD>(paperDots * 10 / 300);
    PrintGeometry g = printPageGeometry(prefs, ped);
    ULONG widest = 0, height = 0;
    StringPixelWidth(&source, text.c_str(), &widest, &height);
    const auto margin = static_cast<ULONG>(TextLength(&source, "M", 1));
    printStripGeometry(g, ped, mode, font->tf_YSize, widest, margin);
    if (g.stripWidth == 0)
        return 0;
    check(g.stripWidth <= PRINT_WIDEST_STRIP && g.destRows > 0);
    RastPort *strip = ObtainDumpRastPort(&source, g.stripWidth, g.stripHeight, FALSE);
    check(strip != nullptr);
    SetDrMd(strip, JAM2);
    const auto total = static_cast<ULONG>(text.size());
    PrintLine line;
    for (ULONG pos = 0; pos < total;) {
        SetAPen(strip, 1);
        RectFill(strip, 0, 0, static_cast<LONG>(g.stripWidth) - 1, static_cast<LONG>(g.stripHeight) - 1);
        SetAPen(strip, 4);
        Move(strip, static_cast<LONG>(margin), font->tf_Baseline);
        const ULONG next = printStripOfText(strip, text.c_str(), total, pos, g.stripWidth, line);
        check(next > pos && next <= total);
        // What was drawn ends inside the strip (or is a line of which nothing fits, given up).
        check(strip->cp_x <= static_cast<LONG>(g.stripWidth) || (!line.goesOn && next - pos > 0));
        pos = next;
    }
    FreeDumpRastPort(strip);
    return threadSeconds() - start;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 3)
        return 0;
    ensureApplication();
    const LONG mode = (data[0] & 1) ? PRINT_TEXT_ADAPTED : PRINT_WRAP_LINES;
    const char *family = (data[0] & 2) ? "DejaVu Sans.font" : "DejaVu Sans Mono.font";
    const TextAttr attr{family, static_cast<UWORD>(4 + data[1] % 60), 0, 0};
    const ULONG paperDots = 300 + data[2] * 12UL; // 1 to about 11 inches
    // The text ends at a NUL, as the document's copy does.
    std::string text(reinterpret_cast<const char *>(data + 3), size - 3);
    text.resize(std::min(text.size(), text.find('\0')));
    TextFont *font = OpenDiskFont(&attr);
    check(font != nullptr);
    // The same bytes in ordinary lines, a line end every 64 bytes, first: it also pays for
    // what the font makes ready once.
    std::string lines = text;
    for (std::size_t i = 63; i < lines.size(); i += 64)
        lines[i] = '\n';
    const double ordinary = layOut(lines, mode, font, paperDots);
    const double seconds = layOut(text, mode, font, paperDots);
    check(seconds <= 4 * ordinary + 0.05);
    CloseFont(font);
    return 0;
}
