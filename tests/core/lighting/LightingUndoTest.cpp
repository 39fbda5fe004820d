// Undo and redo of lighting edits: seeded random runs of the lighting controls, undone to the
// start and redone to the end, with the keyboard's memory and the controller's state compared
// with what they were at every step; and which actions make edits at all.

#include "core/base/FileIo.h"
#include "core/lighting/KeyButtonIds.h"
#include "core/lighting/KeySlots.h"
#include "core/lighting/LightingControlIds.h"
#include "core/lighting/UserLightingFile.h"
#include "tests/core/lighting/LightingFixture.h"

#include <algorithm>
#include <array>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>

namespace tesselix::test {
namespace {

using namespace lightingcontrol;

class LightingUndo : public LightingFixture {
protected:
    // What an edit must put back: the keyboard's parameter area and key colours, and what
    // the controller holds.
    struct Moment {
        std::array<std::uint8_t, CLightingKeyboard::kParamAreaSize> params;
        std::array<std::uint8_t, CLightingKeyboard::kKeyColourAreaSize> keyColours;
        LightingSnapshot snapshot;
    };

    LightingUndo() {
        lighting->SetEditRecorder(
            [this](std::shared_ptr<CWrittenEdit> edit) { edits.push_back(std::move(edit)); });
    }

    // Profile 0 with the lighting view on and effect 20, its user lighting loaded and sent.
    void Start() {
        device.Block(0)[0] = kEffectUserLighting;
        TurnViewOnInFile(0);
        device.OfferEffects({1, 4, 6, 7, 12, 17, 18, kEffectUserLighting});
        ASSERT_EQ(lighting->ReadLighting(CLightingController::UserLightingOnRead::FillAndSend), 0);
        lighting->ApplyLightingView();
        device.log.clear();
    }

    Moment Now() const { return {device.params, device.keyColours, lighting->Snapshot()}; }

    static void ExpectSame(const Moment& actual, const Moment& expected, const char* when,
                           std::size_t edit) {
        EXPECT_EQ(actual.params, expected.params) << when << " edit " << edit;
        EXPECT_EQ(actual.keyColours, expected.keyColours) << when << " edit " << edit;
        EXPECT_TRUE(actual.snapshot == expected.snapshot) << when << " edit " << edit;
    }

    // One action a person could take in the panel, chosen by `random`.
    void RandomAction(std::mt19937& random) {
        const auto pick = [&random](int count) {
            return std::uniform_int_distribution<int>(0, count - 1)(random);
        };
        const auto colour = [&pick] {
            constexpr std::uint8_t kLevels[] = {0, 80, 255};
            return Colour{kLevels[pick(3)], kLevels[pick(3)], kLevels[pick(3)]};
        };
        constexpr int kButtons[] = {
            kFirstDirectionButton, kSecondDirectionButton, kMultiColourToggle1, kChoiceRed,
            kChoiceBlue,           kReportRate1,           kReportRate3,        kReportRate4};
        constexpr int kKeys[] = {keybutton::kW, keybutton::kA, keybutton::kFn, keybutton::kE};
        switch (pick(9)) {
        case 0: {
            const auto codes = lighting->Effects().Codes();
            const int code =
                pick(2) == 0
                    ? kEffectUserLighting
                    : codes[static_cast<std::size_t>(pick(static_cast<int>(codes.size())))];
            lighting->OnEffectSelected(lighting->Effects().PositionOf(code));
            break;
        }
        case 1:
            lighting->OnSliderMoved(pick(2) == 0 ? kBrightnessSlider : kSpeedSlider, pick(5));
            break;
        case 2:
            lighting->OnButtonClicked(kButtons[pick(static_cast<int>(std::size(kButtons)))]);
            break;
        case 3:
            lighting->OnColourChosen(pick(2) == 0 ? kColourButton1 : kColourButton2, colour());
            break;
        case 4:
            lighting->OnColourChosen(kBaseColourButton, colour());
            break;
        case 5:
            lighting->OnButtonClicked(pick(2) == 0 ? kColourPen : kBasePen);
            break;
        case 6:
            lighting->OnUserModeSelected(pick(3));
            break;
        default:
            lighting->OnColourChosen(kPaintColourButton, colour());
            lighting->OnKeyButtonClicked(kKeys[pick(static_cast<int>(std::size(kKeys)))]);
            break;
        }
    }

    // The key colours as the file can hold them: keys that share a slot with another key
    // (Right Win with Fn, the G keys) share its base flag there.
    static UserLightingKeys AsStored(UserLightingKeys keys) {
        const auto grid = KeySlotGrid();
        for (std::size_t i = 0; i < grid.size() && i < keys.keys.size(); ++i) {
            if (grid[i].controlId == keybutton::kRightWin || grid[i].kind == KeyButtonKind::GKey) {
                keys.keys[i].followsBase = false;
            }
        }
        return keys;
    }

    std::vector<std::shared_ptr<CWrittenEdit>> edits;
};

// Every edit undone in reverse order leaves the keyboard and the controller as they were
// before it, whatever came between (a user mode chosen, a tool picked); redone in order, as
// they were after it. The user lighting file agrees at the end.
TEST_F(LightingUndo, RandomRunsUndoToTheStartAndRedoToTheEnd) {
    for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        edits.clear();
        Start();
        std::mt19937 random(seed);
        std::vector<Moment> before;
        std::vector<Moment> after;
        for (int action = 0; action < 100; ++action) {
            const Moment start = Now();
            const std::size_t recorded = edits.size();
            RandomAction(random);
            ASSERT_LE(edits.size(), recorded + 1) << "one action, one edit";
            if (edits.size() > recorded) {
                before.push_back(start);
                after.push_back(Now());
            } else {
                EXPECT_EQ(device.params, start.params) << "an action without an edit wrote";
            }
        }
        ASSERT_GT(edits.size(), 30u);

        for (std::size_t edit = edits.size(); edit-- > 0;) {
            edits[edit]->Put(false);
            ExpectSame(Now(), before[edit], "undo", edit);
        }
        for (std::size_t edit = 0; edit < edits.size(); ++edit) {
            edits[edit]->Put(true);
            ExpectSame(Now(), after[edit], "redo", edit);
        }
        const UserLightingKeys shown = AsStored(lighting->Snapshot().userLighting);
        lighting->LoadUserLighting();
        EXPECT_TRUE(AsStored(lighting->Snapshot().userLighting) == shown)
            << "the file holds what was put back";
    }
}

// A single colour sets the colour and turns multi-colour off; its undo writes both back in
// one transaction, and repaints what the panel shows.
TEST_F(LightingUndo, AnEditOfTwoFieldsIsUndoneInOneTransaction) {
    Start();
    lighting->OnEffectSelected(lighting->Effects().PositionOf(7));
    lighting->OnButtonClicked(kMultiColourToggle2);
    ASSERT_TRUE(lighting->State().multiColour);
    const Moment start = Now();
    lighting->OnColourChosen(kColourButton2, {1, 2, 3});
    ASSERT_EQ(edits.size(), 3u);
    device.log.clear();

    edits.back()->Put(false);
    EXPECT_EQ(std::count(device.log.begin(), device.log.end(), "Begin"), 1);
    EXPECT_EQ(device.Entries("WriteParams").size(), 2u);
    ExpectSame(Now(), start, "undo", 2);
    EXPECT_TRUE(lighting->Controls().colours.at(kColourButton2) == start.snapshot.singleColour);
}

// Painting a key is one edit; undoing it puts the key's colour back on the key button too,
// and an undo after the view was turned off writes the keyboard without painting buttons.
TEST_F(LightingUndo, APaintStrokeIsOneEditAndItsUndoRepaintsTheKey) {
    Start();
    const auto shownBefore = lighting->Tints().Get(keybutton::kW);
    const UserLightingKeys before = lighting->Snapshot().userLighting;
    lighting->OnColourChosen(kPaintColourButton, {9, 9, 9});
    lighting->OnButtonClicked(kBasePen);
    lighting->OnButtonClicked(kColourPen);
    ASSERT_TRUE(edits.empty()) << "a paint colour or a tool is not an edit";
    lighting->OnKeyButtonClicked(keybutton::kW);
    ASSERT_EQ(edits.size(), 1u);

    const UserLightingKeys stored = AsStored(before);
    edits[0]->Put(false);
    EXPECT_EQ(lighting->Tints().Get(keybutton::kW), shownBefore);
    // The next load shows the stroke undone: the file holds the colours put back.
    lighting->LoadUserLighting();
    EXPECT_TRUE(AsStored(lighting->Snapshot().userLighting) == stored);
    edits[0]->Put(true);
    EXPECT_EQ(lighting->Tints().Get(keybutton::kW), (Colour{9, 9, 9}));
    lighting->LoadUserLighting();
    EXPECT_FALSE(AsStored(lighting->Snapshot().userLighting) == stored) << "and redone";

    lighting->OnButtonClicked(kLamp);
    ASSERT_EQ(edits.size(), 1u) << "the lamp is not an edit";
    edits[0]->Put(false);
    EXPECT_FALSE(lighting->Tints().Get(keybutton::kW).has_value());
    EXPECT_EQ(device.KeyColourBytes(132, 3),
              (std::vector<std::uint8_t>{shownBefore->red, shownBefore->green, shownBefore->blue}));
}

// A base colour that no key follows changes only the mode's settings; its undo and redo
// still reach the user lighting file.
TEST_F(LightingUndo, ABaseColourThatNoKeyFollowsIsPutBackInTheFile) {
    std::string file = "[Mode0]\njcolor=5,5,5\n";
    for (const KeySlotRow& key : KeySlotGrid()) {
        file += std::to_string(key.Slot()) + "=1,1,1,0\n";
    }
    ASSERT_TRUE(WriteFileAtomically(paths.ProfileFile(0), file));
    Start();
    lighting->OnColourChosen(kBaseColourButton, {0, 0, 200});
    ASSERT_EQ(edits.size(), 1u);
    const auto baseInFile = [this] {
        return UserLightingFile::Load(paths.ProfileFile(0)).Mode(0).baseColour;
    };
    ASSERT_EQ(baseInFile(), (Colour{0, 0, 200}));

    edits[0]->Put(false);
    EXPECT_EQ(baseInFile(), (Colour{5, 5, 5}));
    edits[0]->Put(true);
    EXPECT_EQ(baseInFile(), (Colour{0, 0, 200}));
}

} // namespace
} // namespace tesselix::test
