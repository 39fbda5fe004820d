#pragma once

#include <filesystem>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>

namespace tesselix::test {

// Counts how often files are renamed onto `name` in a folder (each atomic replacement is
// one), from the kernel's notices: a count the writer cannot get wrong by itself.
class CFileReplacements {
public:
    explicit CFileReplacements(const std::filesystem::path& file)
        : name_(file.filename().string()), descriptor_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (descriptor_ >= 0) {
            // With the renames away from the temporary names between them, the kernel does
            // not merge successive renames onto the file into one notice.
            watch_ = inotify_add_watch(descriptor_, file.parent_path().c_str(),
                                       IN_MOVED_FROM | IN_MOVED_TO);
        }
    }
    ~CFileReplacements() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
    }
    CFileReplacements(const CFileReplacements&) = delete;
    CFileReplacements& operator=(const CFileReplacements&) = delete;

    bool Watching() const { return watch_ >= 0; }

    // The replacements since the last call.
    int Take() {
        int count = 0;
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t length = ::read(descriptor_, buffer, sizeof buffer);
            if (length <= 0) {
                return count;
            }
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & IN_MOVED_TO) != 0 && event->len > 0 && name_ == event->name) {
                    ++count;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    std::string name_;
    int descriptor_;
    int watch_ = -1;
};

} // namespace tesselix::test
