// File access for documents, backups and the recent-files file, and the clipboard test the
// Paste commands ask before they enable themselves.
//
// With asyncio.library open (and never in the AROS build) files go through its buffered calls,
// otherwise straight through DOS. Each handle remembers which family opened it, so it is always
// read, written and closed by that same family. A handle is used by one process at a time; the
// functions themselves keep no state.
#pragma once

#include "exec/types.h"
#include "mui/muimaster.h"

#include <initializer_list>
#include <string>

// A file opened by openFile; only ever given to readFile, writeFile and closeFile.
struct AnyFile;

// The buffer asyncio.library gets for every file it opens.
inline constexpr LONG asyncFileBufferSize = 0xFFFFFE;

// MODE_OLDFILE reads, MODE_NEWFILE creates or empties and writes. On the asyncio path any
// other mode gives NULL without opening anything (IoErr ERROR_BAD_NUMBER); on the DOS path the
// mode goes to Open unchanged. NULL on failure, with IoErr set.
AnyFile *openFile(CONST_STRPTR name, LONG mode);
// Bytes read, 0 at the end of the file, negative on error: the library's result unchanged.
LONG readFile(AnyFile *file, APTR buffer, LONG length);
// Bytes written, negative on error: the library's result unchanged.
LONG writeFile(AnyFile *file, CONST_APTR buffer, LONG length);
// TRUE when everything written reached the file; FALSE with IoErr when the last buffered write
// or the close failed. NULL does nothing (TRUE).
BOOL closeFile(AnyFile *file);

// TRUE when clipboard unit 0 holds IFF text (a FORM FTXT with a CHRS chunk); every failure
// gives FALSE. Opens and closes the clipboard on every call.
BOOL clipContent();

// TRUE when the path names something that exists (a file or a drawer).
BOOL canLock(CONST_STRPTR name);
// Greys a window's parts while it sleeps. Sleeps nest: only the last wake gives them back.
void greyWhileAsleep(Object *window, std::initializer_list<Object *> parts);

// TRUE when the path names an existing drawer (a directory), whatever its name looks like.
BOOL isDrawer(CONST_STRPTR path);

// Why a write failed (its IoErr), in the user's words.
std::string writeCause(LONG err);
// Tells that `file` could not be written (a message with the file and a cause, as catalog text
// `message` puts them), naming it as the system knows it, and why. `app` is the application or
// any object in it; NULL shows the requester without one.
void tellWriteFailure(Object *app, LONG message, CONST_STRPTR file, LONG err);
