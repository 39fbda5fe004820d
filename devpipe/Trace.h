#pragma once

#include "devpipe/Channels.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

namespace tesselix::devpipe {

enum class TraceDirection { Out, In, Feature };

// The raw log of DEVPIPE_TRACE: every report sent and received, one line each, with the
// seconds since the log was opened, the channel, the direction and the bytes in hex:
//   "   12.345678 control out 04 3c 00 03 2c 00 00 00 ..."
// Events of the library (keyboards counted, nodes refused) go in as "# ..." lines.
class CTrace {
public:
    // Nothing when the file cannot be opened. A new file is private to the user (0600); a
    // link or a file of another user at the path is refused (see OpenPrivateFileForWriting).
    static std::unique_ptr<CTrace> Open(const std::filesystem::path& path);
    explicit CTrace(int descriptor);
    ~CTrace();
    CTrace(const CTrace&) = delete;
    CTrace& operator=(const CTrace&) = delete;

    void Report(Channel channel, TraceDirection direction, std::span<const std::uint8_t> bytes);
    void Note(std::string_view text);

private:
    double Seconds() const;
    void WriteLine(const std::string& line);

    std::mutex mutex_;
    int descriptor_;
    std::chrono::steady_clock::time_point start_;
};

} // namespace tesselix::devpipe
