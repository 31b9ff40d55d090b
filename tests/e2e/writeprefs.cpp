// Writes a settings file as the preferences window saves it, with the settings of a reset
// (context menus on) and, given "path", the page's path in the window title: for end-to-end
// runs that need them from the start; given "backups DRAWER", backups every minute into that
// drawer, deleted on quit. Usage: writeprefs FILE [path | backups DRAWER]
#include "core/prefsFile.h"
#include "system/entry.h"
#include "system/system.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    setSystem(System::MOS);
    registerPlatformLibraries();
    SettingsRecord r{};
    fillResetSettings(&r);
    r.fullPathTitle = argc > 2 && std::strcmp(argv[2], "path") == 0;
    if (argc > 3 && std::strcmp(argv[2], "backups") == 0) {
        r.backups = TRUE;
        r.backupMinutes = 1;
        r.deleteBackups = TRUE;
        r.backupDirDefault = FALSE;
        std::snprintf(r.backupDir, sizeof r.backupDir, "%s", argv[3]);
    }
    return savePrefs(&r, argv[1]) ? 0 : 1;
}
