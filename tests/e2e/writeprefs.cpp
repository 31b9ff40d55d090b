// Writes a settings file as the preferences window saves it, with the settings of a reset
// (context menus on) and, given "path", the page's path in the window title: for end-to-end
// runs that need them from the start. Usage: writeprefs FILE [path]
#include "core/prefsFile.h"
#include "system/entry.h"
#include "system/system.h"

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
    return savePrefs(&r, argv[1]) ? 0 : 1;
}
