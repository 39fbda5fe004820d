/*
 * Checks that the reason for the active profile is worded in French, joins the tray tip as a line
 * of its own, and survives ApplyTexts.
 */
#include "core/base/Settings.h"
#include "core/text/Text.h"
#include "gui/main/AutoSwitchTexts.h"
#include "gui/tray/TrayIcon.h"

#include <gtest/gtest.h>

namespace tesselix {
namespace {

// The tray tip's line about why the keyboard has its profile, in the program's texts.
TEST(TrayReasonTest, TipSaysWhyTheProfileIsActive) {
    CMemorySettingsStore store;
    // The fixed language id keeps the expected texts independent of the system's language.
    CLocalizedText texts(TESSELIX_OUTPUT_DIR, &store, [] { return std::uint16_t{0x040C}; });
    InstallLocalizedText(&texts);
    CTrayIcon tray;
    tray.Create();
    const QString plain = tray.ToolTip();

    EXPECT_EQ(ProfileReasonText({}), "");
    // Profiles count from 0 in the code and from 1 in the text, so 1 reads "Profil 2".
    EXPECT_EQ(ProfileReasonText({SwitchReason::Rule, 1, "steam_app_42"}),
              "Profil 2, pour steam_app_42");
    EXPECT_EQ(ProfileReasonText({SwitchReason::Manual, 0, ""}), "Profil 1, choisi à la main");
    EXPECT_EQ(ProfileReasonText({SwitchReason::Fallback, 2, ""}),
              "Profil 3, aucune règle pour l'application active");

    tray.SetProfileReason(ProfileReasonText({SwitchReason::Rule, 1, "game"}));
    EXPECT_EQ(tray.ToolTip(), plain + "\nProfil 2, pour game");
    tray.ApplyTexts();
    EXPECT_EQ(tray.ToolTip(), plain + "\nProfil 2, pour game");
    tray.SetProfileReason(QString(300, 'x'));
    EXPECT_EQ(tray.ToolTip().size(), kTrayTipMaxLength);
    tray.SetProfileReason({});
    EXPECT_EQ(tray.ToolTip(), plain);
    // The texts are a local object, so they are uninstalled before they go out of scope.
    InstallLocalizedText(nullptr);
}

} // namespace
} // namespace tesselix
