#pragma once

#include <deque>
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
    virtual PromptAnswer Ask(std::string_view text, PromptButtons buttons, PromptIcon icon) = 0;
};

// Answers from a prepared list (Ok once the list is used up) and keeps every question.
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
        if (answers_.empty()) {
            return PromptAnswer::Ok;
        }
        const PromptAnswer answer = answers_.front();
        answers_.pop_front();
        return answer;
    }

    const std::vector<Question>& Questions() const { return questions_; }

private:
    std::deque<PromptAnswer> answers_;
    std::vector<Question> questions_;
};

} // namespace tesselix
