#include "bars/indicatorText.h"

#include "core/loc.h"
#include "mui/text.h"

#include <algorithm>
#include <cmath>

std::size_t indicatorChars(std::string_view text)
{
    if (!muiLabelIsUtf8(text))
        return text.size();
    std::size_t chars = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++chars;
    return chars;
}

std::string indicatorCut(std::string_view text, std::size_t chars)
{
    std::size_t end = text.size();
    if (!muiLabelIsUtf8(text)) {
        end = std::min(end, chars);
    } else {
        std::size_t seen = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const bool starts = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
            if (starts && seen++ == chars) {
                end = i;
                break;
            }
        }
    }
    if (end < text.size() && end > 0 && text[end - 1] == '\033')
        --end;
    return std::string(text.substr(0, end));
}

std::string indicatorLabel(LONG number)
{
    const char *label = _(number);
    return indicatorCut(label ? label : "", INDICATOR_LABEL_CHARS);
}

std::string indicatorField(std::string text, std::size_t width)
{
    const std::size_t chars = indicatorChars(text);
    if (chars < width)
        text.append(width - chars, ' ');
    return text;
}

void indicatorFixWidth(MUI_MinMax *mm, float percent)
{
    if (!mm)
        return;
    const float scaled = std::fabs(static_cast<float>(mm->MinWidth) / 100.0f * percent);
    const auto width = static_cast<WORD>(std::min(scaled, static_cast<float>(MUI_MAXMAX)));
    mm->MinWidth = mm->DefWidth = mm->MaxWidth = width;
}
