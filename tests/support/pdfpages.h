// Reading a printed PDF back with poppler's tools: its text, its word boxes, its pictures and
// its pages as grey pixels.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct PdfTools {
    std::string pdftotext, pdftoppm, pdfimages;
};

struct PdfWord {
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0; // points from the page's top left
    std::string text;
};

// A page as grey levels, 0 black to 255 white, row by row.
struct GreyPage {
    int width = 0, height = 0;
    std::vector<unsigned char> grey;
    unsigned char at(int x, int y) const { return grey[static_cast<std::size_t>(y) * width + x]; }
    bool inked(int x, int y) const { return at(x, y) < 128; }
};

// The text of every page (pdftotext -layout off), pages separated by form feeds.
std::string pdfText(const PdfTools &tools, const std::filesystem::path &pdf);
// The words of every page with their boxes.
std::vector<PdfWord> pdfWords(const PdfTools &tools, const std::filesystem::path &pdf);
// The pictures the PDF holds (pdfimages -list rows).
int pdfImageCount(const PdfTools &tools, const std::filesystem::path &pdf);
// One page (from 1) at a resolution; empty when it cannot be read.
GreyPage pdfGreyPage(const PdfTools &tools, const std::filesystem::path &pdf, int page, int dpi);
// The rows from the first inked one to the last, -1 each without ink.
std::pair<int, int> inkedRows(const GreyPage &page);
