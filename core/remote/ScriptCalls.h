#pragma once

#include "core/config/ConfigPlan.h"
#include "core/keys/KeyWords.h"
#include "core/lighting/LightingChange.h"
#include "core/lighting/LightingState.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tesselix {

// What other programs of the user (scripts, desktop shortcuts, tesselixctl) may ask of the
// running program, over the session bus. The checks and rules are here; the bus adaptor
// only converts types, and the window carries the calls out.

// Why a call was refused or failed; the bus names it "<interface>.Error.<name>".
enum class CallError {
    None,
    InvalidArgument, // a name, number or value the command line would refuse as well
    NoKeyboard,      // no keyboard is attached
    UnappliedEdits,  // the window holds unapplied edits that the call would write over
    Busy,            // a dialog of the window works on the keys, or another call runs
    DeviceFailed,    // the keyboard failed; the reason is the device result's text
    NothingToUndo,   // nothing to undo or redo
};
std::string_view CallErrorName(CallError error);

struct CallResult {
    CallError error = CallError::None;
    std::string reason; // one line, as the window and the command line give it
    bool Succeeded() const { return error == CallError::None; }
};
CallResult CallRefused(CallError error, std::string reason);

// Longest text (UTF-8 bytes) a call takes for a key name, an action or a lighting value:
// the longest macro name (249 units, up to three bytes each) with its prefix fits; anything
// longer is refused before it is looked at.
inline constexpr std::size_t kLongestCallText = 1024;

// A value as scripts send them.
using ScriptValue = std::variant<std::int64_t, bool, std::string>;
using NamedScriptValues = std::vector<std::pair<std::string, ScriptValue>>;

// The lighting of a profile by the names of LightingChange (effect also as effect-name).
NamedScriptValues DescribeProfileLighting(const LightingState& state, int profile);

// The faults of a whole-keyboard file in one line of a refusal: "line N: reason" for each
// of the first kMostFileFaultsNamed, joined by "; ", then " (and K more errors)"; and the
// faults read back from such a line (the K unnamed ones with no words), for a front end
// that tells them as it tells its own. A reason of another form is one fault at line 0.
inline constexpr std::size_t kMostFileFaultsNamed = 20;
std::string DescribeFileFaults(const std::vector<ConfigError>& faults);
std::vector<ConfigError> FileFaultsOfReason(std::string_view reason);

// What ApplyConfiguration answers: the lines of what would change, or changed, as
// `tesselixctl apply --dry-run` prints them (none: the keyboard holds it already), and
// whether the macro names are left out because they do not fit the keyboard's memory.
struct ConfigurationAnswer {
    CallResult result;
    std::vector<std::string> changes;
    bool macroNamesLeftOut = false;
};
struct ExportAnswer {
    CallResult result;
    std::string text;
};

// The whole-keyboard file's format (its TOML lives above the core).
struct ConfigurationFormat {
    std::function<ConfigParseResult(std::string_view)> parse;
    std::function<std::string(const KeyboardConfig&)> format;
};

// What the running program offers; the main window implements it. Interface thread only.
// Profiles are 0 to 2 here; the arguments are checked before any of these is called.
class CScriptTarget {
public:
    virtual ~CScriptTarget() = default;
    virtual bool KeyboardAttached() const = 0;
    // -1 while unknown.
    virtual int ActiveProfile() const = 0;
    // The macro area's bytes in use and its capacity; nothing while unknown.
    virtual std::optional<std::pair<std::size_t, std::size_t>> MacroMemory() = 0;
    // The lighting of all profiles as last read (the shown profile's as it stands).
    virtual const LightingState* Lighting() const = 0;
    virtual bool EffectOffered(int code) const = 0;
    virtual bool HasUnappliedEdits() const = 0;
    // A dialog works on the keys, or the window is in the middle of a write.
    virtual bool Busy() const = 0;

    // The device result code of the switch.
    virtual int SwitchProfile(int profile) = 0;
    // One edit of the window's history, written at once.
    virtual CallResult ChangeLighting(const LightingChange& change) = 0;
    // The key's record in the active profile, as one step of the window's history, then
    // written as the window's Apply writes.
    virtual CallResult AssignKey(int keyIndex, const KeyAction& action) = 0;
    virtual void ShowWindow() = 0;
    // The window's undo or redo, then written when it changed keys. False: nothing to do.
    virtual std::optional<CallResult> Undo(bool redo) = 0;

    // What the keyboard holds now, read in the window's conversation; nothing, and the
    // device result in `result`, when it cannot be read.
    virtual std::optional<KeyboardHolding> ReadHolding(int& result) = 0;
    virtual const CKeyboardLayout& Layout() const = 0;
    // Null while the lighting was never read.
    virtual const EffectTable* Effects() const = 0;
    // The plan's writes through the window: keys and macros as one step of its history,
    // written by its Apply; then lighting and the active profile, shown at once.
    virtual CallResult WriteConfiguration(const ConfigPlan& plan,
                                          const KeyboardHolding& current) = 0;
};

// The calls, checked as the command line checks them. Interface thread only. A call that
// would write key assignments (AssignKey, a profile switch, undo, redo) while the window
// holds unapplied edits fails with UnappliedEdits and changes nothing: the person's edits
// are never written, nor dropped, by another program. Lighting goes to the keyboard at once
// in the window too, so it is changed whatever is unapplied.
class CScriptService {
public:
    explicit CScriptService(CScriptTarget& target, ConfigurationFormat format = {})
        : target_(target), format_(std::move(format)) {}

    // Profiles as people count them, 1 to 3.
    CallResult SwitchProfile(std::int64_t number);
    // The next profile after the active one, 3 wrapping to 1.
    CallResult SwitchToNextProfile();
    CallResult SetLighting(const NamedScriptValues& values);
    CallResult AssignKey(std::string_view key, std::string_view action);
    CallResult ShowWindow();
    CallResult Undo();
    CallResult Redo();
    // A whole-keyboard file (at most kMaxConfigFileBytes): its own faults and those that
    // need the keyboard are InvalidArgument with the first one's line; a dry run writes
    // nothing, also with unapplied edits in the window; otherwise every part that differs
    // is written and read back.
    ConfigurationAnswer ApplyConfiguration(std::string_view text, bool dryRun);
    // The whole keyboard as the file of ApplyConfiguration.
    ExportAnswer ExportConfiguration();

    // 1 to 3, 0 while unknown.
    int ActiveProfileNumber() const;

private:
    // The common refusals of calls that write the keyboard.
    std::optional<CallResult> RefusedWrite(bool writesKeys) const;
    CallResult UndoOrRedo(bool redo);

    // What the keyboard holds, or why it cannot be read.
    std::optional<KeyboardHolding> Holding(CallResult& failed);

    CScriptTarget& target_;
    ConfigurationFormat format_;
};

} // namespace tesselix
