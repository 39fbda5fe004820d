#pragma once

#include "core/apprules/AutoSwitcher.h"
#include "platform/focus/FocusBackend.h"

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>

namespace tesselix {

// The automatic profile switch of the running program: the core's switcher fed by a focus
// backend and a single-shot timer, over the rules file, which it follows as tesselixctl
// or an editor changes it. Without rules it holds no backend and no timer runs.
class CAutoProfileSwitch final : public QObject {
    Q_OBJECT

public:
    struct Calls {
        // Makes a profile (0..2) the keyboard's active one; true when it did.
        CAutoSwitcher::SwitchCall switchProfile;
        // The keyboard's active profile, -1 while unknown.
        std::function<int()> activeProfile;
        // Whether the window holds unapplied edits.
        std::function<bool()> unappliedEdits;
    };
    // Makes backends; tests give a fake. By default MakeFocusBackend.
    using BackendMaker = std::function<FocusBackendChoice(CFocusBackend::Listener)>;

    CAutoProfileSwitch(std::filesystem::path rulesFile, Calls calls,
                       BackendMaker makeBackend = MakeFocusBackend,
                       CAutoSwitcher::Time debounce = CAutoSwitcher::kDefaultDebounce,
                       QObject* parent = nullptr);
    ~CAutoProfileSwitch() override;

    const AppRuleSet& Rules() const { return switcher_.Rules(); }
    const std::filesystem::path& RulesFile() const { return rulesFile_; }
    // Writes the rules file and takes the rules up; false when the file could not be written.
    bool SaveRules(const AppRuleSet& rules);
    // The faults of the rules file as last read, for people; empty when it is good.
    const QString& FileProblem() const { return fileProblem_; }

    // The person switched the profile (window, tray, command line, bus).
    void ManualSwitch(int profile);

    const SwitchStatus& Status() const { return switcher_.Status(); }
    const std::optional<FocusedWindow>& LastFocused() const { return switcher_.LastFocused(); }
    // The backend in use ("X11", "wlroots"), empty while none is.
    QString BackendName() const;
    // While rules exist but no backend serves: the desktop found and what it lacks.
    const QString& Desktop() const { return desktop_; }
    const QString& BackendProblem() const { return backendProblem_; }
    bool TimerRunning() const { return timer_.isActive(); }
    // Asks the desktop again when rules exist but no backend serves (an extension enabled
    // since, a compositor restarted).
    void RetryBackend();
    // The applications with windows, where the backend can list them.
    std::vector<FocusedWindow> RunningApplications() const;

signals:
    // Status(), the backend or the rules changed.
    void changed();
    // A switch was withheld for unapplied edits; once for each stretch of them.
    void switchWithheld();

private:
    void Reload();
    void MakeBackend();
    void TakeUpRules(const AppRuleSet& rules);
    void WatchFile();
    void OnFocus(const FocusedWindow& window);
    void OnTimer();
    void ArmTimer();
    CAutoSwitcher::Time Now() const;

    std::filesystem::path rulesFile_;
    Calls calls_;
    BackendMaker makeBackend_;
    CAutoSwitcher switcher_;
    std::unique_ptr<CFocusBackend> backend_;
    QString desktop_;
    QString backendProblem_;
    QString fileProblem_;
    QFileSystemWatcher watcher_;
    QTimer timer_;
    QElapsedTimer clock_;
};

} // namespace tesselix
