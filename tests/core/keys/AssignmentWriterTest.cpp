/*
 * Runs the writing of key assignments to a keyboard, and the reading back, against a device that
 * records its calls and a prompt that records its questions. A write takes the configuration under
 * its lock, encodes the macros and the key maps, and sends them between BeginAccess and EndAccess:
 * the macro area, each key map twice, then the macro area again. The tests compare the order and
 * the bytes of those calls, the result and the messages. The later fixture fills the same device
 * with content and decodes it instead.
 */
#include "core/keys/AssignmentWriter.h"

#include "core/base/Locks.h"
#include "core/base/UserPrompt.h"
#include "core/keys/Configuration.h"
#include "core/keys/MacroAreaCodec.h"
#include "core/profiles/ProfileFileHeader.h"
#include "tests/support/RecordingDevice.h"
#include "tests/support/ScopedTexts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <thread>

namespace tesselix {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr std::size_t kSlotOfA = 19; // 02 02 04 in the built-in default key map
// One key, two numberings: the slot counts entries in the key map sent to the keyboard, the index
// counts records in a profile's key area. Tests change the record at the index and expect the new
// entry at the slot.
constexpr std::size_t kIndexOfA = 30;

// Works on its own copy of the map, so the caller's stays as it was. The slot must lie within the
// map: there is no check. With entries of three bytes, slot 19 starts at byte 57.
KeyMapBytes WithEntry(KeyMapBytes keyMap, std::size_t slot, const KeyMapEntry& entry) {
    std::ranges::copy(entry, keyMap.begin() + slot * kKeyMapEntrySize);
    return keyMap;
}

std::vector<std::uint8_t> Bytes(const KeyMapBytes& keyMap) {
    return {keyMap.begin(), keyMap.end()};
}

// Needs at least one name length for each number, since both are read with the same position, and
// no more actions than a record can hold.
std::vector<MacroRecord> Macros(std::vector<std::uint16_t> numbers, std::size_t actions,
                                std::vector<std::size_t> nameLengths) {
    std::vector<MacroRecord> macros(numbers.size());
    for (std::size_t i = 0; i < macros.size(); ++i) {
        macros[i].number = numbers[i];
        macros[i].cycles = 1;
        macros[i].actionCount = static_cast<std::uint16_t>(actions);
        // A length of 0 gives a macro without a name.
        SetMacroName(macros[i], std::u16string(nameLengths[i], u'n'));
        for (std::size_t a = 0; a < actions; ++a) {
            // The last field alternates between 0 and 1, so neighbouring actions differ and a
            // mix-up of their order shows.
            macros[i].actions[a] = {100, 30, static_cast<std::uint16_t>(a % 2)};
        }
    }
    return macros;
}

std::vector<std::string> Texts(const CScriptedPrompt& prompt) {
    std::vector<std::string> texts;
    for (const auto& question : prompt.Questions()) {
        texts.push_back(question.text);
    }
    return texts;
}

class AssignmentWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The messages are replaced by short texts known to the tests, which can then compare them
        // word for word.
        texts_.WriteTextSection(0x0409, "EXTRA_MACRO_TOO_LONG=Too long\n"
                                        "EXTRA_PROFILE_SPACE_TIGHT=No room for names\n"
                                        "MAIN_DEFAULT_MATRIX_PROMPT=No default map\n"
                                        "MACRO_NEW_PREFIX=Macro\n");
        configuration_.image = std::make_unique<ProfileImage>();
        ResetKeyAreas(*configuration_.image);
        // Roomy enough that macros fit with their names; tests about the capacity set their own.
        layout_.SetMacroCapacity(4096);
        // Messages come after the writes, never between them.
        device_.onWrite = [this] { EXPECT_THAT(prompt_.Questions(), IsEmpty()); };
    }

    // The configuration lock is taken here, by the caller, as the writer is called with it held.
    // The result is 1 when everything was written and 0 otherwise.
    int Write(bool allProfiles) {
        const std::lock_guard lock(ConfigurationLock());
        return writer_.WriteAssignmentsToKeyboard(configuration_, allProfiles);
    }

    // The last of these commands: a key map goes twice, the last is what the keyboard keeps.
    const test::CRecordingDevice::Call* Sent(const std::string& command, int argument = -1) {
        // The pointer leads into the device's list of calls and is good only until that list is
        // cleared or grows. A command that was never sent gives nullptr.
        for (auto call = device_.calls.rbegin(); call != device_.calls.rend(); ++call) {
            if (call->command == command && call->argument == argument) {
                return &*call;
            }
        }
        return nullptr;
    }

    // The macro area as the keyboard holds it after every WriteMacroArea, each from offset 0.
    std::vector<std::uint8_t> AreaHeld() const {
        std::vector<std::uint8_t> held;
        for (const auto& call : device_.calls) {
            if (call.command == "WriteMacroArea") {
                // The held area only grows: a shorter write replaces the front and leaves the tail
                // of a longer one before it, as bytes past its end are not touched.
                held.resize(std::max(held.size(), call.bytes.size()));
                std::ranges::copy(call.bytes, held.begin());
            }
        }
        return held;
    }

    test::ScopedTexts texts_;
    Configuration configuration_;
    test::CRecordingDevice device_;
    CScriptedPrompt prompt_;
    CKeyboardLayout layout_;
    // Declared last because it is built from the device, the prompt and the layout, which must
    // exist before it and outlive it.
    CAssignmentWriter writer_{device_, prompt_, layout_};
};

TEST_F(AssignmentWriterTest, TheCapacityDecidesWhetherMacrosAreWrittenAndWithNames) {
    // Three macros of 10 actions named with 5, 0 and 12 characters: 154 bytes without
    // names, 188 with.
    configuration_.macros.Replace(Macros({1, 2, 3}, 10, {5, 0, 12}));
    struct Case {
        std::size_t capacity;
        int result;
        std::size_t areaSize; // 0: nothing written
        std::vector<std::string> messages;
    };
    // Both limits are tested at the exact size: 153 is one byte short of the macros alone, 154
    // just holds them. At 160 a part of the names would fit, but they are left out altogether.
    const Case cases[] = {
        {0, 0, 0, {"Too long"}},
        {128, 0, 0, {"Too long"}},
        {153, 0, 0, {"Too long"}},
        {154, 1, 154, {"No room for names"}},
        {160, 1, 154, {"No room for names"}},
        {188, 1, 188, {}},
        {256, 1, 188, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capacity);
        device_.calls.clear();
        // Assigning into the member keeps the object that the writer was given. Old questions must
        // go, since the check on each write would take a message of the case before for one sent
        // too early.
        prompt_ = CScriptedPrompt();
        layout_.SetMacroCapacity(c.capacity);

        EXPECT_EQ(Write(false), c.result);
        EXPECT_THAT(Texts(prompt_), ElementsAreArray(c.messages));
        // When the macros do not fit, the keyboard is not even asked for its active profile.
        if (c.areaSize == 0) {
            EXPECT_THAT(device_.calls, IsEmpty());
            continue;
        }
        EXPECT_THAT(device_.CommandNames(),
                    ElementsAre("GetActiveProfile", "BeginAccess", "WriteMacroArea",
                                "WriteKeyMap(0)", "WriteKeyMap(0)", "WriteMacroArea", "EndAccess"));
        const bool withNames = c.areaSize == 188;
        EXPECT_EQ(AreaHeld(), *EncodeMacroArea(configuration_.macros.Records(), withNames));
        EXPECT_EQ(AreaHeld().size(), c.areaSize);
        // Byte 6 of the area tells whether names are in it.
        EXPECT_EQ(AreaHeld()[6], withNames ? 1 : 0);
    }
}

// Without macros an area is still sent. Its 16 bytes fill the capacity exactly, which is enough
// and brings no message.
TEST_F(AssignmentWriterTest, AnEmptyStoreWritesTheSixteenByteArea) {
    layout_.SetMacroCapacity(16);
    EXPECT_EQ(Write(false), 1);
    EXPECT_THAT(AreaHeld(), ElementsAre(0xAA, 0x55, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0, 0, 0, 0,
                                        0, 0, 0, 0));
    EXPECT_EQ(Sent("WriteKeyMap", 0)->bytes, Bytes(BuiltInDefaultKeyMap()));
    EXPECT_THAT(prompt_.Questions(), IsEmpty());
}

TEST_F(AssignmentWriterTest, WritesTheKeyMapOfTheActiveProfileOrOfAllThree) {
    // The numbers have gaps on purpose: macro 7 is the second in the list, and the entry expected
    // below carries no 7, because a key map refers to a macro by its position.
    configuration_.macros.Replace(Macros({3, 7, 9}, 1, {0, 0, 0}));
    auto& areas = configuration_.image->areas;
    areas[0][kIndexOfA] = {kKeyKindDisabled, 0, 0, 0, 0};
    areas[1][kIndexOfA] = {kKeyKindMacro, 0, 7, 0, 0};
    areas[2][kIndexOfA] = {kKeyKindKey, 0, 42, 0, 0};
    // The image has a fourth area that no case writes. Its own key value would show if it were
    // sent in place of a profile's.
    areas[3][kIndexOfA] = {kKeyKindKey, 0, 48, 0, 0};
    const std::map<int, KeyMapEntry> entryOfA = {
        {0, {0x00, 0x00, 0x00}}, {1, {0x05, 0x01, 0x01}}, {2, {0x02, 0x01, 0x02}}};

    struct Case {
        bool allProfiles;
        int active;
        int result;
        std::vector<int> written;
    };
    // Only 0 to 2 can be written alone; -1, 3 and 200 give result 0 and no write. With all
    // profiles the active one does not matter, so -1 succeeds there.
    const Case cases[] = {
        {false, 0, 1, {0}},       {false, 1, 1, {1}}, {false, 2, 1, {2}}, {true, 1, 1, {0, 1, 2}},
        {true, -1, 1, {0, 1, 2}}, {false, -1, 0, {}}, {false, 3, 0, {}},  {false, 200, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.allProfiles << " active " << c.active);
        device_.calls.clear();
        device_.activeProfile = c.active;
        EXPECT_EQ(Write(c.allProfiles), c.result);
        std::vector<std::string> expected;
        // The active profile is asked for only when it decides what to write.
        if (!c.allProfiles) {
            expected.push_back("GetActiveProfile");
        }
        if (!c.written.empty()) {
            expected.insert(expected.end(), {"BeginAccess", "WriteMacroArea"});
            for (const int profile : c.written) {
                // Inserts the same command name two times, as each key map is sent twice in a row.
                expected.insert(expected.end(), 2, "WriteKeyMap(" + std::to_string(profile) + ")");
                EXPECT_EQ(Sent("WriteKeyMap", profile)->bytes,
                          Bytes(WithEntry(BuiltInDefaultKeyMap(), kSlotOfA, entryOfA.at(profile))));
            }
            expected.insert(expected.end(), {"WriteMacroArea", "EndAccess"});
        }
        EXPECT_THAT(device_.CommandNames(), ElementsAreArray(expected));
    }
}

// Every write decides the result (once only the last key map did, so a refused macro area
// was reported as written). After a failure nothing more is
// written, and the conversation is still closed.
TEST_F(AssignmentWriterTest, EveryWriteDecidesTheResult) {
    struct Case {
        std::map<std::string, int> results;
        bool allProfiles;
        int result;
        std::size_t calls; // BeginAccess to EndAccess
    };
    // A full write of three profiles makes 10 calls: BeginAccess, the area, six key maps, the
    // area, EndAccess. If the first write of key map 2 fails, the second one and the closing area
    // fall away, which leaves 8. Failures of BeginAccess and EndAccess themselves do not change
    // the result: that case still makes all 6 calls of a single profile and returns 1.
    const Case cases[] = {
        {{{"WriteKeyMap(2)", kResultNoValidAnswer}}, true, 0, 8},
        {{{"WriteKeyMap(0)", kResultKeyboardBusy}, {"WriteKeyMap(1)", kResultNoKeyboard}},
         true,
         0,
         4},
        {{{"WriteMacroArea", kResultKeyboardRefused}}, true, 0, 3},
        {{{"WriteMacroArea", kResultKeyboardRefused}}, false, 0, 3},
        {{{"BeginAccess", kResultNoKeyboard}, {"EndAccess", kResultNoKeyboard}}, false, 1, 6},
        {{{"WriteKeyMap(0)", kResultKeyboardRefused}}, false, 0, 4},
        {{}, true, 1, 10},
    };
    for (const auto& c : cases) {
        device_.calls.clear();
        device_.results = c.results;
        EXPECT_EQ(Write(c.allProfiles), c.result);
        const auto names = device_.CommandNames();
        EXPECT_EQ(names.back(), "EndAccess");
        // Counting starts at BeginAccess because a write of one profile asks for the active
        // profile before it.
        const auto begin = std::find(names.begin(), names.end(), "BeginAccess");
        EXPECT_EQ(static_cast<std::size_t>(names.end() - begin), c.calls)
            << ::testing::PrintToString(names);
    }
}

// The journal hears of the write before its first frame and learns after the last whether
// the keyboard holds all of it; the progress tells what it took.
TEST_F(AssignmentWriterTest, TheJournalFramesEveryWriteAndKeepsAFailedOne) {
    // The journal notes its calls in the device's own list, so their place among the frames can be
    // checked.
    struct CJournal final : public CWriteJournal {
        test::CRecordingDevice& device;
        explicit CJournal(test::CRecordingDevice& d) : device(d) {}
        void BeginWrite(const KeyboardWrite& write) override {
            device.Note("begin record");
            // Keeps a copy for the checks after the write; the next write replaces it.
            recorded = write;
        }
        void EndWrite(bool complete) override {
            device.Note(complete ? "end complete" : "end kept");
        }
        KeyboardWrite recorded;
    } journal(device_);
    // The fixture's writer has no journal, so this test builds a second one on the same device,
    // prompt and layout.
    CAssignmentWriter writer(device_, prompt_, layout_, &journal);
    configuration_.macros.Replace(Macros({3}, 2, {1}));
    const auto write = [&](bool allProfiles) {
        const std::lock_guard lock(ConfigurationLock());
        return writer.WriteAssignmentsToKeyboard(configuration_, allProfiles);
    };

    ASSERT_EQ(write(false), 1);
    auto names = device_.CommandNames();
    // Position 0 is the question for the active profile; the record comes next, before
    // BeginAccess.
    EXPECT_EQ(names[1], "begin record");
    EXPECT_EQ(names.back(), "end complete");
    EXPECT_EQ(journal.recorded.macroArea, AreaHeld());
    ASSERT_EQ(journal.recorded.keyMaps.size(), 1u);
    EXPECT_EQ(Bytes(journal.recorded.keyMaps[0].keyMap), Sent("WriteKeyMap", 0)->bytes);

    device_.calls.clear();
    // Profile 0 is written, profile 1 is refused as busy and profile 2 is never tried, so both 1
    // and 2 count as missing.
    device_.results = {{"WriteKeyMap(1)", kResultKeyboardBusy}};
    EXPECT_EQ(write(true), 0);
    names = device_.CommandNames();
    EXPECT_EQ(names.front(), "begin record");
    EXPECT_EQ(names.back(), "end kept");
    // The record holds all three key maps although only one arrived, since it was made before the
    // first frame.
    EXPECT_EQ(journal.recorded.keyMaps.size(), 3u);
    EXPECT_THAT(writer.LastProgress().keyMapsWritten, ElementsAre(0));
    EXPECT_THAT(writer.LastProgress().keyMapsMissing, ElementsAre(1, 2));
    // The area went out once before the key maps, but the write that closes the sequence was not
    // reached, so it does not count as written.
    EXPECT_FALSE(writer.LastProgress().macroAreaWritten);
}

// Without an image the write ends with 0 before any call to the device, and without a message.
TEST_F(AssignmentWriterTest, NothingIsWrittenWithoutAnImage) {
    configuration_.image.reset();
    EXPECT_EQ(Write(true), 0);
    EXPECT_THAT(device_.calls, IsEmpty());
    EXPECT_THAT(prompt_.Questions(), IsEmpty());
}

TEST_F(AssignmentWriterTest, TheDevicesAreWrittenFromASnapshotUnderBothLocks) {
    configuration_.macros.Replace(Macros({4}, 3, {2}));
    configuration_.texts.Set(5, u"notepad");
    bool otherThreadGotALock = false;
    // This replaces the fixture's check on each write. The locks are tried from another thread,
    // because the writing thread holds them itself and its own attempt would prove nothing.
    // Joining before the return makes the flag ready to read and keeps the write waiting until the
    // attempt is over.
    device_.onWrite = [&otherThreadGotALock] {
        std::thread([&otherThreadGotALock] {
            for (auto* lock : {&ConfigurationLock(), &DeviceWriteLock()}) {
                if (lock->try_lock()) {
                    otherThreadGotALock = true;
                    lock->unlock();
                }
            }
        }).join();
    };
    ASSERT_EQ(Write(true), 1);
    EXPECT_FALSE(otherThreadGotALock);

    // The snapshot belongs to the writer, and a write holds this lock, so holding it here keeps
    // another write from replacing the snapshot while it is read.
    const std::lock_guard lock(DeviceWriteLock());
    const AssignmentSnapshot* snapshot = writer_.LastSnapshot();
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(snapshot->macros, configuration_.macros.Records());
    EXPECT_EQ(snapshot->texts, configuration_.texts);
    const ProfileHeader header =
        ReadProfileHeader(std::span(snapshot->image.headerArea).first<kProfileHeaderSize>());
    EXPECT_EQ(header.macroCount, 1);
    EXPECT_EQ(header.textBytes, 16u);
    // A change made to the configuration after the write must not reach the snapshot, which has
    // its own image.
    configuration_.image->areas[0][kIndexOfA].kind = kKeyKindDisabled;
    EXPECT_EQ(snapshot->image.areas[0][kIndexOfA].kind, kKeyKindDefault);
}

TEST_F(AssignmentWriterTest, EachAttachRefreshesTheDefaultKeyMapAndTheCapacity) {
    // A map unlike the built-in one, so that the cases can tell which of the two ended up in the
    // layout.
    const KeyMapBytes keyboardMap = WithEntry({}, 7, {0x02, 0x02, 0x04});
    struct Case {
        int defaultResult;
        int settingsResult;
        KeyMapBytes keyMap;
        std::size_t capacity;
        std::vector<std::string> messages;
    };
    // Byte 11 of the settings gives the capacity in steps of 128 bytes: 12 makes 1536. If the
    // default map cannot be read, the built-in one takes its place and the user is told. If the
    // settings cannot be read, the capacity becomes 0 without a message, while the key map is
    // still kept.
    const Case cases[] = {
        {kResultSuccess, kResultSuccess, keyboardMap, 12 * 128, {}},
        {kResultNoValidAnswer,
         kResultSuccess,
         BuiltInDefaultKeyMap(),
         12 * 128,
         {"No default map"}},
        {kResultSuccess, kResultKeyboardBusy, keyboardMap, 0, {}},
    };
    for (const auto& c : cases) {
        // Layout and prompt are new for each case, so a value left from an earlier one cannot pass
        // for a refreshed one.
        CKeyboardLayout layout;
        CScriptedPrompt prompt;
        device_.defaultKeyMap = keyboardMap;
        device_.settings[11] = 12;
        device_.results = {{"ReadDefaultKeyMap", c.defaultResult},
                           {"ReadSettings", c.settingsResult}};
        RefreshKeyboardLayout(device_, prompt, layout);
        EXPECT_EQ(layout.DefaultKeyMap(), c.keyMap);
        EXPECT_EQ(layout.MacroCapacity(), c.capacity);
        EXPECT_THAT(Texts(prompt), ElementsAreArray(c.messages));
    }
}

class ReadAssignmentsTest : public AssignmentWriterTest {
protected:
    void SetUp() override {
        // The base must run first: it writes the texts, among them the prefix from which a macro
        // without a name gets one when read.
        AssignmentWriterTest::SetUp();
        device_.activeProfile = 1;
        device_.keyMaps.fill(BuiltInDefaultKeyMap());
        // Only profile 2 differs from the built-in map, with a macro on A, so a mix-up of profiles
        // would show.
        device_.keyMaps[2] = WithEntry(BuiltInDefaultKeyMap(), kSlotOfA, {0x05, 0x01, 0x01});
        macros_ = Macros({1, 2}, 4, {3, 0});
        device_.macroArea = *EncodeMacroArea(macros_, true);
    }

    std::vector<MacroRecord> macros_;
};

TEST_F(ReadAssignmentsTest, ReadsAndDecodesTheKeyMapsAndTheMacroArea) {
    const auto assignments = ReadAssignmentsFromKeyboard(device_, BuiltInDefaultKeyMap());
    ASSERT_NE(assignments, nullptr);
    // The macro area is read in two steps: the first 16 bytes, then the whole area at its full
    // size.
    EXPECT_THAT(device_.CommandNames(),
                ElementsAre("GetActiveProfile", "ReadKeyMap(0)", "ReadKeyMap(1)", "ReadKeyMap(2)",
                            "ReadMacroArea(16)",
                            "ReadMacroArea(" + std::to_string(device_.macroArea.size()) + ")"));
    // The entry refers to the second macro in the area, which has the number 2.
    EXPECT_EQ(assignments->areas[2][kIndexOfA], (KeyRecord{kKeyKindMacro, 0, 2, 0, 0}));
    EXPECT_EQ(assignments->areas[0][kIndexOfA], KeyRecord{});
    // Macro 2 was stored without a name; reading gives it the prefix and its number, so the
    // expected list is changed to match.
    SetMacroName(macros_[1], u"Macro2");
    EXPECT_EQ(assignments->macros, macros_);
}

TEST_F(ReadAssignmentsTest, AnAreaWithoutMagicHoldsNoMacrosAndFailuresFailTheRead) {
    // Sixteen zero bytes lack the 0xAA 0x55 at the start of an area. That is a keyboard without
    // macros, not a failure: the read succeeds and stops after these 16 bytes.
    device_.macroArea.assign(16, 0);
    auto assignments = ReadAssignmentsFromKeyboard(device_, BuiltInDefaultKeyMap());
    ASSERT_NE(assignments, nullptr);
    EXPECT_THAT(assignments->macros, IsEmpty());
    EXPECT_EQ(device_.CommandNames().back(), "ReadMacroArea(16)");

    device_.macroArea = *EncodeMacroArea(macros_, true);
    struct Case {
        std::map<std::string, int> results;
        int active;
    };
    // An active profile of -1 or 4 fails the read, and so does an error in a key map or in either
    // step of the macro area. The result is then nullptr, never a half-filled set of assignments.
    const Case failures[] = {
        {{}, -1},
        {{}, 4},
        {{{"ReadKeyMap(1)", kResultNoValidAnswer}}, 0},
        {{{"ReadMacroArea(16)", kResultKeyboardBusy}}, 0},
        {{{"ReadMacroArea(" + std::to_string(device_.macroArea.size()) + ")", kResultNoKeyboard}},
         3},
    };
    for (const auto& c : failures) {
        // Replacing the whole map of results drops the failure of the case before, so each case
        // fails for its own reason.
        device_.results = c.results;
        device_.activeProfile = c.active;
        EXPECT_EQ(ReadAssignmentsFromKeyboard(device_, BuiltInDefaultKeyMap()), nullptr)
            << c.active;
    }
}

} // namespace
} // namespace tesselix
