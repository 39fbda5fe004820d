// Writes of key maps and macros cut off at every frame, against the real device library
// with its emulated keyboard: what the keyboard holds after each cut, what the next attach
// learns, and what finishing the write leaves.
#include "core/base/LittleEndian.h"
#include "core/base/UserPrompt.h"
#include "core/device/CommandSet.h"
#include "core/device/DevPipeBinding.h"
#include "core/device/DeviceLink.h"
#include "core/keys/AssignmentWriter.h"
#include "core/keys/Configuration.h"
#include "core/keys/KeyMapCodec.h"
#include "core/keys/MacroAreaCodec.h"
#include "core/macros/MacroStore.h"
#include "core/profiles/ProfileFile.h"
#include "core/profiles/WriteRecord.h"
#include "tests/core/device/LinkFixture.h"
#include "tests/support/EmulatorControls.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace tesselix {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Replays one assignment write with a fault injected at successive frames, then checks the
// emulated keyboard's raw memory, the write record and the finishing step. The fixture binds the
// library, opens a link and builds an old and a new configuration that differ in chosen keys and
// in macro numbers. The test writes both uncut to capture reference bytes; for each cut it
// restores the old bytes, injects the fault, writes with a record, reattaches and judges the
// memory through ProblemOf. That judgement must come before finishing, which brings the keyboard
// to the new state.
constexpr std::size_t kAllKeyMaps = kProfileCount * kKeyMapSize;

// Contents depend only on the arguments, so two lists built from different arguments give
// different bytes. With 3 actions the first fields are 10, 20, 30 and the last fields 0, 1, 0. The
// caller must keep the action count within the macro's action array.
MacroRecord Macro(std::uint16_t number, std::u16string_view name, std::size_t actions,
                  KeyCode key) {
    MacroRecord macro;
    macro.number = number;
    macro.cycles = 1;
    macro.actionCount = static_cast<std::uint16_t>(actions);
    SetMacroName(macro, name);
    for (std::size_t a = 0; a < actions; ++a) {
        macro.actions[a] = {static_cast<std::uint32_t>(10 * (a + 1)), key,
                            static_cast<std::uint16_t>(a % 2)};
    }
    return macro;
}

// What a cut left in the keyboard: empty when it reads as valid, else why not.
struct Generations {
    // Reference bytes from uncut writes. The key maps are whole, while the areas are trimmed to
    // the size in their own header, as ProblemOf trims what it compares with them.
    Bytes oldKeyMaps, newKeyMaps, oldArea, newArea;
};

// Settles first which macro list the keyboard holds, then checks each key map entry against that
// answer. Old and new entries may be mixed, as long as no entry is half of each and none plays a
// macro from the list that is not there.
std::string ProblemOf(const Bytes& keyMaps, const Bytes& macroMemory, const Generations& g) {
    enum class Macros { None, Old, New } macros = Macros::None;
    const std::size_t size = ReadLe16(macroMemory, 2);
    // Without the magic, or with zero at offset 4, the area counts as empty and macros stays None;
    // entries that play macros are then accepted from either generation.
    if (ReadLe16(macroMemory, 0) == kMacroAreaMagic && ReadLe16(macroMemory, 4) != 0) {
        // The size comes from the keyboard and may be cut or stale, so it is capped at the memory
        // actually read.
        const Bytes held(macroMemory.begin(),
                         macroMemory.begin() + std::min(size, macroMemory.size()));
        if (held == g.oldArea) {
            macros = Macros::Old;
        } else if (held == g.newArea) {
            macros = Macros::New;
        } else {
            return "the macro area is neither old nor new nor empty";
        }
    }
    for (std::size_t at = 0; at < keyMaps.size(); at += kKeyMapEntrySize) {
        const auto entry = [at](const Bytes& maps) {
            return Bytes(maps.begin() + static_cast<std::ptrdiff_t>(at),
                         maps.begin() + static_cast<std::ptrdiff_t>(at + kKeyMapEntrySize));
        };
        const Bytes held = entry(keyMaps);
        const std::string where = "entry at " + std::to_string(at);
        // Comparing whole entries catches one that straddles two pieces and got only the first:
        // its bytes match neither generation. An entry whose first byte is kEntryNone passes
        // whatever follows.
        if (held != entry(g.oldKeyMaps) && held != entry(g.newKeyMaps) && held[0] != kEntryNone) {
            return where + " is torn";
        }
        const bool playsMacro = held[0] == kEntryMacro && held[1] == 0x01;
        // An entry that is the same in both generations passes under either list.
        if (playsMacro && ((macros == Macros::Old && held != entry(g.oldKeyMaps)) ||
                           (macros == Macros::New && held != entry(g.newKeyMaps)))) {
            return where + " plays a macro of the other list";
        }
    }
    return {};
}

class InterruptedWriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::UseFreshEmulator(dir_ / "keyboard.state");
        ::unsetenv("DEVPIPE_TRACE");
        ASSERT_TRUE(test::BindProgramLibrary(binding_, emulator_));
        OpenLink();

        KeyMapBytes defaultKeyMap{};
        ASSERT_EQ(commands_->ReadDefaultKeyMap(defaultKeyMap), kResultSuccess);
        std::array<std::uint8_t, kSettingsBlockSize> settings{};
        ASSERT_EQ(commands_->ReadSettings(settings), kResultSuccess);
        layout_.SetDefaultKeyMap(defaultKeyMap);
        layout_.SetMacroCapacity(settings[kSettingsMacroCapacityAt] * kMacroCapacityUnit);
        macroMemory_ = static_cast<int>(layout_.MacroCapacity());
        BuildConfigurations(defaultKeyMap);
    }

    void OpenLink() {
        // The command set is built on the link, so it goes first. Assigning link_ then destroys
        // the previous link before Start runs on the new one.
        commands_.reset();
        link_ = std::make_unique<CDeviceLink>(*binding_, sink_, kTiming);
        link_->Start();
        activeProfileCache_ = -1;
        commands_ = std::make_unique<CCommandSet>(*link_, activeProfileCache_);
    }

    // Runs even when SetUp failed part way, hence the null check. The link must be gone before the
    // library's end() is called.
    void TearDown() override {
        commands_.reset();
        link_.reset();
        if (binding_ != nullptr) {
            binding_->Functions().end();
        }
    }

    // The key index in `slot` of the keyboard's default key map; 0 for none.
    static std::size_t KeyIn(const KeyMapBytes& defaultKeyMap, std::size_t slot) {
        return KeyIndexOf(KeyCodeFromDeviceEntry(KeyMapEntryAt(defaultKeyMap, slot)));
    }

    // Old: two macros, the keys that share two pieces of a key map playing them or remapped.
    // New: three longer macros, over the area's piece boundaries, and those keys swapped
    // round, so that any mix of old and new bytes shows.
    void BuildConfigurations(const KeyMapBytes& defaultKeyMap) {
        for (Configuration* configuration : {&old_, &new_}) {
            ASSERT_TRUE(CreateDefaultImage(*configuration));
        }
        // The two lists share no macro number (1 and 2 against 3 to 5), so an entry playing a
        // macro belongs to one generation only.
        old_.macros.Replace({Macro(1, u"Alpha", 3, 30), Macro(2, u"Beta", 2, 48)});
        new_.macros.Replace({Macro(3, u"Gamma, the long one", 40, 46), Macro(4, u"Delta", 10, 31),
                             Macro(5, u"Epsilon", 5, 32)});
        // These positions follow from the entry size and the piece size, and must be chosen again
        // if either changes.
        const std::size_t sharedSlots[] = {18, 37, 74, 93};
        for (std::size_t profile = 0; profile < kProfileCount; ++profile) {
            auto& oldArea = old_.image->areas[profile];
            auto& newArea = new_.image->areas[profile];
            for (std::size_t slot = 0; slot < kKeyMapSlotCount; ++slot) {
                const std::size_t key = KeyIn(defaultKeyMap, slot);
                if (key == 0) {
                    continue;
                }
                const bool shared = std::find(std::begin(sharedSlots), std::end(sharedSlots),
                                              slot) != std::end(sharedSlots);
                // For profile 0, slot 5 plays macro 1 + 5 % 2 = 2 in the old image and is a plain
                // key in the new one. Slot 6 goes the other way and plays macro 3 + 6 % 3 = 3 in
                // the new image. Shared slots are tested first, so they take this branch in every
                // profile.
                if (shared || slot % 5 == profile) {
                    oldArea[key] = {kKeyKindMacro, 0,
                                    static_cast<std::uint32_t>(1 + (slot + profile) % 2), 0, 0};
                    newArea[key] = {kKeyKindKey, 0, 44, 0, 0};
                } else if (slot % 5 == profile + 1) {
                    oldArea[key] = {kKeyKindKey, 0, 45, 0, 0};
                    newArea[key] = {kKeyKindMacro, 0,
                                    static_cast<std::uint32_t>(3 + (slot + profile) % 3), 0, 0};
                }
            }
        }
    }

    // Reads through the emulator controls, not the link under test. It returns a value, so it has
    // to use EXPECT: gtest's ASSERT macros need a void function.
    Bytes Memory(int area, int length) {
        Bytes bytes(static_cast<std::size_t>(length));
        EXPECT_EQ(emulator_.readMemory(area, 0, bytes.data(), length), length);
        return bytes;
    }
    void SetMemory(int area, const Bytes& bytes) {
        const int length = static_cast<int>(bytes.size());
        ASSERT_EQ(emulator_.writeMemory(area, 0, bytes.data(), length), length);
    }
    Bytes KeyMaps() { return Memory(DEVPIPE_EMU_AREA_KEY_MAPS, kAllKeyMaps); }
    Bytes Macros() { return Memory(DEVPIPE_EMU_AREA_MACROS, macroMemory_); }

    // A null journal is used for the uncut reference writes. The writer is made anew for each
    // call, so no writer state passes from one cut to the next.
    int Write(const Configuration& configuration, CWriteJournal* journal) {
        CAssignmentWriter writer(*commands_, prompt_, layout_, journal);
        return writer.WriteAssignmentsToKeyboard(configuration, true);
    }

    // The keyboard back and a new link, as the next program or attach opens it: the old
    // link would rightly wait out late answers to the frames that went unanswered.
    void Reattach() {
        // Cleared before the new link opens, so that what remains of the fault's count cannot hit
        // the new link's frames.
        emulator_.injectFault(DEVPIPE_EMU_FAULT_NONE, 0, 0, 0);
        emulator_.setAttached(1);
        OpenLink();
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (link_->CountKeyboards() < 1 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
        }
        ASSERT_EQ(link_->CountKeyboards(), 1);
    }

    // Lost answers cost three answer waits each.
    static constexpr DeviceLinkTiming kTiming{50ms, 1ms};

    // Declared before places_, whose initializer uses it. Likewise binding_, sink_ and the cache
    // come before the link and command set built on them, and so are destroyed after them.
    test::TempDir dir_;
    ProfilePlaces places_{dir_ / "profiles", dir_ / "skins"};
    std::unique_ptr<CDevPipeBinding> binding_;
    test::EmulatorControls emulator_;
    test::CRecordingSink sink_;
    std::atomic<int> activeProfileCache_{-1};
    std::unique_ptr<CDeviceLink> link_;
    std::unique_ptr<CCommandSet> commands_;
    CScriptedPrompt prompt_;
    CKeyboardLayout layout_;
    int macroMemory_ = 0;
    Configuration old_;
    Configuration new_;
};

struct Fault {
    const char* name;
    int kind;
    int count;
    int everyNthFrame; // lost answers wait, so only some frames get them
};

const Fault kFaults[] = {
    {"Unplugged", DEVPIPE_EMU_FAULT_UNPLUG, 1, 1},
    {"Busy", DEVPIPE_EMU_FAULT_STATUS_254, 3, 1},
    {"Refused", DEVPIPE_EMU_FAULT_STATUS_255, 3, 1},
    {"Lost", DEVPIPE_EMU_FAULT_DROP, 3, 3},
};

class CutPointTest : public InterruptedWriteTest, public ::testing::WithParamInterface<Fault> {};

// Every frame of a write of the macro area and all three key maps, cut by one kind of
// fault, then the keyboard attached again: it reads as valid, the record tells, and
// finishing leaves exactly what an uncut write leaves.
TEST_P(CutPointTest, ACutAtAnyFrameLeavesAValidKeyboardThatFinishingCompletes) {
    const Fault& fault = GetParam();
    ASSERT_EQ(Write(old_, nullptr), 1);
    Generations g{KeyMaps(), {}, {}, {}};
    const Bytes oldMacros = Macros();
    g.oldArea.assign(oldMacros.begin(), oldMacros.begin() + ReadLe16(oldMacros, 2));

    // Reset right before the new write, so that framesReceived counts that write alone and bounds
    // the loop of cuts.
    emulator_.resetCounters();
    ASSERT_EQ(Write(new_, nullptr), 1);
    const int frames = emulator_.framesReceived();
    g.newKeyMaps = KeyMaps();
    const Bytes newMacros = Macros();
    g.newArea.assign(newMacros.begin(), newMacros.begin() + ReadLe16(newMacros, 2));
    ASSERT_GT(g.newArea.size(), 4 * kFramePayloadSize) << "the new area spans five pieces";

    int cuts = 0;
    int valid = 0;
    // A step of 3 cuts at frames 0, 3, 6 and so on.
    for (int frame = 0; frame < frames; frame += fault.everyNthFrame) {
        SCOPED_TRACE(testing::Message() << "cut at frame " << frame);
        SetMemory(DEVPIPE_EMU_AREA_KEY_MAPS, g.oldKeyMaps);
        // Restores the whole macro memory, not the trimmed oldArea, so that nothing of the
        // previous round's longer list stays behind it.
        SetMemory(DEVPIPE_EMU_AREA_MACROS, oldMacros);
        ASSERT_EQ(emulator_.injectFault(fault.kind, frame, fault.count, 0), 1);
        CWriteRecord record(places_);
        const int written = Write(new_, &record);
        Reattach();
        ++cuts;

        const std::string problem = ProblemOf(KeyMaps(), Macros(), g);
        EXPECT_EQ(problem, "");
        valid += problem.empty() ? 1 : 0;
        EXPECT_NE(ReadAssignmentsFromKeyboard(*commands_, layout_.DefaultKeyMap()), nullptr);

        // A write that still returned 1 despite the fault must leave no unfinished record; any
        // other result must leave one to be found.
        const UnfinishedWrite found = FindUnfinishedWrite(places_, *commands_);
        EXPECT_EQ(found.state,
                  written == 1 ? UnfinishedWriteState::None : UnfinishedWriteState::Unfinished);
        // Also called when nothing is unfinished, and must report success then too.
        EXPECT_EQ(FinishUnfinishedWrite(places_, *commands_), kResultSuccess);
        EXPECT_EQ(KeyMaps(), g.newKeyMaps);
        // Stricter than ProblemOf: the bytes beyond the area's own size must match as well.
        EXPECT_EQ(Macros(), newMacros);
        EXPECT_FALSE(std::filesystem::exists(WriteRecordPath(places_)));
    }
    std::printf("%s: a write of %d frames cut at %d of them, %d read as valid\n", fault.name,
                frames, cuts, valid);
}

// The fault's name becomes part of the test name, so gtest needs it unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(EveryFault, CutPointTest, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tesselix
