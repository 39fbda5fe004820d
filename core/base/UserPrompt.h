#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tesselix {

// YesNoDefaultNo: Yes and No with No as the default button, for questions whose Yes
// changes something that cannot be taken back.
enum class PromptButtons { Ok, OkCancel, YesNo, YesNoDefaultNo, YesNoCancel };
enum class PromptAnswer { Ok, Cancel, Yes, No };
enum class PromptIcon { Information, Warning, Error, Question };

// Where the system asks or tells the user something: message boxes in the GUI, a line
// on stderr in the command-line tool, a script in tests.
class CUserPrompt {
public:
    virtual ~CUserPrompt() = default;
    // Asks and waits for the answer. In the GUI the wait is an event loop: while it runs,
    // anything may happen (the keyboard leaves, a second start sends /Kill, the user
    // clicks elsewhere), so the caller may find itself closed or deleted, and the program
    // asked to end, when this returns. A caller re-checks before it touches anything of
    // its own (a QPointer to itself, the edit session's state, ProgramEnding()). Once the
    // program is ending, a prompt may answer at once without asking: Cancel, or No for a
    // Yes/No question.
    virtual PromptAnswer Ask(std::string_view text, PromptButtons buttons, PromptIcon icon) = 0;
};

// The answer that changes nothing, for a prompt that cannot ask (the program is ending,
// or no one is there to answer): Ok for a message, No for a Yes/No question, Cancel where
// there is a Cancel button.
constexpr PromptAnswer SafeAnswer(PromptButtons buttons) {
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
    return PromptAnswer::Cancel; // not a PromptButtons value: nothing is done either
}

// Answers from a prepared list (Ok once the list is used up) and keeps every question.
// WhileAsking stands in for the event loop of a real question: its hook runs once, inside
// the next Ask, before the answer is given.
class CScriptedPrompt final : public CUserPrompt {
public:
    struct Question {
        std::string text;
        PromptButtons buttons;
        PromptIcon icon;
    };

    explicit CScriptedPrompt(std::deque<PromptAnswer> answers = {})
        : answers_(std::move(answers)) {}

    PromptAnswer Ask(std::string_view text, PromptButtons buttons, PromptIcon icon) override {
        questions_.push_back({std::string(text), buttons, icon});
        if (whileAsking_) {
            const auto hook = std::move(whileAsking_);
            whileAsking_ = nullptr;
            hook();
        }
        if (answers_.empty()) {
            return PromptAnswer::Ok;
        }
        const PromptAnswer answer = answers_.front();
        answers_.pop_front();
        return answer;
    }

    const std::vector<Question>& Questions() const { return questions_; }
    // Runs `hook` while the next question is asked (once).
    void WhileAsking(std::function<void()> hook) { whileAsking_ = std::move(hook); }

private:
    std::deque<PromptAnswer> answers_;
    std::function<void()> whileAsking_;
    std::vector<Question> questions_;
};

} // namespace tesselix
