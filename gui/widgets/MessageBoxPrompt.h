#pragma once

#include "core/base/UserPrompt.h"

class QWidget;

namespace tesselix {

// Asks through a modal message box over `parent`, captioned with the program's caption.
class CMessageBoxPrompt final : public CUserPrompt {
public:
    explicit CMessageBoxPrompt(QWidget* parent = nullptr) : parent_(parent) {}
    PromptAnswer Ask(std::string_view text, PromptButtons buttons, PromptIcon icon) override;

private:
    QWidget* parent_;
};

} // namespace tesselix
