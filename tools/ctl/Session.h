#pragma once

#include "core/device/CommandSet.h"
#include "core/device/DevPipeBinding.h"
#include "core/device/DeviceLink.h"
#include "core/edit/KeyboardUseCases.h"
#include "core/keys/AssignmentWriter.h"
#include "core/keys/Configuration.h"
#include "core/lighting/LightingController.h"
#include "tools/ctl/Context.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tesselix::ctl {

// The keyboard's commands, stopping at the first that fails: from then on every command
// returns that failure without reaching the keyboard, so that a keyboard that stopped
// answering is not sent the rest of a change. The lighting and user lighting code does
// not look at results; the session looks here after it.
class CCheckedDevice final : public CDeviceCommands {
public:
    explicit CCheckedDevice(CDeviceCommands& device) : device_(device) {}

    struct Failure {
        std::string command;
        int result = kResultSuccess;
        std::string reason; // when the result code alone does not say it
    };
    const std::optional<Failure>& FirstFailure() const { return failure_; }
    // Whether any write reached the keyboard.
    bool Wrote() const { return wrote_; }

    DeviceConversation Converse() override { return device_.Converse(); }
    int BeginAccess() override;
    int EndAccess() override;
    int ReadSettings(std::span<std::uint8_t, kSettingsBlockSize> block) override;
    int WriteSettings(std::span<const std::uint8_t, kSettingsBlockSize> block) override;
    int ReadProfileParams(std::span<std::uint8_t, kFramePayloadSize> buffer, int length,
                          int offset) override;
    int WriteProfileParams(std::span<const std::uint8_t> data, int offset) override;
    int ReadKeyMap(std::span<std::uint8_t, kKeyMapSize> buffer, int profile) override;
    int WriteKeyMap(std::span<const std::uint8_t, kKeyMapSize> keyMap, int profile) override;
    int ReadMacroArea(std::span<std::uint8_t> buffer) override;
    int WriteMacroArea(std::span<const std::uint8_t> bytes) override;
    int ReadDefaultKeyMap(std::span<std::uint8_t, kKeyMapSize> buffer) override;
    int WriteKeyColours(std::span<const std::uint8_t> colours, int firstSlot, int profile) override;
    int GetActiveProfile() override;
    int SetActiveProfile(int profile) override;

private:
    template <typename Call> int Checked(const char* command, Call call);

    CDeviceCommands& device_;
    std::optional<Failure> failure_;
    bool wrote_ = false;
};

// The one line that says why a device operation failed.
std::string DescribeDeviceFailure(const CCheckedDevice::Failure& failure);

// The one line that says why no keyboard was found, from the library's latest open problem
// (DEVPIPE_PROBLEM_*), the node's path and its channel.
std::string DescribeMissingKeyboard(int openProblem, const std::string& node,
                                    const std::string& channel);

// Sets environment variables for the device library and puts the previous values back.
class CScopedEnvironment {
public:
    CScopedEnvironment() = default;
    ~CScopedEnvironment();
    CScopedEnvironment(const CScopedEnvironment&) = delete;
    CScopedEnvironment& operator=(const CScopedEnvironment&) = delete;
    void Set(const char* name, const std::string& value);

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The attached keyboard, through the device library bound from the program folder, its
// link and its command set, held against other programs (one conversation) from opening to
// closing. Opening fails (CtlError) when the library cannot be used, no keyboard answers,
// or another program keeps the keyboard longer than the link waits ("busy with another
// program", nothing changed); closing ends the library, so the emulator saves its state.
// Opening tells (one line on stderr) of an earlier write that did not finish, unless
// `noteUnfinishedWrite` is false.
class CKeyboardSession final : public CDeviceEventSink {
public:
    explicit CKeyboardSession(CtlContext& context, bool noteUnfinishedWrite = true);
    ~CKeyboardSession() override;
    CKeyboardSession(const CKeyboardSession&) = delete;
    CKeyboardSession& operator=(const CKeyboardSession&) = delete;

    CDeviceCommands& Device() { return *checked_; }
    const std::optional<CCheckedDevice::Failure>& FirstFailure() const {
        return checked_->FirstFailure();
    }
    // Throws the first device failure, if there was one.
    void CheckDevice() const;

    // Reads the default key map and the macro capacity, as the attach handling does.
    void RefreshLayout();
    const CKeyboardLayout& Layout() const { return layout_; }
    // The keyboard's active profile, 0 to 2; throws when the keyboard does not tell it.
    int ActiveProfile();
    int KeyboardCount() { return link_->CountKeyboards(); }
    // "hidapi" or "emulator:<state file>".
    std::string Backend() const;

    // The key indices that have a slot in the keyboard's default key map.
    std::vector<int> KeysOnKeyboard() const;
    // Refuses macros that do not fit the keyboard even without their names with the
    // writer's own message (EXTRA_MACRO_TOO_LONG), so that nothing is written first.
    void CheckMacrosFit(std::span<const MacroRecord> macros);

    void OnKeyboardCount(int) override {}
    void OnMacroBankSwitched(bool) override {}
    void OnKeyboardLightingChanged() override {}
    void OnSpecialState(bool) override {}

private:
    // Ends the library when the session ends, also when opening fails halfway.
    struct LibraryRun {
        std::unique_ptr<CDevPipeBinding> binding;
        ~LibraryRun();
    };

    std::string DebugText(int query) const;
    int DebugValue(int query) const;

    CtlContext& context_;
    CScopedEnvironment environment_;
    LibraryRun library_;
    std::unique_ptr<CDeviceLink> link_;
    std::atomic<int> activeProfileCache_{-1};
    std::unique_ptr<CCommandSet> commands_;
    std::unique_ptr<CCheckedDevice> checked_;
    // Ends before the link and the library: the keyboard is free again for other programs.
    DeviceConversation conversation_;
    CKeyboardLayout layout_;
};

// The lighting of one profile, read from the keyboard through the lighting core.
class CLightingSession final : public CLightingHost {
public:
    CLightingSession(CKeyboardSession& session, CtlContext& context, int profile);
    CLightingController& Controller() { return controller_; }
    void RefreshAllKeyButtons() override {}

private:
    CLightingController controller_;
};

// The key assignments and macros of the keyboard, loaded the way the main window loads
// them when a keyboard is attached: downloaded into the active profile's cache file, then
// loaded from it. Apply saves that file and writes to the keyboard, as the main window's
// Apply does.
class CAssignmentSession {
public:
    CAssignmentSession(CKeyboardSession& session, CtlContext& context);
    // A configuration from a profile file, to be written in place of the keyboard's.
    CAssignmentSession(CKeyboardSession& session, CtlContext& context, Configuration loaded);

    Configuration& Config() { return configuration_; }
    int ActiveProfile() const { return activeProfile_; }
    // Writes what was changed since the load (or, for a configuration from a file, all
    // of it) as the window's Apply does: only the parts that differ from the keyboard's,
    // read back, then the cache file. Throws with the reason, and the parts that reached
    // the keyboard, when anything failed.
    void Apply();

private:
    CKeyboardSession& session_;
    CtlContext& context_;
    Configuration configuration_;
    int activeProfile_ = -1;
    bool fromFile_ = false;
    std::unique_ptr<CKeyboardUseCases> useCases_;
};

// The one line that says why an Apply failed; `failure` is the device's first failure, which
// names the command, when there was one.
std::string DescribeApplyFailure(const ApplyReport& report,
                                 const std::optional<CCheckedDevice::Failure>& failure);

// The key assignments and macros as the keyboard holds them, read without touching a file.
std::unique_ptr<KeyboardAssignments> ReadKeyboardAssignments(CKeyboardSession& session);

} // namespace tesselix::ctl
