/*
 * Turns the supported languages into menu entries with consecutive command ids, marks the current
 * one, and maps a chosen id back to its language index for the callback.
 */
#include "gui/main/LanguageMenu.h"

#include "core/text/Text.h"
#include "gui/widgets/QtStrings.h"

namespace tesselix {
namespace {

constexpr int kLanguageCount = static_cast<int>(kSupportedLanguageIds.size());

} // namespace

std::vector<MenuCommand> CLanguageMenu::MenuCommands() const {
    std::vector<MenuCommand> commands{{kHeadingCommand, Q(Text("MENU_LANGUAGE")), false}};
    const int current = CurrentLanguageIndex();
    for (int language = 0; language < kLanguageCount; ++language) {
        // Each by its own name, so that a person finds theirs whatever the window speaks.
        commands.push_back({kFirstLanguageCommand + language, Q(Text("LANGUAGE_NAME", language)),
                            true, language == current});
    }
    return commands;
}

bool CLanguageMenu::RunMenuCommand(int commandId) {
    // Command 32787 gives language 2. The heading's 32784 gives -1 and is refused, as is an id
    // past the last language.
    const int language = commandId - kFirstLanguageCommand;
    if (language < 0 || language >= kLanguageCount) {
        return false;
    }
    chosen_(language);
    return true;
}

} // namespace tesselix
