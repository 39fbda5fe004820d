#pragma once

#include "core/keys/Configuration.h"
#include "core/keys/KeyCatalogue.h"
#include "core/keys/KeyRecord.h"
#include "core/macros/MacroRecord.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tesselix {

// The four pages of the key assignment dialog.
enum class AssignmentPage { SingleKey, Macro, Multimedia, Function };

// The page that shows a record kind: macro 4, multimedia 7, function 8; every other kind
// (default, disabled, another key, program, stop macro, text) on the single-key page.
AssignmentPage PageOfKind(std::uint16_t kind);

// What the single-key page assigns: the keyboard key, the mouse action, or nothing at all
// (the key is disabled).
enum class SingleKeyInput { Keyboard, Mouse, Disabled };

// What the single-key page does with one key event of the desktop.
enum class CaptureAction {
    PassOn,  // the event goes where it would have gone (no key, a multimedia key)
    Swallow, // nothing in the program sees it
    Take,    // swallowed, and the key becomes the captured key
};

// `key` is the catalogue key code of the event (0 for none). A press that is not an
// auto-repeat is taken while the keyboard key is chosen; Print Screen is taken on its
// release too, for keyboards that only report that. With the mouse action chosen every key
// is swallowed and none taken.
CaptureAction ClassifyCaptureEvent(KeyCode key, bool press, bool autoRepeat, SingleKeyInput input);

// A key pressed while modifiers were held (Ctrl+Shift+C). A key record plays one key, so
// only a macro can send all of it.
struct KeyCombination {
    std::vector<KeyCode> modifiers; // in the order they were pressed
    KeyCode key = kNoKey;

    bool operator==(const KeyCombination&) const = default;
};

// "Ctrl+Shift+C", from the keys' names.
std::string CombinationName(const KeyCombination& combination);
// A macro named for the combination that presses its keys in order, 10 ms apart, and
// releases them in reverse; played once.
MacroRecord CombinationMacro(const KeyCombination& combination);

// What the macro page contributes to an Apply.
struct MacroChoice {
    bool listEmpty = true;
    std::uint16_t selectedNumber = 0;
    std::uint16_t cycles = 1;
};

// The state of one opening of the key assignment dialog and the rules of its pages: what
// each button does to the mode (the kind Apply writes), the captured key and the choice
// lists, and the record Apply composes from them. The dialog forwards what the user did
// and shows what this says.
class CAssignmentChoice {
public:
    // Starts an opening for a key whose record is `edited`. Opened as the macro editor
    // alone the mode is the macro's whatever the key holds.
    void Open(int editedKeyIndex, const KeyRecord& edited, bool macroEditorOnly);

    int EditedKeyIndex() const { return editedKeyIndex_; }
    bool MacroEditorOnly() const { return macroEditorOnly_; }
    std::uint16_t Mode() const { return mode_; }
    std::uint32_t StartValue() const { return startValue_; }
    AssignmentPage Page() const { return PageOfKind(mode_); }
    KeyCode CapturedKey() const { return capturedKey_; }
    SingleKeyInput Input() const { return input_; }
    int MouseEntry() const { return mouseEntry_; }
    int MultimediaEntry() const { return multimediaEntry_; }
    int FunctionEntry() const { return functionEntry_; }

    // The page buttons. True when the click changed something (the dialog then enables
    // Apply); the single-key button changes nothing while its page already shows.
    bool ChoosePage(AssignmentPage page);
    // Back to the key's own function, on the single-key page. True when the mode changed.
    bool Clear();
    // The KB, MOU and Disabled boxes: the single-key page takes a keyboard key or a mouse
    // action, or disables the key.
    void ChooseInput(SingleKeyInput input);
    // A key taken from the keyboard: the single-key page now assigns it. Taken while
    // modifiers are held (NoteKeyEvent), it also makes a combination.
    void TakeKey(KeyCode key);
    // A multimedia key pressed into the key field: the multimedia page with its entry. False
    // (nothing changes) for a key that no entry plays.
    bool TakeMultimediaKey(KeyCode key);
    // Every key event the single-key page sees, taken or not: which modifiers are held.
    void NoteKeyEvent(KeyCode key, bool press);
    // The combination of the last key taken; none when no modifier was held with it.
    const std::optional<KeyCombination>& Combination() const { return combination_; }
    // Out-of-range entries are ignored.
    void SelectMouseEntry(int entry);
    void SelectMultimediaEntry(int entry);
    void SelectFunctionEntry(int entry);

    // The kind, aux and value that Apply writes for the edited key.
    KeyRecord Compose(const MacroChoice& macro) const;

private:
    // How the single-key page shows when it comes up: the mouse action for a record that
    // assigns one, Disabled for a disabled key, else the keyboard key.
    void ShowSingleKeyPage();

    int editedKeyIndex_ = 0;
    bool macroEditorOnly_ = false;
    std::uint16_t mode_ = kKeyKindDefault;
    std::uint32_t startValue_ = 0;
    KeyCode capturedKey_ = kNoKey;
    std::vector<KeyCode> heldModifiers_;
    std::optional<KeyCombination> combination_;
    SingleKeyInput input_ = SingleKeyInput::Keyboard;
    int mouseEntry_ = 0;
    int multimediaEntry_ = 0;
    int functionEntry_ = 0;
};

} // namespace tesselix
