#pragma once

#include "core/assignment/MacroPage.h"
#include "core/base/AppShared.h"
#include "core/base/Settings.h"
#include "core/base/UserPrompt.h"
#include "core/keys/Configuration.h"
#include "gui/composite/KeyCapture.h"
#include "gui/composite/MacroActionModel.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <map>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPoint;
class QProgressBar;
class QTableView;
class QWidget;

namespace tesselix {

class CPngButton;
class CPopupMenus;
class CUserDialogs;

// Where the controls of a dialog's page join the dialog: children of it, registered under
// their ids so that the dialog's skin lays them out. The dialog outlives its pages.
class CPageControlHost {
public:
    virtual CPngButton* AddImageButton(int controlId) = 0;
    virtual void AddControl(QWidget* control, int controlId) = 0;

protected:
    ~CPageControlHost() = default;
};

// The macro page of the key assignment dialog: the macro list, the cycles box, the action
// list with its editors and buttons, the record-delay option and the recorder. Its controls
// are children of the dialog, laid out by the dialog's skin; the rules are CMacroPage's.
class CMacroPageView final : public QObject {
    Q_OBJECT

public:
    static constexpr int kMacroListId = 1126;
    static constexpr int kNameLabelId = 1200;
    static constexpr int kAddId = 1017;
    static constexpr int kDeleteMacroId = 1018;
    static constexpr int kCyclesId = 1125;
    static constexpr int kCyclesLabelId = 1130;
    static constexpr int kActionListId = 1019;
    static constexpr int kRecordId = 1020;
    static constexpr int kDeleteActionId = 1021;
    static constexpr int kClearActionsId = 1022;
    static constexpr int kToTopId = 1023;
    static constexpr int kUpId = 1024;
    static constexpr int kDownId = 1025;
    static constexpr int kToBottomId = 1026;
    static constexpr int kRecordDelayId = 1027;
    static constexpr int kRecordDelayLabelId = 1133;
    static constexpr int kMemoryId = 1210;
    // Commands of the action list's context menu.
    static constexpr int kExportCommand = 32790;
    static constexpr int kImportCommand = 32791;

    struct Context {
        QWidget& dialog;
        Configuration& configuration;
        CSettingsStore& settings;
        CUserPrompt& prompt;
        CUserDialogs& dialogs;
        CPopupMenus& menus;
        // The keyboard's macro memory (macroCapacity, 0 until its settings are read).
        const AppShared& shared;
        CPageControlHost& controls;
    };

    explicit CMacroPageView(Context context);
    ~CMacroPageView() override;

    // The dialog opens: a private copy of the store's list, the record-delay option.
    void Load();
    // The page shows; opened for a key, with the key's macro number selected.
    void Show(bool shown, std::optional<std::uint32_t> selectNumber);
    // The dialog closes.
    void Close();
    // After a question, menu or file dialog (an event loop): the dialog was closed (the
    // keyboard left) or the program asked to end, and the handler must not go on.
    bool ClosedMeanwhile() const;
    void StopRecording();
    bool Recording() const { return page_.Recording(); }
    // Adds a copy of `source` as the current macro (a key combination made into one); false,
    // and the person told, when the list is full.
    bool AddCopyOf(const MacroRecord& source);
    void ApplyTexts(int languageIndex);

    // Hands the edited list to the macro store (keys whose macro is gone fall back to their
    // own function). Returns the numbers of the macros as loaded and of those kept (not new)
    // in their new order: the edit session decides from them whether every profile's keys
    // have to be written (CEditSession::MacroListCommitted).
    struct Committed {
        std::vector<std::uint16_t> loadedNumbers;
        std::vector<std::uint16_t> keptNumbers;
    };
    Committed Commit();
    // What the key assignment takes from the page.
    bool ListEmpty() const { return page_.MacroCount() == 0; }
    std::uint16_t SelectedNumber() const { return page_.CurrentNumber(); }
    std::uint16_t Cycles() const { return page_.Cycles(); }

    const CMacroPage& Page() const { return page_; }
    const CKeyCapture& Recorder() const { return *recorder_; }
    QTableView* ActionList() const { return actionList_; }
    // The page's own Undo and Redo (Ctrl+Z; Ctrl+Shift+Z and Ctrl+Y) while it shows.
    QAction* UndoAction() const { return undo_; }
    QAction* RedoAction() const { return redo_; }
    QProgressBar* MemoryMeter() const { return memory_; }

signals:
    // Something on the page changed: the dialog enables Apply.
    void edited();

private:
    void CreateControls();
    void ConnectControls();
    void Refresh();
    void RefreshMacroList();
    void RefreshButtons();
    void Changed();
    void OnAdd();
    // Shows a macro just added, or tells the person that the list is full.
    bool ShowAdded(CMacroPage::AddResult result);
    void OnDeleteMacro();
    void OnClearActions();
    void OnRecord();
    void OnMove(CMacroPage::Move move);
    void CreateHistoryActions();
    void OnUndoOrRedo(bool redo);
    void RefreshHistoryActions();
    void RefreshMemory();
    void OnActionListMenu(const QPoint& position);
    void ExportCurrent();
    void ImportIntoCurrent();
    void SelectRowInView();
    CKeyCapture::Verdict OnRecordedEvent(const CKeyCapture::KeyEvent& event);
    void RecordPendingRelease();

    Context context_;
    CMacroPage page_;
    std::vector<std::uint16_t> loadedNumbers_;
    QElapsedTimer clock_;
    std::map<int, CPngButton*> buttons_;
    std::map<int, QWidget*> controls_;
    QComboBox* macroList_ = nullptr;
    QLineEdit* cycles_ = nullptr;
    QTableView* actionList_ = nullptr;
    QCheckBox* recordDelay_ = nullptr;
    QProgressBar* memory_ = nullptr;
    QAction* undo_ = nullptr; // children of the dialog
    QAction* redo_ = nullptr;
    std::optional<MacroAreaFit> memoryFit_; // the colour the bar shows
    std::unique_ptr<CMacroActionModel> model_;
    CMacroActionDelegate* delegate_ = nullptr;
    std::unique_ptr<CKeyCapture> recorder_;
    bool updating_ = false;
    // A release waits for the next event: the X server repeats a held key as a release and
    // a press with the same time, and such a release is no release.
    struct PendingRelease {
        KeyCode key;
        std::uint64_t timeMs;  // the window system's
        std::uint64_t clockMs; // when it came, for the measured time
    };
    std::optional<PendingRelease> pendingRelease_;
    QTimer pendingTimer_;
};

} // namespace tesselix
