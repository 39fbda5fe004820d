/*
 * Supplies the paths and the user prompt that commands draw on through CtlContext. Per-user paths
 * start from the environment's data folder, program paths from its program folder, and both are
 * worked out again at each call, so nothing cached can go stale. Prompts are answered at once from
 * their button set, with the text going to the error stream.
 */
#include "tools/ctl/Context.h"

#include "core/base/AppPaths.h"

#include <algorithm>
#include <ostream>

namespace tesselix::ctl {

void PrintErrorLine(std::ostream& err, std::string_view text) {
    std::string line(text);
    std::replace(line.begin(), line.end(), '\n', ' ');
    err << kProgramName << ": " << line << '\n';
}

// The icon is ignored, and YesNo gets No just as YesNoDefaultNo does, so no question is ever
// agreed to here.
PromptAnswer CStderrPrompt::Ask(std::string_view text, PromptButtons buttons, PromptIcon) {
    PrintErrorLine(err_, text);
    ++messages_;
    switch (buttons) {
    case PromptButtons::Ok:
        return PromptAnswer::Ok;
    case PromptButtons::YesNo:
    case PromptButtons::YesNoDefaultNo:
        return PromptAnswer::No;
    default:
        return PromptAnswer::Cancel;
    }
}

std::filesystem::path CtlContext::UserFolder() const {
    return environment.dataHome / kPerUserFolderName;
}

// The program's own paths, as the window computes them from its executable.
AppPaths CtlContext::ProgramPaths() const {
    return AppPaths::FromExecutable(environment.programFolder / kProgramName);
}

std::filesystem::path CtlContext::SkinFolder() const {
    return ProgramPaths().mainSkin.folder;
}

ProfilePlaces CtlContext::Places() const {
    return {UserFolder(), SkinFolder()};
}

UserLightingPaths CtlContext::LightingPaths() const {
    return {UserFolder(), ProgramPaths().userLightingPrefix};
}

// Takes the environment and not a CtlContext because option parsing needs this path before a
// context exists.
std::filesystem::path DefaultEmulatorState(const CtlEnvironment& environment) {
    return environment.dataHome / kPerUserFolderName / "emulated-keyboard.state";
}

} // namespace tesselix::ctl
