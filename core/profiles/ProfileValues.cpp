/*
 * Looks for values in a decoded profile that the keyboard could not carry out as written, and
 * words them for a person. FindProfileValueProblems runs KeyProblem over the key records and then
 * MacroProblems over the macro list; both yield bare messages, stored with the place they belong
 * to. DescribeProfileValueProblem later joins place and message, so it needs the same macro list.
 * RestoreFailureMessage takes such finished lines and puts the first few under the general failure
 * text. The image and the macros are only read, and no state is kept between calls.
 */
#include "core/profiles/ProfileValues.h"

#include "core/keys/KeyMapCodec.h"
#include "core/keys/KeyRecord.h"
#include "core/keys/MacroAreaCodec.h"
#include "core/macros/MacroText.h"
#include "core/text/Text.h"

#include <algorithm>
#include <set>

namespace tesselix {

namespace {

constexpr std::size_t kOnboardAreas = 3;
constexpr std::uint16_t kHighestKind = kKeyKindFunction;

// Returns what is wrong with one key's assignment, or an empty string when nothing is. The text
// leaves out the place, because only the caller knows the area and key index.
std::string KeyProblem(const KeyRecord& record, std::span<const MacroRecord> macros) {
    const std::uint32_t value = record.value;
    switch (record.kind) {
    case kKeyKindKey:
        if (!IsKeyMapTarget(value)) {
            return "key code " + std::to_string(value) + ", which the keyboard cannot send";
        }
        return {};
    case kKeyKindMacro:
        if (std::ranges::none_of(
                macros, [value](const MacroRecord& macro) { return macro.number == value; })) {
            return "macro " + std::to_string(value) + ", which the file does not hold";
        }
        return {};
    case kKeyKindMultimedia:
        if (value >= static_cast<std::uint32_t>(kMultimediaChoiceCount)) {
            return "multimedia function " + std::to_string(value) + " (valid: 0 to " +
                   std::to_string(kMultimediaChoiceCount - 1) + ")";
        }
        return {};
    case kKeyKindFunction:
        // The stored index counts from 0 but is shown counting from 1: value 200 reads "built-in
        // function 201 (valid: 1 to 11)". The sum is made in 64 bits because the largest 32-bit
        // value plus one would otherwise be shown as 0.
        if (value >= static_cast<std::uint32_t>(kFunctionChoiceCount)) {
            return "built-in function " + std::to_string(std::uint64_t{value} + 1) +
                   " (valid: 1 to " + std::to_string(kFunctionChoiceCount) + ")";
        }
        return {};
    default:
        // Kinds that have no case above but are not beyond the highest one pass without a look at
        // their value.
        if (record.kind > kHighestKind) {
            return "assignment kind " + std::to_string(record.kind) + " (valid: 0 to " +
                   std::to_string(kHighestKind) + ")";
        }
        return {};
    }
}

void MacroProblems(std::span<const MacroRecord> macros, std::vector<ProfileValueProblem>& out) {
    std::set<int> numbers;
    for (std::size_t position = 0; position < macros.size(); ++position) {
        const MacroRecord& macro = macros[position];
        const auto problem = [&](std::string message) {
            out.push_back({-1, -1, static_cast<int>(position), std::move(message)});
        };
        // A number enters the set only when it is in range, so two macros numbered 0 are both
        // reported as out of range and neither as a repeat. The first macro with a valid number is
        // accepted; each later one with that number is reported.
        if (macro.number < 1 || macro.number > kMaxMacros) {
            problem("number " + std::to_string(macro.number) + " (valid: 1 to " +
                    std::to_string(kMaxMacros) + ")");
        } else if (!numbers.insert(macro.number).second) {
            problem("number " + std::to_string(macro.number) + ", which an earlier macro has");
        }
        if (macro.actionCount > kMaxMacroActions) {
            problem(std::to_string(macro.actionCount) + " actions (at most " +
                    std::to_string(kMaxMacroActions) + ")");
        }
        // Too high an action count does not end the check: the actions that ValidActions yields
        // are still examined, so one macro can add several problems.
        const std::span<const MacroAction> actions = ValidActions(macro);
        for (std::size_t a = 0; a < actions.size(); ++a) {
            const MacroAction& action = actions[a];
            const std::string which = "action " + std::to_string(a + 1) + ": ";
            // A wrong kind hides a wrong key code of the same action, while the delay is checked
            // on its own; one action therefore adds at most two problems.
            if (action.kind != kMacroKeyPressed && action.kind != kMacroKeyReleased) {
                problem(which + "kind " + std::to_string(action.kind) +
                        " (valid: 0 press, 1 release)");
            } else if (!IsPlayableInMacro(action.keyCode)) {
                problem(which + "key code " + std::to_string(action.keyCode) +
                        ", which the keyboard cannot play");
            }
            // The keyboard would play a longer pause as its longest one.
            if (action.delay > kMaxMacroDelayMs) {
                problem(which + "delay " + std::to_string(action.delay) + " ms (valid: 0 to " +
                        std::to_string(kMaxMacroDelayMs) + ")");
            }
        }
    }
}

} // namespace

bool IsKeyMapTarget(std::uint32_t code) {
    // Codes that do not fit in 16 bits are refused before the cast, so that they cannot be taken
    // for another key.
    if (code == kNoKey || code > 0xFFFF) {
        return false;
    }
    const auto key = static_cast<KeyCode>(code);
    if (!IsCatalogueKey(key) && !MouseChoiceOfKey(key)) {
        return false;
    }
    // A key whose entry would be "keyboard usage 0" does nothing on the keyboard.
    const KeyMapEntry entry = KeyEntryOf(key);
    // The zero test applies to keyboard entries alone; an entry of another type may hold 0 in that
    // byte.
    return !(entry[0] == kEntryKeyboard && entry[2] == 0);
}

std::vector<ProfileValueProblem> FindProfileValueProblems(const ProfileImage& image,
                                                          std::span<const MacroRecord> macros) {
    std::vector<ProfileValueProblem> problems;
    for (std::size_t area = 0; area < kOnboardAreas; ++area) {
        for (std::size_t index = 0; index < kKeyRecordsPerArea; ++index) {
            std::string message = KeyProblem(image.areas[area][index], macros);
            if (!message.empty()) {
                problems.push_back(
                    {static_cast<int>(area), static_cast<int>(index), -1, std::move(message)});
            }
        }
    }
    MacroProblems(macros, problems);
    return problems;
}

std::string DescribeProfileValueProblem(const ProfileValueProblem& problem,
                                        std::span<const MacroRecord> macros) {
    // A key's problem carries position -1 and skips this branch; the second comparison keeps the
    // index inside the list.
    if (problem.macroPosition >= 0 &&
        static_cast<std::size_t>(problem.macroPosition) < macros.size()) {
        const MacroRecord& macro = macros[static_cast<std::size_t>(problem.macroPosition)];
        return "macro " + std::to_string(macro.number) + " " + QuoteMacroName(MacroName(macro)) +
               ": " + problem.message;
    }
    return "profile " + std::to_string(problem.area + 1) + ", key " +
           KeyIndexName(problem.keyIndex) + ": " + problem.message;
}

std::string RestoreFailureMessage(std::span<const std::string> valueProblems) {
    constexpr std::size_t kShown = 3;
    std::string message = Text("MAIN_PROMPT_INPORT");
    if (!valueProblems.empty()) {
        message += "\n";
    }
    for (std::size_t p = 0; p < std::min(valueProblems.size(), kShown); ++p) {
        message += "\n" + valueProblems[p];
    }
    // With five problems, three are written out and the last line reads "... +2".
    if (valueProblems.size() > kShown) {
        message += "\n... +" + std::to_string(valueProblems.size() - kShown);
    }
    return message;
}

} // namespace tesselix
