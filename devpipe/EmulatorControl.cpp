/*
 * Exports the emulator's controls to C callers. Each call looks up the running library afresh,
 * answers DEVPIPE_ERROR_NOT_EMULATED when no emulator stands behind it, and otherwise turns its
 * plain ints and pointers into the backend's types and hands them to CEmulatorBackend. Nothing is
 * kept here between calls, and anything a body throws comes back as DEVPIPE_ERROR_INTERNAL.
 */
#include "devpipe/EmulatorControl.h"

#include "devpipe/Library.h"

#include <algorithm>

using namespace tesselix::devpipe;

namespace {

// Runs `body` with the emulator of the running library.
template <typename Body> int WithEmulator(Body body) noexcept {
    return GuardExport([&] {
        // The emulator is a bare pointer owned by the service, so this handle must live until body
        // has returned; keeping the pointer alone would let End destroy the emulator in mid-call.
        const LibraryHandle library = CurrentLibrary();
        if (library.emulator == nullptr) {
            return DEVPIPE_ERROR_NOT_EMULATED;
        }
        // Both returns of this lambda must deduce the same type, so a body has to return exactly
        // int.
        return body(*library.emulator);
    });
}

bool KnownArea(int area) {
    return area >= 0 && area < kMemoryAreaCount;
}

} // namespace

extern "C" {

DEVPIPE_API int DevPipeEmuSetAttached(int attached) {
    return WithEmulator(
        [&](CEmulatorBackend& emulator) { return emulator.SetAttached(attached != 0); });
}

DEVPIPE_API int DevPipeEmuSendNotice(uint16_t usage) {
    return WithEmulator([&](CEmulatorBackend& emulator) { return emulator.SendNotice(usage); });
}

DEVPIPE_API int DevPipeEmuSetLatency(int microseconds) {
    return WithEmulator(
        [&](CEmulatorBackend& emulator) { return emulator.SetLatency(microseconds); });
}

DEVPIPE_API int DevPipeEmuInjectFault(int kind, int skip, int count, int parameter) {
    return WithEmulator([&](CEmulatorBackend& emulator) {
        // Tested before the cast to FaultKind; parameter goes through unchecked because its
        // meaning depends on the kind.
        if (kind < DEVPIPE_EMU_FAULT_NONE || kind > DEVPIPE_EMU_FAULT_UNPLUG || skip < 0 ||
            count < 0) {
            return DEVPIPE_ERROR_BAD_ARGUMENT;
        }
        emulator.InjectFault(Fault{static_cast<FaultKind>(kind), skip, count, parameter});
        return 1;
    });
}

DEVPIPE_API int DevPipeEmuFramesReceived(void) {
    return WithEmulator([](CEmulatorBackend& emulator) { return emulator.FramesReceived(); });
}

DEVPIPE_API int DevPipeEmuLedStatus(uint8_t* buffer, int capacity) {
    return WithEmulator([&](CEmulatorBackend& emulator) {
        // A null buffer is accepted with capacity 0, so a caller can ask for the length alone.
        if (capacity < 0 || (capacity > 0 && buffer == nullptr)) {
            return DEVPIPE_ERROR_BAD_ARGUMENT;
        }
        const auto status = emulator.LedStatus();
        std::copy_n(status.begin(), std::min(status.size(), static_cast<std::size_t>(capacity)),
                    buffer);
        // The uncut length shows the caller that bytes are missing: with a status of 2 bytes and
        // capacity 1, one byte is copied and 2 is returned.
        return static_cast<int>(status.size());
    });
}

DEVPIPE_API int DevPipeEmuResetCounters(void) {
    return WithEmulator([](CEmulatorBackend& emulator) {
        emulator.ResetCounters();
        return 1;
    });
}

DEVPIPE_API int DevPipeEmuReadMemory(int area, int offset, uint8_t* buffer, int length) {
    return WithEmulator([&](CEmulatorBackend& emulator) {
        // Negative values must be rejected before the casts to size_t, which would turn -1 into a
        // huge number. The upper end of the range is left to ReadMemory, whose false becomes the
        // same error.
        if (!KnownArea(area) || offset < 0 || length < 0 || (length > 0 && buffer == nullptr) ||
            !emulator.ReadMemory(static_cast<MemoryArea>(area), static_cast<std::size_t>(offset),
                                 {buffer, static_cast<std::size_t>(length)})) {
            return DEVPIPE_ERROR_BAD_ARGUMENT;
        }
        return length;
    });
}

DEVPIPE_API int DevPipeEmuWriteMemory(int area, int offset, const uint8_t* data, int length) {
    return WithEmulator([&](CEmulatorBackend& emulator) {
        if (!KnownArea(area) || offset < 0 || length < 0 || (length > 0 && data == nullptr) ||
            !emulator.WriteMemory(static_cast<MemoryArea>(area), static_cast<std::size_t>(offset),
                                  {data, static_cast<std::size_t>(length)})) {
            return DEVPIPE_ERROR_BAD_ARGUMENT;
        }
        return length;
    });
}

DEVPIPE_API int DevPipeEmuResetFactory(void) {
    return WithEmulator([](CEmulatorBackend& emulator) { return emulator.ResetFactory(); });
}

DEVPIPE_API int DevPipeEmuSave(void) {
    return WithEmulator([](CEmulatorBackend& emulator) { return emulator.Save(); });
}

DEVPIPE_API int DevPipeEmuKeyOutput(int profile, int slot, DevPipeEmuEvent* events, int capacity) {
    return WithEmulator([&](CEmulatorBackend& emulator) {
        if (profile < 0 || profile > 2 || slot < 0 || slot >= static_cast<int>(kEmulatorKeySlots) ||
            capacity < 0 || (capacity > 0 && events == nullptr)) {
            return DEVPIPE_ERROR_BAD_ARGUMENT;
        }
        const std::vector<KeyEvent> output = emulator.KeyOutput(profile, slot);
        const std::size_t copied = std::min(output.size(), static_cast<std::size_t>(capacity));
        // Events beyond capacity are left out but still counted in the result, so a caller can
        // retry with a larger array.
        for (std::size_t i = 0; i < copied; ++i) {
            events[i] = DevPipeEmuEvent{static_cast<std::uint8_t>(output[i].kind),
                                        static_cast<std::uint8_t>(output[i].pressed ? 1 : 0),
                                        output[i].code, output[i].delayMs};
        }
        return static_cast<int>(output.size());
    });
}

} // extern "C"
