/*
 * Runs the link, the commands and the code above them against the real device library and its
 * emulated keyboard. Commands travel as frames through the link and the library, while the tests
 * look at the result from the other side, through emulator controls that read and set the
 * keyboard's memory, inject faults and count frames. The library reads its environment when it
 * starts, so the state file, the trace and the faults have to be set before it is bound. Tear-down
 * then goes backwards: presence handling, commands, link, library. The soak at the end keeps a
 * model of the memory and compares it after each random command.
 */
#include "core/device/CommandSet.h"
#include "core/device/DevPipeBinding.h"
#include "core/device/DeviceLink.h"
#include "core/device/PresenceHandling.h"
#include "core/keys/AssignmentWriter.h"
#include "core/keys/Configuration.h"
#include "core/keys/KeyMapCodec.h"
#include "core/macros/MacroStore.h"
#include "core/profiles/ProfileFile.h"
#include "core/profiles/ProfileSync.h"
#include "tests/core/device/LinkFixture.h"
#include "tests/support/EmulatorControls.h"
#include "tests/support/FrameLog.h"
#include "tests/support/KeyOutput.h"
#include "tests/support/PresenceRecorder.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <numeric>
#include <random>
#include <thread>

namespace tesselix {
namespace {

using namespace std::chrono_literals;
using test::Bytes;

// For effects that arrive on another thread. It looks every 5 ms for up to 5 s, and since the
// condition is tested before the deadline, one that comes true during the last sleep still counts.
bool WaitUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Hands counts on to the presence handling, as the main window will.
class CForwardingSink final : public test::CRecordingSink {
public:
    // Null while nobody handles presence. It is atomic because a count may come in on another
    // thread while a test sets or clears it.
    std::atomic<CPresenceHandling*> presence{nullptr};

    void OnKeyboardCount(int count) override {
        test::CRecordingSink::OnKeyboardCount(count);
        // Loaded once, so the pointer that was tested is also the one that is used.
        if (CPresenceHandling* handling = presence.load()) {
            handling->StartPresenceHandling(count);
        }
    }
};

// The real device library with its emulated keyboard, bound as the program binds it, over
// a fresh state file. Answers time out after 200 ms.
class EmulatedKeyboardTest : public ::testing::Test {
protected:
    // The order matters: state file and environment first, then the library that reads them, then
    // the link over the binding and the commands over the link.
    void SetUp() override {
        test::UseFreshEmulator(dir_ / "keyboard.state");
        ::setenv("DEVPIPE_TRACE", TracePath().c_str(), 1);
        // Called after the trace is set, so that a derived class can point it elsewhere or remove
        // it.
        SetEnvironment();
        ASSERT_TRUE(test::BindProgramLibrary(binding_, emulator_));

        link_ = std::make_unique<CDeviceLink>(*binding_, sink_, kTiming);
        link_->Start();
        commands_ = std::make_unique<CCommandSet>(*link_, shared_.activeProfileCache);
    }

    void TearDown() override {
        if (presence_ != nullptr) {
            // Cleared before the handling is destroyed, because the link still runs and may
            // deliver a count at this point.
            sink_.presence = nullptr;
            presence_.reset();
        }
        // The commands refer to the link and the link to the binding, so they go in this order,
        // and the library is ended only when no link uses it any more.
        commands_.reset();
        link_.reset();
        // Tear-down also runs when SetUp stopped at a failed binding, and then there may be
        // nothing to end.
        if (binding_ != nullptr) {
            binding_->Functions().end();
        }
        ::unsetenv("DEVPIPE_TRACE");
        ::unsetenv("DEVPIPE_EMULATE_FAULTS");
    }

    // More of the environment that the library reads when it starts.
    virtual void SetEnvironment() {}
    // Every frame the library sent and received.
    std::filesystem::path TracePath() const { return dir_ / "frames.trace"; }

    // Reads past the link and the commands and adds nothing to the frame count, so a test can look
    // at the memory before it checks how many frames were needed.
    Bytes Memory(int area, int offset, int length) {
        Bytes bytes(static_cast<std::size_t>(length));
        EXPECT_EQ(emulator_.readMemory(area, offset, bytes.data(), length), length);
        return bytes;
    }

    void SetMemory(int area, int offset, const Bytes& bytes) {
        const int length = static_cast<int>(bytes.size());
        ASSERT_EQ(emulator_.writeMemory(area, offset, bytes.data(), length), length);
    }

    void StartPresence() {
        presence_ = std::make_unique<CPresenceHandling>(*commands_, shared_, window_, prompt_);
        sink_.presence = presence_.get();
    }

    // The delays and latencies in the tests below are chosen against the 200 ms wait; whoever
    // changes it has to work them out again.
    static constexpr DeviceLinkTiming kTiming{200ms, 10ms};

    test::TempDir dir_;
    std::unique_ptr<CDevPipeBinding> binding_;
    test::EmulatorControls emulator_;
    CForwardingSink sink_;
    AppShared shared_;
    std::unique_ptr<CDeviceLink> link_;
    std::unique_ptr<CCommandSet> commands_;
    test::CPresenceRecorder window_;
    CScriptedPrompt prompt_;
    std::unique_ptr<CPresenceHandling> presence_;
};

// Counts upwards from the seed and wraps after 255, so bytes fewer than 256 places apart differ.
// Neighbouring pieces start 56 apart, and a piece that lands in the wrong place therefore shows.
Bytes Pattern(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    std::iota(bytes.begin(), bytes.end(), seed);
    return bytes;
}

TEST_F(EmulatedKeyboardTest, CommandsReadAndWriteTheKeyboardsMemory) {
    EXPECT_EQ(link_->CountKeyboards(), 1);
    std::array<std::uint8_t, kSettingsBlockSize> settings{};
    ASSERT_EQ(commands_->ReadSettings(settings), kResultSuccess);
    EXPECT_EQ(Bytes(settings.begin(), settings.end()),
              Memory(DEVPIPE_EMU_AREA_SETTINGS, 0, kSettingsBlockSize));
    // Byte 10 of the settings block is the active profile.
    EXPECT_EQ(commands_->GetActiveProfile(), settings[10]);

    const Bytes keyMap = Pattern(kKeyMapSize, 0x21);
    emulator_.resetCounters();
    commands_->BeginAccess();
    EXPECT_EQ(commands_->WriteKeyMap(std::span<const std::uint8_t, kKeyMapSize>(keyMap), 1),
              kResultSuccess);
    commands_->EndAccess();
    // The maps of the profiles lie one after another, so profile 1 starts one map size into the
    // area.
    EXPECT_EQ(Memory(DEVPIPE_EMU_AREA_KEY_MAPS, kKeyMapSize, kKeyMapSize), keyMap);
    // One frame to begin, seven pieces of at most 56 bytes, one frame to end.
    EXPECT_EQ(emulator_.framesReceived(), 1 + 7 + 1);

    std::array<std::uint8_t, kKeyMapSize> read{};
    EXPECT_EQ(commands_->ReadKeyMap(read, 1), kResultSuccess);
    EXPECT_EQ(Bytes(read.begin(), read.end()), keyMap);

    // Byte 11 gives the macro capacity in units of 128 bytes.
    ASSERT_GE(settings[11] * 128, 100) << "the factory macro area holds 100 bytes";
    const Bytes macros = Pattern(100, 0x90);
    SetMemory(DEVPIPE_EMU_AREA_MACROS, 0, macros);
    emulator_.resetCounters();
    Bytes macrosRead(100);
    EXPECT_EQ(commands_->ReadMacroArea(macrosRead), kResultSuccess);
    EXPECT_EQ(macrosRead, macros);
    // 100 bytes are read as 56 and 44.
    EXPECT_EQ(emulator_.framesReceived(), 2);
}

TEST_F(EmulatedKeyboardTest, FaultsOfTheKeyboardBecomeResultCodes) {
    struct Case {
        const char* name;
        int fault;
        int count;
        int result;
        int frames;
    };
    // Here the commands translate what the link passes on: the status 255 that is left after the
    // third attempt becomes a refusal. A fault that hits one frame costs one more frame and
    // nothing else.
    const Case cases[] = {
        {"status 255 three times", DEVPIPE_EMU_FAULT_STATUS_255, 3, kResultKeyboardRefused, 3},
        {"status 254 once", DEVPIPE_EMU_FAULT_STATUS_254, 1, kResultSuccess, 2},
        {"no answer three times", DEVPIPE_EMU_FAULT_DROP, 3, kResultNoValidAnswer, 3},
        {"another command's answer three times", DEVPIPE_EMU_FAULT_ECHO_OTHER, 3,
         kResultNoValidAnswer, 3},
        {"another command's answer once", DEVPIPE_EMU_FAULT_ECHO_OTHER, 1, kResultSuccess, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        emulator_.resetCounters();
        // The arguments are the fault, how many frames pass before it strikes, how many it hits,
        // and a delay in milliseconds.
        ASSERT_EQ(emulator_.injectFault(c.fault, 0, c.count, 0), 1);
        EXPECT_EQ(commands_->BeginAccess(), c.result);
        EXPECT_EQ(emulator_.framesReceived(), c.frames);
    }
}

TEST_F(EmulatedKeyboardTest, ABusyAnswerToTheThirdPieceLeavesTwoPiecesWritten) {
    const Bytes before = Pattern(kKeyMapSize, 0x00);
    const Bytes after = Pattern(kKeyMapSize, 0x80);
    SetMemory(DEVPIPE_EMU_AREA_KEY_MAPS, 0, before);
    emulator_.resetCounters();
    // Two pieces pass, and the fault then covers all three attempts of the third.
    ASSERT_EQ(emulator_.injectFault(DEVPIPE_EMU_FAULT_STATUS_254, 2, 3, 0), 1);

    EXPECT_EQ(commands_->WriteKeyMap(std::span<const std::uint8_t, kKeyMapSize>(after), 0),
              kResultKeyboardBusy);
    // Two pieces once and the third three times. The write stops there, and the last four pieces
    // are not sent.
    EXPECT_EQ(emulator_.framesReceived(), 5);
    // Two pieces of 56 bytes make the 112 that are new; from there on the old map must be
    // untouched.
    Bytes expected(after.begin(), after.begin() + 112);
    expected.insert(expected.end(), before.begin() + 112, before.end());
    EXPECT_EQ(Memory(DEVPIPE_EMU_AREA_KEY_MAPS, 0, kKeyMapSize), expected);
}

TEST_F(EmulatedKeyboardTest, ALateAnswerIsDroppedAndTheNextCommandWaitsForItsOwn) {
    // BeginAccess's first answer comes 300 ms late, after its attempt has timed out (200 ms)
    // and its second attempt was answered. Answers then take 150 ms, so the late answer
    // arrives while ReadSettings waits for its first.
    emulator_.resetCounters();
    ASSERT_EQ(emulator_.injectFault(DEVPIPE_EMU_FAULT_DELAY, 0, 1, 300), 1);
    EXPECT_EQ(commands_->BeginAccess(), kResultSuccess);
    // The latency is given in microseconds, the delay of a fault in milliseconds.
    ASSERT_EQ(emulator_.setLatency(150'000), 1);
    std::array<std::uint8_t, kSettingsBlockSize> settings{};
    // A value to overwrite, so that a read which reports success without filling the block is
    // noticed.
    settings.fill(0xEE);
    EXPECT_EQ(commands_->ReadSettings(settings), kResultSuccess);
    EXPECT_EQ(Bytes(settings.begin(), settings.end()),
              Memory(DEVPIPE_EMU_AREA_SETTINGS, 0, kSettingsBlockSize));
    // Two frames for BeginAccess and one for ReadSettings: the late answer was passed over within
    // the same wait and cost no attempt.
    EXPECT_EQ(emulator_.framesReceived(), 2 + 1);
}

// A late answer to an earlier piece of a transfer arrives while a later piece waits.
// Answers take 100 ms and piece 3's first one 300 ms more: its attempt times out (200 ms),
// the retry is answered, and the late answer comes while piece 4 waits for its own.
TEST_F(EmulatedKeyboardTest, ALateAnswerToAnEarlierPieceIsNeverTakenForALaterOnes) {
    const Bytes keyMap = Pattern(kKeyMapSize, 0x30);
    SetMemory(DEVPIPE_EMU_AREA_KEY_MAPS, 0, keyMap);
    ASSERT_EQ(emulator_.setLatency(100'000), 1);
    // Counted from piece 3's first frame, its answer is due after about 400 ms. The retry goes out
    // at about 200 ms and is answered at about 300 ms, so piece 4 is waiting when the late answer
    // arrives.
    ASSERT_EQ(emulator_.injectFault(DEVPIPE_EMU_FAULT_DELAY, 3, 1, 300), 1);
    std::array<std::uint8_t, kKeyMapSize> read{};
    EXPECT_EQ(commands_->ReadKeyMap(read, 0), kResultSuccess);
    EXPECT_EQ(Bytes(read.begin(), read.end()), keyMap);

    const Bytes written = Pattern(kKeyMapSize, 0x90);
    ASSERT_EQ(emulator_.injectFault(DEVPIPE_EMU_FAULT_DELAY, 3, 1, 300), 1);
    // The counter runs on for as long as the commands exist, so the test looks at the increase.
    const int readBacks = commands_->ReadBacks();
    EXPECT_EQ(commands_->WriteKeyMap(std::span<const std::uint8_t, kKeyMapSize>(written), 0),
              kResultSuccess);
    // After a retry the command cannot tell from the answers alone what the keyboard ended up
    // with, so it reads the area back once before it reports success.
    EXPECT_EQ(commands_->ReadBacks(), readBacks + 1) << "a piece was sent twice";
    EXPECT_EQ(Memory(DEVPIPE_EMU_AREA_KEY_MAPS, 0, kKeyMapSize), written);
}

TEST_F(EmulatedKeyboardTest, ADamagedAnswerIsNeverTakenForData) {
    const Bytes keyMap = Pattern(kKeyMapSize, 0x44);
    SetMemory(DEVPIPE_EMU_AREA_KEY_MAPS, kKeyMapSize, keyMap);
    std::array<std::uint8_t, kSettingsBlockSize> settings{};
    // Until a good answer has shown that the keyboard fills the checksum, the link has no rule by
    // which to judge a damaged one.
    ASSERT_EQ(commands_->ReadSettings(settings), kResultSuccess); // teaches the checksum
    // The first, a middle and the last of the seven pieces; each time one attempt is lost and the
    // read still delivers the whole map.
    for (const int piece : {0, 2, 6}) {
        SCOPED_TRACE(piece);
        ASSERT_EQ(emulator_.injectFault(DEVPIPE_EMU_FAULT_CORRUPT, piece, 1, 0), 1);
        std::array<std::uint8_t, kKeyMapSize> read{};
        EXPECT_EQ(commands_->ReadKeyMap(read, 1), kResultSuccess);
        EXPECT_EQ(Bytes(read.begin(), read.end()), keyMap);
    }
    // Damage to all three attempts of the first piece leaves nothing to accept, so the read must
    // fail instead of passing on damaged bytes.
    ASSERT_EQ(emulator_.injectFault(DEVPIPE_EMU_FAULT_CORRUPT, 0, 3, 0), 1);
    std::array<std::uint8_t, kKeyMapSize> read{};
    EXPECT_EQ(commands_->ReadKeyMap(read, 1), kResultNoValidAnswer);
}

TEST_F(EmulatedKeyboardTest, AWriteIsReadBackOnlyWhenAPieceNeededARetry) {
    const Bytes keyMap = Pattern(kKeyMapSize, 0x10);
    emulator_.resetCounters();
    EXPECT_EQ(commands_->WriteKeyMap(std::span<const std::uint8_t, kKeyMapSize>(keyMap), 2),
              kResultSuccess);
    // Seven pieces and no read-back, since each was accepted at the first attempt.
    EXPECT_EQ(emulator_.framesReceived(), 7);
    EXPECT_EQ(commands_->ReadBacks(), 0);

    emulator_.resetCounters();
    ASSERT_EQ(emulator_.injectFault(DEVPIPE_EMU_FAULT_STATUS_254, 4, 1, 0), 1);
    // 300 bytes make five full pieces and one of 20, six in all, and the fault strikes the fifth.
    const Bytes macros = Pattern(300, 0x70);
    EXPECT_EQ(commands_->WriteMacroArea(macros), kResultSuccess);
    EXPECT_EQ(commands_->ReadBacks(), 1);
    EXPECT_EQ(emulator_.framesReceived(), 6 + 1 + 6) << "six pieces, one again, six read";
    EXPECT_EQ(Memory(DEVPIPE_EMU_AREA_MACROS, 0, 300), macros);
}

// The map the program holds until it reads the keyboard's, and the keyboard's own factory
// map, are written down apart (the emulator knows none of the program's tables); they must
// say the same of every key the program's map names. The program's map has 05 00 00 in the
// first six G key slots and nothing in the other G key slots or past slot 62.
TEST_F(EmulatedKeyboardTest, TheProgramsBuiltInKeyMapAgreesWithTheKeyboardsFactoryMap) {
    // The program's map says nothing past slot 62, so slots 0 to 62 are compared.
    constexpr std::size_t kBuiltInSlots = 63;
    constexpr std::uint8_t kGKeyKind = 0x06;
    constexpr std::uint8_t kGKeyTag = 0xA2;
    const Bytes factory = Memory(DEVPIPE_EMU_AREA_DEFAULT_KEY_MAP, 0, kKeyMapSize);
    ASSERT_EQ(factory.size(), kKeyMapSize);
    const KeyMapBytes& builtIn = BuiltInDefaultKeyMap();
    int keysCompared = 0;
    for (std::size_t slot = 0; slot < kKeyMapSlotCount; ++slot) {
        const KeyMapEntry own{factory[slot * 3], factory[slot * 3 + 1], factory[slot * 3 + 2]};
        const KeyMapEntry held = KeyMapEntryAt(builtIn, slot);
        // Only the first two bytes mark a G key; the third may differ from key to key.
        const bool gKey = own[0] == kGKeyKind && own[1] == kGKeyTag;
        // Three groups of slots: the first six, where the two maps differ on purpose; other slots
        // below 63, where they must agree; and the G keys and everything beyond, where the
        // program's map must be empty.
        if (slot < 6) {
            EXPECT_TRUE(gKey) << "slot " << slot;
            EXPECT_EQ(held, (KeyMapEntry{0x05, 0x00, 0x00})) << "slot " << slot;
        } else if (slot < kBuiltInSlots && !gKey) {
            EXPECT_EQ(held, own) << "slot " << slot;
            // Slots that are empty in both maps agree too but are not counted, so the total below
            // shows how many real keys were compared.
            keysCompared += held != KeyMapEntry{} ? 1 : 0;
        } else {
            EXPECT_EQ(held, KeyMapEntry{}) << "slot " << slot;
        }
    }
    EXPECT_EQ(keysCompared, 46) << "every key the program's map names";
}

TEST_F(EmulatedKeyboardTest, PresenceFollowsTheKeyboardLeavingAndComingBack) {
    StartPresence();
    // The link was started before the sink had a handler, so the first count is handed over by
    // hand; later ones come through the sink.
    presence_->StartPresenceHandling(link_->CountKeyboards());
    // The handling may go on after the call returns, so the window's events are read only when it
    // is idle.
    presence_->WaitUntilIdle();
    EXPECT_EQ(window_.Events(),
              (std::vector<std::string>{"default map", "PROF", "icon 141", "OPEN"}));
    EXPECT_EQ(window_.DefaultKeyMap(), Memory(DEVPIPE_EMU_AREA_DEFAULT_KEY_MAP, 0, kKeyMapSize));
    // Taken over from the settings block, byte 11 times 128.
    EXPECT_EQ(shared_.macroCapacity.load(), Memory(DEVPIPE_EMU_AREA_SETTINGS, 11, 1)[0] * 128);
    EXPECT_EQ(commands_->GetActiveProfile(), Memory(DEVPIPE_EMU_AREA_SETTINGS, 10, 1)[0]);

    ASSERT_EQ(emulator_.setAttached(0), 1);
    ASSERT_TRUE(WaitUntil([this] { return shared_.lastDeviceCount.load() == 0; }));
    // -1 stands for no known profile. Without the reset the profile of the keyboard that left
    // would be reported for the next one.
    EXPECT_EQ(shared_.activeProfileCache.load(), -1);
    EXPECT_EQ(commands_->BeginAccess(), kResultNoKeyboard);

    ASSERT_EQ(emulator_.setAttached(1), 1);
    ASSERT_TRUE(WaitUntil([this] { return shared_.lastDeviceCount.load() == 1; }));
    // The recorder keeps its events, so the first four are those from above. A keyboard that comes
    // back brings its map, profile and icon again, but no second OPEN.
    EXPECT_EQ(window_.Events(),
              (std::vector<std::string>{"default map", "PROF", "icon 141", "OPEN", "gone", "hide",
                                        "icon 128", "default map", "PROF", "icon 141"}));
    EXPECT_TRUE(prompt_.Questions().empty());
}

TEST_F(EmulatedKeyboardTest, ABankSwitchNoticeWritesTheLedStatus) {
    ASSERT_EQ(emulator_.sendNotice(DEVPIPE_NOTICE_BANK_SWITCH), 1);
    ASSERT_TRUE(WaitUntil([this] { return !sink_.Events().empty(); }));
    EXPECT_EQ(sink_.Events(), (std::vector<std::string>{"bank B"}));

    // Asks the library itself, not the link, so that the check sees the status that was written
    // and not what the link believes.
    const DevPipeSelector led{DEVPIPE_SELECT_ALL,     DEVPIPE_VENDOR_ID, DEVPIPE_PRODUCT_ID,
                              DEVPIPE_USAGE_PAGE_LED, DEVPIPE_USAGE_LED, 0};
    std::uint8_t status[2] = {};
    const auto requestId = DevPipeRequestIdOf(&led, nullptr, DEVPIPE_TAG_LED, nullptr, 0);
    EXPECT_EQ(binding_->Functions().requestStatusGet(&led, nullptr, DEVPIPE_TAG_LED, status, 2,
                                                     requestId, nullptr),
              2);
    // Starting from 5, 2, one switch turns the second byte into 3.
    EXPECT_EQ(Bytes(status, status + 2), (Bytes{5, 3}));
}

TEST_F(EmulatedKeyboardTest, TwoThreadsTransactingAtOnceEachReadTheirOwnProfile) {
    // The two maps differ by 0x90 at each position, so a single piece from the wrong profile makes
    // the comparison fail.
    const Bytes maps[] = {Pattern(kKeyMapSize, 0x10), Pattern(kKeyMapSize, 0xA0)};
    SetMemory(DEVPIPE_EMU_AREA_KEY_MAPS, 0, maps[0]);
    SetMemory(DEVPIPE_EMU_AREA_KEY_MAPS, kKeyMapSize, maps[1]);
    // The threads only count; the check is made on the test's own thread after both have ended.
    std::atomic<int> mismatches{0};
    auto reader = [&](int profile) {
        for (int round = 0; round < 8; ++round) {
            std::array<std::uint8_t, kKeyMapSize> read{};
            if (commands_->ReadKeyMap(read, profile) != kResultSuccess ||
                Bytes(read.begin(), read.end()) != maps[profile]) {
                ++mismatches;
            }
        }
    };
    std::thread first(reader, 0);
    std::thread second(reader, 1);
    first.join();
    second.join();
    EXPECT_EQ(mismatches.load(), 0);
}

using test::KeyOutput;

// Adds the view from the user's side: what a press of a slot makes the keyboard send. Keys are
// found through the default map, because an assignment changes what a slot does and not which key
// it belongs to.
class AssignmentsThroughTheEmulatorTest : public EmulatedKeyboardTest {
protected:
    KeyOutput OutputOf(int profile, std::size_t slot) {
        return test::KeyOutputOf(emulator_, profile, static_cast<int>(slot));
    }

    // The slot that the keyboard's default key map gives the key.
    std::size_t SlotOf(const KeyMapBytes& defaultKeyMap, KeyCode code) {
        for (std::size_t slot = 0; slot < kKeyMapSlotCount; ++slot) {
            // Translates each entry to the program's key code and takes the first slot that
            // matches. If there is none the test is marked as failed, and the 0 returned only lets
            // it run to its end.
            if (KeyCodeFromDeviceEntry(KeyMapEntryAt(defaultKeyMap, slot)) == code) {
                return slot;
            }
        }
        ADD_FAILURE() << "no slot holds key " << code;
        return 0;
    }
};

TEST_F(AssignmentsThroughTheEmulatorTest, AWrittenRemapAndMacroPlayAndDownloadAsWritten) {
    // Two numberings meet here: the program names keys by its own codes, while the keyboard sends
    // HID usages. The key B is 48 in the first and 0x05 in the second.
    constexpr KeyCode kKeyA = 30;
    constexpr KeyCode kKeyB = 48;
    constexpr KeyCode kKeyC = 46;
    constexpr KeyCode kKeyS = 31;
    constexpr unsigned kUsageB = 0x05;
    constexpr unsigned kUsageC = 0x06;

    KeyMapBytes defaultKeyMap{};
    ASSERT_EQ(commands_->ReadDefaultKeyMap(defaultKeyMap), kResultSuccess);
    std::array<std::uint8_t, kSettingsBlockSize> settings{};
    ASSERT_EQ(commands_->ReadSettings(settings), kResultSuccess);
    const int profile = commands_->GetActiveProfile();
    ASSERT_GE(profile, 0);
    CKeyboardLayout layout;
    // The writer needs both: the default map to find the slot of each key and the capacity to know
    // how much room the macros have.
    layout.SetDefaultKeyMap(defaultKeyMap);
    layout.SetMacroCapacity(settings[kSettingsMacroCapacityAt] * kMacroCapacityUnit);

    Configuration configuration;
    ASSERT_TRUE(CreateDefaultImage(configuration));
    auto& area = configuration.image->areas[static_cast<std::size_t>(profile)];
    // The record says that the key A acts as another key, and its value names that key, B.
    area[KeyIndexOf(kKeyA)] = {kKeyKindKey, 0, kKeyB, 0, 0};
    auto macro = CreateMacro(u"Double C", {});
    ASSERT_NE(macro, nullptr);
    macro->isNew = 0;
    macro->cycles = 2;
    macro->actionCount = 2;
    // Each action has its own time, 50 for the press and 120 for the release, and the output below
    // must repeat both.
    macro->actions[0] = {50, kKeyC, kMacroKeyPressed};
    macro->actions[1] = {120, kKeyC, kMacroKeyReleased};
    configuration.macros.Replace({*macro});
    // For a macro the value is the macro's number, which ties the key to a record in the macro
    // list.
    area[KeyIndexOf(kKeyS)] = {kKeyKindMacro, 0, macro->number, 0, 0};

    CAssignmentWriter writer(*commands_, prompt_, layout);
    ASSERT_EQ(writer.WriteAssignmentsToKeyboard(configuration, false), kResultSuccess);
    EXPECT_TRUE(prompt_.Questions().empty());

    EXPECT_EQ(OutputOf(profile, SlotOf(defaultKeyMap, kKeyA)),
              (KeyOutput{{DEVPIPE_EMU_EVENT_KEY, 1, kUsageB, 0},
                         {DEVPIPE_EMU_EVENT_KEY, 0, kUsageB, 0}}));
    const KeyOutput onePlay{{DEVPIPE_EMU_EVENT_KEY, 1, kUsageC, 50},
                            {DEVPIPE_EMU_EVENT_KEY, 0, kUsageC, 120}};
    // Two cycles mean that the press and the release are played twice, four events in all, with
    // the same times in each round.
    KeyOutput twoPlays = onePlay;
    twoPlays.insert(twoPlays.end(), onePlay.begin(), onePlay.end());
    EXPECT_EQ(OutputOf(profile, SlotOf(defaultKeyMap, kKeyS)), twoPlays);
    // A key nobody touched keeps its own function.
    EXPECT_EQ(OutputOf(profile, SlotOf(defaultKeyMap, kKeyC)),
              (KeyOutput{{DEVPIPE_EMU_EVENT_KEY, 1, kUsageC, 0},
                         {DEVPIPE_EMU_EVENT_KEY, 0, kUsageC, 0}}));

    const auto cache = dir_ / "$Profile0";
    // Now the way back: the keyboard's bytes are turned into a profile file, and loading that file
    // must give the assignments that were written.
    ASSERT_TRUE(DownloadToCache(*commands_, defaultKeyMap, cache));
    Configuration downloaded;
    ASSERT_TRUE(LoadProfileFile(downloaded, cache));
    const auto& downloadedArea = downloaded.image->areas[static_cast<std::size_t>(profile)];
    EXPECT_EQ(downloadedArea[KeyIndexOf(kKeyA)], area[KeyIndexOf(kKeyA)]);
    EXPECT_EQ(downloadedArea[KeyIndexOf(kKeyS)].kind, kKeyKindMacro);
    ASSERT_EQ(downloaded.macros.Count(), 1u);
    const MacroRecord& back = downloaded.macros.Records().front();
    // Compared with the number of the downloaded macro and not with the original one, since what
    // counts is that the key still points at its macro.
    EXPECT_EQ(downloadedArea[KeyIndexOf(kKeyS)].value, back.number);
    EXPECT_EQ(MacroName(back), u"Double C");
    EXPECT_EQ(back.cycles, 2);
    ASSERT_EQ(back.actionCount, 2);
    EXPECT_EQ(back.actions[0], macro->actions[0]);
    EXPECT_EQ(back.actions[1], macro->actions[1]);
    // Keys nobody assigned must come back as default and not as a remap to themselves, which takes
    // the default map to recognise.
    for (std::size_t key = 0; key < kKeyRecordsPerArea; ++key) {
        if (key != KeyIndexOf(kKeyA) && key != KeyIndexOf(kKeyS) &&
            downloadedArea[key].kind != kKeyKindDefault) {
            ADD_FAILURE() << "key index " << key << " came back as kind "
                          << downloadedArea[key].kind;
        }
    }
}

TEST_F(AssignmentsThroughTheEmulatorTest, ReloadFallsBackToAFreshImageWithoutAKeyboard) {
    KeyMapBytes defaultKeyMap = BuiltInDefaultKeyMap();
    Configuration configuration;
    const ProfilePlaces places{dir_ / "profiles", dir_ / "skins"};
    int refreshes = 0;
    ASSERT_TRUE(ReloadActiveProfile(*commands_, defaultKeyMap, places, configuration,
                                    [&] { ++refreshes; }));
    // With a keyboard present the reload goes through a cache file for the active profile.
    EXPECT_TRUE(std::filesystem::exists(CachePath(places, commands_->GetActiveProfile())));
    EXPECT_EQ(refreshes, 1);

    emulator_.setAttached(0);
    // No presence handling runs in this test, so the remembered profile is cleared by hand, as the
    // handling does when a keyboard leaves.
    shared_.activeProfileCache = -1;
    // False tells that nothing was read from a keyboard, yet the caller still gets a usable image
    // without macros, and the refresh runs as it does after a success.
    EXPECT_FALSE(ReloadActiveProfile(*commands_, defaultKeyMap, places, configuration,
                                     [&] { ++refreshes; }));
    ASSERT_NE(configuration.image, nullptr);
    EXPECT_EQ(configuration.macros.Count(), 0u);
    EXPECT_EQ(refreshes, 2);
}

// Several threads talk to a slow keyboard at once: a write of assignments, downloads and
// profile switches. The frames show every access bracket whole.
TEST_F(AssignmentsThroughTheEmulatorTest, ConversationsOfThreadsNeverInterleave) {
    // 2000 microseconds, or 2 ms for each answer, which stretches the conversations so that the
    // threads really overlap.
    emulator_.setLatency(2000);
    CKeyboardLayout layout;
    std::array<std::uint8_t, kSettingsBlockSize> settings{};
    ASSERT_EQ(commands_->ReadSettings(settings), kResultSuccess);
    layout.SetMacroCapacity(settings[kSettingsMacroCapacityAt] * kMacroCapacityUnit);
    Configuration configuration;
    ASSERT_TRUE(CreateDefaultImage(configuration));
    const int profile = commands_->GetActiveProfile();
    ASSERT_GE(profile, 0);
    CAssignmentWriter writer(*commands_, prompt_, layout);

    // Keeps the other thread busy until the last write is done, however long the three rounds
    // take.
    std::atomic<bool> writing{true};
    std::atomic<int> failedWrites{0};
    std::thread writes([&] {
        for (int round = 0; round < 3; ++round) {
            if (writer.WriteAssignmentsToKeyboard(configuration, false) != kResultSuccess) {
                ++failedWrites;
            }
        }
        writing = false;
    });
    std::thread others([&] {
        while (writing) {
            DownloadToCache(*commands_, BuiltInDefaultKeyMap(), dir_ / "cache");
            // Sets the profile that is active already, so the command goes over the wire without
            // moving the profile under the writer.
            commands_->SetActiveProfile(profile);
        }
    });
    writes.join();
    others.join();
    EXPECT_EQ(failedWrites.load(), 0);
    const std::vector<int> commands = test::ControlCommandsSent(TracePath());
    // Command 1 opens an access bracket, and only the three writes open one; downloads and profile
    // switches add none.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), 1), 3);
    EXPECT_EQ(test::BrokenBracket(commands), "");
}

// ---- Soak: many commands against a keyboard that fails at random ----

// The keyboard fails 10 % of the frames at random with every kind of fault but unplugging:
// lost frames, late answers (up to TESSELIX_SOAK_DELAY_MS, 60 ms unless given: past the
// link's 30 ms wait), damaged answers, another command's answer, busy and refused. The
// number of commands comes from TESSELIX_SOAK_OPERATIONS (CI runs a short soak;
// scripts/soak.sh the long one) and the seed from TESSELIX_SOAK_SEED. After every command
// the keyboard's whole memory is compared with what was asked of it: a command changes
// only the bytes it was given, a write succeeds only when the keyboard holds them, and a
// read succeeds only with the keyboard's own bytes.
class SoakTest : public EmulatedKeyboardTest {
protected:
    // Runs before the library is bound, which is the only time it reads the fault settings. The
    // faults draw on the same seed as the commands, so one number describes a whole run.
    void SetEnvironment() override {
        const std::string faults = "rate=10,seed=" + std::to_string(Seed()) +
                                   ",kinds=drop+delay+corrupt+echo+busy+refuse,delay=" +
                                   std::to_string(EnvironmentNumber("TESSELIX_SOAK_DELAY_MS", 60));
        ::setenv("DEVPIPE_EMULATE_FAULTS", faults.c_str(), 1);
        // The base class has just switched the trace on. A soak goes without it unless a file is
        // named, as it would record every frame of a long run.
        if (const char* trace = std::getenv("TESSELIX_SOAK_TRACE")) {
            ::setenv("DEVPIPE_TRACE", trace, 1);
        } else {
            ::unsetenv("DEVPIPE_TRACE");
        }
    }

    static unsigned long Seed() { return EnvironmentNumber("TESSELIX_SOAK_SEED", 1); }
    static unsigned long Operations() { return EnvironmentNumber("TESSELIX_SOAK_OPERATIONS", 300); }
    static unsigned long EnvironmentNumber(const char* name, unsigned long fallback) {
        const char* text = std::getenv(name);
        // The fallback is for a variable that is not set. Text that does not start with a number
        // gives 0 and not the fallback.
        return text != nullptr ? std::strtoul(text, nullptr, 10) : fallback;
    }
};

TEST_F(SoakTest, EveryCommandChangesOnlyWhatItWasGivenAndSucceedsOnlyWhenTheKeyboardHoldsIt) {
    // Replaces the fixture's link by one that waits 30 ms instead of 200. The commands go first,
    // because they refer to the old link.
    commands_.reset();
    link_ = std::make_unique<CDeviceLink>(*binding_, sink_, DeviceLinkTiming{30ms, 1ms});
    // The assignment above has destroyed the old link by now, so only the new one is subscribed
    // when it starts.
    link_->Start();
    commands_ = std::make_unique<CCommandSet>(*link_, shared_.activeProfileCache);
    emulator_.resetCounters();

    // With the same seed the same commands are chosen with the same bytes.
    std::mt19937 random(static_cast<std::mt19937::result_type>(Seed()));
    const auto between = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    const auto bytes = [&](std::size_t count) {
        Bytes data(count);
        for (auto& byte : data) {
            byte = static_cast<std::uint8_t>(between(0, 255));
        }
        return data;
    };
    const int macroCapacity = Memory(DEVPIPE_EMU_AREA_SETTINGS, 11, 1)[0] * 128;
    // The areas the commands write, as the keyboard must hold them.
    struct Area {
        int id;
        int size;
        const char* name;
    };
    const Area areas[] = {
        {DEVPIPE_EMU_AREA_PARAMETERS, 3 * 42, "parameters"},
        {DEVPIPE_EMU_AREA_KEY_MAPS, 3 * static_cast<int>(kKeyMapSize), "key maps"},
        {DEVPIPE_EMU_AREA_MACROS, macroCapacity, "macros"},
        {DEVPIPE_EMU_AREA_KEY_COLOURS, 3 * 512, "key colours"},
        {DEVPIPE_EMU_AREA_SETTINGS, static_cast<int>(kSettingsBlockSize), "settings"}};
    // Starts as a copy of what the keyboard holds, so the first comparison does not depend on its
    // factory contents.
    std::map<int, Bytes> model;
    for (const Area& area : areas) {
        model[area.id] = Memory(area.id, 0, area.size);
    }
    std::map<int, int> results;
    int writesChecked = 0;
    int readsChecked = 0;
    // Counts every mismatch, but only the first ten are printed, so a run that goes wrong early
    // stays readable.
    int unexpected = 0;
    // After a command: the memory equals the model, but for the bytes the command was given
    // (area, offset, data), which it holds when the command succeeded and may hold partly
    // when it failed.
    const auto check = [&](const std::string& what, int result, int area, int offset,
                           const Bytes& data) {
        ++results[result];
        // Under faults these results are expected. Any other, such as no keyboard or a keyboard in
        // use, cannot come from the faults that are switched on.
        const bool defined = result == kResultSuccess || result == kResultNoValidAnswer ||
                             result == kResultKeyboardRefused || result == kResultKeyboardBusy ||
                             result == kResultUntrustedAnswer || result == kResultWriteNotVerified;
        EXPECT_TRUE(defined) << what << " gave " << result;
        for (const Area& a : areas) {
            Bytes expected = model[a.id];
            const Bytes held = Memory(a.id, 0, a.size);
            // A command that writes nothing passes -1, which is no area's id, and then every area
            // has to equal the model.
            if (a.id == area) {
                // Success is a promise about the given bytes, so they are laid over the model; for
                // a failure the held bytes are taken over there, which leaves only the
                // surroundings to be compared.
                if (result == kResultSuccess) {
                    std::copy(data.begin(), data.end(), expected.begin() + offset);
                    ++writesChecked;
                } else {
                    // Pieces already written stay; nothing outside the given bytes moves.
                    std::copy(held.begin() + offset,
                              held.begin() + offset + static_cast<std::ptrdiff_t>(data.size()),
                              expected.begin() + offset);
                }
            }
            // The count goes up only when the bytes differ, because the left side is tested first.
            if (held != expected && unexpected++ < 10) {
                ADD_FAILURE() << what << " gave " << result << " and left the " << a.name
                              << " other than asked";
            }
            // Takes over what the keyboard holds, so pieces left by a failed write become the new
            // starting point and one mismatch is not reported again after each later command.
            model[a.id] = held;
        }
    };
    // The frame's checksum is a 16-bit sum: a damaged answer whose 56 bytes keep their sum
    // (XOR 0x5A of the emulator's damage moves some bytes up and as many down) cannot be
    // told from a good one by any host. Such a piece is counted, not failed.
    int damageThatKeptItsSum = 0;
    // True only when at least one piece differs and each piece that does carries the emulator's
    // damage with its sum unchanged. For example, a 0x00 that became 0x5A adds 90, and a 0x5A that
    // became 0x00 takes 90 away again.
    const auto sumKeepingDamage = [](std::span<const std::uint8_t> read,
                                     std::span<const std::uint8_t> held) {
        bool damaged = false;
        for (std::size_t at = 0; at < read.size(); at += kFramePayloadSize) {
            // The last piece may be short. For a read of 42 bytes the frame has 14 more, and as
            // damaged zeros they add 14 times 90, or 1260, to the sum that was read.
            const std::size_t end = std::min(read.size(), at + kFramePayloadSize);
            if (std::equal(read.begin() + at, read.begin() + end, held.begin() + at)) {
                continue;
            }
            int sumRead = 0;
            int sumHeld = 0;
            for (std::size_t i = at; i < end; ++i) {
                // A single byte that differs in another way means that the error has another
                // cause, and then the read counts as wrong.
                if ((read[i] ^ held[i]) != 0x5A) {
                    return false;
                }
                sumRead += read[i];
                sumHeld += held[i];
            }
            // The rest of the frame (zeros) took the same damage: 0x5A each.
            sumRead += static_cast<int>(at + kFramePayloadSize - end) * 0x5A;
            if (sumRead % 65536 != sumHeld % 65536) {
                return false;
            }
            damaged = true;
        }
        return damaged;
    };
    const auto checkRead = [&](const std::string& what, int result, int area, int offset,
                               std::span<const std::uint8_t> data) {
        // Only a read that reports success vouches for its buffer; what a failed one left there is
        // not looked at.
        if (result == kResultSuccess) {
            ++readsChecked;
            // Compared before check runs, while the model still shows the memory as it was before
            // the command.
            const std::span<const std::uint8_t> held =
                std::span<const std::uint8_t>(model[area])
                    .subspan(static_cast<std::size_t>(offset), data.size());
            if (std::equal(data.begin(), data.end(), held.begin())) {
                // as it should be
            } else if (sumKeepingDamage(data, held)) {
                ++damageThatKeptItsSum;
            } else if (unexpected++ < 10) {
                ADD_FAILURE() << what << " at " << offset << " succeeded with other bytes";
            }
        }
        // A read must leave all the areas as they were, so it is passed on as a command that was
        // given no bytes.
        check(what, result, -1, 0, {});
    };
    const auto started = std::chrono::steady_clock::now();
    for (unsigned long operation = 0; operation < Operations(); ++operation) {
        const int profile = between(0, 2);
        switch (between(0, 9)) {
        case 0: {
            std::array<std::uint8_t, kSettingsBlockSize> block{};
            checkRead("ReadSettings", commands_->ReadSettings(block), DEVPIPE_EMU_AREA_SETTINGS, 0,
                      block);
            break;
        }
        case 1: {
            const int length = between(0, 42);
            // Keeps the range inside the block of one profile. With 40 bytes for profile 2 the
            // offset lies between 84 and 86, so the range ends at 126, the size of the area, at
            // the latest. A length of 0 may come up as well and must change nothing.
            const int offset = profile * 42 + between(0, 42 - length);
            const Bytes data = bytes(static_cast<std::size_t>(length));
            check("WriteProfileParams", commands_->WriteProfileParams(data, offset),
                  DEVPIPE_EMU_AREA_PARAMETERS, offset, data);
            break;
        }
        case 2: {
            std::array<std::uint8_t, kFramePayloadSize> buffer{};
            // The buffer has room for a whole payload, but a profile's parameters take up 42
            // bytes, and only those are compared.
            checkRead("ReadProfileParams", commands_->ReadProfileParams(buffer, 42, profile * 42),
                      DEVPIPE_EMU_AREA_PARAMETERS, profile * 42, std::span(buffer).first(42));
            break;
        }
        case 3: {
            const Bytes data = bytes(kKeyMapSize);
            check("WriteKeyMap",
                  commands_->WriteKeyMap(std::span<const std::uint8_t, kKeyMapSize>(data), profile),
                  DEVPIPE_EMU_AREA_KEY_MAPS, profile * static_cast<int>(kKeyMapSize), data);
            break;
        }
        case 4: {
            std::array<std::uint8_t, kKeyMapSize> buffer{};
            checkRead("ReadKeyMap", commands_->ReadKeyMap(buffer, profile),
                      DEVPIPE_EMU_AREA_KEY_MAPS, profile * static_cast<int>(kKeyMapSize), buffer);
            break;
        }
        case 5: {
            // At most an eighth of the capacity, so a write always leaves bytes behind it that
            // must not move.
            const Bytes data = bytes(static_cast<std::size_t>(between(1, macroCapacity / 8)));
            check("WriteMacroArea", commands_->WriteMacroArea(data), DEVPIPE_EMU_AREA_MACROS, 0,
                  data);
            break;
        }
        case 6: {
            // Up to 200 bytes, or four pieces. The macro area has to be at least that large, since
            // checkRead cuts the same range out of the model.
            Bytes buffer(static_cast<std::size_t>(between(1, 200)));
            checkRead("ReadMacroArea", commands_->ReadMacroArea(buffer), DEVPIPE_EMU_AREA_MACROS, 0,
                      buffer);
            break;
        }
        case 7: {
            const int slot = between(0, 100);
            // One to 18 colours of three bytes each, at most 54, so they fit into a single piece.
            const Bytes data = bytes(static_cast<std::size_t>(between(1, 18) * 3));
            // The highest case, slot 100 with 18 colours, ends at 354 and so stays within the 512
            // bytes of its profile.
            check("WriteKeyColours", commands_->WriteKeyColours(data, slot, profile),
                  DEVPIPE_EMU_AREA_KEY_COLOURS, profile * 512 + slot * 3, data);
            break;
        }
        case 8:
            // Begin and end come in random order and without partners; neither may change any of
            // the areas.
            check("BeginAccess", commands_->BeginAccess(), -1, 0, {});
            break;
        default:
            check("EndAccess", commands_->EndAccess(), -1, 0, {});
            break;
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::string summary =
        "soak: " + std::to_string(Operations()) + " commands, " +
        std::to_string(emulator_.framesReceived()) + " frames, " + std::to_string(writesChecked) +
        " writes and " + std::to_string(readsChecked) + " reads checked, " +
        std::to_string(commands_->ReadBacks()) + " writes read back, " +
        std::to_string(damageThatKeptItsSum) + " damaged answers that kept their sum, " +
        std::to_string(seconds) + " s; results";
    // Each entry is a result code and how often it came up, in ascending order of the codes.
    for (const auto& [result, count] : results) {
        summary += " " + std::to_string(result) + ":" + std::to_string(count);
    }
    std::printf("%s\n", summary.c_str());
    RecordProperty("summary", summary);
    // Mismatches beyond the tenth were counted without a message, and here they fail the test too.
    EXPECT_EQ(unexpected, 0);
    // Failed commands are checked less strictly, so a run in which nothing succeeded would prove
    // little and must not pass.
    EXPECT_GT(results[kResultSuccess], 0);
}

} // namespace
} // namespace tesselix
