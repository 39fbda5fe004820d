/*
 * Holds one process-wide atomic flag for the program's ending, and maps a question's buttons to
 * the answer given without asking.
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

PromptAnswer AnswerWhileEnding(PromptButtons buttons) {
    switch (buttons) {
    case PromptButtons::Ok:
        return PromptAnswer::Ok;
    case PromptButtons::YesNo:
    case PromptButtons::YesNoDefaultNo:
        return PromptAnswer::No;
    case PromptButtons::OkCancel:
    case PromptButtons::YesNoCancel:
        return PromptAnswer::Cancel;
    }
    // A value that no case names gets Cancel.
    return PromptAnswer::Cancel;
}

} // namespace tesselix
