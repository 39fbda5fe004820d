#pragma once

#include "core/lighting/LightingController.h"
#include "tests/core/lighting/LightingKeyboard.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

namespace tesselix::test {

// A lighting controller on a recording keyboard, with its per-user folder in a fresh
// temporary folder.
class LightingFixture : public ::testing::Test {
protected:
    LightingFixture() {
        std::filesystem::create_directories(paths.userFolder);
        lighting = std::make_unique<CLightingController>(device, host, paths);
    }

    // The keyboard offers `effects`; reads the lighting and forgets the commands so far.
    void Read(std::initializer_list<std::uint8_t> effects = {1, 4, 6, 7, 12, 17, 18, 20}) {
        device.OfferEffects(effects);
        ASSERT_EQ(lighting->ReadLighting(), 0);
        device.log.clear();
    }

    void TurnViewOnInFile(int profile) {
        CIniFile::WriteString(paths.SettingsFile(), "KEYCOLOR", "Profile" + std::to_string(profile),
                              "1");
    }

    TempDir dir;
    CLightingKeyboard device;
    CRecordingHost host;
    UserLightingPaths paths{dir / "QD-731", dir.Path() / "Skins" / "UserDengColor_"};
    std::unique_ptr<CLightingController> lighting;
};

} // namespace tesselix::test
