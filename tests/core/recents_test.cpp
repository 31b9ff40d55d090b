// The recent-files file: what the readers take from it, how an open or save rewrites it, and
// the menu labels made from its paths.
#include "core/recents.h"

#include "core/quillax.h"
#include "dos/dostest.h"
#include "exec/exec.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace
{

// The file's identity: a rewrite renames a new file over it, so the inode changes.
struct Stamp {
    // A zero inode marks a file that could not be examined, so two stamps of a missing file
    // compare equal and a test can also show that no file was created between them.
    ino_t inode = 0;
    timespec mtime{};
    bool operator==(const Stamp &o) const
    {
        return inode == o.inode && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

Stamp stampOf(const std::string &p)
{
    // The braces zero the structure. When stat() fails, the stamp is therefore all zeros instead
    // of whatever was on the stack.
    struct stat st {
    };
    ::stat(p.c_str(), &st);
    return {st.st_ino, st.st_mtim};
}

std::string takeText(STRPTR text)
{
    std::string s = text ? text : "<null>";
    std::free(text);
    return s;
}

// Runs convertRecents() and copies the array into strings, so a test can compare it without owning
// it. The array needs count + 1 slots, because the one after the last line must hold NULL. It goes
// back through freeRecents() with the same count.
std::vector<std::string> linesOf(CONST_STRPTR buffer, LONG *countOut = nullptr)
{
    // Starts at a value no conversion gives, so a count left unset shows up in the caller's
    // comparison.
    LONG count = -1;
    STRPTR *lines = convertRecents(buffer, &count);
    std::vector<std::string> out;
    if (lines) {
        for (LONG i = 0; i < count; ++i)
            out.emplace_back(lines[i] ? lines[i] : "<null>");
        EXPECT_EQ(lines[count], nullptr) << "array not NULL-terminated";
        freeRecents(lines, count);
    }
    if (countOut)
        *countOut = count;
    return out;
}

} // namespace

class RecentsTest : public dostest::DosTest
{
  protected:
    void SetUp() override
    {
        DosTest::SetUp();
        // Each test starts on the DOS calls; a test that wants asyncio sets the base itself and
        // must clear it again.
        AsyncIOBase = nullptr;
        file = path("prog/recents.cfg");
    }

    // What the register group does after a successful open or save.
    bool remember(const char *p)
    {
        // checkSamePath() gives 1 for a listed path, 0 for one that is not listed and -1 when
        // there is no list or no path. Both of the latter go on to the write, which is how the
        // first path creates the file. A false result means either that the path was already
        // listed or that the write was refused or failed.
        STRPTR old = loadRecents();
        bool written = false;
        if (checkSamePath(old, p) != 1)
            written = writeNewRecentOn(old, p, recentsKept) == TRUE;
        // The old text is an input of the rewrite, so it can be freed only after it.
        std::free(old);
        return written;
    }

    std::string file;
};

TEST_F(RecentsTest, FirstStartHasNoFileAndTheFirstWriteCreatesIt)
{
    ASSERT_FALSE(dostest::exists(file));
    EXPECT_EQ(loadRecents(), nullptr);
    LONG count = -1;
    EXPECT_EQ(convertRecents(nullptr, &count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(checkSamePath(nullptr, "Work:a"), -1);

    EXPECT_TRUE(remember("Work:a"));
    EXPECT_EQ(dostest::readFile(file), "Work:a\n");
}

TEST_F(RecentsTest, AFifoOrADeviceIsNoListAndIsLeftAsItIs)
{
    // A writer keeps the FIFO open, so a reader of it would wait.
    ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
    // Opening for both reading and writing succeeds on Linux without a second party, where a
    // write-only non-blocking open would fail with no reader present.
    const int writer = ::open(file.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    EXPECT_EQ(loadRecents(), nullptr);
    EXPECT_FALSE(remember("Work:a"));
    struct stat st;
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    // A rewrite by rename would have put a regular file here, so the type shows that the FIFO was
    // not replaced.
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ::close(writer);

    ::unlink(file.c_str());
    // This device gives bytes without end. The link also shows that the check must look at what
    // the path leads to, not at the link itself.
    ASSERT_EQ(::symlink("/dev/zero", file.c_str()), 0);
    EXPECT_EQ(loadRecents(), nullptr);
    EXPECT_FALSE(remember("Work:a"));
}

TEST_F(RecentsTest, OpeningAPathRewritesTheFileAsTheMenuExpects)
{
    struct Case {
        const char *name;
        // Five lines are kept. With p1 to p5 in the file, p6 goes on top and p5 falls off. In the
        // NUL case the 12 bytes are read as "p1\np2": p2 now has no LF, so it is lost as well and
        // only p1 stays below the new path.
        std::string before;
        const char *opened;
        std::string after;
        // False where the path is already listed: the order stays as it was and the file must not
        // be touched at all.
        bool rewritten;
    } cases[] = {
        {"sixth path drops the oldest", "p1\np2\np3\np4\np5\n", "p6", "p6\np1\np2\np3\np4\n", true},
        {"listed path is not moved up", "p1\np2\np3\np4\np5\n", "p3", "p1\np2\np3\np4\np5\n", false},
        {"newest again", "p1\np2\n", "p1", "p1\np2\n", false},
        {"prefix of a longer name is not listed", "Work:text\n", "Work:text.bak",
         "Work:text.bak\nWork:text\n", true},
        {"longer name of a listed one", "Work:text.bak\n", "Work:text", "Work:text\nWork:text.bak\n", true},
        {"last line without LF is dropped", "p1\np2\ntail", "p3", "p3\np1\np2\n", true},
        {"unterminated line does not count as listed", "p1\ntail", "tail", "tail\np1\n", true},
        {"empty file", "", "p1", "p1\n", true},
        {"empty lines are entries", "a\n\nb\n", "c", "c\na\n\nb\n", true},
        {"latin-1 and spaces", "/home/u/r\xe9sum\xe9 final.txt\n", "/home/u/100% done.txt",
         "/home/u/100% done.txt\n/home/u/r\xe9sum\xe9 final.txt\n", true},
        {"carriage return is part of the path", "/tmp/a\rb\n", "/tmp/a", "/tmp/a\n/tmp/a\rb\n", true},
        {"text ends at a NUL", std::string("p1\np2\0p3\np4\n", 12), "p5", "p5\np1\n", true},
        {"binary garbage keeps its lines whole", "\x01\xff\xfe\n\x7f\x80", "p", "p\n\x01\xff\xfe\n", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dostest::writeFile(file, c.before);
        // Taken after the test's own write, so a difference can come only from remember().
        const Stamp before = stampOf(file);
        EXPECT_EQ(remember(c.opened), c.rewritten);
        EXPECT_EQ(dostest::readFile(file), c.after);
        // Equal contents would not reveal a needless rewrite of the same text; the inode and time
        // do.
        if (!c.rewritten) {
            EXPECT_TRUE(stampOf(file) == before) << "the file was written again";
        }
    }
}

// Many files opened at once: their paths are written together when the list is let go, as
// noting each in turn would have left the file, and not before (nested holds count).
TEST_F(RecentsTest, HeldPathsAreWrittenOnceAsNotingEachInTurnWould)
{
    struct Case {
        const char *name;
        std::string before;
        // Noted in this order, so the last one ends on top. From p1, the paths a to d give d, c,
        // b, a, p1; e pushes p1 out, and the final p1 is then new again and pushes out a. A batch
        // that compared its paths with just the old file would miss this.
        std::vector<std::string> opened;
        std::string after;
    } cases[] = {
        {"more than are kept", "p1\np2\n", {"a", "b", "c", "d", "e", "f"}, "f\ne\nd\nc\nb\n"},
        {"listed ones stay where they are", "p1\np2\n", {"p2", "a", "p1"}, "a\np1\np2\n"},
        {"one that dropped off comes back", "p1\n", {"a", "b", "c", "d", "e", "p1"}, "p1\ne\nd\nc\nb\n"},
        {"twice in the batch", "", {"a", "b", "a"}, "b\na\n"},
        {"no file yet, unlistable ones left out", "", {"a", "", "b\nc"}, "a\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.before.empty())
            ::unlink(file.c_str());
        else
            dostest::writeFile(file, c.before);
        // With no file this is the zero stamp, so the check below also proves that none was
        // created early.
        const Stamp before = stampOf(file);
        // Two holds need two releases: the first release leaves one hold in force, and the second
        // writes the list.
        holdRecents();
        holdRecents();
        for (const std::string &p : c.opened)
            noteRecent(p.c_str());
        releaseRecents();
        EXPECT_TRUE(stampOf(file) == before) << "written while still held";
        releaseRecents();
        const std::string held = dostest::readFile(file);
        EXPECT_EQ(held, c.after);

        // Back to the same starting state, so that noting the paths singly can be compared with
        // the batch.
        if (c.before.empty())
            ::unlink(file.c_str());
        else
            dostest::writeFile(file, c.before);
        for (const std::string &p : c.opened)
            remember(p.c_str());
        EXPECT_EQ(dostest::readFile(file), held) << "noted one at a time";
    }
}

TEST_F(RecentsTest, ReadersTakeOnlyLfTerminatedLines)
{
    struct Case {
        const char *text;
        std::vector<std::string> lines;
        // NULL where the text has no complete line and so nothing can be listed. An empty text
        // does not list the empty path, but a lone LF does, since it ends one empty line.
        const char *listed;
        const char *notListed;
    } cases[] = {
        {"", {}, nullptr, ""},
        {"\n", {""}, "", "x"},
        {"p1\np2", {"p1"}, "p1", "p2"},
        {"Work:text\n", {"Work:text"}, "Work:text", "Work:text.bak"},
        {"Work:text.bak\n", {"Work:text.bak"}, "Work:text.bak", "Work:text"},
        {"a\nb\n", {"a", "b"}, "b", "a\nb"}, // a path with an LF can never be listed
        {"a\r\n", {"a\r"}, "a\r", "a"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        LONG count = -1;
        // The expected lines and the listed paths come from the same text, which ties
        // convertRecents() and checkSamePath() to one idea of a line. If they differed, a path
        // shown in the menu could be added a second time.
        EXPECT_EQ(linesOf(c.text, &count), c.lines);
        EXPECT_EQ(count, static_cast<LONG>(c.lines.size()));
        if (c.listed) {
            EXPECT_EQ(checkSamePath(c.text, c.listed), 1);
        }
        EXPECT_EQ(checkSamePath(c.text, c.notListed), 0);
    }
    EXPECT_EQ(checkSamePath("a\n", nullptr), -1);
}

TEST_F(RecentsTest, LoadGivesTheWholeTextUpToItsLimit)
{
    // A known library list with one asyncio entry makes the open succeed whatever ran before.
    ResetLibraries();
    AddLibraryEntry("asyncio.library", 40, 0);
    Library *asyncio = OpenLibrary("asyncio.library", 40);
    ASSERT_NE(asyncio, nullptr);
    // Both ways of reading must give the same text. Each pass ends with a directory at the file's
    // path, which the next one has to remove before it can write a file there.
    for (bool withAsync : {false, true}) {
        SCOPED_TRACE(withAsync ? "asyncio" : "DOS");
        AsyncIOBase = withAsync ? asyncio : nullptr;
        ::rmdir(file.c_str());

        dostest::writeFile(file, "");
        EXPECT_EQ(takeText(loadRecents()), "");

        dostest::writeFile(file, "p1\np2\nrest");
        EXPECT_EQ(takeText(loadRecents()), "p1\np2\nrest");

        // A damaged file: the text ends at the first NUL.
        dostest::writeFile(file, std::string("p1\n\0p2\n", 7));
        EXPECT_EQ(takeText(loadRecents()), "p1\n");

        // More than the readers take: the first 8 MiB - 1 bytes.
        std::string huge(recentsMaxSize + 100, 'x');
        // Marks the last byte that still fits. The length alone would not show whether the text
        // was cut at the right end.
        huge[recentsMaxSize - 1] = 'y';
        dostest::writeFile(file, huge);
        STRPTR text = loadRecents();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::strlen(text), static_cast<std::size_t>(recentsMaxSize));
        EXPECT_EQ(text[recentsMaxSize - 1], 'y');
        std::free(text);

        ::unlink(file.c_str());
        ::mkdir(file.c_str(), 0755);
        EXPECT_EQ(loadRecents(), nullptr) << "a drawer is not a recent-files file";
    }
    // The base is cleared before the library is closed, so no later call can go through a closed
    // library.
    AsyncIOBase = nullptr;
    CloseLibrary(asyncio);
    ResetLibraries();
}

TEST_F(RecentsTest, ShortReadsNeverLoseBytes)
{
    const std::string source = "Work:first\nWork:second\nWork:third\n";
    struct Case {
        const char *name;
        std::size_t chunk; // the most one read gives
        // Counts the reads that succeed: with 2, the first two give 5 bytes each and the third
        // fails, leaving the 10 bytes "Work:first".
        LONG failAfter;    // reads before an error (-1: never)
        std::string expected;
    } cases[] = {
        {"one byte a read", 1, -1, source}, {"uneven reads", 7, -1, source},
        {"all at once", 4096, -1, source},  {"error after two reads", 5, 2, source.substr(0, 10)},
        {"error at once", 5, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t offset = 0;
        LONG reads = 0;
        // One byte more than the span covers; the '#' in it must survive.
        std::vector<char> buffer(source.size() + 1, '#');
        LONG got = fillFromReads(std::span(buffer.data(), source.size()), [&](APTR buf, LONG length) -> LONG {
            // The counter moves only in the cases that are meant to fail, because the left side is
            // tested first.
            if (c.failAfter >= 0 && reads++ >= c.failAfter)
                return -1;
            // Limited by the chunk, the room offered and what is left. The source has 34 bytes, so
            // a chunk of 7 gives 7, 7, 7, 7 and 6; at the end the result is 0, which means end of
            // file.
            std::size_t n = std::min({c.chunk, static_cast<std::size_t>(length), source.size() - offset});
            std::memcpy(buf, source.data() + offset, n);
            offset += n;
            return static_cast<LONG>(n);
        });
        // An error gives the number of bytes read before it, not -1, so the size is valid in every
        // case here.
        EXPECT_EQ(std::string(buffer.data(), static_cast<std::size_t>(got)), c.expected);
        EXPECT_EQ(buffer[source.size()], '#') << "wrote past the buffer";
    }
}

TEST_F(RecentsTest, PendingCtrlCStopsTheReadAfterOneRead)
{
    // Makes the break pending before the first read.
    SetSignal(SIGBREAKF_CTRL_C, SIGBREAKF_CTRL_C);
    int reads = 0;
    char buffer[10];
    // Gives 2 bytes at every call and never an end, so without the break it would take five calls
    // to fill the 10 bytes. The bytes of the one read made are still counted.
    LONG got = fillFromReads(std::span(buffer), [&](APTR buf, LONG) -> LONG {
        ++reads;
        std::memset(buf, 'a', 2);
        return 2;
    });
    // SetSignal() returns the old signals while clearing this one, so the check also keeps the
    // break from reaching later tests.
    EXPECT_NE(SetSignal(0, SIGBREAKF_CTRL_C) & SIGBREAKF_CTRL_C, 0u) << "the break is left for the program";
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(got, 2);
}

TEST_F(RecentsTest, FailedWriteSaysSoAndLeavesTheOldFileWhole)
{
    // Root may write anything, so each case runs as nobody in a child.
    struct Case {
        const char *name;
        bool fileExists;
        // A read-only file must be refused even in a writable drawer, although a rename over it
        // would need permission for the drawer alone. In a read-only drawer no new file can be
        // made, so a writable one is overwritten in place.
        mode_t fileMode;
        mode_t dirMode;
        bool diskFull; // no file may grow past 4 bytes
        bool written;
    } cases[] = {
        {"read-only file", true, 0444, 0755, false, false},
        {"read-only drawer, no file yet", false, 0, 0555, false, false},
        {"read-only drawer and file", true, 0444, 0555, false, false},
        {"read-only drawer, writable file: written in place", true, 0644, 0555, false, true},
        {"disk full part way", true, 0644, 0755, true, false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = nobodyDir("prog" + std::to_string(++n));
        std::string f = dir + "/recents.cfg";
        if (c.fileExists) {
            dostest::writeFile(f, "p1\np2\n", c.fileMode);
            giveToNobody(f);
        }
        ::chmod(dir.c_str(), c.dirMode);
        ::setenv("QUILLAX_PROGDIR", dir.c_str(), 1);
        // The limit and the ignored signal below stay in the child. It reports 1 for an unexpected
        // result, 2 for a failure without an error code and 9 when the limit could not be set.
        int rc = dostest::runChild(
            [&] {
                if (c.diskFull) {
                    // Going past the size limit would otherwise end the process by this signal;
                    // ignored, it turns into a failed write. The new text needs 9 bytes and 4 are
                    // allowed.
                    std::signal(SIGXFSZ, SIG_IGN);
                    struct rlimit lim {
                        4, 4
                    };
                    if (::setrlimit(RLIMIT_FSIZE, &lim) != 0)
                        return 9;
                }
                STRPTR old = loadRecents();
                BOOL ok = writeNewRecentOn(old, "p3", recentsKept);
                std::free(old);
                if ((ok == TRUE) != c.written)
                    return 1;
                if (!ok && IoErr() == 0)
                    return 2;
                return 0;
            },
            true);
        EXPECT_EQ(rc, 0);
        if (c.written) {
            EXPECT_EQ(dostest::readFile(f), "p3\np1\np2\n");
        } else if (c.fileExists) {
            EXPECT_EQ(dostest::readFile(f), "p1\np2\n");
        } else {
            EXPECT_FALSE(dostest::exists(f));
        }
        ::chmod(dir.c_str(), 0755);
    }
}

TEST_F(RecentsTest, PathsThatCannotBeListedAreNotWritten)
{
    dostest::writeFile(file, "p1\n");
    // NULL and "" name no file, and a path with an LF would come back as two entries.
    for (const char *p : {static_cast<const char *>(nullptr), "", "two\nlines"}) {
        EXPECT_FALSE(writeNewRecentOn("p1\n", p, recentsKept));
        EXPECT_EQ(dostest::readFile(file), "p1\n");
    }
}

TEST_F(RecentsTest, MaximumBoundsTheLinesKept)
{
    // The new path counts towards the maximum: 2 leaves room for a, 1 for none. Zero and negative
    // values act as 1, so the path just opened is kept in any case.
    for (LONG maximum : {1, 2, 0, -3}) {
        SCOPED_TRACE(maximum);
        ASSERT_TRUE(writeNewRecentOn("a\nb\nc\n", "new", maximum));
        std::string expected = maximum == 2 ? "new\na\n" : "new\n";
        EXPECT_EQ(dostest::readFile(file), expected);
    }
}

TEST(MenuLabel, ShortensPathsToTheWidth)
{
    struct Case {
        std::string text;
        // Counted in bytes. The label is the last width bytes, with the first three turned into
        // dots unless they begin with '/'. For 20, "ents/Letters/Mum.txt" becomes
        // "...s/Letters/Mum.txt". In the UTF-8 name, 17 puts the third dot on the first byte of a
        // two-byte character; its second byte goes too, so the label has 16 bytes, the same as for
        // 16.
        LONG width;
        std::string label;
    } cases[] = {
        {"DH0:Documents/Letters/Mum.txt", 20, "...s/Letters/Mum.txt"},
        {"DH0:Letters/Mum.txt", 20, "DH0:Letters/Mum.txt"},
        {"DH0:Documents/Mum.tx", 20, "DH0:Documents/Mum.tx"},                     // exactly the width
        {"DH0:Long/Drawer/Name/123456789abcdef.txt", 20, "/123456789abcdef.txt"}, // a tail that fits exactly
        {"Work:averyveryverylongname.txt", 10, "...ame.txt"},                     // no '/' at all
        {"DH0:a/b/c/d/e/f/g/h/i/j/k/l/m.txt", 10, "/k/l/m.txt"},
        {"DH0:a/b/c/d/e/f/g/h/i/j/k/l/m.txt", 9, ".../m.txt"}, // the next tail is already shorter
        {"DH0:abcdefgh", 3, "..."},
        // Widths below 3 come only from a damaged settings file: treated as 3.
        {"DH0:abcdefgh", 2, "..."},
        {"DH0:abcdefgh", 0, "..."},
        {"DH0:abcdefgh", -7, "..."},
        {"ab", 0, "ab"},
        {"", 20, ""},
        // A UTF-8 name: the dots take the rest of a character they cut into.
        {"Work:Briefe/Gr\xc3\xbc\xc3\x9f"
         "e/Brief.txt",
         17,
         "...\xc3\x9f"
         "e/Brief.txt"},
        {"Work:Briefe/Gr\xc3\xbc\xc3\x9f"
         "e/Brief.txt",
         16,
         "...\xc3\x9f"
         "e/Brief.txt"},
        // Not UTF-8: bytes are characters, cut exactly.
        {"Work:Preise/ab\xb0\xb1\xb2.txt", 8, "...\xb2.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text + " @" + std::to_string(c.width));
        // The label is made inside the text, so every case needs its own writable copy with a
        // terminator.
        std::vector<char> text(c.text.begin(), c.text.end());
        text.push_back('\0');
        STRPTR label = convertStrToMenuLabel(text.data(), c.width);
        // The result points into the caller's buffer and must not be freed; it lives as long as
        // that buffer does.
        ASSERT_GE(label, text.data());
        ASSERT_LE(label, text.data() + c.text.size());
        EXPECT_EQ(std::string(label), c.label);
        EXPECT_EQ(text.back(), '\0');
    }
    EXPECT_EQ(convertStrToMenuLabel(nullptr, 20), nullptr);
}
