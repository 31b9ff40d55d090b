// The safe write of a user's file, one test per branch.
#include "dos/dostest.h"

#include <climits>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>

using namespace dostest;

namespace
{

// Names in a drawer that start with '.', i.e. temporary files left behind.
int leftovers(const std::string &dir)
{
    // A drawer that cannot be opened counts as 0, the same as one with no such names.
    int n = 0;
    if (DIR *d = ::opendir(dir.c_str())) {
        while (dirent *e = ::readdir(d))
            if (e->d_name[0] == '.' && std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                ++n;
        ::closedir(d);
    }
    return n;
}

// Comparing this number before and after a write tells an in-place write (same inode) from a
// rename (another file under the name). stat() follows links, and a missing file gives 0 from the
// zeroed struct.
ino_t inodeOf(const std::string &p)
{
    struct stat st {
    };
    ::stat(p.c_str(), &st);
    return st.st_ino;
}

// The mask drops the file type bits from st_mode, so the result compares directly with numbers
// such as 0644.
mode_t modeOf(const std::string &p)
{
    struct stat st {
    };
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

// No file of this process may grow past the limit; a write beyond it fails (no signal).
bool limitFileSize(rlim_t bytes)
{
    // By default SIGXFSZ ends the process. Ignored, it lets write() come back with an error that
    // the code under test has to handle.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim {
        bytes, bytes
    };
    // This sets the hard limit too, which an ordinary process cannot raise again, so the call
    // belongs in a child process.
    return ::setrlimit(RLIMIT_FSIZE, &lim) == 0;
}

// From here on this process's file system cannot reserve space, as on ext2.
bool withoutFallocate()
{
    // The filter loads the system call number and compares it with fallocate. On a match the jump
    // skips 0 statements and reaches the EOPNOTSUPP return; otherwise it skips 1 and the call is
    // allowed. An installed filter cannot be taken off again, so this too belongs in a child.
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fallocate, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    // The length is counted in instructions, 4 here, not in bytes.
    sock_fprog prog{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
    // The order matters: without no_new_privs the kernel refuses a filter from an unprivileged
    // process.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) == 0;
}

std::string pattern(std::size_t n, char first)
{
    std::string s(n, ' ');
    // The letters repeat every 23 bytes. Starting from 'a' gives a to w and from 'A' gives A to W,
    // so the two patterns differ at every position and a single byte of old content among the new
    // shows up.
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(first + i % 23);
    return s;
}

// Large contents compared without printing them: sizes and the first byte that differs.
::testing::AssertionResult sameBytes(const std::string &got, const std::string &want)
{
    if (got == want)
        return ::testing::AssertionSuccess();
    // When one string is the beginning of the other, the loop stops at the shorter length: 3072
    // bytes against a matching 10240 report a first difference at 3072.
    std::size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i])
        ++i;
    return ::testing::AssertionFailure()
           << got.size() << " bytes, " << want.size() << " wanted; first difference at " << i;
}

} // namespace

class SafeWriteTest : public DosTest
{
};

TEST_F(SafeWriteTest, NewFileIsWrittenWholeWithNothingLeftBehind)
{
    std::string f = path("new.txt");
    ASSERT_EQ(WriteFileSafely(f.c_str(), bytes("fresh"), SafeWriteKind::Document), 0);
    EXPECT_EQ(readFile(f), "fresh");
    // umask() can only be read by setting it, so it is set to 0 and put back at once.
    mode_t mask = ::umask(0);
    ::umask(mask);
    // A new file gets what an ordinary create would give: with a umask of 022, 0666 becomes 0644.
    EXPECT_EQ(modeOf(f), 0666u & ~mask);
    EXPECT_EQ(leftovers(root), 0);

    // Through an assign, and over an existing file: the old content is replaced.
    ::mkdir(path("prog").c_str(), 0755);
    writeFile(path("prog/recents.cfg"), "old old old");
    ASSERT_EQ(WriteFileSafely("PROGDIR:recents.cfg", bytes("new"), SafeWriteKind::Other), 0);
    EXPECT_EQ(readFile(path("prog/recents.cfg")), "new");
}

TEST_F(SafeWriteTest, ModesOfDocumentsAndOtherFiles)
{
    std::string doc = path("script.txt"), cfg = path("tool.cfg");
    // Both old modes have execute bits, so the two kinds can be told apart: 0754 without them is
    // 0644, while 0751 has to come back unchanged.
    writeFile(doc, "a", 0754);
    writeFile(cfg, "a", 0751);
    ASSERT_EQ(WriteFileSafely(doc.c_str(), bytes("b"), SafeWriteKind::Document), 0);
    ASSERT_EQ(WriteFileSafely(cfg.c_str(), bytes("b"), SafeWriteKind::Other), 0);
    EXPECT_EQ(modeOf(doc), 0644u); // execute bits dropped
    EXPECT_EQ(modeOf(cfg), 0751u); // kept
}

TEST_F(SafeWriteTest, SymlinksAreFollowedToTheirTarget)
{
    ::mkdir(path("real").c_str(), 0755);
    writeFile(path("real/t.txt"), "old");
    ASSERT_EQ(::symlink("real/t.txt", path("link").c_str()), 0);
    // Two links in a row: link2 leads to link, which leads to real/t.txt. Following only one step
    // would replace link itself.
    ASSERT_EQ(::symlink("link", path("link2").c_str()), 0);
    ASSERT_EQ(WriteFileSafely(path("link2").c_str(), bytes("via link"), SafeWriteKind::Document), 0);
    EXPECT_EQ(readFile(path("real/t.txt")), "via link");
    struct stat st;
    // lstat() looks at the link itself; stat() would report the plain file behind it and hide a
    // link that had been overwritten.
    ASSERT_EQ(::lstat(path("link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(leftovers(path("real")), 0);

    // A dangling link creates its target.
    ASSERT_EQ(::symlink("real/missing.txt", path("dangling").c_str()), 0);
    ASSERT_EQ(WriteFileSafely(path("dangling").c_str(), bytes("made"), SafeWriteKind::Document), 0);
    EXPECT_EQ(readFile(path("real/missing.txt")), "made");
}

TEST_F(SafeWriteTest, HardLinkedFileIsWrittenInPlace)
{
    std::string a = path("a.txt"), b = path("b.txt");
    writeFile(a, "a much longer old content than the new one");
    ASSERT_EQ(::link(a.c_str(), b.c_str()), 0);
    // A rename would give a.txt a new inode and leave b.txt with the old text, splitting the two
    // names.
    ino_t before = inodeOf(a);
    // Shorter than the old content, so a file that is not cut to its new length would show a tail
    // of old text. The second write goes through the other name and makes the file grow.
    ASSERT_EQ(WriteFileSafely(a.c_str(), bytes("short"), SafeWriteKind::Document), 0);
    EXPECT_EQ(inodeOf(a), before);
    EXPECT_EQ(readFile(b), "short");
    ASSERT_EQ(WriteFileSafely(b.c_str(), bytes("now longer than before"), SafeWriteKind::Document), 0);
    EXPECT_EQ(readFile(a), "now longer than before");
}

// The stamp a write hands back is the file as it stands afterwards, by rename or in place, so
// a later comparison tells only someone else's write.
TEST_F(SafeWriteTest, TheWriteGivesTheStampOfTheFileItLeft)
{
    // One name for each way a write can go: no file yet, a file with one name, a file with two
    // names, and a symbolic link. The link leads to renamed.txt, which by its turn already holds
    // "their text".
    const std::string fresh = path("fresh.txt"), renamed = path("renamed.txt"), linked = path("linked.txt"),
                      viaLink = path("via.txt");
    writeFile(renamed, "old");
    writeFile(linked, "old");
    ASSERT_EQ(::link(linked.c_str(), path("other-name.txt").c_str()), 0);
    ASSERT_EQ(::symlink(renamed.c_str(), viaLink.c_str()), 0);
    for (const std::string &name : {fresh, renamed, linked, viaLink}) {
        SCOPED_TRACE(name);
        FileStamp written;
        ASSERT_EQ(WriteFileSafely(name.c_str(), bytes("new text"), SafeWriteKind::Document, &written), 0);
        EXPECT_TRUE(written.exists);
        EXPECT_EQ(written.size, 8);
        EXPECT_TRUE(written == StampFile(name.c_str()));
        // These 10 bytes follow the 8 just written, so the file differs in size even when both
        // writes fall within the same clock tick.
        writeFile(name, "their text");
        EXPECT_FALSE(written == StampFile(name.c_str())) << "someone else's write";
    }
    FileStamp none;
    // Set beforehand, so the check below proves that a failed write clears the stamp and does not
    // just leave it alone.
    none.exists = true;
    EXPECT_NE(WriteFileSafely(path("no/such/drawer.txt").c_str(), bytes("x"), SafeWriteKind::Document, &none),
              0);
    EXPECT_FALSE(none.exists);
    EXPECT_FALSE(StampFile(path("missing.txt").c_str()).exists);
}

TEST_F(SafeWriteTest, WriteProtectedFileFailsAndStaysAsItWas)
{
    std::string dir = nobodyDir("w");
    std::string f = dir + "/ro.txt";
    // Permission bits do not hold root back, so mode 0444 means something only when an ordinary
    // user does the writing.
    writeFile(f, "untouched", 0444);
    giveToNobody(f);
    // The child reports through its return code, a different number for each check, so a wrong rc
    // names the step that failed.
    int rc = runChild(
        [&] {
            if (WriteFileSafely(f.c_str(), bytes("x"), SafeWriteKind::Document) != ERROR_WRITE_PROTECTED)
                return 1;
            if (IoErr() != ERROR_WRITE_PROTECTED)
                return 2;
            // The refusal has to come at the open; a handle that failed only at Close would let
            // the caller write text that has nowhere to go.
            if (OpenSafely(f.c_str(), SafeWriteKind::Document) != 0)
                return 3;
            return 0;
        },
        true);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(readFile(f), "untouched");
    EXPECT_EQ(leftovers(dir), 0);
}

TEST_F(SafeWriteTest, UnwritableDrawerMeansInPlace)
{
    std::string dir = nobodyDir("locked");
    std::string f = dir + "/doc.txt";
    writeFile(f, "old content");
    giveToNobody(f);
    ::chmod(dir.c_str(), 0555);
    // Mode 0555 forbids making or renaming names in the drawer, but the file itself may still be
    // written. The inode must therefore stay the same.
    ino_t before = inodeOf(f);
    int rc = runChild(
        [&] {
            if (WriteFileSafely(f.c_str(), bytes("new"), SafeWriteKind::Document) != 0)
                return 1;
            // A new file cannot be made there at all.
            std::string other = dir + "/other.txt";
            if (WriteFileSafely(other.c_str(), bytes("x"), SafeWriteKind::Document) != ERROR_WRITE_PROTECTED)
                return 2;
            return 0;
        },
        true);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(readFile(f), "new");
    EXPECT_EQ(inodeOf(f), before);
    EXPECT_FALSE(exists(dir + "/other.txt"));
    ::chmod(dir.c_str(), 0755);
}

TEST_F(SafeWriteTest, FailedWriteLeavesTheOldFileWhole)
{
    // A file-size limit makes the write fail part way, in both branches.
    std::string f = path("big.txt"), linked = path("big2.txt"), single = path("single.txt");
    writeFile(f, "old content of the hard-linked file");
    ASSERT_EQ(::link(f.c_str(), linked.c_str()), 0);
    writeFile(single, "old content of the single file");
    // 64 KB against a limit of 4096 bytes, so the failure comes after some data could already have
    // been written. Both old contents are far shorter than the limit and can be kept whole.
    std::string huge(64 * 1024, 'x');
    int rc = runChild(
        [&] {
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit lim {
                4096, 4096
            };
            if (::setrlimit(RLIMIT_FSIZE, &lim) != 0)
                return 9;
            if (WriteFileSafely(single.c_str(), bytes(huge), SafeWriteKind::Document) != ERROR_DISK_FULL)
                return 1;
            // The harder branch: the hard-linked file is written in place, so there is no
            // untouched original to fall back on by simply dropping a temporary file.
            if (WriteFileSafely(f.c_str(), bytes(huge), SafeWriteKind::Document) != ERROR_DISK_FULL)
                return 2;
            return 0;
        },
        false);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(readFile(single), "old content of the single file");
    EXPECT_EQ(readFile(f), "old content of the hard-linked file");
    EXPECT_EQ(leftovers(root), 0);
}

TEST_F(SafeWriteTest, SafeHandleWritesAtClose)
{
    std::string f = path("h.txt");
    writeFile(f, "before");
    BPTR fh = OpenSafely(f.c_str(), SafeWriteKind::Document);
    ASSERT_NE(fh, 0u);
    EXPECT_EQ(Write(fh, "after ", 6), 6);
    EXPECT_EQ(Write(fh, "close", 5), 5);
    EXPECT_EQ(readFile(f), "before"); // nothing reaches the file before Close
    EXPECT_EQ(Close(fh), DOSTRUE);
    EXPECT_EQ(readFile(f), "after close");

    // Cleared first, so the code read below comes from OpenSafely and not from an earlier call.
    // The root is a drawer, not a file.
    SetIoErr(0);
    EXPECT_EQ(OpenSafely(root.c_str(), SafeWriteKind::Document), 0u);
    EXPECT_EQ(IoErr(), ERROR_OBJECT_WRONG_TYPE);
}

TEST_F(SafeWriteTest, InPlaceWriteWithoutReservationNeverMixesOldAndNew)
{
    // A hard-linked 10 KB file on a disk that has room for 12 KB and cannot reserve space.
    const std::string old = pattern(10 * 1024, 'a');
    // With a 12 KB limit, 20 KB cannot fit and must leave the old 10 KB whole. The others fit: 11
    // KB grows the file, 10 KB keeps its size and 3 KB shrinks it.
    struct Case {
        std::size_t size;
        LONG result;
    } cases[] = {{20 * 1024, ERROR_DISK_FULL}, {11 * 1024, 0}, {10 * 1024, 0}, {3 * 1024, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        // Each round uses the same two names. The second has to go first, because link() fails on
        // a name that exists.
        const std::string f = path("doc.txt"), other = path("doc-link.txt");
        ::unlink(other.c_str());
        writeFile(f, old);
        ASSERT_EQ(::link(f.c_str(), other.c_str()), 0);
        const std::string content = pattern(c.size, 'A');
        const int rc = runChild(
            [&] {
                if (!limitFileSize(12 * 1024) || !withoutFallocate())
                    return 90;
                const LONG r = WriteFileSafely(f.c_str(), bytes(content), SafeWriteKind::Document);
                // 91 means the write succeeded where it should have failed, 92 that it gave an
                // unexpected error, and 90 above that the limits could not be set.
                return r == c.result ? 0 : r == 0 ? 91 : 92;
            },
            false);
        EXPECT_EQ(rc, 0);
        // Read through the other name, so a write that broke the hard link would fail here as
        // well.
        EXPECT_TRUE(sameBytes(readFile(other), c.result == 0 ? content : old));
    }
}

TEST_F(SafeWriteTest, TemporariesOfKilledSavesGoAtTheNextSave)
{
    // Each save dies part way (its file outgrows the limit), leaving its temporary file behind
    // until the next save of that file.
    const std::string f = path("doc.txt");
    writeFile(f, "old");
    for (int i = 0; i < 3; ++i) {
        const int rc = runChild(
            [&] {
                // SIGXFSZ is not ignored this time: it kills the child in the middle of the write,
                // before any cleanup can run. The return after the write is reached only if the
                // child survives.
                struct rlimit lim {
                    4096, 4096
                };
                ::setrlimit(RLIMIT_FSIZE, &lim);
                WriteFileSafely(f.c_str(), bytes(std::string(64 * 1024, 'x')), SafeWriteKind::Document);
                return 1;
            },
            false);
        ASSERT_EQ(rc, 100 + SIGXFSZ);
    }
    // Three killed saves leave one file, not three, as each save removes what the one before it
    // left.
    EXPECT_EQ(leftovers(root), 1);

    // Not ours to remove: a save still running (it holds its file), another file's temporary,
    // names that only look like ours, and a link.
    const std::string running = path(".doc.txt.quillax-RUNNNG");
    writeFile(running, "busy");
    // A flock() lock belongs to this open of the file, so it shuts out another open of it even
    // within the same process. It lasts until the holder is closed at the end.
    const int holder = ::open(running.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    writeFile(path(".other.txt.quillax-abcdef"), "x");
    // Seven characters after the dash where the others have six.
    writeFile(path(".doc.txt.quillax-abcdefg"), "x");
    writeFile(path(".doc.txt.abcdef"), "x");
    writeFile(path("elsewhere"), "x");
    // The ending has the right length, so only being a link sets this name apart.
    ASSERT_EQ(::symlink("elsewhere", path(".doc.txt.quillax-linked").c_str()), 0);

    ASSERT_EQ(WriteFileSafely(f.c_str(), bytes("new"), SafeWriteKind::Document), 0);
    EXPECT_EQ(readFile(f), "new");
    // Of six dotted names the killed save's file goes and five stay. "elsewhere" has no leading
    // dot and is not counted.
    EXPECT_EQ(leftovers(root), 5);
    for (const char *kept : {".doc.txt.quillax-RUNNNG", ".other.txt.quillax-abcdef",
                             ".doc.txt.quillax-abcdefg", ".doc.txt.abcdef", ".doc.txt.quillax-linked"})
        EXPECT_TRUE(exists(path(kept))) << kept;
    ::close(holder);
}

TEST_F(SafeWriteTest, OnlyPlainFilesAreWritten)
{
    // A FIFO or a socket, named or behind a link, stays what it is.
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0644), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sockPath = path("sock");
    // sun_path has a fixed size and the terminating zero must fit too, hence strictly less; the
    // copy below takes size + 1 bytes.
    ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, sockPath.c_str(), sockPath.size() + 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ASSERT_EQ(::symlink("fifo", path("to-fifo").c_str()), 0);
    for (const char *name : {"fifo", "sock", "to-fifo"}) {
        SCOPED_TRACE(name);
        SetIoErr(0);
        // A blocking open of a FIFO for writing waits for a reader, so the type has to be checked
        // before such an open or the test would hang.
        EXPECT_EQ(WriteFileSafely(path(name).c_str(), bytes("x"), SafeWriteKind::Other),
                  ERROR_OBJECT_WRONG_TYPE);
        EXPECT_EQ(IoErr(), ERROR_OBJECT_WRONG_TYPE);
    }
    struct stat st;
    // A rename over the name would have left a plain file here, so the type is checked on the
    // names themselves.
    ASSERT_EQ(::lstat(path("fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(::lstat(path("sock").c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(leftovers(root), 0);
    ::close(sock);
}
