#pragma once

#include "core/keys/ProfileImage.h"
#include "core/macros/MacroStore.h"

#include <memory>

namespace tesselix {

// What the user assigns to keys: the profile image, the texts of its program and text
// keys, and the macros that its macro keys play. The application owns one; every part of
// it is read and replaced only under the configuration lock.
struct Configuration {
    std::unique_ptr<ProfileImage> image; // null while no image is loaded
    CKeyTextTable texts;
    CMacroStore macros;
};

} // namespace tesselix
