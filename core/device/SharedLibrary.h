#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace tesselix {

// A shared library loaded at run time. Each operating system has its own implementation
// (SharedLibraryPosix.cpp on Linux and macOS); the rest of the program sees only this.
class CSharedLibrary {
public:
    using FunctionAddress = void (*)();

    virtual ~CSharedLibrary() = default;
    // The exported function of that name, or null when the library has none.
    virtual FunctionAddress Function(const char* name) const = 0;
};

// Loads the library file at `path`, which must be absolute: the library is never looked
// for along a search path. Null when it cannot be loaded, with the reason in `error`.
// The library stays loaded until the process ends, also after the object is gone,
// because its threads may still be running.
std::unique_ptr<CSharedLibrary> LoadSharedLibrary(const std::filesystem::path& path,
                                                  std::string& error);

// The file name of a shared library on this system: "libDevPipe.so" for "DevPipe".
std::string SharedLibraryFileName(std::string_view baseName);

} // namespace tesselix
