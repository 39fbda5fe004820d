/*
 * Checks that one executable path yields the whole set of paths: its folder is the base of the
 * help, skin and companion paths, and its last component becomes the executable name.
 */
#include "core/base/AppPaths.h"

#include <gtest/gtest.h>

namespace tesselix {
namespace {

TEST(AppPaths, EveryPathComesFromTheProgramFolder) {
    const auto paths = AppPaths::FromExecutable("/opt/tesselix/bin/tesselix");
    EXPECT_EQ(paths.programFolder, "/opt/tesselix/bin");
    EXPECT_EQ(paths.helpFolder, "/opt/tesselix/bin/Help");
    EXPECT_EQ(paths.mainSkin.ini, "/opt/tesselix/bin/Skins/Main.ini");
    EXPECT_EQ(paths.mainSkin.folder, "/opt/tesselix/bin/Skins");
    EXPECT_EQ(paths.profileSkin.ini, "/opt/tesselix/bin/Skins/Profile.ini");
    EXPECT_EQ(paths.compositeSkin.ini, "/opt/tesselix/bin/Skins/Composite.ini");
    EXPECT_EQ(paths.compositeSkin.folder, "/opt/tesselix/bin/Skins");
    // The beginning of a file name and not a folder, hence no slash at the end.
    EXPECT_EQ(paths.userLightingPrefix, "/opt/tesselix/bin/Skins/UserDengColor_");
    EXPECT_EQ(paths.companionProgram, "/opt/tesselix/bin/Pellwick");
    EXPECT_EQ(paths.executableName, "tesselix");
}

} // namespace
} // namespace tesselix
