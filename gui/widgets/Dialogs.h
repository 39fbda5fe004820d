#pragma once

#include <QColor>
#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace tesselix {

// A file question: the caption, the folder (or file) to start in, the filter in Qt's form
// ("Profile files (*.tpx)"; several separated by ";;") and the suffix added to a chosen
// name that has none ("tpx", without the dot).
struct FileQuestion {
    QString caption;
    QString startPath;
    QString filter;
    QString defaultSuffix;
};

// `fileName` with ".suffix" appended when its file name has no suffix at all; unchanged
// when `suffix` is empty.
QString WithDefaultSuffix(const QString& fileName, const QString& suffix);

// The file and colour dialogs of the program, beside CUserPrompt for message boxes. Every
// method is modal and returns nothing when the user cancels.
//
// Every method runs an event loop until the user answers. During it anything may happen:
// the keyboard leaves (and the dialogs that work on it are rejected), a second start sends
// /Kill and the program is asked to end, the user clicks elsewhere. The caller may therefore
// be closed or deleted when the call returns: it re-checks (a QPointer to itself, its dialog
// still open, ProgramEnding()) before it touches anything. What the main window handed it
// (the edit session, the keyboard's commands, the lighting pane) is still there: ending
// frees nothing, the window's destructor does. Once the program is ending the Qt dialogs
// return nothing without asking.
class CUserDialogs {
public:
    virtual ~CUserDialogs() = default;
    // An existing file to read.
    virtual std::optional<QString> AskOpenFile(const FileQuestion& question) = 0;
    // A file to write; the default suffix is added to a name without one.
    virtual std::optional<QString> AskSaveFile(const FileQuestion& question) = 0;
    // A colour, starting from `initial`.
    virtual std::optional<QColor> AskColour(const QColor& initial, const QString& caption) = 0;
};

// QFileDialog and QColorDialog over `parent`.
class CQtUserDialogs final : public CUserDialogs {
public:
    explicit CQtUserDialogs(QWidget* parent = nullptr) : parent_(parent) {}

    std::optional<QString> AskOpenFile(const FileQuestion& question) override;
    std::optional<QString> AskSaveFile(const FileQuestion& question) override;
    std::optional<QColor> AskColour(const QColor& initial, const QString& caption) override;

private:
    QWidget* parent_;
};

// Answers from prepared lists (one for files, one for colours; cancel once a list is used
// up) and keeps every question. A save answer gets the default suffix like the real dialog.
// WhileAsking stands in for the dialog's event loop: its hook runs once, inside the next
// question, before the answer is given.
class CScriptedDialogs final : public CUserDialogs {
public:
    enum class Kind { OpenFile, SaveFile, Colour };
    struct Question {
        Kind kind;
        FileQuestion file; // file questions
        QColor initial;    // colour questions
        QString caption;   // both
    };

    // std::nullopt in a list is a cancelled dialog.
    void AnswerFile(std::optional<QString> answer) { fileAnswers_.push_back(std::move(answer)); }
    void AnswerColour(std::optional<QColor> answer) { colourAnswers_.push_back(answer); }

    std::optional<QString> AskOpenFile(const FileQuestion& question) override;
    std::optional<QString> AskSaveFile(const FileQuestion& question) override;
    std::optional<QColor> AskColour(const QColor& initial, const QString& caption) override;

    const std::vector<Question>& Questions() const { return questions_; }
    // Runs `hook` while the next dialog asks (once).
    void WhileAsking(std::function<void()> hook) { whileAsking_ = std::move(hook); }

private:
    std::optional<QString> NextFileAnswer();
    void RunHook();

    std::function<void()> whileAsking_;
    std::deque<std::optional<QString>> fileAnswers_;
    std::deque<std::optional<QColor>> colourAnswers_;
    std::vector<Question> questions_;
};

} // namespace tesselix
