// The rules of other programs' calls: what reaches the window, what is refused and why.

#include "core/remote/ScriptCalls.h"

#include "core/device/DeviceCommands.h"
#include "core/edit/KeyboardUseCases.h"
#include "core/keys/KeyCatalogue.h"
#include "core/lighting/EffectTable.h"
#include "core/lighting/ProfileParamBlock.h"

#include <functional>
#include <gtest/gtest.h>
#include <set>

namespace tesselix {
namespace {

class CFakeTarget final : public CScriptTarget {
public:
    bool KeyboardAttached() const override { return attached; }
    int ActiveProfile() const override { return active; }
    std::optional<std::pair<std::size_t, std::size_t>> MacroMemory() override {
        return std::nullopt;
    }
    const LightingState* Lighting() const override { return nullptr; }
    bool EffectOffered(int code) const override { return offered.contains(code); }
    bool HasUnappliedEdits() const override { return unapplied; }
    bool Busy() const override { return busy; }
    int SwitchProfile(int profile) override {
        switchedTo.push_back(profile);
        if (switchResult == kResultSuccess) {
            active = profile;
        }
        return switchResult;
    }
    CallResult ChangeLighting(const LightingChange& change) override {
        lighting.push_back(change);
        return {};
    }
    CallResult AssignKey(int keyIndex, const KeyAction& action) override {
        assigned.emplace_back(keyIndex, action);
        return {};
    }
    void ShowWindow() override { ++shown; }
    std::optional<CallResult> Undo(bool redo) override {
        undone.push_back(redo);
        if (!canUndo) {
            return std::nullopt;
        }
        return CallResult{};
    }
    std::optional<KeyboardHolding> ReadHolding(int& result) override {
        ++reads;
        if (!readable) {
            result = kResultKeyboardRefused;
            return std::nullopt;
        }
        return holding;
    }
    const CKeyboardLayout& Layout() const override { return layout; }
    const EffectTable* Effects() const override { return &effects; }
    CallResult WriteConfiguration(const ConfigPlan& plan, const KeyboardHolding&) override {
        written.push_back(plan.changes.lines);
        if (writeTakes) {
            holding.config = plan.target;
        }
        return {};
    }

    bool attached = true;
    int active = 0;
    bool unapplied = false;
    bool busy = false;
    bool canUndo = true;
    int switchResult = kResultSuccess;
    std::set<int> offered{1, 6, 20};
    std::vector<int> switchedTo;
    std::vector<LightingChange> lighting;
    std::vector<std::pair<int, KeyAction>> assigned;
    std::vector<bool> undone;
    int shown = 0;
    KeyboardHolding holding = PlainHolding();
    bool readable = true;
    bool writeTakes = true;
    int reads = 0;
    CKeyboardLayout layout;
    EffectTable effects = OnlyEffectOne();
    std::vector<std::vector<std::string>> written;

    static EffectTable OnlyEffectOne() {
        std::array<std::uint8_t, kSettingsBlockSize> block{};
        block[kEffectSlotsOffset] = 1;
        return EffectTable::FromSettingsBlock(block);
    }
    // Profile 1 active, no macros, every key its own, lighting as a blank block holds it.
    static KeyboardHolding PlainHolding() {
        KeyboardHolding plain;
        plain.config.activeProfile = 0;
        plain.config.macros.emplace();
        for (ProfileConfig& profile : plain.config.profiles) {
            profile.keys.emplace();
            profile.lighting = LightingOfBlock(ProfileParamBlock{});
            profile.userLighting.emplace().mode = 0;
        }
        plain.keysOnKeyboard = {KeyIndexOf(30)};
        return plain;
    }
};

class ScriptCallsTest : public ::testing::Test {
protected:
    bool NothingReachedTheWindow() const {
        return target_.switchedTo.empty() && target_.lighting.empty() && target_.assigned.empty() &&
               target_.undone.empty();
    }

    CFakeTarget target_;
    // The file's parse: what `parsed` says, counted.
    ConfigParseResult parsed_;
    int parses_ = 0;
    CScriptService service_{
        target_, ConfigurationFormat{.parse =
                                         [this](std::string_view) {
                                             ++parses_;
                                             return parsed_;
                                         },
                                     .format =
                                         [](const KeyboardConfig& config) {
                                             return "active " +
                                                    std::to_string(*config.activeProfile + 1);
                                         }}};
};

TEST_F(ScriptCallsTest, ProfilesAreCountedFromOneAndCheckedBeforeTheKeyboard) {
    struct Case {
        std::int64_t number;
        bool reaches;
    };
    for (const Case c : {Case{1, true}, Case{3, true}, Case{0, false}, Case{4, false},
                         Case{-1, false}, Case{std::int64_t{1} << 40, false}}) {
        target_.switchedTo.clear();
        const CallResult result = service_.SwitchProfile(c.number);
        EXPECT_EQ(result.Succeeded(), c.reaches) << c.number;
        if (c.reaches) {
            EXPECT_EQ(target_.switchedTo, std::vector<int>{static_cast<int>(c.number - 1)});
        } else {
            EXPECT_EQ(result.error, CallError::InvalidArgument) << c.number;
            EXPECT_NE(result.reason.find("1 to 3"), std::string::npos) << result.reason;
            EXPECT_TRUE(target_.switchedTo.empty()) << c.number;
        }
    }
}

TEST_F(ScriptCallsTest, NextProfileWrapsAfterTheThird) {
    target_.active = 1;
    EXPECT_TRUE(service_.SwitchToNextProfile().Succeeded());
    target_.active = 2;
    EXPECT_TRUE(service_.SwitchToNextProfile().Succeeded());
    EXPECT_EQ(target_.switchedTo, (std::vector<int>{2, 0}));
    target_.active = -1;
    EXPECT_EQ(service_.SwitchToNextProfile().error, CallError::NoKeyboard);
}

TEST_F(ScriptCallsTest, AKeyboardFailureNamesTheDeviceResult) {
    target_.switchResult = kResultKeyboardRefused;
    const CallResult result = service_.SwitchProfile(2);
    EXPECT_EQ(result.error, CallError::DeviceFailed);
    EXPECT_EQ(result.reason, DeviceResultText(kResultKeyboardRefused));
}

TEST_F(ScriptCallsTest, WritesOfKeysWaitForTheWindowsEditsButLightingDoesNot) {
    target_.unapplied = true;
    EXPECT_EQ(service_.SwitchProfile(2).error, CallError::UnappliedEdits);
    EXPECT_EQ(service_.AssignKey("A", "B").error, CallError::UnappliedEdits);
    EXPECT_EQ(service_.Undo().error, CallError::UnappliedEdits);
    EXPECT_EQ(service_.Redo().error, CallError::UnappliedEdits);
    EXPECT_TRUE(NothingReachedTheWindow());
    EXPECT_TRUE(service_.SetLighting({{"brightness", std::int64_t{2}}}).Succeeded());
    ASSERT_EQ(target_.lighting.size(), 1u);
    EXPECT_EQ(target_.lighting[0].brightness, 2);
}

TEST_F(ScriptCallsTest, NoKeyboardOrABusyWindowRefusesEveryWrite) {
    for (const bool attached : {false, true}) {
        target_.attached = attached;
        target_.busy = attached;
        const CallError expected = attached ? CallError::Busy : CallError::NoKeyboard;
        EXPECT_EQ(service_.SwitchProfile(2).error, expected);
        EXPECT_EQ(service_.AssignKey("A", "B").error, expected);
        EXPECT_EQ(service_.SetLighting({{"brightness", std::int64_t{2}}}).error, expected);
        EXPECT_EQ(service_.Undo().error, expected);
    }
    EXPECT_TRUE(NothingReachedTheWindow());
}

TEST_F(ScriptCallsTest, LightingValuesAreTheCommandLinesWords) {
    const CallResult result = service_.SetLighting({{"effect", std::string("6")},
                                                    {"multicolor", true},
                                                    {"direction", std::string("right")},
                                                    {"color", std::string("#102030")},
                                                    {"report-rate", std::int64_t{4}}});
    ASSERT_TRUE(result.Succeeded()) << result.reason;
    ASSERT_EQ(target_.lighting.size(), 1u);
    const LightingChange& change = target_.lighting[0];
    EXPECT_EQ(change.effect, 6);
    EXPECT_EQ(change.multiColour, true);
    ASSERT_TRUE(change.colour.has_value());
    EXPECT_EQ(change.colour->green, 0x20);
    EXPECT_EQ(change.reportRate, 3);
    EXPECT_TRUE(change.directionButton.has_value());
}

TEST_F(ScriptCallsTest, BadLightingIsRefusedWholeBeforeAnythingIsWritten) {
    const std::string tooLong(kLongestCallText + 1, '1');
    const std::vector<NamedScriptValues> bad = {
        {},
        {{"brightness", std::int64_t{5}}},
        {{"speed", std::int64_t{-1}}},
        {{"brightness", std::int64_t{1}}, {"glow", std::int64_t{1}}},
        {{"color", std::string("GG0000")}},
        {{"multicolor", std::string("maybe")}},
        {{"effect", std::int64_t{2}}}, // known, but this keyboard does not offer it
        {{"effect", std::int64_t{19}}},
        {{"color", tooLong}},
        {{tooLong, std::int64_t{1}}},
    };
    for (const NamedScriptValues& values : bad) {
        const CallResult result = service_.SetLighting(values);
        EXPECT_EQ(result.error, CallError::InvalidArgument)
            << (values.empty() ? "empty" : values[0].first.substr(0, 20));
        EXPECT_FALSE(result.reason.empty());
        EXPECT_LT(result.reason.size(), 200u);
    }
    EXPECT_TRUE(NothingReachedTheWindow());
}

TEST_F(ScriptCallsTest, AssignKeyTakesTheKeyAndActionNamesOfTheCommandLine) {
    ASSERT_TRUE(service_.AssignKey("a", "media:mute").Succeeded());
    ASSERT_TRUE(service_.AssignKey("G2B", "macro:Copy line").Succeeded());
    ASSERT_EQ(target_.assigned.size(), 2u);
    EXPECT_EQ(target_.assigned[0].first, KeyIndexOf(30));
    EXPECT_EQ(target_.assigned[0].second.kind, kKeyKindMultimedia);
    EXPECT_EQ(target_.assigned[1].first, GKeyIndex(1, GKeyBank::B));
    EXPECT_EQ(target_.assigned[1].second.macroReference, "Copy line");

    target_.assigned.clear();
    const std::string tooLong(kLongestCallText + 1, 'A');
    for (const auto& [key, action] :
         std::vector<std::pair<std::string, std::string>>{{"NoSuchKey", "B"},
                                                          {"A", "NoSuchAction"},
                                                          {"A", "function:0"},
                                                          {"G10", "B"},
                                                          {tooLong, "B"},
                                                          {"A", "macro:" + tooLong}}) {
        const CallResult result = service_.AssignKey(key, action);
        EXPECT_EQ(result.error, CallError::InvalidArgument)
            << key.substr(0, 20) << " " << action.substr(0, 20);
        EXPECT_LT(result.reason.size(), 200u);
    }
    EXPECT_TRUE(target_.assigned.empty());
}

TEST_F(ScriptCallsTest, AKeyTheKeyboardLacksIsRefusedOnceItsKeyMapIsKnown) {
    EXPECT_TRUE(service_.AssignKey("F13", "B").Succeeded()) << "nothing known yet";
    target_.layout.SetDefaultKeyMap(BuiltInDefaultKeyMap());
    const CallResult result = service_.AssignKey("F13", "B");
    EXPECT_EQ(result.error, CallError::InvalidArgument);
    EXPECT_EQ(result.reason, "this keyboard has no key 'F13'");
    EXPECT_TRUE(service_.AssignKey("A", "B").Succeeded());
    EXPECT_EQ(target_.assigned.size(), 2U);
}

TEST_F(ScriptCallsTest, UndoWithNothingToUndoSaysSo) {
    target_.canUndo = false;
    EXPECT_EQ(service_.Undo().error, CallError::NothingToUndo);
    EXPECT_EQ(service_.Redo().error, CallError::NothingToUndo);
    EXPECT_EQ(target_.undone, (std::vector<bool>{false, true}));
}

TEST(ScriptLighting, OtherProfilesAreDescribedFromTheirBlocks) {
    LightingState state;
    state.currentProfile = 0;
    state.brightness = 3;
    state.blocks[1][paramfield::kBrightness] = 1;
    state.blocks[1][paramfield::kEffect] = 6;
    const auto valueOf = [](const NamedScriptValues& values, std::string_view name) {
        for (const auto& [key, value] : values) {
            if (key == name) {
                return value;
            }
        }
        return ScriptValue{};
    };
    EXPECT_EQ(valueOf(DescribeProfileLighting(state, 0), "brightness"),
              ScriptValue{std::int64_t{3}});
    EXPECT_EQ(valueOf(DescribeProfileLighting(state, 1), "brightness"),
              ScriptValue{std::int64_t{1}});
    EXPECT_EQ(valueOf(DescribeProfileLighting(state, 1), "effect"), ScriptValue{std::int64_t{6}});
}

TEST_F(ScriptCallsTest, AConfigurationIsCheckedWholeBeforeAnythingIsWritten) {
    struct Case {
        const char* what;
        std::function<void(ConfigParseResult&, CFakeTarget&)> arrange;
        std::size_t textBytes;
        CallError error;
        std::string reason; // a part of it
    };
    const std::vector<Case> cases{
        {"too large", [](ConfigParseResult&, CFakeTarget&) {}, kMaxConfigFileBytes + 1,
         CallError::InvalidArgument, "larger than 1024 KiB"},
        {"the file's own faults",
         [](ConfigParseResult& file, CFakeTarget&) {
             file.errors = {{3, "unknown key 'Nope'"}, {9, "brightness must be ..."}};
         },
         10, CallError::InvalidArgument,
         "line 3: unknown key 'Nope'; line 9: brightness must be ..."},
        {"a key this keyboard lacks",
         [](ConfigParseResult& file, CFakeTarget&) {
             file.config.profiles[0].keys = {{KeyIndexOf(31), {kKeyKindDisabled, 0, {}, 7}}};
         },
         10, CallError::InvalidArgument, "line 7: this keyboard has no key"},
        {"an effect it does not offer",
         [](ConfigParseResult& file, CFakeTarget&) {
             LightingConfig lighting;
             lighting.effect = 6;
             lighting.effectLine = 4;
             file.config.profiles[1].lighting = lighting;
         },
         10, CallError::InvalidArgument, "line 4: this keyboard does not offer effect 6"},
        {"no keyboard", [](ConfigParseResult&, CFakeTarget& target) { target.attached = false; },
         10, CallError::NoKeyboard, ""},
        {"the window's edits",
         [](ConfigParseResult&, CFakeTarget& target) { target.unapplied = true; }, 10,
         CallError::UnappliedEdits, ""},
        {"an unreadable keyboard",
         [](ConfigParseResult&, CFakeTarget& target) { target.readable = false; }, 10,
         CallError::DeviceFailed, DeviceResultText(kResultKeyboardRefused)},
    };
    for (const Case& c : cases) {
        target_.attached = true;
        target_.unapplied = false;
        target_.readable = true;
        target_.written.clear();
        parsed_ = {};
        parses_ = 0;
        parsed_.config.activeProfile = 1;
        c.arrange(parsed_, target_);
        const ConfigurationAnswer answer =
            service_.ApplyConfiguration(std::string(c.textBytes, '#'), false);
        EXPECT_EQ(answer.result.error, c.error) << c.what;
        EXPECT_NE(answer.result.reason.find(c.reason), std::string::npos)
            << c.what << ": " << answer.result.reason;
        EXPECT_TRUE(target_.written.empty()) << c.what;
        EXPECT_EQ(parses_, c.textBytes > kMaxConfigFileBytes ? 0 : 1) << c.what;
    }
}

TEST_F(ScriptCallsTest, AConfigurationIsWrittenReadBackAndADryRunOnlyTells) {
    parsed_.config.activeProfile = 2;
    const std::vector<std::string> change{"active profile: 1 -> 3"};

    // A dry run tells, also over the window's unapplied edits, and writes nothing.
    target_.unapplied = true;
    ConfigurationAnswer answer = service_.ApplyConfiguration("x", true);
    EXPECT_TRUE(answer.result.Succeeded()) << answer.result.reason;
    EXPECT_EQ(answer.changes, change);
    EXPECT_TRUE(target_.written.empty());
    target_.unapplied = false;

    answer = service_.ApplyConfiguration("x", false);
    EXPECT_TRUE(answer.result.Succeeded()) << answer.result.reason;
    EXPECT_EQ(answer.changes, change);
    EXPECT_EQ(target_.written, std::vector<std::vector<std::string>>{change});
    EXPECT_EQ(target_.reads, 3) << "read before, for the dry run, and after the write";

    // Once the keyboard holds it there is nothing to write.
    answer = service_.ApplyConfiguration("x", false);
    EXPECT_TRUE(answer.changes.empty());
    EXPECT_EQ(target_.written.size(), 1U);

    // A keyboard that does not hold what was written is a failure.
    target_.holding = CFakeTarget::PlainHolding();
    target_.writeTakes = false;
    answer = service_.ApplyConfiguration("x", false);
    EXPECT_EQ(answer.result.error, CallError::DeviceFailed);
    EXPECT_EQ(answer.result.reason,
              "the keyboard does not hold what was written (active profile: 1 -> 3)");

    const ExportAnswer exported = service_.ExportConfiguration();
    EXPECT_TRUE(exported.result.Succeeded());
    EXPECT_EQ(exported.text, "active 1");
    target_.attached = false;
    EXPECT_EQ(service_.ExportConfiguration().result.error, CallError::NoKeyboard);
}

TEST(FileFaultsTest, TheOneLineOfAFilesFaultsReadsBackAsTheFaults) {
    std::vector<ConfigError> many;
    for (std::size_t line = 1; line <= kMostFileFaultsNamed + 5; ++line) {
        many.push_back({line, "fault; with a colon: " + std::to_string(line)});
    }
    for (const std::vector<ConfigError>& faults :
         {std::vector<ConfigError>{{4, "unknown key 'X'"}},
          std::vector<ConfigError>{{2, "a"}, {2, "b: c"}, {30, "d"}}, many}) {
        const std::string reason = DescribeFileFaults(faults);
        EXPECT_EQ(reason.find('\n'), std::string::npos);
        const std::vector<ConfigError> back = FileFaultsOfReason(reason);
        ASSERT_EQ(back.size(), faults.size()) << reason;
        for (std::size_t f = 0; f < std::min(faults.size(), kMostFileFaultsNamed); ++f) {
            EXPECT_EQ(back[f].line, faults[f].line) << reason;
            EXPECT_EQ(back[f].message, faults[f].message) << reason;
        }
    }
    EXPECT_NE(DescribeFileFaults(many).find("(and 5 more errors)"), std::string::npos);
    for (const std::string_view other : {"the keyboard failed", "line x: y", "line 3 no colon"}) {
        const std::vector<ConfigError> back = FileFaultsOfReason(other);
        ASSERT_EQ(back.size(), 1U) << other;
        EXPECT_EQ(back[0].line, 0U);
        EXPECT_EQ(back[0].message, other);
    }
}

} // namespace
} // namespace tesselix
