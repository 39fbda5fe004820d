#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tesselix {

// The mark that every program of the user leaves after it wrote the keyboard: a counter
// that each write moves on and the writer's process id, in a small file of the per-user
// folder. The main window watches the folder and, when another program left a new mark,
// reads the keyboard again.
struct KeyboardChangeMark {
    std::uint64_t counter = 0;
    std::int64_t writer = 0;

    bool operator==(const KeyboardChangeMark&) const = default;
};

// "keyboard-changes" in the profile folder.
std::filesystem::path ChangeMarkPath(const std::filesystem::path& profileFolder);

// The mark in the file; nothing when the file is missing, larger than a mark can be, or
// does not hold "<counter> <writer>\n" in decimal.
std::optional<KeyboardChangeMark> ReadChangeMark(const std::filesystem::path& path);

// Moves the counter on (from 0 when there is no readable mark) and writes the file
// atomically with `writer`. False when it could not be written.
bool LeaveChangeMark(const std::filesystem::path& path, std::int64_t writer);

} // namespace tesselix
