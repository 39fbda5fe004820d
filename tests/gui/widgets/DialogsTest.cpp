/*
 * Checks two things that code relies on when it asks the user for a file: how a default suffix is
 * joined to a chosen name, and how the scripted dialogs replay prepared answers. Answers are
 * queued first, the questions then take them in order, and what was asked is read back from one
 * list. A file question leaves a queued colour untouched.
 */
#include "gui/widgets/Dialogs.h"

#include <gtest/gtest.h>

namespace tesselix {
namespace {

TEST(DialogsTest, TheDefaultSuffixIsAddedOnlyToANameWithoutOne) {
    struct Case {
        const char* name;
        const char* suffix;
        const char* result;
    };
    // A dot counts only in the last part of the path: /home/u.d/backup still gains .tpx, while
    // backup.old keeps its own ending. An empty name or an empty suffix changes nothing.
    for (const Case& c : {Case{"/home/u/backup", "tpx", "/home/u/backup.tpx"},
                          Case{"/home/u/backup.tpx", "tpx", "/home/u/backup.tpx"},
                          Case{"/home/u/backup.old", "tpx", "/home/u/backup.old"},
                          Case{"/home/u.d/backup", "tpx", "/home/u.d/backup.tpx"},
                          Case{"/home/u/backup", "", "/home/u/backup"}, Case{"", "tpx", ""}}) {
        EXPECT_EQ(WithDefaultSuffix(QString::fromUtf8(c.name), QString::fromUtf8(c.suffix)),
                  QString::fromUtf8(c.result))
            << c.name;
    }
}

TEST(DialogsTest, TheScriptedStandInAnswersInTurnAndKeepsTheQuestions) {
    CScriptedDialogs dialogs;
    dialogs.AnswerFile(QStringLiteral("/tmp/in.tpx"));
    dialogs.AnswerFile(QStringLiteral("/tmp/out"));
    dialogs.AnswerFile(std::nullopt);
    dialogs.AnswerColour(QColor(1, 2, 3));

    const FileQuestion open{QStringLiteral("Restore"), QStringLiteral("/tmp"),
                            QStringLiteral("Profiles (*.tpx)"), QStringLiteral("tpx")};
    EXPECT_EQ(dialogs.AskOpenFile(open), QStringLiteral("/tmp/in.tpx"));
    // The queued answer was /tmp/out; a save question adds its default suffix to it.
    EXPECT_EQ(dialogs.AskSaveFile(open), QStringLiteral("/tmp/out.tpx"));
    EXPECT_EQ(dialogs.AskSaveFile(open), std::nullopt) << "a cancelled dialog";
    EXPECT_EQ(dialogs.AskOpenFile(open), std::nullopt) << "answers used up";
    EXPECT_EQ(dialogs.AskColour(Qt::red, QStringLiteral("Key colour")), QColor(1, 2, 3));
    EXPECT_EQ(dialogs.AskColour(Qt::red, QString()), std::nullopt);

    const auto& questions = dialogs.Questions();
    // Cancelled and unanswered questions are recorded too: four for files, then two for colours,
    // so index 4 is the first colour question. The assertion stops the test before a shorter list
    // is indexed.
    ASSERT_EQ(questions.size(), 6u);
    EXPECT_EQ(questions[0].kind, CScriptedDialogs::Kind::OpenFile);
    EXPECT_EQ(questions[1].kind, CScriptedDialogs::Kind::SaveFile);
    EXPECT_EQ(questions[1].file.filter, QStringLiteral("Profiles (*.tpx)"));
    EXPECT_EQ(questions[1].file.defaultSuffix, QStringLiteral("tpx"));
    EXPECT_EQ(questions[4].kind, CScriptedDialogs::Kind::Colour);
    EXPECT_EQ(questions[4].initial, QColor(Qt::red));
    EXPECT_EQ(questions[4].caption, QStringLiteral("Key colour"));
}

} // namespace
} // namespace tesselix
