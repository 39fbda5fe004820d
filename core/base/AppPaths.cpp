/*
 * Derives the program's paths from the executable's location by joining names alone, so a returned
 * path may name something that does not exist.
 */
#include "core/base/AppPaths.h"

namespace tesselix {

namespace {

SkinFile SkinAt(const std::filesystem::path& ini) {
    return {ini, ini.parent_path()};
}

} // namespace

AppPaths AppPaths::FromExecutable(const std::filesystem::path& executable) {
    // For "/opt/t/app" this is "/opt/t"; a bare "app" gives an empty folder and relative paths
    // such as "Skins/Main.ini".
    const std::filesystem::path folder = executable.parent_path();
    const std::filesystem::path skins = folder / "Skins";
    AppPaths paths;
    paths.programFolder = folder;
    paths.helpFolder = folder / "Help";
    paths.mainSkin = SkinAt(skins / "Main.ini");
    paths.profileSkin = SkinAt(skins / "Profile.ini");
    paths.compositeSkin = SkinAt(skins / "Composite.ini");
    paths.userLightingPrefix = skins / "UserDengColor_";
    paths.companionProgram = folder / kCompanionProgramName;
    paths.executableName = executable.filename().string();
    return paths;
}

} // namespace tesselix
