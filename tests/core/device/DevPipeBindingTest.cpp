/*
 * Checks how a DevPipe library becomes a usable binding and how a failed bind is reported. A fake
 * library hands BindDevPipe function addresses, and its Init records the flags it receives and
 * answers with whatever initResult holds. Both values are globals because a plain function pointer
 * carries no object, so a test sets them before it binds. The last test goes through the folder
 * overload instead and passes a null library as well.
 */
#include "core/device/DevPipeBinding.h"

#include "tests/support/TempDir.h"

#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>

namespace tesselix {
namespace {

const char* const kTwelveExports[] = {
    "Debug",
    "Init",
    "End",
    "RequestGetDeviceCount",
    "DeleteRequestFromUnitId",
    "DeleteRequestFromHandle",
    "RequestWrite",
    "RequestWriteOne",
    "RequestStatusWrite",
    "RequestStatusGet",
    "RequestAsyncRead",
    "RequestStatusSetFeature",
};

// -1 stands for "Init was not called", which works because the binding passes 0. The tests that
// read it write -1 back before each bind.
std::atomic<int> initFlagsSeen{-1};
std::atomic<int> initResult{1};

int FakeInit(int flags) {
    initFlagsSeen = flags;
    return initResult.load();
}

// A library that refuses to start says why through Debug; nothing else is called.
int FakeDebug(int query, char* text, int capacity) {
    if (query != DEVPIPE_DEBUG_START_PROBLEM_TEXT || initResult.load() > 0) {
        ADD_FAILURE() << "Debug asked for anything but a start problem";
        return 0;
    }
    std::snprintf(text, static_cast<std::size_t>(capacity), "%s", "state file refused");
    return 1;
}

void NeverCalled() {
    ADD_FAILURE() << "only Init, and Debug when it fails, are called while binding";
}

// A library with every export except `missing_`; Init answers `initResult`.
class CFakeLibrary final : public CSharedLibrary {
public:
    explicit CFakeLibrary(std::string missing = {}) : missing_(std::move(missing)) {}

    FunctionAddress Function(const char* name) const override {
        if (name == missing_) {
            return nullptr;
        }
        if (std::string_view(name) == "Init") {
            return reinterpret_cast<FunctionAddress>(&FakeInit);
        }
        if (std::string_view(name) == "Debug") {
            return reinterpret_cast<FunctionAddress>(&FakeDebug);
        }
        // The address only makes the lookup succeed. With nothing missing, ten of the twelve
        // exports end here, and calling one while binding fails the test.
        return &NeverCalled;
    }

private:
    std::string missing_;
};

TEST(DevPipeBinding, EveryOneOfTheTwelveExportsIsRequired) {
    for (const char* name : kTwelveExports) {
        initFlagsSeen = -1;
        const auto result = BindDevPipe(std::make_unique<CFakeLibrary>(name));
        EXPECT_EQ(result.failure, DevPipeBindFailure::ExportMissing) << name;
        EXPECT_EQ(result.detail, name);
        EXPECT_EQ(result.binding, nullptr);
        EXPECT_EQ(initFlagsSeen.load(), -1) << "Init called although " << name << " is missing";
    }
}

TEST(DevPipeBinding, InitIsCalledWithZeroAndMustAnswerAboveZero) {
    // std::map walks its keys in ascending order, so the rounds run -7, 0, 1. Zero counts as a
    // failed start just as a negative answer does.
    for (const auto& [answer, failure] :
         std::map<int, DevPipeBindFailure>{{1, DevPipeBindFailure::None},
                                           {0, DevPipeBindFailure::InitFailed},
                                           {-7, DevPipeBindFailure::InitFailed}}) {
        initResult = answer;
        initFlagsSeen = -1;
        const auto result = BindDevPipe(std::make_unique<CFakeLibrary>());
        EXPECT_EQ(result.failure, failure) << answer;
        EXPECT_EQ(result.binding != nullptr, failure == DevPipeBindFailure::None);
        EXPECT_EQ(initFlagsSeen.load(), 0);
        if (failure == DevPipeBindFailure::InitFailed) {
            EXPECT_EQ(result.detail, "state file refused") << "the library's own reason";
        }
    }
    initResult = 1;
}

TEST(DevPipeBinding, TheLibraryIsLoadedOnlyFromTheProgramFolder) {
    test::TempDir emptyFolder;
    EXPECT_EQ(BindDevPipe(emptyFolder.Path()).failure, DevPipeBindFailure::LibraryMissing);
    // A relative folder would let the loader search; it is refused before loading.
    const auto relative = BindDevPipe(std::filesystem::path("."));
    EXPECT_EQ(relative.failure, DevPipeBindFailure::LibraryMissing);
    // LibraryMissing alone would look the same as for the empty folder above. The word in the
    // detail shows that the path was refused for being relative.
    EXPECT_NE(relative.detail.find("absolute"), std::string::npos) << relative.detail;
    // The spelled-out pointer type picks the overload that takes a loaded library, here one that
    // is null.
    EXPECT_EQ(BindDevPipe(std::unique_ptr<CSharedLibrary>()).failure,
              DevPipeBindFailure::LibraryMissing);
}

} // namespace
} // namespace tesselix
