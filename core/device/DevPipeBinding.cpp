/*
 * Loads the device library, resolves its functions, starts it and forwards the device link's calls
 * to the resolved pointers. BindDevPipe works in a fixed order (load, look up, Init) and stops at
 * the first step that fails, so it hands out a binding only once Init has succeeded. The
 * forwarding methods turn references into pointers and spans into a pointer with an int size, and
 * pass the library's result back unchanged.
 */
#include "core/device/DevPipeBinding.h"

namespace tesselix {
namespace {

DevPipeBindResult Failed(DevPipeBindFailure failure, std::string detail) {
    return {nullptr, failure, std::move(detail)};
}

} // namespace

int CDevPipeBinding::RequestGetDeviceCount(const DevPipeSelector& selector,
                                           std::uint32_t requestId) {
    // The null callback and tag 0 must be the values the caller computed requestId from, since the
    // library checks the id against the request.
    return exports_.requestGetDeviceCount(&selector, nullptr, 0, requestId, nullptr);
}

int CDevPipeBinding::RequestWriteOne(const DevPipeSelector& selector,
                                     std::span<const std::uint8_t> report,
                                     std::uint32_t requestId) {
    return exports_.requestWriteOne(&selector, nullptr, 0, report.data(),
                                    static_cast<int>(report.size()), requestId, nullptr);
}

int CDevPipeBinding::RequestAsyncRead(const DevPipeSelector& selector, DevPipeCallback callback,
                                      std::uint32_t tag, std::uint32_t requestId,
                                      DevPipeUnitId& unitId) {
    return exports_.requestAsyncRead(&selector, callback, tag, requestId, &unitId);
}

int CDevPipeBinding::RequestStatusWrite(const DevPipeSelector& selector, DevPipeCallback callback,
                                        std::uint32_t tag, std::span<const std::uint8_t> data,
                                        std::uint32_t requestId, DevPipeUnitId& unitId) {
    return exports_.requestStatusWrite(&selector, callback, tag, data.data(),
                                       static_cast<int>(data.size()), requestId, &unitId);
}

int CDevPipeBinding::DeleteRequestFromUnitId(DevPipeUnitId unitId) {
    return exports_.deleteRequestFromUnitId(unitId);
}

// The lock exports may be absent. Returning 1 then lets the caller carry on as if it held the
// keyboard, and the paired ReleaseKeyboard succeeds without doing anything.
int CDevPipeBinding::AcquireKeyboard(int timeoutMs) {
    return exports_.acquireKeyboard != nullptr ? exports_.acquireKeyboard(timeoutMs) : 1;
}

int CDevPipeBinding::ReleaseKeyboard() {
    return exports_.releaseKeyboard != nullptr ? exports_.releaseKeyboard() : 1;
}

DevPipeBindResult BindDevPipe(std::unique_ptr<CSharedLibrary> library) {
    if (library == nullptr) {
        return Failed(DevPipeBindFailure::LibraryMissing, "no library");
    }
    DevPipeExports exports;
    // Yields the name of a missing export, or null once the required ones are found. Init has to
    // wait for that, as its own pointer is filled in here.
    if (const char* missing = BindDevPipeExports(
            exports, [&](const char* name) { return library->Function(name); })) {
        return Failed(DevPipeBindFailure::ExportMissing, missing);
    }
    const int initResult = exports.init(0);
    if (initResult <= 0) {
        // Starts empty so that, when the library gives no text, the detail falls back to the
        // number, as in "Init returned 0".
        char problem[1024] = "";
        exports.debug(DEVPIPE_DEBUG_START_PROBLEM_TEXT, problem, sizeof problem);
        return Failed(DevPipeBindFailure::InitFailed,
                      problem[0] != '\0' ? std::string(problem)
                                         : "Init returned " + std::to_string(initResult));
    }
    // The pointers in `exports` are usable only while the library stays loaded, so the binding
    // owns the library alongside its copy of them.
    return {std::make_unique<CDevPipeBinding>(std::move(library), exports),
            DevPipeBindFailure::None,
            {}};
}

DevPipeBindResult BindDevPipe(const std::filesystem::path& programFolder) {
    std::string error;
    auto library = LoadSharedLibrary(programFolder / SharedLibraryFileName("DevPipe"), error);
    if (library == nullptr) {
        return Failed(DevPipeBindFailure::LibraryMissing, error);
    }
    return BindDevPipe(std::move(library));
}

std::string DescribeBindFailure(const DevPipeBindResult& result) {
    switch (result.failure) {
    // Leaves the switch for the empty string at the end.
    case DevPipeBindFailure::None:
        break;
    case DevPipeBindFailure::LibraryMissing:
        return "cannot load the device library: " + result.detail;
    case DevPipeBindFailure::ExportMissing:
        return "the device library has no " + result.detail + "; reinstall Tesselix";
    case DevPipeBindFailure::InitFailed:
        return "the device library did not start: " + result.detail;
    }
    return {};
}

} // namespace tesselix
