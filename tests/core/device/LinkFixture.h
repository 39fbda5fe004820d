#pragma once

#include "core/device/DevPipeBinding.h"
#include "core/device/DeviceLink.h"
#include "tests/core/device/ScriptedDevPipe.h"
#include "tests/support/EmulatorControls.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tesselix::test {

// Keeps what the device link reported, in order: "count 1", "bank B", "bank A",
// "lighting", "special on", "special off".
class CRecordingSink : public CDeviceEventSink {
public:
    void OnKeyboardCount(int count) override { Add("count " + std::to_string(count)); }
    void OnMacroBankSwitched(bool bankB) override { Add(bankB ? "bank B" : "bank A"); }
    void OnKeyboardLightingChanged() override { Add("lighting"); }
    void OnSpecialState(bool active) override { Add(active ? "special on" : "special off"); }

    std::vector<std::string> Events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

protected:
    void Add(std::string event) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

// Binds the device library of the program folder as the program binds it, and its
// emulator's controls; fails naming what is missing.
inline ::testing::AssertionResult BindProgramLibrary(std::unique_ptr<CDevPipeBinding>& binding,
                                                     EmulatorControls& controls) {
    const std::filesystem::path folder(TESSELIX_PROGRAM_FOLDER);
    auto bound = BindDevPipe(folder);
    if (bound.failure != DevPipeBindFailure::None) {
        return ::testing::AssertionFailure() << DescribeBindFailure(bound);
    }
    binding = std::move(bound.binding);
    controls = BindEmulatorControlsInFolder(folder);
    if (const std::string missing = MissingControls(controls); !missing.empty()) {
        return ::testing::AssertionFailure() << "the library lacks " << missing;
    }
    return ::testing::AssertionSuccess();
}

// Answers time out after 100 ms so that tests of time-outs stay short.
inline constexpr DeviceLinkTiming kQuickTiming{std::chrono::milliseconds(100),
                                               std::chrono::milliseconds(1)};

// A started link over the scripted library.
class ScriptedLinkTest : public ::testing::Test {
protected:
    ScriptedLinkTest() { link_.Start(); }
    void TearDown() override { EXPECT_TRUE(pipe_.ScriptUsedUp()); }

    CScriptedDevPipe pipe_;
    CRecordingSink sink_;
    CDeviceLink link_{pipe_, sink_, kQuickTiming};
};

} // namespace tesselix::test
