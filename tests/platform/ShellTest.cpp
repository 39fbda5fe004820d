/*
 * Checks what the shell agrees to open or start: the companion program, an on-screen keyboard,
 * local files and web links. The shell receives a launcher whose two functions only record their
 * arguments in the fixture, so nothing is really launched. A test then compares the shell's return
 * value with the recorded calls, since a refusal must not reach the launcher at all.
 */
#include "platform/Shell.h"

#include "tests/support/TempDir.h"

#include <QDir>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <vector>

namespace tesselix {
namespace {

namespace fs = std::filesystem;

struct Started {
    QString program;
    QStringList arguments;
    QString workingFolder;
};

// Records what would have been opened or started instead of launching it.
class ShellTest : public ::testing::Test {
protected:
    // The functions capture the fixture, so a shell built with them must not outlive the test.
    // They report success, so a false result comes from the shell's own checks.
    ShellLauncher Recorder() {
        return {[this](const QUrl& url) {
                    opened_.push_back(url);
                    return true;
                },
                [this](const QString& program, const QStringList& arguments,
                       const QString& workingFolder) {
                    started_.push_back({program, arguments, workingFolder});
                    return true;
                }};
    }

    static void MakeFile(const fs::path& path, bool executable) {
        fs::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, before the permissions are
        // set. An existing file is overwritten, so a test can call this again to change only
        // whether the file is executable.
        std::ofstream(path) << "#!/bin/sh\n";
        fs::permissions(path, executable ? fs::perms::owner_all
                                         : fs::perms::owner_read | fs::perms::owner_write);
    }

    static QString Q(const fs::path& path) { return QString::fromStdString(path.string()); }

    test::TempDir dir_;
    std::vector<QUrl> opened_;
    std::vector<Started> started_;
};

TEST_F(ShellTest, TheCompanionStartsOnlyByAbsolutePathWhenPresent) {
    const fs::path folder = dir_.Path() / "program";
    const CShell shell(Recorder(), QStringList{});

    EXPECT_FALSE(shell.StartCompanion(folder)) << "missing";
    MakeFile(CShell::CompanionPath(folder), false);
    EXPECT_FALSE(shell.StartCompanion(folder)) << "not executable";
    EXPECT_TRUE(started_.empty());

    MakeFile(CShell::CompanionPath(folder), true);
    const fs::path current = fs::current_path();
    // From here the relative folder does lead to the executable companion, so the refusal can only
    // be due to the path being relative.
    fs::current_path(dir_.Path());
    EXPECT_FALSE(shell.StartCompanion("program")) << "relative folder";
    // The current folder belongs to the whole process, so it is put back for the tests that
    // follow.
    fs::current_path(current);
    EXPECT_TRUE(started_.empty());

    // The path ends in a dot and a slash, and the recorded program must still be the plain path
    // without them.
    ASSERT_TRUE(shell.StartCompanion(folder / "." / ""));
    ASSERT_EQ(started_.size(), 1u);
    EXPECT_EQ(started_[0].program, Q(folder / "Pellwick"));
    EXPECT_TRUE(QDir::isAbsolutePath(started_[0].program));
    EXPECT_TRUE(started_[0].arguments.isEmpty());
}

TEST_F(ShellTest, TheOnScreenKeyboardIsTheFirstInstalledOneInAbsoluteFolders) {
    const fs::path first = dir_.Path() / "first";
    const fs::path second = dir_.Path() / "second";
    fs::create_directories(first);
    fs::create_directories(second);

    const CShell none(Recorder(), QStringList{Q(first), Q(second)});
    EXPECT_FALSE(none.FindOnScreenKeyboard());
    EXPECT_FALSE(none.StartOnScreenKeyboard());

    MakeFile(first / "onboard", false); // present but not runnable
    MakeFile(second / "caribou", true);
    MakeFile(second / "florence", true);
    const CShell shell(Recorder(), QStringList{Q(first), Q(second)});
    // The unusable file in the first folder does not end the search. In the second folder florence
    // wins over caribou, so the choice follows an order of preference and not the alphabet.
    EXPECT_EQ(shell.FindOnScreenKeyboard(), Q(second / "florence"));
    ASSERT_TRUE(shell.StartOnScreenKeyboard());
    ASSERT_EQ(started_.size(), 1u);
    EXPECT_EQ(started_[0].program, Q(second / "florence"));
}

TEST_F(ShellTest, OnlyAbsolutePathEntriesAreSearched) {
    // Six entries come out of this string, two of them empty. Only two are absolute; an empty
    // entry in a search path traditionally means the current folder, so it is dropped like the
    // relative ones.
    EXPECT_EQ(AbsoluteSearchFolders(QStringLiteral("/usr/bin::bin:./tools:/opt/x/bin:")),
              (QStringList{QStringLiteral("/usr/bin"), QStringLiteral("/opt/x/bin")}));
}

TEST_F(ShellTest, FilesOpenAsLocalFilesAndLinksOnlyAsWebAddresses) {
    const CShell shell(Recorder(), QStringList{});
    // The file is never created here: opening hands over the address without requiring that the
    // file exists.
    ASSERT_TRUE(shell.OpenFile(dir_.Path() / "Help" / "index.html"));
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_TRUE(opened_[0].isLocalFile());
    EXPECT_EQ(opened_[0].toLocalFile(), Q(dir_.Path() / "Help" / "index.html"));

    struct Case {
        const char* address;
        bool opened;
    };
    // Spaces around the address and capitals in the scheme are tolerated. A scheme other than http
    // or https, a bare path and an address without a host are refused.
    for (const Case& c :
         {Case{"https://www.example.com/keyboards", true}, Case{" HTTP://example.com ", true},
          Case{"file:///etc/passwd", false}, Case{"javascript:alert(1)", false},
          Case{"/usr/bin/xterm", false}, Case{"https://", false}, Case{"", false}}) {
        // Emptied for each address, so that the count below belongs to this one alone.
        opened_.clear();
        EXPECT_EQ(shell.OpenLink(QString::fromLatin1(c.address)), c.opened) << c.address;
        EXPECT_EQ(opened_.size(), c.opened ? 1u : 0u) << c.address;
    }
}

} // namespace
} // namespace tesselix
