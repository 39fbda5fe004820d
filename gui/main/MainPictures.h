#pragma once

#include "core/text/SkinLayouts.h"
#include "gui/widgets/PngButton.h"
#include "gui/widgets/SkinPicture.h"

#include <array>

namespace tesselix {

class CBaseDialog;

// The main window's state pictures (normal, hover, pressed, disabled) that every image
// button of the window cuts its faces from, and the pictures of the colour-selection marks.
struct MainPictures {
    std::array<SkinSurface, 4> states;
    SkinSurface colourOff;
    SkinSurface colourOn;
    SkinSurface arrow;

    // Loads every picture from the window's skin; a missing one ends the program (and the
    // result is then false).
    bool Load(const CBaseDialog& window);
    ButtonFaces Faces(const MainFaces& faces) const;
    // Frees every picture's pixels while the window is hidden; each is drawn again when a
    // button next paints from it.
    void Release() const;
};

} // namespace tesselix
