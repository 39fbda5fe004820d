#include "platform/QtSettingsStore.h"

#include "tests/support/TempDir.h"

#include <QSettings>
#include <gtest/gtest.h>

namespace tesselix {
namespace {

class QtSettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(dir_.Path().string()));
    }
    test::TempDir dir_;
};

TEST_F(QtSettingsStoreTest, KeepsValuesPerStoreAndSection) {
    {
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

TEST_F(QtSettingsStoreTest, AValueThatIsNotANumberIsNoDword) {
    auto language = OpenLanguageStore();
    language->WriteString("", "dwLanguageId", "French");
    EXPECT_EQ(language->ReadDword("", "dwLanguageId"), std::nullopt);
    language->WriteString("", "dwLanguageId", "-1");
    EXPECT_EQ(language->ReadDword("", "dwLanguageId"), std::nullopt);
}

} // namespace
} // namespace tesselix
