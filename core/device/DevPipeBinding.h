#pragma once

#include "abi/DevPipeExports.h"
#include "core/device/DevPipeApi.h"
#include "core/device/SharedLibrary.h"

#include <filesystem>
#include <memory>
#include <string>

namespace tesselix {

// The device-service library bound by name at run time: all twelve exports, started
// with Init(0). The program uses the library only through this; it is never unloaded
// and End is not called.
class CDevPipeBinding final : public CDevPipeApi {
public:
    using Exports = DevPipeExports;

    CDevPipeBinding(std::unique_ptr<CSharedLibrary> library, const Exports& exports)
        : library_(std::move(library)), exports_(exports) {}

    // All twelve operations, also those the device link does not use (tests end and
    // restart the library through them).
    const Exports& Functions() const { return exports_; }

    int RequestGetDeviceCount(const DevPipeSelector& selector, std::uint32_t requestId) override;
    int RequestWriteOne(const DevPipeSelector& selector, std::span<const std::uint8_t> report,
                        std::uint32_t requestId) override;
    int RequestAsyncRead(const DevPipeSelector& selector, DevPipeCallback callback,
                         std::uint32_t tag, std::uint32_t requestId,
                         DevPipeUnitId& unitId) override;
    int RequestStatusWrite(const DevPipeSelector& selector, DevPipeCallback callback,
                           std::uint32_t tag, std::span<const std::uint8_t> data,
                           std::uint32_t requestId, DevPipeUnitId& unitId) override;
    int DeleteRequestFromUnitId(DevPipeUnitId unitId) override;
    int AcquireKeyboard(int timeoutMs) override;
    int ReleaseKeyboard() override;

private:
    std::unique_ptr<CSharedLibrary> library_;
    Exports exports_;
};

// Why binding failed. Any failure ends the program at start-up with its reason.
enum class DevPipeBindFailure { None, LibraryMissing, ExportMissing, InitFailed };

struct DevPipeBindResult {
    std::unique_ptr<CDevPipeBinding> binding; // null unless failure is None
    DevPipeBindFailure failure = DevPipeBindFailure::None;
    std::string detail; // the loader's reason, the missing export, or why Init failed
};

// Looks up the twelve exports in `library` (and the two optional ones of the keyboard lock)
// and calls Init(0), which must return above 0.
DevPipeBindResult BindDevPipe(std::unique_ptr<CSharedLibrary> library);
// Loads the library file from the program's folder (absolute path, no search), then binds.
DevPipeBindResult BindDevPipe(const std::filesystem::path& programFolder);

// Why the device library cannot be used, in one line for the person who started the
// program; empty when binding succeeded.
std::string DescribeBindFailure(const DevPipeBindResult& result);

} // namespace tesselix
