#pragma once

#include <filesystem>

namespace tesselix {

// The folder of the running executable.
std::filesystem::path ProgramFolder();
// The running executable's full path.
std::filesystem::path ExecutablePath();
// The per-user data folder ("QD-731" below the user's local application-data location);
// not created here.
std::filesystem::path PerUserDataFolder();

} // namespace tesselix
