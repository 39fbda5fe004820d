#pragma once

// The emulated keyboard's controls (devpipe/EmulatorControl.h) of a loaded libDevPipe,
// looked up by name in this one place, and the start environment of an emulated keyboard.

#include "core/device/SharedLibrary.h"
#include "devpipe/EmulatorControl.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

namespace tesselix::test {

struct EmulatorControls {
    decltype(&DevPipeEmuSetAttached) setAttached = nullptr;
    decltype(&DevPipeEmuSendNotice) sendNotice = nullptr;
    decltype(&DevPipeEmuSetLatency) setLatency = nullptr;
    decltype(&DevPipeEmuInjectFault) injectFault = nullptr;
    decltype(&DevPipeEmuFramesReceived) framesReceived = nullptr;
    decltype(&DevPipeEmuLedStatus) ledStatus = nullptr;
    decltype(&DevPipeEmuResetCounters) resetCounters = nullptr;
    decltype(&DevPipeEmuReadMemory) readMemory = nullptr;
    decltype(&DevPipeEmuWriteMemory) writeMemory = nullptr;
    decltype(&DevPipeEmuResetFactory) resetFactory = nullptr;
    decltype(&DevPipeEmuSave) save = nullptr;
    decltype(&DevPipeEmuKeyOutput) keyOutput = nullptr;
    // The controls the library lacked; empty when it has them all.
    std::vector<std::string> missing;
};

namespace emulator_controls {
template <auto Member, typename LookUp>
void Bind(EmulatorControls& controls, LookUp& lookUp, const char* name) {
    using Function = std::remove_reference_t<decltype(controls.*Member)>;
    const auto address = lookUp(name);
    controls.*Member = reinterpret_cast<Function>(address);
    if (address == nullptr) {
        controls.missing.emplace_back(name);
    }
}
} // namespace emulator_controls

// Looks every control up with `lookUp(name)`, a callable that gives an export's address
// (a function or data pointer) or null: CSharedLibrary::Function, dlsym.
template <typename LookUp> EmulatorControls BindEmulatorControls(LookUp&& lookUp) {
    using namespace emulator_controls;
    EmulatorControls c;
    Bind<&EmulatorControls::setAttached>(c, lookUp, "DevPipeEmuSetAttached");
    Bind<&EmulatorControls::sendNotice>(c, lookUp, "DevPipeEmuSendNotice");
    Bind<&EmulatorControls::setLatency>(c, lookUp, "DevPipeEmuSetLatency");
    Bind<&EmulatorControls::injectFault>(c, lookUp, "DevPipeEmuInjectFault");
    Bind<&EmulatorControls::framesReceived>(c, lookUp, "DevPipeEmuFramesReceived");
    Bind<&EmulatorControls::ledStatus>(c, lookUp, "DevPipeEmuLedStatus");
    Bind<&EmulatorControls::resetCounters>(c, lookUp, "DevPipeEmuResetCounters");
    Bind<&EmulatorControls::readMemory>(c, lookUp, "DevPipeEmuReadMemory");
    Bind<&EmulatorControls::writeMemory>(c, lookUp, "DevPipeEmuWriteMemory");
    Bind<&EmulatorControls::resetFactory>(c, lookUp, "DevPipeEmuResetFactory");
    Bind<&EmulatorControls::save>(c, lookUp, "DevPipeEmuSave");
    Bind<&EmulatorControls::keyOutput>(c, lookUp, "DevPipeEmuKeyOutput");
    return c;
}

// The controls of the device library in `programFolder`, the file that the program binds
// (it stays loaded). Without the library every control is missing.
inline EmulatorControls BindEmulatorControlsInFolder(const std::filesystem::path& programFolder) {
    std::string error;
    const auto library = LoadSharedLibrary(programFolder / SharedLibraryFileName("DevPipe"), error);
    if (library == nullptr) {
        return BindEmulatorControls([](const char*) -> void* { return nullptr; });
    }
    return BindEmulatorControls([&](const char* name) { return library->Function(name); });
}

// Sets what the library reads when it starts so that it emulates a keyboard over
// `stateFile`, with no latency, faults or detached start left over from an earlier test.
inline void UseFreshEmulator(const std::filesystem::path& stateFile) {
    ::setenv("DEVPIPE_EMULATE", stateFile.c_str(), 1);
    ::unsetenv("DEVPIPE_EMULATE_LATENCY_US");
    ::unsetenv("DEVPIPE_EMULATE_DETACHED");
    ::unsetenv("DEVPIPE_EMULATE_FAULTS");
}

// The controls the library lacked, in one line; empty when it has them all.
inline std::string MissingControls(const EmulatorControls& controls) {
    std::string names;
    for (const std::string& name : controls.missing) {
        names += (names.empty() ? "" : " ") + name;
    }
    return names;
}

} // namespace tesselix::test
