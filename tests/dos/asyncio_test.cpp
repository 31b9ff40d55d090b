// Buffered file access on real files.
#include "dos/asyncio.h"
#include "dostest.h"

#include <fstream>
#include <string>
#include <vector>

namespace
{

using dostest::readFile;
using dostest::writeFile;

// Drives the buffered file calls against files in the scratch directory and compares what comes
// back with in-memory copies. Content from pattern() goes out and in through buffers smaller and
// larger than the data, and residentKb() measures what unused buffers cost. Written bytes may sit
// in the buffer, so the tests close a written file before reading its content back with
// readFile(). The seek test follows the caller's position, which differs from how far the file
// itself has been read.
std::string pattern(std::size_t n)
{
    std::string s(n, '\0');
    // The i / 251 term keeps blocks from repeating, so misplaced data shows. Without it byte 4096
    // would equal byte 0; with it they are 16 and 0.
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    return s;
}

// Reads the process's resident memory in kB from the kernel's status text, or gives -1 when the
// VmRSS line is not found. std::stol skips the blanks after the colon and stops at the unit.
long residentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

class AsyncIOTest : public dostest::DosTest
{
};

TEST_F(AsyncIOTest, AFileLargerThanTheBufferSurvivesTheRoundTrip)
{
    const std::string data = pattern(100'000);
    const std::string name = path("big.bin");
    AsyncFile *out = OpenAsync(name.c_str(), MODE_WRITE, 4096);
    ASSERT_NE(out, nullptr);
    // Pieces below, at and above the buffer size, so every path through the buffer is taken.
    const std::size_t writes[] = {1, 7, 1000, 4095, 4096, 5000, 3, 20000};
    std::size_t at = 0;
    for (std::size_t i = 0; at < data.size(); ++i) {
        // The last piece is clipped to what remains: after two full rounds and seven more writes
        // 17394 bytes are left, so the 20000 entry writes just those.
        std::size_t n = std::min(writes[i % std::size(writes)], data.size() - at);
        ASSERT_EQ(WriteAsync(out, data.data() + at, LONG(n)), LONG(n));
        at += n;
    }
    ASSERT_EQ(WriteCharAsync(out, 'Z'), 1);
    // The close result matters because the last buffered bytes may reach the file only here, and a
    // failed write would show up now.
    EXPECT_EQ(CloseAsync(out), 0);
    EXPECT_EQ(readFile(name), data + "Z");

    AsyncFile *in = OpenAsync(name.c_str(), MODE_READ, 4096);
    ASSERT_NE(in, nullptr);
    std::string back;
    // These sizes do not line up with the writes. The second 70000 request finds only 19796 bytes
    // left, a short read, and the next one returns 0 and ends the loop.
    const std::size_t reads[] = {4096, 1, 999, 70000, 13};
    for (std::size_t i = 0;; ++i) {
        std::vector<char> chunk(reads[i % std::size(reads)]);
        LONG got = ReadAsync(in, chunk.data(), LONG(chunk.size()));
        ASSERT_GE(got, 0);
        if (got == 0)
            break;
        back.append(chunk.data(), std::size_t(got));
    }
    EXPECT_EQ(back, data + "Z");
    EXPECT_EQ(ReadCharAsync(in), -1);
    EXPECT_EQ(CloseAsync(in), 0);
}

TEST_F(AsyncIOTest, AWholeFileComesInOneReadThroughASixteenMegabyteBuffer)
{
    const std::string data = pattern(3 << 20);
    writeFile(path("doc.txt"), data);
    const long before = residentKb();
    std::vector<AsyncFile *> idle;
    // The size is just under 16 MB, so eight buffers would add about 128 MB if their pages were
    // touched at open. Growth must stay under 16 MB.
    for (int i = 0; i < 8; ++i)
        idle.push_back(OpenAsync(path("doc.txt").c_str(), MODE_READ, 0xFFFFFE));
    EXPECT_LT(residentKb() - before, 16 * 1024) << "eight unused 16 MB buffers cost real memory";

    // The request is far larger than the 3 MB file, so the count returned is the file size. The
    // string is then cut to that size before comparing.
    std::string back(8'388'607, '\0');
    EXPECT_EQ(ReadAsync(idle[0], back.data(), LONG(back.size())), LONG(data.size()));
    back.resize(data.size());
    EXPECT_EQ(back, data);
    EXPECT_EQ(ReadAsync(idle[0], back.data(), 10), 0);
    for (AsyncFile *f : idle)
        EXPECT_EQ(CloseAsync(f), 0);
}

TEST_F(AsyncIOTest, RefusalsLeaveFilesAlone)
{
    // Cleared first, so the code read below can only come from this open.
    SetIoErr(0);
    EXPECT_EQ(OpenAsync(path("missing").c_str(), MODE_READ, 4096), nullptr);
    EXPECT_EQ(IoErr(), ERROR_OBJECT_NOT_FOUND);

    writeFile(path("keep"), "kept");
    for (LONG mode : {-1, 3, 1005, 1006}) {
        SetIoErr(0);
        EXPECT_EQ(OpenAsync(path("keep").c_str(), mode, 4096), nullptr) << mode;
        EXPECT_EQ(IoErr(), ERROR_BAD_NUMBER) << mode;
        // A refused mode must be caught before the file system is touched: "keep" keeps its
        // content and "new" is not created, as checked after the loop.
        EXPECT_EQ(OpenAsync(path("new").c_str(), mode, 4096), nullptr) << mode;
    }
    EXPECT_EQ(readFile(path("keep")), "kept");
    EXPECT_FALSE(dostest::exists(path("new")));

    // A buffer size of 0 is accepted and still gives a usable file.
    AsyncFile *in = OpenAsync(path("keep").c_str(), MODE_READ, 0);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(WriteAsync(in, "x", 1), -1) << "a read-mode file takes no writes";
    EXPECT_EQ(CloseAsync(in), 0);
    EXPECT_EQ(CloseAsync(nullptr), 0);
}

TEST_F(AsyncIOTest, WriteEmptiesAndAppendAdds)
{
    writeFile(path("f"), "old content");
    AsyncFile *w = OpenAsync(path("f").c_str(), MODE_WRITE, 4096);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(readFile(path("f")), "") << "emptied at open, like MODE_NEWFILE";
    ASSERT_EQ(WriteAsync(w, "new", 3), 3);
    EXPECT_EQ(CloseAsync(w), 0);

    // Append is tried on a file that holds "new" and on one that does not exist yet, which it must
    // create.
    for (const char *name : {"f", "fresh"}) {
        AsyncFile *a = OpenAsync(path(name).c_str(), MODE_APPEND, 4096);
        ASSERT_NE(a, nullptr) << name;
        ASSERT_EQ(WriteAsync(a, "+more", 5), 5);
        EXPECT_EQ(CloseAsync(a), 0);
    }
    EXPECT_EQ(readFile(path("f")), "new+more");
    EXPECT_EQ(readFile(path("fresh")), "+more");
}

TEST_F(AsyncIOTest, SeekingAccountsForWhatIsBuffered)
{
    writeFile(path("f"), "0123456789abcdef");
    AsyncFile *in = OpenAsync(path("f").c_str(), MODE_READ, 1024);
    ASSERT_NE(in, nullptr);
    char two[2];
    ASSERT_EQ(ReadAsync(in, two, 2), 2); // the whole file is in the buffer now
    // Seeks return the old position. Two bytes were taken, so this gives 2, not the 16 already
    // read from the file, and moves to 5.
    EXPECT_EQ(SeekAsync(in, 3, MODE_CURRENT), 2);
    EXPECT_EQ(ReadCharAsync(in), '5');
    // Reading '5' moved the position to 6, which is returned. Two before the end of 16 bytes is
    // 14, where 'e' stands.
    EXPECT_EQ(SeekAsync(in, -2, MODE_END), 6);
    EXPECT_EQ(ReadCharAsync(in), 'e');
    EXPECT_EQ(SeekAsync(in, 0, MODE_START), 15);
    EXPECT_EQ(ReadCharAsync(in), '0');
    EXPECT_EQ(SeekAsync(in, -5, MODE_START), -1);
    EXPECT_EQ(ReadCharAsync(in), '1') << "a failed seek leaves the position";
    EXPECT_EQ(CloseAsync(in), 0);

    AsyncFile *out = OpenAsync(path("g").c_str(), MODE_WRITE, 1024);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(WriteAsync(out, "hello world", 11), 11);
    EXPECT_EQ(SeekAsync(out, 0, MODE_START), 11) << "buffered bytes count";
    // Writing after the seek replaces a single byte at the start and leaves the other ten as they
    // were.
    ASSERT_EQ(WriteAsync(out, "J", 1), 1);
    EXPECT_EQ(CloseAsync(out), 0);
    EXPECT_EQ(readFile(path("g")), "Jello world");
}

} // namespace
