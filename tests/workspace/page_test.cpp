// A document page with the real editor: files in every encoding and line-end convention go in
// and come out byte for byte; what cannot be kept is said before anything is lost.
#include "core/encodings.h"
#include "core/loc.h"
#include "core/quillax.h"
#include "devices/keymap.h"
#include "exec/exec.h"
#include "exec/memory.h"
#include "intuition/intuition.h"
#include "intuition/responder.h"
#include "mcc/texteditor.h"
#include "mui/application.h"
#include "mui/area.h"
#include "mui/calls.h"
#include "mui/group.h"
#include "mui/mui_test_support.h"
#include "mui/muimaster.h"
#include "mui/window.h"
#include "support/filebytes.h"
#include "support/paintcounter.h"
#include "support/program_main.h"
#include "system/entry.h"
#include "system/system.h"
#include "workspace/ed.h"
#include "workspace/mgroup.h"
#include "workspace/paged.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QWidget>
#include <QWindow>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <iterator>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Records every requester and answers with a given button (default: the default button).
class Recorder : public Responder
{
  public:
    ResponderAnswer respond(const ResponderQuestion &q, const ShowDialog &) override
    {
        texts.push_back(q.text);
        return {answer >= 0 ? answer : q.defaultButton, {}, false};
    }
    std::vector<std::string> texts;
    LONG answer = -1;
};

std::string taken(IPTR text)
{
    auto *p = reinterpret_cast<char *>(text);
    std::string out = p ? p : "";
    std::free(p);
    return out;
}

class Page : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(openStuff(), 0); }
    static void TearDownTestSuite() { closeStuff(); }
    void SetUp() override
    {
        dir = testSandbox().root() / ("page-" + std::to_string(++counter));
        fs::create_directories(dir);
        app = MUI_NewObject(MUIC_Application);
        page = NewObject(pagEDClass->mcc_Class, nullptr);
        ASSERT_NE(page, nullptr);
        win = MUI_NewObject(MUIC_Window, MUIA_Window_RootObject, page, MUIA_Window_Width, 600,
                            MUIA_Window_Height, 400);
        DoMethod(app, OM_ADDMEMBER, win);
        SetAttrs(win, MUIA_Window_Open, TRUE);
        recorder = std::make_shared<Recorder>();
        previous = setResponder(recorder);
    }
    void TearDown() override
    {
        setResponder(previous);
        MUI_DisposeObject(app);
        for (const fs::path &p : scratch)
            fs::remove_all(p);
    }

    // As the register group does: after a load the page publishes its whole state again.
    bool open(const fs::path &p, LONG mode = PAGE_OPEN_LOAD)
    {
        const bool ok = DoMethod(page, MUIM_pagED_OpenProcQ, p.c_str(), mode) == 1;
        if (ok)
            DoMethod(page, MUIM_pagED_UpdateNotify, TRUE);
        return ok;
    }
    bool saveAs(const fs::path &p)
    {
        return DoMethod(page, MUIM_pagED_SaveProcQ, FALSE, 0, p.c_str(), FALSE) == 1;
    }
    bool save() { return DoMethod(page, MUIM_pagED_SaveProcQ, FALSE, 0, 0, FALSE) == 1; }
    bool exportAs(const fs::path &p, LONG encoding, LONG eol)
    {
        return DoMethod(page, MUIM_pagED_ExportProc, FALSE, encoding, eol, p.c_str()) == 1;
    }
    Object *findEditor()
    {
        // The editor is the page's editor group's first member.
        auto **rows = reinterpret_cast<Object **>(xget(page, MUIA_Group_ChildList));
        auto **cells = reinterpret_cast<Object **>(xget(rows[0], MUIA_Group_ChildList));
        return cells[0];
    }
    std::string textLF() { return taken(xget(page, MUIA_pagED_TextLF)); }
    // A drawer every user may enter and write, for checks that run as nobody.
    fs::path protectedDir()
    {
        char name[] = "/tmp/qxpage.XXXXXX";
        EXPECT_NE(::mkdtemp(name), nullptr);
        ::chmod(name, 0777);
        scratch.emplace_back(name);
        return name;
    }
    // Runs fn in a child process, as nobody when we are root (root ignores permission bits);
    // fn's result, or 100 + the signal that ended the child.
    static int asNobody(const std::function<int()> &fn)
    {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::geteuid() == 0 &&
                (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(99);
            ::_exit(fn());
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
    }
    void type(const char *text) { DoMethod(findEditor(), MUIM_TextEditor_InsertText, text, 0); }
    LONG encoding() { return static_cast<LONG>(xget(page, MUIA_pagED_Encoding)); }
    LONG eol() { return static_cast<LONG>(xget(page, MUIA_pagED_EOL)); }
    std::string path() { return reinterpret_cast<CONST_STRPTR>(xget(page, MUIA_pagED_Path)); }

    static inline int counter = 0;
    fs::path dir;
    std::vector<fs::path> scratch;
    Object *app = nullptr, *win = nullptr, *page = nullptr;
    std::shared_ptr<Recorder> recorder;
    std::shared_ptr<Responder> previous;
};

TEST_F(Page, TextsTheCodeSetHoldsComeBackByteForByte)
{
    // Every kind the page saves as it loaded, with every line end, the last line with and
    // without its end.
    struct Kind {
        const char *name;
        std::string prefix, body; // body lines end with \n, replaced by the line end
        LONG kind;
    };
    const std::vector<Kind> kinds = {
        {"7-bit", "", "one\ntwo", ENC_ASCII},
        {"8-bit", "", "caf\xE9\nna\xEFve", ENC_ASCII_EXT},
        {"utf-8", "", "caf\xC3\xA9\n\xE2\x82\xAC 5", ENC_UTF8},
        {"utf-8 mark", "\xEF\xBB\xBF", "\xC5\x93uvre\nd\xC3\xA9j\xC3\xA0", ENC_UTF8_BOM},
    };
    const std::vector<std::pair<LONG, std::string>> ends = {
        {EOL_LF, "\n"}, {EOL_CRLF, "\r\n"}, {EOL_CR, "\r"}};
    int n = 0;
    for (const Kind &k : kinds) {
        for (const auto &[eolKind, end] : ends) {
            for (const bool lastEnded : {true, false}) {
                std::string bytes = k.prefix;
                for (char c : k.body + (lastEnded ? "\n" : ""))
                    bytes += c == '\n' ? end : std::string(1, c);
                SCOPED_TRACE(std::string(k.name) + " eol " + std::to_string(eolKind) +
                             (lastEnded ? " ended" : ""));
                const fs::path in = dir / ("rt" + std::to_string(n) + ".txt");
                const fs::path out = dir / ("rt" + std::to_string(n++) + ".out");
                writeBytes(in, bytes);
                ASSERT_TRUE(open(in));
                EXPECT_EQ(encoding(), k.kind);
                EXPECT_EQ(eol(), eolKind);
                EXPECT_EQ(path(), in.string());
                ASSERT_TRUE(saveAs(out));
                EXPECT_EQ(readBytes(out), bytes);
            }
        }
    }
    EXPECT_EQ(n, 24);
    EXPECT_TRUE(recorder->texts.empty());
}

TEST_F(Page, WideTextsLoadRefuseAPlainSaveAndExport)
{
    // "é\r\nx" in the four wide forms, each with its mark.
    const std::vector<std::pair<LONG, std::string>> cases = {
        {ENC_UTF16LE, std::string("\xFF\xFE\xE9\x00\x0D\x00\x0A\x00x\x00", 10)},
        {ENC_UTF16BE, std::string("\xFE\xFF\x00\xE9\x00\x0D\x00\x0A\x00x", 10)},
        {ENC_UTF32LE,
         std::string("\xFF\xFE\x00\x00\xE9\x00\x00\x00\x0D\x00\x00\x00\x0A\x00\x00\x00x\x00\x00\x00", 20)},
        {ENC_UTF32BE,
         std::string("\x00\x00\xFE\xFF\x00\x00\x00\xE9\x00\x00\x00\x0D\x00\x00\x00\x0A\x00\x00\x00x", 20)},
    };
    const std::vector<std::tuple<LONG, LONG, std::string>> exports = {
        {ENC_ASCII_EXT, EOL_LF, "\xE9\nx"},
        {ENC_UTF8, EOL_CRLF, "\xC3\xA9\r\nx"},
        {ENC_UTF8_BOM, EOL_CR, "\xEF\xBB\xBF\xC3\xA9\rx"},
    };
    int n = 0;
    for (const auto &[kind, bytes] : cases) {
        for (const auto &[to, lineEnds, want] : exports) {
            const fs::path in = dir / ("wide" + std::to_string(n) + ".txt");
            const fs::path out = dir / ("wide" + std::to_string(n++) + ".out");
            writeBytes(in, bytes);
            ASSERT_TRUE(open(in));
            EXPECT_EQ(encoding(), kind);
            EXPECT_EQ(textLF(), "\xE9\nx");
            type("y");
            recorder->texts.clear();
            EXPECT_FALSE(save());
            ASSERT_EQ(recorder->texts.size(), 1u);
            EXPECT_EQ(recorder->texts[0], _(MSG_CANNOT_SAVE_IN_ORIGINAL_FORMAT));
            EXPECT_EQ(readBytes(in), bytes);
            DoMethod(findEditor(), MUIM_TextEditor_ARexxCmd, "UNDO");
            ASSERT_TRUE(exportAs(out, to, lineEnds));
            EXPECT_EQ(readBytes(out), want);
            EXPECT_EQ(encoding(), to);
            EXPECT_EQ(eol(), lineEnds);
            EXPECT_EQ(path(), out.string());
        }
    }
}

TEST_F(Page, LineEndsAreDecidedOverTheWholeText)
{
    // A CR LF pair split by the chunk border, a last chunk without CR, a lone CR at a chunk start.
    std::string split(ED_CHUNK - 1, 'a');
    split += "\r\nb\r\n";
    std::string lastChunkPlain = "x\r\n" + std::string(ED_CHUNK * 2, 'c');
    std::string loneAtStart = "y\r\n" + std::string(ED_CHUNK - 3, 'd') + "\rz\r\nw\r\n";
    for (const std::string &bytes : {split, lastChunkPlain}) {
        const fs::path in = dir / "eol.txt", out = dir / "eol.out";
        writeBytes(in, bytes);
        ASSERT_TRUE(open(in));
        EXPECT_EQ(eol(), EOL_CRLF);
        EXPECT_EQ(textLF().find("\n\n"), std::string::npos);
        ASSERT_TRUE(saveAs(out));
        EXPECT_EQ(readBytes(out), bytes);
        fs::remove(out);
    }
    const fs::path in = dir / "lone.txt";
    writeBytes(in, loneAtStart);
    ASSERT_TRUE(open(in));
    EXPECT_EQ(eol(), EOL_CRLF);
    EXPECT_EQ(textLF().find("\n\n"), std::string::npos);
}

TEST_F(Page, ReplaceAllReplacesEachMatchOnceAndOnlyWhatAFindMarked)
{
    const fs::path in = dir / "cats.txt";
    writeBytes(in, "a cat\nthe cat sat\ncat");
    ASSERT_TRUE(open(in));
    // Start in the middle: the pass from the top must stop where this one began.
    DoMethod(page, MUIM_pagED_ClipED, "GOTOLINE 1");
    ASSERT_TRUE(DoMethod(page, MUIM_pagED_Search, "cat", 2, MUIV_pagED_Search_Find));
    DoMethod(page, MUIM_pagED_ReplaceAll, "cat", "cats", 1);
    EXPECT_EQ(textLF(), "a cats\nthe cats sat\ncats");

    // A marking the user made is no find.
    DoMethod(findEditor(), MUIM_TextEditor_ARexxCmd, "SELECTALL");
    EXPECT_EQ(DoMethod(page, MUIM_pagED_Search, "dog", 0, MUIV_pagED_Search_Replace), 0u);
    EXPECT_EQ(textLF(), "a cats\nthe cats sat\ncats");
}

TEST_F(Page, FindMarkedSearchesTheMarkedTextAsItStandsWithWrapOn)
{
    const std::string phrase = "a fairly long phrase that the wrap column breaks";
    const fs::path in = dir / "find.txt";
    writeBytes(in, phrase + "\nfiller\n" + phrase + "\n");
    ASSERT_TRUE(open(in));
    SetAttrs(page, MUIA_pagED_WrapColumn, 10, MUIA_pagED_WrapEnabled, TRUE);
    Object *ed = findEditor();
    DoMethod(ed, MUIM_TextEditor_Search, phrase.c_str(), 1);
    ASSERT_TRUE(xget(ed, MUIA_TextEditor_AreaMarked));
    EXPECT_NE(DoMethod(page, MUIM_pagED_FindMarked), 0u);
    EXPECT_EQ(xget(ed, MUIA_TextEditor_CursorY), 2u);
}

TEST_F(Page, SavingNeverLosesTheFileOnDisk)
{
    const fs::path in = dir / "keep.txt";
    writeBytes(in, "original\n");
    // Write protected: said, and the file stays. Root writes anything, so the save runs as
    // nobody in a child.
    const fs::path locked = protectedDir() / "locked.txt";
    writeBytes(locked, "original\n");
    ::chmod(locked.c_str(), 0444);
    ASSERT_TRUE(open(locked));
    type("changed ");
    EXPECT_EQ(asNobody([&] {
                  if (save())
                      return 1;
                  if (recorder->texts.empty() ||
                      recorder->texts.back().find("write protected") == std::string::npos)
                      return 2;
                  return readBytes(locked) == "original\n" ? 0 : 3;
              }),
              0);
    EXPECT_EQ(readBytes(locked), "original\n");
    ASSERT_TRUE(open(in));
    type("changed ");
    // A drawer that does not exist: the save fails, says so and creates nothing.
    recorder->texts.clear();
    const fs::path nowhere = dir / "missing" / "x.txt";
    EXPECT_FALSE(saveAs(nowhere));
    EXPECT_FALSE(fs::exists(nowhere));
    EXPECT_EQ(recorder->texts.size(), 1u);
    // Save As onto an existing file, cancelled: untouched, nothing left behind.
    const fs::path other = dir / "other.txt";
    writeBytes(other, "other\n");
    recorder->answer = 0;
    EXPECT_FALSE(saveAs(other));
    EXPECT_EQ(readBytes(other), "other\n");
    recorder->answer = -1;
    // A file deleted since it was loaded is saved again under its own name.
    fs::remove(in);
    EXPECT_TRUE(save());
    EXPECT_EQ(readBytes(in), "changed original\n");
}

TEST_F(Page, AFailedLoadLeavesThePageAsItWas)
{
    const fs::path in = dir / "first.txt";
    writeBytes(in, "first\r\n");
    ASSERT_TRUE(open(in));
    fs::create_directories(dir / "drawer");
    for (const fs::path &bad : {dir / "drawer", dir / "vanished.txt"}) {
        recorder->texts.clear();
        EXPECT_FALSE(open(bad));
        ASSERT_EQ(recorder->texts.size(), 1u);
        if (bad.filename() == "vanished.txt") {
            EXPECT_EQ(recorder->texts[0], "File not found!\n\33b" + bad.string() + "\33n")
                << "says which file";
        }
        EXPECT_EQ(path(), in.string());
        EXPECT_EQ(textLF(), "first\n");
        EXPECT_EQ(eol(), EOL_CRLF);
    }
}

TEST_F(Page, APartOfAFileIsSaidAndNeverSavedOverIt)
{
    const fs::path in = dir / "nul.txt";
    const std::string bytes = std::string("head\0tail\n", 10);
    writeBytes(in, bytes);
    ASSERT_TRUE(open(in));
    ASSERT_EQ(recorder->texts.size(), 1u);
    type("x");
    recorder->texts.clear();
    EXPECT_FALSE(save());
    EXPECT_EQ(recorder->texts.size(), 1u);
    EXPECT_EQ(readBytes(in), bytes);
    EXPECT_TRUE(saveAs(dir / "copy.txt"));
    EXPECT_EQ(readBytes(dir / "copy.txt"), "xhead");
}

TEST_F(Page, CharactersTheCodeSetCannotHoldAreCountedAtTheLoad)
{
    const fs::path in = dir / "cyr.txt";
    writeBytes(in, "\xD0\x9F\xD1\x80\xD0\xB8 ok"); // three Cyrillic letters
    ASSERT_TRUE(open(in));
    ASSERT_EQ(recorder->texts.size(), 1u);
    EXPECT_NE(recorder->texts[0].find('3'), std::string::npos);
    EXPECT_EQ(textLF(), "??? ok");
}

TEST_F(Page, AnEmptyFileIsAnEmptyPageThatSavesBack)
{
    const fs::path in = dir / "empty.txt";
    writeBytes(in, "");
    const fs::path before = dir / "before.txt";
    writeBytes(before, "old text");
    ASSERT_TRUE(open(before));
    ASSERT_TRUE(open(in));
    EXPECT_EQ(path(), in.string());
    EXPECT_EQ(textLF(), "");
    type("new");
    EXPECT_TRUE(save());
    EXPECT_EQ(readBytes(in), "new");
}

TEST_F(Page, ALongTextShowsItsChunksOnTheGauge)
{
    std::vector<IPTR> maxima, currents;
    muitest::Action recMax([&](IPTR v) { maxima.push_back(v); });
    muitest::Action recCur([&](IPTR v) { currents.push_back(v); });
    Object *ed = findEditor();
    muiNotify(ed, MUIA_ED_GaugeMax, MUIV_EveryTime, ed, MUIM_CallHook, &recMax.hook, MUIV_TriggerValue);
    muiNotify(ed, MUIA_ED_GaugeCurrent, MUIV_EveryTime, ed, MUIM_CallHook, &recCur.hook, MUIV_TriggerValue);
    // The gauge is drawn at every chunk, while the load holds the input loop.
    PaintCounter counter;
    QApplication::processEvents(); // the window is on the screen, as when a user opens a file
    for (QWidget *w : QApplication::allWidgets())
        if (w->accessibleName() == QString::fromLatin1(_(MSG_LOADING)))
            w->installEventFilter(&counter);
    const std::string text(60000, 'g');
    SetAttrs(ed, MUIA_ED_Contents, text.c_str());
    EXPECT_EQ(maxima, (std::vector<IPTR>{2, 0}));
    EXPECT_EQ(currents, (std::vector<IPTR>{1, 2, 3}));
    EXPECT_GE(counter.paints, 2); // the last chunk fills the bar already full
    maxima.clear();
    SetAttrs(ed, MUIA_ED_Contents, "short");
    EXPECT_EQ(maxima, (std::vector<IPTR>{0}));
}

// A large document is neither copied nor held twice: the editor takes the read buffer over as
// its text's storage, so the load fills no new pages for the text (only its line index), where a
// load from any other buffer fills the text's pages; both give the same text. A small block is
// taken and freed the same way.
TEST_F(Page, TextLoadedWithItsBufferKeepsItsBytesWhereTheyWereRead)
{
    std::string text;
    for (int i = 0; text.size() < (6u << 20); ++i)
        text +=
            "line " + std::to_string(i) + " of a long caf\xE9 text, with words enough to fill it as prose\n";
    Object *ed = findEditor();
    // Pages filled while a text goes in as the page loads one: quiet, and no undo step.
    auto faultsOfLoad = [&](IPTR attribute, const char *from) {
        DoMethod(ed, MUIM_ED_ClearText);
        SetAttrs(ed, MUIA_TextEditor_UndoLevels, 0, MUIA_TextEditor_Quiet, TRUE);
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        SetAttrs(ed, attribute, from);
        getrusage(RUSAGE_SELF, &after);
        SetAttrs(ed, MUIA_TextEditor_Quiet, FALSE);
        EXPECT_EQ(textLF(), text);
        return after.ru_minflt - before.ru_minflt;
    };
    auto *block = static_cast<char *>(AllocVec(static_cast<ULONG>(text.size() + 1), MEMF_ANY));
    ASSERT_NE(block, nullptr);
    std::memcpy(block, text.c_str(), text.size() + 1);
    const long inPlace = faultsOfLoad(MUIA_ED_ContentsVec, block); // the block is the editor's now
    const long copied = faultsOfLoad(MUIA_ED_Contents, text.c_str());
    const long pagesOfText = static_cast<long>(text.size()) / sysconf(_SC_PAGESIZE);
    EXPECT_GT(copied - inPlace, pagesOfText / 2)
        << inPlace << " pages filled in place, " << copied << " by a copy";

    DoMethod(ed, MUIM_ED_ClearText);
    auto *small = static_cast<char *>(AllocVec(6, MEMF_ANY));
    ASSERT_NE(small, nullptr);
    std::memcpy(small, "a\nb\nc", 6);
    SetAttrs(ed, MUIA_ED_ContentsVec, small);
    EXPECT_EQ(textLF(), "a\nb\nc");
}

TEST_F(Page, TheEditorsCommandsAndKeys)
{
    Object *ed = findEditor();
    SetAttrs(ed, MUIA_ED_Contents, "alpha beta");
    // Select all alternates with select none.
    DoMethod(ed, MUIM_ED_ClipboardPI, "SELECTALL");
    EXPECT_TRUE(xget(ed, MUIA_TextEditor_AreaMarked));
    DoMethod(ed, MUIM_ED_ClipboardPI, "SELECTALL");
    EXPECT_FALSE(xget(ed, MUIA_TextEditor_AreaMarked));
    // Once the marking is gone another way, the next one selects all again.
    DoMethod(ed, MUIM_ED_ClipboardPI, "SELECTALL");
    DoMethod(ed, MUIM_TextEditor_ARexxCmd, "SELECTNONE");
    DoMethod(ed, MUIM_ED_ClipboardPI, "SELECTALL");
    EXPECT_TRUE(xget(ed, MUIA_TextEditor_AreaMarked)) << "a second Select All after the marking went";
    // Nor does a marking of the user's own after it make the next one select nothing.
    ASSERT_TRUE(DoMethod(ed, MUIM_TextEditor_Search, "beta", 0)) << "marks what it finds";
    DoMethod(ed, MUIM_ED_ClipboardPI, "SELECTALL");
    LONG x1 = -1, y1 = -1, x2 = -1, y2 = -1;
    ASSERT_TRUE(DoMethod(ed, MUIM_TextEditor_BlockInfo, &x1, &y1, &x2, &y2));
    EXPECT_EQ(x1, 0);
    EXPECT_EQ(x2, 10) << "the whole of \"alpha beta\"";
    // Lines count from 0: line 0 is the first, and a line past the last is not reached.
    EXPECT_EQ(DoMethod(ed, MUIM_ED_ClipboardPI, "GOTOLINE 0"), 1u);
    EXPECT_EQ(xget(ed, MUIA_TextEditor_CursorY), 0u);
    EXPECT_EQ(DoMethod(ed, MUIM_ED_ClipboardPI, "GOTOLINE 1"), 0u);

    // The snippets: F4 types it, Control with F4 shows it until the key goes up.
    static char f4[] = "[snippet]";
    static char empty[] = "";
    static char *keys[13] = {empty, empty, empty, f4,    empty, empty,  empty,
                             empty, empty, empty, empty, empty, nullptr};
    SetAttrs(ed, MUIA_ED_FunctionKeys, keys);
    auto key = [&](UWORD code, UWORD qualifier) {
        IntuiMessage im;
        im.Class = IDCMP_RAWKEY;
        im.Code = code;
        im.Qualifier = qualifier;
        MUIP_HandleEvent msg{MUIM_HandleEvent, &im, 0};
        return DoMethodA(ed, reinterpret_cast<Msg>(&msg));
    };
    DoMethod(ed, MUIM_ED_ClipboardPI, "GOTOLINE 0");
    EXPECT_EQ(key(RAWKEY_F1 + 3, 0), static_cast<IPTR>(MUI_EventHandlerRC_Eat));
    EXPECT_EQ(textLF(), "[snippet]alpha beta");
    auto bubbleShown = [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *l = qobject_cast<QLabel *>(w); l && l->isVisible() && l->text() == "[snippet]")
                return true;
        return false;
    };
    EXPECT_EQ(key(RAWKEY_F1 + 3, IEQUALIFIER_CONTROL), static_cast<IPTR>(MUI_EventHandlerRC_Eat));
    EXPECT_EQ(textLF(), "[snippet]alpha beta");
    EXPECT_TRUE(bubbleShown());
    key((RAWKEY_F1 + 3) | IECODE_UP_PREFIX, IEQUALIFIER_CONTROL);
    EXPECT_FALSE(bubbleShown());
    // The window's own Control keys never reach the editor.
    EXPECT_EQ(key(rawKeyForChar('.'), IEQUALIFIER_CONTROL), static_cast<IPTR>(MUI_EventHandlerRC_Eat));
    EXPECT_EQ(key(rawKeyForChar('r'), IEQUALIFIER_CONTROL), static_cast<IPTR>(MUI_EventHandlerRC_Eat));
}

// Holding Control+F4 repeats as X does, a release and a press per repeat: the bubble stays
// until the key really goes up.
TEST_F(Page, AHeldControlFunctionKeyKeepsItsBubble)
{
    Object *ed = findEditor();
    static char f4[] = "[held]";
    static char empty[] = "";
    static char *keys[13] = {empty, empty, empty, f4,    empty, empty,  empty,
                             empty, empty, empty, empty, empty, nullptr};
    SetAttrs(ed, MUIA_ED_FunctionKeys, keys);
    SetAttrs(page, MUIA_pagED_Activate, TRUE);
    QWindow *handle = textEditorView(ed)->window()->windowHandle();
    ASSERT_NE(handle, nullptr);
    auto send = [&](QEvent::Type type, bool repeat) {
        QKeyEvent e(type, Qt::Key_F4, Qt::ControlModifier, QString(), repeat);
        QCoreApplication::sendEvent(handle, &e);
        QApplication::processEvents();
    };
    auto bubbleShown = [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *l = qobject_cast<QLabel *>(w); l && l->isVisible() && l->text() == "[held]")
                return true;
        return false;
    };
    send(QEvent::KeyPress, false);
    ASSERT_TRUE(bubbleShown());
    for (int i = 0; i < 3; ++i) {
        send(QEvent::KeyRelease, true);
        send(QEvent::KeyPress, true);
        EXPECT_TRUE(bubbleShown()) << "repeat " << i;
    }
    send(QEvent::KeyRelease, false);
    EXPECT_FALSE(bubbleShown());
    EXPECT_EQ(textLF(), "") << "Control with a function key types nothing";
}

TEST_F(Page, TheTextWithLineFeedsLeavesThePagesLineEndsAlone)
{
    EXPECT_EQ(xget(page, MUIA_pagED_TextLF), 0u); // an empty page
    const fs::path in = dir / "crlf.txt";
    writeBytes(in, "a\r\nb");
    ASSERT_TRUE(open(in));
    int told = 0;
    muitest::Action count([&](IPTR) { ++told; });
    muiNotify(page, MUIA_pagED_EOL, MUIV_EveryTime, page, MUIM_CallHook, &count.hook, MUIV_TriggerValue);
    EXPECT_EQ(textLF(), "a\nb");
    EXPECT_EQ(eol(), EOL_CRLF);
    EXPECT_EQ(told, 0);
    EXPECT_EQ(taken(xget(page, MUIA_pagED_Text)), "a\r\nb");
}

TEST_F(Page, TheModifiedTextQuestion)
{
    EXPECT_EQ(DoMethod(page, MUIM_pagED_isChanged), 0u); // nothing to ask
    EXPECT_TRUE(recorder->texts.empty());
    type("words");
    for (const auto &[answer, result] : {std::pair{1, 1u}, {2, 2u}, {0, 0u}}) {
        recorder->answer = answer;
        EXPECT_EQ(DoMethod(page, MUIM_pagED_isChanged), result);
    }
    ASSERT_EQ(recorder->texts.size(), 3u);
    EXPECT_NE(recorder->texts[0].find(_(MSG_NEW_FILE)), std::string::npos); // an untitled page says New File
}

TEST_F(Page, AfterAnAutosaveTheNextEditMarksThePageChangedAgain)
{
    const fs::path in = dir / "auto.txt";
    writeBytes(in, "base\n");
    ASSERT_TRUE(open(in));
    auto autosave = [&] { return DoMethod(page, MUIM_pagED_SaveProcQ, FALSE, 0, 0, TRUE) == 1; };
    auto changed = [&] { return xget(page, MUIA_pagED_Changed) != 0; };
    type("one ");
    EXPECT_TRUE(changed());
    ASSERT_TRUE(autosave());
    EXPECT_FALSE(changed());
    EXPECT_EQ(readBytes(in), "one base\n");
    type("two ");
    EXPECT_TRUE(changed()) << "an edit after the autosave is a change";
    ASSERT_TRUE(autosave());
    EXPECT_EQ(readBytes(in), "one two base\n");
}

TEST_F(Page, InsertingAFileIsOneUndoStep)
{
    const fs::path base = dir / "base.txt", big = dir / "big.txt";
    writeBytes(base, "head\ntail\n");
    std::string bytes;
    while (bytes.size() < 3 * ED_CHUNK)
        bytes += "line of the inserted file\n";
    writeBytes(big, bytes);
    ASSERT_TRUE(open(base));
    DoMethod(page, MUIM_pagED_ClipED, "GOTOLINE 1");
    ASSERT_TRUE(open(big, PAGE_OPEN_INSERT));
    EXPECT_EQ(textLF(), "head\n" + bytes + "tail\n");
    DoMethod(page, MUIM_pagED_ClipED, "UNDO");
    EXPECT_EQ(textLF(), "head\ntail\n");
    DoMethod(page, MUIM_pagED_ClipED, "REDO");
    EXPECT_EQ(textLF(), "head\n" + bytes + "tail\n");
}

// Files a page can hold only in part. The part is never written over its file, whatever name
// the file is given; Save As elsewhere keeps the part, and that copy saves as usual.
TEST_F(Page, APartOfAFileIsNeverWrittenOverItUnderAnyName)
{
    struct Case {
        const char *name;
        std::string bytes;
        size_t held; // bytes of the file the page holds
        LONG kind;
    };
    std::string over;
    while (over.size() <= static_cast<size_t>(PAGE_READ_LIMIT))
        over += "a line of plain text\n";
    over.resize(PAGE_READ_LIMIT + 1);
    std::string accents;
    while (accents.size() <= static_cast<size_t>(PAGE_READ_LIMIT))
        accents += "\xC3\xA9";
    ASSERT_EQ(static_cast<unsigned char>(accents[PAGE_READ_LIMIT - 1]), 0xC3u)
        << "the limit cuts a character";
    const std::vector<Case> cases = {
        {"nul", std::string("head\0tail\n", 10), 4, ENC_ASCII},
        {"one byte over the limit", over, PAGE_READ_LIMIT, ENC_ASCII},
        {"limit inside a UTF-8 character", accents, PAGE_READ_LIMIT - 1, ENC_UTF8},
    };
    auto saveWith = [&](const fs::path &p, BOOL autosave) {
        return DoMethod(page, MUIM_pagED_SaveProcQ, TRUE, 0, p.empty() ? nullptr : p.c_str(), autosave) == 1;
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path sub = dir / ("part" + std::to_string(n++));
        fs::create_directories(sub);
        const fs::path in = sub / "big.txt";
        writeBytes(in, c.bytes);
        recorder->texts.clear();
        ASSERT_TRUE(open(in));
        EXPECT_EQ(encoding(), c.kind);
        EXPECT_EQ(recorder->texts.size(), 1u) << "told once that only a part was loaded, nothing lost";
        type("x");

        // Save, plain or automatic, is refused.
        for (const BOOL autosave : {FALSE, TRUE}) {
            recorder->texts.clear();
            EXPECT_FALSE(saveWith({}, autosave));
            EXPECT_EQ(recorder->texts.size(), 1u);
        }
        // Save As onto the same file under another spelling: refused too, even when the
        // overwrite question would be answered Ok.
        fs::create_hard_link(in, sub / "hard.txt");
        fs::create_symlink(in, sub / "soft.txt");
        recorder->answer = 1;
        for (const fs::path &alias : {sub / "." / "big.txt", fs::relative(in, fs::current_path()),
                                      sub / "hard.txt", sub / "soft.txt"}) {
            SCOPED_TRACE(alias.string());
            EXPECT_FALSE(saveWith(alias, FALSE));
            EXPECT_FALSE(fs::exists(alias.string() + ".info"));
        }
        recorder->answer = -1;
        EXPECT_EQ(fs::file_size(in), c.bytes.size());
        EXPECT_TRUE(readBytes(in) == c.bytes) << "the file is untouched";

        // Save As elsewhere keeps what the page holds; that copy then saves normally.
        const fs::path copy = sub / "copy.txt";
        ASSERT_TRUE(saveWith(copy, FALSE));
        EXPECT_TRUE(fs::exists(sub / "copy.txt.info"));
        EXPECT_TRUE(readBytes(copy) == "x" + c.bytes.substr(0, c.held));
        type("y");
        ASSERT_TRUE(saveWith({}, FALSE));
        EXPECT_TRUE(readBytes(copy) == "xy" + c.bytes.substr(0, c.held));
        EXPECT_TRUE(readBytes(in) == c.bytes);
    }
}

TEST_F(Page, AWideTextCutInsideACodeUnitLosesNoCharacter)
{
    std::string le = "\xFF\xFE", be = std::string("\x00\x00\xFE\xFF", 4);
    while (le.size() <= static_cast<size_t>(PAGE_READ_LIMIT))
        le += std::string("a\0", 2);
    while (be.size() <= static_cast<size_t>(PAGE_READ_LIMIT))
        be += std::string("\0\0\0b", 4);
    for (const auto &[bytes, kind, letter] :
         {std::tuple{le, ENC_UTF16LE, 'a'}, std::tuple{be, ENC_UTF32BE, 'b'}}) {
        const fs::path in = dir / ("wide" + std::to_string(kind) + ".txt");
        writeBytes(in, bytes);
        recorder->texts.clear();
        ASSERT_TRUE(open(in));
        EXPECT_EQ(encoding(), kind);
        const std::string text = textLF();
        EXPECT_EQ(text.find_first_not_of(letter), std::string::npos) << "no '?' for the cut unit";
        EXPECT_EQ(text.size(),
                  (PAGE_READ_LIMIT - (kind == ENC_UTF16LE ? 2 : 4)) / (kind == ENC_UTF16LE ? 2 : 4));
        EXPECT_EQ(recorder->texts.size(), 1u) << "only the part message, no lost characters";
    }
}

TEST_F(Page, ANulFileKeepsItsKindAndItsBytes)
{
    // The text before the NUL is judged on its own: UTF-8 stays UTF-8, 8-bit stays 8-bit.
    const std::vector<std::tuple<std::string, LONG, std::string>> cases = {
        {std::string("caf\xC3\xA9\nna\xC3\xAFve\0rest", 18), ENC_UTF8, "caf\xC3\xA9\nna\xC3\xAFve"},
        {std::string("caf\xE9\r\n\0rest", 10), ENC_ASCII_EXT, "caf\xE9\r\n"},
    };
    int n = 0;
    for (const auto &[bytes, kind, kept] : cases) {
        const fs::path in = dir / ("nul" + std::to_string(n) + ".txt"),
                       out = dir / ("nul" + std::to_string(n++) + ".out");
        writeBytes(in, bytes);
        ASSERT_TRUE(open(in));
        EXPECT_EQ(encoding(), kind);
        ASSERT_TRUE(saveAs(out));
        EXPECT_EQ(readBytes(out), kept);
    }
}

TEST_F(Page, MixedLineEndsKeepEveryBreakAndAreSaidOnce)
{
    struct Case {
        std::string bytes;
        LONG eol;
        std::string lf, saved;
        bool told;
    };
    const std::vector<Case> cases = {
        {"a\r\nb\rc\r\n", EOL_CRLF, "a\nb\nc\n", "a\r\nb\r\nc\r\n", true},
        {"a\rb\r\nc\r", EOL_CR, "a\nb\nc\n", "a\rb\rc\r", true},
        {"a\r\nb\nc", EOL_CRLF, "a\nb\nc", "a\r\nb\r\nc", true},
        {"a\rb\n\rc", EOL_CR, "a\nb\n\nc", "a\rb\r\rc", true},
        {"a\r\nb\r\n", EOL_CRLF, "a\nb\n", "a\r\nb\r\n", false},
        {"a\rb", EOL_CR, "a\nb", "a\rb", false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(n);
        const fs::path in = dir / ("mix" + std::to_string(n) + ".txt"),
                       out = dir / ("mix" + std::to_string(n++) + ".out");
        writeBytes(in, c.bytes);
        recorder->texts.clear();
        ASSERT_TRUE(open(in));
        EXPECT_EQ(eol(), c.eol);
        EXPECT_EQ(textLF(), c.lf);
        EXPECT_EQ(recorder->texts.size(), c.told ? 1u : 0u);
        ASSERT_TRUE(saveAs(out));
        EXPECT_EQ(readBytes(out), c.saved);
    }
}

// The read limit falls between the CR and the LF of a CR LF line end: the page holds its
// file's beginning with CR LF line ends, and nothing but the cut is said.
TEST_F(Page, ACRLFPairCutByTheReadLimitIsNoOtherKindOfLineEnd)
{
    // Plain text whose character at `cr` starts a CR LF pair, with more lines behind it.
    auto crlfText = [](size_t cr) {
        std::string text;
        while (text.size() < cr)
            text += std::string(98, 'x') + "\r\n";
        text.resize(cr);
        return text + "\r\ntail\r\n";
    };
    auto lineFeeds = [](std::string text) {
        for (size_t at; (at = text.find("\r\n")) != std::string::npos;)
            text.erase(at, 1);
        return text;
    };
    struct Case {
        const char *name;
        LONG kind;
        size_t cr; // the character the limit falls behind
    };
    // UTF-16: the mark, then whole units; the limit leaves one byte of the LF, which goes.
    for (const Case &c : {Case{"8-bit", ENC_ASCII, PAGE_READ_LIMIT - 1},
                          Case{"UTF-16LE", ENC_UTF16LE, (PAGE_READ_LIMIT - 2) / 2 - 1}}) {
        SCOPED_TRACE(c.name);
        const std::string text = crlfText(c.cr);
        std::string bytes = text;
        if (c.kind == ENC_UTF16LE) {
            bytes = "\xFF\xFE";
            for (char ch : text)
                bytes += std::string{ch, '\0'};
        }
        const fs::path in = dir / (std::string(c.name) + ".txt");
        writeBytes(in, bytes);
        recorder->texts.clear();
        ASSERT_TRUE(open(in));
        EXPECT_EQ(encoding(), c.kind);
        EXPECT_EQ(eol(), EOL_CRLF);
        ASSERT_EQ(recorder->texts.size(), 1u) << "only that the file was cut";
        EXPECT_NE(recorder->texts[0].find("only its beginning"), std::string::npos);
        EXPECT_TRUE(textLF() == lineFeeds(text.substr(0, c.cr + 2)));
        if (c.kind == ENC_ASCII) {
            const fs::path copy = dir / "copy.txt";
            ASSERT_TRUE(saveAs(copy));
            EXPECT_TRUE(readBytes(copy) == text.substr(0, c.cr + 2)) << "a copy ends with the whole pair";
        }
    }
}

// Someone else wrote the page's file after the page read it: a save asks before it
// overwrites that text; No keeps it on disk and the page modified.
TEST_F(Page, ASaveAsksBeforeOverwritingAFileChangedOnDisk)
{
    auto timesOf = [](const fs::path &p) {
        struct stat st {
        };
        ::stat(p.c_str(), &st);
        return std::array<timespec, 2>{st.st_atim, st.st_mtim};
    };
    struct Case {
        const char *name;
        std::function<void(const fs::path &)> change;
        bool asks;
    };
    const std::vector<Case> cases = {
        {"rewritten with another length", [](const fs::path &p) { writeBytes(p, "their longer text\n"); },
         true},
        {"rewritten with the same length, later",
         [&](const fs::path &p) {
             auto times = timesOf(p);
             writeBytes(p, "other\n");
             times[1].tv_sec += 2;
             ::utimensat(AT_FDCWD, p.c_str(), times.data(), 0);
         },
         true},
        {"replaced by a rename, same length and time",
         [&](const fs::path &p) {
             const fs::path other = p.string() + ".new";
             writeBytes(other, "other\n");
             const auto times = timesOf(p);
             ::utimensat(AT_FDCWD, other.c_str(), times.data(), 0);
             fs::rename(other, p);
         },
         true},
        {"removed: nothing to lose", [](const fs::path &p) { fs::remove(p); }, false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path in = dir / ("disk" + std::to_string(n++) + ".txt");
        writeBytes(in, "first\n");
        ASSERT_TRUE(open(in));
        type("mine ");
        c.change(in);
        const std::string theirs = fs::exists(in) ? readBytes(in) : "";
        recorder->texts.clear();
        if (c.asks) {
            recorder->answer = 0; // No
            EXPECT_FALSE(save());
            ASSERT_EQ(recorder->texts.size(), 1u);
            EXPECT_NE(recorder->texts[0].find(in.string()), std::string::npos) << "names the file";
            EXPECT_EQ(readBytes(in), theirs);
            EXPECT_TRUE(DoMethod(page, MUIM_pagED_isChangedQuiet)) << "the page stays modified";
            recorder->answer = 1; // Yes
        }
        EXPECT_TRUE(save());
        EXPECT_EQ(recorder->texts.size(), c.asks ? 2u : 0u);
        EXPECT_EQ(readBytes(in), "mine first\n");
        // The page's own write is the file's state from now on.
        type("more ");
        recorder->texts.clear();
        EXPECT_TRUE(save());
        EXPECT_TRUE(recorder->texts.empty());
        recorder->answer = -1;
    }
}

TEST_F(Page, AnInsertedFilesNulsBecomeQuestionMarksAndAreSaid)
{
    const fs::path base = dir / "base.txt", part = dir / "part.bin", out = dir / "out.txt";
    writeBytes(base, "<>");
    writeBytes(part, std::string("x\0y\0z", 5));
    ASSERT_TRUE(open(base));
    DoMethod(page, MUIM_pagED_ClipED, "GOTOLINE 0");
    SetAttrs(findEditor(), MUIA_TextEditor_CursorX, 1);
    ASSERT_TRUE(open(part, PAGE_OPEN_INSERT));
    EXPECT_EQ(textLF(), "<x?y?z>");
    ASSERT_EQ(recorder->texts.size(), 1u);
    EXPECT_NE(recorder->texts[0].find('2'), std::string::npos) << recorder->texts[0];
    ASSERT_TRUE(saveAs(out));
    EXPECT_EQ(readBytes(out), "<x?y?z>");
}

// The clipboard paths. They run on the offscreen platform and again under a real X server.
class PageClipboard : public Page
{
};

TEST_F(PageClipboard, APastedNulNeverCutsTheSavedText)
{
    Object *ed = findEditor();
    const QString withNul = QStringLiteral("x") + QChar(u'\0') + QStringLiteral("y");
    auto pasteBy = [&](int how) {
        QGuiApplication::clipboard()->setText(withNul);
        if (how == 0) {
            DoMethod(page, MUIM_pagED_ClipED, "PASTE");
        } else {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
            QApplication::sendEvent(textEditorView(ed)->viewport(), &press);
        }
    };
    for (int how : {0, 1}) {
        SCOPED_TRACE(how);
        DoMethod(page, MUIM_pagED_RestoreInitialStatusED);
        pasteBy(how);
        ASSERT_EQ(QGuiApplication::clipboard()->text(), withNul) << "the clipboard holds the NUL";
        EXPECT_EQ(textLF(), "x?y");
        EXPECT_EQ(xget(ed, MUIA_TextEditor_PasteLost), 1u) << "the user is told";
        const fs::path out = dir / ("paste" + std::to_string(how) + ".txt");
        ASSERT_TRUE(saveAs(out));
        EXPECT_EQ(readBytes(out), "x?y");
        EXPECT_EQ(xget(page, MUIA_pagED_TextLength), 3u);
    }
}

TEST_F(Page, TheAROSBuildSetsTheStateMirrorsAfterTheInputEvent)
{
    Object *ed = findEditor();
    struct Seen {
        std::vector<IPTR> x, changed, undo, redo;
    };
    auto run = [&](System sys) {
        setSystem(sys);
        DoMethod(page, MUIM_pagED_RestoreInitialStatusED);
        DoMethod(page, MUIM_pagED_UpdateNotify, TRUE);
        Seen seen;
        muitest::Action x([&](IPTR v) { seen.x.push_back(v); }),
            changed([&](IPTR v) { seen.changed.push_back(v); }),
            undo([&](IPTR v) { seen.undo.push_back(v); }), redo([&](IPTR v) { seen.redo.push_back(v); });
        for (auto [attr, action] : {std::pair{MUIA_pagED_CursorX, &x},
                                    {MUIA_pagED_Changed, &changed},
                                    {MUIA_pagED_UndoAvailable, &undo},
                                    {MUIA_pagED_RedoAvailable, &redo}})
            muiNotify(page, attr, MUIV_EveryTime, page, MUIM_CallHook, &action->hook, MUIV_TriggerValue);
        // Three edits in one input event, then an undo of the last.
        type("a");
        type("b");
        type("c");
        const Seen before = seen;
        DoMethod(ed, MUIM_TextEditor_ARexxCmd, "UNDO");
        ULONG sigs = 0;
        DoMethod(app, MUIM_Application_NewInput, &sigs);
        DoMethod(page, MUIM_KillNotify, MUIA_pagED_CursorX);
        DoMethod(page, MUIM_KillNotify, MUIA_pagED_Changed);
        DoMethod(page, MUIM_KillNotify, MUIA_pagED_UndoAvailable);
        DoMethod(page, MUIM_KillNotify, MUIA_pagED_RedoAvailable);
        setSystem(System::MOS);
        return std::pair{before, seen};
    };
    // Reference build: each new value at once.
    const auto [mosBefore, mos] = run(System::MOS);
    EXPECT_EQ(mosBefore.x, (std::vector<IPTR>{1, 2, 3}));
    EXPECT_EQ(mos.x, (std::vector<IPTR>{1, 2, 3, 2}));
    EXPECT_EQ(mos.redo, (std::vector<IPTR>{TRUE}));
    // AROS: nothing during the event; afterwards one set per state, and the undo's redo set
    // withdrew the pending cursor, changed and undo sets.
    const auto [arosBefore, aros] = run(System::AROS);
    EXPECT_TRUE(arosBefore.x.empty());
    EXPECT_TRUE(arosBefore.changed.empty());
    EXPECT_TRUE(aros.x.empty());
    EXPECT_TRUE(aros.changed.empty());
    EXPECT_TRUE(aros.undo.empty());
    EXPECT_EQ(aros.redo, (std::vector<IPTR>{TRUE}));
    // A lone edit arrives once, with its last value.
    setSystem(System::AROS);
    std::vector<IPTR> xs;
    muitest::Action rec([&](IPTR v) { xs.push_back(v); });
    muiNotify(page, MUIA_pagED_CursorX, MUIV_EveryTime, page, MUIM_CallHook, &rec.hook, MUIV_TriggerValue);
    type("d");
    type("e");
    ULONG sigs = 0;
    DoMethod(app, MUIM_Application_NewInput, &sigs);
    setSystem(System::MOS);
    EXPECT_EQ(xs, (std::vector<IPTR>{xget(ed, MUIA_TextEditor_CursorX)}));
    EXPECT_EQ(xget(page, MUIA_pagED_CursorX), xget(ed, MUIA_TextEditor_CursorX));
}

} // namespace
