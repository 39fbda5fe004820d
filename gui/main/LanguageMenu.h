#pragma once

#include "gui/widgets/PopupMenu.h"

#include <functional>
#include <vector>

namespace tesselix {

// The language choice as entries of the window's menu: a heading, then each language by its
// own name with the current one checked. Choosing one hands its index on.
class CLanguageMenu final : public CMenuCommandSource {
public:
    static constexpr int kHeadingCommand = 32784;
    static constexpr int kFirstLanguageCommand = 32785;

    explicit CLanguageMenu(std::function<void(int languageIndex)> chosen)
        : chosen_(std::move(chosen)) {}

    std::vector<MenuCommand> MenuCommands() const override;
    bool RunMenuCommand(int commandId) override;

private:
    std::function<void(int)> chosen_;
};

} // namespace tesselix
