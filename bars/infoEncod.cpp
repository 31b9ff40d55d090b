/*
 * Shows the current page's encoding as a catalog label followed by a short name. The class
 * consists of a constant description, which the shared single-indicator dispatcher receives with
 * each message, and of the function that turns an encoding kind into the text.
 */
#include "bars/infoEncod.h"

#include "bars/indicatorText.h"
#include "core/catalog_ids.h"
#include "core/encodings.h"
#include "mui/group.h"

#include <string>

namespace
{

// The label is cut to its four characters, the whole text to the field.
std::string shownEncoding(LONG encoding)
{
    std::string text = indicatorLabel(MSG_ECD);
    // A kind without a name shows the label alone; appending a null pointer would be undefined.
    if (const char *name = infoEncodName(encoding))
        text += name;
    // The longest name, "ASCII EXT.", has 10 characters, which makes 14 of the 15 behind a
    // four-character label.
    return indicatorField(indicatorCut(text, INFOENCOD_FIELD_CHARS), INFOENCOD_FIELD_CHARS);
}

constexpr SingleIndicator encodingIndicator{MUIA_infoEncod_Encoding, "ECD:???????????", shownEncoding};

IPTR infoEncodDispatcher(IClass *cl, Object *obj, Msg msg)
{
    return singleIndicatorDispatch(encodingIndicator, cl, obj, msg);
}

} // namespace

const char *infoEncodName(LONG encoding)
{
    switch (encoding) {
    case ENC_UTF8_BOM:
        return "UTF8 BOM";
    case ENC_UTF16LE:
        return "UTF16LE";
    case ENC_UTF16BE:
        return "UTF16BE";
    case ENC_UTF32LE:
        return "UTF32LE";
    case ENC_UTF32BE:
        return "UTF32BE";
    case ENC_UTF8:
        return "UTF8";
    case ENC_ASCII_EXT:
        return "ASCII EXT.";
    case ENC_ASCII:
        return "ASCII";
    default:
        return nullptr;
    }
}

MUI_CustomClass *initInfoEncodClass()
{
    return MUI_CreateCustomClass(nullptr, MUIC_Group, nullptr, sizeof(SingleIndicatorData),
                                 infoEncodDispatcher);
}
