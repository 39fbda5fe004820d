#pragma once

#include "core/apprules/AppRules.h"
#include "gui/widgets/PopupMenu.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableView;

namespace tesselix {

class CAutoProfileSwitch;

// The rules as rows of a table (application, title pattern, profile 1 to 3); the profile
// is edited in place. The rules and their checks are the core model's.
class CAppRulesTableModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { AppColumn, TitleColumn, ProfileColumn, ColumnCount };

    explicit CAppRulesTableModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    const CAppRulesModel& Rules() const { return rules_; }
    CAppRulesModel& Rules() { return rules_; }
    // Takes up another rule set (the file changed); resets the view.
    void Reset(const AppRuleSet& rules);
    // Runs a change of the rule list between the view's reset notices.
    void Change(const std::function<void(CAppRulesModel&)>& change);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    // A rule was changed in the table.
    void edited();

private:
    CAppRulesModel rules_;
};

// The window's "Applications" page: the rules, "add the application focused last", the
// fallback, the pause switch and a line naming the focus backend (or why there is none).
// Every change is written to the rules file at once, through the automatic switch.
class CApplicationsDialog final : public QDialog {
    Q_OBJECT

public:
    // `autoSwitch` outlives the dialog. `activeProfile`: the profile a new rule gets.
    CApplicationsDialog(CAutoProfileSwitch& autoSwitch, std::function<int()> activeProfile,
                        QWidget* parent = nullptr);

    QTableView* Table() const { return table_; }
    QPushButton* AddLastButton() const { return addLast_; }
    QPushButton* RemoveButton() const { return remove_; }
    QComboBox* RunningBox() const { return running_; }
    QPushButton* AddRunningButton() const { return addRunning_; }
    QComboBox* FallbackBox() const { return fallback_; }
    QCheckBox* PauseBox() const { return pause_; }
    QLabel* BackendLine() const { return backendLine_; }

    // Captions in the current language.
    void ApplyTexts();

private:
    void CreateControls();
    void Refresh();
    void Save();
    void AddLastFocused();
    void RemoveSelected();
    void AddRunning();
    void FillRunning();
    void AddRule(const std::string& appId);
    void OnFallbackChosen(int index);

    CAutoProfileSwitch& autoSwitch_;
    std::function<int()> activeProfile_;
    CAppRulesTableModel model_;
    QTableView* table_ = nullptr;
    QPushButton* addLast_ = nullptr;
    QPushButton* remove_ = nullptr;
    QComboBox* fallback_ = nullptr;
    QLabel* runningLabel_ = nullptr;
    QComboBox* running_ = nullptr;
    QPushButton* addRunning_ = nullptr;
    QCheckBox* pause_ = nullptr;
    QLabel* backendLine_ = nullptr;
    QLabel* fallbackLabel_ = nullptr;
    QLabel* problemLine_ = nullptr;
    QPushButton* close_ = nullptr;
};

// The window's menu entry that opens the Applications page (one dialog, kept).
class CApplicationsMenu final : public QObject, public CMenuCommandSource {
    Q_OBJECT

public:
    static constexpr int kApplicationsCommand = 32790;

    CApplicationsMenu(CAutoProfileSwitch& autoSwitch, std::function<int()> activeProfile,
                      QWidget& window);

    std::vector<MenuCommand> MenuCommands() const override;
    bool RunMenuCommand(int commandId) override;
    // Shows the page (made at its first opening, a child of the window).
    void Open();
    CApplicationsDialog* Dialog() const { return dialog_; }

private:
    CAutoProfileSwitch& autoSwitch_;
    std::function<int()> activeProfile_;
    QWidget& window_;
    CApplicationsDialog* dialog_ = nullptr;
};

} // namespace tesselix
