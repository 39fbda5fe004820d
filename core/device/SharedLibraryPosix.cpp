/*
 * Wraps dlopen and dlsym: LoadSharedLibrary checks the path, opens the library and returns an
 * object that keeps the handle for later function lookups.
 */
#include "core/device/SharedLibrary.h"

#include <dlfcn.h>

namespace tesselix {
namespace {

class CPosixSharedLibrary final : public CSharedLibrary {
public:
    explicit CPosixSharedLibrary(void* handle) : handle_(handle) {}

    FunctionAddress Function(const char* name) const override {
        return reinterpret_cast<FunctionAddress>(dlsym(handle_, name));
    }

private:
    // Never given to dlclose, which is what keeps the library loaded once this object is gone.
    void* handle_;
};

} // namespace

std::unique_ptr<CSharedLibrary> LoadSharedLibrary(const std::filesystem::path& path,
                                                  std::string& error) {
    if (!path.is_absolute()) {
        error = "not an absolute path: " + path.string();
        return nullptr;
    }
    // RTLD_NOW resolves the undefined symbols here, so a missing one fails the load and not a
    // later call.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // Read once into a variable, because dlerror clears its message when called and a second
        // call would return null.
        const char* reason = dlerror();
        error = reason != nullptr ? reason : "cannot load " + path.string();
        return nullptr;
    }
    return std::make_unique<CPosixSharedLibrary>(handle);
}

std::string SharedLibraryFileName(std::string_view baseName) {
#if defined(__APPLE__)
    return "lib" + std::string(baseName) + ".dylib";
#else
    return "lib" + std::string(baseName) + ".so";
#endif
}

} // namespace tesselix
