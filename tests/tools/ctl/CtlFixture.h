#pragma once

#include "core/device/DevPipeBinding.h"
#include "core/keys/KeyCatalogue.h"
#include "core/keys/KeyMapCodec.h"
#include "tests/support/EmulatorControls.h"
#include "tests/support/KeyOutput.h"
#include "tests/support/TempDir.h"
#include "tests/tools/ctl/JsonValue.h"
#include "tools/ctl/Ctl.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tesselix::ctl::test {

using Bytes = std::vector<std::uint8_t>;
using tesselix::test::EmulatorControls;

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

using tesselix::test::KeyOutput;

// The emulated keyboard behind the real device library, opened over a state file while no
// command runs: its memory, and what it sends when a key is pressed.
class CEmulatorProbe {
public:
    explicit CEmulatorProbe(const std::filesystem::path& stateFile);
    ~CEmulatorProbe();
    CEmulatorProbe(const CEmulatorProbe&) = delete;
    CEmulatorProbe& operator=(const CEmulatorProbe&) = delete;

    Bytes Memory(int area, int offset, int length);
    void SetMemory(int area, int offset, const Bytes& bytes);
    KeyOutput OutputOf(int profile, int slot);
    // The slot that the keyboard's default key map gives a key.
    int SlotOf(KeyCode code);

private:
    std::unique_ptr<CDevPipeBinding> binding_;
    EmulatorControls controls_;
    std::string previousEmulate_;
    bool hadEmulate_ = false;
};

// The emulator controls of the library file the tool binds.
EmulatorControls LookUpEmulatorControls();

// Runs tesselixctl in-process against an emulated keyboard whose state file, per-user and
// configuration folders live in a fresh temporary folder.
class CtlTest : public ::testing::Test {
protected:
    CtlTest();
    ~CtlTest() override;

    // The command line after "--emulate=<state file>".
    RunResult Run(const std::vector<std::string>& arguments, const std::string& input = {});
    // Run, expecting success; the parsed JSON of "--json" runs.
    RunResult RunOk(const std::vector<std::string>& arguments, const std::string& input = {});
    JsonValue RunJson(std::vector<std::string> arguments);

    std::filesystem::path StateFile() const { return dir_ / "keyboard.state"; }
    std::filesystem::path UserFolder() const { return dir_ / "data" / "QD-731"; }
    std::filesystem::path WriteFile(const std::string& name, const std::string& text) const;
    // Every file below the temporary folder with its bytes: what "nothing written" compares.
    std::map<std::string, std::string> Files() const;

    tesselix::test::TempDir dir_;
    CtlEnvironment environment_;
};

} // namespace tesselix::ctl::test
