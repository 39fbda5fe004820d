/*
 * Drives the effect preview one tick at a time and compares key colours and glow levels with
 * values read or worked out from its tables. A Preview bundles the engine with the lighting state
 * it reads and the tints it paints: a test sets the state, calls Tick, then looks at the tints or
 * at the glow level behind them. A counting random source makes the random hues repeatable. Phases
 * and tints live on between ticks, so a fresh Preview starts from zero, while a changed effect
 * carries on from what the last one left.
 */
#include "core/lighting/PreviewEngine.h"

#include "core/lighting/KeyButtonIds.h"
#include "core/lighting/PreviewTables.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

namespace tesselix::test {
namespace {

using namespace keybutton;

// Hues 5, 10, 15, … in turn; counts the reseeds.
class CCountingRandom final : public CPreviewRandom {
public:
    explicit CCountingRandom(int* reseeds = nullptr) : reseeds_(reseeds) {}
    void Reseed() override {
        if (reseeds_ != nullptr) {
            ++*reseeds_;
        }
    }
    // The step is added before the remainder is taken, so the first draw is 5, not 0. Reseed
    // leaves next_ alone, so the sequence runs on across reseeds and expected hues can be counted
    // from the start.
    int Below(int bound) override { return (next_ += 5) % bound; }

private:
    int* reseeds_;
    int next_ = 0;
};

// The random source inside the engine keeps a pointer to this object's `reseeds`, so a Preview
// must stay where it was built; a copy or a move would leave the engine counting into the old one.
struct Preview {
    explicit Preview(int effect, bool multiColour = true, std::uint8_t direction = 255)
        : engine(std::make_unique<CCountingRandom>(&reseeds)) {
        state.lightingView = true;
        state.effect = static_cast<std::uint8_t>(effect);
        state.multiColour = multiColour;
        state.direction = direction;
        state.singleColour = kWhite;
    }
    // Returns the live tints, not a copy. A test that compares an earlier step with a later one
    // has to store the result by value first, or it would compare the tints with themselves.
    const KeyTints& Tick(int times = 1) {
        for (int i = 0; i < times; ++i) {
            engine.Tick(state, tints);
        }
        return tints;
    }
    std::optional<Colour> Tint(int key) const { return tints.Get(key); }
    // Asks for the glow of the effect now in `state`, so changing the effect also changes whose
    // levels are read.
    int Level(int key) const { return engine.GlowLevel(state.effect, key); }

    // Declared before the engine because members are built in this order and the engine's
    // constructor argument takes this address.
    int reseeds = 0;
    CPreviewEngine engine;
    LightingState state;
    KeyTints tints;
};

// Takes indices 0 to 191 and does not wrap, so callers reduce larger sums themselves, as in 189 +
// 160 - 192 = 157.
Colour Wheel(int index) {
    return ColourWheel()[static_cast<std::size_t>(index)];
}

// What the single colour white becomes at a given brightness: all three channels equal the level.
Colour Grey(int level) {
    return {static_cast<std::uint8_t>(level), static_cast<std::uint8_t>(level),
            static_cast<std::uint8_t>(level)};
}

// Zeros are gaps in the tables and are dropped. Repeats are kept, so two tables compare equal just
// when each key occurs equally often in both.
std::multiset<int> KeysOf(std::span<const int> keys) {
    std::multiset<int> set;
    for (const int key : keys) {
        if (key != 0) {
            set.insert(key);
        }
    }
    return set;
}

TEST(PreviewTables, GridPathAndRingsHoldTheSame105Keys) {
    const auto pathKeys = KeysOf(PreviewPath());
    const std::set<int> distinctPath(pathKeys.begin(), pathKeys.end());
    EXPECT_EQ(distinctPath.size(), 105u);

    std::set<int> gridKeys;
    for (const auto& row : PreviewKeyGrid()) {
        gridKeys.insert(row.begin(), row.end());
    }
    gridKeys.erase(0);
    EXPECT_EQ(gridKeys, distinctPath);
    EXPECT_FALSE(gridKeys.contains(kRightWin));
    EXPECT_TRUE(gridKeys.contains(kFn));

    // Merging multisets moves repeated keys across as well, so the rings must hold each key as
    // often as the path does, not merely the same set.
    std::multiset<int> ringKeys;
    for (const auto& ring : PreviewRings()) {
        ringKeys.merge(KeysOf(ring));
    }
    EXPECT_EQ(ringKeys, pathKeys);

    // As many distinct slots as distinct keys means that no two preview keys share a light. Right
    // Win would break this, as it has the slot of Fn.
    std::set<int> slots;
    for (const int key : PreviewPath()) {
        slots.insert(KeySlotOf(key));
    }
    EXPECT_EQ(slots.size(), 105u);
    EXPECT_FALSE(slots.contains(-1));

    for (const auto& row : PreviewSweep()) {
        for (const int key : row) {
            EXPECT_TRUE(key == 0 || distinctPath.contains(key)) << key;
        }
    }
    for (const auto& pair : PreviewPairs()) {
        EXPECT_TRUE(distinctPath.contains(pair[0]) && distinctPath.contains(pair[1]));
    }
    // The sequence holds positions in the preview path, so 105 different values let the sparkle
    // reach 105 different places before it repeats.
    const auto& sparkles = SparkleSequence();
    EXPECT_EQ(std::set<int>(sparkles.begin(), sparkles.end()).size(), 105u);
}

TEST(PreviewTables, WheelAndCurves) {
    EXPECT_EQ(Wheel(0), (Colour{255, 1, 0}));
    EXPECT_EQ(Wheel(31), (Colour{255, 255, 0}));
    EXPECT_EQ(Wheel(32), (Colour{248, 255, 0}));
    EXPECT_EQ(Wheel(100), (Colour{0, 194, 255}));
    EXPECT_EQ(Wheel(191), (Colour{255, 0, 0}));
    // The extended wheel goes on past 191 by starting again, entry 192 + n being entry n, so 255
    // gives 63. A full byte can index it without a remainder.
    EXPECT_EQ(ExtendedColourWheel()[192], Wheel(0));
    EXPECT_EQ(ExtendedColourWheel()[255], Wheel(63));

    // W and B rise and fall symmetrically, with their peak doubled in the middle (47 and 48, 63
    // and 64). P differs: it is at full level at 16 and then falls away to 0.
    EXPECT_EQ(CurveW()[0], 22);
    EXPECT_EQ(CurveW()[47], 255);
    EXPECT_EQ(CurveW()[48], 255);
    EXPECT_EQ(CurveW()[95], 22);
    EXPECT_EQ(CurveB()[0], 3);
    EXPECT_EQ(CurveB()[16], 22);
    EXPECT_EQ(CurveB()[63], 255);
    EXPECT_EQ(CurveB()[64], 255);
    EXPECT_EQ(CurveB()[127], 3);
    EXPECT_EQ(CurveP()[16], 255);
    EXPECT_EQ(CurveP()[17], 248);
    EXPECT_EQ(CurveP()[64], 20);
    EXPECT_EQ(CurveP()[79], 1);
    EXPECT_EQ(CurveP()[128], 0);
}

TEST(PreviewMath, StepScaleAndFades) {
    // Wrapping in both directions: 190 + 4 = 194 comes round to 2, and 1 - 4 = -3 comes round to
    // 189. Direction 0 steps back, while 1 steps forward just as 255 does.
    EXPECT_EQ(StepPhase(190, 4, 192, 255), 2);
    EXPECT_EQ(StepPhase(1, 4, 192, 0), 189);
    EXPECT_EQ(StepPhase(10, 4, 192, 1), 14);
    EXPECT_EQ(ScaleColour({255, 128, 3}, 128), (Colour{128, 64, 1}));

    // The fade takes smaller steps as the level drops: 20 off 255, 16 off 64, 5 off 20. From 15 it
    // loses one a step, so 14 more calls reach 1, and 0 stays 0 instead of wrapping to 255.
    std::uint8_t level = 20;
    level = FadeA(level);
    EXPECT_EQ(level, 15);
    for (int i = 0; i < 14; ++i) {
        level = FadeA(level);
    }
    EXPECT_EQ(level, 1);
    EXPECT_EQ(FadeA(level), 0);
    EXPECT_EQ(FadeA(0), 0);
    EXPECT_EQ(FadeA(255), 235);
    EXPECT_EQ(FadeA(64), 48);
    EXPECT_EQ(FadeA(32), 22);
    EXPECT_EQ(FadeB(255), 225);
    EXPECT_EQ(FadeB(127), 107);
    EXPECT_EQ(FadeB(63), 53);
}

TEST(PreviewEngine, DrawsNothingWhileTheLightingViewIsOff) {
    for (const int effect : {1, 4, 7, 10, 13, 14, 15, 16, 18}) {
        Preview preview(effect);
        preview.tints.Set(kA, Colour{1, 2, 3});
        const KeyTints before = preview.tints;
        preview.state.lightingView = false;
        EXPECT_EQ(preview.Tick(5), before) << effect;
        EXPECT_EQ(preview.reseeds, 0);
    }
    // Effect 4 moves two wheel entries a tick. Had the three ticks with the view off counted, this
    // fourth one would show entry 8 instead of 2.
    Preview wheel(4);
    wheel.state.lightingView = false;
    wheel.Tick(3);
    wheel.state.lightingView = true;
    EXPECT_EQ(wheel.Tick().Get(kEsc), Wheel(2)) << "nothing moved while off";
}

TEST(PreviewEngine, Effect4TurnsTheWheelByDirection) {
    // Single colour is set here, yet wheel colours are expected: effect 4 ignores that choice.
    // Stepping back from 0 gives 190, 188 and 186.
    Preview up(4, true, 255);
    Preview down(4, false, 0);
    for (int step = 1; step <= 3; ++step) {
        up.Tick();
        down.Tick();
        for (const int key : {kEsc, kSpace, kKeypadEnter, kFn}) {
            EXPECT_EQ(up.Tint(key), Wheel(2 * step));
            EXPECT_EQ(down.Tint(key), Wheel(192 - 2 * step));
        }
    }
    EXPECT_FALSE(up.Tint(kG1).has_value());
}

// Right Win shares its light with Fn, so the preview animates it as Fn in every effect.
TEST(PreviewEngine, RightWinLightsAsFn) {
    for (const int effect : {1, 2, 3, 4, 5, 10, 11, 12, 13, 14, 15, 16, 18}) {
        Preview preview(effect);
        // Two keys without a tint also compare equal, so this loop alone would pass if neither was
        // ever lit; the wheel check after it shows that Right Win really gets a colour.
        for (int step = 0; step < 40; ++step) {
            preview.Tick();
            ASSERT_EQ(preview.Tint(kRightWin), preview.Tint(kFn)) << effect << " step " << step;
        }
    }
    Preview wheel(4);
    EXPECT_EQ(wheel.Tick().Get(kRightWin), Wheel(2));
}

TEST(PreviewEngine, Effect6StandsStill) {
    // Nine wheel entries lie between columns, so Esc in column 2 has entry 18. Column 22 would
    // come to 198, past the end of the wheel, and takes entry 0 rather than the wrapped 6.
    Preview multi(6);
    const KeyTints first = multi.Tick();
    EXPECT_EQ(multi.Tick(10), first);
    EXPECT_EQ(first.Get(kEsc), Wheel(18));
    EXPECT_EQ(first.Get(kKeypadMinus), Wheel(0)) << "column 22";
    EXPECT_EQ(first.Get(kKeypadDecimal), Wheel(189));

    Preview single(6, false);
    single.state.singleColour = {9, 8, 7};
    EXPECT_EQ(single.Tick().Get(kQuote), (Colour{9, 8, 7}));
}

// One step after a restart, as worked out by hand from the wave rules.
TEST(PreviewEngine, WavesFirstStep) {
    struct Case {
        int effect;
        bool multi;
        std::uint8_t direction;
        int key;
        Colour expected;
    };
    // Effect 3 adds five entries per path position: 4 + 15 × 5 = 79. With direction 0 the first
    // phase comes from below zero: effect 2 starts at 192 - 4 = 188, and Esc gets 188 + 2 × 5 =
    // 198, wrapped to 6. In the last row the counter really is 192, one past the wheel, and 192 +
    // 21 = 213 wraps to 21.
    const Case cases[] = {
        {1, true, 255, kEsc, Wheel(27)},           // phase 9, column 2
        {1, true, 255, kBackspace, Wheel(144)},    // wide key: its second column wins
        {1, false, 0, kEsc, Grey(42)},             // phase 89, W[7]
        {2, true, 0, kEsc, Wheel(6)},              // phase 188, column 2
        {2, false, 255, kEsc, Grey(CurveP()[19])}, // index 4 + 5 + 5 + 5
        {2, false, 0, kTab, Grey(CurveP()[122])},  // index 4 − 5 − 5 + 128
        {3, true, 255, kPause, Wheel(4)},          // path position 0
        {3, true, 255, kEsc, Wheel(79)},           // path position 15
        {3, false, 255, kScrollLock, Grey(CurveW()[9])},
        {5, true, 255, kEsc, ScaleColour(Wheel(14), CurveB()[2])},
        {5, false, 255, kEsc, Grey(CurveB()[2])},
        {11, true, 255, kPause, Wheel(36)},
        {11, true, 255, kScrollLock, Wheel(69)},
        {12, true, 255, kEsc, Wheel(3)},
        {12, true, 0, kSpace, Wheel(189 + 160 - 192)},
        {18, true, 255, kO, Wheel(23)},
        {18, true, 255, kKeypadEnter, Wheel((2 + 21 * 12) % 192)},
        {18, true, 0, kO, Wheel(21)}, // counter 0 − 2 becomes 192
    };
    for (const auto& c : cases) {
        // Each case needs its own engine, since a phase left by the case before would shift the
        // expected entry.
        Preview preview(c.effect, c.multi, c.direction);
        EXPECT_EQ(preview.Tick().Get(c.key), c.expected)
            << "effect " << c.effect << " key " << c.key;
    }
}

// Effect 7 clears even the G keys, which the preview itself never lights. Effect 20 must leave the
// tints alone, because there they are the user's own key colours.
TEST(PreviewEngine, ClearingEffectsAndEffect20) {
    Preview cleared(7);
    cleared.tints.Set(kG1, Colour{1, 1, 1});
    EXPECT_EQ(cleared.Tick(), KeyTints{});

    Preview user(20);
    user.tints.Set(kA, Colour{1, 1, 1});
    const KeyTints before = user.tints;
    EXPECT_EQ(user.Tick(3), before);
}

TEST(PreviewEngine, Effect10LightsThreeNewKeysAStep) {
    // A new key is set to 255 and faded in the same tick, so it shows 235, and a key at 235 is
    // therefore one lit in this step. Over four steps none fades out, hence 3, 6, 9 and 12 lit
    // keys.
    Preview preview(10, false);
    std::set<int> litBefore;
    for (int step = 1; step <= 4; ++step) {
        preview.Tick();
        std::set<int> fresh;
        std::set<int> lit;
        for (const int key : PreviewPath()) {
            const int level = preview.Level(key);
            if (level == 235) {
                fresh.insert(key);
                EXPECT_EQ(preview.Tint(key), Grey(235));
            }
            if (level > 0) {
                lit.insert(key);
                EXPECT_LT(level, 235 + (fresh.contains(key) ? 1 : 0));
            }
        }
        EXPECT_EQ(fresh.size(), 3u) << "step " << step;
        for (const int key : fresh) {
            EXPECT_FALSE(litBefore.contains(key));
        }
        EXPECT_EQ(lit.size(), 3u * step);
        litBefore = lit;
    }
    EXPECT_EQ(preview.reseeds, 4);

    Preview multi(10, true);
    multi.Tick();
    // The position in the sequence moves on before it is used, so the first key comes from entry
    // 1. Its hue is the first random draw, 5.
    const int first = PreviewPath()[static_cast<std::size_t>(SparkleSequence()[1])];
    EXPECT_EQ(multi.Tint(first), ScaleColour(ExtendedColourWheel()[5], 235));
}

TEST(PreviewEngine, Effect15FirstStepAfterRestartSeedsColumns10_13And16) {
    Preview preview(15, false);
    preview.Tick(4);
    // The restart must wipe the glow of the four earlier steps; otherwise their fading keys would
    // be in `lit` beside the three new ones.
    preview.engine.MarkRestart();
    preview.Tick();
    std::set<int> lit;
    for (const int key : PreviewPath()) {
        if (preview.Level(key) > 0) {
            lit.insert(key);
            EXPECT_EQ(preview.Tint(key), Grey(235));
        }
    }
    EXPECT_EQ(lit, (std::set<int>{kF7, kF10, kPrintScreen}));

    preview.Tick();
    EXPECT_EQ(preview.Level(kF7), 215);
    EXPECT_EQ(preview.Level(kDigit9), 235) << "the drop falls one row";
}

TEST(PreviewEngine, Effect13RipplesUpColumn9AndBack) {
    Preview preview(13, false);
    // Rows 0 to 4 of column 9 (row 5 is right Alt, which column 10 lights as well).
    const int column9[] = {kF6, kDigit8, kI, kK, kComma};
    std::vector<int> freshRow;
    // Records the topmost row at full glow for each step, or -1 if none of the five is. Row 4
    // lights at steps 3 and 15, so one trip up and back takes 12 steps.
    for (int step = 1; step <= 16; ++step) {
        preview.Tick();
        int row = -1;
        for (int r = 4; r >= 0; --r) {
            if (preview.Level(column9[r]) == 235) {
                row = r;
            }
        }
        freshRow.push_back(row);
    }
    EXPECT_EQ(freshRow, (std::vector<int>{-1, -1, 4, 3, 2, 1, 0, 1, 2, 3, 4, -1, -1, -1, 4, 3}));
}

TEST(PreviewEngine, Effect16RipplesBetweenTheCorners) {
    Preview preview(16, false);
    // Zero means not seen yet. If the ripple misses a corner within 80 steps, the zero stays and
    // the comparisons at the end fail.
    int firstBottomRight = 0;
    int backTopLeft = 0;
    for (int step = 1; step <= 80 && backTopLeft == 0; ++step) {
        preview.Tick();
        if (firstBottomRight == 0 && preview.Level(kKeypadEnter) == 235) {
            firstBottomRight = step;
        }
        if (firstBottomRight != 0 && preview.Level(kGrave) == 235) {
            backTopLeft = step;
        }
    }
    EXPECT_EQ(preview.Level(kGrave), 235);
    EXPECT_GT(firstBottomRight, 20);
    EXPECT_GT(backTopLeft, firstBottomRight + 20);
}

TEST(PreviewEngine, Effect14RunsThroughItsStagesAndStartsOver) {
    Preview preview(14, true);
    preview.Tick();
    EXPECT_EQ(preview.Level(kEsc), 225);
    EXPECT_EQ(preview.Tint(kEsc), ScaleColour(ExtendedColourWheel()[12], 225));
    EXPECT_EQ(preview.Tint(kKeypadEnter), ScaleColour(ExtendedColourWheel()[23], 225));

    // Sweep rows, then the pair 9 and /? (no sweep row holds both), then the ripple from P
    // reaching left Ctrl, then the sweep again.
    int firstPair = 0;
    int rippleAtLeftCtrl = 0;
    int sweepAgain = 0;
    for (int step = 2; step <= 300 && sweepAgain == 0; ++step) {
        preview.Tick();
        if (firstPair == 0 && preview.Level(kDigit9) == 225 && preview.Level(kSlash) == 225) {
            firstPair = step;
        } else if (firstPair != 0 && rippleAtLeftCtrl == 0 && preview.Level(kLeftCtrl) == 225) {
            rippleAtLeftCtrl = step;
        } else if (rippleAtLeftCtrl != 0 && preview.Level(kEsc) == 225) {
            sweepAgain = step;
        }
    }
    EXPECT_EQ(firstPair, 21) << "twenty sweep rows first";
    EXPECT_GT(rippleAtLeftCtrl, firstPair + 31);
    EXPECT_GT(sweepAgain, rippleAtLeftCtrl);
}

// A lighting-change notice can switch the effect without a restart, so one effect meets
// the shared counter and phases another left behind (the sanitizer build checks every
// table access of this run).
TEST(PreviewEngine, EffectsSwitchedWithoutARestartStayInTheirTables) {
    Preview preview(18, true, 0);
    const int effects[] = {18, 14, 15, 2, 1, 3, 5, 12, 18, 14, 13, 16, 10, 11, 4, 6};
    for (const int effect : effects) {
        preview.state.effect = static_cast<std::uint8_t>(effect);
        // Flipping this for each effect mixes wheel and curve lookups over the run, so phases left
        // by one kind meet the table sizes of the other.
        preview.state.multiColour = !preview.state.multiColour;
        preview.Tick(157);
    }

    // Effect 14 in its sweep meets a counter of 192 left by effect 18: it ends the sweep
    // and goes on with its pairs.
    Preview demonstration(14, true, 0);
    demonstration.Tick();
    demonstration.state.effect = 18;
    demonstration.Tick();
    demonstration.state.effect = 14;
    // The first of these ticks ends the sweep and the second lights the first pair, which an
    // undisturbed run reaches at step 21.
    demonstration.Tick(2);
    EXPECT_EQ(demonstration.Level(kDigit9), 225);
    EXPECT_EQ(demonstration.Level(kSlash), 225);
}

} // namespace
} // namespace tesselix::test
