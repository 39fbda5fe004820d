#pragma once

#include <filesystem>
#include <string>

namespace tesselix {

// A skin layout file together with the folder its pictures are looked up in.
struct SkinFile {
    std::filesystem::path ini;
    std::filesystem::path folder;
};

// Every path the program uses beside its own executable.
struct AppPaths {
    std::filesystem::path programFolder;
    std::filesystem::path helpFolder;
    SkinFile mainSkin;
    SkinFile profileSkin;
    SkinFile compositeSkin;
    // File names of the user lighting templates start with this prefix.
    std::filesystem::path userLightingPrefix;
    std::filesystem::path companionProgram;
    // The executable's own file name with extension, which a running instance is known by.
    std::string executableName;

    static AppPaths FromExecutable(const std::filesystem::path& executable);
};

// Name of the per-user data folder, below the user's local application-data location.
inline constexpr const char* kPerUserFolderName = "QD-731";
// The companion background program, started from the program folder when present.
inline constexpr const char* kCompanionProgramName = "Pellwick";

} // namespace tesselix
