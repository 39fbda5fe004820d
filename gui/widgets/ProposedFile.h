#pragma once

#include <QString>
#include <filesystem>

namespace tesselix {

// A file the person keeps (a backup, an export): proposed in their documents folder (the
// per-user data folder is hidden), or their home when there is none, named "`stem`
// YYYY-MM-DD.`suffix`" for the day.
std::filesystem::path ProposedDatedFile(const QString& stem, const QString& suffix);

} // namespace tesselix
