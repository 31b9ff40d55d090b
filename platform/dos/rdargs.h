// ReadArgs: command-line arguments parsed against a template.
//
// A template is a comma-separated list of items; each item is one or more names joined by '='
// (aliases) followed by modifiers: /A required, /K only with its keyword, /S switch (DOSTRUE
// when given), /T toggle (flips the slot, or KEY=ON/OFF), /N number (the slot points to a LONG),
// /M the remaining plain words (a NULL-ended array of strings, or of LONG pointers with /N),
// /F the rest of the line. Keywords match without regard to case, as "KEY value" or "KEY=value".
// Words in "..." are never keywords; inside them *" is a quote, ** a star, *N a line end and
// *E an escape. The argument array has one IPTR slot per item; slots of items not given keep
// what the caller put there, and nothing is written unless the whole line parses.
#pragma once

#include "dos/dos.h"

#include <string>
#include <string_view>

struct CSource {
    CONST_STRPTR CS_Buffer = nullptr;
    LONG CS_Length = 0;
    LONG CS_CurChr = 0;
};

struct RDArgsStore;

inline constexpr LONG RDAF_NOPROMPT = 1 << 0; // a lone "?" is not answered with a prompt

struct RDArgs {
    CSource RDA_Source;                 // when CS_Buffer is set, parsed instead of GetArgStr()
    CONST_STRPTR RDA_ExtHelp = nullptr; // shown when "?" is answered with "?" again
    LONG RDA_Flags = 0;
    RDArgsStore *RDA_Store = nullptr; // the parsed values; freed by FreeArgs
    bool RDA_MadeByReadArgs = false;
};

// Parses the source against the template into the array. With a NULL args a structure is made
// and returned. NULL with IoErr on failure. A lone "?" prints the template and ": " to Output()
// and reads the line to parse from Input(); "?" again prints RDA_ExtHelp and asks once more.
RDArgs *ReadArgs(CONST_STRPTR tmpl, IPTR *array, RDArgs *args);
void FreeArgs(RDArgs *args);

// The argument line for ReadArgs made from a process's argv (argv[0] left out): every word that
// would not come back as itself is quoted, with the escapes above. Ends with a line end.
std::string argStrFromArgv(int argc, const char *const argv[]);

// Inside the DOS layer: releases the parsed values.
void freeArgsStore(RDArgs *args);
