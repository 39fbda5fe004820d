#include "gui/main/LightingPane.h"

#include "core/lighting/KeySlots.h"
#include "core/lighting/KeyTints.h"
#include "core/lighting/LightingController.h"
#include "gui/widgets/PngButton.h"

namespace tesselix {
namespace {

constexpr int kKeyCapCornerRadius = 5;
constexpr int kUserLightingEffect = 20;

} // namespace

CLightingPane::CLightingPane(CBaseDialog& window, const MainPictures& pictures,
                             CDeviceCommands& device, CLightingHost& host, UserLightingPaths paths,
                             ButtonOf buttonOf)
    : CMainPane(window, pictures),
      controller_(std::make_unique<CLightingController>(device, host, std::move(paths))),
      painted_(std::make_unique<KeyTints>()), buttonOf_(std::move(buttonOf)) {
    setObjectName(QStringLiteral("LightingPane"));
    // The report-rate buttons.
    Buttons().AddFromTable({1147, 1168, 1169, 1170});
}

CLightingPane::~CLightingPane() = default;

void CLightingPane::ReadOnAttach(int activeProfile) {
    controller_->SetCurrentProfile(activeProfile);
    controller_->ReadLighting(CLightingController::UserLightingOnRead::FillAndSend);
    if (controller_->Effects().Offers(kUserLightingEffect)) {
        controller_->RecomputeBaseFlags();
    }
    Repaint();
}

void CLightingPane::ReadAgain() {
    controller_->ReadLighting();
    Repaint();
}

bool CLightingPane::OnKeyButtonClicked(int controlId) {
    if (!controller_->OnKeyButtonClicked(controlId)) {
        return false;
    }
    Repaint();
    return true;
}

void CLightingPane::OnPreviewTimer() {
    controller_->OnPreviewTimer();
    Repaint();
}

void CLightingPane::Repaint() {
    // The lighting controls, once built, paint from controller_->Controls() here as well.
    const KeyTints& tints = controller_->Tints();
    for (std::size_t index = 0; index < KeySlotGrid().size(); ++index) {
        const auto tint = tints.At(index);
        if (tint == painted_->At(index)) {
            continue;
        }
        CPngButton* button = buttonOf_(KeySlotGrid()[index].controlId);
        if (button == nullptr) {
            continue;
        }
        if (tint) {
            button->SetTint(QColor(tint->red, tint->green, tint->blue), KeyTints::kStrength,
                            kKeyCapCornerRadius);
        } else {
            button->ClearTint();
        }
    }
    *painted_ = tints;
}

} // namespace tesselix
