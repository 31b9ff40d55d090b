// The byte stream under an IFF handle. Private to iffparse: InitIFF* installs one.
#pragma once

#include "iffparse/iffparse.h"

#include <cstdint>
#include <memory>

struct IFFStream {
    virtual ~IFFStream() = default;
    // Bytes moved, or negative on failure.
    virtual LONG read(IFFHandle *iff, void *buf, LONG n) = 0;
    virtual LONG write(IFFHandle *iff, const void *buf, LONG n) = 0;
    // Moves relative to the current position; false when the stream cannot.
    virtual bool seek(IFFHandle *iff, LONG offset) = 0;
    virtual bool canSeekBack() const = 0;
    virtual bool canSeekForward() const = 0;
    // Bytes from the current position to the end, or -1 when the stream cannot tell.
    virtual std::int64_t remaining(IFFHandle *) { return -1; }
    virtual void cleanup(IFFHandle *) {}
};

void iffSetStream(IFFHandle *iff, std::unique_ptr<IFFStream> stream);
