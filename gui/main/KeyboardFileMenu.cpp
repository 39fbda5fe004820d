/*
 * Offers the export and apply commands of the keyboard file and runs them through service_, which
 * works on the window by way of target_. Export picks a path, gets the text from the service and
 * then writes it. ApplyFile reads the file once and calls the service twice, first for the list of
 * changes and, after a yes, to make them. Each step that fails ends the command with a message.
 */
#include "gui/main/KeyboardFileMenu.h"

#include "core/base/FileIo.h"
#include "core/text/Text.h"
#include "core/text/TextFormat.h"
#include "gui/main/TesselixDlg.h"
#include "gui/widgets/Dialogs.h"
#include "gui/widgets/ProgramEnd.h"
#include "gui/widgets/ProposedFile.h"
#include "gui/widgets/QtStrings.h"
#include "platform/SessionBus.h"

#include <algorithm>

namespace tesselix {

namespace {

// A question with more lines than this would run off the screen; the rest is counted.
constexpr std::size_t kMostChangesShown = 15;

FileQuestion KeyboardFileQuestion(const QString& caption, const std::filesystem::path& start) {
    return FileQuestion{
        .caption = caption,
        .startPath = QString::fromStdU16String(start.u16string()),
        .filter = QStringLiteral("(*.toml);;(*)"),
        .defaultSuffix = QStringLiteral("toml"),
    };
}

std::filesystem::path ProposedKeyboardFile() {
    return ProposedDatedFile(QStringLiteral("Tesselix keyboard"), QStringLiteral("toml"));
}

} // namespace

// service_ is built on target_, so target_ must stay declared before it in the class.
CKeyboardFileMenu::CKeyboardFileMenu(CTesselixDlg& window, Configuration& configuration,
                                     CUserPrompt& prompt)
    : QObject(&window), window_(window), prompt_(prompt), target_(window, configuration),
      service_(target_, WholeKeyboardFileFormat()) {}

std::vector<MenuCommand> CKeyboardFileMenu::MenuCommands() const {
    const bool attached = target_.KeyboardAttached();
    return {{kExportCommand, Q(Text("KEYBOARD_FILE_EXPORT")), attached},
            {kApplyCommand, Q(Text("KEYBOARD_FILE_APPLY")), attached}};
}

// False means that the id is neither of the two commands and that nothing was run.
bool CKeyboardFileMenu::RunMenuCommand(int commandId) {
    if (commandId == kExportCommand) {
        Export();
    } else if (commandId == kApplyCommand) {
        ApplyFile();
    } else {
        return false;
    }
    return true;
}

void CKeyboardFileMenu::Tell(std::string_view text, PromptIcon icon) {
    prompt_.Ask(text, PromptButtons::Ok, icon);
}

void CKeyboardFileMenu::Export() {
    const auto chosen = window_.Dialogs().AskSaveFile(
        KeyboardFileQuestion(Q(Text("KEYBOARD_FILE_EXPORT")), ProposedKeyboardFile()));
    if (!chosen || ProgramEnding()) {
        return;
    }
    const std::filesystem::path path = PathOf(*chosen);
    // The text is complete before the chosen file is touched, so a failed export leaves a file
    // already there as it was.
    const ExportAnswer exported = service_.ExportConfiguration();
    if (!exported.result.Succeeded()) {
        Tell(exported.result.reason, PromptIcon::Warning);
        return;
    }
    const bool saved = WriteFileAtomically(path, exported.text);
    Tell(FormatText(Text(saved ? "KEYBOARD_FILE_SAVED" : "KEYBOARD_FILE_SAVE_FAILED"),
                    {path.string()}),
         saved ? PromptIcon::Information : PromptIcon::Warning);
}

void CKeyboardFileMenu::ApplyFile() {
    // Only the folder of the proposed file is used as the start, since a file to open has to be
    // picked by the person.
    const auto chosen = window_.Dialogs().AskOpenFile(
        KeyboardFileQuestion(Q(Text("KEYBOARD_FILE_APPLY")), ProposedKeyboardFile().parent_path()));
    if (!chosen || ProgramEnding()) {
        return;
    }
    const std::filesystem::path path = PathOf(*chosen);
    const FileRead read = ReadFileIfPresent(path, kMaxConfigFileBytes);
    // An absent file takes this way out too, as does any other status than Read.
    if (read.status != FileReadStatus::Read) {
        Tell(FormatText(Text("KEYBOARD_FILE_UNREADABLE"), {path.string()}), PromptIcon::Warning);
        return;
    }
    // With true the service only reports what would change; the second call below passes false.
    const ConfigurationAnswer planned = service_.ApplyConfiguration(read.bytes, true);
    if (!planned.result.Succeeded()) {
        Tell(FormatText(Text("KEYBOARD_FILE_REFUSED"), {path.string(), planned.result.reason}),
             PromptIcon::Warning);
        return;
    }
    if (planned.changes.empty()) {
        Tell(Text("KEYBOARD_FILE_SAME"), PromptIcon::Information);
        return;
    }
    std::string question = FormatText(Text("KEYBOARD_FILE_ASK"), {path.string()});
    // With 20 changes, 15 are listed and the line after them counts the other 5.
    const std::size_t shown = std::min(planned.changes.size(), kMostChangesShown);
    for (std::size_t line = 0; line < shown; ++line) {
        question += "\n" + planned.changes[line];
    }
    if (planned.changes.size() > shown) {
        question += "\n" + FormatText(Text("KEYBOARD_FILE_MORE"), {planned.changes.size() - shown});
    }
    if (planned.macroNamesLeftOut) {
        question += "\n" + Text("KEYBOARD_FILE_NO_NAMES");
    }
    if (prompt_.Ask(question, PromptButtons::YesNo, PromptIcon::Question) != PromptAnswer::Yes ||
        ProgramEnding()) {
        return;
    }
    // The bytes read earlier are applied, not the file again, so what is written comes from the
    // same text that the question described, even if the file changed meanwhile.
    const ConfigurationAnswer applied = service_.ApplyConfiguration(read.bytes, false);
    if (ProgramEnding()) {
        return;
    }
    // A successful apply ends without a message; only a refusal is told.
    if (!applied.result.Succeeded()) {
        Tell(FormatText(Text("KEYBOARD_FILE_REFUSED"), {path.string(), applied.result.reason}),
             PromptIcon::Warning);
    }
}

} // namespace tesselix
