#pragma once

#include "gui/main/MainPane.h"

#include <string>

namespace tesselix {

// The profile bar: the profile manager button with the active profile's name, the three
// profile buttons with the active one checked, and the default button.
class CProfileBar final : public CMainPane {
    Q_OBJECT

public:
    static constexpr int kProfileManagerId = 1005;
    static constexpr int kFirstProfileButtonId = 1135;
    static constexpr int kDefaultId = 1138;

    CProfileBar(CBaseDialog& window, const MainPictures& pictures);

    // Captions of the profile and default buttons in a language (an index of the
    // language files).
    void ApplyTexts(int languageIndex);
    // Shows `name` as the profile manager button's caption and in its tooltip.
    void ShowProfileName(const std::string& name);
    // Checks the button of `profile` and unchecks the others.
    void CheckProfileButton(int profile);
};

} // namespace tesselix
