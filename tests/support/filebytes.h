// A file's bytes, read and written whole.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

inline std::string readBytes(const std::filesystem::path &p)
{
    std::ifstream in(p, std::ios::binary);
    // Stream buffer iterators skip no white space, so binary content survives; an unopened file
    // gives an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::filesystem::path &p, const std::string &bytes)
{
    // The temporary stream is closed, and so flushed, when this statement ends.
    std::ofstream(p, std::ios::binary) << bytes;
}
