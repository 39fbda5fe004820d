#pragma once

#include "core/lighting/LightingHost.h"
#include "core/lighting/UserLightingFile.h"
#include "gui/main/MainPane.h"

#include <functional>
#include <memory>

namespace tesselix {

class CDeviceCommands;
class CLightingController;
class CPngButton;
class KeyTints;

// The lighting panel of the main window: it owns the lighting controls and the lighting
// controller, forwards the window's events to the controller and paints what it shows onto
// the key buttons. (The lighting's key-button table and the key catalogue's each name a
// constant kKeyButtonCount, so the window reaches the lighting only through here.)
class CLightingPane final : public CMainPane {
    Q_OBJECT

public:
    // The key buttons, which belong to the keyboard picture.
    using ButtonOf = std::function<CPngButton*(int controlId)>;

    CLightingPane(CBaseDialog& window, const MainPictures& pictures, CDeviceCommands& device,
                  CLightingHost& host, UserLightingPaths paths, ButtonOf buttonOf);
    ~CLightingPane() override;

    CLightingController& Controller() { return *controller_; }

    // Keyboard attach: the keyboard's active profile becomes the current one when it is
    // 0 to 2; the lighting is read with the user lighting filled in and sent.
    void ReadOnAttach(int activeProfile);
    // The keyboard reported a lighting change.
    void ReadAgain();
    // True when the click went to the lighting (painting a key's colour).
    bool OnKeyButtonClicked(int controlId);
    void OnPreviewTimer();
    // Paints the preview tints onto the key buttons that changed since the last paint.
    void Repaint();

private:
    std::unique_ptr<CLightingController> controller_;
    std::unique_ptr<KeyTints> painted_;
    ButtonOf buttonOf_;
};

} // namespace tesselix
