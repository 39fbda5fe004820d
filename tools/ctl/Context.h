#pragma once

#include "core/base/AppPaths.h"
#include "core/base/UserPrompt.h"
#include "core/lighting/UserLightingFile.h"
#include "core/profiles/ProfileFolder.h"
#include "tools/ctl/Ctl.h"

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

namespace tesselix::ctl {

inline constexpr std::string_view kProgramName = "tesselixctl";

// Whom the commands that the running program also takes talk to.
enum class Route {
    Automatic, // the running program when there is one (and no --emulate), else the keyboard
    Program,   // --bus: the running program only
    Keyboard,  // --direct: the keyboard itself
};

struct GlobalOptions {
    std::optional<std::filesystem::path> emulate; // the emulated keyboard's state file
    std::optional<std::filesystem::path> trace;
    std::optional<std::uint16_t> languageId;
    bool json = false;
    Route route = Route::Automatic;
};

// The system's messages to the user (too many macros, a damaged profile file ...), one
// line each on stderr. A question gets SafeAnswer, and a second line says which.
class CStderrPrompt final : public CUserPrompt {
public:
    explicit CStderrPrompt(std::ostream& err) : err_(err) {}
    PromptAnswer Ask(std::string_view text, PromptButtons buttons, PromptIcon icon) override;
    int MessageCount() const { return messages_; }

private:
    std::ostream& err_;
    int messages_ = 0;
};

// Prints "tesselixctl: <text>" with the text's line breaks as spaces.
void PrintErrorLine(std::ostream& err, std::string_view text);

// Everything a command works with.
struct CtlContext {
    const CtlEnvironment& environment;
    GlobalOptions options;
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    CStderrPrompt prompt;

    AppPaths ProgramPaths() const;
    // The per-user folder "QD-731" with the cache files and the user lighting files.
    std::filesystem::path UserFolder() const;
    std::filesystem::path SkinFolder() const;
    ProfilePlaces Places() const;
    UserLightingPaths LightingPaths() const;
};

// The emulated keyboard's state file when --emulate names none.
std::filesystem::path DefaultEmulatorState(const CtlEnvironment& environment);

} // namespace tesselix::ctl
