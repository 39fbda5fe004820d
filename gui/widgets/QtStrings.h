#pragma once

#include <QString>
#include <filesystem>
#include <string>

namespace tesselix {

// The core's UTF-8 texts as Qt strings.
inline QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// A file name from a Qt dialog as a path, without a round trip through the local 8-bit
// encoding.
inline std::filesystem::path PathOf(const QString& file) {
    return std::filesystem::path(file.toStdU16String());
}

} // namespace tesselix
