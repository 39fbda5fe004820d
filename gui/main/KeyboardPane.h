#pragma once

#include "core/base/AppShared.h"
#include "core/base/Settings.h"
#include "core/device/ActiveProfileSource.h"
#include "core/keys/Configuration.h"
#include "core/keys/KeyCatalogue.h"
#include "gui/main/MainPane.h"

#include <array>
#include <set>
#include <string>

namespace tesselix {

// The keyboard picture: the key buttons and the macro-key (G) buttons with their
// assignments in their tooltips and marks, the colour-selection marks and their switch, the
// flip arrows that choose which key group can be clicked (with an arrow hint beside each
// while the pointer is over it), and the bank and lock indicators.
class CKeyboardPane final : public CMainPane {
    Q_OBJECT

public:
    // The macro-editor button opens the assignment of the last macro key.
    static constexpr int kG9Id = 1143;

    struct Context {
        Configuration& configuration;
        AppShared& shared;
        CSettingsStore& settings;
        const CActiveProfileSource& activeProfile;
    };

    CKeyboardPane(CBaseDialog& window, const MainPictures& pictures, Context context);

    // True for the buttons of the keyboard picture: macro keys, the key grid and its extras.
    static bool IsKeyButton(int controlId);

    // ---- Labels and marks. The callers hold no lock; these take the configuration lock.
    void RefreshKeyButtonLabels();
    void RefreshAllKeyButtons();
    void ResetKeyButtonLabel(int keyIndex);
    void ShowSelectionMarks(bool enabled);
    void RefreshGButtonLooks();
    // In colour-selection mode, marks or unmarks the key of a button for colouring.
    // False when there is no active profile (nothing changed).
    bool ToggleColourMark(int controlId, const KeyButton& key);
    // The key buttons marked for colouring together; empty unless `controlId` is one of
    // them.
    std::vector<int> MarkedWith(int controlId);

    // ---- Switches and indicators.
    int FlipState() const;
    void ToggleFlip();
    // Colour selection: while on, a click on a key button marks it for colouring instead of
    // opening its assignment; off at every start.
    void ToggleColourSelection();
    void EndColourSelection();
    bool ColourSelectionOn() const { return colourSelection_; }
    void CaptionSwitchButton();
    // Tooltips of the bank switch and the flip buttons in language `languageIndex`.
    void ApplyToolTips(int languageIndex);
    void SetBank(bool bankB);
    GKeyBank Bank() const { return bank_; }
    // Whether the arrow hint beside the left (or right) flip button is shown.
    bool IsArrowHintShown(bool right) const { return arrowShown_[right ? 1 : 0]; }
    // The keyboard picture becomes one Tab stop: Tab reaches the key that had the focus
    // last, and the arrow keys move among the keys by where they lie. Run once the Tab
    // order is chained.
    void MakeKeysOneTabStop();
    // The key that Tab reaches takes the focus.
    void FocusTabKey();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // A key or macro-key button was clicked; the window decides what the click does.
    void keyButtonClicked(int controlId);
    // The bank indicator was clicked: the macro keys are to change bank.
    void bankSwitchClicked();

private:
    void CreateKeyButtons();
    void ConnectButtons();
    void ApplyFlipState();
    void CreateArrowHints();
    void ShowArrowHint(bool right, bool shown);
    KeyArea* ActiveArea();
    // `area`: the active profile's records, null when it is unknown.
    void LabelGButton(int position, const KeyArea* area);
    void LabelKeyButton(int position, const KeyArea* area);
    void SetButtonLabel(int controlId, const std::string& name, const KeyRecord& record);
    std::vector<CPngButton*> KeyButtons() const;
    // The key that Tab reaches.
    void SetTabKey(CPngButton* key);
    bool MoveFocusByArrow(CPngButton& from, int qtKey);

    Context context_;
    GKeyBank bank_ = GKeyBank::A;
    bool colourSelection_ = false;
    std::array<bool, 2> arrowShown_{};
    std::array<CPngButton*, 2> arrowHints_{}; // children of the pane
    CPngButton* tabKey_ = nullptr;            // a child of the pane
    std::set<const CPngButton*> roving_;      // the keys of the one Tab stop
};

} // namespace tesselix
