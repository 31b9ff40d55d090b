// File requesters: answers as drawers and names, tags per request, DOS patterns as dialog
// filters, the real dialog's set-up and the refresh hook while it is up.
#include "asl/asl_p.h"
#include "dos/dos.h"
#include "intuition/intuition.h"
#include "intuition/responder.h"
#include "mui/widgets.h"
#include "support/testwindow.h"

#include <gtest/gtest.h>

#include <QAbstractProxyModel>
#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTimer>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// Records every question and answers with fixed paths.
struct PathResponder : Responder {
    // Kept in the order of the calls, so a test can check what each request asked for.
    std::vector<ResponderQuestion> asked;
    std::vector<std::string> paths;
    // The function that would show a dialog is ignored, so no window opens. An empty list of paths
    // counts as Cancel, while a list holding one empty string is an answer; the table of answers
    // below uses both.
    ResponderAnswer respond(const ResponderQuestion &q, const ShowDialog &) override
    {
        asked.push_back(q);
        ResponderAnswer a;
        a.paths = paths;
        a.cancelled = paths.empty();
        return a;
    }
};

// Turns a lock back into its full path for comparing. A failure gives "?", which never equals one
// of the absolute paths expected here, so it shows up as a mismatch.
std::string nameOf(BPTR lock)
{
    std::string buffer(ASL_MAX_PATH, '\0');
    if (!NameFromLock(lock, buffer.data(), static_cast<LONG>(buffer.size())))
        return "?";
    return buffer.c_str();
}

// The temporary stream is closed at the end of the statement, so the one-byte file is complete
// when the function returns.
void touch(const fs::path &p)
{
    std::ofstream(p) << "x";
}

// Gives each test a fresh folder with two files and a drawer holding a third, and answers requests
// from the recorded responder. The responder is installed globally, so TearDown has to take it out
// again, or the next test would still be answered by this one's.
class AslTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The process number keeps two test programs running at once out of each other's folder.
        // Removing the folder first clears what an aborted run with the same number may have left.
        root = fs::temp_directory_path() / ("quillax-asl-" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "sub");
        for (const char *f : {"a.txt", "b.txt", "sub/c.txt"})
            touch(root / f);
        setResponder(responder);
    }
    void TearDown() override
    {
        setResponder(nullptr);
        fs::remove_all(root);
    }
    // Gives the full path of a name in the test folder. The empty name is handled apart because
    // joining an empty part would add a slash at the end, and the drawers compared with it have
    // none. A slash already in the name is kept, which the trailing-slash case relies on.
    std::string at(const std::string &rel) const
    {
        return rel.empty() ? root.string() : (root / rel).string();
    }

    fs::path root;
    std::shared_ptr<PathResponder> responder = std::make_shared<PathResponder>();
};

// One expected choice, split as the requester splits it. An empty name means that the answer was
// itself a drawer.
struct Entry {
    std::string drawer; // relative to the test folder
    std::string name;
};

// One answer and what must come of it. An empty list of chosen entries stands for both a cancelled
// and a refused answer, since the requester's fields look the same after either.
struct AnswerCase {
    const char *what;
    std::vector<std::string> answer; // relative to the test folder unless absolute
    bool multi;
    bool save;
    BOOL result;
    std::vector<Entry> chosen; // the first one is fr_Drawer/fr_File
};

TEST_F(AslTest, AnswersBecomeDrawersAndNames)
{
    // An existing drawer given as the answer becomes a drawer with an empty name, while a name
    // that does not exist yet is kept as a file. What decides a refusal is the drawer part:
    // "nodir/x.txt" fails because nodir is missing. With multi-select a refused entry only drops
    // out, and the request fails when nothing is left.
    const AnswerCase cases[] = {
        {"one file", {"a.txt"}, false, false, TRUE, {{"", "a.txt"}}},
        {"only the first without multi-select", {"b.txt", "a.txt"}, false, false, TRUE, {{"", "b.txt"}}},
        {"multi-select keeps the order",
         {"b.txt", "sub/c.txt", "a.txt"},
         true,
         false,
         TRUE,
         {{"", "b.txt"}, {"sub", "c.txt"}, {"", "a.txt"}}},
        {"a new name in save mode", {"new file.txt"}, false, true, TRUE, {{"", "new file.txt"}}},
        {"a drawer in save mode", {"sub"}, false, true, TRUE, {{"sub", ""}}},
        {"a drawer with a trailing slash", {"sub/"}, false, true, TRUE, {{"sub", ""}}},
        {"a drawer in multi-select", {"sub", "a.txt"}, true, false, TRUE, {{"sub", ""}, {"", "a.txt"}}},
        {"UTF-8 and other bytes kept",
         {"M\xc3\xbcller.txt", "\xe9t\xe9.txt"},
         true,
         true,
         TRUE,
         {{"", "M\xc3\xbcller.txt"}, {"", "\xe9t\xe9.txt"}}},
        {"dot parts tidied", {"sub/./../sub/c.txt"}, false, false, TRUE, {{"sub", "c.txt"}}},
        {"cancel", {}, true, false, FALSE, {}},
        {"a missing drawer is refused", {"nodir/x.txt"}, false, true, FALSE, {}},
        {"a refused entry is left out", {"nodir/x.txt", "a.txt"}, true, false, TRUE, {{"", "a.txt"}}},
        {"an empty path is refused", {""}, false, true, FALSE, {}},
    };
    for (const AnswerCase &c : cases) {
        SCOPED_TRACE(c.what);
        responder->paths.clear();
        // Relative answers are put under the test folder. An empty one must stay empty, because
        // at() would turn it into the folder itself and the refusal would not be tested.
        for (const std::string &p : c.answer)
            responder->paths.push_back(p.starts_with('/') || p.empty() ? p : at(p));
        APTR req =
            MUI_AllocAslRequestTags(ASL_FileRequest, ASLFR_DoMultiSelect, c.multi, ASLFR_DoSaveMode, c.save);
        ASSERT_NE(req, nullptr);
        auto *fr = static_cast<FileRequester *>(req);
        EXPECT_EQ(MUI_AslRequest(req, nullptr), c.result);
        // After a cancelled or refused request the name is empty and no arguments are counted.
        if (c.chosen.empty()) {
            EXPECT_STREQ(fr->fr_File, "");
            EXPECT_EQ(fr->fr_NumArgs, 0);
        } else {
            EXPECT_EQ(std::string(fr->fr_Drawer), at(c.chosen[0].drawer));
            EXPECT_EQ(std::string(fr->fr_File), c.chosen[0].name);
            // Without multi-select the argument list stays empty and only fr_Drawer and fr_File
            // hold the answer. With it, three answers give three arguments, and the first is also
            // found in those two fields. This has to be an ASSERT, because the count bounds the
            // loop that indexes the expected entries.
            ASSERT_EQ(fr->fr_NumArgs, c.multi ? static_cast<LONG>(c.chosen.size()) : 0);
            // Each argument has its own drawer lock: for "sub/c.txt" the lock names the sub folder
            // and wa_Name is "c.txt".
            for (LONG i = 0; i < fr->fr_NumArgs; ++i) {
                EXPECT_EQ(nameOf(fr->fr_ArgList[i].wa_Lock), at(c.chosen[i].drawer)) << i;
                EXPECT_STREQ(fr->fr_ArgList[i].wa_Name, c.chosen[i].name.c_str()) << i;
            }
        }
        MUI_FreeAslRequest(req);
    }
}

// The program joins drawer and name in 2048-byte buffers: a full path of 2047 bytes is taken,
// one of 2048 is refused, never cut.
TEST_F(AslTest, PathsThatDoNotFitAreRefused)
{
    // Each step adds 101 bytes, a slash and a hundred letters, so the loop ends with a path of
    // 1800 to 1900 bytes. That leaves a name of 146 to 246 bytes, short enough for a single file
    // name on the usual file systems. One long name alone could not reach the limit.
    fs::path deep = root;
    while (deep.string().size() < 1800)
        deep /= std::string(100, 'd');
    fs::create_directories(deep);
    // One byte goes to the end of the string and one to the slash before the name. With a drawer
    // of 1850 bytes, 196 are left: 1850 + 1 + 196 = 2047.
    const std::size_t room = ASL_MAX_PATH - 1 - deep.string().size() - 1; // the bytes left for a name
    const std::string fits = (deep / std::string(room, 'n')).string();
    const std::string tooLong = (deep / std::string(room + 1, 'n')).string();
    ASSERT_EQ(fits.size(), ASL_MAX_PATH - 1);

    // Save mode, because only the drawers are created; the long names themselves do not exist.
    APTR req = MUI_AllocAslRequestTags(ASL_FileRequest, ASLFR_DoSaveMode, TRUE);
    auto *fr = static_cast<FileRequester *>(req);
    responder->paths = {fits};
    ASSERT_TRUE(MUI_AslRequest(req, nullptr));
    EXPECT_EQ(std::string(fr->fr_Drawer), deep.string());
    EXPECT_EQ(std::string(fr->fr_File).size(), room);

    // The same requester still holds the long name from the successful call, so the empty fr_File
    // below shows that a refusal clears it.
    responder->paths = {tooLong};
    EXPECT_FALSE(MUI_AslRequest(req, nullptr));
    EXPECT_STREQ(fr->fr_File, "");
    MUI_FreeAslRequest(req);
}

// A relative answer is taken from the task's current drawer, as every DOS name is.
TEST_F(AslTest, RelativeAnswersAreTakenFromTheCurrentDrawer)
{
    BPTR here = Lock(at("sub").c_str(), SHARED_LOCK);
    ASSERT_NE(here, 0u);
    // The old drawer is kept for putting back: the current drawer belongs to the task and would
    // otherwise carry over into later tests.
    BPTR old = CurrentDir(here);
    responder->paths = {"c.txt"};
    APTR req = MUI_AllocAslRequest(ASL_FileRequest, nullptr);
    // The result is stored and checked with EXPECT, which does not leave the function, so the
    // current drawer is restored even when the request fails.
    const BOOL ok = MUI_AslRequest(req, nullptr);
    auto *fr = static_cast<FileRequester *>(req);
    EXPECT_TRUE(ok);
    EXPECT_EQ(std::string(fr->fr_Drawer), at("sub"));
    EXPECT_STREQ(fr->fr_File, "c.txt");
    MUI_FreeAslRequest(req);
    // The old drawer goes back first, since a lock must not be freed while it is still the current
    // drawer.
    CurrentDir(old);
    UnLock(here);
}

TEST_F(AslTest, RequestTagsOverrideTheAllocationsForThatCallOnly)
{
    int data = 0;
    char drawer[] = "/alloc";
    APTR req = MUI_AllocAslRequestTags(ASL_FileRequest, ASLFR_TitleText, "Open text...", ASLFR_InitialDrawer,
                                       drawer, ASLFR_DoMultiSelect, TRUE, ASLFR_UserData, &data, TAG_DONE);
    drawer[1] = 'X'; // the requester keeps its own copy
    auto *fr = static_cast<FileRequester *>(req);
    EXPECT_EQ(fr->fr_UserData, &data);
    // Two paths are answered each time, so the number of arguments tells whether multi-select was
    // in force for that call.
    responder->paths = {at("a.txt"), at("b.txt")};

    // Multi-select is off for this call only: the second path is dropped and no arguments are
    // counted. The drawer, which is not given here, still comes from the allocation.
    ASSERT_TRUE(
        MUI_AslRequestTags(req, ASLFR_TitleText, "Save text...", ASLFR_DoMultiSelect, FALSE, TAG_DONE));
    EXPECT_EQ(fr->fr_NumArgs, 0);
    // Only the drawer is replaced now. The count of 2 and the title "Open text..." show that the
    // tags of the call before have not stuck.
    ASSERT_TRUE(MUI_AslRequestTags(req, ASLFR_InitialDrawer, "/request"));
    EXPECT_EQ(fr->fr_NumArgs, 2);

    ASSERT_EQ(responder->asked.size(), 2u);
    EXPECT_EQ(responder->asked[0].kind, "file");
    EXPECT_EQ(responder->asked[0].title, "Save text...");
    // The drawer reaches the responder as the question's text. It still reads "/alloc" although
    // the caller's buffer was changed after the allocation.
    EXPECT_EQ(responder->asked[0].text, "/alloc");
    EXPECT_EQ(responder->asked[1].title, "Open text...");
    EXPECT_EQ(responder->asked[1].text, "/request");
    MUI_FreeAslRequest(req);
    EXPECT_EQ(MUI_AllocAslRequest(ASL_FontRequest + 1, nullptr), nullptr) << "only file and font requesters";
}

// A scripted run answers a multi-select request with one line of tab-separated paths.
TEST_F(AslTest, ScriptedAnswerLineGivesEveryPath)
{
    // Two scripted lines for two requests: the first holds two paths with a tab between them, the
    // second is empty.
    setResponder(std::make_shared<ScriptResponder>(
        std::vector<std::string>{at("a.txt") + "\t" + at("sub/c.txt"), ""}));
    APTR req = MUI_AllocAslRequestTags(ASL_FileRequest, ASLFR_DoMultiSelect, TRUE);
    auto *fr = static_cast<FileRequester *>(req);
    ASSERT_TRUE(MUI_AslRequest(req, nullptr));
    // An ASSERT, because the next line reads the second argument.
    ASSERT_EQ(fr->fr_NumArgs, 2);
    EXPECT_STREQ(fr->fr_ArgList[1].wa_Name, "c.txt");
    EXPECT_FALSE(MUI_AslRequest(req, nullptr)); // the empty line cancels
    MUI_FreeAslRequest(req);
}

// A plain TEST, since the translation works on strings alone and needs neither files nor a
// responder.
TEST(AslPatterns, DosPatternsBecomeDialogFilters)
{
    // Alternatives are multiplied out into one filter each and come back sorted, so "#?.(c|h|cpp)"
    // gives c, cpp, h and nested groups are flattened. A part the dialog's filters cannot express
    // is widened, never narrowed, so no matching file is hidden: "#a.txt" becomes "*.txt", and a
    // negation or an unbalanced bracket becomes "*".
    const struct {
        const char *dos;
        std::vector<std::string> shell;
    } cases[] = {
        {"#?", {"*"}},
        {"#?.txt", {"*.txt"}},
        {"#?.prefs", {"*.prefs"}},
        {"(a|b).txt", {"a.txt", "b.txt"}},
        {"#?.(c|h|cpp)", {"*.c", "*.cpp", "*.h"}},
        {"((x|y)|z)1", {"x1", "y1", "z1"}},
        {"?x", {"?x"}},
        {"[a-c]#?", {"[a-c]*"}},
        {"[~a]#?", {"[!a]*"}},
        {"#a.txt", {"*.txt"}},      // a repeat cannot be said: any run instead
        {"~(#?.info)", {"*"}},      // nor a negation
        {"(a|#?)", {"*"}},          // one alternative showing everything shows everything
        {"a'?b", {"a[?]b"}},        // quoted: a character of the name
        {"a*b'[", {"a[*]b[[]"}},    // the filter syntax's own characters
        {"my notes", {"my?notes"}}, // a space would split the filter
        {"\xc3\xbc#?", {"?*"}},     // a UTF-8 character is one character
        {"x)", {"*"}},              // unbalanced
        {"%a", {"a"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(aslShellPatterns(c.dos), c.shell) << c.dos;
}

// The dialog the default responder shows, set up for each kind of request.
class AslDialogTest : public AslTest
{
  protected:
    // The names the dialog lists in its drawer once the drawer is read.
    static QStringList listed(QFileDialog &dlg)
    {
        // When icons are hidden, a proxy sits between the view and the file system model. The
        // loading signal comes from the model underneath, but the visible rows are those of the
        // proxy, so both are needed.
        QAbstractProxyModel *proxy = dlg.proxyModel();
        QFileSystemModel *fsm = proxy ? qobject_cast<QFileSystemModel *>(proxy->sourceModel())
                                      : dlg.findChild<QFileSystemModel *>();
        if (!fsm)
            return {QStringLiteral("no model")};
        const QString dir = dlg.directory().absolutePath();
        QEventLoop loop;
        // The model reads a drawer in the background, so its rows are complete only once it
        // reports this very path. Reports for other folders are passed over.
        QObject::connect(fsm, &QFileSystemModel::directoryLoaded, &loop, [&](const QString &loaded) {
            if (loaded == dir)
                loop.quit();
        });
        // The loop is the timer's context, so a timer still running when the function returns is
        // dropped with it.
        QTimer::singleShot(10000, &loop, &QEventLoop::quit); // only when it never loads
        loop.exec();
        QModelIndex parent = fsm->index(dir);
        QAbstractItemModel *m = fsm;
        if (proxy) {
            // An index belongs to one model only; the drawer's index has to be translated before
            // the proxy can count rows under it.
            parent = proxy->mapFromSource(parent);
            m = proxy;
        }
        QStringList names;
        for (int i = 0; i < m->rowCount(parent); ++i)
            names << m->index(i, 0, parent).data().toString();
        // Sorted, so the comparison does not depend on the order the dialog shows.
        names.sort();
        return names;
    }
};

// From the program's tags to the dialog's set-up.
TEST_F(AslDialogTest, TagsSetTheDialogUp)
{
    // The expected filters show two rules: DoPatterns without a pattern offers just the entry for
    // every file, and an initial pattern comes first with that entry after it, even without
    // DoPatterns.
    const struct {
        const char *what;
        std::vector<TagItem> tags;
        QFileDialog::FileMode mode;
        QFileDialog::AcceptMode accept;
        QStringList filters;
        bool iconsHidden;
    } cases[] = {
        {"open one",
         {{ASLFR_TitleText, toIPTR("Open")}},
         QFileDialog::ExistingFile,
         QFileDialog::AcceptOpen,
         {},
         false},
        {"open several with patterns, no icons",
         {{ASLFR_DoMultiSelect, TRUE}, {ASLFR_DoPatterns, TRUE}, {ASLFR_RejectIcons, TRUE}},
         QFileDialog::ExistingFiles,
         QFileDialog::AcceptOpen,
         {"#? (*)"},
         true},
        {"save with a pattern",
         {{ASLFR_DoSaveMode, TRUE}, {ASLFR_InitialPattern, toIPTR("#?.prefs")}},
         QFileDialog::AnyFile,
         QFileDialog::AcceptSave,
         {"#?.prefs (*.prefs)", "#? (*)"},
         false},
        {"a drawer",
         {{ASLFR_DrawersOnly, TRUE}, {ASLFR_DoPatterns, TRUE}},
         QFileDialog::Directory,
         QFileDialog::AcceptOpen,
         {},
         false},
    };
    // Taken by value, because the tag list is completed with TAG_DONE and the table is const.
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        c.tags.push_back({TAG_DONE, 0});
        const AslSettings s = aslSettings({}, c.tags.data());
        auto dlg = aslMakeFileDialog(s, nullptr);
        EXPECT_EQ(dlg->fileMode(), c.mode);
        EXPECT_EQ(dlg->acceptMode(), c.accept);
        EXPECT_EQ(dlg->windowTitle(), QString::fromStdString(s.title));
        // The tests find the dialog and its models as Qt widgets and objects, which a native
        // dialog would not offer.
        EXPECT_TRUE(dlg->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_TRUE(dlg->testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_EQ(dlg->testOption(QFileDialog::ShowDirsOnly), c.mode == QFileDialog::Directory);
        EXPECT_TRUE(dlg->isModal());
        // An empty list in the table means that the filters are not compared for that case.
        if (!c.filters.isEmpty()) {
            EXPECT_EQ(dlg->nameFilters(), c.filters);
        }
        // The proxy is there exactly when icons are to be hidden.
        EXPECT_EQ(dlg->proxyModel() != nullptr, c.iconsHidden);
    }
}

TEST_F(AslDialogTest, StartsInTheInitialDrawerElseTheCurrentOne)
{
    touch(root / "a.txt.info");
    AslSettings s{.initialDrawer = at("sub"), .initialFile = "c.txt"};
    auto dlg = aslMakeFileDialog(s, nullptr);
    EXPECT_EQ(dlg->directory().absolutePath().toStdString(), at("sub"));
    // The initial file is joined to the initial drawer and comes back as a full path.
    EXPECT_EQ(dlg->selectedFiles(), QStringList{QString::fromStdString(at("sub/c.txt"))});

    BPTR here = Lock(at("").c_str(), SHARED_LOCK);
    BPTR old = CurrentDir(here);
    // No drawer and a drawer that does not exist both lead to the current one, which is the test
    // folder here. The file name is cleared, so only the drawer counts.
    for (const char *initial : {"", "nodir"}) {
        s.initialDrawer = initial;
        s.initialFile.clear();
        EXPECT_EQ(aslMakeFileDialog(s, nullptr)->directory().absolutePath().toStdString(), at("")) << initial;
    }
    CurrentDir(old);
    UnLock(here);
}

TEST_F(AslDialogTest, PatternFiltersAndIconsAreHidden)
{
    touch(root / "a.txt.info");
    touch(root / "notes.doc");
    // A drawer whose name ends like an icon's: it must stay listed even with icons hidden, since
    // only files are icons here.
    fs::create_directories(root / "drawer.info");
    // Drawers pass every filter, so "sub" and "drawer.info" are in each list. The first filter is
    // the one in force, which is why "notes.doc" is missing under "#?.txt". In the last case icons
    // are not rejected, so "a.txt.info" shows through the "*.info" alternative.
    const struct {
        const char *what;
        AslSettings s;
        QStringList filters;
        QStringList shown;
    } cases[] = {
        {"no pattern, icons shown",
         {.initialDrawer = at("")},
         {},
         {"a.txt", "a.txt.info", "b.txt", "drawer.info", "notes.doc", "sub"}},
        {"every file, icons hidden",
         {.initialDrawer = at(""), .doPatterns = true, .rejectIcons = true},
         {"#? (*)"},
         {"a.txt", "b.txt", "drawer.info", "notes.doc", "sub"}},
        {"a pattern, icons hidden",
         {.initialDrawer = at(""), .pattern = "#?.txt", .rejectIcons = true},
         {"#?.txt (*.txt)", "#? (*)"},
         {"a.txt", "b.txt", "drawer.info", "sub"}},
        {"alternatives",
         {.initialDrawer = at(""), .pattern = "#?.(doc|info)"},
         {"#?.(doc|info) (*.doc *.info)", "#? (*)"},
         {"a.txt.info", "drawer.info", "notes.doc", "sub"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto dlg = aslMakeFileDialog(c.s, nullptr);
        if (!c.filters.isEmpty()) {
            EXPECT_EQ(dlg->nameFilters(), c.filters);
        }
        EXPECT_EQ(listed(*dlg), c.shown);
    }
}

// The default responder's path: the dialog's choice comes back as drawer and name.
TEST_F(AslDialogTest, RealDialogChoiceFillsTheFields)
{
    setResponder(std::make_shared<DialogResponder>());
    // MUI_AslRequest does not return while the dialog is up. The timer is therefore set beforehand
    // and fires inside the dialog's own event loop, where the dialog is the active modal widget.
    QTimer::singleShot(0, [this] {
        auto *dlg = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        dlg->selectFile(QString::fromStdString(at("b.txt")));
        // QFileDialog keeps accept() protected, so it is called by name as a slot.
        QMetaObject::invokeMethod(dlg, "accept");
    });
    APTR req = MUI_AllocAslRequestTags(ASL_FileRequest, ASLFR_InitialDrawer, at("").c_str());
    auto *fr = static_cast<FileRequester *>(req);
    ASSERT_TRUE(MUI_AslRequest(req, nullptr));
    EXPECT_EQ(std::string(fr->fr_Drawer), at(""));
    EXPECT_STREQ(fr->fr_File, "b.txt");

    // The same requester is asked again, and closing the dialog without a choice has to count as
    // Cancel.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    EXPECT_FALSE(MUI_AslRequest(req, nullptr));
    MUI_FreeAslRequest(req);
}

// A break while the file requester is up ends it as Cancel would. Should it not, the test
// closes it after a while, so that it fails instead of hanging.
TEST_F(AslDialogTest, ABreakEndsItAsCancelWould)
{
    ASSERT_TRUE(InstallBreakSignals());
    setResponder(std::make_shared<DialogResponder>());
    APTR req = MUI_AllocAslRequestTags(ASL_FileRequest, ASLFR_InitialDrawer, at("").c_str());
    // Both signals must act alike. The second round also shows that a request can be broken again
    // after an earlier break.
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        bool stillUp = false;
        QTimer::singleShot(0, [sig, &stillUp] {
            auto *dlg = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            // The dialog is the timer's context, so the timer is dropped when the dialog is
            // destroyed, and the reference to stillUp is not used after this round.
            QTimer::singleShot(5000, dlg, [dlg, &stillUp] {
                stillUp = true;
                dlg->close();
            });
            ::kill(::getpid(), sig);
        });
        EXPECT_FALSE(MUI_AslRequest(req, nullptr));
        EXPECT_FALSE(stillUp) << "the break did not end it";
        // The break must still be pending after the request, so that the program can see it too.
        // SetSignal returns the old state and clears the bit at the same time, so the next round
        // starts without it.
        EXPECT_EQ(SetSignal(0, SIGBREAKF_CTRL_C) & SIGBREAKF_CTRL_C, SIGBREAKF_CTRL_C);
    }
    MUI_FreeAslRequest(req);
    UninstallBreakSignals();
}

// While the dialog is up, a window of the application that paints is reported to the hook,
// so the program can let its sleeping windows redraw.
class AslRefreshTest : public muitest::WindowFixture
{
  protected:
    void TearDown() override
    {
        // The responder is taken out before the fixture closes the window and its application.
        setResponder(nullptr);
        WindowFixture::TearDown();
    }
};

TEST_F(AslRefreshTest, PaintingAnotherWindowCallsTheHook)
{
    openWindow(MUI_NewObject(MUIC_Rectangle), "Behind", 200, 100);
    setResponder(std::make_shared<DialogResponder>());
    // Lists, because the window may paint more than once before the dialog is gone; the checks
    // below look at the first call.
    struct Seen {
        std::vector<ULONG> classes;
        std::vector<Window *> windows;
        APTR requester = nullptr;
    } seen;
    Hook hook{};
    hook.h_Data = &seen;
    // A lambda without captures can serve as the hook's plain function pointer, so the record is
    // reached through h_Data.
    hook.h_Entry = [](Hook *h, APTR req, APTR msg) -> IPTR {
        auto *s = static_cast<Seen *>(h->h_Data);
        const auto *m = static_cast<IntuiMessage *>(msg);
        s->classes.push_back(m->Class);
        s->windows.push_back(m->IDCMPWindow);
        s->requester = req;
        // The first report is enough, so the dialog is closed. This waits for the event loop
        // instead of happening here, because the hook is called while a window is painting.
        if (QWidget *dlg = QApplication::activeModalWidget())
            QTimer::singleShot(0, dlg, &QWidget::close);
        return 0;
    };
    QWidget *behind = top();
    // Asks for a repaint of the window behind once the dialog's event loop runs; before that there
    // would be no dialog to report to.
    QTimer::singleShot(0, [behind] { behind->update(); });
    // Only when the hook is never called: the test then fails below instead of hanging.
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [] {
        if (QWidget *dlg = QApplication::activeModalWidget())
            dlg->close();
    });
    giveUp.start(20000);
    APTR req = MUI_AllocAslRequestTags(ASL_FileRequest, ASLFR_IntuiMsgFunc, &hook);
    EXPECT_FALSE(MUI_AslRequest(req, nullptr));
    // An ASSERT, because the lines below read the first entries.
    ASSERT_FALSE(seen.classes.empty());
    EXPECT_EQ(seen.classes[0], IDCMP_REFRESHWINDOW);
    // The message must name the window that painted, not the dialog.
    EXPECT_EQ(seen.windows[0], reinterpret_cast<Window *>(xget(win, MUIA_Window_Window)));
    EXPECT_EQ(seen.requester, req);
    MUI_FreeAslRequest(req);
}

} // namespace
