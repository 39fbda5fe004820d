#include "core/text/IniFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Parses any bytes as an INI file and reads every section and key back through the
// cutting reader, so that an over-read of the parser or the UTF-8 cut shows.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto ini = tesselix::CIniFile::Parse(text);
    for (const auto& section : ini.Sections()) {
        for (const auto& key : ini.Keys(section)) {
            (void)ini.GetString(section, key, "", 260);
            (void)ini.GetString(section, key, "", 3);
            (void)ini.GetInt(section, key, -1);
        }
    }
    return 0;
}
