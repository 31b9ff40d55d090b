// Locks, file handles, drawers, protection bits, batch reading of drawers and error texts.
#include "dos/dostest.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <vector>

using namespace dostest;

// Checks the DOS file calls against real files: each test prepares content with the helpers, goes
// through locks or handles, and compares return values, IoErr() and what is on disk. IoErr() is a
// shared last-error value, so it is read straight after the call it belongs to, and often set to 0
// beforehand so that an old code cannot pass for a new one. Locks and handles are released before
// steps that need the object free. Permission checks run in a child process, because root would
// pass them.
class FilesTest : public DosTest
{
};

TEST_F(FilesTest, OpenModesReadWriteSeek)
{
    std::string f = path("f.txt");
    SetIoErr(0);
    EXPECT_EQ(Open(f.c_str(), MODE_OLDFILE), 0u);
    EXPECT_EQ(IoErr(), ERROR_OBJECT_NOT_FOUND);

    BPTR fh = Open(f.c_str(), MODE_NEWFILE);
    ASSERT_NE(fh, 0u);
    EXPECT_EQ(Write(fh, "hello world", 11), 11);
    // Seek returns the position before the move, 11 after the write, and goes to 6, so the next
    // read gets the five bytes of "world".
    EXPECT_EQ(Seek(fh, 6, OFFSET_BEGINNING), 11);
    char buf[16] = {};
    EXPECT_EQ(Read(fh, buf, sizeof buf), 5);
    EXPECT_STREQ(buf, "world");
    // End of file is a count of 0, not an error.
    EXPECT_EQ(Read(fh, buf, sizeof buf), 0);
    EXPECT_EQ(Close(fh), DOSTRUE);

    fh = Open(f.c_str(), MODE_READWRITE); // keeps the content
    ASSERT_NE(fh, 0u);
    // The old position is 0: this mode opens at the start, so appending needs the seek first.
    EXPECT_EQ(Seek(fh, 0, OFFSET_END), 0);
    EXPECT_EQ(Write(fh, "!", 1), 1);
    Close(fh);
    EXPECT_EQ(readFile(f), "hello world!");

    fh = Open(f.c_str(), MODE_NEWFILE); // empties it
    Close(fh);
    EXPECT_EQ(readFile(f), "");

    SetIoErr(0);
    EXPECT_EQ(Open(root.c_str(), MODE_OLDFILE), 0u);
    EXPECT_EQ(IoErr(), ERROR_OBJECT_WRONG_TYPE);
    // The file exists, so it is the unknown mode that is refused.
    EXPECT_EQ(Open(f.c_str(), 4711), 0u);
}

TEST_F(FilesTest, ExclusiveUseIsRefusedWithObjectInUse)
{
    std::string f = path("doc.txt");
    writeFile(f, "keep me");
    BPTR shared = Lock(f.c_str(), SHARED_LOCK);
    ASSERT_NE(shared, 0u);
    SetIoErr(0);
    EXPECT_EQ(Lock(f.c_str(), EXCLUSIVE_LOCK), 0u);
    EXPECT_EQ(IoErr(), ERROR_OBJECT_IN_USE);
    SetIoErr(0);
    EXPECT_EQ(Open(f.c_str(), MODE_NEWFILE), 0u); // must not empty a file in use
    EXPECT_EQ(IoErr(), ERROR_OBJECT_IN_USE);
    EXPECT_EQ(readFile(f), "keep me");
    // Deleting also needs the file to be free, so a shared lock blocks it.
    EXPECT_EQ(DeleteFile(f.c_str()), DOSFALSE);
    UnLock(shared);

    BPTR excl = Lock(f.c_str(), EXCLUSIVE_LOCK);
    ASSERT_NE(excl, 0u);
    EXPECT_EQ(Lock(f.c_str(), SHARED_LOCK), 0u);
    // A duplicate would be a second holder of an exclusive lock, so it is refused.
    EXPECT_EQ(DupLock(excl), 0u);
    UnLock(excl);
    // Succeeds only if the refused attempts above left no use of the file behind.
    BPTR again = Lock(f.c_str(), EXCLUSIVE_LOCK);
    EXPECT_NE(again, 0u);
    UnLock(again);
}

TEST_F(FilesTest, ExamineGivesTypeSizeAndProtection)
{
    std::string f = path("p.txt");
    writeFile(f, "12345", 0640);
    BPTR lock = Lock(f.c_str(), SHARED_LOCK);
    ASSERT_NE(lock, 0u);
    FileInfoBlock fib;
    ASSERT_EQ(Examine(lock, &fib), DOSTRUE);
    UnLock(lock);
    EXPECT_LT(fib.fib_DirEntryType, 0);
    EXPECT_EQ(fib.fib_Size, 5);
    EXPECT_STREQ(fib.fib_FileName, "p.txt");
    // Owner bits are inverted: a set bit denies. Mode 0640 lets the owner read and write but not
    // execute, so only FIBF_EXECUTE is set. Group and other bits are direct, so group read appears
    // as FIBF_GRP_READ.
    EXPECT_EQ(fib.fib_Protection, FIBF_EXECUTE | FIBF_GRP_READ);
    EXPECT_GT(fib.fib_Date.ds_Days, 365 * 40); // after 2018

    // The save path adds FIBF_EXECUTE to what Examine gave: the mode is unchanged.
    ASSERT_EQ(SetProtection(f.c_str(), fib.fib_Protection | FIBF_EXECUTE), DOSTRUE);
    struct stat st;
    ::stat(f.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Owner write is denied while read and execute stay clear, giving 5. No group bit is set,
    // giving 0, and other read gives 4: mode 0504.
    ASSERT_EQ(SetProtection(f.c_str(), FIBF_WRITE | FIBF_DELETE | FIBF_OTR_READ), DOSTRUE);
    ::stat(f.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0504u);

    lock = Lock(root.c_str(), SHARED_LOCK);
    ASSERT_EQ(Examine(lock, &fib), DOSTRUE);
    // The sign gives the type: positive for a drawer, negative for a file as above.
    EXPECT_GT(fib.fib_DirEntryType, 0);
    UnLock(lock);
}

TEST_F(FilesTest, LockNamesAndParents)
{
    ::mkdir(path("a").c_str(), 0755);
    ::mkdir(path("a/b").c_str(), 0755);
    // The dot and the trailing slash must be gone from the name given back.
    BPTR lock = Lock((root + "/a/./b/").c_str(), SHARED_LOCK);
    ASSERT_NE(lock, 0u);
    char name[512];
    ASSERT_EQ(NameFromLock(lock, name, sizeof name), DOSTRUE);
    EXPECT_EQ(std::string(name), path("a/b"));

    // A name that does not fit is refused, not cut.
    std::vector<char> small(path("a/b").size());
    SetIoErr(0);
    // The buffer has room for the characters but not for the closing zero, so it is one byte
    // short.
    EXPECT_EQ(NameFromLock(lock, small.data(), static_cast<LONG>(small.size())), DOSFALSE);
    EXPECT_EQ(IoErr(), ERROR_LINE_TOO_LONG);

    BPTR parent = ParentDir(lock);
    ASSERT_EQ(NameFromLock(parent, name, sizeof name), DOSTRUE);
    EXPECT_EQ(std::string(name), path("a"));
    BPTR viaDots = Lock((root + "/a/b/..").c_str(), SHARED_LOCK);
    // The two locks were made by different routes, yet SameLock compares the objects they stand
    // for.
    EXPECT_EQ(SameLock(parent, viaDots), LOCK_SAME);
    EXPECT_EQ(SameLock(parent, lock), LOCK_DIFFERENT);
    UnLock(viaDots);
    UnLock(parent);
    UnLock(lock);

    BPTR top = Lock("/", SHARED_LOCK);
    // A lock on "/" has no parent, which is not an error. Starting from a non-zero code proves
    // that ParentDir sets it to 0, which lets a caller tell this case from a failure.
    SetIoErr(ERROR_OBJECT_IN_USE);
    EXPECT_EQ(ParentDir(top), 0u);
    EXPECT_EQ(IoErr(), 0);
    UnLock(top);
}

TEST_F(FilesTest, DrawersCreateDeleteRename)
{
    BPTR d = CreateDir(path("new").c_str());
    ASSERT_NE(d, 0u);
    // CreateDir returns a lock on the new drawer, and the caller has to release it.
    UnLock(d);
    SetIoErr(0);
    EXPECT_EQ(CreateDir(path("new").c_str()), 0u);
    EXPECT_EQ(IoErr(), ERROR_OBJECT_EXISTS);

    writeFile(path("new/x"), "x");
    writeFile(path("y"), "y");
    // The drawer still holds "x", so it stays; both files must be moved or deleted before the
    // removal below succeeds.
    EXPECT_EQ(DeleteFile(path("new").c_str()), DOSFALSE);
    EXPECT_EQ(IoErr(), ERROR_DIRECTORY_NOT_EMPTY);
    EXPECT_EQ(Rename(path("y").c_str(), path("new/x").c_str()), DOSFALSE); // never replaces
    EXPECT_EQ(IoErr(), ERROR_OBJECT_EXISTS);
    EXPECT_EQ(readFile(path("new/x")), "x");
    EXPECT_EQ(Rename(path("y").c_str(), path("new/z").c_str()), DOSTRUE);
    EXPECT_EQ(readFile(path("new/z")), "y");
    EXPECT_EQ(DeleteFile(path("new/x").c_str()), DOSTRUE);
    EXPECT_EQ(DeleteFile(path("new/z").c_str()), DOSTRUE);
    EXPECT_EQ(DeleteFile(path("new").c_str()), DOSTRUE);
    EXPECT_FALSE(exists(path("new")));
    EXPECT_EQ(DeleteFile(path("new").c_str()), DOSFALSE);
    EXPECT_EQ(IoErr(), ERROR_OBJECT_NOT_FOUND);
}

TEST_F(FilesTest, ExNextAndExAllSeeEveryEntryOnce)
{
    std::set<std::string> expected;
    for (int i = 0; i < 40; ++i) {
        std::string name = "file_with_a_longish_name_" + std::to_string(i) + ".BAK";
        // File i is i bytes long, so a size can be checked from the name alone: file 7 must report
        // 7 bytes.
        writeFile(path(name), std::string(static_cast<std::size_t>(i), 'x'));
        expected.insert(name);
    }
    ::mkdir(path("sub").c_str(), 0755);
    expected.insert("sub");
    ::mkdir(path("prog").c_str(), 0755);
    expected.insert("prog");
    ::mkdir(path("run").c_str(), 0700);
    expected.insert("run");

    BPTR lock = Lock(root.c_str(), SHARED_LOCK);
    FileInfoBlock fib;
    // Examine on the drawer comes first and prepares the block that ExNext then steps through.
    ASSERT_EQ(Examine(lock, &fib), DOSTRUE);
    std::set<std::string> seen;
    while (ExNext(lock, &fib)) {
        seen.insert(fib.fib_FileName);
        if (std::string(fib.fib_FileName) == "sub") {
            EXPECT_GT(fib.fib_DirEntryType, 0);
        }
    }
    // ExNext returns false both at the end and on failure; only the code tells them apart.
    EXPECT_EQ(IoErr(), ERROR_NO_MORE_ENTRIES);
    EXPECT_EQ(seen, expected);

    // ExAll into a small buffer: several batches, the last one ending with "no more entries".
    auto *eac = static_cast<ExAllControl *>(AllocDosObject(DOS_EXALLCONTROL, nullptr));
    ASSERT_NE(eac, nullptr);
    // The entries are written into this raw buffer as ExAllData records, so it needs their
    // alignment.
    alignas(ExAllData) unsigned char buffer[512];
    std::vector<std::string> names;
    int batches = 0;
    LONG more;
    do {
        more = ExAll(lock, reinterpret_cast<ExAllData *>(buffer), sizeof buffer, ED_SIZE, eac);
        LONG err = IoErr();
        // A false return may still come with a last batch of entries, so the loop body handles the
        // records before the condition is tested.
        ASSERT_TRUE(more || err == ERROR_NO_MORE_ENTRIES) << err;
        ++batches;
        ULONG count = 0;
        // With a count of 0 the buffer may still hold records from the previous batch, so the list
        // is not walked.
        for (auto *ed = eac->eac_Entries ? reinterpret_cast<ExAllData *>(buffer) : nullptr; ed;
             ed = ed->ed_Next) {
            names.emplace_back(ed->ed_Name);
            if (names.back() == "file_with_a_longish_name_7.BAK") {
                EXPECT_EQ(ed->ed_Size, 7u);
            }
            ++count;
        }
        EXPECT_EQ(count, eac->eac_Entries);
    } while (more);
    // The forty file names alone take 1230 characters, more than two buffers of 512 bytes can
    // hold.
    EXPECT_GT(batches, 2);
    // The vector's size would reveal duplicates, and the set comparison below reveals missing or
    // unexpected names.
    EXPECT_EQ(names.size(), expected.size());
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);

    // A buffer too small for one entry is an error, not an endless loop.
    alignas(ExAllData) unsigned char tiny[sizeof(ExAllData)];
    EXPECT_EQ(ExAll(lock, reinterpret_cast<ExAllData *>(tiny), sizeof tiny, ED_NAME, eac), DOSFALSE);
    EXPECT_EQ(IoErr(), ERROR_BUFFER_OVERFLOW);
    FreeDosObject(DOS_EXALLCONTROL, eac);
    UnLock(lock);
}

TEST_F(FilesTest, ReadProtectedAndWriteProtectedFiles)
{
    std::string dir = nobodyDir("np");
    std::string secret = dir + "/secret", ro = dir + "/ro";
    writeFile(secret, "s", 0200);
    writeFile(ro, "r", 0444);
    // Mode bits for the owner apply only to the owner, so the files must belong to the user the
    // child runs as.
    giveToNobody(secret);
    giveToNobody(ro);
    // The child cannot report through the test macros, so each failed check returns its own
    // number. 99 means that dropping root failed, and 100 or more that a signal ended it.
    int rc = runChild(
        [&] {
            if (Open(secret.c_str(), MODE_OLDFILE) || IoErr() != ERROR_READ_PROTECTED)
                return 1;
            if (Open(ro.c_str(), MODE_NEWFILE) || IoErr() != ERROR_WRITE_PROTECTED)
                return 2;
            BPTR fh = Open(ro.c_str(), MODE_OLDFILE); // reading only is still allowed
            if (!fh)
                return 3;
            Close(fh);
            return 0;
        },
        true);
    EXPECT_EQ(rc, 0);
}

// Tests the mapping alone, without files. The write flag matters where one errno has two meanings:
// EACCES becomes read protected or write protected depending on what was attempted.
TEST(DosErrors, ErrnoTable)
{
    struct Case {
        int err;
        bool write;
        LONG code;
    } cases[] = {
        {ENOENT, false, ERROR_OBJECT_NOT_FOUND},   {ENOTDIR, false, ERROR_OBJECT_NOT_FOUND},
        {EACCES, false, ERROR_READ_PROTECTED},     {EACCES, true, ERROR_WRITE_PROTECTED},
        {EPERM, true, ERROR_WRITE_PROTECTED},      {EROFS, true, ERROR_WRITE_PROTECTED},
        {EBUSY, true, ERROR_OBJECT_IN_USE},        {ENOSPC, true, ERROR_DISK_FULL},
        {EDQUOT, true, ERROR_DISK_FULL},           {ENOMEM, false, ERROR_NO_FREE_STORE},
        {ENODEV, false, ERROR_DEVICE_NOT_MOUNTED}, {EEXIST, true, ERROR_OBJECT_EXISTS},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ioErrFromErrno(c.err, c.write), c.code) << std::strerror(c.err);
}

TEST_F(FilesTest, OutsideFilesAreReadOnlyWhenPlainAndSmallEnough)
{
    writeFile(path("small"), std::string(99, 'a'));
    writeFile(path("exact"), std::string(100, 'b'));
    writeFile(path("over"), std::string(101, 'c'));
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0644), 0);
    // Holding a writer open means a read would find neither data nor an end, so the call must
    // reject the pipe by type instead of reading it.
    const int writer = ::open(path("fifo").c_str(), O_RDWR | O_NONBLOCK); // a reader would wait
    // The device never ends. A link is judged by what it leads to, so this one is refused while
    // "link" is accepted.
    ASSERT_EQ(::symlink("/dev/zero", path("zero").c_str()), 0);
    ASSERT_EQ(::symlink("small", path("link").c_str()), 0);
    struct Case {
        const char *name;
        LONG err;
        std::size_t size;
    } cases[] = {
        {"small", 0, 99},
        {"exact", 0, 100},
        {"link", 0, 99},
        {"over", ERROR_BUFFER_OVERFLOW, 0},
        {"fifo", ERROR_OBJECT_WRONG_TYPE, 0},
        {"zero", ERROR_OBJECT_WRONG_TYPE, 0},
        {"", ERROR_OBJECT_WRONG_TYPE, 0}, // the drawer itself
        {"missing", ERROR_OBJECT_NOT_FOUND, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetIoErr(0);
        // The limit is inclusive: 100 bytes are returned whole, and 101 give no text at all rather
        // than a cut one.
        const std::optional<std::string> text = ReadRegularFile(path(c.name).c_str(), 100);
        EXPECT_EQ(text.has_value(), c.err == 0);
        EXPECT_EQ(text ? text->size() : 0, c.size);
        if (c.err) {
            EXPECT_EQ(IoErr(), c.err);
        }
        BPTR fh = OpenRegularFile(path(c.name).c_str());
        // Opening has no size limit, so "over" gives a handle here although reading it whole was
        // refused.
        EXPECT_EQ(fh != 0, c.err == 0 || c.err == ERROR_BUFFER_OVERFLOW);
        Close(fh);
    }
    ::close(writer);
}

TEST_F(FilesTest, FaultAndPrintFault)
{
    char buf[64];
    EXPECT_GT(Fault(ERROR_OBJECT_NOT_FOUND, "Quillax", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "Quillax: object not found");
    // A size of 9 leaves room for 8 characters and the closing zero, and 8 is returned. Without a
    // header there is no "name: " in front.
    EXPECT_EQ(Fault(ERROR_REQUIRED_ARG_MISSING, nullptr, buf, 9), 8); // cut to the buffer
    EXPECT_STREQ(buf, "required");
    // A code without a text of its own still gives a readable message with its number.
    EXPECT_EQ(faultText(99999), "Error 99999");

    std::string out = path("out.txt");
    BPTR fh = Open(out.c_str(), MODE_NEWFILE);
    BPTR old = SelectOutput(fh);
    EXPECT_EQ(PrintFault(ERROR_TOO_MANY_ARGS, nullptr), DOSTRUE);
    // The earlier output is put back before the handle is closed, or later output would go to a
    // closed file.
    SelectOutput(old);
    Close(fh);
    EXPECT_EQ(readFile(out), faultText(ERROR_TOO_MANY_ARGS) + "\n");
    // PrintFault leaves its code in IoErr(), and the successful calls after it do not disturb it.
    EXPECT_EQ(IoErr(), ERROR_TOO_MANY_ARGS);
}
