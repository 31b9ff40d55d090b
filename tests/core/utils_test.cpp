// File access through asyncio.library or DOS, and the clipboard test behind every Paste.
#include "core/utils.h"

#include "core/quillax.h"
#include "dos/dostest.h"
#include "exec/exec.h"
#include "graphics/graphics.h"
#include "system/system.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace
{

// Reads until a call gives 0, the end of the file. A negative count is an error: it fails the test
// but still ends the loop, and what was read so far is returned.
std::string readAll(AnyFile *f, LONG chunk)
{
    std::string out;
    std::vector<char> buf(static_cast<std::size_t>(chunk));
    for (;;) {
        LONG n = readFile(f, buf.data(), chunk);
        if (n <= 0) {
            EXPECT_EQ(n, 0) << "read error";
            return out;
        }
        out.append(buf.data(), static_cast<std::size_t>(n));
    }
}

// True only if all bytes were taken and the close succeeded; a buffered handle may report a failed
// write as late as the close.
bool writeText(const char *name, const std::string &text)
{
    AnyFile *f = openFile(name, MODE_NEWFILE);
    if (!f)
        return false;
    LONG n = writeFile(f, text.data(), static_cast<LONG>(text.size()));
    // The close stands first so that it also runs after a short write; the other way round, the
    // handle would stay open.
    return closeFile(f) && n == static_cast<LONG>(text.size());
}

} // namespace

class FileAccessTest : public dostest::DosTest
{
  protected:
    void SetUp() override
    {
        DosTest::SetUp();
        // The library list is built anew with asyncio version 40, so the open below does not
        // depend on earlier tests.
        ResetLibraries();
        AddLibraryEntry("asyncio.library", 40, 0);
        asyncio = OpenLibrary("asyncio.library", 40);
        ASSERT_NE(asyncio, nullptr);
    }
    void TearDown() override
    {
        // The base goes first, so that nothing can call into the library once it is closed. The
        // system is global too and is set back for the tests that follow.
        AsyncIOBase = nullptr;
        CloseLibrary(asyncio);
        ResetLibraries();
        setSystem(System::MOS);
        DosTest::TearDown();
    }
    // Sets the two globals that openFile() chooses its family by. Handles that are already open
    // are not affected.
    void use(System sys, bool withAsync)
    {
        setSystem(sys);
        AsyncIOBase = withAsync ? asyncio : nullptr;
    }
    Library *asyncio = nullptr;
};

TEST_F(FileAccessTest, EachBuildUsesItsFamilyOfCalls)
{
    struct Case {
        const char *name;
        System sys;
        // Whether the library base is set, as opposed to viaAsync, which says whether it should be
        // used. On AROS the two differ: the base is there but DOS must do the work.
        bool asyncOpen;
        bool viaAsync;
    } cases[] = {
        {"MorphOS with asyncio", System::MOS, true, true},
        {"AmigaOS 4 with asyncio", System::OS4, true, true},
        {"AROS never uses asyncio", System::AROS, true, false},
        {"without asyncio", System::MOS, false, false},
        {"AmigaOS 4 without asyncio", System::OS4, false, false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        use(c.sys, c.asyncOpen);
        const std::string doc = path("doc" + std::to_string(++n) + ".txt");
        const std::string text = "first line\nsecond line\n\xe9t\xe9\n";

        ASSERT_TRUE(writeText(doc.c_str(), text));
        EXPECT_EQ(dostest::readFile(doc), text);
        AnyFile *f = openFile(doc.c_str(), MODE_OLDFILE);
        ASSERT_NE(f, nullptr);
        // Five bytes a read do not line up with the lines: the 27 bytes come as five full reads,
        // one of 2 and then the 0 that ends the loop.
        EXPECT_EQ(readAll(f, 5), text);
        // Asking for nothing is no error, even with no buffer.
        EXPECT_EQ(readFile(f, nullptr, 0), 0);
        closeFile(f);

        // Emptied when opened anew.
        ASSERT_TRUE(writeText(doc.c_str(), "x"));
        EXPECT_EQ(dostest::readFile(doc), "x");

        // Cleared first, so that an old code cannot pass for the one expected.
        SetIoErr(0);
        EXPECT_EQ(openFile(path("missing").c_str(), MODE_OLDFILE), nullptr);
        EXPECT_EQ(IoErr(), ERROR_OBJECT_NOT_FOUND);

        // Only DOS knows other modes; asyncio refuses them without touching anything.
        const std::string other = path("rw" + std::to_string(n));
        // This mode shows from outside which family was chosen: DOS opens and creates the file,
        // asyncio returns NULL and leaves none behind. The close below then gets NULL, which is
        // allowed.
        AnyFile *rw = openFile(other.c_str(), MODE_READWRITE);
        EXPECT_EQ(rw != nullptr, !c.viaAsync);
        EXPECT_EQ(dostest::exists(other), !c.viaAsync);
        closeFile(rw);
    }
}

TEST_F(FileAccessTest, WholeDocumentComesInOneRead)
{
    // The odd 7 bytes keep the size from being a multiple of a block, so a last partial block must
    // arrive too.
    const std::string big(3 * 1024 * 1024 + 7, 'q');
    for (bool withAsync : {true, false}) {
        SCOPED_TRACE(withAsync ? "asyncio" : "DOS");
        use(System::MOS, withAsync);
        const std::string doc = path(withAsync ? "big.async" : "big.dos");
        dostest::writeFile(doc, big);
        AnyFile *f = openFile(doc.c_str(), MODE_OLDFILE);
        ASSERT_NE(f, nullptr);
        std::vector<char> buf(8 * 1024 * 1024);
        // The buffer is larger than the file, and one call must still bring all of it; a caller
        // that reads once would otherwise take a part for the whole.
        EXPECT_EQ(readFile(f, buf.data(), static_cast<LONG>(buf.size())), static_cast<LONG>(big.size()));
        EXPECT_EQ(readFile(f, buf.data(), static_cast<LONG>(buf.size())), 0);
        closeFile(f);
    }
}

TEST_F(FileAccessTest, HandleStaysWithTheFamilyThatOpenedIt)
{
    const std::string a = path("a.txt"), b = path("b.txt");

    use(System::MOS, true);
    // Each handle is opened under one setting, then written and closed under the opposite one. The
    // handle itself must therefore remember its family, and asyncio handles must work while
    // AsyncIOBase is NULL.
    AnyFile *viaAsync = openFile(a.c_str(), MODE_NEWFILE);
    use(System::MOS, false);
    AnyFile *viaDos = openFile(b.c_str(), MODE_NEWFILE);
    ASSERT_NE(viaAsync, nullptr);
    ASSERT_NE(viaDos, nullptr);

    use(System::MOS, false);
    EXPECT_EQ(writeFile(viaAsync, "async", 5), 5);
    use(System::MOS, true);
    EXPECT_EQ(writeFile(viaDos, "dos", 3), 3);
    use(System::MOS, false);
    closeFile(viaAsync);
    use(System::MOS, true);
    closeFile(viaDos);

    // Read after the closes, since buffered bytes may reach the file only then.
    EXPECT_EQ(dostest::readFile(a), "async");
    EXPECT_EQ(dostest::readFile(b), "dos");
}

TEST_F(FileAccessTest, AFullDiskIsReportedByTheWriteOrTheClose)
{
    // /dev/full takes nothing; the buffered family only learns it when the buffer goes out.
    for (bool withAsync : {true, false}) {
        SCOPED_TRACE(withAsync ? "asyncio" : "DOS");
        use(System::MOS, withAsync);
        AnyFile *f = openFile("/dev/full", MODE_NEWFILE);
        ASSERT_NE(f, nullptr);
        SetIoErr(0);
        const bool written = writeFile(f, "text", 4) == 4;
        // Saved at once, because the close below may set the code anew.
        const LONG writeErr = IoErr();
        EXPECT_EQ(written, withAsync); // buffered: the write only fills the buffer
        // With asyncio the close sends out the buffer and fails. With DOS the write has already
        // failed and nothing is left to send, so the close succeeds.
        EXPECT_EQ(closeFile(f), withAsync ? FALSE : TRUE);
        EXPECT_EQ(withAsync ? IoErr() : writeErr, ERROR_DISK_FULL);
    }
}

TEST_F(FileAccessTest, NoHandleIsHarmless)
{
    for (bool withAsync : {true, false}) {
        use(System::MOS, withAsync);
        EXPECT_EQ(closeFile(nullptr), TRUE);
        char c;
        // Negative, not 0, so that a missing handle is not taken for the end of a file.
        EXPECT_LT(readFile(nullptr, &c, 1), 0);
        EXPECT_LT(writeFile(nullptr, &c, 1), 0);
    }
}

TEST(ClipContent, TrueOnlyWhileTheClipboardHoldsText)
{
    // The first check needs a process without a GUI application, so no earlier test in this
    // program may leave one open.
    ASSERT_EQ(QGuiApplication::instance(), nullptr);
    EXPECT_EQ(clipContent(), FALSE) << "no GUI application, no clipboard";

    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ASSERT_TRUE(graphicsOpen());
    // Fetched after graphicsOpen(), as Qt's clipboard needs the application, and not used after
    // graphicsClose().
    QClipboard *cb = QGuiApplication::clipboard();
    struct Case {
        const char *name;
        std::function<void()> put;
        BOOL text;
    } cases[] = {
        {"plain text", [&] { cb->setText(QStringLiteral("hello")); }, TRUE},
        {"emptied", [&] { cb->clear(); }, FALSE},
        {"text beyond the 8-bit set", [&] { cb->setText(QString::fromUtf8("Gr\u00fc\u00df \u4e16")); }, TRUE},
        {"a picture",
         [&] {
             QImage picture(4, 4, QImage::Format_RGB32);
             picture.fill(Qt::blue);
             cb->setImage(picture);
         },
         FALSE},
        {"empty text", [&] { cb->setText(QString()); }, FALSE},
        {"HTML without plain text",
         [&] {
             // The clipboard takes ownership in setMimeData(), so the object is not deleted here.
             auto *md = new QMimeData;
             md->setHtml(QStringLiteral("<b>x</b>"));
             md->removeFormat(QStringLiteral("text/plain"));
             cb->setMimeData(md);
         },
         FALSE},
        {"text again", [&] { cb->setText(QStringLiteral("line\nline")); }, TRUE},
    };
    // The order matters: each case replaces the content of the one before, so the answer has to
    // change from text to none and back and cannot be one remembered from earlier.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.put();
        EXPECT_EQ(clipContent(), c.text);
        EXPECT_EQ(clipContent(), c.text) << "asking again changes nothing";
    }
    graphicsClose();
}
