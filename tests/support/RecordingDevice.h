/*
 * Logs device commands in `calls` and answers them from fields the test fills in, so a test can
 * compare the exact order and bytes of what was sent. Writes are only logged: they do not alter
 * the stored key maps or macro area, and a later read still gives what the test put there. Most
 * served commands end in `Record`, which picks the result, while commands outside the expected set
 * go to `Unexpected` and fail the test. A key-map command with a bad profile is turned away before
 * it is logged.
 */
#pragma once

#include "core/device/DeviceCommands.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace tesselix::test {

// A keyboard that keeps every command it is sent, with its bytes, and answers from memory
// set up by the test. Commands a test does not expect to be used fail the test.
class CRecordingDevice final : public CDeviceCommands {
public:
    struct Call {
        std::string command;
        // Also holds the buffer size for ReadMacroArea; -1 means that there is no argument.
        int argument = -1; // profile of key-map commands
        std::vector<std::uint8_t> bytes;

        bool operator==(const Call&) const = default;
        // GoogleTest finds this by argument-dependent lookup and uses it to show calls in failed
        // comparisons, with a line break after each 32 bytes.
        friend void PrintTo(const Call& call, std::ostream* out) {
            *out << call.command;
            if (call.argument >= 0) {
                *out << "(" << call.argument << ")";
            }
            for (std::size_t i = 0; i < call.bytes.size(); ++i) {
                // Room for a space, two hex digits and the terminating zero.
                char hex[4];
                std::snprintf(hex, sizeof hex, " %02X", call.bytes[i]);
                *out << (i % 32 == 0 && i > 0 ? "\n   " : "") << hex;
            }
        }
    };

    // Every command and, through Note, anything else the test wants ordered with them.
    std::vector<Call> calls;
    // Runs before the write is logged, so a Note made here comes ahead of that write in `calls`. A
    // hook that sends a write to this same device calls itself again.
    std::function<void()> onWrite; // runs inside every write command

    int activeProfile = 0;
    std::array<std::uint8_t, kSettingsBlockSize> settings{};
    std::array<std::array<std::uint8_t, kKeyMapSize>, kProfileCount> keyMaps{};
    std::array<std::uint8_t, kKeyMapSize> defaultKeyMap{};
    // May be shorter than what is read; the remainder reads as zeros.
    std::vector<std::uint8_t> macroArea;

    // Results by command name (and profile for key maps); 1 when not set.
    std::map<std::string, int> results;

    // Entries made here bypass `results` and `onWrite`.
    void Note(std::string what) { calls.push_back({std::move(what), -1, {}}); }

    // Gives names in the form "WriteKeyMap(1)", without the bytes. A macro area read carries its
    // size, as in "ReadMacroArea(4096)".
    std::vector<std::string> CommandNames() const {
        std::vector<std::string> names;
        for (const auto& call : calls) {
            names.push_back(call.argument >= 0
                                ? call.command + "(" + std::to_string(call.argument) + ")"
                                : call.command);
        }
        return names;
    }

    int BeginAccess() override { return Record("BeginAccess", -1, {}); }
    int EndAccess() override { return Record("EndAccess", -1, {}); }
    // The block is filled even when `results` holds an error for this command, so a caller that
    // ignores the result still sees the stored settings.
    int ReadSettings(std::span<std::uint8_t, kSettingsBlockSize> block) override {
        std::ranges::copy(settings, block.begin());
        return Record("ReadSettings", -1, {});
    }
    int WriteSettings(std::span<const std::uint8_t, kSettingsBlockSize>) override {
        return Unexpected("WriteSettings");
    }
    int ReadProfileParams(std::span<std::uint8_t, kFramePayloadSize>, int, int) override {
        return Unexpected("ReadProfileParams");
    }
    int WriteProfileParams(std::span<const std::uint8_t>, int) override {
        return Unexpected("WriteProfileParams");
    }
    int ReadKeyMap(std::span<std::uint8_t, kKeyMapSize> buffer, int profile) override {
        if (profile < 0 || profile >= kProfileCount) {
            return kResultBadProfile;
        }
        std::ranges::copy(keyMaps[static_cast<std::size_t>(profile)], buffer.begin());
        return Record("ReadKeyMap", profile, {});
    }
    int WriteKeyMap(std::span<const std::uint8_t, kKeyMapSize> keyMap, int profile) override {
        if (profile < 0 || profile >= kProfileCount) {
            return kResultBadProfile;
        }
        return Record("WriteKeyMap", profile, {keyMap.begin(), keyMap.end()});
    }
    int ReadMacroArea(std::span<std::uint8_t> buffer) override {
        // Clearing first gives the tail a defined value: with 3 stored bytes and a buffer of 8,
        // the last 5 are zero.
        std::ranges::fill(buffer, 0);
        std::copy_n(macroArea.begin(), std::min(buffer.size(), macroArea.size()), buffer.begin());
        return Record("ReadMacroArea", static_cast<int>(buffer.size()), {});
    }
    int WriteMacroArea(std::span<const std::uint8_t> bytes) override {
        return Record("WriteMacroArea", -1, {bytes.begin(), bytes.end()});
    }
    int ReadDefaultKeyMap(std::span<std::uint8_t, kKeyMapSize> buffer) override {
        std::ranges::copy(defaultKeyMap, buffer.begin());
        return Record("ReadDefaultKeyMap", -1, {});
    }
    int WriteKeyColours(std::span<const std::uint8_t>, int, int) override {
        return Unexpected("WriteKeyColours");
    }
    // Does not consult `results`; to simulate a failure, a test sets `activeProfile` to the value
    // that should come back.
    int GetActiveProfile() override {
        calls.push_back({"GetActiveProfile", -1, {}});
        return activeProfile;
    }
    int SetActiveProfile(int) override { return Unexpected("SetActiveProfile"); }

private:
    // The more specific result wins: with "WriteKeyMap" and "WriteKeyMap(1)" both set, profile 1
    // gets the second and the other profiles the first. The call is logged whatever its result, so
    // failed commands appear in `calls` too.
    int Record(const std::string& command, int argument, std::vector<std::uint8_t> bytes) {
        if (onWrite && command.starts_with("Write")) {
            onWrite();
        }
        calls.push_back({command, argument, std::move(bytes)});
        const auto byProfile = results.find(command + "(" + std::to_string(argument) + ")");
        if (byProfile != results.end()) {
            return byProfile->second;
        }
        const auto byName = results.find(command);
        return byName == results.end() ? kResultSuccess : byName->second;
    }

    // The failure is non-fatal, so the code under test carries on with a "no keyboard" result. The
    // command is not added to `calls`.
    int Unexpected(const char* command) {
        ADD_FAILURE() << "unexpected device command " << command;
        return kResultNoKeyboard;
    }
};

} // namespace tesselix::test
