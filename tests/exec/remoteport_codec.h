// A small codec for tests of ports reached from other processes: a message with a list of
// paths going out and a number coming back, as a second start sends its files to the first.
#pragma once

#include "exec/exec.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char *TEST_PORT = "qx test/port"; // a name that needs escaping on disk

struct FilesMsg {
    // First member, because the codec functions cast between Message and FilesMsg pointers.
    Message msg;
    std::vector<std::string> files;
    // Also the value a decoded request starts with, so an owner that replies without setting it
    // sends back 1.
    LONG handled = 1;
    bool noReply = false;
};

namespace testcodec
{

inline constexpr std::size_t MAX_FILES = 256;
inline constexpr std::size_t MAX_PATH = 2048;

// Appends v with its highest byte first: 258 becomes 0, 0, 1, 2.
inline void put32(std::vector<UBYTE> &out, std::uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(static_cast<UBYTE>(v >> s));
}

// Moves p on and lowers left together, so both keep describing the unread rest. With fewer than 4
// bytes it changes nothing.
inline bool get32(const UBYTE *&p, std::size_t &left, std::uint32_t &v)
{
    if (left < 4)
        return false;
    v = (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
    p += 4;
    left -= 4;
    return true;
}

// Writes the count, then a length and the bytes for each path without a terminator. One path "/a"
// gives 0 0 0 1, 0 0 0 2, '/', 'a', ten bytes in all.
inline std::vector<UBYTE> encodeFiles(const std::vector<std::string> &files)
{
    std::vector<UBYTE> out;
    put32(out, static_cast<std::uint32_t>(files.size()));
    for (const auto &f : files) {
        put32(out, static_cast<std::uint32_t>(f.size()));
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

inline std::vector<UBYTE> encodeRequest(const Message *m)
{
    return encodeFiles(reinterpret_cast<const FilesMsg *>(m)->files);
}

// Returns a message allocated here, which freeRequest has to delete, or null when the bytes do not
// fit the format exactly.
inline Message *decodeRequest(const UBYTE *p, std::size_t left)
{
    std::uint32_t count;
    if (!get32(p, left, count) || count > MAX_FILES)
        return nullptr;
    auto *m = new FilesMsg;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t len;
        // The length is checked against what is left before the path is built, as the bytes are
        // read straight from p.
        if (!get32(p, left, len) || len > MAX_PATH || len > left) {
            delete m;
            return nullptr;
        }
        m->files.emplace_back(reinterpret_cast<const char *>(p), len);
        p += len;
        left -= len;
    }
    // Bytes after the last path make the whole request invalid.
    if (left != 0) {
        delete m;
        return nullptr;
    }
    return &m->msg;
}

inline std::vector<UBYTE> encodeReply(const Message *m)
{
    std::vector<UBYTE> out;
    put32(out, static_cast<std::uint32_t>(reinterpret_cast<const FilesMsg *>(m)->handled));
    return out;
}

inline bool decodeReply(Message *m, const UBYTE *p, std::size_t size)
{
    std::uint32_t v;
    if (size != 4 || !get32(p, size, v))
        return false;
    reinterpret_cast<FilesMsg *>(m)->handled = static_cast<LONG>(v);
    return true;
}

// Marks the sender's message as unanswered. As handled starts at 1, the 0 shows that this ran.
inline void noReply(Message *m)
{
    auto *f = reinterpret_cast<FilesMsg *>(m);
    f->handled = 0;
    f->noReply = true;
}

inline void freeRequest(Message *m)
{
    delete reinterpret_cast<FilesMsg *>(m);
}

inline void install(std::size_t maxRequest = 64 * 1024)
{
    PublicPortCodec c;
    c.encodeRequest = encodeRequest;
    c.decodeReply = decodeReply;
    c.noReply = noReply;
    c.decodeRequest = decodeRequest;
    c.encodeReply = encodeReply;
    c.freeRequest = freeRequest;
    c.maxRequestSize = maxRequest;
    SetPublicPortCodec(TEST_PORT, c);
}

} // namespace testcodec
