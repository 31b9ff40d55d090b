// The names of the timed backups: built from any locale's date and time, they stay one file in
// the backup drawer, and only names of that form count as backups.
#include "dos/dos.h"
#include "workspace/backupNames.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace
{

TEST(BackupNames, EveryCharacterThatWouldMakeAPathBecomesADash)
{
    struct Case {
        std::string date, time;
        LONG counter;
        std::string name;
    };
    const Case cases[] = {
        {"12/18/2026", "02:05:09 PM", 0, "12-18-2026_02-05-09 PM_0.BAK"},
        {"18.12.2026", "14:05:09", 12, "18.12.2026_14-05-09_12.BAK"},
        {"2026\xE5\xB9\xB4"
         "12\xE6\x9C\x88"
         "18\xE6\x97\xA5",
         "14:05", 3,
         "2026\xE5\xB9\xB4"
         "12\xE6\x9C\x88"
         "18\xE6\x97\xA5_14-05_3.BAK"},
        {"18_12\\26", "14\t05", 1, "18-12-26_14-05_1.BAK"},
        {"", "", 7, "0_0_7.BAK"},
    };
    for (const Case &c : cases) {
        const std::string name = backupFileName(c.date, c.time, c.counter);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(name.find_first_of("/:"), std::string::npos) << name;
        EXPECT_TRUE(isBackupFileName(name)) << name;
    }
}

TEST(BackupNames, OnlyNamesOfOurOwnFormAreBackups)
{
    struct Case {
        const char *name;
        bool ours;
    };
    const Case cases[] = {
        {"18.12.2026_14-05-09_0.BAK", true},
        {"12-18-2026_02-05-09 PM_41.BAK", true},
        {"18.12.2026_14-05-09_0.bak", false}, // case matters
        {".BAK", false},
        {"notes.BAK", false},
        {"my_notes_1.BAK", false}, // no digit in the date or the time
        {"2026_draft_3.BAK", false},
        {"18.12.2026_14-05-09_.BAK", false},
        {"18.12.2026_14-05-09_01.BAK", false},
        {"18.12.2026_14-05-09_x1.BAK", false},
        {"18.12_2026_14-05-09_1.BAK", false}, // three parts before the counter
        {"18.12.2026_14-05-09_1.BAK.txt", false},
        {"_14-05-09_1.BAK", false},
        {"0_0_7.BAK", true}, // a date and time the writer could not have
        {"18 Dec, 2026_02-05-09 PM CET_4.BAK", true},
        {" 8.12.2026_ 2-05-09 PM_4.BAK", true},
        {"Fri, 2026.eko Decren 18a_kl. 14.05 +0100_2.BAK", true},
        {"1 1_2 2_0.BAK", false}, // two bare numbers are neither a date nor a time
        {"1;rm -rf x_2_3.BAK", false},
        {"18.12.2026_14-05-09 $(x)_3.BAK", false},
        {"18.12.2026_14 05 09_3.BAK", false},
        {"18.12.2026_140-05-09_3.BAK", false},
        {"18.12.20266_14-05-09_3.BAK", false},
        {"18.12.2026.1_14-05-09_3.BAK", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isBackupFileName(c.name), c.ours) << c.name;
    const std::string longDate = "18.12.2026" + std::string(60, ' ');
    EXPECT_FALSE(isBackupFileName(longDate + "_14-05-09_3.BAK")) << "a 240-character name is none of ours";
}

// The names the backup process builds under real locales: their date formats put '/' and ':'
// where a file name must not have them. The locales are compiled into a folder of the test's
// own (nothing is installed).
TEST(BackupNames, TheLocalesDateAndTimeMakeOneFileName)
{
    const fs::path dir = fs::temp_directory_path() / ("qx-locales-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    struct Case {
        const char *locale, *charmap;
        std::string name;
    };
    const Case cases[] = {
        {"en_US", "ISO-8859-1", "12-18-2026_02-05-09 PM_3.BAK"},
        {"de_DE", "ISO-8859-1", "18.12.2026_14-05-09_3.BAK"},
        {"fr_FR", "ISO-8859-1", "18-12-2026_14-05-09_3.BAK"},
        {"ja_JP", "UTF-8",
         "2026\xE5\xB9\xB4"
         "12\xE6\x9C\x88"
         "18\xE6\x97\xA5_14\xE6\x99\x82"
         "05\xE5\x88\x86"
         "09\xE7\xA7\x92_3.BAK"},
        // The rest: names only a backup's form is checked for, over the locales' kinds of format
        // (month and day names, AM/PM before or after, zones, unit signs, dots, no seconds).
        {"ko_KR", "UTF-8", ""},
        {"nb_NO", "UTF-8", ""},
        {"eu_ES", "UTF-8", ""},
        {"am_ET", "UTF-8", ""},
        {"bg_BG", "UTF-8", ""},
        {"ru_RU", "KOI8-R", ""},
        {"sv_SE", "ISO-8859-1", ""},
    };
    // Puts the environment back and removes the folder however the test leaves (a skip or a
    // failed assertion returns early).
    struct Restore {
        fs::path dir;
        std::optional<std::string> path = saved("LOCPATH"), all = saved("LC_ALL");
        static std::optional<std::string> saved(const char *name)
        {
            const char *v = std::getenv(name);
            return v ? std::optional<std::string>(v) : std::nullopt;
        }
        static void put(const char *name, const std::optional<std::string> &v)
        {
            v ? setenv(name, v->c_str(), 1) : unsetenv(name);
        }
        ~Restore()
        {
            put("LOCPATH", path);
            put("LC_ALL", all);
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } restore{dir};
    setenv("LOCPATH", dir.c_str(), 1);
    DateTime dt;
    dt.dat_Stamp = {17883, 14 * 60 + 5, 9 * TICKS_PER_SECOND}; // 18 December 2026, 14:05:09
    dt.dat_Format = FORMAT_DEF;
    // Compiled side by side: one at a time they take most of a minute.
    std::string make;
    for (const Case &c : cases) {
        const std::string name = std::string(c.locale) + "." + c.charmap;
        make += std::string("localedef -i ") + c.locale + " -f " + c.charmap + " '" + (dir / name).string() +
                "' >/dev/null 2>&1 & ";
    }
    make += "wait";
    if (std::system(make.c_str()) != 0) {
        // a locale that did not compile is skipped below
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.locale);
        const std::string name = std::string(c.locale) + "." + c.charmap;
        if (!fs::exists(dir / name))
            GTEST_SKIP() << "localedef cannot compile " << name;
        setenv("LC_ALL", name.c_str(), 1);
        DateStrings when;
        ASSERT_TRUE(DateToStr(&dt, &when));
        const std::string made = backupFileName(when.date, when.time, 3);
        if (!c.name.empty()) {
            EXPECT_EQ(made, c.name) << when.date << " " << when.time;
        }
        EXPECT_TRUE(isBackupFileName(made)) << made;
    }
}

} // namespace
