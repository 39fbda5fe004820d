/*
 * Keeps the ending flag in one atomic, so any thread may read or set it.
 */
#include "gui/widgets/ProgramEnd.h"

#include <atomic>

namespace tesselix {
namespace {

std::atomic<bool> ending{false};

} // namespace

bool ProgramEnding() {
    return ending.load();
}

void SetProgramEnding(bool value) {
    ending.store(value);
}

} // namespace tesselix
