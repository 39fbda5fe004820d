/*
 * Turns reports and notes into text lines and appends them to one open descriptor. Each line is
 * built without a lock in the calling thread, and only the write is serialised by the mutex. The
 * time is read before that, so lines of concurrent threads can land slightly out of time order.
 */
#include "devpipe/Trace.h"

#include "core/base/FileIo.h"

#include <cstdio>
#include <ctime>
#include <string>
#include <unistd.h>

namespace tesselix::devpipe {

std::unique_ptr<CTrace> CTrace::Open(const std::filesystem::path& path) {
    const int descriptor = OpenPrivateFileForWriting(path);
    if (descriptor < 0) {
        return nullptr;
    }
    auto trace = std::make_unique<CTrace>(descriptor);
    const std::time_t now = std::time(nullptr);
    char stamp[32] = "";
    std::tm utc{};
#if defined(_WIN32)
    const bool converted = gmtime_s(&utc, &now) == 0;
#else
    const bool converted = gmtime_r(&now, &utc) != nullptr;
#endif
    // If the conversion fails, the stamp stays empty and the start line is still written.
    if (converted) {
        std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    }
    trace->Note(std::string("trace started ") + stamp);
    return trace;
}

// Takes ownership of the descriptor, which the destructor closes. The steady clock keeps later
// times unaffected by wall-clock changes.
CTrace::CTrace(int descriptor)
    : descriptor_(descriptor), start_(std::chrono::steady_clock::now()) {}

CTrace::~CTrace() {
    ::close(descriptor_);
}

double CTrace::Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void CTrace::Report(Channel channel, TraceDirection direction,
                    std::span<const std::uint8_t> bytes) {
    // Indexed by the enum's value, so the order must match TraceDirection.
    static constexpr const char* kDirections[] = {"out", "in", "feature"};
    std::string line;
    line.reserve(32 + bytes.size() * 3);
    char head[64];
    std::snprintf(head, sizeof head, "%12.6f %s %s", Seconds(), RowOf(channel).name,
                  kDirections[static_cast<int>(direction)]);
    line += head;
    static constexpr char kHex[] = "0123456789abcdef";
    for (std::uint8_t byte : bytes) {
        line += ' ';
        // High nibble first: 0x3c gives "3", then "c".
        line += kHex[byte >> 4];
        line += kHex[byte & 0x0F];
    }
    WriteLine(line);
}

void CTrace::Note(std::string_view text) {
    char head[32];
    std::snprintf(head, sizeof head, "%12.6f # ", Seconds());
    WriteLine(head + std::string(text));
}

void CTrace::WriteLine(const std::string& line) {
    const std::lock_guard lock(mutex_);
    // A trace that cannot be written loses lines; the library goes on.
    WriteToDescriptor(descriptor_, line + '\n');
}

} // namespace tesselix::devpipe
