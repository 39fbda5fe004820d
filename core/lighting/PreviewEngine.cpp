/*
 * Animates the keyboard preview, one frame per Tick, by writing key colours into the caller's
 * tints. Simple effects advance a phase and look up a colour wheel or brightness curve for each
 * column, row, path position or ring. The others light keys at full level in a glow set, often
 * where ripple marks pass, and DrawGlow then fades and paints that set. Effects 10 and 15 share
 * one glow set, and 14, 15 and 18 share one counter, so each of them must cope with what another
 * left behind.
 */
#include "core/lighting/PreviewEngine.h"

#include "core/lighting/KeyButtonIds.h"

namespace tesselix {

namespace {

// Marks a table cell without a key. Test for it before At, which would turn -1 into a huge index.
constexpr int kNoIndex = -1;
constexpr int kFullLevel = 255;
constexpr int kRandomHues = 255; // random hues run from 0 to 254
constexpr int kTopBit = 0;
constexpr int kBottomBit = 6; // the first row below the keyboard
constexpr std::uint8_t kTopMark = 1u << kTopBit;
constexpr std::uint8_t kBottomMark = 1u << kBottomBit;

enum Plane { kPlaneA, kPlaneB, kPlaneC, kPlaneD };

// The tables of PreviewTables resolved to tint indexes and preview slots once.
struct Layout {
    // Tint indexes address KeyTints, slots address the level and hue arrays of a glow set; keep
    // the two apart.
    std::array<std::array<int, kPreviewColumns>, kPreviewRows> cellTint{};
    std::array<std::array<int, kPreviewColumns>, kPreviewRows> cellSlot{};
    std::array<int, kPreviewPathLength> pathTint{};
    std::array<int, kPreviewPathLength> pathSlot{};
    std::array<std::array<int, 12>, 12> ringTint{};
    std::array<std::array<int, 6>, 20> sweepSlot{};
    std::array<std::array<int, 2>, 16> pairSlot{};
    int slotOfL = kNoIndex;
    int slotOfLeftCtrl = kNoIndex;
    int rowOfP = 0;
    int columnOfP = 0;
};

// Control 0 is an empty cell in the preview tables and is not looked up.
int TintIndexOf(int controlId) {
    return controlId == 0 ? kNoIndex : KeyTints::IndexOf(controlId);
}

int SlotOf(int controlId) {
    return controlId == 0 ? kNoIndex : KeySlotOf(controlId);
}

// Applies one lookup to each entry of a table and keeps its shape; the sizes are deduced from the
// argument, so tables of different dimensions go through the same code.
template <std::size_t Rows, std::size_t Columns>
std::array<std::array<int, Columns>, Rows>
Resolve(const std::array<std::array<int, Columns>, Rows>& keys, int (*resolve)(int)) {
    std::array<std::array<int, Columns>, Rows> resolved{};
    for (std::size_t row = 0; row < Rows; ++row) {
        for (std::size_t column = 0; column < Columns; ++column) {
            resolved[row][column] = resolve(keys[row][column]);
        }
    }
    return resolved;
}

Layout BuildLayout() {
    Layout layout;
    const PreviewGrid& grid = PreviewKeyGrid();
    layout.cellTint = Resolve(grid, TintIndexOf);
    layout.cellSlot = Resolve(grid, SlotOf);
    for (std::size_t i = 0; i < kPreviewPathLength; ++i) {
        layout.pathTint[i] = TintIndexOf(PreviewPath()[i]);
        layout.pathSlot[i] = SlotOf(PreviewPath()[i]);
    }
    layout.ringTint = Resolve(PreviewRings(), TintIndexOf);
    layout.sweepSlot = Resolve(PreviewSweep(), SlotOf);
    layout.pairSlot = Resolve(PreviewPairs(), SlotOf);
    layout.slotOfL = SlotOf(keybutton::kL);
    layout.slotOfLeftCtrl = SlotOf(keybutton::kLeftCtrl);
    // Finds the cell where the ripple of effect 14 starts. If P filled several cells, the last one
    // in row order would win.
    for (int row = 0; row < kPreviewRows; ++row) {
        for (int column = 0; column < kPreviewColumns; ++column) {
            if (grid[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] ==
                keybutton::kP) {
                layout.rowOfP = row;
                layout.columnOfP = column;
            }
        }
    }
    return layout;
}

// Resolved on first use and then shared by all engines, so the ticks do no control id lookups for
// these tables.
const Layout& PreviewLayout() {
    static const Layout layout = BuildLayout();
    return layout;
}

std::size_t At(int index) {
    return static_cast<std::size_t>(index);
}

} // namespace

// Bundles what a step needs for one tick. It holds only references, so it must not be kept after
// Tick returns.
struct CPreviewEngine::StepContext {
    const LightingState& state;
    KeyTints& tints;
    const Layout& layout;

    bool Multi() const { return state.multiColour; }
    int Direction() const { return state.direction; }
};

// A null generator is replaced by the clock-seeded one, so random_ can be used without a check.
CPreviewEngine::CPreviewEngine(std::unique_ptr<CPreviewRandom> random)
    : random_(random ? std::move(random) : std::make_unique<CClockSeededRandom>()) {}

// In a column byte, bit n is row n: bits 0–5 lie on the keyboard, bit 6 just below it.
std::uint8_t CPreviewEngine::RipplePlanes::Union(int column) const {
    const auto at = At(column);
    return static_cast<std::uint8_t>(planes[kPlaneA][at] | planes[kPlaneB][at] |
                                     planes[kPlaneC][at] | planes[kPlaneD][at]);
}

// Setting the mark in all four planes is what lets a ripple spread in every direction from one
// point.
void CPreviewEngine::RipplePlanes::MarkAll(int column, int bit) {
    for (auto& plane : planes) {
        plane[At(column)] = static_cast<std::uint8_t>(plane[At(column)] | (1u << bit));
    }
}

// A and B move marks down (towards higher bits), C and D up; A and D spread them to the
// left, B and C to the right. Every byte is computed from the planes before the move.
void CPreviewEngine::RipplePlanes::Move() {
    // The copy is needed because neighbours are read while columns are overwritten from left to
    // right: without it, B and C would carry a mark across the whole board in one move.
    const auto before = planes;
    constexpr std::size_t last = kPreviewColumns - 1;
    for (std::size_t j = 0; j < kPreviewColumns; ++j) {
        const auto& a = before[kPlaneA];
        const auto& b = before[kPlaneB];
        const auto& c = before[kPlaneC];
        const auto& d = before[kPlaneD];
        // A mark at column 9, bit 6 in all planes becomes bit 5 and bit 7 in column 9, and bit 6
        // in columns 8 and 10. The front thus grows as a diamond. Marks shifted past either end of
        // the byte or past the outer columns are lost.
        planes[kPlaneA][j] = static_cast<std::uint8_t>((a[j] << 1) | (j < last ? a[j + 1] : 0));
        planes[kPlaneB][j] = static_cast<std::uint8_t>((b[j] << 1) | (j > 0 ? b[j - 1] : 0));
        planes[kPlaneC][j] = static_cast<std::uint8_t>((c[j] >> 1) | (j > 0 ? c[j - 1] : 0));
        planes[kPlaneD][j] = static_cast<std::uint8_t>((d[j] >> 1) | (j < last ? d[j + 1] : 0));
    }
}

// Works in place, since each column depends only on itself. A mark set at bit 0 falls in planes A
// and B and leaves C and D at once.
void CPreviewEngine::RipplePlanes::MoveVertically() {
    for (std::size_t j = 0; j < kPreviewColumns; ++j) {
        planes[kPlaneA][j] = static_cast<std::uint8_t>(planes[kPlaneA][j] << 1);
        planes[kPlaneB][j] = static_cast<std::uint8_t>(planes[kPlaneB][j] << 1);
        planes[kPlaneC][j] = static_cast<std::uint8_t>(planes[kPlaneC][j] >> 1);
        planes[kPlaneD][j] = static_cast<std::uint8_t>(planes[kPlaneD][j] >> 1);
    }
}

// While the view is off neither the tints nor the counters change, and a pending restart waits for
// the first tick with the view on. The copy to Right Win has to follow the effect, or it would
// show the colour Fn had one frame earlier.
void CPreviewEngine::Tick(const LightingState& state, KeyTints& tints) {
    if (!state.lightingView) {
        return;
    }
    if (restartPending_) {
        Restart();
    }
    RunEffect({state, tints, PreviewLayout()});
    // Right Win has no place of its own in the preview's tables: it lights with Fn, whose
    // light it shares on the keyboard.
    tints.Set(keybutton::kRightWin, tints.Get(keybutton::kFn));
}

// Resets only part of the state: the phases, the wheel offsets of effect 11, and the ripples and
// glow of 13 and 14 carry on from where they stopped.
void CPreviewEngine::Restart() {
    sharedCounter_ = 0;
    stage14_ = 0;
    hue14_ = 0;
    sharedGlow_ = {};
    glow16_ = {};
    ripples15_ = {};
    ripples16_ = {};
    ripples15_.MarkAll(9, kBottomBit);
    // Effect 16 renews its ripples only when a mark arrives at a corner, so without this first
    // mark it would stay dark.
    ripples16_.MarkAll(1, kTopBit);
    restartPending_ = false;
}

void CPreviewEngine::RunEffect(const StepContext& step) {
    switch (step.state.effect) {
    case 1:
        StepWave1(step);
        break;
    case 2:
        StepWave2(step);
        break;
    case 3:
        StepWave3(step);
        break;
    case 4:
        StepWheel4(step);
        break;
    case 5:
        StepBreath5(step);
        break;
    case 6:
        StepStatic6(step);
        break;
    case 7:
    case 8:
    case 9:
    case 17:
    case 19:
        step.tints.ClearAll();
        break;
    case 10:
        StepSparkles10(step);
        break;
    case 11:
        StepWheel11(step);
        break;
    case 12:
        StepRows12(step);
        break;
    case 13:
        StepRipple13(step);
        break;
    case 14:
        StepDemonstration14(step);
        break;
    case 15:
        StepRain15(step);
        break;
    case 16:
        StepCorners16(step);
        break;
    case 18:
        StepRings18(step);
        break;
    default: // effect 20 keeps the key colours; unknown effects draw nothing
        break;
    }
}

// A key that spans two columns is painted with both; as the steps go from left to right, it ends
// with the colour of the right one.
void CPreviewEngine::PaintColumn(const StepContext& step, int column, Colour colour) {
    for (const auto& row : step.layout.cellTint) {
        if (row[At(column)] != kNoIndex) {
            step.tints.SetAt(At(row[At(column)]), colour);
        }
    }
}

void CPreviewEngine::PaintRow(const StepContext& step, int row, Colour colour) {
    for (const int tint : step.layout.cellTint[At(row)]) {
        if (tint != kNoIndex) {
            step.tints.SetAt(At(tint), colour);
        }
    }
}

void CPreviewEngine::PaintGrid(const StepContext& step, Colour colour) {
    for (int row = 0; row < kPreviewRows; ++row) {
        PaintRow(step, row, colour);
    }
}

// Neighbouring columns lie 9 wheel entries apart, and the remainder joins the ends: with phase
// 190, column 1 reads entry 199 % 192 = 7.
void CPreviewEngine::StepWave1(const StepContext& step) {
    int& phase = phase_[1];
    if (step.Multi()) {
        phase = StepPhase(phase, 9, 192, step.Direction());
        for (int c = 0; c < kPreviewColumns; ++c) {
            PaintColumn(step, c, ColourWheel()[At((phase + 9 * c) % 192)]);
        }
        return;
    }
    // Both modes use the same phase, which may come from the longer 192-entry cycle when
    // multi-colour is switched off; the remainder by 96 below keeps the curve index in range.
    phase = StepPhase(phase, 7, 96, step.Direction());
    for (int c = 0; c < kPreviewColumns; ++c) {
        PaintColumn(step, c,
                    ScaleColour(step.state.singleColour, CurveW()[At((phase + 7 * c) % 96)]));
    }
}

void CPreviewEngine::StepWave2(const StepContext& step) {
    int& phase = phase_[2];
    if (step.Multi()) {
        phase = StepPhase(phase, 4, 192, step.Direction());
        for (int c = 0; c < kPreviewColumns; ++c) {
            PaintColumn(step, c, ColourWheel()[At((phase + 5 * c) % 192)]);
        }
        return;
    }
    // The phase is stepped with a fixed direction here; the chosen direction acts through the sign
    // of the walk across the columns.
    phase = StepPhase(phase, 4, 128, 1);
    int index = phase;
    for (int c = 0; c < kPreviewColumns; ++c) {
        if (step.state.direction == kDirectionFirst) {
            index += 5;
            // Wraps by hand: 126 + 5 = 131 becomes 3, and in the other branch 2 - 5 = -3 becomes
            // 125. Index 128 itself is not wrapped, so CurveP must have an entry for it.
            if (index > 128) {
                index -= 128;
            }
        } else {
            index -= 5;
            if (index < 0) {
                index += 128;
            }
        }
        PaintColumn(step, c, ScaleColour(step.state.singleColour, CurveP()[At(index)]));
    }
}

// Like the first wave, but running from key to key along the path. Path entries are used without a
// test for kNoIndex, so each must name a real key.
void CPreviewEngine::StepWave3(const StepContext& step) {
    int& phase = phase_[3];
    const auto& path = step.layout.pathTint;
    if (step.Multi()) {
        phase = StepPhase(phase, 4, 192, step.Direction());
        for (int i = 0; i < kPreviewPathLength; ++i) {
            step.tints.SetAt(At(path[At(i)]), ColourWheel()[At((phase + 5 * i) % 192)]);
        }
        return;
    }
    phase = StepPhase(phase, 4, 96, step.Direction());
    for (int i = 0; i < kPreviewPathLength; ++i) {
        step.tints.SetAt(At(path[At(i)]),
                         ScaleColour(step.state.singleColour, CurveW()[At((phase + 5 * i) % 96)]));
    }
}

void CPreviewEngine::StepWheel4(const StepContext& step) {
    int& phase = phase_[4];
    phase = StepPhase(phase, 2, 192, step.Direction());
    PaintGrid(step, ColourWheel()[At(phase)]);
}

// Breathes with and without multi-colour alike; only the colours differ.
void CPreviewEngine::StepBreath5(const StepContext& step) {
    int& phase = phase_[5];
    phase = StepPhase(phase, 2, 128, 1);
    const std::uint8_t level = CurveB()[At(phase)];
    for (int c = 0; c < kPreviewColumns; ++c) {
        // There is no remainder here, so 7 * c must stay inside the wheel; column 22 reads entry
        // 154.
        const Colour colour = step.Multi() ? ColourWheel()[At(7 * c)] : step.state.singleColour;
        PaintColumn(step, c, ScaleColour(colour, level));
    }
}

void CPreviewEngine::StepStatic6(const StepContext& step) {
    if (!step.Multi()) {
        PaintGrid(step, step.state.singleColour);
        return;
    }
    for (int c = 0; c < kPreviewColumns; ++c) {
        // Column 21 reads entry 189; the next would need 198, past the 192 entries the other
        // effects cycle through, so it takes entry 0.
        PaintColumn(step, c, ColourWheel()[At(c <= 21 ? 9 * c : 0)]);
    }
}

// Lights three more keys per tick. The stored sequence gives path positions, not slots, hence the
// second lookup through pathSlot; the position survives from tick to tick and wraps at the path
// length.
void CPreviewEngine::StepSparkles10(const StepContext& step) {
    random_->Reseed();
    for (int i = 0; i < 3; ++i) {
        sparklePosition10_ = (sparklePosition10_ + 1) % kPreviewPathLength;
        const int position = SparkleSequence()[At(sparklePosition10_)];
        const int slot = step.layout.pathSlot[At(position)];
        sharedGlow_.level[At(slot)] = kFullLevel;
        sharedGlow_.hue[At(slot)] = static_cast<std::uint8_t>(random_->Below(kRandomHues));
    }
    DrawGlow(step, sharedGlow_, FadeA);
}

void CPreviewEngine::StepWheel11(const StepContext& step) {
    // Done once per engine: each key starts 33 entries after the one before it, giving 33, 66, 99,
    // 132, 165, then 198 - 192 = 6.
    if (!started11_) {
        int offset = 0;
        for (auto& start : wheelOffsets11_) {
            offset += 33;
            if (offset > 192) {
                offset -= 192;
            }
            start = offset;
        }
        started11_ = true;
    }
    for (int i = 0; i < kPreviewPathLength; ++i) {
        int& offset = wheelOffsets11_[At(i)];
        // Advancing before the lookup matters: a start offset can be exactly 192, which becomes
        // 195 and then 0 here and so never reaches the wheel.
        offset += 3;
        if (offset >= 192) {
            offset = 0;
        }
        step.tints.SetAt(At(step.layout.pathTint[At(i)]), ColourWheel()[At(offset)]);
    }
}

void CPreviewEngine::StepRows12(const StepContext& step) {
    int& phase = phase_[12];
    phase = StepPhase(phase, 3, 192, step.Direction());
    for (int r = 0; r < kPreviewRows; ++r) {
        // Six rows at 32 entries each spread over the full 192 of the wheel.
        PaintRow(step, r, ColourWheel()[At((phase + 32 * r) % 192)]);
    }
}

// A ripple from the bottom middle that, on reaching the top row at column 9, starts one
// from the top, and so back and forth. A new ripple starts when column 9 holds nothing but
// the arriving mark, across all four planes.
void CPreviewEngine::StepRipple13(const StepContext& step) {
    if (!started13_) {
        ripples13_.MarkAll(9, kBottomBit);
        started13_ = true;
    }
    // An upward mark needs six moves from bit 6 to bit 0. It must be caught before Move, because
    // the next shift drops it from the rising planes and no new ripple would start.
    if (ripples13_.Union(9) == kTopMark) {
        ripples13_.MarkAll(9, kTopBit);
    }
    // Also true on the very first tick, where it merely sets the same bits again.
    if (ripples13_.Union(9) == kBottomMark) {
        ripples13_.MarkAll(9, kBottomBit);
    }
    LightFronts(step, ripples13_, glow13_);
    ripples13_.Move();
    DrawGlow(step, glow13_, FadeA);
}

// Sweeps from both ends, then a turning line of pairs, then a ripple from P; each part
// starts when the last one has faded out.
void CPreviewEngine::StepDemonstration14(const StepContext& step) {
    constexpr int kSweepRows = static_cast<int>(std::tuple_size_v<SweepTable>);
    constexpr int kPairSteps = 31;
    const Layout& layout = step.layout;
    int& s = sharedCounter_;
    // Advances on every tick, lit keys or not, so the hues also drift while a part fades out.
    ++hue14_;
    switch (stage14_) {
    case 0:
        // The counter is shared with other effects and may come in out of range.
        if (s < 0 || s >= kSweepRows) {
            // Ends the sweep at once: a counter of 100 left by effect 18 becomes 20, and the test
            // below resets it and goes on to the pairs.
            s = kSweepRows;
        } else {
            for (const int slot : layout.sweepSlot[At(s)]) {
                if (slot != kNoIndex) {
                    // Kept to one byte, so 250 + 11 = 261 becomes 5.
                    hue14_ = static_cast<std::uint8_t>(hue14_ + 11);
                    LightKey(step, glow14_, slot, hue14_);
                }
            }
            ++s;
        }
        if (s >= kSweepRows) {
            s = 0;
            stage14_ = 1;
        }
        break;
    case 1:
        // 31 steps over 16 pairs: all of them once, then pairs 0–14 again. The level of L then
        // tells when the line has faded.
        if (s < kPairSteps) {
            for (const int slot : layout.pairSlot[At(s % 16)]) {
                ++hue14_;
                LightKey(step, glow14_, slot, hue14_);
            }
            ++s;
        } else if (glow14_.level[At(layout.slotOfL)] == 0) {
            s = 0;
            stage14_ = 2;
        }
        break;
    case 2:
        // A stage of its own, so that the ripple is seeded once and not on every tick of stage 3.
        ripples14_.MarkAll(layout.columnOfP, layout.rowOfP);
        stage14_ = 3;
        break;
    case 3:
        LightFronts(step, ripples14_, glow14_);
        ripples14_.Move();
        // Tested before DrawGlow. Once the front reaches Left Ctrl no more marks are lit, and the
        // last stage waits for that key to go dark before the sweeps begin again.
        if (glow14_.level[At(layout.slotOfLeftCtrl)] != 0) {
            stage14_ = 4;
        }
        break;
    default:
        if (glow14_.level[At(layout.slotOfLeftCtrl)] == 0) {
            s = 0;
            stage14_ = 0;
        }
        break;
    }
    DrawGlow(step, glow14_, FadeB);
}

void CPreviewEngine::StepRain15(const StepContext& step) {
    // The remainder also brings a counter left by another effect into range. From 0, the three
    // drops fall in columns 10, 13 and 16.
    sharedCounter_ = (sharedCounter_ + 7) % kPreviewColumns;
    for (int drop = 0; drop < 3; ++drop) {
        sharedCounter_ = (sharedCounter_ + 3) % kPreviewColumns;
        ripples15_.MarkAll(sharedCounter_, kTopBit);
    }
    LightFronts(step, ripples15_, sharedGlow_);
    ripples15_.MoveVertically();
    DrawGlow(step, sharedGlow_, FadeA);
}

// Ripples between the top-left and the bottom-right corner.
void CPreviewEngine::StepCorners16(const StepContext& step) {
    if (ripples16_.Union(1) == kTopMark) {
        ripples16_.MarkAll(1, kTopBit);
    }
    // A front from column 1, bit 0 crosses 21 columns and 6 rows, so it arrives here as the only
    // mark after 27 moves.
    if (ripples16_.Union(22) == kBottomMark) {
        ripples16_.MarkAll(22, kBottomBit);
    }
    LightFronts(step, ripples16_, glow16_);
    ripples16_.Move();
    DrawGlow(step, glow16_, FadeA);
}

void CPreviewEngine::StepRings18(const StepContext& step) {
    if (step.Direction() != 0) {
        sharedCounter_ += 2;
        if (sharedCounter_ >= 192) {
            sharedCounter_ = 0;
        }
    } else {
        sharedCounter_ -= 2;
        if (sharedCounter_ < 0) {
            // 192 can stand for 0 because the counter is used only after adding 21 and taking the
            // remainder: 213 % 192 = 21.
            sharedCounter_ = 192;
        }
    }
    int n = sharedCounter_;
    for (const auto& ring : step.layout.ringTint) {
        // Each ring is 21 entries further on than the previous one, so changing the counter moves
        // the colours through the rings.
        n = (n + 21) % 192;
        for (const int tint : ring) {
            if (tint != kNoIndex) {
                step.tints.SetAt(At(tint), ColourWheel()[At(n)]);
            }
        }
    }
}

// The hue is stored only with multi-colour on, the one case in which DrawGlow reads it. The slot
// must be a real one.
void CPreviewEngine::LightKey(const StepContext& step, GlowSet& glow, int slot, std::uint8_t hue) {
    glow.level[At(slot)] = kFullLevel;
    if (step.Multi()) {
        glow.hue[At(slot)] = hue;
    }
}

// Every key under a mark of the group (rows 0–5) lights up, with a random hue when
// multi-colour is on. Wide keys are met twice.
void CPreviewEngine::LightFronts(const StepContext& step, const RipplePlanes& group,
                                 GlowSet& glow) {
    random_->Reseed();
    for (int column = 0; column < kPreviewColumns; ++column) {
        // Planes are merged first, so a cell marked in several of them is lit once. Bits 6 and 7
        // pass the zero test but light nothing, since the loop covers only the keyboard rows.
        const std::uint8_t marks = group.Union(column);
        if (marks == 0) {
            continue;
        }
        for (int row = 0; row < kPreviewRows; ++row) {
            const int slot = step.layout.cellSlot[At(row)][At(column)];
            if ((marks & (1u << row)) == 0 || slot == kNoIndex) {
                continue;
            }
            glow.level[At(slot)] = kFullLevel;
            if (step.Multi()) {
                glow.hue[At(slot)] = static_cast<std::uint8_t>(random_->Below(kRandomHues));
            }
        }
    }
}

// Fades the levels in place and then paints, so a key just lit first appears at fade(255), and
// calling this twice in a tick would double the fading. The path must hold each key once for the
// same reason.
void CPreviewEngine::DrawGlow(const StepContext& step, GlowSet& glow,
                              std::uint8_t (*fade)(std::uint8_t)) {
    for (int i = 0; i < kPreviewPathLength; ++i) {
        const auto slot = At(step.layout.pathSlot[At(i)]);
        glow.level[slot] = fade(glow.level[slot]);
        // The hue can be any byte value, so the extended wheel needs 256 entries.
        const Colour colour =
            step.Multi() ? ExtendedColourWheel()[glow.hue[slot]] : step.state.singleColour;
        step.tints.SetAt(At(step.layout.pathTint[At(i)]), ScaleColour(colour, glow.level[slot]));
    }
}

// Must name the same sets that the steps draw from; effects that keep no glow give null.
const CPreviewEngine::GlowSet* CPreviewEngine::GlowSetOf(int effect) const {
    switch (effect) {
    case 10:
    case 15:
        return &sharedGlow_;
    case 13:
        return &glow13_;
    case 14:
        return &glow14_;
    case 16:
        return &glow16_;
    default:
        return nullptr;
    }
}

// Reads the level left by the last fade; an effect without a glow set or a control without a slot
// gives 0.
std::uint8_t CPreviewEngine::GlowLevel(int effect, int controlId) const {
    const GlowSet* glow = GlowSetOf(effect);
    const int slot = KeySlotOf(controlId);
    return glow == nullptr || slot < 0 ? 0 : glow->level[At(slot)];
}

} // namespace tesselix
