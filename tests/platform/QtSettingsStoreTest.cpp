/*
 * Opens the program settings and the language store on real files below a temporary folder, to
 * which the fixture redirects Qt's native user settings before each test. Values are written, the
 * stores are destroyed and opened again, and the results are read through the stores or from the
 * file system. The length test also swaps the process-wide fatal problem handler for one that
 * records reasons, so that a refused file does not end the test run.
 */
#include "platform/QtSettingsStore.h"

#include "core/base/FatalProblem.h"
#include "core/base/FileIo.h"
#include "tests/support/TempDir.h"

#include <QSettings>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tesselix {
namespace {

class QtSettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The path is static in QSettings and affects only objects made afterwards, so it has to
        // be set before a test opens a store.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(dir_.Path().string()));
    }
    test::TempDir dir_;
};

TEST_F(QtSettingsStoreTest, KeepsValuesPerStoreAndSection) {
    {
        // The inner scope destroys both stores before they are opened again, so the values read
        // below do not come from the objects that wrote them.
        auto program = OpenProgramSettings();
        auto language = OpenLanguageStore();
        program->WriteDword("PROFILES", "Flip", 1);
        program->WriteString("PROFILES", "List", "a,b");
        language->WriteDword("", "dwLanguageId", 0x040C);
    }
    auto program = OpenProgramSettings();
    auto language = OpenLanguageStore();
    EXPECT_EQ(program->ReadDword("PROFILES", "Flip"), 1u);
    EXPECT_EQ(program->ReadDword("profiles_other", "Flip"), std::nullopt);
    EXPECT_EQ(program->ReadString("PROFILES", "List"), "a,b");
    EXPECT_EQ(language->ReadDword("", "dwLanguageId"), 0x040Cu);
    EXPECT_EQ(program->ReadDword("", "dwLanguageId"), std::nullopt);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "Tesselix_Morvane" / "LUMEN-Q610.conf"));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "QD-731.conf"));
}

// The settings file is the user's alone: a new one is made 0600, and one that exists with
// looser permissions ends 0600 once the program opens it.
TEST_F(QtSettingsStoreTest, TheSettingsFileEndsPrivateHoweverItExisted) {
    namespace fs = std::filesystem;
    const fs::path file = dir_ / "Tesselix_Morvane" / "LUMEN-Q610.conf";
    const auto modeOf = [&] { return static_cast<unsigned>(fs::status(file).permissions()); };
    {
        auto program = OpenProgramSettings();
        program->WriteDword("PROFILES", "Flip", 1);
        // Checked while the store is still open: the file must not be readable by others even
        // until the store closes.
        EXPECT_EQ(modeOf(), 0600u) << "new, as soon as it is written";
    }
    EXPECT_EQ(modeOf(), 0600u);
    for (const unsigned mode : {0644u, 0666u, 0640u}) {
        // Printed in decimal: a failure for 0644 is traced as 420.
        SCOPED_TRACE(mode);
        fs::permissions(file, static_cast<fs::perms>(mode));
        {
            auto program = OpenProgramSettings();
            // Tightening the permissions must leave the contents readable and unchanged.
            EXPECT_EQ(program->ReadDword("PROFILES", "Flip"), 1u);
            EXPECT_EQ(modeOf(), 0600u) << "an existing file, once opened";
            // A write may replace the file with a new one, so the mode is checked again once the
            // store has closed.
            program->WriteString("PROFILES", "List", "a");
        }
        EXPECT_EQ(modeOf(), 0600u) << "and after a write";
    }
}

TEST_F(QtSettingsStoreTest, AValueThatIsNotANumberIsNoDword) {
    auto language = OpenLanguageStore();
    language->WriteString("", "dwLanguageId", "French");
    EXPECT_EQ(language->ReadDword("", "dwLanguageId"), std::nullopt);
    // A negative number must give no value instead of wrapping round to 4294967295.
    language->WriteString("", "dwLanguageId", "-1");
    EXPECT_EQ(language->ReadDword("", "dwLanguageId"), std::nullopt);
}

// Qt reads a settings file whole as it opens it: a file far longer than the program ever
// writes ends the start with a reason that names it, before it is read.
TEST_F(QtSettingsStoreTest, ASettingsFileFarTooLongIsRefusedWithItsName) {
    namespace fs = std::filesystem;
    std::vector<std::string> reasons;
    const FatalProblemHandler before =
        SetFatalProblemHandler([&](int, const std::string& reason) { reasons.push_back(reason); });
    // Needed because the files are written here before any store has been opened.
    fs::create_directories(dir_ / "Tesselix_Morvane");
    struct Case {
        const char* name;
        fs::path file;
        std::size_t size;
        std::function<std::unique_ptr<CSettingsStore>()> open;
        bool refused;
    };
    // The limit itself is still accepted and one byte more is refused: 65536 passes and 65537 does
    // not for the language store.
    const Case cases[] = {
        {"language store at its limit", dir_ / "QD-731.conf", 64 * 1024, OpenLanguageStore, false},
        {"language store past it", dir_ / "QD-731.conf", 64 * 1024 + 1, OpenLanguageStore, true},
        {"program settings at their limit", dir_ / "Tesselix_Morvane" / "LUMEN-Q610.conf",
         1024 * 1024, OpenProgramSettings, false},
        {"program settings past it", dir_ / "Tesselix_Morvane" / "LUMEN-Q610.conf", 1024 * 1024 + 1,
         OpenProgramSettings, true},
        {"the organisation's fallback past it", dir_ / "Tesselix_Morvane.conf", 1024 * 1024 + 1,
         OpenProgramSettings, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reasons.clear();
        const std::string head = "[PROFILES]\nFlip=1\n";
        // Pads with semicolons, which start a comment in an INI file, so the contents stay valid
        // at any size. The head has 18 bytes, so a file of 65536 gets 65518 of them.
        ASSERT_TRUE(WriteFileAtomically(c.file, head + std::string(c.size - head.size(), ';')));
        c.open();
        // An ASSERT, because the next check reads reasons[0], which must exist.
        ASSERT_EQ(reasons.size(), c.refused ? 1u : 0u);
        if (c.refused) {
            EXPECT_NE(reasons[0].find(c.file.string()), std::string::npos) << reasons[0];
        }
        // The program's own file left over the limit would be refused again in the fallback case,
        // and the reason could name the wrong file.
        fs::remove(c.file);
    }
    // The recording handler refers to the local `reasons`, so it must not stay installed after the
    // test.
    SetFatalProblemHandler(before);
}

} // namespace
} // namespace tesselix
