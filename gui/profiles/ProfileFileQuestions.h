#pragma once

#include "gui/widgets/Dialogs.h"

#include <filesystem>

namespace tesselix {

// The question of a file dialog for a profile file: "tpx" added to a name without a
// suffix, profile files first in the filter, then every file; starting at `startPath` (the
// profile folder, or a proposed file in it).
FileQuestion ProfileFileQuestion(const QString& caption, const std::filesystem::path& startPath);

} // namespace tesselix
