#pragma once

#include <filesystem>

namespace tesselix {

// The folder of the running executable.
std::filesystem::path ProgramFolder();
// The running executable's full path.
std::filesystem::path ExecutablePath();
// The per-user data folder ("QD-731" below $XDG_DATA_HOME, or below ~/.local/share with
// the home folder as tesselixctl finds it: $HOME, or the password database's when HOME is
// unset); not created here. Empty when there is no home folder.
std::filesystem::path PerUserDataFolder();
// Sets HOME to the password database's home folder of this user when HOME is unset or not
// an absolute path, so that every folder Qt derives from it (the settings file's among
// them) is the user's and never "/". Called before anything reads HOME.
void TakeHomeFromPasswordDatabase();

} // namespace tesselix
