// A hit of the search of all documents as the results show it.
#pragma once

#include "exec/types.h"

#include <cstddef>
#include <string>
#include <string_view>

// A hit line is the text from the hit to the end of its line (or of the text), at most this
// many bytes.
inline constexpr std::size_t HIT_LINE_MAX = 109;
// Tabs in a hit line reach the next multiple of this many columns, as in the editor.
inline constexpr std::size_t HIT_LINE_TAB = 8;

// The bytes of the hit line that starts at the beginning of `fromHit`.
std::string_view hitLineBytes(std::string_view fromHit);

// Those bytes as the results show them, in UTF-8: document text, so every byte goes through the
// code set (an IANA number; ISO-8859-1 for one without a page). A tab becomes spaces up to the
// next tab stop; the other control bytes show as their control pictures, and the C1 controls
// (which have none) as the replacement character.
std::string hitLineText(std::string_view bytes, ULONG codeSet);
