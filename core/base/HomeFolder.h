#pragma once

#include <filesystem>

namespace tesselix {

// The user's home folder: $HOME when it names an absolute folder, otherwise the home folder
// that the password database gives this user; empty when neither names one (never a
// shared folder such as / or /tmp in its place). The window and tesselixctl both use it,
// so that they find the same per-user folder.
std::filesystem::path HomeFolder();

// An XDG base folder: $variable when it names an absolute folder, otherwise
// `fallbackBelowHome` below HomeFolder(); empty when there is no home folder.
std::filesystem::path XdgFolder(const char* variable, const char* fallbackBelowHome);

} // namespace tesselix
