// A backup file's bytes as recovery reads them. The page's text never holds a NUL or a CR, and
// when it is said to be whole, writing it with the line ends found gives the backup's bytes back.
#include "workspace/ed.h"
#include "workspace/recovery.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace
{

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// The page's text as Save writes it: every line end of the editor becomes the page's.
std::string written(const std::string &text, LONG eol)
{
    std::string out;
    for (char c : text) {
        if (c != '\n')
            out += c;
        else if (eol == EOL_CRLF)
            out += "\r\n";
        else
            out += eol == EOL_CR ? '\r' : '\n';
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    const RecoveredText r = recoveredText(bytes);
    check(r.text.find('\0') == std::string::npos && r.text.find('\r') == std::string::npos);
    check(r.eol == EOL_LF || r.eol == EOL_CRLF || r.eol == EOL_CR);
    check(r.kind == ENC_ASCII || r.kind == ENC_ASCII_EXT);
    if (r.whole)
        check(written(r.text, r.eol) == bytes);
    check(r.whole || bytes.find('\0') != bytes.npos || bytes.find('\r') != bytes.npos);
    return 0;
}
