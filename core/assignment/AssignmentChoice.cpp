/*
 * Holds one editing session of a key as a record kind, a captured key and list positions, and
 * builds the key record from them. The kind in mode_ decides the page, so a page change works by
 * replacing the kind, while the captured key and list positions are stored apart from it. Open
 * starts a session by resetting all of this from the edited record. NoteKeyEvent has to see a held
 * modifier before TakeKey can put it into a combination. Compose reads the state and changes
 * nothing, so it can be called repeatedly.
 */
#include "core/assignment/AssignmentChoice.h"

#include "core/base/Unicode.h"
#include "core/edit/KeyboardUseCases.h"

namespace tesselix {
namespace {

constexpr KeyCode kPrintScreen = 311;

// An entry of a list with `count` entries, or 0 for a value outside it.
int EntryOrFirst(std::uint32_t value, int count) {
    // The value is compared unsigned and before the cast, so a large stored value cannot turn into
    // a negative list position.
    return value < static_cast<std::uint32_t>(count) ? static_cast<int>(value) : 0;
}

// The kinds that the single-key page shows as one of its own choices: nothing assigned,
// another key or a mouse action, and disabled.
bool ShowsOnSingleKeyPage(std::uint16_t kind) {
    // This is narrower than PageOfKind, which also sends kinds such as text to the single-key
    // page. For those, ChoosePage still has work to do when the single-key button is clicked.
    return kind == kKeyKindDefault || kind == kKeyKindKey || kind == kKeyKindDisabled;
}

std::uint16_t KindOfPage(AssignmentPage page) {
    switch (page) {
    case AssignmentPage::Macro:
        return kKeyKindMacro;
    case AssignmentPage::Multimedia:
        return kKeyKindMultimedia;
    case AssignmentPage::Function:
        return kKeyKindFunction;
    case AssignmentPage::SingleKey:
        break;
    }
    // The single-key page stands for several kinds; it starts as a key assignment, and ChooseInput
    // or Clear can change that afterwards.
    return kKeyKindKey;
}

} // namespace

AssignmentPage PageOfKind(std::uint16_t kind) {
    switch (kind) {
    case kKeyKindMacro:
        return AssignmentPage::Macro;
    case kKeyKindMultimedia:
        return AssignmentPage::Multimedia;
    case kKeyKindFunction:
        return AssignmentPage::Function;
    default:
        return AssignmentPage::SingleKey;
    }
}

CaptureAction ClassifyCaptureEvent(KeyCode key, bool press, bool autoRepeat, SingleKeyInput input) {
    // This test comes first so that multimedia keys pass on even while the mouse action or
    // Disabled is chosen.
    if (key == kNoKey || IsMultimediaKey(key)) {
        return CaptureAction::PassOn;
    }
    if (input != SingleKeyInput::Keyboard || autoRepeat) {
        return CaptureAction::Swallow;
    }
    // Releasing an ordinary key is swallowed, while releasing key 311 is taken. When both its
    // press and its release arrive, the key is taken twice with the same result.
    return press || key == kPrintScreen ? CaptureAction::Take : CaptureAction::Swallow;
}

void CAssignmentChoice::Open(int editedKeyIndex, const KeyRecord& edited, bool macroEditorOnly) {
    *this = CAssignmentChoice{};
    editedKeyIndex_ = editedKeyIndex;
    macroEditorOnly_ = macroEditorOnly;
    // The mode must be set before the switch below, because Page() is derived from it.
    mode_ = macroEditorOnly ? static_cast<std::uint16_t>(kKeyKindMacro) : edited.kind;
    startValue_ = edited.value;
    switch (Page()) {
    case AssignmentPage::Multimedia:
        multimediaEntry_ = EntryOrFirst(startValue_, kMultimediaChoiceCount);
        break;
    case AssignmentPage::Function:
        functionEntry_ = EntryOrFirst(startValue_, kFunctionChoiceCount);
        break;
    case AssignmentPage::SingleKey:
        // Only a key record's value names a key; any other kind's value would come back as
        // a hidden captured key at the next click on KB.
        capturedKey_ = mode_ == kKeyKindKey ? static_cast<KeyCode>(startValue_) : kNoKey;
        ShowSingleKeyPage();
        break;
    case AssignmentPage::Macro:
        break;
    }
}

// Works from mode_ and capturedKey_, so both must be up to date before the call. A captured key
// that is a mouse action selects its list entry only while the kind is a key assignment.
void CAssignmentChoice::ShowSingleKeyPage() {
    const auto mouse = MouseChoiceOfKey(capturedKey_);
    if (mode_ == kKeyKindKey && mouse) {
        mouseEntry_ = *mouse;
        input_ = SingleKeyInput::Mouse;
    } else if (mode_ == kKeyKindDisabled) {
        input_ = SingleKeyInput::Disabled;
    } else {
        input_ = SingleKeyInput::Keyboard;
    }
}

bool CAssignmentChoice::ChoosePage(AssignmentPage page) {
    if (macroEditorOnly_ && page != AssignmentPage::Macro) {
        return false;
    }
    // Without this check, clicking the button on a disabled or unassigned key would turn its kind
    // into a key assignment.
    if (page == AssignmentPage::SingleKey && ShowsOnSingleKeyPage(mode_)) {
        return false;
    }
    mode_ = KindOfPage(page);
    if (page == AssignmentPage::SingleKey) {
        ShowSingleKeyPage();
    }
    return true;
}

bool CAssignmentChoice::Clear() {
    if (macroEditorOnly_) {
        return false;
    }
    // Kept because ChoosePage may already replace the kind. From a macro, the kind goes from macro
    // to key and then to default, and the result is true; from default it stays default and the
    // result is false.
    const std::uint16_t before = mode_;
    ChoosePage(AssignmentPage::SingleKey);
    if (mode_ == kKeyKindKey || mode_ == kKeyKindDisabled) {
        capturedKey_ = kNoKey;
        mode_ = kKeyKindDefault;
        input_ = SingleKeyInput::Keyboard;
    }
    return mode_ != before;
}

void CAssignmentChoice::ChooseInput(SingleKeyInput input) {
    input_ = input;
    // Keyboard and mouse share one kind and differ only in input_, which Compose checks. The
    // captured key is kept, so choosing Disabled and then Keyboard assigns the same key again.
    mode_ = input == SingleKeyInput::Disabled ? kKeyKindDisabled : kKeyKindKey;
}

void CAssignmentChoice::TakeKey(KeyCode key) {
    capturedKey_ = key;
    mode_ = kKeyKindKey;
    // Dropped first, so a key taken without modifiers does not keep the combination of an earlier
    // one.
    combination_.reset();
    // A modifier taken by itself is a plain key. With Ctrl and Shift held, taking C captures C
    // alone and stores Ctrl+Shift+C beside it.
    if (ModifierBitOf(key) == 0 && !heldModifiers_.empty()) {
        combination_ = KeyCombination{heldModifiers_, key};
    }
}

bool CAssignmentChoice::TakeMultimediaKey(KeyCode key) {
    for (int entry = 0; entry < kMultimediaChoiceCount; ++entry) {
        // The page is changed only after an entry matches, so an unknown key leaves the mode
        // alone. In the macro editor ChoosePage refuses, and the result is false.
        if (MultimediaChoiceKeyCode(entry) == key && ChoosePage(AssignmentPage::Multimedia)) {
            multimediaEntry_ = entry;
            return true;
        }
    }
    return false;
}

void CAssignmentChoice::NoteKeyEvent(KeyCode key, bool press) {
    if (ModifierBitOf(key) == 0) {
        return;
    }
    // Erasing before adding keeps each modifier in the list once: a repeated press moves it to the
    // end, and a release just removes it.
    std::erase(heldModifiers_, key);
    if (press) {
        heldModifiers_.push_back(key);
    }
}

std::string CombinationName(const KeyCombination& combination) {
    std::string name;
    for (const KeyCode modifier : combination.modifiers) {
        name += KeyName(modifier) + "+";
    }
    return name + KeyName(combination.key);
}

MacroRecord CombinationMacro(const KeyCombination& combination) {
    constexpr std::uint32_t kStepMs = 10;
    std::vector<KeyCode> keys = combination.modifiers;
    keys.push_back(combination.key);
    MacroRecord macro{};
    SetMacroName(macro, Utf8ToUtf16(CombinationName(combination)));
    macro.cycles = 1;
    std::size_t count = 0;
    const auto add = [&](KeyCode key, std::uint16_t kind) {
        // Actions beyond the record's fixed array are dropped instead of written past its end.
        if (count < macro.actions.size()) {
            macro.actions[count++] = MacroAction{.delay = kStepMs, .keyCode = key, .kind = kind};
        }
    };
    for (const KeyCode key : keys) {
        add(key, kMacroKeyPressed);
    }
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
        add(*key, kMacroKeyReleased);
    }
    // For Ctrl+C the actions are press Ctrl, press C, release C, release Ctrl with delays 10, 10,
    // 10, 0: three delays for the three gaps. The index is valid because the list holds at least
    // the combination's key.
    macro.actions[count - 1].delay = 0;
    macro.actionCount = static_cast<std::uint16_t>(count);
    return macro;
}

void CAssignmentChoice::SelectMouseEntry(int entry) {
    if (entry >= 0 && entry < kMouseChoiceCount) {
        mouseEntry_ = entry;
    }
}

void CAssignmentChoice::SelectMultimediaEntry(int entry) {
    if (entry >= 0 && entry < kMultimediaChoiceCount) {
        multimediaEntry_ = entry;
    }
}

void CAssignmentChoice::SelectFunctionEntry(int entry) {
    if (entry >= 0 && entry < kFunctionChoiceCount) {
        functionEntry_ = entry;
    }
}

KeyRecord CAssignmentChoice::Compose(const MacroChoice& macro) const {
    KeyFunction function{.kind = mode_};
    switch (mode_) {
    case kKeyKindKey:
        function.value =
            input_ == SingleKeyInput::Mouse ? MouseChoiceKeyCode(mouseEntry_) : capturedKey_;
        break;
    case kKeyKindMacro:
        // With no macro to refer to, the key gets its default function instead of a macro number
        // that names nothing.
        if (macro.listEmpty) {
            function.kind = kKeyKindDefault;
        } else {
            function.value = macro.selectedNumber;
            function.cycles = macro.cycles;
        }
        break;
    case kKeyKindMultimedia:
        function.value = static_cast<std::uint32_t>(multimediaEntry_);
        break;
    case kKeyKindFunction:
        function.value = static_cast<std::uint32_t>(functionEntry_);
        break;
    default:
        break;
    }
    return ComposeKeyRecord(editedKeyIndex_, function);
}

} // namespace tesselix
