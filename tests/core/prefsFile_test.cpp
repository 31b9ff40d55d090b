// The settings-file framework, the settings file, the profile files and the tool-bar file: the
// bytes written, what the readers take and refuse, safe replacement on a failed save, the ranges
// of the settings, and which tool-bar file the start reads.
#include "core/prefsFile.h"

#include "dos/dos.h"
#include "system/system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

using Bytes = std::vector<unsigned char>;

// Appends the low 32 bits of v, highest byte first. A negative LONG cast to unsigned long keeps
// its two's complement bits, so -2 becomes FF FF FF FE.
void putBE(Bytes &b, unsigned long v)
{
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(static_cast<unsigned char>(v >> s));
}

// Reads exactly four characters and needs no NUL after them.
void putID(Bytes &b, const char *id)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<unsigned char>(id[i]));
}

// Builds one IFF chunk: id, size, data. The size counts the data alone, so "odd" is stored with
// size 3 but takes 8 + 3 + 1 = 12 bytes in the file.
Bytes chunk(const char *id, const Bytes &data)
{
    Bytes b;
    putID(b, id);
    putBE(b, data.size());
    b.insert(b.end(), data.begin(), data.end());
    // IFF chunks start at even offsets. Without this byte, whatever follows a chunk of odd size
    // would be read one byte off.
    if (data.size() % 2)
        b.push_back(0);
    return b;
}

// Wraps the chunks in a FORM. Its size counts the type and the chunks but not the 8 bytes of
// "FORM" and the size itself: a tool-bar file has 4 + 14 + 408 = 426 there and 434 bytes in all.
Bytes form(const char *type, const std::vector<Bytes> &chunks)
{
    Bytes body;
    putID(body, type);
    for (const Bytes &c : chunks)
        body.insert(body.end(), c.begin(), c.end());
    Bytes b;
    putID(b, "FORM");
    putBE(b, body.size());
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// The version is the first of the six header bytes, and the others are 0. With its chunk head the
// header takes 14 bytes, a number the offsets in the tests below build on.
Bytes header(unsigned char version)
{
    return chunk("PRHD", {version, 0, 0, 0, 0, 0});
}

// The entries as the reference build stores them.
Bytes entriesBE(const std::vector<LONG> &ids, std::size_t count = TOOLBAR_SLOTS)
{
    // Slots after the given ids are filled with TBID_END, as the file holds the whole table. A
    // count other than TOOLBAR_SLOTS makes a chunk of the wrong size on purpose, for the refusal
    // cases.
    Bytes b;
    for (std::size_t i = 0; i < count; ++i)
        putBE(b, static_cast<unsigned long>(i < ids.size() ? ids[i] : TBID_END));
    return b;
}

// The same as the AROS build stores them.
Bytes entriesLE(const std::vector<LONG> &ids)
{
    Bytes b;
    for (std::size_t i = 0; i < TOOLBAR_SLOTS; ++i) {
        // The shifts start with the lowest byte here: 500 is 0x1F4 and becomes F4 01 00 00.
        const auto v = static_cast<ULONG>(i < ids.size() ? ids[i] : TBID_END);
        for (int s = 0; s < 32; s += 8)
            b.push_back(static_cast<unsigned char>(v >> s));
    }
    return b;
}

// Clears the list first, so the slots after the given ids hold the end value and sameList can
// compare whole tables. Ids beyond TOOLBAR_SLOTS are dropped.
ToolbarIDList listOf(const std::vector<LONG> &ids)
{
    ToolbarIDList l;
    clearToolbarIDs(&l);
    for (std::size_t i = 0; i < ids.size() && i < TOOLBAR_SLOTS; ++i)
        l.id[i] = ids[i];
    return l;
}

// Compares each slot, including those after the end of the layout, so left-over entries there
// count as a difference.
bool sameList(const ToolbarIDList &a, const ToolbarIDList &b)
{
    return std::equal(std::begin(a.id), std::end(a.id), std::begin(b.id));
}

// A file that cannot be opened gives an empty result, not an error, so compare with known bytes
// where the difference matters.
Bytes readAll(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Replaces what the file held. The stream is a temporary and closes at the end of the statement,
// so a reader called next sees the complete file.
void writeAll(const fs::path &p, const Bytes &b)
{
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
}

class ToolbarFile : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("qx-tbfile-" + std::to_string(::getpid()));
        // A run that was broken off may have left a directory under the same process number, and
        // its files would decide which tool-bar file is found.
        fs::remove_all(dir);
        for (const char *d : {"progdir", "env", "envarc"})
            fs::create_directories(dir / d);
        setenv("QUILLAX_PROGDIR", (dir / "progdir").c_str(), 1);
        setenv("QUILLAX_ENV", (dir / "env").c_str(), 1);
        setenv("QUILLAX_ENVARC", (dir / "envarc").c_str(), 1);
        setSystem(System::MOS);
    }
    void TearDown() override
    {
        std::error_code ec;
        // Some tests take the write permission from this drawer, and its files could then not be
        // deleted. In the other tests it does not exist, which is why the error is only collected.
        fs::permissions(dir / "locked", fs::perms::owner_all, ec);
        fs::remove_all(dir, ec);
        setSystem(System::MOS);
    }
    fs::path dir;
};

TEST_F(ToolbarFile, TheDefaultLayoutIsWrittenByteForByteAndReadsBack)
{
    const fs::path file = dir / "tb.prefs";
    ToolbarIDList def;
    createDefaultIDs(&def);
    ASSERT_TRUE(saveToolbarPrefs(&def, file.c_str()));

    const Bytes expected = form(
        "PREF",
        {header(1), chunk("TBID", entriesBE({4, 5, 9, 510, 21, 22, 23, 511, 28, 512, 25, 26, 513, 34, 41}))});
    // 12 bytes of FORM, size and type, 14 of header, 8 of chunk head and 100 slots of 4 bytes.
    ASSERT_EQ(expected.size(), 434u);
    EXPECT_EQ(readAll(file), expected);

    // Starts from other buttons, so a reader that reported success without filling the list would
    // be noticed.
    ToolbarIDList back = listOf({20, 19});
    EXPECT_TRUE(loadToolbarPrefs(&back, file.c_str()));
    EXPECT_TRUE(sameList(back, def));
}

TEST_F(ToolbarFile, WhatTheReaderTakesAndRefuses)
{
    const ToolbarIDList before = listOf({20, 500, 19});
    const std::vector<LONG> quit = {20};
    Bytes truncated = form("PREF", {header(1), chunk("TBID", entriesBE(quit))});
    // 334 of 434 bytes remain. The table's data starts at 34, so the cut lies inside it.
    truncated.resize(truncated.size() - 100);
    struct Case {
        const char *name;
        Bytes file;
        bool result;
        bool listChanges;
    };
    // The two flags are separate because a file can be read with success and still leave the list
    // alone: a table of the wrong size is passed over like a foreign chunk. A header that is
    // missing, late, too short or of version 0 refuses the whole file, while a second PRHD further
    // on does no harm.
    const Case cases[] = {
        {"a later version", form("PREF", {header(7), chunk("TBID", entriesBE(quit))}), true, true},
        {"TBID of 396 bytes", form("PREF", {header(1), chunk("TBID", entriesBE(quit, 99))}), true, false},
        {"TBID of 404 bytes", form("PREF", {header(1), chunk("TBID", entriesBE(quit, 101))}), true, false},
        {"no TBID at all", form("PREF", {header(1)}), true, false},
        {"foreign chunks around it",
         form("PREF",
              {header(1), chunk("ABCD", {1, 2, 3}), chunk("TBID", entriesBE(quit)), chunk("PRHD", {9})}),
         true, true},
        {"header version 0", form("PREF", {header(0), chunk("TBID", entriesBE(quit))}), false, false},
        {"no header", form("PREF", {chunk("TBID", entriesBE(quit))}), false, false},
        {"TBID before the header", form("PREF", {chunk("TBID", entriesBE(quit)), header(1)}), false, false},
        {"a short header", form("PREF", {chunk("PRHD", {1, 0, 0, 0}), chunk("TBID", entriesBE(quit))}), false,
         false},
        {"another FORM type", form("ILBM", {header(1), chunk("TBID", entriesBE(quit))}), false, false},
        {"cut inside TBID", truncated, false, false},
        {"not IFF", {'h', 'e', 'l', 'l', 'o'}, false, false},
        {"empty", {}, false, false},
    };
    const fs::path file = dir / "case.prefs";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeAll(file, c.file);
        ToolbarIDList l = before;
        EXPECT_EQ(loadToolbarPrefs(&l, file.c_str()), c.result ? TRUE : FALSE);
        EXPECT_TRUE(sameList(l, c.listChanges ? listOf(quit) : before));
    }

    ToolbarIDList l = before;
    EXPECT_FALSE(loadToolbarPrefs(&l, (dir / "missing").c_str()));
    EXPECT_FALSE(loadToolbarPrefs(&l, nullptr));
    EXPECT_FALSE(loadToolbarPrefs(&l, dir.c_str())) << "a drawer";
    EXPECT_TRUE(sameList(l, before));
    EXPECT_FALSE(saveToolbarPrefs(&l, nullptr));
}

// Every layout the bar can make comes back as saved; a list without buttons comes back with
// the placeholder.
TEST_F(ToolbarFile, LayoutsTheBarMakesReadBack)
{
    struct Case {
        const char *name;
        std::vector<LONG> saved, read;
    };
    // 900 is the placeholder. It is added after the last entry when the saved list has no button
    // and does not hold it yet; where it is already present, its place among the separators is
    // kept.
    const Case cases[] = {
        {"a separator dropped after Remove all buttons", {900, 514}, {900, 514}},
        {"the last button removed", {510, 511, 900}, {510, 511, 900}},
        {"the placeholder among separators", {510, 900, 512}, {510, 900, 512}},
        {"no entries", {}, {900}},
        {"separators only", {510, 511}, {510, 511, 900}},
    };
    const fs::path file = dir / "tb.prefs";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ToolbarIDList saved = listOf(c.saved);
        ASSERT_TRUE(saveToolbarPrefs(&saved, file.c_str()));
        ToolbarIDList l;
        EXPECT_TRUE(loadToolbarLayout(file.c_str(), &l));
        EXPECT_TRUE(sameList(l, listOf(c.read)));
    }
}

TEST_F(ToolbarFile, EachBuildReadsItsOwnByteOrderAndRefusesTheOther)
{
    const fs::path file = dir / "aros.prefs";
    const ToolbarIDList layout = listOf({20, 500, 19});
    setSystem(System::AROS);
    ASSERT_TRUE(saveToolbarPrefs(&layout, file.c_str()));
    const Bytes bytes = readAll(file);
    ASSERT_EQ(bytes.size(), 434u);
    // The table's data starts at 12 + 14 + 8 = 34. The first entry is 20 and the second 500, each
    // with its lowest byte first, while the sizes in the chunk heads stay big-endian as IFF asks.
    EXPECT_EQ(Bytes(bytes.begin() + 34, bytes.begin() + 42), (Bytes{20, 0, 0, 0, 0xF4, 1, 0, 0}));
    ToolbarIDList l;
    EXPECT_TRUE(loadToolbarLayout(file.c_str(), &l));
    EXPECT_TRUE(sameList(l, layout));

    setSystem(System::MOS);
    ToolbarIDList def;
    createDefaultIDs(&def);
    // The chunk has the right size, so the plain reader takes it, but 20 now reads as 0x14000000.
    // Finding that out is left to validToolbarIDs, which loadToolbarLayout relies on to fall back
    // to the default.
    EXPECT_TRUE(loadToolbarPrefs(&l, file.c_str())) << "read byte for byte";
    EXPECT_FALSE(validToolbarIDs(l));
    EXPECT_FALSE(loadToolbarLayout(file.c_str(), &l));
    EXPECT_TRUE(sameList(l, def)) << "refused: the default layout";
}

TEST_F(ToolbarFile, TheFrameworkCarriesStringsAndLongsForTheOtherSettingsFiles)
{
    const fs::path file = dir / "settings.prefs";
    const LONG ID_ABCD = MAKE_ID('A', 'B', 'C', 'D'), ID_EMPT = MAKE_ID('E', 'M', 'P', 'T'),
               ID_LONG = MAKE_ID('L', 'O', 'N', 'G');
    ASSERT_TRUE(writePrefsFile(file.c_str(), 9, [&](IFFHandle *iff) {
        UBYTE v[4];
        // Big-endian here, since the fixture has chosen MOS; the expected bytes below depend on
        // it.
        putPrefsLong(-2, v);
        return stringSave(iff, ID_ABCD, "odd") && stringSave(iff, ID_EMPT, "") &&
               simpleSave(iff, ID_LONG, v, 4);
    }));
    // Strings without their NUL, padded to even length as IFF asks.
    EXPECT_EQ(readAll(file), form("PREF", {header(9), chunk("ABCD", {'o', 'd', 'd'}), chunk("EMPT", {}),
                                           chunk("LONG", {0xFF, 0xFF, 0xFF, 0xFE})}));

    std::vector<std::string> seen;
    LONG value = 0;
    const LONG ids[] = {ID_ABCD, ID_EMPT, ID_LONG};
    // Called for the chunks whose ids are in the list. It reads exactly cn_Size bytes and treats
    // anything less as a failure; for the empty chunk both numbers are 0, which counts as success.
    auto reader = [&](IFFHandle *iff, const ContextNode &cn) {
        std::vector<char> bytes(static_cast<std::size_t>(cn.cn_Size));
        if (ReadChunkBytes(iff, bytes.data(), cn.cn_Size) != cn.cn_Size)
            return FALSE;
        if (cn.cn_ID == ID_LONG)
            value = getPrefsLong(reinterpret_cast<const UBYTE *>(bytes.data()));
        else
            seen.emplace_back(bytes.begin(), bytes.end());
        return TRUE;
    };
    EXPECT_TRUE(readPrefsFile(file.c_str(), 9, ids, reader));
    EXPECT_EQ(seen, (std::vector<std::string>{"odd", ""}));
    EXPECT_EQ(value, -2);
    // The number is the lowest version the reader accepts, so a file of version 9 is refused when
    // 10 is asked for.
    EXPECT_FALSE(readPrefsFile(file.c_str(), 10, ids, reader)) << "too old for this reader";

    // A writer that fails leaves the file as it was.
    const Bytes before = readAll(file);
    // The callback fails before writing a chunk. The old bytes must survive, so the target may not
    // be emptied before the new content is complete.
    EXPECT_FALSE(writePrefsFile(file.c_str(), 9, [](IFFHandle *) { return FALSE; }));
    EXPECT_EQ(readAll(file), before);
}

// Runs a save in a child process that may not write the drawer (tests run as root, who
// may write anything, so the child becomes nobody).
// 1 saved, 0 refused, anything else: the child could not be set up.
int runAsNobody(const std::function<BOOL()> &save)
{
    const pid_t pid = ::fork();
    // The child leaves through _exit in both cases, so it never returns into the test framework
    // and does not run the parent's exit handlers or flush its buffers a second time.
    if (pid == 0) {
        // The group goes first: once the user is no longer root, the process may not change its
        // group any more.
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        ::_exit(save() ? 1 : 0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal gives -1, which neither a saved nor a refused result can match.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int saveAsNobody(const ToolbarIDList &list, const fs::path &file)
{
    return runAsNobody([&] { return saveToolbarPrefs(&list, file.c_str()); });
}

// Reading and entering stay allowed, so the child can still reach the files. What it loses is
// making, renaming and deleting entries in the drawer, which a replacing save needs.
void makeReadOnly(const fs::path &drawer)
{
    fs::permissions(drawer, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
}

TEST_F(ToolbarFile, AFailedSaveLeavesTheOldFileWhole)
{
    const fs::path locked = dir / "locked";
    fs::create_directories(locked);
    const fs::path file = locked / "quillaxTB.prefs";
    ToolbarIDList def;
    createDefaultIDs(&def);
    ASSERT_TRUE(saveToolbarPrefs(&def, file.c_str()));
    const Bytes old = readAll(file);
    // Only after the first save, which has to create the file that must later survive.
    makeReadOnly(locked);

    EXPECT_EQ(saveAsNobody(listOf({20}), file), 0);
    EXPECT_EQ(readAll(file), old);
    EXPECT_EQ(saveAsNobody(listOf({20}), locked / "new.prefs"), 0);
    EXPECT_FALSE(fs::exists(locked / "new.prefs"));
    // The one entry is the old file. A temporary left by either refused save would raise the
    // number.
    EXPECT_EQ(std::distance(fs::directory_iterator(locked), fs::directory_iterator()), 1)
        << "no temporary left";

    // The same child may save where it is allowed to.
    const fs::path open = dir / "open";
    fs::create_directories(open);
    // Open to everybody, so the child can create a file here. This shows that the refusals above
    // come from the drawer's permissions and not from the way the child is run.
    fs::permissions(open, fs::perms::all);
    EXPECT_EQ(saveAsNobody(listOf({20}), open / "tb.prefs"), 1);

    // Into a drawer that does not exist: nothing is made.
    EXPECT_FALSE(saveToolbarPrefs(&def, (dir / "nowhere" / "tb.prefs").c_str()));
    // The failed save must not create the missing drawer either.
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

TEST_F(ToolbarFile, TheStartReadsProgDirBeforeEnvAndFallsBackToTheDefault)
{
    const ToolbarIDList def = [] {
        ToolbarIDList l;
        createDefaultIDs(&l);
        return l;
    }();
    const ToolbarIDList inProgDir = listOf({20, 500, 19}), inEnv = listOf({18});
    const Bytes valid = form("PREF", {header(1), chunk("TBID", entriesBE({20, 500, 19}))});
    // The same layout as the valid file and the same size; only the bytes within each entry are
    // reversed, so the content has to reveal it.
    const Bytes swapped = form("PREF", {header(1), chunk("TBID", entriesLE({20, 500, 19}))});
    Bytes damaged = valid;
    // 200 bytes end inside the table, which runs from 34 to 434.
    damaged.resize(200);
    // No value for progDir or env means that the file does not exist, which is different from a
    // file that is empty or damaged.
    struct Case {
        const char *name;
        std::optional<Bytes> progDir, env;
        const ToolbarIDList *result;
        bool loaded;
    };
    ASSERT_TRUE(saveToolbarPrefs(&inEnv, (dir / "envlayout").c_str()));
    // Made by the real writer under another name and then used as bytes, so a case can put it in
    // place or leave it out.
    const Bytes envFile = readAll(dir / "envlayout");
    // The first file found decides. When the copy in the program drawer is damaged or holds no
    // layout, the result is the default layout, even if the one in ENV: would be good.
    const Case cases[] = {
        {"no file anywhere", std::nullopt, std::nullopt, &def, false},
        {"only ENV:", std::nullopt, envFile, &inEnv, true},
        {"both: PROGDIR: wins", valid, envFile, &inProgDir, true},
        {"a damaged PROGDIR: copy is not passed over", damaged, envFile, &def, false},
        {"the other byte order", swapped, std::nullopt, &def, false},
        {"a button twice", form("PREF", {header(1), chunk("TBID", entriesBE({4, 5, 4}))}), std::nullopt, &def,
         false},
        // A file that reads to its end but holds no layout is no layout.
        {"no TBID chunk", form("PREF", {header(1)}), envFile, &def, false},
        {"a TBID chunk of 396 bytes", form("PREF", {header(1), chunk("TBID", Bytes(396, 0))}), std::nullopt,
         &def, false},
    };
    const fs::path progFile = dir / "progdir/quillaxTB.prefs", envPath = dir / "env/quillaxTB.prefs";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both files go first, as a case without one must not meet the file of the case before it.
        fs::remove(progFile);
        fs::remove(envPath);
        if (c.progDir)
            writeAll(progFile, *c.progDir);
        if (c.env)
            writeAll(envPath, *c.env);
        // Starts with an entry that no expected result has, so a list left unfilled on failure
        // would show up.
        ToolbarIDList l = listOf({42});
        EXPECT_EQ(loadToolbarLayout(nullptr, &l), c.loaded ? TRUE : FALSE);
        EXPECT_TRUE(sameList(l, *c.result));
        // Whichever layout was chosen, the bar must be able to build its records from it, with as
        // many as the layout has entries.
        ToolbarButtonRecord records[TOOLBAR_RECORDS];
        EXPECT_EQ(buildToolbarRecords(l, catalogToolbarTexts, records), toolbarEntryCount(*c.result));
    }
    // The last case left its file in the program drawer, so both places are filled now. That file
    // holds no usable layout and is still reported: findToolbarPrefs goes by presence, not by
    // content.
    writeAll(envPath, envFile);
    EXPECT_STREQ(findToolbarPrefs(), toolbarPrefsProgDir);
    fs::remove(progFile);
    EXPECT_STREQ(findToolbarPrefs(), toolbarPrefsEnv);
    fs::remove(envPath);
    EXPECT_EQ(findToolbarPrefs(), nullptr);
}

// ---- the settings file and the profiles ----

class SettingsFile : public ToolbarFile
{
};

// For chunk data as the big-endian builds write it; negative values keep their 32-bit pattern.
Bytes longBE(LONG v)
{
    Bytes b;
    putBE(b, static_cast<unsigned long>(v));
    return b;
}

// The text's bytes without a NUL, as the files store them.
Bytes textBytes(const std::string &s)
{
    return Bytes(s.begin(), s.end());
}

// The settings file of the reset values as the reference build writes it, chunk by chunk.
std::vector<Bytes> resetChunks()
{
    // The order is the order in the file. The drawer's text stands between the two groups and the
    // profile path after them, which makes 13 + 12 numbers and 2 texts, 27 chunks.
    const std::pair<const char *, LONG> longs1[] = {
        {"IBO2", 5}, {"CPOS", 2},  {"EOLT", 0}, {"EOLP", 2}, {"ENCD", 0}, {"ECDT", 2}, {"SSID", 4},
        {"SPOS", 3}, {"LSIZ", 20}, {"LPOS", 2}, {"BAKS", 0}, {"BKTM", 1}, {"BKDD", 1}};
    const std::pair<const char *, LONG> longs2[] = {{"BKDL", 0}, {"SIST", 1}, {"DRPG", 0},  {"CMEN", 1},
                                                    {"ASAV", 0}, {"ASAT", 1}, {"RLEN", 20}, {"TXTM", 0},
                                                    {"CQIT", 1}, {"TPAT", 0}, {"AWRP", 0},  {"4WRC", 79}};
    std::vector<Bytes> chunks = {header(9)};
    for (const auto &[id, v] : longs1)
        chunks.push_back(chunk(id, longBE(v)));
    chunks.push_back(chunk("BKDR", textBytes("PROGDIR:backups")));
    for (const auto &[id, v] : longs2)
        chunks.push_back(chunk(id, longBE(v)));
    chunks.push_back(chunk("PPRF", textBytes("PROGDIR:profiles/default.profile")));
    return chunks;
}

SettingsRecord resetRecord()
{
    // Deliberately not initialised. fillResetSettings has to write the whole record, since
    // sameSettings compares raw memory.
    SettingsRecord r;
    fillResetSettings(&r);
    return r;
}

// Compares each byte, also those after the NUL of a text. Two records with equal texts but
// different remains behind them count as different, so the texts compared here need cleared
// buffers.
bool sameSettings(const SettingsRecord &a, const SettingsRecord &b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Unlike the settings, the snippets are compared only up to their NUL, so remains behind it do not
// matter. Each snippet must therefore have one.
bool sameProfile(const ProfileRecord &a, const ProfileRecord &b)
{
    for (int k = 0; k < SMARTCUT_KEYS; ++k)
        if (std::strcmp(a.snippet[k], b.snippet[k]) != 0)
            return false;
    return true;
}

// Clears the whole buffer first, which the byte-wise comparison of settings needs. At most 2047
// bytes are copied, so the last byte stays NUL and a longer text is cut.
void setText(char (&field)[PREFS_TEXT_SIZE], const std::string &s)
{
    std::memset(field, 0, PREFS_TEXT_SIZE);
    std::memcpy(field, s.data(), std::min(s.size(), std::size_t(PREFS_TEXT_SIZE - 1)));
}

// Every field away from both the new and the reset values, each one different.
SettingsRecord unusualRecord()
{
    SettingsRecord r{};
    // Counted up before use, so the first field, infoBarPos, gets 0x01020301. Its bytes read
    // differently backwards, which makes a wrong byte order visible, and a value in the wrong
    // field is noticed because no two are equal.
    LONG v = 0x01020300;
    for (LONG *f :
         {&r.infoBarPos,    &r.lineColPos,     &r.eolInfo,     &r.eolInfoPos,      &r.encodInfo,
          &r.encodInfoPos,  &r.scrollDivision, &r.scrollPos,   &r.recentsWidth,    &r.noBarImages,
          &r.listSize,      &r.listPos,        &r.backups,     &r.backupMinutes,   &r.backupDirDefault,
          &r.deleteBackups, &r.singleInstance, &r.confirmQuit, &r.fullPathTitle,   &r.dropMode,
          &r.autoWrap,      &r.wrapColumn,     &r.autoSave,    &r.autoSaveMinutes, &r.amiDock,
          &r.contextMenus,  &r.turboPrint})
        *f = ++v;
    // One negative value, to check that the sign survives the way through the file.
    r.scrollPos = -7;
    // The longest text a buffer holds beside its NUL. Being odd in length, it also needs a pad
    // byte in the file.
    setText(r.backupDir, std::string(2047, 'b'));
    setText(r.profilePath, "Work:odd name/ü.profile");
    return r;
}

TEST_F(SettingsFile, TheThreeFilesAreWrittenByteForByteAndReadBack)
{
    ProfileRecord emptyProfile{};
    ToolbarIDList defLayout;
    createDefaultIDs(&defLayout);
    // Twelve empty snippets still make twelve chunks of 8 bytes each, so the file has 12 + 14 + 96
    // = 122 bytes.
    std::vector<Bytes> profileChunks = {header(1)};
    for (const char *id :
         {"SCF1", "SCF2", "SCF3", "SCF4", "SCF5", "SCF6", "SCF7", "SCF8", "SCF9", "SCFA", "SCFB", "SCFC"})
        profileChunks.push_back(chunk(id, {}));

    struct Case {
        const char *name;
        std::function<BOOL(const char *)> save;
        Bytes expected;
        std::size_t size;
        std::function<bool(const char *)> readsBack; // loads into a record of other values
    };
    const Case cases[] = {
        {"settings with the reset values",
         [](const char *f) {
             const SettingsRecord r = resetRecord();
             return savePrefs(&r, f);
         },
         form("PREF", resetChunks()), 390,
         [](const char *f) {
             // The target starts with values that differ from the file's, so each field that comes
             // back right must have been read.
             SettingsRecord r = unusualRecord(), expected = resetRecord();
             // Not in this build's file: kept.
             expected.amiDock = r.amiDock;
             expected.turboPrint = r.turboPrint;
             return loadPrefs(&r, f) && sameSettings(r, expected);
         }},
        {"the empty profile", [&](const char *f) { return saveProfiles(&emptyProfile, f); },
         form("PREF", profileChunks), 122,
         [&](const char *f) {
             // Each snippet begins as "?", so an empty chunk has to clear the old text and may not
             // be passed over.
             ProfileRecord p;
             for (auto &s : p.snippet)
                 setText(s, "?");
             return loadProfiles(&p, f) && sameProfile(p, emptyProfile);
         }},
        {"the default tool bar", [&](const char *f) { return saveToolbarPrefs(&defLayout, f); },
         form("PREF", {header(1), chunk("TBID", entriesBE({4, 5, 9, 510, 21, 22, 23, 511, 28, 512, 25, 26,
                                                           513, 34, 41}))}),
         434,
         [&](const char *f) {
             ToolbarIDList l = listOf({20});
             return loadToolbarPrefs(&l, f) && sameList(l, defLayout);
         }},
    };
    const fs::path file = dir / "out.prefs";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The three cases share one file name, and a save that did nothing must not be covered by
        // the file of the case before.
        fs::remove(file);
        ASSERT_TRUE(c.save(file.c_str()));
        const Bytes bytes = readAll(file);
        EXPECT_EQ(bytes.size(), c.size);
        EXPECT_EQ(bytes, c.expected);
        EXPECT_TRUE(c.readsBack(file.c_str()));
    }
    // The settings file's start spelled out: FORM, its size, PREF, PRHD of 6 bytes, version 9.
    const Bytes start = {'F', 'O', 'R', 'M', 0,   0, 1, 126, 'P', 'R', 'E',
                         'F', 'P', 'R', 'H', 'D', 0, 0, 0,   6,   9};
    // The settings file has 390 bytes, so its FORM size is 382, which is 1 * 256 + 126.
    const Bytes &settings = cases[0].expected;
    EXPECT_TRUE(std::equal(start.begin(), start.end(), settings.begin()));
}

TEST_F(SettingsFile, EachBuildWritesItsChunksAndReadsBackItsOwnFile)
{
    const SettingsRecord saved = unusualRecord();
    const fs::path file = dir / "quillax.prefs";
    struct Case {
        System system;
        std::size_t chunks, size;
        bool bigEndian;
    };
    // The 2,047-byte drawer takes 2,056 bytes with its pad byte, the 24-byte path 32.
    for (const Case &c : {Case{System::MOS, 27, 26 + 25 * 12 + 2056 + 32, true},
                          Case{System::AROS, 27, 26 + 25 * 12 + 2056 + 32, false},
                          Case{System::OS4, 29, 26 + 27 * 12 + 2056 + 32, true}}) {
        SCOPED_TRACE(static_cast<int>(c.system));
        setSystem(c.system);
        // 25 numbers and 2 texts; the AmigaOS 4 build has two more numbers, which add 2 * 12 = 24
        // bytes to the file.
        EXPECT_EQ(settingsChunkOrder().size(), c.chunks);
        ASSERT_TRUE(savePrefs(&saved, file.c_str()));
        const Bytes bytes = readAll(file);
        ASSERT_EQ(bytes.size(), c.size);
        // The first chunk after the header: IBO2 and its value 0x01020301.
        const Bytes ibo2 = c.bigEndian ? Bytes{'I', 'B', 'O', '2', 0, 0, 0, 4, 1, 2, 3, 1}
                                       : Bytes{'I', 'B', 'O', '2', 0, 0, 0, 4, 1, 3, 2, 1};
        // The first chunk starts after 12 bytes of FORM and 14 of header. Only the value changes
        // its byte order with the build; the chunk's size stays 0 0 0 4 in both.
        EXPECT_EQ(Bytes(bytes.begin() + 26, bytes.begin() + 38), ibo2);

        SettingsRecord back = resetRecord();
        ASSERT_TRUE(loadPrefs(&back, file.c_str()));
        SettingsRecord expected = saved;
        // These builds do not write the two fields, so loading keeps what the record held before,
        // here the reset values and not the saved ones.
        if (c.system != System::OS4) {
            expected.amiDock = back.amiDock;
            expected.turboPrint = back.turboPrint;
            EXPECT_EQ(back.amiDock, FALSE);
            EXPECT_EQ(back.turboPrint, TURBOPRINT_ON) << "not in this build's file";
        }
        EXPECT_TRUE(sameSettings(back, expected));
    }

    // The AmigaOS 4 build puts its two chunks after ASAT and after AWRP; the MorphOS build reads
    // that file and passes them over.
    setSystem(System::OS4);
    ASSERT_TRUE(savePrefs(&saved, file.c_str()));
    const Bytes os4 = readAll(file);
    // Gives the offset of the first place where the four letters stand, or the file's size if they
    // are missing. This works as long as no text or value before the chunk contains the same
    // letters.
    auto at = [&](const char *id) { return std::search(os4.begin(), os4.end(), id, id + 4) - os4.begin(); };
    // A chunk with one number takes 8 + 4 = 12 bytes, so a distance of 12 means that the two are
    // direct neighbours.
    EXPECT_EQ(at("ADOK"), at("ASAT") + 12);
    EXPECT_EQ(at("RLEN"), at("ADOK") + 12);
    EXPECT_EQ(at("TPEB"), at("AWRP") + 12);
    EXPECT_EQ(at("4WRC"), at("TPEB") + 12);
    setSystem(System::MOS);
    SettingsRecord mos = resetRecord();
    EXPECT_TRUE(loadPrefs(&mos, file.c_str()));
    EXPECT_EQ(mos.amiDock, FALSE);
    EXPECT_EQ(mos.turboPrint, TURBOPRINT_ON);
    // This chunk lies behind both strangers, so its value shows that the reader went on correctly
    // after skipping them.
    EXPECT_EQ(mos.wrapColumn, saved.wrapColumn);
}

TEST_F(SettingsFile, ATextWithoutItsNulIsWrittenAsMuchAsAReaderTakesBack)
{
    SettingsRecord r = resetRecord();
    // Fills the last byte too, so the text has no NUL. The writer has to stop at 2047 bytes by
    // itself, because a chunk of 2048 would be passed over when read back.
    std::memset(r.backupDir, 'd', PREFS_TEXT_SIZE);
    ProfileRecord p{};
    std::memset(p.snippet[11], 's', PREFS_TEXT_SIZE);
    const fs::path settings = dir / "s.prefs", profile = dir / "p.profile";
    ASSERT_TRUE(savePrefs(&r, settings.c_str()));
    ASSERT_TRUE(saveProfiles(&p, profile.c_str()));

    SettingsRecord back = resetRecord();
    ASSERT_TRUE(loadPrefs(&back, settings.c_str()));
    EXPECT_EQ(std::string(back.backupDir), std::string(2047, 'd'));
    ProfileRecord pback{};
    ASSERT_TRUE(loadProfiles(&pback, profile.c_str()));
    EXPECT_EQ(std::string(pback.snippet[11]), std::string(2047, 's'));
}

TEST_F(SettingsFile, WhatTheSettingsReaderTakesAndRefuses)
{
    const SettingsRecord before = unusualRecord();
    const std::vector<Bytes> all = resetChunks();
    // Takes the list by value, since it puts the header in front of it.
    auto withChunks = [&](unsigned char version, std::vector<Bytes> extra) {
        extra.insert(extra.begin(), header(version));
        return form("PREF", extra);
    };
    Bytes cut = form("PREF", all);
    // The last chunk is a path of 32 bytes, of which 12 remain. The chunks before it are complete,
    // yet the case expects no change at all, so the values read may not reach the caller's record
    // before the whole file is accepted.
    cut.resize(cut.size() - 20); // inside PPRF: the FORM claims more than the file holds
    // Files cut short where a chunk ends, their FORM claiming more: the last one a text of odd
    // length, without its pad byte.
    const Bytes three = withChunks(9, {chunk("IBO2", longBE(4)), chunk("BKDR", textBytes("abc")),
                                       chunk("CPOS", longBE(3)), chunk("SPOS", longBE(2))});
    auto firstBytes = [](const Bytes &b, std::size_t n) { return Bytes(b.begin(), b.begin() + n); };
    // In numbers 38, 49 and 62. The text "abc" ends at 49, its pad byte is number 50, and the next
    // chunk of 12 bytes reaches 62.
    const std::size_t afterIBO2 = 12 + 14 + 12, afterBKDR = afterIBO2 + 8 + 3, afterCPOS = afterBKDR + 1 + 12;
    // The fields a case changes, from `before`.
    using Change = std::function<void(SettingsRecord &)>;
    const Change nothing = [](SettingsRecord &) {};
    struct Case {
        const char *name;
        Bytes file;
        bool result;
        Change change;
    };
    // The expected results follow a few rules. Versions from 9 on are taken, and the order of the
    // chunks is free. A number that is not 4 bytes long, a text over 2047 bytes and an unknown id
    // are skipped while the rest still counts. A file may end early where a chunk's data ends,
    // even without its pad byte, but a cut within a chunk's head or data refuses it entirely.
    const Case cases[] = {
        {"version 8", withChunks(8, {chunk("IBO2", longBE(4))}), false, nothing},
        {"version 10", withChunks(10, {chunk("IBO2", longBE(4))}), true,
         [](SettingsRecord &r) { r.infoBarPos = 4; }},
        {"first chunk not PRHD", form("PREF", {chunk("IBO2", longBE(4)), header(9)}), false, nothing},
        {"ends after a complete chunk", withChunks(9, {chunk("SPOS", longBE(2)), chunk("CPOS", longBE(3))}),
         true,
         [](SettingsRecord &r) {
             r.scrollPos = 2;
             r.lineColPos = 3;
         }},
        {"only the header", withChunks(9, {}), true, nothing},
        {"BKDR of 2,048 bytes", withChunks(9, {chunk("BKDR", Bytes(2048, 'x')), chunk("BKTM", longBE(9))}),
         true, [](SettingsRecord &r) { r.backupMinutes = 9; }},
        {"BKDR of 2,047 bytes", withChunks(9, {chunk("BKDR", Bytes(2047, 'x'))}), true,
         [](SettingsRecord &r) { setText(r.backupDir, std::string(2047, 'x')); }},
        {"empty PPRF", withChunks(9, {chunk("PPRF", {})}), true,
         [](SettingsRecord &r) { setText(r.profilePath, ""); }},
        {"LONG chunks of 2 and 8 bytes", withChunks(9, {chunk("LSIZ", {0, 50}), chunk("RLEN", Bytes(8, 1))}),
         true, nothing},
        {"foreign ids and this build's strangers",
         withChunks(9, {chunk("ABCD", longBE(1)), chunk("ADOK", longBE(1)), chunk("TPEB", longBE(0)),
                        chunk("PRHD", {1, 0, 0, 0, 0, 0}), chunk("DRPG", longBE(2))}),
         true, [](SettingsRecord &r) { r.dropMode = 2; }},
        {"cut inside the last chunk", cut, false, nothing},
        {"cut after a complete chunk", firstBytes(three, afterCPOS), true,
         [](SettingsRecord &r) {
             r.infoBarPos = 4;
             setText(r.backupDir, "abc");
             r.lineColPos = 3;
         }},
        {"cut after a text of odd length, before its pad byte", firstBytes(three, afterBKDR), true,
         [](SettingsRecord &r) {
             r.infoBarPos = 4;
             setText(r.backupDir, "abc");
         }},
        {"cut after the header", firstBytes(three, 12 + 14), true, nothing},
        {"cut inside a chunk header", firstBytes(three, afterCPOS + 5), false, nothing},
        {"cut inside a text", firstBytes(three, afterBKDR - 1), false, nothing},
        {"cut a byte short of a chunk of even size", firstBytes(three, afterCPOS - 1), false, nothing},
        {"another FORM type", form("PRFS", all), false, nothing},
        {"not IFF", textBytes("IBO2 5\n"), false, nothing},
    };
    const fs::path file = dir / "case.prefs";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeAll(file, c.file);
        SettingsRecord r = before;
        EXPECT_EQ(loadPrefs(&r, file.c_str()), c.result ? TRUE : FALSE);
        // For a refused file the change is nothing, so the record must equal the old one byte for
        // byte.
        SettingsRecord expected = before;
        c.change(expected);
        EXPECT_TRUE(sameSettings(r, expected));
    }

    SettingsRecord r = before;
    EXPECT_FALSE(loadPrefs(&r, nullptr));
    EXPECT_FALSE(loadPrefs(&r, (dir / "missing").c_str()));
    EXPECT_FALSE(loadPrefs(&r, dir.c_str())) << "a drawer";
    EXPECT_TRUE(sameSettings(r, before));
    EXPECT_FALSE(savePrefs(&r, nullptr));
}

TEST_F(SettingsFile, ProfilesKeepTheirTwelveSnippetsAndTheReaderSkipsWhatItCannotHold)
{
    ProfileRecord saved{};
    for (int k = 0; k < SMARTCUT_KEYS; ++k)
        setText(saved.snippet[k], "<F" + std::to_string(k + 1) + ">");
    // One snippet of the greatest length among short ones, so a chunk size miscounted there would
    // spoil the keys after it.
    setText(saved.snippet[6], std::string(2047, 'x'));
    const fs::path file = dir / "default.profile";
    ASSERT_TRUE(saveProfiles(&saved, file.c_str()));
    // F10 to F12 are SCFA to SCFC.
    const Bytes bytes = readAll(file), f10 = chunk("SCFA", textBytes("<F10>"));
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), f10.begin(), f10.end()), bytes.end());
    ProfileRecord back{};
    ASSERT_TRUE(loadProfiles(&back, file.c_str()));
    EXPECT_TRUE(sameProfile(back, saved));

    ProfileRecord before{};
    // A different old text for each key, so a snippet kept under the wrong key is noticed.
    for (int k = 0; k < SMARTCUT_KEYS; ++k)
        setText(before.snippet[k], "old" + std::to_string(k));
    // Builds a profile with "new" for each key except the skipped one, which gets the other bytes
    // instead or is left out when they are empty. A skip of -1 matches no key and gives a complete
    // profile.
    auto allBut = [](int skip, const Bytes &instead) {
        std::vector<Bytes> chunks = {header(1)};
        const char *ids[] = {"SCF1", "SCF2", "SCF3", "SCF4", "SCF5", "SCF6",
                             "SCF7", "SCF8", "SCF9", "SCFA", "SCFB", "SCFC"};
        for (int k = 0; k < SMARTCUT_KEYS; ++k)
            if (k != skip)
                chunks.push_back(chunk(ids[k], textBytes("new")));
            else if (!instead.empty())
                chunks.push_back(chunk(ids[k], instead));
        return form("PREF", chunks);
    };
    Bytes cut = allBut(-1, {});
    // The last chunk takes 8 + 3 + 1 = 12 bytes, so 6 of them remain. The eleven snippets before
    // it are whole, but the case still expects the old text for each key.
    cut.resize(cut.size() - 6); // inside SCFC
    struct Case {
        const char *name;
        Bytes file;
        bool result;
        std::vector<int> kept; // the keys that keep their old text; the others read "new"
    };
    const Case cases[] = {
        {"no SCF5", allBut(4, {}), true, {4}},
        {"an SCF5 of 2,048 bytes", allBut(4, Bytes(2048, 'x')), true, {4}},
        {"a later version",
         form("PREF", {header(3), chunk("SCF1", textBytes("new"))}),
         true,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"version 0",
         form("PREF", {header(0), chunk("SCF1", textBytes("new"))}),
         false,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"a foreign chunk and SCFD",
         form("PREF", {header(1), chunk("SCFD", textBytes("new")), chunk("SCF0", textBytes("new")),
                       chunk("SCFC", textBytes("new"))}),
         true,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"cut inside SCFC", cut, false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeAll(file, c.file);
        ProfileRecord p = before;
        EXPECT_EQ(loadProfiles(&p, file.c_str()), c.result ? TRUE : FALSE);
        for (int k = 0; k < SMARTCUT_KEYS; ++k) {
            // The list holds key indexes from 0, while the message counts from F1: index 4 is
            // SCF5.
            const bool kept = std::find(c.kept.begin(), c.kept.end(), k) != c.kept.end();
            EXPECT_STREQ(p.snippet[k], kept ? before.snippet[k] : "new") << "F" << k + 1;
        }
    }
    ProfileRecord p = before;
    EXPECT_FALSE(loadProfiles(&p, nullptr));
    EXPECT_FALSE(saveProfiles(&p, nullptr));
    EXPECT_EQ(profileChunkID(9), MAKE_ID('S', 'C', 'F', 'A'));
}

TEST_F(SettingsFile, AFailedSaveLeavesEveryFileWhole)
{
    const fs::path locked = dir / "locked";
    fs::create_directories(locked);
    const fs::path settings = locked / "quillax.prefs", profile = locked / "default.profile";
    const SettingsRecord reset = resetRecord();
    ProfileRecord snippets{};
    setText(snippets.snippet[0], "<BR>");
    ASSERT_TRUE(savePrefs(&reset, settings.c_str()));
    ASSERT_TRUE(saveProfiles(&snippets, profile.c_str()));
    const Bytes oldSettings = readAll(settings), oldProfile = readAll(profile);
    // After the two saves, which need to write here, and before the child tries to replace their
    // files.
    makeReadOnly(locked);

    const SettingsRecord other = unusualRecord();
    ProfileRecord empty{};
    ToolbarIDList quit = listOf({20});
    EXPECT_EQ(runAsNobody([&] { return savePrefs(&other, settings.c_str()); }), 0);
    EXPECT_EQ(runAsNobody([&] { return saveProfiles(&empty, profile.c_str()); }), 0);
    EXPECT_EQ(runAsNobody([&] { return saveProfiles(&empty, (locked / "new.profile").c_str()); }), 0);
    EXPECT_EQ(runAsNobody([&] { return saveToolbarPrefs(&quit, (locked / "quillaxTB.prefs").c_str()); }), 0);
    EXPECT_EQ(readAll(settings), oldSettings);
    EXPECT_EQ(readAll(profile), oldProfile);
    // Two entries are the two old files. The new profile, the tool-bar file and any temporary
    // would each raise the number.
    EXPECT_EQ(std::distance(fs::directory_iterator(locked), fs::directory_iterator()), 2)
        << "nothing new, no temporary left";
}

TEST(SettingsValues, ResetAndNewValuesDifferOnlyWhereTheyShould)
{
    // Neither record is initialised here, so the comparison at the end also demands that both
    // functions fill the texts' buffers to their last byte in the same way.
    SettingsRecord fresh, reset;
    fillNewSettings(&fresh);
    fillResetSettings(&reset);
    EXPECT_EQ(fresh.wrapColumn, 0);
    EXPECT_STREQ(fresh.backupDir, "");
    EXPECT_STREQ(reset.backupDir, "PROGDIR:backups");
    // Sets the six fields in which a new record differs from a reset one. A seventh difference, or
    // one fewer, makes the final comparison fail.
    SettingsRecord r = fresh;
    r.confirmQuit = TRUE;
    r.contextMenus = TRUE;
    r.wrapColumn = 79;
    r.turboPrint = 3;
    setText(r.backupDir, "PROGDIR:backups");
    setText(r.profilePath, "PROGDIR:profiles/default.profile");
    EXPECT_TRUE(sameSettings(r, reset));
}

TEST(SettingsValues, ClampBringsEveryFieldIntoItsRange)
{
    // The reset values are all in range already.
    SettingsRecord r = resetRecord();
    clampSettings(&r);
    EXPECT_TRUE(sameSettings(r, resetRecord()));

    struct Case {
        const char *name;
        // A pointer to the member lets one table drive the check for many fields.
        LONG SettingsRecord::*field;
        LONG in, out;
    };
    // Three kinds of range. A choice that does not exist goes back to the reset value, so an info
    // bar position of 3 becomes 5. A number outside its limits goes to the nearer one, so a
    // recents width of 9 becomes 10 and 31 becomes 30. A flag becomes 1 for whatever is not 0.
    // TurboPrint is a choice of 0, 1 and 3, so 2 becomes 3 and not 1.
    const Case cases[] = {
        {"info bar below", &SettingsRecord::infoBarPos, 4, 4},
        {"info bar nowhere", &SettingsRecord::infoBarPos, 3, 5},
        {"line/col right", &SettingsRecord::lineColPos, 3, 3},
        {"line/col nowhere", &SettingsRecord::lineColPos, 0, 2},
        {"EOL position", &SettingsRecord::eolInfoPos, -1, 2},
        {"encoding position", &SettingsRecord::encodInfoPos, 1000, 2},
        {"same side", &SettingsRecord::scrollDivision, 5, 5},
        {"division unknown", &SettingsRecord::scrollDivision, 2, 4},
        {"scroll side left", &SettingsRecord::scrollPos, 2, 2},
        {"scroll side unknown", &SettingsRecord::scrollPos, 4, 3},
        {"list right", &SettingsRecord::listPos, 3, 3},
        {"list unknown", &SettingsRecord::listPos, 5, 2},
        {"drop inserts names", &SettingsRecord::dropMode, 2, 2},
        {"drop mode unknown", &SettingsRecord::dropMode, 3, 0},
        {"drop mode negative", &SettingsRecord::dropMode, -1, 0},
        {"recents width low", &SettingsRecord::recentsWidth, 9, 10},
        {"recents width high", &SettingsRecord::recentsWidth, 31, 30},
        {"recents width ok", &SettingsRecord::recentsWidth, 30, 30},
        {"list size low", &SettingsRecord::listSize, 10, 11},
        {"list size high", &SettingsRecord::listSize, 99, 98},
        {"list size huge", &SettingsRecord::listSize, 0x7FFFFFFF, 98},
        {"backup minutes 0", &SettingsRecord::backupMinutes, 0, 1},
        {"backup minutes 61", &SettingsRecord::backupMinutes, 61, 60},
        {"autosave minutes negative", &SettingsRecord::autoSaveMinutes, -2147483647 - 1, 1},
        {"autosave minutes 60", &SettingsRecord::autoSaveMinutes, 60, 60},
        {"wrap column 0", &SettingsRecord::wrapColumn, 0, 1},
        {"wrap column 1000", &SettingsRecord::wrapColumn, 1000, 999},
        {"wrap column 999", &SettingsRecord::wrapColumn, 999, 999},
        {"a flag of 7", &SettingsRecord::autoWrap, 7, 1},
        {"a negative flag", &SettingsRecord::backupDirDefault, -1, 1},
        {"a flag off", &SettingsRecord::singleInstance, 0, 0},
        {"dock flag", &SettingsRecord::amiDock, 2, 1},
        {"TurboPrint checked", &SettingsRecord::turboPrint, 1, 1},
        {"TurboPrint reset", &SettingsRecord::turboPrint, 3, 3},
        {"TurboPrint unknown", &SettingsRecord::turboPrint, 2, 3},
        {"TurboPrint off", &SettingsRecord::turboPrint, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SettingsRecord s = resetRecord();
        s.*(c.field) = c.in;
        clampSettings(&s);
        // The other fields are expected at their reset values, so clamping one field must leave
        // the rest alone.
        SettingsRecord expected = resetRecord();
        expected.*(c.field) = c.out;
        EXPECT_TRUE(sameSettings(s, expected)) << s.*(c.field);
    }

    // Texts without a NUL end inside their buffers.
    SettingsRecord s = resetRecord();
    // Both buffers are filled to the last byte. Reading them as strings below depends on
    // clampSettings putting a NUL there, which leaves 2047 characters.
    std::memset(s.backupDir, 'd', PREFS_TEXT_SIZE);
    std::memset(s.profilePath, 'p', PREFS_TEXT_SIZE);
    clampSettings(&s);
    EXPECT_EQ(std::string(s.backupDir), std::string(2047, 'd'));
    EXPECT_EQ(std::string(s.profilePath), std::string(2047, 'p'));
}

} // namespace
