/*
 * Runs poppler's command line tools as child processes and parses what they print on standard
 * output into text, word boxes, a picture count or grey pixels. The exit codes are not looked at,
 * so a tool that fails shows up as empty or short output. The ink search at the end starts no tool
 * and works on a page already read.
 */
#include "support/pdfpages.h"

#include "support/process.h"

#include <cstring>
#include <sstream>

std::string pdfText(const PdfTools &tools, const std::filesystem::path &pdf)
{
    return runChild(tools.pdftotext, {pdf.string(), "-"}, {}).out;
}

std::vector<PdfWord> pdfWords(const PdfTools &tools, const std::filesystem::path &pdf)
{
    const std::string html = runChild(tools.pdftotext, {"-bbox", pdf.string(), "-"}, {}).out;
    std::vector<PdfWord> words;
    // For xMin="72.5" this skips the four letters and the two characters =" so that stod starts at
    // 72.5 and stops at the closing quote; an absent attribute counts as 0.
    const auto number = [](const std::string &tag, const char *name) {
        const std::size_t at = tag.find(std::string(name) + "=\"");
        return at == std::string::npos ? 0.0 : std::stod(tag.substr(at + std::strlen(name) + 2));
    };
    for (std::size_t at = 0; (at = html.find("<word ", at)) != std::string::npos;) {
        const std::size_t close = html.find('>', at);
        const std::size_t end = html.find("</word>", close);
        if (close == std::string::npos || end == std::string::npos)
            break;
        const std::string tag = html.substr(at, close - at);
        words.push_back({number(tag, "xMin"), number(tag, "yMin"), number(tag, "xMax"), number(tag, "yMax"),
                         html.substr(close + 1, end - close - 1)});
        at = end;
    }
    return words;
}

int pdfImageCount(const PdfTools &tools, const std::filesystem::path &pdf)
{
    const std::string list = runChild(tools.pdfimages, {"-list", pdf.string()}, {}).out;
    std::istringstream in(list);
    std::string line;
    int rows = 0;
    for (int n = 0; std::getline(in, line); ++n)
        rows += n >= 2 && !line.empty(); // two lines of heading
    return rows;
}

GreyPage pdfGreyPage(const PdfTools &tools, const std::filesystem::path &pdf, int page, int dpi)
{
    const std::string p = std::to_string(page);
    const ChildResult r =
        runChild(tools.pdftoppm, {"-gray", "-r", std::to_string(dpi), "-f", p, "-l", p, pdf.string()}, {});
    GreyPage g;
    std::istringstream in(r.out);
    std::string magic;
    int maxValue = 0;
    if (!(in >> magic >> g.width >> g.height >> maxValue) || magic != "P5" || maxValue != 255)
        return {};
    // Exactly one white space byte parts the header from the pixels. Skipping more would swallow
    // pixels whose value happens to be that of a space or newline.
    in.get();
    g.grey.resize(static_cast<std::size_t>(g.width) * g.height);
    in.read(reinterpret_cast<char *>(g.grey.data()), static_cast<std::streamsize>(g.grey.size()));
    if (in.gcount() != static_cast<std::streamsize>(g.grey.size()))
        return {};
    return g;
}

std::pair<int, int> inkedRows(const GreyPage &page)
{
    int first = -1, last = -1;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            if (page.inked(x, y)) {
                // The first inked row is set once, while the last moves down with each inked row;
                // one dark pixel settles a row.
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
    return {first, last};
}
