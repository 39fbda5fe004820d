/*
 * Stands in for the keyboard and the main window in lighting tests. Reads and writes work on plain
 * arrays that a test can fill beforehand and inspect afterwards, and each command adds a line to
 * the log, so a test can check both the resulting bytes and the order of commands. Commands
 * outside the lighting's needs end in Unexpected, which fails the test but lets it run on.
 */
#pragma once

#include "core/device/DeviceCommands.h"
#include "core/lighting/LightingHost.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <initializer_list>
#include <iterator>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace tesselix::test {

// The keyboard as far as the lighting uses it: the settings block, the 126-byte parameter
// area and the per-key colour memory (512 bytes per profile), kept like the keyboard keeps
// them. Every command is logged with its bytes in hex; commands the lighting never sends
// fail the test.
class CLightingKeyboard final : public CDeviceCommands {
public:
    // Three profiles with a block of 42 bytes each.
    static constexpr std::size_t kParamAreaSize = 126;
    static constexpr std::size_t kKeyColourAreaSize = 3 * 512;

    std::array<std::uint8_t, kSettingsBlockSize> settings{};
    std::array<std::uint8_t, kParamAreaSize> params{};
    std::array<std::uint8_t, kKeyColourAreaSize> keyColours{};
    std::vector<std::string> log;

    bool failReadSettings = false;
    // Failures stay switched on until the test takes them back, so repeated reads at a listed
    // offset keep failing.
    std::set<int> failParamReadsAt; // offsets whose ReadProfileParams fails

    void OfferEffects(std::initializer_list<std::uint8_t> slots) {
        // The effect list starts at byte 12 of the settings. The rest of the block is cleared
        // first, so a shorter list leaves nothing of a longer one behind; the list must fit into
        // the bytes from 12 to the end.
        std::fill(settings.begin() + 12, settings.end(), 0);
        std::copy(slots.begin(), slots.end(), settings.begin() + 12);
    }
    // The profile is not checked: 0 to 2 are valid, and profile 2 starts at byte 84.
    std::uint8_t* Block(int profile) { return params.data() + 42 * profile; }
    std::vector<std::uint8_t> KeyColourBytes(int address, int count) const {
        return {keyColours.begin() + address, keyColours.begin() + address + count};
    }

    int BeginAccess() override {
        log.push_back("Begin");
        return kResultSuccess;
    }
    int EndAccess() override {
        log.push_back("End");
        return kResultSuccess;
    }
    int ReadSettings(std::span<std::uint8_t, kSettingsBlockSize> block) override {
        log.push_back("ReadSettings");
        // The command is logged before it fails, and the caller's block stays untouched, unlike in
        // ReadProfileParams.
        if (failReadSettings) {
            return kResultNoValidAnswer;
        }
        std::copy(settings.begin(), settings.end(), block.begin());
        return kResultSuccess;
    }
    int ReadProfileParams(std::span<std::uint8_t, kFramePayloadSize> buffer, int length,
                          int offset) override {
        log.push_back("ReadParams " + std::to_string(length) + "@" + std::to_string(offset));
        if (failParamReadsAt.contains(offset)) {
            // The buffer is overwritten even on failure, so a caller that ignores the result and
            // uses the bytes ends up with a visible 0xEE.
            std::fill(buffer.begin(), buffer.end(), 0xEE); // whatever was on the line
            return kResultNoValidAnswer;
        }
        // The whole buffer is filled whatever length was asked for; length only appears in the
        // log. Bytes beyond the area read as 0, so a read at offset 84 gets zeros from index 42
        // on.
        for (std::size_t i = 0; i < buffer.size(); ++i) {
            const std::size_t at = static_cast<std::size_t>(offset) + i;
            buffer[i] = at < params.size() ? params[at] : 0;
        }
        return kResultSuccess;
    }
    int WriteProfileParams(std::span<const std::uint8_t> data, int offset) override {
        log.push_back("WriteParams @" + std::to_string(offset) + ":" + Hex(data));
        // The sign is tested first because a negative offset turns into a huge unsigned number,
        // and the sum could wrap back into range: -1 plus 2 bytes would give 1. A refused write is
        // still in the log but changes nothing.
        if (offset < 0 || data.size() > kFramePayloadSize ||
            static_cast<std::size_t>(offset) + data.size() > params.size()) {
            ADD_FAILURE() << "parameter write outside the area at " << offset;
            return kResultKeyboardRefused;
        }
        std::copy(data.begin(), data.end(), params.begin() + offset);
        return kResultSuccess;
    }
    int WriteKeyColours(std::span<const std::uint8_t> colours, int firstSlot,
                        int profile) override {
        // Three bytes per slot and 512 per profile: slot 10 of profile 1 starts at 10 * 3 + 512 =
        // 542. The log shows this address, not the slot and profile.
        const int address = firstSlot * 3 + profile * 512;
        log.push_back("WriteKeyColours @" + std::to_string(address) + ":" + Hex(colours));
        if (address < 0 || colours.size() > kFramePayloadSize ||
            static_cast<std::size_t>(address) + colours.size() > keyColours.size()) {
            ADD_FAILURE() << "key colour write outside the memory at " << address;
            return kResultKeyboardRefused;
        }
        std::copy(colours.begin(), colours.end(), keyColours.begin() + address);
        return kResultSuccess;
    }
    int GetActiveProfile() override {
        log.push_back("GetActiveProfile");
        // Byte 10 of the settings block holds the active profile, so a test switches profiles by
        // setting that byte.
        return settings[10];
    }

    int WriteSettings(std::span<const std::uint8_t, kSettingsBlockSize>) override {
        return Unexpected("WriteSettings");
    }
    int ReadKeyMap(std::span<std::uint8_t, kKeyMapSize>, int) override {
        return Unexpected("ReadKeyMap");
    }
    int WriteKeyMap(std::span<const std::uint8_t, kKeyMapSize>, int) override {
        return Unexpected("WriteKeyMap");
    }
    int ReadMacroArea(std::span<std::uint8_t>) override { return Unexpected("ReadMacroArea"); }
    int WriteMacroArea(std::span<const std::uint8_t>) override {
        return Unexpected("WriteMacroArea");
    }
    int ReadDefaultKeyMap(std::span<std::uint8_t, kKeyMapSize>) override {
        return Unexpected("ReadDefaultKeyMap");
    }
    int SetActiveProfile(int) override { return Unexpected("SetActiveProfile"); }

    // The log entries of one kind, e.g. "WriteParams".
    std::vector<std::string> Entries(const std::string& kind) const {
        std::vector<std::string> entries;
        std::copy_if(log.begin(), log.end(), std::back_inserter(entries),
                     [&](const std::string& entry) { return entry.starts_with(kind); });
        return entries;
    }

    static std::string Hex(std::span<const std::uint8_t> bytes) {
        std::string text;
        for (const auto byte : bytes) {
            char digits[4];
            // Each byte takes a space and two digits, and with the terminator that fills the four
            // characters. The bytes 1 and 0xAB become " 01 ab", so the text after the colon in a
            // log entry starts with a space.
            std::snprintf(digits, sizeof digits, " %02x", byte);
            text += digits;
        }
        return text;
    }

private:
    int Unexpected(const char* command) {
        // ADD_FAILURE marks the test as failed without leaving the function, so the caller still
        // gets an error code and the log shows where the command came.
        ADD_FAILURE() << "the lighting sent " << command;
        log.push_back(std::string("Unexpected ") + command);
        return kResultFrameRefused;
    }
};

// The main window's part of the lighting view toggle, scripted.
class CRecordingHost final : public CLightingHost {
public:
    int refreshCount = 0;

    // Only the calls are counted, which lets a test tell one refresh from none or several.
    void RefreshAllKeyButtons() override { ++refreshCount; }
};

} // namespace tesselix::test
