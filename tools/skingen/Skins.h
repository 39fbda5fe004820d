#pragma once

#include "SkinOutput.h"

namespace tesselix::skingen {

// Each writes one window's layout file and pictures into the output; problems with the
// layout go into the source's errors.
void GenerateMainSkin(const SkinSource& source, SkinOutput& output);
void GenerateLightingBitmaps(const SkinSource& mainSource, SkinOutput& output);
void GenerateCompositeSkin(const SkinSource& source, SkinOutput& output);
void GenerateProfileSkin(const SkinSource& source, SkinOutput& output);

// Window sizes; every rectangle of a layout file lies inside its window.
inline constexpr QSize kMainWindowSize{1184, 484};
inline constexpr QSize kCompositeWindowSize{600, 462};
inline constexpr QSize kProfileWindowSize{480, 338};
inline constexpr int kWindowRadius = 12;
inline constexpr int kTitleBarHeight = 48;

} // namespace tesselix::skingen
