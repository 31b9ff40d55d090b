// clipboard.device and its IFF stream against Qt's clipboard on the offscreen platform. The same
// tests are built a second time without any GUI application (QX_CLIPBOARD_NO_APP), where the
// clipboard is empty and refuses writes.
#include "devices/clipboard.h"
#include "exec/exec.h"
#include "graphics/graphics.h"
#include "iffparse/iffparse.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// The two builds give their tests different names.
#ifdef QX_CLIPBOARD_NO_APP
#define CLIP_SUITE ClipboardWithoutApp
#else
#define CLIP_SUITE Clipboard
#endif

namespace
{

constexpr LONG ID_FTXT = MAKE_ID('F', 'T', 'X', 'T');
constexpr LONG ID_CHRS = MAKE_ID('C', 'H', 'R', 'S');

bool haveApp()
{
    return QGuiApplication::instance() != nullptr;
}

// What the clip holds, read the way the program reads it: the CHRS bytes of a FORM FTXT, or
// nullopt when the scan finds no text chunk.
std::optional<std::string> readClipText()
{
    ClipboardHandle *clip = OpenClipboard(PRIMARY_CLIP);
    EXPECT_NE(clip, nullptr);
    IFFHandle *iff = AllocIFF();
    iff->iff_Stream = reinterpret_cast<IPTR>(clip);
    InitIFFasClip(iff);
    std::optional<std::string> text;
    if (clip && OpenIFF(iff, IFFF_READ) == 0) {
        EXPECT_EQ(StopChunk(iff, ID_FTXT, ID_CHRS), 0);
        if (ParseIFF(iff, IFFPARSE_SCAN) == 0) {
            ContextNode *cn = CurrentChunk(iff);
            EXPECT_EQ(cn->cn_Type, ID_FTXT);
            EXPECT_EQ(cn->cn_ID, ID_CHRS);
            std::string bytes(std::size_t(cn->cn_Size), '\0');
            EXPECT_EQ(ReadChunkBytes(iff, bytes.data(), cn->cn_Size), cn->cn_Size);
            text = bytes;
        }
        CloseIFF(iff);
    }
    FreeIFF(iff);
    CloseClipboard(clip);
    return text;
}

// Writes one FORM of the given type with one chunk through the IFF stream.
[[maybe_unused]] void writeClip(LONG type, LONG id, const std::string &bytes)
{
    ClipboardHandle *clip = OpenClipboard(PRIMARY_CLIP);
    ASSERT_NE(clip, nullptr);
    IFFHandle *iff = AllocIFF();
    iff->iff_Stream = reinterpret_cast<IPTR>(clip);
    InitIFFasClip(iff);
    ASSERT_EQ(OpenIFF(iff, IFFF_WRITE), 0);
    ASSERT_EQ(PushChunk(iff, type, ID_FORM, IFFSIZE_UNKNOWN), 0);
    ASSERT_EQ(PushChunk(iff, 0, id, IFFSIZE_UNKNOWN), 0);
    ASSERT_EQ(WriteChunkBytes(iff, bytes.data(), LONG(bytes.size())), LONG(bytes.size()));
    ASSERT_EQ(PopChunk(iff), 0);
    ASSERT_EQ(PopChunk(iff), 0);
    CloseIFF(iff); // the update
    FreeIFF(iff);
    CloseClipboard(clip);
}

std::string systemText()
{
    return QGuiApplication::clipboard()->text().toStdString();
}

// Without a GUI application there is no system clipboard to read or write: these run only in
// the GUI builds (offscreen, and under a real X server).
#ifndef QX_CLIPBOARD_NO_APP
TEST(CLIP_SUITE, TextOnTheSystemClipboardReadsAsFtxtInTheEightBitSet)
{
    QGuiApplication::clipboard()->setText(QString::fromUtf8("Gr\u00fc\u00dfe\nodd"));
    EXPECT_EQ(readClipText(), std::optional<std::string>("Gr\xFC\xDF"
                                                         "e\nodd"))
        << "an odd size, with its pad byte";
    QGuiApplication::clipboard()->setText(QStringLiteral("ab"));
    EXPECT_EQ(readClipText(), std::optional<std::string>("ab")) << "each open looks again";
}

#endif

TEST(CLIP_SUITE, NoTextMeansNoFtxt)
{
    if (haveApp()) {
        QGuiApplication::clipboard()->clear();
        EXPECT_EQ(readClipText(), std::nullopt) << "empty";
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QGuiApplication::clipboard()->setImage(picture);
        EXPECT_EQ(readClipText(), std::nullopt) << "a picture";
        QGuiApplication::clipboard()->setText(QString());
        EXPECT_EQ(readClipText(), std::nullopt) << "empty text";
    } else {
        EXPECT_EQ(readClipText(), std::nullopt) << "no GUI, no clipboard";
    }
}

#ifndef QX_CLIPBOARD_NO_APP
TEST(CLIP_SUITE, AWrittenFtxtBecomesTheClipboardText)
{
    writeClip(ID_FTXT, ID_CHRS, "caf\xE9 \xA4");
    EXPECT_EQ(systemText(), "caf\u00e9 \u00a4");
    EXPECT_EQ(readClipText(), std::optional<std::string>("caf\xE9 \xA4"));
}

#endif

TEST(CLIP_SUITE, UpdatesThatCannotBeMadeSaySoAndChangeNothing)
{
    if (haveApp())
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    ClipboardHandle *clip = OpenClipboard(PRIMARY_CLIP);
    ASSERT_NE(clip, nullptr);
    IOClipReq *r = clip->cbh_Req;

    struct Case {
        const char *what;
        std::vector<UBYTE> bytes;
        BYTE error;
    } cases[] = {
        {"a picture", {'F', 'O', 'R', 'M', 0, 0, 0, 4, 'I', 'L', 'B', 'M'}, CBERR_NOTTEXT},
        {"a size past the end", {'F', 'O', 'R', 'M', 0, 0, 0, 99, 'F', 'T', 'X', 'T'}, CBERR_NOTTEXT},
        {"not IFF", {'h', 'e', 'l', 'l', 'o'}, CBERR_NOTTEXT},
        {"text", makeFtxtClip("fine"), haveApp() ? BYTE(0) : CBERR_NOCLIPBOARD},
    };
    for (Case &c : cases) {
        r->io_Command = CMD_WRITE;
        r->io_Offset = 0;
        r->io_ClipID = 0;
        r->io_Data = c.bytes.data();
        r->io_Length = ULONG(c.bytes.size());
        ASSERT_EQ(DoIO(r), 0) << c.what;
        EXPECT_EQ(r->io_Offset, c.bytes.size()) << c.what;
        r->io_Command = CMD_UPDATE;
        EXPECT_EQ(DoIO(r), c.error) << c.what;
        if (haveApp()) {
            EXPECT_EQ(systemText(), c.error ? "before" : "fine") << c.what;
        }
    }
    r->io_Command = CMD_INVALID;
    EXPECT_EQ(DoIO(r), IOERR_NOCMD);
    CloseClipboard(clip);
    EXPECT_EQ(OpenClipboard(1), nullptr) << "only the system clipboard's unit";
}

#ifndef QX_CLIPBOARD_NO_APP
// Another process reads the clipboard while the main task waits for it: the read must reach
// the GUI thread through the main task's wait.
LONG clipReader()
{
    std::optional<std::string> text = readClipText();
    return text == std::optional<std::string>("from main") ? 1 : 0;
}

TEST(CLIP_SUITE, AProcessReadsTheClipboardThroughTheGuiThread)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("from main"));
    Process *p = CreateNewProcTags(NP_Entry, clipReader, NP_Name, "clip reader");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(WaitProcess(p), 1);
}

// Plain logic: once is enough.
TEST(ClipboardConversion, LatinOneByDefaultAndReplaceable)
{
    struct Case {
        const char *utf8;
        const char *bytes;
    } cases[] = {{"plain", "plain"}, {"\u00e9\u00ff", "\xE9\xFF"}, {"\u20ac and \u4e2d", "? and ?"}};
    for (const Case &c : cases) {
        EXPECT_EQ(clipBytesFromText(c.utf8), c.bytes) << c.utf8;
    }
    EXPECT_EQ(clipTextFromBytes("\xE9\xA4"), "\u00e9\u00a4");

    SetClipboardConversion({[](std::string_view) { return std::string("B"); },
                            [](std::string_view) { return std::string("T"); }});
    EXPECT_EQ(clipBytesFromText("x"), "B");
    EXPECT_EQ(clipTextFromBytes("x"), "T");
    SetClipboardConversion({});
    EXPECT_EQ(clipBytesFromText("\u00e9"), "\xE9");
}

TEST(FtxtClip, MadeAndReadBack)
{
    const std::vector<UBYTE> odd = makeFtxtClip("abc");
    EXPECT_EQ(std::string(odd.begin(), odd.end()), std::string("FORM\0\0\0\x10"
                                                               "FTXTCHRS\0\0\0\x03"
                                                               "abc\0",
                                                               24));
    EXPECT_EQ(ftxtClipText(odd), std::optional<std::string>("abc"));
    EXPECT_EQ(ftxtClipText(makeFtxtClip("")), std::optional<std::string>(""));

    // Two CHRS chunks join; an FTXT with none is empty text; other chunks are passed over.
    std::string two("FORM\0\0\0\x22"
                    "FTXTCHRS\0\0\0\x02"
                    "abFONT\0\0\0\x01"
                    "x\0CHRS\0\0\0\x01"
                    "c\0",
                    42);
    EXPECT_EQ(ftxtClipText(std::vector<UBYTE>(two.begin(), two.end())), std::optional<std::string>("abc"));
    std::string none("FORM\0\0\0\x04"
                     "FTXT",
                     12);
    EXPECT_EQ(ftxtClipText(std::vector<UBYTE>(none.begin(), none.end())), std::optional<std::string>(""));
    std::string cut("FORM\0\0\0\x10"
                    "FTXTCHRS\0\0\0\x08"
                    "abc",
                    23);
    EXPECT_EQ(ftxtClipText(std::vector<UBYTE>(cut.begin(), cut.end())), std::nullopt);
    EXPECT_EQ(ftxtClipText({}), std::nullopt);
}
#endif

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
#ifdef QX_CLIPBOARD_NO_APP
    const bool gui = false;
#else
    const bool gui = true;
#endif
    if (gui) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        if (!graphicsOpen())
            return 1;
    }
    const int rc = RUN_ALL_TESTS();
    if (gui)
        graphicsClose();
    return rc;
}
