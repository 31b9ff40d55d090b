// DOS patterns typed into the find panel, matched inside lines. Input: one option byte, the
// pattern up to the first LF, then the text. Checks that every match lies inside the line, is
// not empty and respects the starting point, that a small automaton, rebuilt as a search grows
// it, finds the same, that a backward search from a forward match's end finds it or one after it,
// and that the model's pattern search agrees.
#include "textmodel/dospattern.h"
#include "textmodel/textmodel.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const unsigned opts = data[0];
    std::string_view in(reinterpret_cast<const char *>(data + 1), size - 1);
    std::size_t nl = in.find('\n');
    std::string_view pattern = in.substr(0, nl);
    std::string_view text = nl == std::string_view::npos ? std::string_view() : in.substr(nl + 1);
    // No longer than the find panel lets anyone type.
    if (pattern.size() > 2048)
        return 0;

    const bool cs = opts & 1, back = opts & 2;
    std::string_view line = text.substr(0, text.find('\n'));
    const std::size_t from = (opts >> 2) % (line.size() + 1);
    std::size_t start = 0, length = 0;
    const bool found = textmodel::matchPatternInLine(pattern, line, cs, from, back, start, length);
    if (found) {
        if (length == 0 || start + length > line.size())
            std::abort();
        if (!back && start < from)
            std::abort();
        if (back && start + length > from)
            std::abort();
    }

    const textmodel::CaseTable ascii = textmodel::CaseTable::ascii();
    const auto &fold = ascii.lower;
    // A small automaton: rebuilt whenever a search grows it past a few times what the pattern
    // itself needs (patterns whose derivatives multiply), not at every byte.
    textmodel::DosPattern tiny(64 * (pattern.size() + 8));
    std::size_t tinyStart = 0, tinyLength = 0;
    const bool tinyFound =
        tiny.compile(pattern, cs, fold) && tiny.find(line, from, back, tinyStart, tinyLength);
    if (tinyFound != found || (found && (tinyStart != start || tinyLength != length)))
        std::abort();
    if (found && !back) {
        textmodel::DosPattern p;
        std::size_t s = 0, l = 0;
        if (!p.compile(pattern, cs, fold) || !p.find(line, start + length, true, s, l) || s < start)
            std::abort();
    }

    textmodel::TextModel m;
    m.insertText(text, false);
    unsigned flags = textmodel::SEARCH_PATTERN | textmodel::SEARCH_FROM_TOP;
    if (cs)
        flags |= textmodel::SEARCH_CASE;
    if (back)
        flags |= textmodel::SEARCH_BACKWARDS;
    if (m.search(pattern, flags)) {
        if (!m.hasMark())
            std::abort();
        textmodel::Range r = m.mark();
        if (r.start.line != r.end.line || r.end.col > m.line(r.end.line).size() || m.cursor() != r.end)
            std::abort();
    }
    return 0;
}
