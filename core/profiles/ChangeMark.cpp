/*
 * Keeps a small text file with a counter and a writer id, by which programs notice each other's
 * keyboard writes. Leaving a mark reads the previous one, adds one to its counter and replaces the
 * file.
 */
#include "core/profiles/ChangeMark.h"

#include "core/base/FileIo.h"

#include <charconv>
#include <string>
#include <string_view>

namespace tesselix {

namespace {

// Two 20-digit numbers, a space and a line end, with room to spare.
constexpr std::uintmax_t kMaxMarkBytes = 64;

// Takes a number that must be followed directly by `end`, and removes both from `text` on success.
// From "12 345\n" the first call leaves "345\n" and the second leaves nothing.
template <typename Number> bool ParseNumber(std::string_view& text, char end, Number& number) {
    const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || rest == text.data() || rest == text.data() + text.size() ||
        *rest != end) {
        return false;
    }
    text.remove_prefix(static_cast<std::size_t>(rest - text.data()) + 1);
    return true;
}

} // namespace

std::filesystem::path ChangeMarkPath(const std::filesystem::path& profileFolder) {
    return profileFolder / "keyboard-changes";
}

std::optional<KeyboardChangeMark> ReadChangeMark(const std::filesystem::path& path) {
    const FileRead read = ReadFileIfPresent(path, kMaxMarkBytes);
    if (read.status != FileReadStatus::Read) {
        return std::nullopt;
    }
    std::string_view text = read.bytes;
    KeyboardChangeMark mark;
    // The order matters, as each call continues where the last one stopped; leftover text makes
    // the mark invalid.
    if (!ParseNumber(text, ' ', mark.counter) || !ParseNumber(text, '\n', mark.writer) ||
        !text.empty()) {
        return std::nullopt;
    }
    return mark;
}

bool LeaveChangeMark(const std::filesystem::path& path, std::int64_t writer) {
    const std::uint64_t counter = ReadChangeMark(path).value_or(KeyboardChangeMark{}).counter + 1;
    return WriteFileAtomically(path, std::to_string(counter) + " " + std::to_string(writer) + "\n");
}

} // namespace tesselix
