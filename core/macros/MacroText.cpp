/*
 * Turns a textual list of macros into records and writes records back in the same form. Parsing
 * walks the text line by line with one parser object: a "macro" line opens a record, the lines
 * after it fill that record, and "end" closes it. A broken rule throws an error that the outer
 * loop catches and returns with the line number, so the caller gets either the macros or one
 * message. Writing uses the same key lookup as parsing to decide whether a label can stand for its
 * code or the numeric form is needed.
 */
#include "core/macros/MacroText.h"

#include "core/base/Decimal.h"
#include "core/base/Unicode.h"
#include "core/keys/KeyNames.h"
#include "core/keys/MacroAreaCodec.h"
#include "core/text/Text.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace tesselix {

namespace {

constexpr std::string_view kCodePrefix = "code:";
constexpr std::string_view kMousePrefix = "mouse:";
// The count is stored in 8 bits, so this is also the largest value that survives the cast in
// Cycles.
constexpr int kHighestCycles = 255;

// Carriage return counts as blank, so lines ending in "\r\n" read like those ending in "\n". The
// result is a view into the argument's text and must not outlive it.
std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Folds ASCII letters only; the bytes of multi-byte UTF-8 characters pass through unchanged,
// whatever the locale.
std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return lower;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The line's faults end parsing; the message goes out as "line N: message".
struct LineError {
    std::string message;
};

// Never returns, so the code after a failed check may use the checked value, such as dereferencing
// an optional, without an else branch.
[[noreturn]] void Throw(std::string message) {
    throw LineError{std::move(message)};
}

// A quoted name with its escapes, the whole rest of `text`; the UTF-16 units.
std::u16string ParseQuotedName(std::string_view text) {
    if (text.size() < 2 || text.front() != '"') {
        Throw("the macro's name must be in double quotes");
    }
    std::u16string name;
    std::string run; // UTF-8 between escapes
    // Each run is converted and validated on its own, so a multi-byte character split by an escape
    // is refused. The run has to be flushed before an escape's unit is appended, or the characters
    // would change order.
    const auto flush = [&] {
        bool valid = true;
        name += Utf8ToUtf16(run, &valid);
        if (!valid) {
            Throw("the macro's name is not valid UTF-8");
        }
        run.clear();
    };
    std::size_t at = 1;
    for (; at < text.size() && text[at] != '"'; ++at) {
        if (text[at] != '\\') {
            run += text[at];
            continue;
        }
        flush();
        // A backslash at the very end reads as '\0' here and ends in the unknown escape error
        // instead of a read past the text.
        const char escaped = at + 1 < text.size() ? text[at + 1] : '\0';
        if (escaped == '"' || escaped == '\\') {
            name += static_cast<char16_t>(escaped);
            ++at;
            continue;
        }
        if (escaped != 'u' || at + 5 >= text.size()) {
            Throw("unknown escape in the macro's name (use \\\", \\\\ or \\uXXXX)");
        }
        unsigned unit = 0;
        for (std::size_t i = at + 2; i < at + 6; ++i) {
            const int digit = HexValue(text[i]);
            if (digit < 0) {
                Throw("\\u needs four hexadecimal digits");
            }
            unit = unit * 16 + static_cast<unsigned>(digit);
        }
        if (unit == 0) {
            Throw("the macro's name cannot hold \\u0000");
        }
        name += static_cast<char16_t>(unit);
        // Moves from the backslash to the last digit; the loop's own step then passes it.
        at += 5;
    }
    if (at >= text.size()) {
        Throw("the macro's name has no closing quote");
    }
    flush();
    if (!Trim(text.substr(at + 1)).empty()) {
        Throw("unexpected text after the macro's name");
    }
    if (name.find(u'\0') != std::u16string::npos) {
        Throw("the macro's name cannot hold a NUL character");
    }
    if (name.size() > kMaxMacroNameLength) {
        Throw("the macro's name is longer than " + std::to_string(kMaxMacroNameLength) +
              " characters");
    }
    return name;
}

std::uint32_t ParseWait(std::string_view text) {
    std::string_view digits = text;
    // Both "30ms" and "30 ms" give 30, in either letter case.
    if (digits.size() > 2 && Lower(digits.substr(digits.size() - 2)) == "ms") {
        digits = Trim(digits.substr(0, digits.size() - 2));
    }
    const std::optional<int> value = ParseDecimal(digits);
    // The cast turns a negative number into a huge unsigned one, so one comparison bounds both
    // ends.
    if (!value || static_cast<std::uint32_t>(*value) > kMaxMacroDelayMs ||
        *value % static_cast<int>(kMacroDelayStepMs) != 0) {
        Throw("wait takes milliseconds from 0 to " + std::to_string(kMaxMacroDelayMs) +
              " in steps of 10, not '" + std::string(text) + "'");
    }
    return static_cast<std::uint32_t>(*value);
}

// Holds the state of one pass over one text; nothing resets it, so each text needs a new object.
// While open_ is true, macros_.back() is the macro being filled, and Cycles, Action and Wait rely
// on that.
class CMacroTextParser {
public:
    MacroTextResult Parse(std::string_view text) {
        MacroTextResult result;
        try {
            std::size_t start = 0;
            while (start <= text.size()) {
                // Without a further newline the line runs to the end of the text, and start then
                // passes the size and ends the loop. A text ending in a newline yields one more,
                // empty line, which Line skips.
                const auto end = std::min(text.find('\n', start), text.size());
                ++line_;
                Line(Trim(text.substr(start, end - start)));
                start = end + 1;
            }
            if (open_) {
                // Points the message at the line that opened the macro rather than at the end of
                // the text.
                line_ = macros_.back().line;
                Throw("the macro has no 'end'");
            }
            // The macros are handed over only here, so a result with an error holds none.
            result.macros = std::move(macros_);
        } catch (const LineError& error) {
            result.error = "line " + std::to_string(line_) + ": " + error.message;
        }
        return result;
    }

private:
    void Line(std::string_view line) {
        if (line.empty() || line.front() == '#') {
            return;
        }
        const auto space = line.find_first_of(" \t");
        const std::string keyword = Lower(line.substr(0, space));
        const std::string_view rest =
            space == std::string_view::npos ? std::string_view() : Trim(line.substr(space));
        // Handled before the open_ test because it is the one keyword allowed outside a macro;
        // Begin has its own message for one inside.
        if (keyword == "macro") {
            Begin(rest);
            return;
        }
        if (!open_) {
            Throw("expected 'macro', not '" + std::string(line) + "'");
        }
        // An "end" with text after it falls through to the unknown line error.
        if (keyword == "end" && rest.empty()) {
            open_ = false;
        } else if (keyword == "cycles") {
            Cycles(rest);
        } else if (keyword == "press" || keyword == "release") {
            Action(keyword == "press" ? kMacroKeyPressed : kMacroKeyReleased, rest);
        } else if (keyword == "wait") {
            Wait(rest);
        } else {
            Throw("unknown line '" + std::string(line) + "' (press, release, wait, cycles or end)");
        }
    }

    void Begin(std::string_view rest) {
        if (open_) {
            Throw("'macro' before the 'end' of the previous macro");
        }
        if (macros_.size() >= kMaxMacros) {
            Throw("more than " + std::to_string(kMaxMacros) + " macros");
        }
        ParsedMacro macro;
        macro.line = line_;
        macro.record.cycles = 1;
        std::string_view name = rest;
        // Whatever does not start with a quote must be a number: 7 "Copy" gives number 7 and
        // leaves "Copy" as the name. If no name follows, the empty view fails in ParseQuotedName.
        if (!rest.empty() && rest.front() != '"') {
            const auto space = rest.find_first_of(" \t");
            const std::optional<int> number = ParseDecimal(rest.substr(0, space));
            if (!number || *number < 1 || *number > static_cast<int>(kMaxMacros)) {
                Throw("a macro's number must be from 1 to " + std::to_string(kMaxMacros));
            }
            // Only written numbers are recorded, so several macros may go without one and keep 0.
            if (!numbers_.insert(*number).second) {
                Throw("macro " + std::to_string(*number) + " is given twice");
            }
            macro.record.number = static_cast<std::uint16_t>(*number);
            name = space == std::string_view::npos ? std::string_view() : Trim(rest.substr(space));
        }
        SetMacroName(macro.record, ParseQuotedName(name));
        macros_.push_back(std::move(macro));
        open_ = true;
        cyclesGiven_ = false;
    }

    void Cycles(std::string_view rest) {
        if (cyclesGiven_) {
            Throw("cycles is given twice");
        }
        const std::optional<int> cycles = ParseDecimal(rest);
        if (!cycles || *cycles > kHighestCycles) {
            Throw("cycles must be a number from 0 to 255");
        }
        macros_.back().record.cycles = static_cast<std::uint8_t>(*cycles);
        cyclesGiven_ = true;
    }

    void Action(std::uint16_t kind, std::string_view keyName) {
        MacroRecord& record = macros_.back().record;
        if (record.actionCount >= kMaxMacroActions) {
            Throw("more than " + std::to_string(kMaxMacroActions) + " actions in one macro");
        }
        const std::optional<KeyCode> code = FindMacroKey(keyName);
        if (!code) {
            Throw("unknown key '" + std::string(keyName) + "'");
        }
        // The keyboard would hold any other code as an action that does nothing.
        if (!IsPlayableInMacro(*code)) {
            Throw("the keyboard cannot play '" + std::string(keyName) + "' in a macro");
        }
        // The delay starts at 0 and grows with the wait lines that follow. The count test above
        // keeps the index inside the array.
        record.actions[record.actionCount++] = {0, *code, kind};
    }

    void Wait(std::string_view rest) {
        MacroRecord& record = macros_.back().record;
        if (record.actionCount == 0) {
            Throw("wait before the macro's first action");
        }
        std::uint32_t& delay = record.actions[record.actionCount - 1u].delay;
        // Neither summand exceeds 40950, so the sum cannot wrap. Waits of 40000 and 950 reach
        // exactly 40950; a further 10 is refused.
        const std::uint32_t total = delay + ParseWait(rest);
        if (total > kMaxMacroDelayMs) {
            Throw("the waits after one action add up to more than " +
                  std::to_string(kMaxMacroDelayMs) + " ms");
        }
        delay = total;
    }

    std::vector<ParsedMacro> macros_;
    std::set<int> numbers_;
    std::size_t line_ = 0;
    bool open_ = false;
    bool cyclesGiven_ = false;
};

} // namespace

std::optional<KeyCode> FindMacroKey(std::string_view name) {
    // The prefix matches in any case: "CODE:41" gives 41, while "code:70000" gives nothing because
    // it exceeds 0xFFFF. A bare "code:" is looked up in the catalogue like an ordinary name.
    if (name.size() > kCodePrefix.size() &&
        Lower(name.substr(0, kCodePrefix.size())) == kCodePrefix) {
        const std::optional<int> code = ParseDecimal(name.substr(kCodePrefix.size()));
        return code && *code >= 0 && *code <= 0xFFFF
                   ? std::optional<KeyCode>(static_cast<KeyCode>(*code))
                   : std::nullopt;
    }
    if (name.size() > kMousePrefix.size() &&
        Lower(name.substr(0, kMousePrefix.size())) == kMousePrefix) {
        const std::optional<int> choice = FindMouseChoice(name.substr(kMousePrefix.size()));
        return choice ? std::optional<KeyCode>(MouseChoiceKeyCode(*choice)) : std::nullopt;
    }
    return FindCatalogueKey(name);
}

std::string MacroKeyName(KeyCode code) {
    const std::string_view label = KeyLabel(code);
    // Looks the label up again, because a label that leads to a different code would change the
    // key when the text is read back.
    if (!label.empty() && FindMacroKey(label) == code) {
        return std::string(label);
    }
    return std::string(kCodePrefix) + std::to_string(code);
}

std::string QuoteMacroName(std::u16string_view name) {
    std::string quoted = "\"";
    for (std::size_t at = 0; at < name.size(); ++at) {
        const char16_t unit = name[at];
        // A pair is one character and must be converted as a whole; the extra step skips its
        // second half.
        if (IsSurrogatePairAt(name, at)) {
            quoted += Utf16ToUtf8(name.substr(at, 2));
            ++at;
        } else if (unit == u'"' || unit == u'\\') {
            quoted += '\\';
            // The backslash written before it makes the parser take this unit literally instead of
            // as the closing quote or a new escape.
            quoted += static_cast<char>(unit);
        } else if (unit < 0x20 || unit == 0x7F || (unit >= 0xD800 && unit <= 0xDFFF)) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(unit));
            quoted += escape;
        } else {
            quoted += Utf16ToUtf8(name.substr(at, 1));
        }
    }
    quoted += '"';
    return quoted;
}

MacroTextResult ParseMacroText(std::string_view text) {
    const CTextSnapshot snapshot; // one look at the language file for all names in the text
    return CMacroTextParser().Parse(text);
}

std::string FormatMacroText(std::span<const MacroRecord> macros) {
    std::string text;
    for (const MacroRecord& macro : macros) {
        if (!text.empty()) {
            text += '\n';
        }
        text += "macro ";
        if (macro.number != 0) {
            text += std::to_string(macro.number) + " ";
        }
        text += QuoteMacroName(MacroName(macro)) + "\n";
        text += "  cycles " + std::to_string(macro.cycles) + "\n";
        for (const MacroAction& action : ValidActions(macro)) {
            text += action.kind == kMacroKeyReleased ? "  release " : "  press ";
            text += MacroKeyName(action.keyCode) + "\n";
            // A zero delay needs no line, since the parser starts each action at 0.
            if (action.delay != 0) {
                text += "  wait " + std::to_string(action.delay) + "\n";
            }
        }
        text += "end\n";
    }
    return text;
}

} // namespace tesselix
