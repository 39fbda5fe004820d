#pragma once

#include "core/base/Settings.h"
#include "core/device/ActiveProfileSource.h"
#include "core/edit/EditSession.h"
#include "core/profiles/ProfileFolder.h"
#include "gui/widgets/BaseDialog.h"

#include <map>
#include <optional>

class QLabel;
class QTableView;

namespace tesselix {

class CProfileList;
class CProfileListModel;
class CUserDialogs;

// The profile manager: a list of profile files, one row per onboard profile's cache file
// to start with, the row of the keyboard's active profile checked. Add creates a default
// profile file and lists it, Load lists an existing one, Delete takes a row off the list
// (the file stays). Apply writes the rows into the program's settings and switches the
// keyboard to the checked row's profile. Only the first three rows, the keyboard's own
// profiles, can be checked. Its owner keeps it from first opening to the end; closing hides it.
class CTesselix_DlgProfile final : public CBaseDialog {
    Q_OBJECT

public:
    static constexpr int kListId = 1007;
    static constexpr int kLoadId = 1008;
    static constexpr int kAddId = 1010;
    static constexpr int kDeleteId = 1011;
    static constexpr int kApplyId = 1012;
    static constexpr int kOkId = 1;
    static constexpr int kCancelId = 2;

    struct Context {
        ProfilePlaces places;
        CSettingsStore& settings;
        CUserDialogs& dialogs;
        const CActiveProfileSource& activeProfile;
        // Settled before Apply writes anything, as before any switch: unapplied edits of the
        // main window are written or discarded after a question, or the dialog's changes
        // stay unapplied.
        CEditSession& session;
    };

    CTesselix_DlgProfile(QWidget* parent, SkinFile skin, Context context);
    ~CTesselix_DlgProfile() override;

    const CProfileList& List() const;
    QTableView* ListView() const { return list_; }
    CPngButton* Button(int controlId) const;
    bool IsApplyEnabled() const;

    // The keyboard switched to `profile` from the main window: its row becomes the checked
    // one and Apply is disabled.
    void ShowSwitchedTo(int profile);

    void Add();
    void Load();
    void DeleteSelected();
    void Apply();

signals:
    // The rows are written into the settings: the keyboard is to switch to the checked
    // row's profile (-1: none is checked, no switch) and its assignments to be reloaded.
    void applied(int checkedProfile);

protected:
    bool OnInitDialog() override;

private:
    void CreateButtons();
    void CreateList();
    void ApplyTexts();
    void SetApplyEnabled(bool enabled);
    void OnCommand(int controlId);
    // The edit session's switch question (with this dialog's rows); true when Apply may go
    // on.
    bool MayApply();
    // After a question or file dialog (an event loop): the dialog was closed (the keyboard
    // left) or the program asked to end, and the handler must not go on.
    bool ClosedMeanwhile() const;

    Context context_;
    CProfileListModel* model_ = nullptr; // child of the dialog
    QLabel* title_ = nullptr;            // child of the dialog
    QTableView* list_ = nullptr;         // child of the dialog
    std::map<int, CPngButton*> buttons_; // children of the dialog
};

} // namespace tesselix
