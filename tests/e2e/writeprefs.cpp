// Writes a settings file as the preferences window saves it, with the settings of a reset
// (context menus on) and, given "path", the page's path in the window title: for end-to-end
// runs that need them from the start; "os4" writes the AmigaOS 4 build's file, "dock" with the
// dock support on; given "backups DRAWER", backups every minute into that drawer, deleted on
// quit; "multi" with the single instance off. Usage: writeprefs FILE [path] [os4] [dock] [multi]
// [backups DRAWER]
#include "core/prefsFile.h"
#include "system/entry.h"
#include "system/system.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    auto given = [argc, argv](const char *word) {
        for (int i = 2; i < argc; ++i)
            if (std::strcmp(argv[i], word) == 0)
                return true;
        return false;
    };
    setSystem(given("os4") ? System::OS4 : System::MOS);
    registerPlatformLibraries();
    SettingsRecord r{};
    fillResetSettings(&r);
    r.fullPathTitle = given("path");
    r.amiDock = given("dock") ? TRUE : FALSE;
    if (given("multi"))
        r.singleInstance = FALSE;
    for (int i = 2; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "backups") != 0)
            continue;
        r.backups = TRUE;
        r.backupMinutes = 1;
        r.deleteBackups = TRUE;
        r.backupDirDefault = FALSE;
        std::snprintf(r.backupDir, sizeof r.backupDir, "%s", argv[i + 1]);
    }
    return savePrefs(&r, argv[1]) ? 0 : 1;
}
