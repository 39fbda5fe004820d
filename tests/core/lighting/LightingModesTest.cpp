/*
 * Checks how lighting parameters travel between the keyboard's bytes, the controller's state and
 * the controls on the panel. The plain tests cover the pieces that need no keyboard: the parameter
 * block, the state's loading rules, the visibility of controls and the parsing of typed colours.
 * The fixture tests prepare bytes in the fake keyboard, read them into the controller, act on a
 * control and then compare the logged writes and the resulting view. Preparation has to come
 * before the read, since the controller works on its own copy; some tests change the keyboard
 * afterwards precisely to tell the two apart.
 */
#include "core/lighting/LightingControlIds.h"
#include "core/lighting/ProfileParamBlock.h"
#include "tests/core/lighting/LightingFixture.h"

#include <gtest/gtest.h>
#include <numeric>

namespace tesselix::test {
namespace {

using namespace lightingcontrol;
using Log = std::vector<std::string>;

TEST(ProfileParamBlock, DecodesEveryFieldFromItsOffsetAndEncodesBackUnchanged) {
    std::array<std::uint8_t, kParamBlockSize> bytes{};
    // Each byte holds 100 plus its offset, so an expected value names the offset it came from: 115
    // for the report rate means byte 15.
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{100});
    const auto block = ProfileParamBlock::Decode(bytes);

    EXPECT_EQ(block.effect, 100);
    EXPECT_EQ(block.brightness, 101);
    EXPECT_EQ(block.speed, 102);
    EXPECT_EQ(block.direction, 103);
    EXPECT_EQ(block.multiColour, 104);
    EXPECT_EQ(block.singleColour, (Colour{105, 106, 107}));
    EXPECT_EQ(block.userBaseColour, (Colour{109, 110, 111}));
    EXPECT_EQ(block.reportRate, 115);
    EXPECT_EQ(block.colourChoice, 117);
    EXPECT_EQ(block.trigger, 119);
    EXPECT_EQ(block.secondColour, (Colour{125, 126, 127}));
    EXPECT_EQ(block.secondMultiColour, 128);
    EXPECT_EQ(block.thirdColour, (Colour{130, 131, 132}));
    EXPECT_EQ(block.thirdMultiColour, 133);
    // Comparing the whole array also covers the bytes that belong to no field, which have to
    // survive a round trip.
    EXPECT_EQ(block.Encode(), bytes);

    auto changed = block;
    changed.singleColour = {1, 2, 3};
    changed.reportRate = 2;
    const auto encoded = changed.Encode();
    EXPECT_EQ(encoded[5], 1);
    EXPECT_EQ(encoded[7], 3);
    EXPECT_EQ(encoded[15], 2);
    EXPECT_EQ(encoded[8], 108); // not interpreted, kept
}

TEST(ProfileParamBlock, DefaultRecordIsEffect1BrightWhiteMultiColourThenZeros) {
    ASSERT_EQ(kDefaultParamRecord.size(), 35u);
    // In block order: effect 1, brightness 4, speed 2, direction 0, the multi-colour byte, then
    // red, green and blue.
    const std::uint8_t head[] = {1, 4, 2, 0, 255, 255, 255, 255};
    EXPECT_TRUE(std::equal(std::begin(head), std::end(head), kDefaultParamRecord.begin()));
    EXPECT_TRUE(std::all_of(kDefaultParamRecord.begin() + 8, kDefaultParamRecord.end(),
                            [](std::uint8_t byte) { return byte == 0; }));
}

TEST(LightingState, LoadsFieldsWithTheirRules) {
    LightingState state;
    // Set beforehand so that the rejected value 5 has something to leave in place; a reset to the
    // default would otherwise be hard to notice.
    state.trigger = 1;
    ProfileParamBlock block;
    // Any non-zero byte counts as on, here 7 and further down 2. An unknown colour choice falls
    // back to 0, while the report rate is stored as read.
    block.multiColour = 7;
    block.colourChoice = 9;
    block.reportRate = 9;
    block.trigger = 5;
    block.secondMultiColour = 2;
    state.LoadFrom(block);
    EXPECT_TRUE(state.multiColour);
    EXPECT_EQ(state.colourChoice, 0);
    EXPECT_EQ(state.reportRate, 9);
    EXPECT_EQ(state.trigger, 1) << "a trigger other than 0 or 1 is ignored";
    EXPECT_TRUE(state.secondMultiColour);
    EXPECT_FALSE(state.thirdMultiColour);
}

class LightingModes : public LightingFixture {};

TEST_F(LightingModes, EffectListSkipsEmptySlotsAndMapsPositionsToCodes) {
    // The empty slot in the middle shifts what follows: effect 7 sits in slot 2 but at list
    // position 1. Positions, not slots, are what OnEffectSelected expects.
    Read({3, 0, 7});
    EXPECT_EQ(std::vector<std::uint8_t>(lighting->Effects().Codes().begin(),
                                        lighting->Effects().Codes().end()),
              (std::vector<std::uint8_t>{3, 7}));
    EXPECT_EQ(lighting->Controls().effectNames.size(), 2u);
    EXPECT_EQ(lighting->Effects().PositionOf(7), 1);
    EXPECT_EQ(lighting->Effects().PositionOf(4), -1);

    lighting->OnEffectSelected(1);
    EXPECT_EQ(lighting->State().effect, 7);
    // Effect 7 also sends the multi-colour byte at offset 4, which is 0 because the fake keyboard
    // starts with zeroed blocks.
    EXPECT_EQ(device.Entries("WriteParams"), (Log{"WriteParams @0: 07", "WriteParams @4: 00"}));
    EXPECT_EQ(lighting->Controls().effectSelection, 1);
}

TEST_F(LightingModes, ReadLightingReadsThreeBlocksAndShowsTheCurrentProfile) {
    // Goes without the Read helper because that clears the log, and the commands of the read
    // itself are what is compared here.
    device.OfferEffects({1, 2});
    device.Block(1)[0] = 2;
    device.Block(1)[1] = 3;
    device.Block(1)[2] = 1;
    device.Block(1)[4] = 9;
    device.Block(1)[9] = 40;
    TurnViewOnInFile(1);
    // Chosen before the read, so the read has to show block 1 rather than block 0. Profiles run
    // from 0 to 2, and the refused 3 must leave 1 in force.
    lighting->SetCurrentProfile(1);
    lighting->SetCurrentProfile(3); // ignored

    EXPECT_EQ(lighting->ReadLighting(), 0);
    EXPECT_EQ(device.log, (Log{"ReadSettings", "Begin", "ReadParams 56@0", "ReadParams 56@42",
                               "ReadParams 56@84", "End"}));
    const LightingState& state = lighting->State();
    EXPECT_EQ(state.currentProfile, 1);
    EXPECT_EQ(state.effect, 2);
    EXPECT_EQ(state.brightness, 3);
    EXPECT_EQ(state.speed, 1);
    EXPECT_TRUE(state.multiColour);
    EXPECT_TRUE(state.lightingView);
    EXPECT_EQ(state.Block(1).userBaseColour.red, 40);
    const auto view = lighting->Controls();
    EXPECT_EQ(view.brightnessPosition, 3);
    // The speed slider runs backwards: speed 1 gives position 4 - 1 = 3, and its image number is
    // the position plus 5, hence 8.bmp. Brightness uses its value directly for both.
    EXPECT_EQ(view.speedPosition, 3);
    EXPECT_EQ(view.images.at(kBrightnessSlider), "3.bmp");
    EXPECT_EQ(view.images.at(kSpeedSlider), "8.bmp");
}

TEST_F(LightingModes, FailedSettingsReadEmptiesTheListAndTouchesNothingElse) {
    device.Block(0)[1] = 3;
    Read({1, 2});
    // Now the keyboard holds 1 and the controller 3, so the final check can tell a kept value from
    // a fresh one.
    device.Block(0)[1] = 1;
    device.failReadSettings = true;

    EXPECT_EQ(lighting->ReadLighting(), -1);
    // No Begin follows, so the parameter blocks are not even requested once the settings have
    // failed.
    EXPECT_EQ(device.log, (Log{"ReadSettings"}));
    EXPECT_TRUE(lighting->Effects().Codes().empty());
    EXPECT_EQ(lighting->State().brightness, 3);
}

TEST_F(LightingModes, FailedBlockReadKeepsThePreviousCopy) {
    device.Block(0)[1] = 3;
    Read();
    device.Block(0)[1] = 1;
    // Offset 0 is the block of profile 0. The other two are still read, and ReadLighting reports
    // success although one block failed.
    device.failParamReadsAt = {0};

    EXPECT_EQ(lighting->ReadLighting(), 0);
    EXPECT_EQ(lighting->State().brightness, 3);
    // The fake keyboard fills the buffer with 0xEE on failure, so a copy made without checking the
    // result would show 0xEE here instead of 3.
    EXPECT_EQ(lighting->State().blocks[0][1], 3);
}

TEST_F(LightingModes, SelectingAnEffectSendsItsFieldsAtTheCurrentProfile) {
    struct Case {
        std::uint8_t code;
        Log writes;
    };
    // Profile 2 starts at 2 * 42 = 84, so its multi-colour byte is at 88. Codes are logged in hex,
    // which makes effect 20 appear as 14. Effect 19 changes the state but writes nothing.
    const Case cases[] = {
        {6, {"WriteParams @84: 06"}},
        {7, {"WriteParams @84: 07", "WriteParams @88: 01"}},
        {20, {"WriteParams @84: 14"}},
        {19, {}},
    };
    device.Block(2)[4] = 1;
    lighting->SetCurrentProfile(2);
    for (const auto& c : cases) {
        // Reading again in each pass empties the log, so writes of the previous case are not
        // counted.
        Read({6, 7, 20, 19});
        lighting->OnEffectSelected(lighting->Effects().PositionOf(c.code));
        EXPECT_EQ(device.Entries("WriteParams"), c.writes) << int(c.code);
        if (!c.writes.empty()) {
            EXPECT_EQ(device.log.front(), "Begin");
            EXPECT_EQ(device.log.back(), "End");
        }
        EXPECT_EQ(lighting->State().effect, c.code);
    }
}

TEST_F(LightingModes, SpeedSliderIsInvertedAndWritesOnlyChanges) {
    struct Case {
        std::uint8_t speedRead;
        int position;
        Log writes;
    };
    // The value sent is 4 minus the position: position 0 sends 4 and position 1 sends 3. Position
    // 2 gives back the speed 2 that was read, so there is nothing to send.
    const Case cases[] = {
        {2, 0, {"WriteParams @2: 04"}},
        {2, 4, {"WriteParams @2: 00"}},
        {2, 2, {}}, // released where it was
        {1, 1, {"WriteParams @2: 03"}},
    };
    for (const auto& c : cases) {
        // An earlier case may have written its own speed to the keyboard, so the starting value is
        // set and read anew each time.
        device.Block(0)[2] = c.speedRead;
        Read();
        lighting->OnSliderMoved(kSpeedSlider, c.position);
        EXPECT_EQ(device.Entries("WriteParams"), c.writes) << int(c.speedRead) << "/" << c.position;
        EXPECT_EQ(lighting->Controls().images.at(kSpeedSlider),
                  std::to_string(c.position + 5) + ".bmp");
    }
}

TEST_F(LightingModes, BrightnessSliderWritesItsPosition) {
    device.Block(0)[1] = 4;
    Read();
    // The keyboard already holds 4, so this move sends nothing. Of the three moves only the second
    // one writes, and the image stays at its position.
    lighting->OnSliderMoved(kBrightnessSlider, 4);
    lighting->OnSliderMoved(kBrightnessSlider, 3);
    lighting->OnSliderMoved(kBrightnessSlider, 7); // outside the slider's range
    EXPECT_EQ(device.Entries("WriteParams"), (Log{"WriteParams @1: 03"}));
    EXPECT_EQ(lighting->Controls().images.at(kBrightnessSlider), "3.bmp");
}

TEST_F(LightingModes, OutOfRangeBytesShowAsTheirRulesSay) {
    // Bytes 15 and 17 are the report rate and the colour choice. The rate stays 9 in the state and
    // is shown as kReportRate4, whereas the choice itself becomes 0, which is red.
    device.Block(0)[15] = 9;
    device.Block(0)[17] = 9;
    Read();
    auto view = lighting->Controls();
    EXPECT_EQ(view.checkedReportRate, kReportRate4);
    EXPECT_EQ(lighting->State().colourChoice, 0);
    EXPECT_EQ(view.images.at(kChoiceRed), "hongok.bmp");
    EXPECT_EQ(view.images.at(kChoiceBlue), "lan.bmp");

    // The buttons send counted values, not the out-of-range ones that were read: kReportRate2
    // sends 1 and kChoiceGreen sends 2.
    lighting->OnButtonClicked(kReportRate2);
    lighting->OnButtonClicked(kChoiceGreen);
    EXPECT_EQ(device.Entries("WriteParams"), (Log{"WriteParams @15: 01", "WriteParams @17: 02"}));
    view = lighting->Controls();
    EXPECT_EQ(view.checkedReportRate, kReportRate2);
    EXPECT_EQ(view.images.at(kChoiceGreen), "lvok.bmp");
    EXPECT_EQ(view.images.at(kChoiceRed), "hong.bmp");
}

TEST_F(LightingModes, ChoosingAColourTurnsMultiColourOff) {
    device.Block(1)[4] = 1;
    lighting->SetCurrentProfile(1);
    Read();
    lighting->OnColourChosen(kColourButton1, {10, 20, 30});

    // Profile 1 starts at 42, so multi-colour is at 46 and the colour at 47 to 49. The flag goes
    // off before the colour is sent, and both writes share one Begin and End.
    EXPECT_EQ(device.log,
              (Log{"Begin", "WriteParams @46: 00", "WriteParams @47: 0a 14 1e", "End"}));
    EXPECT_FALSE(lighting->State().multiColour);
    const auto view = lighting->Controls();
    // Both toggles and both colour buttons show the same state, so acting on the first set has to
    // change the second as well.
    EXPECT_EQ(view.images.at(kMultiColourToggle1), "sjsup.bmp");
    EXPECT_EQ(view.images.at(kMultiColourToggle2), "sjsup.bmp");
    EXPECT_EQ(view.colours.at(kColourButton2), (Colour{10, 20, 30}));
    EXPECT_EQ(device.Block(1)[4], 0);
    EXPECT_EQ(device.Block(1)[7], 30);

    // The reverse direction: a click on the second toggle turns the flag on again and changes the
    // first toggle's image.
    lighting->OnButtonClicked(kMultiColourToggle2);
    EXPECT_EQ(device.Entries("WriteParams").back(), "WriteParams @46: 01");
    EXPECT_EQ(lighting->Controls().images.at(kMultiColourToggle1), "sjsdown.bmp");
}

TEST_F(LightingModes, DirectionButtonsWriteAndPressTheirImages) {
    device.Block(0)[0] = 18;
    // The default list offers both 18 and 12; without 12 in it, PositionOf further down would give
    // -1.
    Read();
    lighting->OnButtonClicked(kFirstDirectionButton);
    // The first button sends 0xff as the direction, at offset 3 of the block.
    EXPECT_EQ(device.Entries("WriteParams"), (Log{"WriteParams @3: ff"}));
    auto view = lighting->Controls();
    EXPECT_EQ(view.images.at(kFirstDirectionButton), "kuosandown.bmp");
    EXPECT_EQ(view.images.at(kSecondDirectionButton), "julong.bmp");

    // The same two buttons carry other images under effect 12, so the pictures depend on the
    // effect as well as on the direction.
    lighting->OnEffectSelected(lighting->Effects().PositionOf(12));
    lighting->OnButtonClicked(kSecondDirectionButton);
    view = lighting->Controls();
    EXPECT_EQ(view.images.at(kFirstDirectionButton), "upup.bmp");
    EXPECT_EQ(view.images.at(kSecondDirectionButton), "downdown.bmp");
    EXPECT_EQ(view.directionLayout.label, "CONTROL_BLFXStatic3");
}

TEST(LightingVisibility, ShowsTheControlsOfEachEffect) {
    struct Case {
        int effect;
        std::set<int> visible;
    };
    const std::set<int> always{kEffectList, kBrightnessLabel, kBrightnessSlider};
    const std::set<int> speed{kSpeedLabel, kSpeedSlider};
    const std::set<int> direction{kDirectionLabel, kFirstDirectionButton, kSecondDirectionButton};
    const std::set<int> colour1{kColourLabel1, kColourButton1, kMultiColourToggle1,
                                kMultiColourLabel1};
    const std::set<int> colour2{kColourLabel2, kColourButton2, kMultiColourToggle2,
                                kMultiColourLabel2};
    // Every group is added to the controls in always, so a case names only what its effect brings
    // in addition.
    const auto with = [&](std::initializer_list<std::set<int>> groups) {
        std::set<int> all = always;
        for (const auto& group : groups) {
            all.insert(group.begin(), group.end());
        }
        return all;
    };
    // Effects 19 and 0 expect an empty set, not the common controls: an effect without an entry of
    // its own hides even the effect list and the brightness slider.
    const Case cases[] = {
        {1, with({speed, direction, colour2})},
        {4, with({speed})},
        {6, with({colour1})},
        {10, with({speed, colour2})},
        {12, with({speed, direction})},
        {16, with({colour1})},
        {17, with({{kChoiceRed, kChoiceYellow, kChoiceGreen, kChoiceBlue}})},
        {18, with({direction})},
        {20, with({{1159, 1160, 1161, 1162, 1163, 1164, 1165, kUserModeList}})},
        {19, {}},
        {0, {}},
    };
    LightingState state;
    state.lightingView = true;
    for (const auto& c : cases) {
        state.effect = static_cast<std::uint8_t>(c.effect);
        EXPECT_EQ(VisibleLightingControls(state), c.visible) << c.effect;
    }
    // Effect 1 would show a full set of controls, so a single hint proves that the switch takes
    // precedence over the effect.
    state.effect = 1;
    state.lightingView = false;
    EXPECT_EQ(VisibleLightingControls(state), std::set<int>{kLightingOffHint})
        << "switched off, the panel only says what the switch does";

    // Only membership is tested, so the order of the list is free to change. Of these two
    // neighbouring ids, 1186 belongs to it and 1185 does not.
    const auto ruled = RuledLightingControls();
    EXPECT_NE(std::find(ruled.begin(), ruled.end(), 1186), ruled.end());
    EXPECT_EQ(std::find(ruled.begin(), ruled.end(), 1185), ruled.end());
}

TEST(RgbBox, RewritesTheNumberTypedAndCapsItAt255) {
    // Digits count up to the first other character, and leading zeros vanish because the number is
    // written anew. An empty box stays empty rather than turning into 0. The longest entry does
    // not fit into 32 bits and still has to end at 255, not at a wrapped value.
    const std::pair<const char*, const char*> cases[] = {
        {"300", "255"},
        {"256", "255"},
        {"255", "255"},
        {"007", "7"},
        {"12x", "12"},
        {"", ""},
        {"99999999999999", "255"},
    };
    for (const auto& [typed, shown] : cases) {
        EXPECT_EQ(RgbBoxText(typed), shown) << typed;
    }
}

TEST(RgbBox, ThreeBoxesSpellAColourOnlyWhenEachHoldsANumber) {
    // Each box is capped on its own, so 300 becomes 255 and leaves its neighbours alone. An empty
    // box or one without a leading digit makes the whole colour absent instead of counting as 0.
    EXPECT_EQ(ColourOfRgbBoxes("12", "300", "0"), (Colour{12, 255, 0}));
    EXPECT_EQ(ColourOfRgbBoxes("255", "255", "255"), (Colour{255, 255, 255}));
    EXPECT_EQ(ColourOfRgbBoxes("12", "", "0"), std::nullopt);
    EXPECT_EQ(ColourOfRgbBoxes("x", "1", "2"), std::nullopt);
}

TEST(HexField, NamesAColourOnlyWithSixHexDigits) {
    EXPECT_EQ(HexFieldText({255, 128, 0}), "#FF8000");
    EXPECT_EQ(HexFieldText({1, 2, 3}), "#010203");
    // The leading # is optional and letter case does not matter. "##FF800" is as long as a valid
    // entry, so length alone cannot reject it: after the first # there are six characters, but one
    // of them is no hex digit.
    const std::pair<const char*, std::optional<Colour>> cases[] = {
        {"#FF8000", Colour{255, 128, 0}}, {"ff8000", Colour{255, 128, 0}},
        {"#0a0B0c", Colour{10, 11, 12}},  {"#FF800", std::nullopt},
        {"#FF80001", std::nullopt},       {"#GG8000", std::nullopt},
        {"##FF800", std::nullopt},        {"", std::nullopt},
    };
    for (const auto& [typed, colour] : cases) {
        EXPECT_EQ(ColourOfHexField(typed), colour) << typed;
    }
}

} // namespace
} // namespace tesselix::test
