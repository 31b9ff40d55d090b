/*
 * Reads and replaces the text of the window geometry file; both functions ask for its path afresh
 * on each call, and neither looks inside the text.
 */
#include "mui/windowsfile.h"

#include "dos/dos.h"
#include "mui/window.h"

#include <cstdio>
#include <filesystem>
#include <span>

std::optional<std::string> muiReadWindowsFile()
{
    const std::string path = muiWindowGeometryFile();
    return ReadRegularFile(path.c_str(), muiWindowsFileLimit);
}

LONG muiWriteWindowsFile(const std::string &text)
{
    const std::filesystem::path file = muiWindowGeometryFile();
    std::error_code ec;
    // A failure here is not returned: the result of the write below is what the caller gets.
    std::filesystem::create_directories(file.parent_path(), ec);
    const LONG err = WriteFileSafely(file.c_str(), std::as_bytes(std::span(text.data(), text.size())),
                                     SafeWriteKind::Other);
    if (err)
        std::fprintf(stderr, "MUI windows %s: the window places were not saved: %s.\n", file.c_str(),
                     faultText(err).c_str());
    return err;
}
