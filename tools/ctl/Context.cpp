/*
 * Gives the commands their paths and their way to report to the user. The paths are put together
 * afresh on each call from the CtlEnvironment that the context refers to, so nothing here is
 * cached. CStderrPrompt stands in for a dialog: it prints through PrintErrorLine, answers by
 * itself and counts the messages.
 */
#include "tools/ctl/Context.h"

#include "core/base/AppPaths.h"

#include <algorithm>
#include <ostream>

namespace tesselix::ctl {

// Keeps one message on one line: "a\nb" comes out as "tesselixctl: a b".
void PrintErrorLine(std::ostream& err, std::string_view text) {
    std::string line(text);
    std::replace(line.begin(), line.end(), '\n', ' ');
    err << kProgramName << ": " << line << '\n';
}

namespace {

const char* AnswerWord(PromptAnswer answer) {
    switch (answer) {
    case PromptAnswer::Ok:
        return "OK";
    case PromptAnswer::Cancel:
        return "Cancel";
    case PromptAnswer::Yes:
        return "Yes";
    case PromptAnswer::No:
        return "No";
    }
    // Reached only by a value outside the enum; without a default case, compilers can still warn
    // about an unhandled enumerator.
    return "?";
}

} // namespace

PromptAnswer CStderrPrompt::Ask(std::string_view text, PromptButtons buttons, PromptIcon) {
    PrintErrorLine(err_, text);
    // Counts messages, not lines: a question prints two lines and adds one.
    ++messages_;
    const PromptAnswer answer = SafeAnswer(buttons);
    // No one is there to answer: the question is not left to look answered by the person.
    if (buttons != PromptButtons::Ok) {
        PrintErrorLine(err_, std::string("no one to ask here; answered ") + AnswerWord(answer) +
                                 ", which changes nothing");
    }
    return answer;
}

std::filesystem::path CtlContext::UserFolder() const {
    return environment.dataHome / kPerUserFolderName;
}

// The program's own paths, as the window computes them from its executable.
AppPaths CtlContext::ProgramPaths() const {
    // The file name is kProgramName, whatever the running binary is called.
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

// A bare --emulate calls this before Run has refused an empty dataHome.
std::filesystem::path DefaultEmulatorState(const CtlEnvironment& environment) {
    return environment.dataHome / kPerUserFolderName / "emulated-keyboard.state";
}

} // namespace tesselix::ctl
