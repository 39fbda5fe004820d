#pragma once

#include "core/assignment/AssignmentChoice.h"
#include "core/base/AppPaths.h"
#include "core/base/AppShared.h"
#include "core/device/ActiveProfileSource.h"
#include "core/edit/EditSession.h"
#include "core/keys/Configuration.h"
#include "core/text/SkinLayouts.h"
#include "gui/composite/KeyCapture.h"
#include "gui/composite/MacroPageView.h"
#include "gui/widgets/BaseDialog.h"
#include "gui/widgets/PngButton.h"
#include "gui/widgets/WindowState.h"
#include "platform/Shell.h"

#include <QPointer>
#include <QTimer>
#include <array>
#include <map>
#include <optional>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tesselix {

// The key assignment dialog: one key's function, chosen on four pages (another key or a
// mouse action, a macro, a multimedia key, a built-in function). The single-key page takes
// the key from the keyboard itself. OK and Apply write the key's record into the active
// profile's area; the main window's Apply sends it to the keyboard.
class Tesselix_DlgComposite final : public CBaseDialog, private CPageControlHost {
    Q_OBJECT

public:
    // Control ids of the dialog.
    static constexpr int kSingleKeyPageId = 1028;
    static constexpr int kMacroPageId = 1029;
    static constexpr int kMultimediaPageId = 1030;
    static constexpr int kFunctionPageId = 1031;
    static constexpr int kClearId = 1032;
    static constexpr int kBackdropId = 1033;
    static constexpr int kTitleId = 1131;
    static constexpr int kOnScreenKeyboardId = 1132;
    static constexpr int kKeyFieldId = 1127;
    static constexpr int kKeyboardBoxId = 1185;
    static constexpr int kMouseBoxId = 1186;
    static constexpr int kDisabledBoxId = 1188;
    static constexpr int kMouseListId = 1187;
    static constexpr int kMultimediaListId = 1128;
    static constexpr int kFunctionListId = 1129;
    static constexpr int kOkId = 1;
    static constexpr int kCancelId = 2;
    static constexpr int kApplyId = 1015;
    // The key id that opens the dialog as the macro editor alone.
    static constexpr int kMacroEditorKeyId = 1143;
    // Under the single-key choices: a key combination was pressed, and a macro can send it.
    static constexpr int kCombinationNoticeId = 1240;
    static constexpr int kCombinationMacroId = 1241;

    struct Context {
        Configuration& configuration;
        AppShared& shared;
        // The dialog counts itself among the open assignment dialogs there.
        WindowState& window;
        const CShell& shell;
        CSettingsStore& settings;
        CUserPrompt& prompt;
        // The file dialogs and the popup menu of the macro page's export and import.
        CUserDialogs& dialogs;
        CPopupMenus& menus;
        std::filesystem::path helpPage;
        const CActiveProfileSource& activeProfile;
        // What is unapplied: an Apply marks the record and the macro list there.
        CEditSession& session;
    };

    Tesselix_DlgComposite(QWidget* parent, SkinFile skin, Context context);
    ~Tesselix_DlgComposite() override;

    // Opens the dialog for key `keyIndex` without waiting for it to close. `keyButton` is
    // the clicked button: it shows its pressed face while the dialog is open and the dialog
    // opens beside it (centred for the macro editor or without a button).
    void Begin(int keyIndex, bool macroEditorOnly, CPngButton* keyButton);
    // Begin, then waits until the dialog closes.
    void Run(int keyIndex, bool macroEditorOnly, CPngButton* keyButton);

    // Writes the page's choice as the key's record (the macro page's list first). False, and
    // nothing handed over, when the record cannot be written: the active profile is unknown
    // or no image is loaded.
    bool Apply();

    const CAssignmentChoice& Choice() const { return choice_; }
    const CKeyCapture& Capture() const { return *capture_; }
    CMacroPageView& MacroPage() const { return *macroPage_; }
    CPngButton* Button(int controlId) const;
    QWidget* Control(int controlId) const;

signals:
    // The single-key page took a key from the keyboard.
    void keyTaken(int keyCode);
    // A record was written into the active profile's area: the key buttons show it.
    void recordWritten();

public slots:
    void accept() override;
    void reject() override;

protected:
    bool OnInitDialog() override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct PagePictures {
        SkinSurface normal;
        SkinSurface over;
        SkinSurface down;
        SkinSurface disable;
    };

    void CreateControls();
    // ---- CPageControlHost, for the dialog's own controls and the macro page's.
    CPngButton* AddImageButton(int controlId) override;
    void AddControl(QWidget* control, int controlId) override;
    void ConnectControls();
    bool LoadPictures();
    void LayOutControls();
    void FillLists();
    void ApplyTexts(int languageIndex);
    // The initial form selects what the edited record holds.
    void ShowPage(bool initial = false);
    void ShowSingleKeyChoice();
    void UseFacesOf(const PagePictures& pictures);
    void SetApplyEnabled(bool enabled);
    void OnPageButton(AssignmentPage page);
    void OnClear();
    void OnInput(SingleKeyInput input);
    // The taken key's combination as a new macro that the key plays, on the macro page.
    void OnCombinationMacro();
    void ShowCombinationNotice();
    CKeyCapture::Verdict OnCapturedEvent(const CKeyCapture::KeyEvent& event);
    // The key field takes keys while it has the focus on the single-key page with the
    // keyboard chosen; once the key it took is let go the focus moves on, so that Tab and
    // the other keys reach the rest of the dialog.
    void UpdateCapture();
    void MoveOnFromKeyField();
    // The control of the chosen input gets the focus.
    void FocusSingleKeyChoice();
    void PlaceBesideKeyButton();
    KeyRecord EditedRecord() const;
    bool CanWriteRecord(int area) const;
    MacroChoice MacroPageChoice() const;
    // Everything a close does, whichever way the dialog closes.
    void Close();

    Context context_;
    CAssignmentChoice choice_;
    int keyIndex_ = 0;
    bool macroEditorOnly_ = false;
    QPointer<CPngButton> keyButton_;
    bool counted_ = false;

    std::optional<std::map<AssignmentPage, PagePictures>> pictures_;
    PagePictures editorPictures_;
    std::map<int, CPngButton*> buttons_; // children of the dialog
    std::map<int, QWidget*> controls_;   // children of the dialog, buttons included
    QLineEdit* keyField_ = nullptr;
    QCheckBox* keyboardBox_ = nullptr;
    QCheckBox* mouseBox_ = nullptr;
    QCheckBox* disabledBox_ = nullptr;
    QComboBox* mouseList_ = nullptr;
    QComboBox* multimediaList_ = nullptr;
    QComboBox* functionList_ = nullptr;
    QLabel* combinationNotice_ = nullptr;
    QPushButton* combinationMacro_ = nullptr;
    std::unique_ptr<CKeyCapture> capture_;
    // The key taken last while it is held down; the focus moves on once it is let go and
    // has not come back as a repeat within the timer's time.
    KeyCode heldTakenKey_ = kNoKey;
    // Tab leaves the key field rather than being taken (see OnCapturedEvent).
    bool tabPassesKeyField_ = true;
    QTimer moveOnTimer_;
    std::unique_ptr<CMacroPageView> macroPage_;
};

} // namespace tesselix
