// The settings-file framework and the tool-bar file: the bytes written, what the reader takes
// and refuses, safe replacement on a failed save, and which file the start reads.
#include "core/prefsFile.h"

#include "dos/dos.h"
#include "system/system.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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

void putBE(Bytes &b, unsigned long v)
{
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(static_cast<unsigned char>(v >> s));
}

void putID(Bytes &b, const char *id)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<unsigned char>(id[i]));
}

Bytes chunk(const char *id, const Bytes &data)
{
    Bytes b;
    putID(b, id);
    putBE(b, data.size());
    b.insert(b.end(), data.begin(), data.end());
    if (data.size() % 2)
        b.push_back(0);
    return b;
}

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

Bytes header(unsigned char version)
{
    return chunk("PRHD", {version, 0, 0, 0, 0, 0});
}

// The entries as the reference build stores them.
Bytes entriesBE(const std::vector<LONG> &ids, std::size_t count = TOOLBAR_SLOTS)
{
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
        const auto v = static_cast<ULONG>(i < ids.size() ? ids[i] : TBID_END);
        for (int s = 0; s < 32; s += 8)
            b.push_back(static_cast<unsigned char>(v >> s));
    }
    return b;
}

ToolbarIDList listOf(const std::vector<LONG> &ids)
{
    ToolbarIDList l;
    clearToolbarIDs(&l);
    for (std::size_t i = 0; i < ids.size() && i < TOOLBAR_SLOTS; ++i)
        l.id[i] = ids[i];
    return l;
}

bool sameList(const ToolbarIDList &a, const ToolbarIDList &b)
{
    return std::equal(std::begin(a.id), std::end(a.id), std::begin(b.id));
}

Bytes readAll(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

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
    ASSERT_EQ(expected.size(), 434u);
    EXPECT_EQ(readAll(file), expected);

    ToolbarIDList back = listOf({20, 19});
    EXPECT_TRUE(loadToolbarPrefs(&back, file.c_str()));
    EXPECT_TRUE(sameList(back, def));
}

TEST_F(ToolbarFile, WhatTheReaderTakesAndRefuses)
{
    const ToolbarIDList before = listOf({20, 500, 19});
    const std::vector<LONG> quit = {20};
    Bytes truncated = form("PREF", {header(1), chunk("TBID", entriesBE(quit))});
    truncated.resize(truncated.size() - 100);
    struct Case {
        const char *name;
        Bytes file;
        bool result;
        bool listChanges;
    };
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

TEST_F(ToolbarFile, EachBuildReadsItsOwnByteOrderAndRefusesTheOther)
{
    const fs::path file = dir / "aros.prefs";
    const ToolbarIDList layout = listOf({20, 500, 19});
    setSystem(System::AROS);
    ASSERT_TRUE(saveToolbarPrefs(&layout, file.c_str()));
    const Bytes bytes = readAll(file);
    ASSERT_EQ(bytes.size(), 434u);
    EXPECT_EQ(Bytes(bytes.begin() + 34, bytes.begin() + 42), (Bytes{20, 0, 0, 0, 0xF4, 1, 0, 0}));
    ToolbarIDList l;
    EXPECT_TRUE(loadToolbarLayout(file.c_str(), &l));
    EXPECT_TRUE(sameList(l, layout));

    setSystem(System::MOS);
    ToolbarIDList def;
    createDefaultIDs(&def);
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
    EXPECT_FALSE(readPrefsFile(file.c_str(), 10, ids, reader)) << "too old for this reader";

    // A writer that fails leaves the file as it was.
    const Bytes before = readAll(file);
    EXPECT_FALSE(writePrefsFile(file.c_str(), 9, [](IFFHandle *) { return FALSE; }));
    EXPECT_EQ(readAll(file), before);
}

// Runs the save in a child process that may not write the drawer (tests run as root, who
// may write anything, so the child becomes nobody).
// 1 saved, 0 refused, anything else: the child could not be set up.
int saveAsNobody(const ToolbarIDList &list, const fs::path &file)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        ::_exit(saveToolbarPrefs(&list, file.c_str()) ? 1 : 0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);

    EXPECT_EQ(saveAsNobody(listOf({20}), file), 0);
    EXPECT_EQ(readAll(file), old);
    EXPECT_EQ(saveAsNobody(listOf({20}), locked / "new.prefs"), 0);
    EXPECT_FALSE(fs::exists(locked / "new.prefs"));
    EXPECT_EQ(std::distance(fs::directory_iterator(locked), fs::directory_iterator()), 1)
        << "no temporary left";

    // The same child may save where it is allowed to.
    const fs::path open = dir / "open";
    fs::create_directories(open);
    fs::permissions(open, fs::perms::all);
    EXPECT_EQ(saveAsNobody(listOf({20}), open / "tb.prefs"), 1);

    // Into a drawer that does not exist: nothing is made.
    EXPECT_FALSE(saveToolbarPrefs(&def, (dir / "nowhere" / "tb.prefs").c_str()));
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
    const Bytes swapped = form("PREF", {header(1), chunk("TBID", entriesLE({20, 500, 19}))});
    Bytes damaged = valid;
    damaged.resize(200);
    struct Case {
        const char *name;
        std::optional<Bytes> progDir, env;
        const ToolbarIDList *result;
        bool loaded;
    };
    ASSERT_TRUE(saveToolbarPrefs(&inEnv, (dir / "envlayout").c_str()));
    const Bytes envFile = readAll(dir / "envlayout");
    const Case cases[] = {
        {"no file anywhere", std::nullopt, std::nullopt, &def, false},
        {"only ENV:", std::nullopt, envFile, &inEnv, true},
        {"both: PROGDIR: wins", valid, envFile, &inProgDir, true},
        {"a damaged PROGDIR: copy is not passed over", damaged, envFile, &def, false},
        {"the other byte order", swapped, std::nullopt, &def, false},
        {"a button twice", form("PREF", {header(1), chunk("TBID", entriesBE({4, 5, 4}))}), std::nullopt, &def,
         false},
    };
    const fs::path progFile = dir / "progdir/quillaxTB.prefs", envPath = dir / "env/quillaxTB.prefs";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(progFile);
        fs::remove(envPath);
        if (c.progDir)
            writeAll(progFile, *c.progDir);
        if (c.env)
            writeAll(envPath, *c.env);
        ToolbarIDList l = listOf({42});
        EXPECT_EQ(loadToolbarLayout(nullptr, &l), c.loaded ? TRUE : FALSE);
        EXPECT_TRUE(sameList(l, *c.result));
        ToolbarButtonRecord records[TOOLBAR_RECORDS];
        EXPECT_EQ(buildToolbarRecords(l, catalogToolbarTexts, records), toolbarEntryCount(*c.result));
    }
    writeAll(envPath, envFile);
    EXPECT_STREQ(findToolbarPrefs(), toolbarPrefsProgDir);
    fs::remove(progFile);
    EXPECT_STREQ(findToolbarPrefs(), toolbarPrefsEnv);
    fs::remove(envPath);
    EXPECT_EQ(findToolbarPrefs(), nullptr);
}

} // namespace
