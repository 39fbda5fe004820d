/*
 * Trims the glibc heap on request; with other C libraries the call does nothing.
 */
#include "platform/Memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tesselix {

void ReturnFreedMemoryToSystem() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace tesselix
