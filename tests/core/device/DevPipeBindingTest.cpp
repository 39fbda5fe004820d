/*
 * Checks how BindDevPipe turns a library into a table of functions, by handing it fake libraries
 * that answer name lookups from memory. The binding asks the fake for the exports by name, then
 * calls Init, and the tests read the outcome from the result's failure, detail and binding.
 * Exports are plain function pointers with no object behind them, so the fake Init and Debug take
 * their behaviour from file-wide atomics, which a test that depends on them sets before it binds.
 */
#include "core/device/DevPipeBinding.h"

#include "tests/support/TempDir.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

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

// -1 means that Init has not run since the last reset; binding passes 0, so a call shows.
std::atomic<int> initFlagsSeen{-1};
// What the next FakeInit answers. The value outlives a test, so one that changes it puts 1 back.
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
    // The text is cut to the caller's capacity, so binding must offer at least 19 bytes for the
    // detail to hold all 18 characters and the terminator.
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

    // The missing name is tested first, so Init and Debug can be left out like the rest. Names the
    // fake does not know, the keyboard lock's among them, get the address of NeverCalled and so
    // count as present.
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
        // The surviving reset value proves the order: binding looks up the required names before
        // it calls Init, so a library that lacks just one of them is not started.
        EXPECT_EQ(initFlagsSeen.load(), -1) << "Init called although " << name << " is missing";
    }
}

TEST(DevPipeBinding, InitIsCalledWithZeroAndMustAnswerAboveZero) {
    // std::map runs through its keys in ascending order, -7, 0, then 1, so the start that works
    // comes after the two that fail.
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

// A library whose every export but Init has an address of its own, so that the binding
// shows which name went to which operation; the names in `missing` it lacks.
class CMarkedLibrary final : public CSharedLibrary {
public:
    explicit CMarkedLibrary(std::vector<std::string> missing) : missing_(std::move(missing)) {}

    // Looking a name up creates its mark, and the nodes of a std::map stay where they are as
    // others are added, so an address handed out earlier still compares equal. The marks are data,
    // not code: of what is returned here, only Init can be called.
    FunctionAddress Function(const char* name) const override {
        if (std::ranges::find(missing_, name) != missing_.end()) {
            return nullptr;
        }
        if (std::string_view(name) == "Init") {
            return reinterpret_cast<FunctionAddress>(&FakeInit);
        }
        return reinterpret_cast<FunctionAddress>(&marks_[name]);
    }
    const void* Mark(const char* name) const { return &marks_[name]; }

private:
    std::vector<std::string> missing_;
    // Mutable because a lookup through the const methods may insert a name.
    mutable std::map<std::string, char> marks_;
};

template <typename Function> const void* Address(Function function) {
    return reinterpret_cast<const void*>(function);
}

TEST(DevPipeBinding, EachExportIsBoundToItsOwnOperationAndTheLockOnlyAsAPair) {
    initResult = 1;
    struct Case {
        std::vector<std::string> missing;
        bool lockBound;
    };
    const Case cases[] = {
        {{}, true},
        {{"DevPipeAcquireKeyboard"}, false},
        {{"DevPipeReleaseKeyboard"}, false},
        {{"DevPipeAcquireKeyboard", "DevPipeReleaseKeyboard"}, false},
    };
    for (const Case& c : cases) {
        auto library = std::make_unique<CMarkedLibrary>(c.missing);
        // Taken before the move, which hands over ownership but leaves the object in place. The
        // reference holds only while the result keeps the library alive, so both stay within one
        // round.
        const CMarkedLibrary& marked = *library;
        const auto result = BindDevPipe(std::move(library));
        ASSERT_NE(result.binding, nullptr) << "the keyboard lock is optional";
        const DevPipeExports& bound = result.binding->Functions();
        EXPECT_EQ(Address(bound.debug), marked.Mark("Debug"));
        EXPECT_EQ(Address(bound.end), marked.Mark("End"));
        EXPECT_EQ(Address(bound.requestGetDeviceCount), marked.Mark("RequestGetDeviceCount"));
        EXPECT_EQ(Address(bound.deleteRequestFromUnitId), marked.Mark("DeleteRequestFromUnitId"));
        EXPECT_EQ(Address(bound.deleteRequestFromHandle), marked.Mark("DeleteRequestFromHandle"));
        EXPECT_EQ(Address(bound.requestWrite), marked.Mark("RequestWrite"));
        EXPECT_EQ(Address(bound.requestWriteOne), marked.Mark("RequestWriteOne"));
        EXPECT_EQ(Address(bound.requestStatusWrite), marked.Mark("RequestStatusWrite"));
        EXPECT_EQ(Address(bound.requestStatusGet), marked.Mark("RequestStatusGet"));
        EXPECT_EQ(Address(bound.requestAsyncRead), marked.Mark("RequestAsyncRead"));
        EXPECT_EQ(Address(bound.requestStatusSetFeature), marked.Mark("RequestStatusSetFeature"));
        if (c.lockBound) {
            EXPECT_EQ(Address(bound.acquireKeyboard), marked.Mark("DevPipeAcquireKeyboard"));
            EXPECT_EQ(Address(bound.releaseKeyboard), marked.Mark("DevPipeReleaseKeyboard"));
        } else {
            EXPECT_EQ(bound.acquireKeyboard, nullptr) << "half a lock is no lock";
            EXPECT_EQ(bound.releaseKeyboard, nullptr);
            EXPECT_EQ(result.binding->AcquireKeyboard(0), 1) << "held, as far as it goes";
            EXPECT_EQ(result.binding->ReleaseKeyboard(), 1);
        }
    }
}

TEST(DevPipeBinding, TheLibraryIsLoadedOnlyFromTheProgramFolder) {
    test::TempDir emptyFolder;
    EXPECT_EQ(BindDevPipe(emptyFolder.Path()).failure, DevPipeBindFailure::LibraryMissing);
    // A relative folder would let the loader search; it is refused before loading.
    const auto relative = BindDevPipe(std::filesystem::path("."));
    EXPECT_EQ(relative.failure, DevPipeBindFailure::LibraryMissing);
    EXPECT_NE(relative.detail.find("absolute"), std::string::npos) << relative.detail;
    // A null library gets the same answer as a file that is not there, instead of being asked for
    // names.
    EXPECT_EQ(BindDevPipe(std::unique_ptr<CSharedLibrary>()).failure,
              DevPipeBindFailure::LibraryMissing);
}

} // namespace
} // namespace tesselix
