/*
 * Reads and writes nested IFF chunks over an exchangeable byte stream, keeping the open chunks as
 * a stack of contexts in the handle. When reading, ParseIFF repeats step, which enters one chunk
 * or reports the end of one, and compares each with the declared stops, exits and properties. When
 * writing, PushChunk, WriteChunkBytes and PopChunk build the same stack and settle sizes and
 * padding. In both directions cn_Scan counts how much of a chunk is used up, and the size checks
 * rest on it. A stream must be set before OpenIFF, and once an error has lost the stream position,
 * reading and writing calls keep returning it until the handle is opened again.
 */
#include "iffparse/iffparse.h"
#include "iffparse/iffstream.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <utility>

namespace
{

// sp points into data, and FindProp hands out the address of sp. The object is therefore held by
// unique_ptr, so that it stays put while the list around it grows.
struct Property {
    LONG type;
    LONG id;
    std::vector<UBYTE> data;
    StoredProperty sp;
};

// The parent pointer aims at another entry of the stack. Entries are held by unique_ptr, so
// growing the vector does not move them.
struct Context : ContextNode {
    Context *parent = nullptr;
    bool group = false;
    // While false, cn_Size is only a placeholder 0 and must not be used as a limit; PopChunk sets
    // the real value.
    bool sizeKnown = true; // writing with IFFSIZE_UNKNOWN
    std::vector<std::unique_ptr<Property>> props;
};

using Key = std::pair<LONG, LONG>; // type, id

struct Handle : IFFHandle {
    std::unique_ptr<IFFStream> stream;
    bool open = false;
    std::vector<std::unique_ptr<Context>> stack;
    std::set<Key> stops, exits, props;
    bool pendingPop = false; // the top context's end was reported; the next step leaves it
    bool started = false;
    bool finished = false;
    LONG broken = 0;               // a sticky error: the stream position no longer matches
    std::int64_t streamLimit = -1; // bytes the stream held when opened, -1 unknown
};

// Valid only for handles from AllocIFF, which creates the full Handle. NULL stays NULL through the
// cast, so callers may test the result.
Handle *impl(IFFHandle *iff)
{
    return static_cast<Handle *>(iff);
}

bool isGroup(LONG id)
{
    return id == ID_FORM || id == ID_LIST || id == ID_CAT || id == ID_PROP;
}

LONG getBE(const UBYTE *p)
{
    return static_cast<LONG>((ULONG(p[0]) << 24) | (ULONG(p[1]) << 16) | (ULONG(p[2]) << 8) | ULONG(p[3]));
}

void putBE(UBYTE *p, ULONG v)
{
    p[0] = UBYTE(v >> 24);
    p[1] = UBYTE(v >> 16);
    p[2] = UBYTE(v >> 8);
    p[3] = UBYTE(v);
}

Context *top(Handle *h)
{
    return h->stack.empty() ? nullptr : h->stack.back().get();
}

void syncDepth(Handle *h)
{
    h->iff_Depth = static_cast<LONG>(h->stack.size());
}

// For errors after which the stream no longer stands at a known chunk boundary. Checks that fail
// before any I/O can return their code directly and leave the handle usable.
LONG fail(Handle *h, LONG err)
{
    h->broken = err;
    return err;
}

// Reads exactly n bytes; false on a short read.
bool readAll(Handle *h, void *buf, LONG n)
{
    return h->stream->read(h, buf, n) == n;
}

bool writeAll(Handle *h, const void *buf, LONG n)
{
    return h->stream->write(h, buf, n) == n;
}

// Moves forward over n bytes: by seeking where the stream can, else by reading.
bool skip(Handle *h, std::int64_t n)
{
    if (n <= 0)
        return true;
    if (h->stream->canSeekForward()) {
        while (n > 0) {
            // seek takes a LONG while n is 64 bits wide, so large distances go in pieces.
            LONG part = static_cast<LONG>(std::min<std::int64_t>(n, 0x40000000));
            if (!h->stream->seek(h, part))
                return false;
            n -= part;
        }
        return true;
    }
    UBYTE scratch[4096];
    while (n > 0) {
        LONG part = static_cast<LONG>(std::min<std::int64_t>(n, sizeof scratch));
        if (!readAll(h, scratch, part))
            return false;
        n -= part;
    }
    return true;
}

// A child's nesting is legal: LIST and CAT hold only groups (PROP only in a LIST),
// PROP holds only plain chunks, FORM holds anything but PROP.
bool nestingOK(LONG parentID, LONG childID)
{
    bool childGroup = isGroup(childID);
    if (parentID == ID_LIST || parentID == ID_CAT)
        return childGroup && (childID != ID_PROP || parentID == ID_LIST);
    if (parentID == ID_PROP)
        return !childGroup;
    return childID != ID_PROP;
}

// LIST and CAT may carry the blank type, which GoodType would refuse for its leading space.
bool typeOK(LONG id, LONG type)
{
    if ((id == ID_LIST || id == ID_CAT) && type == ID_NULL)
        return true;
    return GoodType(type);
}

// Reads the group type after a group header and pushes the new context.
LONG enter(Handle *h, LONG id, LONG size, bool grp)
{
    auto c = std::make_unique<Context>();
    c->cn_ID = id;
    c->cn_Size = size;
    c->group = grp;
    // Must be read before the push below, while the top is still the enclosing chunk.
    c->parent = top(h);
    if (grp) {
        UBYTE t[4];
        if (size < 4)
            return fail(h, IFFERR_MANGLED);
        if (!readAll(h, t, 4))
            return fail(h, IFFERR_MANGLED);
        c->cn_Type = getBE(t);
        // The type counts as group data: a FORM of size 12 has 8 bytes left, room for one empty
        // chunk.
        c->cn_Scan = 4;
        if (!typeOK(id, c->cn_Type))
            return fail(h, IFFERR_SYNTAX);
    } else {
        // A plain chunk takes the type of its group, so declarations match it by the pair of group
        // type and chunk ID.
        c->cn_Type = c->parent ? c->parent->cn_Type : 0;
    }
    h->stack.push_back(std::move(c));
    syncDepth(h);
    return 0;
}

LONG stepTopLevel(Handle *h)
{
    h->started = true;
    UBYTE hdr[8];
    // Read directly, not through readAll, to tell a failing stream (negative) from one too short
    // to be IFF.
    LONG got = h->stream->read(h, hdr, 8);
    if (got < 0)
        return fail(h, IFFERR_READ);
    if (got < 8)
        return fail(h, IFFERR_NOTIFF);
    LONG id = getBE(hdr);
    ULONG size = static_cast<ULONG>(getBE(hdr + 4));
    if (id != ID_FORM && id != ID_LIST && id != ID_CAT)
        return fail(h, IFFERR_NOTIFF);
    if (size > 0x7FFFFFFFu)
        return fail(h, IFFERR_MANGLED);
    // The header counts too: a stream of 100 bytes allows a size of at most 92. The sum is done in
    // 64 bits so it cannot overflow.
    if (h->streamLimit >= 0 && 8 + std::int64_t(size) > h->streamLimit)
        return fail(h, IFFERR_MANGLED);
    return enter(h, id, static_cast<LONG>(size), true);
}

// One parser step: into the next chunk (0), out of the current one (IFFERR_EOC), or the end.
LONG step(Handle *h)
{
    if (h->broken)
        return h->broken;
    // The pop waits until the step after IFFERR_EOC, so the caller can still look at the ended
    // chunk with CurrentChunk. Leaving the outermost group this way gives IFFERR_EOF.
    if (h->pendingPop) {
        h->pendingPop = false;
        h->stack.pop_back();
        syncDepth(h);
        if (h->stack.empty()) {
            h->finished = true;
            return IFFERR_EOF;
        }
    }
    if (h->finished)
        return IFFERR_EOF;
    Context *t = top(h);
    if (!t)
        return stepTopLevel(h);

    if (!t->group) {
        // Skips what the reader left plus the pad byte: size 5 with 2 bytes read gives 3 + 1 = 4.
        std::int64_t rest = std::int64_t(t->cn_Size) - t->cn_Scan + (t->cn_Size & 1);
        if (!skip(h, rest))
            return fail(h, IFFERR_MANGLED);
        t->cn_Scan = t->cn_Size;
        h->pendingPop = true;
        return IFFERR_EOC;
    }

    // Each child was charged to cn_Scan in full when it was entered, so this does not depend on
    // how much of the child was read.
    std::int64_t remaining = std::int64_t(t->cn_Size) - t->cn_Scan;
    if (remaining == 0) {
        h->pendingPop = true;
        return IFFERR_EOC;
    }
    // Too little for another header. Children take even amounts after the 4-byte type, so a group
    // of odd size never reaches zero and is refused here at the latest.
    if (remaining < 8)
        return fail(h, IFFERR_MANGLED);
    UBYTE hdr[8];
    if (!readAll(h, hdr, 8))
        return fail(h, IFFERR_MANGLED);
    LONG id = getBE(hdr);
    // Goes through ULONG so that a size with the top bit set becomes a large number and fails the
    // check below, not a negative one that would pass it.
    std::int64_t size = static_cast<ULONG>(getBE(hdr + 4));
    if (!GoodID(id))
        return fail(h, IFFERR_SYNTAX);
    std::int64_t padded = size + (size & 1);
    // With 20 bytes remaining, the header takes 8 and the padded child may take 12: size 11 fits,
    // size 13 does not.
    if (padded > remaining - 8)
        return fail(h, IFFERR_MANGLED);
    if (!nestingOK(t->cn_ID, id))
        return fail(h, IFFERR_SYNTAX);
    t->cn_Scan += static_cast<LONG>(8 + padded);
    return enter(h, id, static_cast<LONG>(size), isGroup(id));
}

Key keyOf(const Context *c)
{
    return {c->cn_Type, c->cn_ID};
}

// Reads the current chunk whole and keeps it where FindProp will see it: in the enclosing
// FORM, or, for the chunks of a PROP, in the LIST around it.
LONG storeProperty(Handle *h)
{
    // Expects the chunk just entered by step. Reading it moves cn_Scan to the end, so the next
    // step has only the pad byte to skip.
    Context *c = top(h);
    Context *owner = c->parent;
    // A PROP is popped before the FORMs it serves are met, so its properties are hung on the LIST,
    // which outlives them.
    if (owner && owner->cn_ID == ID_PROP && owner->parent)
        owner = owner->parent;
    if (!owner)
        return 0;
    auto p = std::make_unique<Property>();
    p->type = c->cn_Type;
    p->id = c->cn_ID;
    // Grown as bytes arrive, so a size the stream cannot back costs no memory.
    UBYTE block[16384];
    while (c->cn_Scan < c->cn_Size) {
        LONG want = std::min<LONG>(c->cn_Size - c->cn_Scan, sizeof block);
        LONG got = ReadChunkBytes(h, block, want);
        if (got < 0)
            return got;
        if (got < want)
            return fail(h, IFFERR_MANGLED);
        p->data.insert(p->data.end(), block, block + got);
    }
    p->sp.sp_Size = static_cast<LONG>(p->data.size());
    // Set only once data has its final length, since growing the vector may move its bytes.
    p->sp.sp_Data = p->data.data();
    auto &list = owner->props;
    // A later chunk with the same type and ID replaces the earlier one, and pointers FindProp gave
    // for that one become invalid.
    std::erase_if(list, [&](const auto &q) { return q->type == p->type && q->id == p->id; });
    list.push_back(std::move(p));
    return 0;
}

// IFFF_READ is 0, the same as the flags of a handle never opened, so the open flag has to be
// tested as well.
bool readable(Handle *h)
{
    return h && h->open && h->stream && h->iff_Flags == IFFF_READ;
}
bool writable(Handle *h)
{
    return h && h->open && h->stream && h->iff_Flags == IFFF_WRITE;
}

// ---- streams ----

class BufferStream : public IFFStream
{
  public:
    // The buffer belongs to the caller and must outlive its use by the handle.
    explicit BufferStream(std::vector<UBYTE> *buf) : buf_(buf) {}
    LONG read(IFFHandle *, void *dst, LONG n) override
    {
        if (n < 0)
            return -1;
        // Relies on pos_ never exceeding the buffer size, so the caller must not shrink the buffer
        // while it is in use.
        std::size_t avail = buf_->size() - pos_;
        std::size_t k = std::min<std::size_t>(avail, static_cast<std::size_t>(n));
        if (k)
            std::memcpy(dst, buf_->data() + pos_, k);
        pos_ += k;
        return static_cast<LONG>(k);
    }
    LONG write(IFFHandle *, const void *src, LONG n) override
    {
        if (n < 0)
            return -1;
        auto *p = static_cast<const UBYTE *>(src);
        std::size_t k = static_cast<std::size_t>(n);
        // Overwrites up to the end of the buffer and appends the rest. At position 18 of 20,
        // writing 4 bytes replaces 2 and adds 2; patching a size replaces all 4.
        std::size_t overlap = std::min(k, buf_->size() - pos_);
        std::copy(p, p + overlap, buf_->begin() + static_cast<std::ptrdiff_t>(pos_));
        buf_->insert(buf_->end(), p + overlap, p + k);
        pos_ += k;
        return n;
    }
    bool seek(IFFHandle *, LONG offset) override
    {
        std::int64_t np = std::int64_t(pos_) + offset;
        // The end itself is a valid position, but nothing beyond it, so skipping past missing data
        // fails.
        if (np < 0 || np > std::int64_t(buf_->size()))
            return false;
        pos_ = static_cast<std::size_t>(np);
        return true;
    }
    bool canSeekBack() const override { return true; }
    bool canSeekForward() const override { return true; }
    std::int64_t remaining(IFFHandle *) override { return std::int64_t(buf_->size() - pos_); }

  private:
    std::vector<UBYTE> *buf_;
    std::size_t pos_ = 0;
};

class HookStream : public IFFStream
{
  public:
    HookStream(Hook *hook, LONG flags) : hook_(hook), flags_(flags) {}
    LONG read(IFFHandle *iff, void *buf, LONG n) override { return call(iff, IFFCMD_READ, buf, n); }
    LONG write(IFFHandle *iff, const void *buf, LONG n) override
    {
        return call(iff, IFFCMD_WRITE, const_cast<void *>(buf), n);
    }
    bool seek(IFFHandle *iff, LONG offset) override { return call(iff, IFFCMD_SEEK, nullptr, offset) == 0; }
    bool canSeekBack() const override { return flags_ & IFFF_RSEEK; }
    // A stream that can seek backward is taken to seek forward too.
    bool canSeekForward() const override { return flags_ & (IFFF_FSEEK | IFFF_RSEEK); }
    void cleanup(IFFHandle *iff) override { call(iff, IFFCMD_CLEANUP, nullptr, 0); }

  private:
    LONG call(IFFHandle *iff, LONG cmd, void *buf, LONG n)
    {
        IFFStreamCmd c{cmd, buf, n};
        // The hook reports failure as a negative number, so its result passes through a signed
        // type first.
        return static_cast<LONG>(static_cast<SIPTR>(CallHookPkt(hook_, iff, &c)));
    }
    Hook *hook_;
    LONG flags_;
};

} // namespace

void iffSetStream(IFFHandle *iff, std::unique_ptr<IFFStream> stream)
{
    // The handle owns its stream; setting another destroys the previous one.
    if (iff)
        impl(iff)->stream = std::move(stream);
}

IFFHandle *AllocIFF()
{
    return new (std::nothrow) Handle();
}

void FreeIFF(IFFHandle *iff)
{
    if (!iff)
        return;
    // Unfinished chunks are ended through the stream, so this must come before the handle and its
    // stream are deleted.
    CloseIFF(iff);
    // Deleted as Handle because IFFHandle has no virtual destructor.
    delete impl(iff);
}

void InitIFF(IFFHandle *iff, LONG flags, Hook *streamHook)
{
    if (iff && streamHook)
        iffSetStream(iff, std::make_unique<HookStream>(streamHook, flags));
}

void InitIFFasBuffer(IFFHandle *iff, std::vector<UBYTE> *buffer)
{
    if (!iff || !buffer)
        return;
    iff->iff_Stream = reinterpret_cast<IPTR>(buffer);
    iffSetStream(iff, std::make_unique<BufferStream>(buffer));
}

LONG OpenIFF(IFFHandle *iff, LONG rwMode)
{
    Handle *h = impl(iff);
    if (!h)
        return IFFERR_NOMEM;
    if (!h->stream)
        return IFFERR_NOHOOK;
    if (rwMode != IFFF_READ && rwMode != IFFF_WRITE)
        return IFFERR_SYNTAX;
    // Comes before the flags change, because CloseIFF uses the old mode to decide whether chunks
    // need ending.
    if (h->open)
        CloseIFF(iff);
    h->iff_Flags = static_cast<ULONG>(rwMode);
    h->open = true;
    h->stack.clear();
    h->pendingPop = h->started = h->finished = false;
    h->broken = 0;
    // Only reading checks the outermost size against the stream, so a writer leaves the limit
    // unknown.
    h->streamLimit = rwMode == IFFF_READ ? h->stream->remaining(iff) : -1;
    syncDepth(h);
    return 0;
}

void CloseIFF(IFFHandle *iff)
{
    Handle *h = impl(iff);
    if (!h || !h->open)
        return;
    // Each successful pop shortens the stack and the first error ends the loop. That error is not
    // reported, so a writer who needs to know should call PopChunk itself.
    if (h->iff_Flags == IFFF_WRITE)
        while (!h->stack.empty() && PopChunk(iff) == 0) {
        }
    h->stack.clear();
    syncDepth(h);
    // Declarations last until the handle is closed.
    h->stops.clear();
    h->exits.clear();
    h->props.clear();
    h->open = false;
    // Last, because a stream may hand on its data here, as the clipboard does, and the sizes must
    // be final by then.
    if (h->stream)
        h->stream->cleanup(iff);
}

LONG ParseIFF(IFFHandle *iff, LONG control)
{
    Handle *h = impl(iff);
    if (!readable(h))
        return IFFERR_NOSCOPE;
    if (control == IFFPARSE_STEP)
        return step(h);
    if (control != IFFPARSE_SCAN)
        return IFFERR_SYNTAX;
    // Scanning goes through every chunk until a declared stop, a declared exit, the end of the
    // outermost group or an error.
    for (;;) {
        LONG r = step(h);
        if (r == 0) {
            Context *c = top(h);
            // Tested before the properties, so a chunk declared as both stops the scan and is not
            // stored.
            if (h->stops.count(keyOf(c)))
                return 0;
            if (!c->group && h->props.count(keyOf(c))) {
                LONG e = storeProperty(h);
                if (e)
                    return e;
            }
            continue;
        }
        if (r == IFFERR_EOC) {
            // The ended chunk is still on top here, since step delays its pop.
            if (h->exits.count(keyOf(top(h))))
                return r;
            continue;
        }
        return r;
    }
}

// The array must hold 2 * n LONGs, type before ID. Repeated pairs have no effect in a set.
static LONG declarePairs(std::set<Key> &to, const LONG *pairs, LONG n)
{
    if (!pairs || n < 0)
        return IFFERR_SYNTAX;
    for (LONG i = 0; i < n; ++i)
        to.insert({pairs[2 * i], pairs[2 * i + 1]});
    return 0;
}

LONG StopChunk(IFFHandle *iff, LONG type, LONG id)
{
    if (!iff)
        return IFFERR_NOMEM;
    impl(iff)->stops.insert({type, id});
    return 0;
}

LONG StopChunks(IFFHandle *iff, const LONG *propArray, LONG numPairs)
{
    return iff ? declarePairs(impl(iff)->stops, propArray, numPairs) : IFFERR_NOMEM;
}

LONG StopOnExit(IFFHandle *iff, LONG type, LONG id)
{
    if (!iff)
        return IFFERR_NOMEM;
    impl(iff)->exits.insert({type, id});
    return 0;
}

LONG PropChunk(IFFHandle *iff, LONG type, LONG id)
{
    if (!iff)
        return IFFERR_NOMEM;
    impl(iff)->props.insert({type, id});
    return 0;
}

LONG PropChunks(IFFHandle *iff, const LONG *propArray, LONG numPairs)
{
    return iff ? declarePairs(impl(iff)->props, propArray, numPairs) : IFFERR_NOMEM;
}

StoredProperty *FindProp(IFFHandle *iff, LONG type, LONG id)
{
    Handle *h = impl(iff);
    if (!h)
        return nullptr;
    // Searches from the innermost context outward, so a property of the FORM itself hides the
    // default from a PROP in the LIST around it. The result lasts until its context is popped or a
    // newer chunk replaces it.
    for (auto it = h->stack.rbegin(); it != h->stack.rend(); ++it)
        for (auto &p : (*it)->props)
            if (p->type == type && p->id == id)
                return &p->sp;
    return nullptr;
}

ContextNode *CurrentChunk(IFFHandle *iff)
{
    Handle *h = impl(iff);
    return h ? top(h) : nullptr;
}

ContextNode *ParentChunk(ContextNode *cn)
{
    return cn ? static_cast<Context *>(cn)->parent : nullptr;
}

LONG ReadChunkBytes(IFFHandle *iff, APTR buf, LONG numBytes)
{
    Handle *h = impl(iff);
    if (!readable(h))
        return IFFERR_NOSCOPE;
    if (h->broken)
        return h->broken;
    Context *c = top(h);
    if (!c || c->group)
        return IFFERR_NOSCOPE;
    if (numBytes <= 0)
        return 0;
    // Clipped to the rest of the chunk: asking for 10 bytes with 4 left reads 4, and the next call
    // returns 0.
    LONG want = std::min(numBytes, c->cn_Size - c->cn_Scan);
    if (want == 0)
        return 0;
    LONG got = h->stream->read(iff, buf, want);
    if (got < 0)
        return fail(h, IFFERR_READ);
    c->cn_Scan += got;
    // The bytes that did arrive are still returned; the error shows on the next call.
    if (got < want)
        h->broken = IFFERR_MANGLED; // the stream ended inside the chunk
    return got;
}

LONG PushChunk(IFFHandle *iff, LONG type, LONG id, LONG size)
{
    Handle *h = impl(iff);
    if (!writable(h))
        return IFFERR_NOSCOPE;
    if (h->broken)
        return h->broken;
    if (!GoodID(id) || (size < 0 && size != IFFSIZE_UNKNOWN))
        return IFFERR_SYNTAX;
    bool grp = isGroup(id);
    Context *parent = top(h);
    if (!parent && id != ID_FORM && id != ID_LIST && id != ID_CAT)
        return IFFERR_NOTIFF;
    if (parent && (!parent->group || !nestingOK(parent->cn_ID, id)))
        return IFFERR_SYNTAX;
    if (grp && (!typeOK(id, type) || (size != IFFSIZE_UNKNOWN && size < 4)))
        return IFFERR_SYNTAX;
    bool known = size != IFFSIZE_UNKNOWN;
    // Refused before the header goes out. In a parent of size 20 with 4 used, a child may have at
    // most 8 data bytes, as its header takes the other 8. If either size is unknown, the check is
    // left to PopChunk.
    if (known && parent && parent->sizeKnown &&
        std::int64_t(parent->cn_Scan) + 8 + size + (size & 1) > parent->cn_Size)
        return IFFERR_MANGLED;

    UBYTE hdr[12];
    putBE(hdr, static_cast<ULONG>(id));
    putBE(hdr + 4, known ? static_cast<ULONG>(size) : 0);
    putBE(hdr + 8, static_cast<ULONG>(type));
    // The type in the last 4 bytes is sent for groups only; a plain chunk has an 8-byte header.
    if (!writeAll(h, hdr, grp ? 12 : 8))
        return fail(h, IFFERR_WRITE);

    auto c = std::make_unique<Context>();
    c->cn_ID = id;
    c->cn_Type = grp ? type : (parent ? parent->cn_Type : 0);
    c->cn_Size = known ? size : 0;
    c->cn_Scan = grp ? 4 : 0;
    c->group = grp;
    c->sizeKnown = known;
    c->parent = parent;
    h->stack.push_back(std::move(c));
    syncDepth(h);
    return 0;
}

LONG WriteChunkBytes(IFFHandle *iff, CONST_APTR buf, LONG numBytes)
{
    Handle *h = impl(iff);
    if (!writable(h))
        return IFFERR_NOSCOPE;
    if (h->broken)
        return h->broken;
    Context *c = top(h);
    if (!c || c->group)
        return IFFERR_NOSCOPE;
    if (numBytes <= 0)
        return 0;
    // The cap for an unknown size stays below the LONG maximum, so that PopChunk can still add the
    // size field to it when seeking back.
    if (std::int64_t(c->cn_Scan) + numBytes > (c->sizeKnown ? c->cn_Size : 0x7FFFFFF0))
        return IFFERR_MANGLED;
    if (!writeAll(h, buf, numBytes))
        return fail(h, IFFERR_WRITE);
    c->cn_Scan += numBytes;
    return numBytes;
}

LONG PopChunk(IFFHandle *iff)
{
    Handle *h = impl(iff);
    if (!writable(h))
        return IFFERR_NOSCOPE;
    if (h->broken)
        return h->broken;
    Context *c = top(h);
    if (!c)
        return IFFERR_NOSCOPE;
    if (c->sizeKnown) {
        // A chunk of declared size must be filled exactly. The error is not sticky, so the caller
        // can write the missing bytes and pop again.
        if (c->cn_Scan != c->cn_Size)
            return IFFERR_MANGLED;
    } else {
        // Back over the data to the size field, write it, and return to the end.
        if (!h->stream->canSeekBack())
            return fail(h, IFFERR_SEEK);
        LONG size = c->cn_Scan;
        UBYTE be[4];
        putBE(be, static_cast<ULONG>(size));
        // For a chunk at offset 0 with 5 data bytes, the stream stands at 13. Going back 9 reaches
        // the size field at 4, writing it leads to 8, and 5 forward returns to 13.
        if (!h->stream->seek(iff, -(size + 4)))
            return fail(h, IFFERR_SEEK);
        if (!writeAll(h, be, 4))
            return fail(h, IFFERR_WRITE);
        if (!h->stream->seek(iff, size))
            return fail(h, IFFERR_SEEK);
        c->cn_Size = size;
    }
    LONG size = c->cn_Size;
    Context *parent = c->parent;
    // Needed again here because a child pushed with unknown size could not be checked against its
    // parent earlier.
    if (parent && parent->sizeKnown &&
        std::int64_t(parent->cn_Scan) + 8 + size + (size & 1) > parent->cn_Size)
        return fail(h, IFFERR_MANGLED);
    if (size & 1) {
        const UBYTE pad = 0;
        if (!writeAll(h, &pad, 1))
            return fail(h, IFFERR_WRITE);
    }
    // The parent is charged only now, with header and pad byte: 5 data bytes add 8 + 5 + 1 = 14.
    if (parent)
        parent->cn_Scan += 8 + size + (size & 1);
    h->stack.pop_back();
    syncDepth(h);
    return 0;
}

bool GoodID(LONG id)
{
    auto u = static_cast<ULONG>(id);
    // Only a leading space is refused; later ones are allowed, as in the ID of CAT.
    if ((u >> 24) == ' ')
        return false;
    for (int shift = 24; shift >= 0; shift -= 8) {
        ULONG ch = (u >> shift) & 0xFF;
        if (ch < 0x20 || ch > 0x7E)
            return false;
    }
    return true;
}

// Digits and inner or trailing spaces pass. The blank type does not, which is why typeOK handles
// it separately.
bool GoodType(LONG id)
{
    if (!GoodID(id) || isGroup(id))
        return false;
    auto u = static_cast<ULONG>(id);
    for (int shift = 24; shift >= 0; shift -= 8) {
        ULONG ch = (u >> shift) & 0xFF;
        if (ch >= 'a' && ch <= 'z')
            return false;
    }
    return true;
}

STRPTR IDtoStr(LONG id, STRPTR buf)
{
    auto u = static_cast<ULONG>(id);
    for (int i = 0; i < 4; ++i)
        buf[i] = static_cast<char>((u >> (24 - 8 * i)) & 0xFF);
    buf[4] = 0;
    return buf;
}
