// The main of GUI component tests: the one Qt application on the offscreen platform and the
// GUI classes open for the whole run, window places kept in a private folder.
#include "graphics/graphics.h"
#include "mui/muimaster.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const std::filesystem::path env =
        std::filesystem::temp_directory_path() / ("quillax-gui-test-" + std::to_string(getpid()));
    setenv("QUILLAX_ENVARC", env.c_str(), 1);
    if (!graphicsOpen() || !muiOpen())
        return 1;
    const int rc = RUN_ALL_TESTS();
    muiClose();
    graphicsClose();
    std::filesystem::remove_all(env);
    return rc;
}
