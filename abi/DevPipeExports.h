#pragma once

// The device library's exports as one table, for the C++ sides that bind it by name at run
// time: the program's binding and the tests' client of the built library.

#include "abi/DevPipe.h"

#include <type_traits>

namespace tesselix {

// Every export's function; null until bound.
struct DevPipeExports {
    DevPipeDebugFn debug = nullptr;
    DevPipeInitFn init = nullptr;
    DevPipeEndFn end = nullptr;
    DevPipeRequestGetDeviceCountFn requestGetDeviceCount = nullptr;
    DevPipeDeleteRequestFromUnitIdFn deleteRequestFromUnitId = nullptr;
    DevPipeDeleteRequestFromHandleFn deleteRequestFromHandle = nullptr;
    DevPipeRequestWriteFn requestWrite = nullptr;
    DevPipeRequestWriteOneFn requestWriteOne = nullptr;
    DevPipeRequestStatusWriteFn requestStatusWrite = nullptr;
    DevPipeRequestStatusGetFn requestStatusGet = nullptr;
    DevPipeRequestAsyncReadFn requestAsyncRead = nullptr;
    DevPipeRequestStatusSetFeatureFn requestStatusSetFeature = nullptr;
    // Optional: a library without them has no keyboard lock across programs.
    DevPipeAcquireKeyboardFn acquireKeyboard = nullptr;
    DevPipeReleaseKeyboardFn releaseKeyboard = nullptr;
};

// What a look-up by name gives: the address of the exported function, or null.
using DevPipeFunctionAddress = void (*)();

// One export: the name it is looked up by and where its function goes.
struct DevPipeExportRow {
    const char* name;
    bool required; // false for the keyboard lock, which a library may lack
    void (*assign)(DevPipeExports& exports, DevPipeFunctionAddress address);
};

namespace devpipe_exports {
template <auto Member> void Assign(DevPipeExports& exports, DevPipeFunctionAddress address) {
    exports.*Member = reinterpret_cast<std::remove_reference_t<decltype(exports.*Member)>>(address);
}
} // namespace devpipe_exports

// The twelve operations, then the two of the keyboard lock.
inline constexpr DevPipeExportRow kDevPipeExportRows[] = {
    {"Debug", true, &devpipe_exports::Assign<&DevPipeExports::debug>},
    {"Init", true, &devpipe_exports::Assign<&DevPipeExports::init>},
    {"End", true, &devpipe_exports::Assign<&DevPipeExports::end>},
    {"RequestGetDeviceCount", true,
     &devpipe_exports::Assign<&DevPipeExports::requestGetDeviceCount>},
    {"DeleteRequestFromUnitId", true,
     &devpipe_exports::Assign<&DevPipeExports::deleteRequestFromUnitId>},
    {"DeleteRequestFromHandle", true,
     &devpipe_exports::Assign<&DevPipeExports::deleteRequestFromHandle>},
    {"RequestWrite", true, &devpipe_exports::Assign<&DevPipeExports::requestWrite>},
    {"RequestWriteOne", true, &devpipe_exports::Assign<&DevPipeExports::requestWriteOne>},
    {"RequestStatusWrite", true, &devpipe_exports::Assign<&DevPipeExports::requestStatusWrite>},
    {"RequestStatusGet", true, &devpipe_exports::Assign<&DevPipeExports::requestStatusGet>},
    {"RequestAsyncRead", true, &devpipe_exports::Assign<&DevPipeExports::requestAsyncRead>},
    {"RequestStatusSetFeature", true,
     &devpipe_exports::Assign<&DevPipeExports::requestStatusSetFeature>},
    {"DevPipeAcquireKeyboard", false, &devpipe_exports::Assign<&DevPipeExports::acquireKeyboard>},
    {"DevPipeReleaseKeyboard", false, &devpipe_exports::Assign<&DevPipeExports::releaseKeyboard>},
};

// Fills `exports` from `lookUp(name)`, a callable that gives an export's address (as a
// function or data pointer) or null. The name of the first required export that is
// missing, or null when all are there; a keyboard lock with one of its two halves missing
// is dropped whole.
template <typename LookUp>
const char* BindDevPipeExports(DevPipeExports& exports, LookUp&& lookUp) {
    for (const DevPipeExportRow& row : kDevPipeExportRows) {
        const auto address = reinterpret_cast<DevPipeFunctionAddress>(lookUp(row.name));
        if (address == nullptr && row.required) {
            return row.name;
        }
        row.assign(exports, address);
    }
    if (exports.acquireKeyboard == nullptr || exports.releaseKeyboard == nullptr) {
        exports.acquireKeyboard = nullptr;
        exports.releaseKeyboard = nullptr;
    }
    return nullptr;
}

} // namespace tesselix
