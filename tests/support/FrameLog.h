#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tesselix::test {

// The command byte of every control frame the program sent, in order, from the device
// library's trace (DEVPIPE_TRACE).
inline std::vector<int> ControlCommandsSent(const std::filesystem::path& trace) {
    std::vector<int> commands;
    std::ifstream file(trace);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream words(line);
        std::string seconds, channel, direction;
        words >> seconds >> channel >> direction;
        if (channel != "control" || direction != "out") {
            continue;
        }
        std::string byte;
        for (int at = 0; at <= 3 && words >> byte; ++at) {
            if (at == 3) {
                commands.push_back(std::stoi(byte, nullptr, 16));
            }
        }
    }
    return commands;
}

// Where another conversation broke into an access bracket (BeginAccess 1 … EndAccess 2):
// a write of key assignments (macro area 10, key maps 8) that is not alone in its bracket,
// or a read that is never bracketed (settings 3, key maps 7, macro area 9, default key map
// 15) inside one. Empty when every bracket ran whole.
inline std::string BrokenBracket(const std::vector<int>& commands) {
    bool open = false;
    bool assignments = false;
    std::vector<int> bracket;
    auto describe = [&](const char* what) {
        std::string text = what;
        text += ":";
        for (int command : bracket) {
            text += " " + std::to_string(command);
        }
        return text;
    };
    for (const int command : commands) {
        if (command == 1 && !open) {
            open = true;
            assignments = false;
            bracket = {1};
            continue;
        }
        if (!open) {
            continue;
        }
        bracket.push_back(command);
        if (command == 2) {
            open = false;
            continue;
        }
        const bool assignmentWrite = command == 10 || command == 8;
        if (bracket.size() == 2) {
            assignments = assignmentWrite;
        }
        if (assignments != assignmentWrite) {
            return describe("a write of key assignments shared its bracket");
        }
        if (command == 3 || command == 7 || command == 9 || command == 15) {
            return describe("an unbracketed read inside a bracket");
        }
    }
    return {};
}

} // namespace tesselix::test
