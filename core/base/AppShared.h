#pragma once

#include <atomic>

namespace tesselix {

// The process-wide record shared by the main window, the worker threads and the device
// library's callback. Every field is written by one side at a time and read from several
// threads, hence atomic.
struct AppShared {
    // Set by "/Start", by the initialisation when no keyboard is attached, and by the
    // presence handling after the first connection; once set, an arriving keyboard no
    // longer shows the main window by itself.
    std::atomic<bool> firstConnectionHandled{false};
    // The keyboard's active onboard profile, -1 while unknown (the command set's cache).
    std::atomic<int> activeProfileCache{-1};
    // Bytes in the keyboard's macro area: settings byte 11 × 128; 0 until first read.
    std::atomic<int> macroCapacity{0};
    // The attached-keyboard count the presence handling handled last.
    std::atomic<int> lastDeviceCount{0};
};

} // namespace tesselix
