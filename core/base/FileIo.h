#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tesselix {

// Whole-file reads and writes shared by every file format of the program.

// The bytes of a file, or nothing when it is missing or cannot be read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

// Replaces the file with `bytes` so that it is never left half written: the bytes go
// to a temporary file in the same folder, which is renamed over the target only after
// everything was written. On failure the previous file is untouched and false returned.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);
bool WriteFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

} // namespace tesselix
