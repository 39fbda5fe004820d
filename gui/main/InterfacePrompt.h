#pragma once

#include "core/base/UserPrompt.h"

namespace tesselix {

// Asks through `prompt` on the interface thread: a question from another thread (the
// presence handling, a write to the keyboard off the interface thread) is handed over and
// waits for the answer there, since message boxes exist only on the interface thread. Once
// the program is ending it asks nothing and answers SafeAnswer. Like every prompt it
// runs an event loop while it asks: see CUserPrompt::Ask.
class CInterfacePrompt final : public CUserPrompt {
public:
    explicit CInterfacePrompt(CUserPrompt& prompt) : prompt_(prompt) {}
    PromptAnswer Ask(std::string_view text, PromptButtons buttons, PromptIcon icon) override;

private:
    CUserPrompt& prompt_;
};

} // namespace tesselix
