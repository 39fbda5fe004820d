/*
 * Drives an emulated keyboard with raw request frames and checks its answers, its memory areas,
 * its saved state and the key events it would send. Most tests build a request, pass it to
 * HandleFrame through a small helper, and then compare the answer's bytes with the memory area
 * that the command addresses. Answers start with an eight-byte head: report id, checksum (two
 * bytes), command, length, offset (two bytes) and status; the payload follows. Tests and table
 * rows that need factory contents create their own keyboard, because writes stay in its memory
 * until it is destroyed.
 */
#include "devpipe/Channels.h"
#include "devpipe/emulator/KeyboardEmulator.h"
#include "devpipe/emulator/RandomFaults.h"
#include "tests/support/HostRequestFrame.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <initializer_list>
#include <numeric>
#include <string>
#include <vector>

namespace tesselix::devpipe {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The length field and the payload are passed separately, so a test can state a length that the
// payload does not have, such as 0 with three bytes or 57 with 56.
Frame Request(std::uint8_t command, std::uint8_t length, std::uint16_t offset,
              const Bytes& payload = {}) {
    return test::HostRequestFrame(command, length, offset, payload);
}

// Skips the eight-byte head. The count must not exceed 56, or the range would run past the end of
// the 64-byte frame.
Bytes Payload(const Frame& answer, std::size_t count) {
    return Bytes(answer.begin() + 8, answer.begin() + 8 + static_cast<std::ptrdiff_t>(count));
}

// Returns a copy, so the result keeps the old bytes when a later frame changes the area. Tests
// rely on this to compare the memory before and after a write.
Bytes AreaBytes(const CKeyboardEmulator& keyboard, MemoryArea area, std::size_t offset,
                std::size_t count) {
    const auto bytes = keyboard.Area(area).subspan(offset, count);
    return Bytes(bytes.begin(), bytes.end());
}

// Comparing text instead of vectors makes a failed check print readable hex bytes.
std::string Hex(const Bytes& bytes) {
    std::string text;
    // Each byte becomes two digits and a space, which with the terminating zero fills the four
    // characters exactly.
    char digits[4];
    for (std::uint8_t byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02x ", byte);
        text += digits;
    }
    return text;
}

// For requests that must be answered. A missing answer is recorded as a failure, but the caller
// goes on with a zeroed frame, so it can index the result without checking. A fatal assertion is
// not possible here because the function returns a value.
Frame Answer(CKeyboardEmulator& keyboard, const Frame& request) {
    const FrameOutcome outcome = keyboard.HandleFrame(request);
    EXPECT_TRUE(outcome.answer.has_value());
    return outcome.answer.value_or(Frame{});
}

// ---- Command answers ----

TEST(EmulatorCommands, ReadsAnswerFromTheKeyboardsMemory) {
    CKeyboardEmulator keyboard;
    struct Case {
        const char* name;
        std::uint8_t command, length;
        std::uint16_t offset;
        MemoryArea area;
        std::size_t areaOffset;
    };
    // Key maps hold 126 slots of 3 bytes, 378 in all. Read in pieces of 56, the last piece starts
    // at 6 * 56 = 336 and has 42 bytes left. In the third map that is offset 756 + 336 = 1092, and
    // the piece ends at 1134, the exact end of the area.
    const Case cases[] = {
        {"settings", 3, 44, 0, MemoryArea::Settings, 0},
        {"third parameter block", 5, 56, 84, MemoryArea::Parameters, 84},
        {"second key map, first piece", 7, 56, 378, MemoryArea::KeyMaps, 378},
        {"third key map, last piece", 7, 42, 2 * 378 + 336, MemoryArea::KeyMaps, 2 * 378 + 336},
        {"macro area header", 9, 16, 0, MemoryArea::Macros, 0},
        {"default key map, last piece", 15, 42, 336, MemoryArea::DefaultKeyMap, 336},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Frame answer = Answer(keyboard, Request(c.command, c.length, c.offset));
        EXPECT_EQ(answer[0], 4);
        EXPECT_EQ(answer[3], c.command);
        EXPECT_EQ(answer[4], c.length);
        // The offset is sent low byte first: 1092 is 0x0444, so both bytes are 0x44 and 0x04 here.
        EXPECT_EQ(answer[5] | (answer[6] << 8), c.offset);
        EXPECT_EQ(answer[7], kStatusAccepted);
        EXPECT_EQ(Hex(Payload(answer, c.length)),
                  Hex(AreaBytes(keyboard, c.area, c.areaOffset, c.length)));
        // The payload behind the requested length must be zero. For a length of 42 that is the
        // last 14 bytes; for 56 nothing is left and both sides are empty.
        const Bytes rest = Payload(answer, 56);
        EXPECT_EQ(Bytes(rest.begin() + c.length, rest.end()), Bytes(56 - c.length, 0));
    }
}

// Pins the factory contents that other tests build on: the active profile, the macro capacity, the
// empty macro area and the default key map.
TEST(EmulatorCommands, FactoryContentsArePlausible) {
    CKeyboardEmulator keyboard;
    const Frame settings = Answer(keyboard, Request(3, 44, 0));
    EXPECT_EQ(settings[8 + 10], 0) << "active profile";
    // 32 units of 128 bytes make 4096, the size of the macro area checked below and the limit that
    // the access tests use.
    EXPECT_EQ(settings[8 + 11], 32) << "macro capacity in 128-byte units";
    const Bytes effects(settings.begin() + 8 + 12, settings.begin() + 8 + 44);
    // The list skips 19, and the rest of its 32 bytes is zero.
    Bytes expected = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20};
    expected.resize(32, 0);
    EXPECT_EQ(effects, expected);
    EXPECT_EQ(keyboard.Area(MemoryArea::Macros).size(), 32u * 128u);

    const Frame macros = Answer(keyboard, Request(9, 16, 0));
    // An empty macro area is only its 16-byte header: bytes 2 and 3 hold the used size, 0x10 = 16,
    // and byte 4 holds a macro count of 0.
    EXPECT_EQ(Payload(macros, 16),
              (Bytes{0xAA, 0x55, 0x10, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    // The default key map names every G key of both banks once, and each profile starts
    // as a copy of it.
    const auto defaults = keyboard.Area(MemoryArea::DefaultKeyMap);
    std::vector<int> gKeys;
    for (std::size_t slot = 0; slot < 126; ++slot) {
        // A G key's entry is 06 A2 followed by its number. The slots are not in numerical order,
        // so the numbers are collected and sorted first; a missing or doubled number then makes
        // the list differ from 1 to 18.
        if (defaults[slot * 3] == 0x06 && defaults[slot * 3 + 1] == 0xA2) {
            gKeys.push_back(defaults[slot * 3 + 2]);
        }
    }
    std::sort(gKeys.begin(), gKeys.end());
    std::vector<int> allGKeys(18);
    std::iota(allGKeys.begin(), allGKeys.end(), 1);
    EXPECT_EQ(gKeys, allGKeys);
    for (std::size_t profile = 0; profile < 3; ++profile) {
        EXPECT_EQ(AreaBytes(keyboard, MemoryArea::KeyMaps, profile * 378, 378),
                  AreaBytes(keyboard, MemoryArea::DefaultKeyMap, 0, 378));
    }
    // Six entries, slots 8 to 13, pinned byte by byte. The first starts at byte 8 * 3 = 24.
    EXPECT_EQ(Hex(AreaBytes(keyboard, MemoryArea::DefaultKeyMap, 8 * 3, 6 * 3)),
              "02 02 29 02 02 35 02 02 2b 02 02 39 02 01 02 02 01 01 ");
}

// Writes three bytes near a boundary of each area and reads them back from the same offset, so a
// wrong profile step or slot size shows.
TEST(EmulatorCommands, WritesLandAtTheirAddress) {
    CKeyboardEmulator keyboard;
    const Bytes data = {0x11, 0x22, 0x33};
    struct Case {
        const char* name;
        std::uint8_t command;
        std::uint16_t offset;
        MemoryArea area;
    };
    // The steps between profiles differ by area: 42 bytes for parameters, 378 for key maps and 512
    // for key colours. Slot 125 of the second colour profile is thus at 512 + 375 = 887. The macro
    // case starts at 4093, so its three bytes end exactly at the capacity of 4096.
    const Case cases[] = {
        {"parameters of profile 2, brightness", 6, 42 + 1, MemoryArea::Parameters},
        {"key map of profile 3, slot 19", 8, 2 * 378 + 19 * 3, MemoryArea::KeyMaps},
        {"macro area, end of capacity", 10, 4096 - 3, MemoryArea::Macros},
        {"key colour of profile 2, slot 125", 17, 512 + 125 * 3, MemoryArea::KeyColours},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Frame answer = Answer(keyboard, Request(c.command, 3, c.offset, data));
        EXPECT_EQ(answer[7], kStatusAccepted);
        EXPECT_EQ(AreaBytes(keyboard, c.area, c.offset, 3), data);
    }
    // A write of length 0 is accepted and changes nothing.
    const Bytes before = AreaBytes(keyboard, MemoryArea::Parameters, 0, 56);
    // The length field decides how much is stored, so the three payload bytes are ignored.
    EXPECT_EQ(Answer(keyboard, Request(6, 0, 0, {9, 9, 9}))[7], kStatusAccepted);
    EXPECT_EQ(AreaBytes(keyboard, MemoryArea::Parameters, 0, 56), before);
}

// The host sends the whole 44-byte block back, including bytes that belong to the keyboard. The
// write is accepted, but only the host's bytes are taken over; the capacity and the offered
// effects keep their factory values 32 and 1.
TEST(EmulatorCommands, SettingsWriteChangesOnlyTheHostsBytes) {
    CKeyboardEmulator keyboard;
    Frame read = Answer(keyboard, Request(3, 44, 0));
    Bytes block = Payload(read, 44);
    block[10] = 2;
    block[11] = 1;  // capacity: the keyboard's own
    block[12] = 99; // offered effects: the keyboard's own
    EXPECT_EQ(Answer(keyboard, Request(4, 44, 0, block))[7], kStatusAccepted);
    const auto settings = keyboard.Area(MemoryArea::Settings);
    EXPECT_EQ(settings[10], 2);
    EXPECT_EQ(settings[11], 32);
    EXPECT_EQ(settings[12], 1);

    // Profiles are numbered 0 to 2, so 3 is refused and the 2 stored before stays active.
    block[10] = 3;
    EXPECT_EQ(Answer(keyboard, Request(4, 44, 0, block))[7], kStatusRefused);
    EXPECT_EQ(keyboard.Area(MemoryArea::Settings)[10], 2);
}

// A refused request must have no partial effect. The whole saved state is compared, so a stray
// byte in another area would be noticed too.
TEST(EmulatorCommands, AccessOutsideAnAreaIsRefusedWithStatus255) {
    CKeyboardEmulator keyboard;
    // The filler 0xEE makes both errors visible: bytes stored by mistake change the state, and a
    // request payload copied into the refusal breaks the check for zeros.
    const Bytes payload(56, 0xEE);
    struct Case {
        const char* name;
        std::uint8_t command, length;
        std::uint16_t offset;
    };
    // Most ranges pass their limit by a single byte, which catches a bound that is off by one. The
    // parameter read starts at 113 and would end at 169 in a memory of 168; the colour write
    // starts at 1534 and would end at 1537 in an area of 1536.
    const Case cases[] = {
        {"settings read past 44", 3, 45, 0},
        {"settings write past 44", 4, 2, 43},
        {"parameter read past the memory", 5, 56, 168 - 55},
        {"parameter write past the memory", 6, 1, 168},
        {"key map read past the third map", 7, 56, 3 * 378 - 55},
        {"key map write past the third map", 8, 1, 3 * 378},
        {"macro read past the capacity", 9, 1, 4096},
        {"macro write past the capacity", 10, 56, 4096 - 55},
        {"default key map read past 378", 15, 56, 378 - 55},
        {"key colours past profile 3", 17, 3, 1536 - 2},
        {"length above 56", 8, 57, 0},
        {"unknown command", 11, 0, 0},
        {"no command writes the default key map", 16, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = keyboard.SaveState();
        const Frame answer = Answer(keyboard, Request(c.command, c.length, c.offset, payload));
        EXPECT_EQ(answer[3], c.command);
        EXPECT_EQ(answer[7], kStatusRefused);
        EXPECT_EQ(Payload(answer, 56), Bytes(56, 0));
        EXPECT_EQ(keyboard.SaveState(), before) << "memory must stay as it was";
    }
}

// Damaged requests get different treatment: a wrong checksum or a short frame is answered with a
// refusal, while a frame with another report id gets no answer at all. None of them may change the
// memory.
TEST(EmulatorCommands, MalformedRequestsAreNotActedOn) {
    CKeyboardEmulator keyboard;
    const std::string before = keyboard.SaveState();

    Frame badChecksum = Request(8, 3, 0, {1, 2, 3});
    // Flips one bit of the checksum's low byte, so the rest of the request is still a valid key
    // map write that would change slot 0 if it were carried out.
    badChecksum[1] ^= 0x01;
    EXPECT_EQ(Answer(keyboard, badChecksum)[7], kStatusRefused);

    Frame otherReport = Request(8, 3, 0, {1, 2, 3});
    otherReport[0] = 5;
    EXPECT_FALSE(keyboard.HandleFrame(otherReport).answer.has_value());

    const std::uint8_t shortFrame[] = {4, 0, 0};
    // A good read between the damaged frames shows that the keyboard still answers normally after
    // them.
    EXPECT_EQ(Answer(keyboard, Request(3, 44, 0))[7], kStatusAccepted);
    EXPECT_EQ(keyboard.HandleFrame(shortFrame).answer.value_or(Frame{})[7], kStatusRefused);
    EXPECT_EQ(keyboard.SaveState(), before);
}

// Command 1 opens an access and command 2 ends it. The outcome asks for a commit only if something
// was written since the last one, so an access without changes, or a second end in a row, asks for
// none.
TEST(EmulatorCommands, EndOfAccessCommitsOnlyAfterChanges) {
    CKeyboardEmulator keyboard;
    EXPECT_FALSE(keyboard.HandleFrame(Request(1, 0, 0)).commit);
    EXPECT_FALSE(keyboard.HandleFrame(Request(2, 0, 0)).commit) << "nothing changed";
    keyboard.HandleFrame(Request(1, 0, 0));
    keyboard.HandleFrame(Request(17, 3, 0, {1, 2, 3}));
    EXPECT_TRUE(keyboard.HandleFrame(Request(2, 0, 0)).commit);
    EXPECT_FALSE(keyboard.HandleFrame(Request(2, 0, 0)).commit) << "already kept";
}

// ---- Faults ----

TEST(EmulatorFaults, EachFaultHitsTheChosenFramesOnly) {
    const Bytes data = {0x5A, 0x5B, 0x5C};
    struct Case {
        FaultKind kind;
        int parameter;
        bool answered;
        bool stored;
    };
    const Case cases[] = {
        {FaultKind::Drop, 0, false, false},     {FaultKind::Delay, 250, true, true},
        {FaultKind::Corrupt, 0, true, true},    {FaultKind::EchoOther, 0, true, true},
        {FaultKind::EchoOther, 9, true, true},  {FaultKind::Status254, 0, true, false},
        {FaultKind::Status255, 0, true, false}, {FaultKind::Unplug, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        CKeyboardEmulator keyboard;
        // The fault lets two frames pass and then hits one. The last value is used only by some
        // kinds: the delay in milliseconds or the command to echo.
        keyboard.InjectFault({c.kind, 2, 1, c.parameter});
        // Two good frames, then the faulty third, then good again.
        for (int piece = 0; piece < 2; ++piece) {
            EXPECT_EQ(
                Answer(keyboard, Request(8, 3, static_cast<std::uint16_t>(piece * 3), data))[7],
                kStatusAccepted);
        }
        const Frame request = Request(8, 3, 6, data);
        const FrameOutcome faulty = keyboard.HandleFrame(request);
        EXPECT_EQ(faulty.answer.has_value(), c.answered);
        // Compares two truth values, so a row that expects no write fails if the data did arrive.
        // Offset 6 is slot 2, which the first two frames at offsets 0 and 3 did not touch.
        EXPECT_EQ(AreaBytes(keyboard, MemoryArea::KeyMaps, 6, 3) == data, c.stored);
        EXPECT_EQ(faulty.unplug, c.kind == FaultKind::Unplug);
        EXPECT_EQ(faulty.extraDelayMs, c.kind == FaultKind::Delay ? 250 : 0);
        if (faulty.answer) {
            const Frame& answer = *faulty.answer;
            const bool busy = c.kind == FaultKind::Status254;
            const bool refused = c.kind == FaultKind::Status255;
            EXPECT_EQ(answer[7], busy ? kStatusBusy : refused ? kStatusRefused : kStatusAccepted);
            // With parameter 0 the emulator picks the foreign command itself, which is 9 for a
            // request with command 8; otherwise the parameter names it.
            const std::uint8_t expectedCommand =
                c.kind == FaultKind::EchoOther ? (c.parameter != 0 ? c.parameter : 9) : 8;
            EXPECT_EQ(answer[3], expectedCommand);
            // The checksum is stored low byte first. An answer with a foreign command fails this
            // check as well, because its checksum does not match the changed command.
            const bool checksumHolds =
                (answer[1] | (answer[2] << 8)) == FrameChecksum(std::span(answer));
            EXPECT_EQ(checksumHolds,
                      c.kind != FaultKind::Corrupt && c.kind != FaultKind::EchoOther);
        }
        // The fault is used up after one frame. This holds for unplugging too: the emulator only
        // reports it in the outcome and goes on answering whoever calls it.
        EXPECT_EQ(Answer(keyboard, Request(3, 44, 0))[7], kStatusAccepted) << "well again";
        // Two good frames, the faulty one and this read make four, so a frame that was dropped or
        // unplugged still counts as received.
        EXPECT_EQ(keyboard.FramesReceived(), 4);
    }
}

// ---- State file ----

TEST(EmulatorRandomFaults, TheEnvironmentValueNamesRateSeedAndKinds) {
    std::string error;
    const auto plan = ParseRandomFaultPlan("rate=10,seed=42,kinds=drop+echo+unplug", error);
    ASSERT_TRUE(plan.has_value()) << error;
    EXPECT_EQ(plan->ratePercent, 10);
    EXPECT_EQ(plan->seed, 42u);
    EXPECT_TRUE(plan->Includes(FaultKind::Drop));
    EXPECT_TRUE(plan->Includes(FaultKind::EchoOther));
    EXPECT_TRUE(plan->Includes(FaultKind::Unplug));
    EXPECT_FALSE(plan->Includes(FaultKind::Corrupt));

    const auto byDefault = ParseRandomFaultPlan("rate=5", error);
    ASSERT_TRUE(byDefault.has_value()) << error;
    for (const FaultKind kind :
         {FaultKind::Drop, FaultKind::Delay, FaultKind::Corrupt, FaultKind::EchoOther,
          FaultKind::Status254, FaultKind::Status255}) {
        EXPECT_TRUE(byDefault->Includes(kind)) << static_cast<int>(kind);
    }
    EXPECT_FALSE(byDefault->Includes(FaultKind::Unplug)) << "unplugging only when asked for";

    // One example for each reason to refuse: empty text, no rate, a rate above 100 or below 0, an
    // unknown kind, an empty list of kinds, characters after the number and an unknown key.
    for (const char* bad : {"", "seed=1", "rate=101", "rate=-1", "rate=10,kinds=fire",
                            "rate=10,kinds=", "rate=1x", "rate=10,colour=red"}) {
        EXPECT_FALSE(ParseRandomFaultPlan(bad, error).has_value()) << bad;
    }
}

// Two generators made from the same plan must give the same sequence of kinds, so a run with
// faults can be repeated by its seed.
TEST(EmulatorRandomFaults, FaultsComeAtTheRateAndRepeatWithTheSeed) {
    std::string error;
    const auto plan = ParseRandomFaultPlan("rate=10,seed=7,kinds=drop+busy", error);
    ASSERT_TRUE(plan.has_value()) << error;
    CRandomFaults first(*plan);
    CRandomFaults second(*plan);
    int faults = 0;
    for (int frame = 0; frame < 10'000; ++frame) {
        const Fault fault = first.Next();
        const Fault again = second.Next();
        EXPECT_EQ(fault.kind, again.kind);
        if (fault.kind != FaultKind::None) {
            ++faults;
            EXPECT_TRUE(fault.kind == FaultKind::Drop || fault.kind == FaultKind::Status254);
            EXPECT_EQ(fault.count, 1);
        }
    }
    // 10 percent of 10,000 frames is 1000 on average with a standard deviation of about 30, so the
    // limits leave more than six deviations on each side. The fixed seed gives the same count on
    // each run.
    EXPECT_GT(faults, 800);
    EXPECT_LT(faults, 1200);
}

// Changes each memory area before saving, so an area left out of the state file would come back
// with its factory contents and fail the comparison.
TEST(EmulatorState, KeepsEveryAreaAcrossASaveAndLoad) {
    CKeyboardEmulator written;
    written.HandleFrame(Request(8, 3, 19 * 3, {0x02, 0x02, 0x05}));
    written.HandleFrame(Request(6, 1, 42 * 2, {6}));
    written.HandleFrame(Request(10, 3, 100, {7, 8, 9}));
    written.HandleFrame(Request(17, 3, 1024, {1, 2, 3}));
    Bytes hostSettings(11, 0);
    hostSettings[10] = 1;
    written.HandleFrame(Request(4, 11, 0, hostSettings));
    const Bytes units = {4};
    // Byte 11 is the macro capacity and the default key map has no write command, so both are
    // changed directly in memory instead of by a frame.
    ASSERT_TRUE(written.WriteMemory(MemoryArea::Settings, 11, units));
    ASSERT_TRUE(written.WriteMemory(MemoryArea::DefaultKeyMap, 0, Bytes{5, 5, 5}));

    CKeyboardEmulator loaded;
    ASSERT_TRUE(loaded.LoadState(written.SaveState()));
    for (int area = 0; area < kMemoryAreaCount; ++area) {
        SCOPED_TRACE(area);
        const auto expected = written.Area(static_cast<MemoryArea>(area));
        const auto actual = loaded.Area(static_cast<MemoryArea>(area));
        EXPECT_EQ(Bytes(actual.begin(), actual.end()), Bytes(expected.begin(), expected.end()));
    }
    // The loaded keyboard started with 32 units, so loading must also resize its macro area to 4 *
    // 128 = 512 bytes.
    EXPECT_EQ(loaded.Area(MemoryArea::Macros).size(), 4u * 128u);
}

// State files written by earlier versions must keep loading: the checksum is the standard
// CRC-32, whose check value over "123456789" is CBF43926.
TEST(EmulatorState, TheChecksumIsTheStandardCrc32) {
    const std::string_view check = "123456789";
    EXPECT_EQ(StateFileChecksum(
                  std::span(reinterpret_cast<const std::uint8_t*>(check.data()), check.size())),
              0xCBF43926u);
    // The CRC-32 of no data is 0, because the initial value and the final inversion cancel out.
    EXPECT_EQ(StateFileChecksum({}), 0u);
}

// A file is either loaded completely or not at all. Each damaged version must be refused and leave
// the factory state of a new keyboard untouched.
TEST(EmulatorState, RefusesADamagedFileAsAWhole) {
    CKeyboardEmulator written;
    written.HandleFrame(Request(8, 3, 0, {1, 1, 1}));
    const std::string good = written.SaveState();

    std::string flipped = good;
    flipped[200] ^= 0x01;
    std::string wrongVersion = good;
    // The file starts with the eight characters TSXKBMEM, so index 8 is the first byte after them.
    wrongVersion[8] = 2;
    std::string trailing = good;
    // The extra byte goes in front of the last four, so the file still ends in the same bytes and
    // only its length and contents disagree with them.
    trailing.insert(trailing.size() - 4, "x");
    const std::string cases[] = {
        "",
        "TSXKBMEM",
        good.substr(0, good.size() / 2),
        good.substr(0, good.size() - 1),
        flipped,
        wrongVersion,
        trailing,
        std::string(good.size(), '\0'),
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        CKeyboardEmulator keyboard;
        const std::string factory = keyboard.SaveState();
        EXPECT_FALSE(keyboard.LoadState(cases[i]));
        EXPECT_EQ(keyboard.SaveState(), factory) << "memory must stay as it was";
    }
}

// ---- Oracle ----

struct KeyMapCase {
    const char* name;
    Bytes entry;
    std::vector<KeyEvent> expected;
};

// The first byte of an entry selects its type and the others are read accordingly. Entries that
// send nothing to the host, such as a disabled key or a built-in function, give an empty list.
TEST(EmulatorOracle, AnswersFromTheKeyMapEntry) {
    using K = KeyEventKind;
    // Some results do not follow from the type alone. Key code D1 becomes a consumer event with
    // usage B5 instead of a key event, and a wheel step of FF is widened with its sign to FFFF and
    // has no release.
    const KeyMapCase cases[] = {
        {"remapped to B", {0x02, 0x02, 0x05}, {{K::Key, true, 0x05, 0}, {K::Key, false, 0x05, 0}}},
        {"disabled", {0x00, 0x00, 0x00}, {}},
        {"media key V+",
         {0x03, 0xE9, 0x00},
         {{K::Consumer, true, 0xE9, 0}, {K::Consumer, false, 0xE9, 0}}},
        {"media key through its key code",
         {0x02, 0x02, 0xD1},
         {{K::Consumer, true, 0xB5, 0}, {K::Consumer, false, 0xB5, 0}}},
        {"right shift",
         {0x02, 0x01, 0x20},
         {{K::Modifier, true, 0x20, 0}, {K::Modifier, false, 0x20, 0}}},
        {"middle button",
         {0x01, 0x01, 0x04},
         {{K::MouseButton, true, 4, 0}, {K::MouseButton, false, 4, 0}}},
        {"wheel down", {0x01, 0x05, 0xFF}, {{K::Wheel, true, 0xFFFF, 0}}},
        {"system sleep",
         {0x04, 0x82, 0x00},
         {{K::System, true, 0x82, 0}, {K::System, false, 0x82, 0}}},
        {"built-in function", {0x05, 0x05, 0x03}, {}},
        {"stop macro", {0x05, 0x02, 0x00}, {}},
        {"unassigned G key", {0x06, 0xA2, 0x01}, {}},
        {"macro the area does not hold", {0x05, 0x01, 0x00}, {}},
    };
    for (const KeyMapCase& c : cases) {
        SCOPED_TRACE(c.name);
        CKeyboardEmulator keyboard;
        constexpr int kProfile = 1;
        constexpr std::uint16_t kSlot = 19;
        // Profile 1, slot 19 is offset 378 + 57 = 435. The same slot of profile 0 is checked below
        // to show that the write stayed within its profile.
        const Frame answer = Answer(keyboard, Request(8, 3, kProfile * 378 + kSlot * 3, c.entry));
        ASSERT_EQ(answer[7], kStatusAccepted);
        EXPECT_EQ(keyboard.KeyOutput(kProfile, kSlot), c.expected);
        EXPECT_EQ(keyboard.KeyOutput(0, kSlot),
                  (std::vector<KeyEvent>{{K::Key, true, 0x04, 0}, {K::Key, false, 0x04, 0}}))
            << "other profiles keep A";
    }
}

// A macro area written as the keyboard holds it: header, offset table, blocks.
Bytes MacroArea(const std::vector<Bytes>& blocks) {
    Bytes area = {0xAA, 0x55, 0, 0, static_cast<std::uint8_t>(blocks.size()), 0, 0, 0, 0, 0, 0, 0,
                  0,    0,    0, 0};
    // Blocks begin behind the 16-byte header and a table of two bytes per macro. With two blocks
    // the first is at 16 + 4 = 20, and if it has 8 bytes the second is at 28.
    std::size_t offset = 16 + 2 * blocks.size();
    for (const Bytes& block : blocks) {
        area.push_back(static_cast<std::uint8_t>(offset & 0xFF));
        area.push_back(static_cast<std::uint8_t>(offset >> 8));
        offset += block.size();
    }
    for (const Bytes& block : blocks) {
        area.insert(area.end(), block.begin(), block.end());
    }
    // The header's size field covers the header, table and blocks together, so it can be filled in
    // only after all of them are appended.
    area[2] = static_cast<std::uint8_t>(area.size() & 0xFF);
    area[3] = static_cast<std::uint8_t>(area.size() >> 8);
    return area;
}

// Sends the area in pieces of at most 56 bytes, the payload of one frame. An area of 66 bytes goes
// out as 56 bytes at offset 0 and 10 bytes at offset 56. A failed assertion ends only this helper,
// not the test that called it.
void WriteMacroArea(CKeyboardEmulator& keyboard, const Bytes& area) {
    for (std::size_t at = 0; at < area.size(); at += 56) {
        const std::size_t count = std::min<std::size_t>(56, area.size() - at);
        const Bytes piece(area.begin() + static_cast<std::ptrdiff_t>(at),
                          area.begin() + static_cast<std::ptrdiff_t>(at + count));
        ASSERT_EQ(Answer(keyboard, Request(10, static_cast<std::uint8_t>(count),
                                           static_cast<std::uint16_t>(at), piece))[7],
                  kStatusAccepted);
    }
}

// Macro 0 is there so that a wrong index or offset would play something else: it holds only the
// release of key 05.
TEST(EmulatorOracle, PlaysAMacroWithItsDelaysAndCycles) {
    using K = KeyEventKind;
    // Macro 0: one action. Macro 1, played twice: Left Ctrl down, 120 ms; A down; A up,
    // 50 ms; a pause that sends nothing, 30 ms; left button down and up; Left Ctrl up.
    const Bytes first = {1, 0, 1, 0, 0x00, 0x20, 0x02, 0x05};
    // Each action takes four bytes: the delay in steps of 10 ms, a byte for press or release and
    // device, the type, and the code. 0x0C is 12, so Ctrl is followed by 120 ms. Seven actions,
    // the four-byte head and three name characters of two bytes make 4 + 28 + 6 = 38 bytes.
    const Bytes second = {7,    0,    2,    3,                            // count, cycles, name
                          0x0C, 0xA0, 0x01, 0x01, 0x00, 0xA0, 0x02, 0x04, // Ctrl down, A down
                          0x05, 0x20, 0x02, 0x04, 0x03, 0x00, 0x00, 0x00, // A up, pause
                          0x00, 0x90, 0x01, 0x01, 0x00, 0x10, 0x01, 0x01, // button down, up
                          0x00, 0x20, 0x01, 0x01,                         // Ctrl up
                          'G',  0,    'o',  0,    '!',  0};               // name "Go!"
    CKeyboardEmulator keyboard;
    WriteMacroArea(keyboard, MacroArea({first, second}));
    ASSERT_EQ(Answer(keyboard, Request(8, 3, 2 * 378 + 40 * 3, {0x05, 0x01, 0x01}))[7],
              kStatusAccepted);

    // The pause has no event of its own, so its 30 ms are added to the 50 ms after the release of
    // A.
    const std::vector<KeyEvent> once = {
        {K::Modifier, true, 0x01, 120}, {K::Key, true, 0x04, 0},
        {K::Key, false, 0x04, 50 + 30}, {K::MouseButton, true, 1, 0},
        {K::MouseButton, false, 1, 0},  {K::Modifier, false, 0x01, 0},
    };
    std::vector<KeyEvent> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(keyboard.KeyOutput(2, 40), twice);
}

// A damaged macro area must give no events at all, not even the part that could be read. The key
// is bound to macro 0 in each case, so the empty result comes from the area.
TEST(EmulatorOracle, AHostileMacroAreaSendsNothing) {
    // 200 actions would need 800 bytes, but the whole area is 16 + 2 + 8 = 26 bytes long.
    const Bytes block = {200, 0, 1, 0, 0x00, 0xA0, 0x02, 0x04}; // claims 200 actions
    Bytes pastTheEnd = MacroArea({block});
    Bytes badOffset = MacroArea({block});
    // Makes the table entry 0x0FF0 = 4080, which is below the capacity of 4096 but far beyond the
    // used size in the header.
    badOffset[16] = 0xF0;
    badOffset[17] = 0x0F;
    Bytes noMagic = MacroArea({{1, 0, 1, 0, 0x00, 0xA0, 0x02, 0x04}});
    noMagic[0] = 0;
    Bytes sizeBelowHeader = MacroArea({{1, 0, 1, 0, 0x00, 0xA0, 0x02, 0x04}});
    // The real size is 26, so its high byte is already 0 and the field now reads 4, less than the
    // 16 bytes of the header.
    sizeBelowHeader[2] = 4;
    for (const Bytes& area : {pastTheEnd, badOffset, noMagic, sizeBelowHeader}) {
        CKeyboardEmulator keyboard;
        WriteMacroArea(keyboard, area);
        Answer(keyboard, Request(8, 3, 0, {0x05, 0x01, 0x00}));
        EXPECT_EQ(keyboard.KeyOutput(0, 0), std::vector<KeyEvent>{});
    }
}

// ---- Report routing ----

TEST(ReportRouting, ReportsGoToTheirChannelByIdAndUnknownIdsAreDropped) {
    const Channel shared[] = {Channel::Control, Channel::Consumer, Channel::Led};
    const Channel controlAndLed[] = {Channel::Control, Channel::Led};
    const Channel consumerOnly[] = {Channel::Consumer};
    struct Case {
        const char* what;
        std::span<const Channel> node;
        std::uint8_t reportId;
        std::optional<Channel> expected;
    };
    const Case cases[] = {
        {"control id", shared, DEVPIPE_FRAME_REPORT_ID, Channel::Control},
        {"consumer id", shared, DEVPIPE_CONSUMER_REPORT_ID, Channel::Consumer},
        {"LED id", shared, DEVPIPE_LED_REPORT_ID, Channel::Led},
        {"unknown id", shared, 9, std::nullopt},
        {"id 0", shared, 0, std::nullopt},
        {"an id of a channel the node does not serve", controlAndLed, DEVPIPE_CONSUMER_REPORT_ID,
         std::nullopt},
        {"a node of one channel takes every report", consumerOnly, 1, Channel::Consumer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ChannelOfReport(c.node, c.reportId), c.expected);
    }
}

} // namespace
} // namespace tesselix::devpipe
