/*
 * Fills one set of pictures from the skin and lets buttons pick their faces from it. Load() has to
 * succeed first, since Faces() hands out whatever the members hold, null included.
 */
#include "gui/main/MainPictures.h"

#include "gui/widgets/BaseDialog.h"

namespace tesselix {

bool MainPictures::Load(const CBaseDialog& window) {
    const std::string_view names[] = {kMainNormalPicture, kMainOverPicture, kMainDownPicture,
                                      kMainDisablePicture};
    // The order of the names sets each picture's index, which Faces() reaches through MainPicture,
    // so both orders must agree.
    for (std::size_t i = 0; i < states.size(); ++i) {
        states[i] = window.LoadStateSurface(names[i], CBaseDialog::MissingPicture::EndsProgram);
        if (!states[i]) {
            return false;
        }
    }
    arrow = window.LoadStateSurface(kMainArrowPicture, CBaseDialog::MissingPicture::EndsProgram);
    colourOff =
        window.LoadStateSurface(kMainColor0Picture, CBaseDialog::MissingPicture::EndsProgram);
    colourOn =
        window.LoadStateSurface(kMainColor1Picture, CBaseDialog::MissingPicture::EndsProgram);
    return arrow && colourOff && colourOn;
}

void MainPictures::Release() const {
    for (const SkinSurface* surface :
         {&states[0], &states[1], &states[2], &states[3], &arrow, &colourOff, &colourOn}) {
        // Load() stops at the first missing state picture, so later members can still be null
        // here.
        if (*surface != nullptr) {
            (*surface)->Release();
        }
    }
}

ButtonFaces MainPictures::Faces(const MainFaces& faces) const {
    const auto surface = [this](MainPicture picture) {
        return states[static_cast<std::size_t>(picture)];
    };
    return {surface(faces[0]), surface(faces[1]), surface(faces[2]), surface(faces[3]),
            surface(faces[4])};
}

} // namespace tesselix
