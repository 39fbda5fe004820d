#pragma once

#include "core/keys/KeyCatalogue.h"
#include "core/macros/MacroRecord.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tesselix::test {

// Seeded generators, so that a failing round trip can be replayed.
class RandomConfiguration {
public:
    explicit RandomConfiguration(std::uint32_t seed) : random_(seed) {}

    int Between(int low, int high) { return std::uniform_int_distribution(low, high)(random_); }
    bool Chance(int percent) { return Between(1, 100) <= percent; }
    template <typename T> const T& PickFrom(const std::vector<T>& items) {
        return items[static_cast<std::size_t>(Between(0, static_cast<int>(items.size()) - 1))];
    }

    std::vector<std::uint8_t> Bytes(std::size_t size) {
        std::vector<std::uint8_t> bytes(size);
        for (auto& byte : bytes) {
            byte = static_cast<std::uint8_t>(Between(0, 255));
        }
        return bytes;
    }

    // A name of 0 to maxLength units, none of them 0, surrogate pairs among them.
    std::u16string Name(int maxLength) {
        std::u16string name;
        const int length = Between(0, maxLength);
        while (static_cast<int>(name.size()) < length) {
            if (Chance(10) && static_cast<int>(name.size()) + 2 <= length) {
                name.push_back(static_cast<char16_t>(Between(0xD800, 0xDBFF)));
                name.push_back(static_cast<char16_t>(Between(0xDC00, 0xDFFF)));
            } else {
                name.push_back(static_cast<char16_t>(Between(1, 0xD7FF)));
            }
        }
        return name;
    }

    // A macro as the keyboard can hold it: delays in whole 10 ms units below 40960 ms,
    // keys from `keys`, press or release, cycles 1 to 255, isNew and the field at 504 zero.
    MacroRecord KeyboardMacro(std::uint16_t number, const std::vector<KeyCode>& keys,
                              int maxActions) {
        MacroRecord macro{};
        SetMacroName(macro, Name(static_cast<int>(kMaxMacroNameLength)));
        macro.number = number;
        macro.cycles = static_cast<std::uint8_t>(Between(1, 255));
        macro.actionCount = static_cast<std::uint16_t>(Between(0, maxActions));
        for (std::size_t i = 0; i < macro.actionCount; ++i) {
            macro.actions[i] = {static_cast<std::uint32_t>(Between(0, 4095) * 10), PickFrom(keys),
                                static_cast<std::uint16_t>(Between(0, 1))};
        }
        return macro;
    }

private:
    std::mt19937 random_;
};

} // namespace tesselix::test
