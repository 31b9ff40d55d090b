// The texts of the information bar's indicators: a catalog label and a value in a field of
// blanks that never overflows and never cuts the value.
#pragma once

#include "mui/area.h"
#include "mui/muimaster.h"

#include <cstddef>
#include <string>
#include <string_view>

// The most characters of a catalog label an indicator shows; a longer translation is cut.
inline constexpr std::size_t INDICATOR_LABEL_CHARS = 4;

// Characters as the Text object shows them: UTF-8 characters for a label shown as UTF-8, else
// bytes of the code set.
std::size_t indicatorChars(std::string_view text);
// The first `chars` characters of the text, cut between characters (an escape left alone at
// the end goes too, so the cut never makes a text code).
std::string indicatorCut(std::string_view text, std::size_t chars);
// The label, cut to INDICATOR_LABEL_CHARS characters.
std::string indicatorLabel(LONG number);
// The text padded with blanks to `width` characters; a longer text is kept whole, so the
// field grows to hold it.
std::string indicatorField(std::string text, std::size_t width);

// Sets the width of an indicator from the superclass's minimum: percent of it, fixed.
void indicatorFixWidth(MUI_MinMax *mm, float percent);

// One field of an indicator: a small framed text.
Object *indicatorText(const char *initial);
// The indicator's group around its fields (all or none of them are taken).
Object *indicatorNew(IClass *cl, Object *obj, opSet *msg, Object *first, Object *second = nullptr);

// An indicator of one field that shows one attribute's value.
struct SingleIndicator {
    IPTR attribute;
    const char *initial;
    std::string (*shown)(LONG value);
};
struct SingleIndicatorData {
    Object *text = nullptr;
    std::string shown;
};
IPTR singleIndicatorDispatch(const SingleIndicator &kind, IClass *cl, Object *obj, Msg msg);
