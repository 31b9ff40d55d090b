// The safe write of a user's file, one test per branch.
#include "dos/dostest.h"

#include <csignal>
#include <dirent.h>
#include <sys/resource.h>

using namespace dostest;

namespace
{

// Names in a drawer that start with '.', i.e. temporary files left behind.
int leftovers(const std::string &dir)
{
    int n = 0;
    if (DIR *d = ::opendir(dir.c_str())) {
        while (dirent *e = ::readdir(d))
            if (e->d_name[0] == '.' && std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                ++n;
        ::closedir(d);
    }
    return n;
}

ino_t inodeOf(const std::string &p)
{
    struct stat st {
    };
    ::stat(p.c_str(), &st);
    return st.st_ino;
}

mode_t modeOf(const std::string &p)
{
    struct stat st {
    };
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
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
    mode_t mask = ::umask(0);
    ::umask(mask);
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
    ASSERT_EQ(::symlink("link", path("link2").c_str()), 0);
    ASSERT_EQ(WriteFileSafely(path("link2").c_str(), bytes("via link"), SafeWriteKind::Document), 0);
    EXPECT_EQ(readFile(path("real/t.txt")), "via link");
    struct stat st;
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
    ino_t before = inodeOf(a);
    ASSERT_EQ(WriteFileSafely(a.c_str(), bytes("short"), SafeWriteKind::Document), 0);
    EXPECT_EQ(inodeOf(a), before);
    EXPECT_EQ(readFile(b), "short");
    ASSERT_EQ(WriteFileSafely(b.c_str(), bytes("now longer than before"), SafeWriteKind::Document), 0);
    EXPECT_EQ(readFile(a), "now longer than before");
}

TEST_F(SafeWriteTest, WriteProtectedFileFailsAndStaysAsItWas)
{
    std::string dir = nobodyDir("w");
    std::string f = dir + "/ro.txt";
    writeFile(f, "untouched", 0444);
    giveToNobody(f);
    int rc = runChild(
        [&] {
            if (WriteFileSafely(f.c_str(), bytes("x"), SafeWriteKind::Document) != ERROR_WRITE_PROTECTED)
                return 1;
            if (IoErr() != ERROR_WRITE_PROTECTED)
                return 2;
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

    SetIoErr(0);
    EXPECT_EQ(OpenSafely(root.c_str(), SafeWriteKind::Document), 0u);
    EXPECT_EQ(IoErr(), ERROR_OBJECT_WRONG_TYPE);
}
