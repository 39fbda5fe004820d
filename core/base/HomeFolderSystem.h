#pragma once

#include <filesystem>

namespace tesselix {

// The home folder that the system's user database gives this user; empty when it gives
// none. Each system has its own implementation (HomeFolderPosix.cpp on Linux and macOS),
// chosen by the build.
std::filesystem::path SystemHomeFolder();

} // namespace tesselix
