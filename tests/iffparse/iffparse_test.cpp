/*
 * Checks the IFF writer against bytes assembled by hand, then uses the writer's output as input
 * for the reader. Raw builds the expected and the broken streams, writeSample produces the one
 * nested sample most reading tests share, and Reader ties a buffer to an open handle. Parsing is
 * tried step by step, by scanning to declared stops, and on malformed input, where an error has to
 * stick. The same calls run over three kinds of stream: memory buffers, a hook that can only go
 * forward, and DOS files. In each case the handle is given its stream first, then opened, and
 * stops and properties are declared before the first parse.
 */
#include "dos/dos.h"
#include "iffparse/iffparse.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

constexpr LONG ID_TEST = MAKE_ID('T', 'E', 'S', 'T');
constexpr LONG ID_NAME = MAKE_ID('N', 'A', 'M', 'E');
constexpr LONG ID_ODD = MAKE_ID('O', 'D', 'D', ' ');
constexpr LONG ID_SUBF = MAKE_ID('S', 'U', 'B', 'F');
constexpr LONG ID_DATA = MAKE_ID('D', 'A', 'T', 'A');

using Bytes = std::vector<UBYTE>;

// Builds IFF bytes by hand, so the reader is tested against what we meant, not against
// our own writer.
struct Raw {
    Bytes b;
    // Copies exactly four characters without a check, so short ids need their spaces written out,
    // as in "ODD ".
    Raw &id(const char *four)
    {
        b.insert(b.end(), four, four + 4);
        return *this;
    }
    // Highest byte first, with shifts of 24, 16, 8 and 0: the value 50 becomes 00 00 00 32 in hex.
    Raw &be(ULONG v)
    {
        for (int s = 24; s >= 0; s -= 8)
            b.push_back(UBYTE(v >> s));
        return *this;
    }
    Raw &bytes(const std::string &s)
    {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    // The size field counts the data without the pad byte: "xyz" is stored with size 3 but takes 8
    // + 3 + 1 = 12 bytes. Passing false for pad leaves that byte out, to make a malformed stream.
    Raw &chunk(const char *four, const std::string &data, bool pad = true)
    {
        id(four).be(ULONG(data.size())).bytes(data);
        if (pad && (data.size() & 1))
            b.push_back(0);
        return *this;
    }
};

// Owns both the bytes and the handle that reads them. The destructor frees the handle before the
// members go, so the buffer outlives its reader.
struct Reader {
    Bytes data;
    IFFHandle *iff = AllocIFF();
    explicit Reader(Bytes d) : data(std::move(d))
    {
        // Passes the member and not the parameter d, which has been moved from and ends with the
        // constructor.
        InitIFFasBuffer(iff, &data);
        // Opening succeeds even on broken or empty bytes; their faults come out in ParseIFF.
        EXPECT_EQ(OpenIFF(iff, IFFF_READ), 0);
    }
    ~Reader() { FreeIFF(iff); }
    // Steps to the end; returns the first error other than IFFERR_EOC.
    LONG stepAll()
    {
        // A sound stream also leaves through the return, with IFFERR_EOF, so the caller compares
        // against that for success.
        for (;;) {
            LONG r = ParseIFF(iff, IFFPARSE_STEP);
            if (r != 0 && r != IFFERR_EOC)
                return r;
        }
    }
};

// Needs a current chunk of which nothing has been read yet. It asks for ten bytes more than the
// buffer holds, relying on ReadChunkBytes to stop at the chunk's end; a count above cn_Size would
// fail the check.
std::string readAll(IFFHandle *iff)
{
    std::string s(size_t(CurrentChunk(iff)->cn_Size), '\0');
    LONG got = ReadChunkBytes(iff, s.data(), LONG(s.size()) + 10);
    EXPECT_EQ(got, LONG(s.size()));
    return s;
}

// Writes a FORM TEST with NAME "abcd", ODD "xyz" and an inner FORM SUBF with DATA "Q". Declared
// and unknown sizes are mixed, so both ways of ending a chunk are used.
Bytes writeSample()
{
    Bytes out;
    IFFHandle *iff = AllocIFF();
    InitIFFasBuffer(iff, &out);
    EXPECT_EQ(OpenIFF(iff, IFFF_WRITE), 0);
    EXPECT_EQ(PushChunk(iff, ID_TEST, ID_FORM, IFFSIZE_UNKNOWN), 0);
    EXPECT_EQ(PushChunk(iff, 0, ID_NAME, 4), 0);
    EXPECT_EQ(WriteChunkBytes(iff, "abcd", 4), 4);
    EXPECT_EQ(PopChunk(iff), 0);
    EXPECT_EQ(PushChunk(iff, 0, ID_ODD, IFFSIZE_UNKNOWN), 0);
    // Two writes go into one chunk of unknown size; its size becomes 2 + 1 = 3 when it is popped.
    EXPECT_EQ(WriteChunkBytes(iff, "xy", 2), 2);
    EXPECT_EQ(WriteChunkBytes(iff, "z", 1), 1);
    EXPECT_EQ(PopChunk(iff), 0);
    EXPECT_EQ(PushChunk(iff, ID_SUBF, ID_FORM, IFFSIZE_UNKNOWN), 0);
    EXPECT_EQ(PushChunk(iff, 0, ID_DATA, 1), 0);
    EXPECT_EQ(WriteChunkBytes(iff, "Q", 1), 1);
    EXPECT_EQ(PopChunk(iff), 0);
    // CloseIFF ends the inner and the outer FORM.
    CloseIFF(iff);
    FreeIFF(iff);
    return out;
}

TEST(IffWrite, SizesAreBigEndianAndOddChunksPadded)
{
    // The outer size is 4 for the type, 12 for NAME, 12 for padded ODD and 22 for the inner FORM,
    // 50 in all. The inner size is 4 + 8 + 1 + 1 = 14. A FORM's size thus includes the pad bytes
    // of its chunks, while a chunk's own size does not.
    Bytes expected = Raw()
                         .id("FORM")
                         .be(4 + 12 + 12 + 8 + 4 + 8 + 1 + 1)
                         .id("TEST")
                         .chunk("NAME", "abcd")
                         .chunk("ODD ", "xyz")
                         .id("FORM")
                         .be(4 + 8 + 1 + 1)
                         .id("SUBF")
                         .chunk("DATA", "Q")
                         .b;
    EXPECT_EQ(writeSample(), expected);
}

TEST(IffRead, StepWalksEveryChunkInAndOut)
{
    Reader r(writeSample());
    struct Ev {
        LONG result, id, type, size;
    };
    // Each chunk comes up once on entry with 0 and once on leaving with IFFERR_EOC, inner chunks
    // before the outer one ends. A plain chunk reports the type of the FORM around it, so NAME
    // carries ID_TEST.
    const Ev expected[] = {
        {0, ID_FORM, ID_TEST, 50},          {0, ID_NAME, ID_TEST, 4},
        {IFFERR_EOC, ID_NAME, ID_TEST, 4},  {0, ID_ODD, ID_TEST, 3},
        {IFFERR_EOC, ID_ODD, ID_TEST, 3},   {0, ID_FORM, ID_SUBF, 14},
        {0, ID_DATA, ID_SUBF, 1},           {IFFERR_EOC, ID_DATA, ID_SUBF, 1},
        {IFFERR_EOC, ID_FORM, ID_SUBF, 14}, {IFFERR_EOC, ID_FORM, ID_TEST, 50},
    };
    for (const Ev &e : expected) {
        ASSERT_EQ(ParseIFF(r.iff, IFFPARSE_STEP), e.result);
        ContextNode *cn = CurrentChunk(r.iff);
        // A chunk must still be current when its end is reported, so that the caller can see what
        // has ended.
        ASSERT_NE(cn, nullptr);
        EXPECT_EQ(cn->cn_ID, e.id);
        EXPECT_EQ(cn->cn_Type, e.type);
        EXPECT_EQ(cn->cn_Size, e.size);
    }
    EXPECT_EQ(ParseIFF(r.iff, IFFPARSE_STEP), IFFERR_EOF);
    EXPECT_EQ(CurrentChunk(r.iff), nullptr);
    // Asking again after the end gives the same answer and does not start over.
    EXPECT_EQ(ParseIFF(r.iff, IFFPARSE_STEP), IFFERR_EOF);
}

TEST(IffRead, ScanStopsAtDeclaredChunksAndKeepsProperties)
{
    Reader r(writeSample());
    const LONG stops[] = {ID_TEST, ID_ODD, ID_SUBF, ID_DATA};
    // The list holds pairs of type and id, and the count is in pairs: 2 for four values.
    ASSERT_EQ(StopChunks(r.iff, stops, 2), 0);
    ASSERT_EQ(PropChunk(r.iff, ID_TEST, ID_NAME), 0);

    // NAME comes before ODD but is declared as a property, so the scan stores it and goes on to
    // the first real stop.
    ASSERT_EQ(ParseIFF(r.iff, IFFPARSE_SCAN), 0);
    EXPECT_EQ(CurrentChunk(r.iff)->cn_ID, ID_ODD);
    StoredProperty *sp = FindProp(r.iff, ID_TEST, ID_NAME);
    ASSERT_NE(sp, nullptr);
    // The length is taken from sp_Size; the stored data is not treated as ending in a zero byte.
    EXPECT_EQ(std::string(static_cast<char *>(sp->sp_Data), size_t(sp->sp_Size)), "abcd");
    // A partial read, then the rest: never past the chunk's end.
    char two[2];
    EXPECT_EQ(ReadChunkBytes(r.iff, two, 2), 2);
    EXPECT_EQ(std::string(two, 2), "xy");
    char rest[8];
    // Two of the three bytes are gone, so eight asked for gives one. The pad byte is never handed
    // out, and the next read gives 0.
    EXPECT_EQ(ReadChunkBytes(r.iff, rest, 8), 1);
    EXPECT_EQ(ReadChunkBytes(r.iff, rest, 8), 0);

    ASSERT_EQ(ParseIFF(r.iff, IFFPARSE_SCAN), 0);
    ContextNode *cn = CurrentChunk(r.iff);
    EXPECT_EQ(cn->cn_ID, ID_DATA);
    EXPECT_EQ(readAll(r.iff), "Q");
    ASSERT_NE(ParentChunk(cn), nullptr);
    EXPECT_EQ(ParentChunk(cn)->cn_Type, ID_SUBF);
    // The outer FORM's property is still in scope inside the nested FORM.
    EXPECT_NE(FindProp(r.iff, ID_TEST, ID_NAME), nullptr);

    EXPECT_EQ(ParseIFF(r.iff, IFFPARSE_SCAN), IFFERR_EOF);
}

TEST(IffRead, StopOnExitReportsTheEndOfAForm)
{
    Reader r(writeSample());
    // No stop on entry is declared, so the scan passes NAME, ODD and DATA in silence and returns
    // only when the inner FORM ends. The outer FORM's end is not asked for, hence IFFERR_EOF next.
    ASSERT_EQ(StopOnExit(r.iff, ID_SUBF, ID_FORM), 0);
    ASSERT_EQ(ParseIFF(r.iff, IFFPARSE_SCAN), IFFERR_EOC);
    EXPECT_EQ(CurrentChunk(r.iff)->cn_Type, ID_SUBF);
    EXPECT_EQ(ParseIFF(r.iff, IFFPARSE_SCAN), IFFERR_EOF);
}

// One malformed stream, with the first code other than IFFERR_EOC that stepping through it must
// give.
struct BadCase {
    const char *name;
    Bytes bytes;
    LONG error;
};

TEST(IffRead, RefusesWhatDoesNotFit)
{
    // IFFERR_NOTIFF is for streams without a complete group header at the top, IFFERR_MANGLED for
    // sizes that contradict each other or the data, IFFERR_SYNTAX for bad ids or nesting. Sizes
    // are written as sums of their parts. The chunk of 40 sits in a FORM of 4 + 8 + 4 = 16, which
    // leaves it only 4 bytes. The huge size 0xFFFFFFF8 plus an 8-byte header wraps to 0 in 32
    // bits, so a bounds check done by plain addition would let it through.
    const BadCase cases[] = {
        {"empty", {}, IFFERR_NOTIFF},
        {"not IFF", Raw().bytes("JUNKJUNKJUNK").b, IFFERR_NOTIFF},
        {"plain chunk at top level", Raw().chunk("NAME", "abcd").b, IFFERR_NOTIFF},
        {"header cut short", Raw().id("FORM").b, IFFERR_NOTIFF},
        {"FORM larger than the file", Raw().id("FORM").be(100).id("TEST").chunk("NAME", "abcd").b,
         IFFERR_MANGLED},
        {"FORM too small for its type", Raw().id("FORM").be(2).bytes("TE").b, IFFERR_MANGLED},
        {"chunk larger than its FORM",
         Raw().id("FORM").be(4 + 8 + 4).id("TEST").id("NAME").be(40).bytes("abcd").b, IFFERR_MANGLED},
        {"huge chunk size", Raw().id("FORM").be(16).id("TEST").id("NAME").be(0xFFFFFFF8u).bytes("abcd").b,
         IFFERR_MANGLED},
        {"odd chunk without its pad byte",
         Raw().id("FORM").be(4 + 8 + 3).id("TEST").chunk("ODD ", "xyz", false).b, IFFERR_MANGLED},
        {"bytes left over that hold no header",
         Raw().id("FORM").be(4 + 12 + 3).id("TEST").chunk("NAME", "abcd").bytes("xyz").b, IFFERR_MANGLED},
        {"nested FORM larger than its parent",
         Raw().id("FORM").be(4 + 12 + 4).id("TEST").id("FORM").be(40).id("SUBF").chunk("DATA", "Q").b,
         IFFERR_MANGLED},
        {"lower-case FORM type", Raw().id("FORM").be(4).id("test").b, IFFERR_SYNTAX},
        {"chunk id with control bytes",
         Raw().id("FORM").be(4 + 12).id("TEST").chunk("\x01\x02\x03\x04", "abcd").b, IFFERR_SYNTAX},
        {"plain chunk inside a LIST", Raw().id("LIST").be(4 + 12).id("TEST").chunk("NAME", "abcd").b,
         IFFERR_SYNTAX},
        {"PROP inside a FORM", Raw().id("FORM").be(4 + 12).id("TEST").id("PROP").be(4).id("TEST").b,
         IFFERR_SYNTAX},
    };
    for (const BadCase &c : cases) {
        SCOPED_TRACE(c.name);
        Reader r(c.bytes);
        EXPECT_EQ(r.stepAll(), c.error);
        // The error stays: the handle does not go on parsing from a broken position.
        EXPECT_EQ(ParseIFF(r.iff, IFFPARSE_SCAN), c.error);
    }
}

TEST(IffRead, AcceptsPaddedOddChunkTrailingBytesAndListsWithProps)
{
    // Bytes after the top-level FORM are not part of it and are ignored.
    Bytes withTrail = Raw().id("FORM").be(4 + 12).id("TEST").chunk("ODD ", "xyz").bytes("trailing").b;
    Reader a(withTrail);
    // The trailing text is no valid header, so IFFERR_EOF shows that parsing ends with the
    // top-level FORM.
    EXPECT_EQ(a.stepAll(), IFFERR_EOF);

    // A LIST whose PROP gives every FORM in it a shared property.
    Bytes list = Raw()
                     .id("LIST")
                     .be(4 + 24 + 24)
                     .id("TEST")
                     .id("PROP")
                     .be(4 + 12)
                     .id("TEST")
                     .chunk("NAME", "shrd")
                     .id("FORM")
                     .be(4 + 12)
                     .id("TEST")
                     .chunk("DATA", "data")
                     .b;
    // The LIST holds its type (4), a PROP of 8 + 16 = 24 bytes and a FORM of the same length.
    Reader b(list);
    ASSERT_EQ(PropChunk(b.iff, ID_TEST, ID_NAME), 0);
    ASSERT_EQ(StopChunk(b.iff, ID_TEST, ID_DATA), 0);
    ASSERT_EQ(ParseIFF(b.iff, IFFPARSE_SCAN), 0);
    EXPECT_EQ(readAll(b.iff), "data");
    // The property was read inside the PROP, a sibling of the current FORM, so the lookup has to
    // find it through the LIST around both.
    StoredProperty *sp = FindProp(b.iff, ID_TEST, ID_NAME);
    ASSERT_NE(sp, nullptr);
    EXPECT_EQ(std::string(static_cast<char *>(sp->sp_Data), 4), "shrd");
    EXPECT_EQ(ParseIFF(b.iff, IFFPARSE_SCAN), IFFERR_EOF);
}

TEST(IffWrite, RefusesChunksThatBreakTheirDeclaredSizes)
{
    Bytes out;
    IFFHandle *iff = AllocIFF();
    InitIFFasBuffer(iff, &out);
    ASSERT_EQ(OpenIFF(iff, IFFF_WRITE), 0);
    EXPECT_EQ(PushChunk(iff, 0, ID_NAME, 4), IFFERR_NOTIFF); // a plain chunk cannot be the top
    // The size of 16 leaves room, after the type, for exactly one chunk with four bytes of data.
    ASSERT_EQ(PushChunk(iff, ID_TEST, ID_FORM, 4 + 8 + 4), 0);
    // Six bytes and a header need 14, but only 12 are left. The refusal changes nothing, since the
    // push of four bytes after it succeeds.
    EXPECT_EQ(PushChunk(iff, 0, ID_NAME, 6), IFFERR_MANGLED); // does not fit the FORM
    ASSERT_EQ(PushChunk(iff, 0, ID_NAME, 4), 0);
    EXPECT_EQ(PushChunk(iff, 0, ID_DATA, 0), IFFERR_SYNTAX); // nothing nests in a plain chunk
    // Refused as a whole: had four of the five bytes been kept, the next write of three would not
    // fit.
    EXPECT_EQ(WriteChunkBytes(iff, "abcde", 5), IFFERR_MANGLED);
    EXPECT_EQ(WriteChunkBytes(iff, "abc", 3), 3);
    // The chunk stays open after the failed pop, so the missing byte can still be written and the
    // pop repeated.
    EXPECT_EQ(PopChunk(iff), IFFERR_MANGLED); // one byte short of its size
    EXPECT_EQ(WriteChunkBytes(iff, "d", 1), 1);
    EXPECT_EQ(PopChunk(iff), 0);
    EXPECT_EQ(PopChunk(iff), 0);
    EXPECT_EQ(PopChunk(iff), IFFERR_NOSCOPE);
    CloseIFF(iff);
    FreeIFF(iff);
    // None of the refused calls left a byte in the output.
    EXPECT_EQ(out, Raw().id("FORM").be(16).id("TEST").chunk("NAME", "abcd").b);
}

// A custom stream that can neither seek nor tell its size: skipping reads over the data.
struct ForwardOnly {
    const Bytes *src;
    // Null makes the stream read-only: writes are then answered with -1.
    Bytes *sink = nullptr;
    size_t pos = 0;
    // The hook's h_Data leads back to the object. Reads and writes return the number of bytes
    // moved; other commands, seeking among them, get -1.
    static IPTR entry(Hook *h, APTR, APTR msg)
    {
        auto *self = static_cast<ForwardOnly *>(h->h_Data);
        auto *cmd = static_cast<IFFStreamCmd *>(msg);
        if (cmd->sc_Command == IFFCMD_READ) {
            // Cut to what is left, so a read at the end gives 0 and does not run past the source.
            size_t n = std::min(size_t(cmd->sc_NBytes), self->src->size() - self->pos);
            std::memcpy(cmd->sc_Buf, self->src->data() + self->pos, n);
            self->pos += n;
            return n;
        }
        if (cmd->sc_Command == IFFCMD_WRITE && self->sink) {
            auto *p = static_cast<const UBYTE *>(cmd->sc_Buf);
            self->sink->insert(self->sink->end(), p, p + cmd->sc_NBytes);
            return toIPTR(cmd->sc_NBytes);
        }
        return toIPTR(-1);
    }
};

TEST(IffRead, CustomStreamWithoutSeekSkipsByReading)
{
    Bytes data = writeSample();
    ForwardOnly fo{&data};
    Hook hook{&ForwardOnly::entry, nullptr, &fo};
    IFFHandle *iff = AllocIFF();
    InitIFF(iff, 0, &hook);
    ASSERT_EQ(OpenIFF(iff, IFFF_READ), 0);
    // The stop lies behind NAME and the padded ODD, so both have to be skipped before it is
    // reached.
    ASSERT_EQ(StopChunk(iff, ID_SUBF, ID_DATA), 0);
    ASSERT_EQ(ParseIFF(iff, IFFPARSE_SCAN), 0);
    EXPECT_EQ(readAll(iff), "Q");
    EXPECT_EQ(ParseIFF(iff, IFFPARSE_SCAN), IFFERR_EOF);
    FreeIFF(iff);

    // Writing with an unknown size needs to go back; this stream cannot.
    Bytes sink;
    // Only the sink is used here; the source is filled in because the struct begins with it.
    ForwardOnly fw{&sink, &sink};
    Hook whook{&ForwardOnly::entry, nullptr, &fw};
    iff = AllocIFF();
    InitIFF(iff, 0, &whook);
    ASSERT_EQ(OpenIFF(iff, IFFF_WRITE), 0);
    ASSERT_EQ(PushChunk(iff, ID_TEST, ID_FORM, IFFSIZE_UNKNOWN), 0);
    // The push goes through and the failure shows only here, when the size would have to be filled
    // in.
    EXPECT_EQ(PopChunk(iff), IFFERR_SEEK);
    FreeIFF(iff);
}

TEST(IffDos, FileRoundTripAndTruncatedFile)
{
    // An array and not a literal pointer, as mkdtemp replaces the six X characters in place.
    char tmpl[] = "/tmp/qxiffXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string path = std::string(tmpl) + "/sample.iff";

    BPTR fh = Open(path.c_str(), MODE_NEWFILE);
    ASSERT_NE(fh, 0u);
    IFFHandle *iff = AllocIFF();
    iff->iff_Stream = fh;
    InitIFFasDOS(iff);
    ASSERT_EQ(OpenIFF(iff, IFFF_WRITE), 0);
    ASSERT_EQ(PushChunk(iff, ID_TEST, ID_FORM, IFFSIZE_UNKNOWN), 0);
    ASSERT_EQ(PushChunk(iff, 0, ID_ODD, IFFSIZE_UNKNOWN), 0);
    ASSERT_EQ(WriteChunkBytes(iff, "xyz", 3), 3);
    ASSERT_EQ(PopChunk(iff), 0);
    // The FORM is still open and gets its size filled in here, so this has to come before the file
    // is closed. CloseIFF leaves the file itself open.
    CloseIFF(iff);
    Close(fh);

    Bytes expected = Raw().id("FORM").be(16).id("TEST").chunk("ODD ", "xyz").b;
    fh = Open(path.c_str(), MODE_OLDFILE);
    ASSERT_NE(fh, 0u);
    // Larger than the 24 bytes expected, so surplus bytes in the file would be noticed; the vector
    // is then cut to what was read.
    Bytes onDisk(64);
    onDisk.resize(size_t(Read(fh, onDisk.data(), 64)));
    EXPECT_EQ(onDisk, expected);

    // Read back through the same kind of handle, then once more with the file cut short.
    for (LONG cut : {0, 2}) {
        SCOPED_TRACE(cut);
        if (cut) {
            Close(fh);
            fh = Open(path.c_str(), MODE_NEWFILE);
            Write(fh, expected.data(), LONG(expected.size()) - cut);
            Close(fh);
            fh = Open(path.c_str(), MODE_OLDFILE);
        }
        // Needed in the first round, where the comparison above has left the file position at the
        // end.
        Seek(fh, 0, OFFSET_BEGINNING);
        iff->iff_Stream = fh;
        InitIFFasDOS(iff);
        ASSERT_EQ(OpenIFF(iff, IFFF_READ), 0);
        ASSERT_EQ(StopChunk(iff, ID_TEST, ID_ODD), 0);
        if (cut) {
            EXPECT_EQ(ParseIFF(iff, IFFPARSE_SCAN), IFFERR_MANGLED);
        } else {
            ASSERT_EQ(ParseIFF(iff, IFFPARSE_SCAN), 0);
            EXPECT_EQ(readAll(iff), "xyz");
            EXPECT_EQ(ParseIFF(iff, IFFPARSE_SCAN), IFFERR_EOF);
        }
        CloseIFF(iff);
    }
    Close(fh);
    FreeIFF(iff);
    std::filesystem::remove_all(tmpl);
}

} // namespace
