// Basic types of the system idiom. Pointer-holding words are IPTR; LONG is for numbers only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

using IPTR = std::uintptr_t;
using SIPTR = std::intptr_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using WORD = std::int16_t;
using UWORD = std::uint16_t;
using BYTE = std::int8_t;
using UBYTE = std::uint8_t;
using BOOL = std::int16_t;
using APTR = void *;
using CONST_APTR = const void *;
using STRPTR = char *;
using CONST_STRPTR = const char *;
using BPTR = IPTR;

inline constexpr LONG TRUE = 1;
inline constexpr LONG FALSE = 0;
inline constexpr LONG DOSTRUE = -1;
inline constexpr LONG DOSFALSE = 0;

// Converts anything the system passes in a message or tag word into an IPTR.
// Signed numbers keep their sign when read back as LONG.
template <class T> constexpr IPTR toIPTR(T v)
{
    if constexpr (std::is_same_v<T, std::nullptr_t>)
        return 0;
    else if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<IPTR>(v);
    else if constexpr (std::is_enum_v<T>)
        return static_cast<IPTR>(static_cast<std::underlying_type_t<T>>(v));
    else if constexpr (std::is_signed_v<T>)
        return static_cast<IPTR>(static_cast<SIPTR>(v));
    else
        return static_cast<IPTR>(v);
}

// Reads a message or tag word as the type the receiver expects.
template <class T> constexpr T fromIPTR(IPTR v)
{
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(v);
    else
        return static_cast<T>(v);
}
