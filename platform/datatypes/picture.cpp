/*
 * Reads a picture file by its DOS name and returns the decoded image, keeping bytes and image in
 * one table shared by all callers under a lock. The file is read again on every call, and the kept
 * bytes decide whether the kept image still stands. IFF data goes to the ILBM decoder, the rest to
 * Qt.
 */
#include "datatypes/picture.h"

#include "datatypes/ilbm.h"
#include "dos/dos.h"

#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <span>

namespace
{

// Larger files are not pictures we show.
constexpr std::size_t maxPictureFile = 32 << 20;

struct Decoded {
    std::string bytes;
    QImage image;
};

std::mutex decodedLock;
std::map<std::string, Decoded> &decoded()
{
    static std::map<std::string, Decoded> files;
    return files;
}

QImage decode(const std::string &file)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(file.data());
    if (file.size() >= 12 && std::memcmp(bytes, "FORM", 4) == 0)
        return decodeIlbm(std::span(bytes, file.size()));
    QImage img;
    img.loadFromData(bytes, static_cast<int>(file.size()));
    return img;
}

} // namespace

QImage readPictureFile(const std::string &dosName)
{
    std::optional<std::string> file = ReadRegularFile(dosName.c_str(), maxPictureFile);
    if (!file)
        return {};
    std::lock_guard l(decodedLock);
    // A new name gets an empty entry, whose null image forces the decode. A picture that failed to
    // decode is likewise tried again on each call.
    Decoded &known = decoded()[dosName];
    // The same name with other bytes (the file was replaced) is decoded anew.
    if (known.bytes != *file || known.image.isNull()) {
        known.image = decode(*file);
        known.bytes = std::move(*file);
    }
    return known.image;
}
