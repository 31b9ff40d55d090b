// IFF reading and writing: FORM, LIST, CAT and PROP groups over a stream.
// Chunk sizes are big-endian; every size read is checked against what its container
// (and, when the stream knows it, the file) still holds, and a chunk that does not fit
// is refused with IFFERR_MANGLED before any of it is read.
#pragma once

#include "exec/types.h"
#include "utility/hooks.h"

#include <vector>

struct IFFHandle;

// Four-character identifiers: MAKE_ID('F','O','R','M').
constexpr LONG MAKE_ID(char a, char b, char c, char d)
{
    return static_cast<LONG>((static_cast<ULONG>(static_cast<UBYTE>(a)) << 24) |
                             (static_cast<ULONG>(static_cast<UBYTE>(b)) << 16) |
                             (static_cast<ULONG>(static_cast<UBYTE>(c)) << 8) | static_cast<UBYTE>(d));
}

inline constexpr LONG ID_FORM = MAKE_ID('F', 'O', 'R', 'M');
inline constexpr LONG ID_LIST = MAKE_ID('L', 'I', 'S', 'T');
inline constexpr LONG ID_CAT = MAKE_ID('C', 'A', 'T', ' ');
inline constexpr LONG ID_PROP = MAKE_ID('P', 'R', 'O', 'P');
inline constexpr LONG ID_NULL = MAKE_ID(' ', ' ', ' ', ' ');

// Results of ParseIFF and the other calls: 0 is success, errors are negative.
inline constexpr LONG IFFERR_EOF = -1;     // the top-level group ended: a normal end
inline constexpr LONG IFFERR_EOC = -2;     // the current chunk ended (step mode, stop-on-exit)
inline constexpr LONG IFFERR_READ = -3;    // the stream failed to read
inline constexpr LONG IFFERR_WRITE = -4;   // the stream failed to write
inline constexpr LONG IFFERR_SEEK = -5;    // the stream failed to seek
inline constexpr LONG IFFERR_MANGLED = -6; // a size does not fit its container or the file
inline constexpr LONG IFFERR_SYNTAX = -7;  // a bad identifier or a chunk where none may be
inline constexpr LONG IFFERR_NOTIFF = -8;  // the stream does not start with FORM, LIST or CAT
inline constexpr LONG IFFERR_NOMEM = -9;
inline constexpr LONG IFFERR_NOSCOPE = -10; // no chunk is open for this call
inline constexpr LONG IFFERR_NOHOOK = -11;  // the handle has no stream

// OpenIFF modes.
inline constexpr LONG IFFF_READ = 0;
inline constexpr LONG IFFF_WRITE = 1;
// InitIFF stream flags: what the custom stream can seek.
inline constexpr LONG IFFF_FSEEK = 2; // forward
inline constexpr LONG IFFF_RSEEK = 4; // forward and backward

// ParseIFF modes.
inline constexpr LONG IFFPARSE_SCAN = 0; // run to the next stop chunk
inline constexpr LONG IFFPARSE_STEP = 1; // one step: into the next chunk, or out of the current one

// PushChunk size when the writer does not know it yet; PopChunk fills it in.
inline constexpr LONG IFFSIZE_UNKNOWN = -1;

struct ContextNode {
    LONG cn_ID = 0;
    LONG cn_Type = 0;
    LONG cn_Size = 0; // data bytes, without header and pad byte
    LONG cn_Scan = 0; // data bytes read or written so far (a group's type counts)
};

struct StoredProperty {
    LONG sp_Size = 0;
    APTR sp_Data = nullptr;
};

struct IFFHandle {
    IPTR iff_Stream = 0; // the stream: a dos file handle, a buffer, or a custom stream's own word
    ULONG iff_Flags = 0; // IFFF_READ or IFFF_WRITE once open
    LONG iff_Depth = 0;  // number of open contexts
};

// Custom streams: the hook gets the handle as object and an IFFStreamCmd as message, and
// returns the number of bytes moved for READ/WRITE (negative on failure), 0 for a good SEEK
// (sc_NBytes is relative to the current position), 0 for INIT/CLEANUP.
struct IFFStreamCmd {
    LONG sc_Command;
    APTR sc_Buf;
    LONG sc_NBytes;
};
inline constexpr LONG IFFCMD_INIT = 0;
inline constexpr LONG IFFCMD_CLEANUP = 1;
inline constexpr LONG IFFCMD_READ = 2;
inline constexpr LONG IFFCMD_WRITE = 3;
inline constexpr LONG IFFCMD_SEEK = 4;

IFFHandle *AllocIFF();
void FreeIFF(IFFHandle *iff); // closes it first when still open

void InitIFF(IFFHandle *iff, LONG flags, Hook *streamHook);
// iff_Stream is a dos file handle (BPTR from Open).
void InitIFFasDOS(IFFHandle *iff);
// iff_Stream is set to the buffer: reading starts at its first byte, writing appends to it
// (and patches sizes in place).
void InitIFFasBuffer(IFFHandle *iff, std::vector<UBYTE> *buffer);

LONG OpenIFF(IFFHandle *iff, LONG rwMode);
void CloseIFF(IFFHandle *iff); // when writing, ends every open chunk first

LONG ParseIFF(IFFHandle *iff, LONG control);
// Declarations are made after OpenIFF and hold until CloseIFF.
LONG StopChunk(IFFHandle *iff, LONG type, LONG id);
LONG StopChunks(IFFHandle *iff, const LONG *propArray, LONG numPairs); // pairs of type, id
LONG StopOnExit(IFFHandle *iff, LONG type, LONG id);
// A property chunk is read whole into memory when met; FindProp finds the one in scope.
LONG PropChunk(IFFHandle *iff, LONG type, LONG id);
LONG PropChunks(IFFHandle *iff, const LONG *propArray, LONG numPairs);
StoredProperty *FindProp(IFFHandle *iff, LONG type, LONG id);

ContextNode *CurrentChunk(IFFHandle *iff);
ContextNode *ParentChunk(ContextNode *cn);

// Reads from the current chunk, never past its end; returns the bytes read or an error.
LONG ReadChunkBytes(IFFHandle *iff, APTR buf, LONG numBytes);

// Writing: PushChunk opens a chunk (type is used for FORM/LIST/CAT/PROP), WriteChunkBytes
// adds to it, PopChunk ends it (fills in an unknown size, adds the pad byte of an odd chunk).
LONG PushChunk(IFFHandle *iff, LONG type, LONG id, LONG size);
LONG WriteChunkBytes(IFFHandle *iff, CONST_APTR buf, LONG numBytes);
LONG PopChunk(IFFHandle *iff);

// An identifier of four printable characters without leading spaces.
bool GoodID(LONG id);
// A group type: a good identifier that is neither a group name nor has lower-case letters.
bool GoodType(LONG id);
// The four characters of an identifier, for messages; buf holds at least 5 bytes.
STRPTR IDtoStr(LONG id, STRPTR buf);
