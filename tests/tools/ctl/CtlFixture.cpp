/*
 * Runs the command-line tool inside the test process on an emulated keyboard kept in a state file,
 * and opens that same file directly to inspect or change its memory. Commands get the file through
 * the --emulate option, whereas a probe passes it in the DEVPIPE_EMULATE variable. That variable
 * belongs to the whole process, so a probe saves it, opens the library, and on destruction ends
 * the session and puts the old value back.
 */
#include "tests/tools/ctl/CtlFixture.h"

#include "core/base/FileIo.h"

#include <chrono>
#include <cstdlib>
#include <sstream>

namespace tesselix::ctl::test {

namespace {

using namespace std::chrono_literals;

const std::filesystem::path kProgramFolder = TESSELIX_PROGRAM_FOLDER;

} // namespace

EmulatorControls LookUpEmulatorControls() {
    return tesselix::test::BindEmulatorControlsInFolder(kProgramFolder);
}

CEmulatorProbe::CEmulatorProbe(const std::filesystem::path& stateFile) {
    // The value is copied before setenv, which may invalidate the pointer from getenv. The flag
    // tells a variable that was unset from one that was set but empty.
    if (const char* previous = std::getenv("DEVPIPE_EMULATE")) {
        hadEmulate_ = true;
        previousEmulate_ = previous;
    }
    ::setenv("DEVPIPE_EMULATE", stateFile.c_str(), 1);
    auto bound = BindDevPipe(kProgramFolder);
    // A failed expectation does not leave the constructor, so binding_ can stay null; the
    // destructor checks for that.
    EXPECT_EQ(bound.failure, DevPipeBindFailure::None) << bound.detail;
    binding_ = std::move(bound.binding);
    controls_ = LookUpEmulatorControls();
    EXPECT_EQ(tesselix::test::MissingControls(controls_), "");
}

CEmulatorProbe::~CEmulatorProbe() {
    if (binding_ != nullptr) {
        binding_->Functions().end();
    }
    if (hadEmulate_) {
        ::setenv("DEVPIPE_EMULATE", previousEmulate_.c_str(), 1);
    } else {
        ::unsetenv("DEVPIPE_EMULATE");
    }
}

Bytes CEmulatorProbe::Memory(int area, int offset, int length) {
    // The buffer starts as zeros, so after a short read the test fails but the returned vector
    // still has the requested length.
    Bytes bytes(static_cast<std::size_t>(length));
    EXPECT_EQ(controls_.readMemory(area, offset, bytes.data(), length), length);
    return bytes;
}

void CEmulatorProbe::SetMemory(int area, int offset, const Bytes& bytes) {
    const int length = static_cast<int>(bytes.size());
    EXPECT_EQ(controls_.writeMemory(area, offset, bytes.data(), length), length);
}

KeyOutput CEmulatorProbe::OutputOf(int profile, int slot) {
    return tesselix::test::KeyOutputOf(controls_, profile, slot);
}

int CEmulatorProbe::SlotOf(KeyCode code) {
    return tesselix::test::DefaultKeyMapSlotOf(controls_, code);
}

// Commands run in this process and would see variables inherited from the shell, so these are
// cleared before each test.
CtlTest::CtlTest() {
    ::unsetenv("DEVPIPE_EMULATE");
    ::unsetenv("DEVPIPE_EMULATE_DETACHED");
    ::unsetenv("DEVPIPE_EMULATE_LATENCY_US");
    ::unsetenv("DEVPIPE_TRACE");
    environment_.programFolder = kProgramFolder;
    environment_.dataHome = dir_ / "data";
    environment_.configHome = dir_ / "config";
    // A fixed language id keeps the results independent of the machine's own setting.
    environment_.systemLanguageId = [] { return std::uint16_t{0x0409}; };
    environment_.timing = {100ms, 1ms};
}

CtlTest::~CtlTest() = default;

RunResult CtlTest::Run(const std::vector<std::string>& arguments, const std::string& input) {
    std::vector<std::string> words{"--emulate=" + StateFile().string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    RunResult result;
    result.exitCode = RunCtl(words, environment_, in, out, err);
    result.out = out.str();
    result.err = err.str();
    return result;
}

// A warning on the error stream fails the test even when the exit code is 0.
RunResult CtlTest::RunOk(const std::vector<std::string>& arguments, const std::string& input) {
    RunResult result = Run(arguments, input);
    std::string line;
    for (const auto& word : arguments) {
        line += word + " ";
    }
    EXPECT_EQ(result.exitCode, 0) << line << "\n" << result.err;
    EXPECT_EQ(result.err, "") << line;
    return result;
}

JsonValue CtlTest::RunJson(std::vector<std::string> arguments) {
    arguments.push_back("--json");
    const RunResult result = RunOk(arguments);
    std::string error;
    const std::optional<JsonValue> value = ParseJson(result.out, &error);
    EXPECT_TRUE(value.has_value()) << error << "\n" << result.out;
    // After a parse failure the test goes on with a default value instead of reading an empty
    // optional.
    return value.value_or(JsonValue{});
}

std::filesystem::path CtlTest::WriteFile(const std::string& name, const std::string& text) const {
    const std::filesystem::path path = dir_ / name;
    EXPECT_TRUE(WriteFileAtomically(path, std::string_view(text)));
    return path;
}

// Keys are full paths. Only regular files are listed, so a newly created empty folder makes no
// difference between two results.
std::map<std::string, std::string> CtlTest::Files() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.Path())) {
        if (entry.is_regular_file()) {
            files[entry.path().string()] = ReadWholeFile(entry.path()).value_or("");
        }
    }
    return files;
}

} // namespace tesselix::ctl::test
