#pragma once

#include <cstddef>
#include <string>

namespace tesselix {

// A fault of a text file from outside, at the line it was found on (0: the file as a
// whole), in one line for people.
struct LineError {
    std::size_t line = 0;
    std::string message;
};

} // namespace tesselix
