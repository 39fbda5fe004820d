#pragma once

#include "core/lighting/KeySlots.h"
#include "core/lighting/KeyTints.h"
#include "core/lighting/LightingState.h"
#include "core/lighting/PreviewRandom.h"
#include "core/lighting/PreviewTables.h"

#include <array>
#include <cstdint>
#include <memory>

namespace tesselix {

// The animated preview of the selected effect on the key buttons. It draws from the
// effect code, direction, multi-colour flag and single colour of the lighting state and
// sends nothing to the keyboard. Each tick changes only the tints its effect draws; effect
// 20 draws nothing, so the user lighting's key colours stay.
//
// Choices of this preview where the effect is the keyboard's own and cannot be copied:
// effect 10 sparkles through the path in steps of 37 positions (SparkleSequence); effect
// 14's sweep rows 4 to 19 advance two fronts, one from each end of the keyboard, until
// they meet in the middle of the letters, and its pairs 4 to 15 keep turning a line
// through the middle of the letters, ending with L and O, then P and ;: (PreviewSweep,
// PreviewPairs).
class CPreviewEngine {
public:
    explicit CPreviewEngine(std::unique_ptr<CPreviewRandom> random = nullptr);

    // The next tick that finds the lighting view on starts the effects over. A new
    // engine starts with a restart pending, so that every effect begins from its start.
    void MarkRestart() { restartPending_ = true; }

    // One tick of the preview timer: nothing at all while the state's lighting view is
    // off; otherwise a pending restart, then one step of the state's effect.
    void Tick(const LightingState& state, KeyTints& tints);

    // The glow level (0–255) of a key in the glow set that a reacting effect (10, 13, 14,
    // 15, 16) draws; 0 for other effects and keys without a slot.
    std::uint8_t GlowLevel(int effect, int controlId) const;

private:
    // Per preview slot: a level that fades and a hue in the extended wheel.
    struct GlowSet {
        std::array<std::uint8_t, kKeySlotCount> level{};
        std::array<std::uint8_t, kKeySlotCount> hue{};
    };
    // Ripple marks: four planes A, B, C, D of one byte per grid column, bit r for row r
    // (bits 6 and 7 lie below the keyboard and are never drawn).
    struct RipplePlanes {
        std::array<std::array<std::uint8_t, kPreviewColumns>, 4> planes{};

        std::uint8_t Union(int column) const;
        void MarkAll(int column, int bit);
        void Move();
        void MoveVertically();
    };

    struct StepContext;

    void Restart();
    void RunEffect(const StepContext& step);

    void PaintColumn(const StepContext& step, int column, Colour colour);
    void PaintRow(const StepContext& step, int row, Colour colour);
    void PaintGrid(const StepContext& step, Colour colour);

    void StepWave1(const StepContext& step);
    void StepWave2(const StepContext& step);
    void StepWave3(const StepContext& step);
    void StepWheel4(const StepContext& step);
    void StepBreath5(const StepContext& step);
    void StepStatic6(const StepContext& step);
    void StepSparkles10(const StepContext& step);
    void StepWheel11(const StepContext& step);
    void StepRows12(const StepContext& step);
    void StepRipple13(const StepContext& step);
    void StepDemonstration14(const StepContext& step);
    void StepRain15(const StepContext& step);
    void StepCorners16(const StepContext& step);
    void StepRings18(const StepContext& step);

    void LightFronts(const StepContext& step, const RipplePlanes& group, GlowSet& glow);
    void LightKey(const StepContext& step, GlowSet& glow, int slot, std::uint8_t hue);
    void DrawGlow(const StepContext& step, GlowSet& glow, std::uint8_t (*fade)(std::uint8_t));
    const GlowSet* GlowSetOf(int effect) const;

    std::unique_ptr<CPreviewRandom> random_;
    bool restartPending_ = true;

    std::array<int, 19> phase_{}; // by effect code, for the simple effects
    std::array<int, kPreviewPathLength> wheelOffsets11_{};
    bool started11_ = false;
    bool started13_ = false;
    int sharedCounter_ = 0; // effects 14, 15 and 18
    int stage14_ = 0;
    std::uint8_t hue14_ = 0;
    int sparklePosition10_ = 0;

    GlowSet sharedGlow_; // effects 10 and 15
    GlowSet glow13_;
    GlowSet glow14_;
    GlowSet glow16_;
    RipplePlanes ripples13_;
    RipplePlanes ripples14_;
    RipplePlanes ripples15_;
    RipplePlanes ripples16_;
};

} // namespace tesselix
