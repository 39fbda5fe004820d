/*
 * Switches profiles as the focused application changes, by feeding events to switcher_, which
 * decides. A change of the rules file leads through Reload to TakeUpRules, which makes or drops
 * the focus backend; a focus report leads to OnFocus, and the end of a waiting time to OnTimer.
 * These paths end in ArmTimer, which sets the one timer to the switcher's next deadline. Anything
 * new that calls into the switcher and may move its deadline has to call ArmTimer too.
 */
#include "platform/focus/AutoProfileSwitch.h"

#include "core/base/FileIo.h"
#include "platform/toml/AppRulesFile.h"

#include <algorithm>

namespace tesselix {

namespace {

// The program's own windows (X11 class and instance, Wayland app id from the executable or
// the desktop file): focusing them is not leaving the application.
const std::vector<std::string> kOwnAppIds{"tesselix", "example.tesselix.Tesselix"};

QString PathText(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

} // namespace

CAutoProfileSwitch::CAutoProfileSwitch(std::filesystem::path rulesFile, Calls calls,
                                       BackendMaker makeBackend, CAutoSwitcher::Time debounce,
                                       QObject* parent)
    : QObject(parent), rulesFile_(std::move(rulesFile)), calls_(std::move(calls)),
      makeBackend_(std::move(makeBackend)),
      switcher_({.switchProfile = [this](int profile) { return calls_.switchProfile(profile); },
                 .onWithheld = [this] { emit switchWithheld(); },
                 .activeProfile = [this] { return calls_.activeProfile(); }},
                kOwnAppIds, debounce) {
    // A folder that is not there cannot be watched for the file to appear in it.
    CreatePrivateFolder(rulesFile_.parent_path());
    // Must run before Reload below: a backend may report the focused window while it is being
    // made, and OnFocus then reads this clock.
    clock_.start();
    timer_.setSingleShot(true);
    // A coarse timer may fire 5 % late: 17 ms of the debounce, more than the switch takes.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &CAutoProfileSwitch::OnTimer);
    // The folder, because the file is replaced (renamed over) when it is written.
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &CAutoProfileSwitch::Reload);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &CAutoProfileSwitch::Reload);
    // Nobody can be connected to the signals yet, so the owner reads the first state from the
    // getters instead of waiting for changed().
    Reload();
}

CAutoProfileSwitch::~CAutoProfileSwitch() = default;

// Called at each reload, because QFileSystemWatcher forgets a file that was removed or renamed
// over. The folder watch stays and brings the next reload, which adds the new file again.
void CAutoProfileSwitch::WatchFile() {
    const QString folder = PathText(rulesFile_.parent_path());
    const QString file = PathText(rulesFile_);
    if (!watcher_.directories().contains(folder)) {
        watcher_.addPath(folder);
    }
    if (!watcher_.files().contains(file) && std::filesystem::exists(rulesFile_)) {
        watcher_.addPath(file);
    }
}

void CAutoProfileSwitch::Reload() {
    WatchFile();
    const AppRulesLoad load = LoadAppRules(rulesFile_);
    // Set before TakeUpRules, whose changed() signal may make a listener read FileProblem. The
    // rules that came with the load are taken up even when there are errors.
    fileProblem_ = QString::fromStdString(DescribeAppRulesErrors(rulesFile_, load.errors));
    TakeUpRules(load.rules);
}

bool CAutoProfileSwitch::SaveRules(const AppRuleSet& rules) {
    // The file is written first: when that fails, the rules in use and the last file problem stay
    // as they were.
    if (!SaveAppRules(rulesFile_, rules)) {
        return false;
    }
    fileProblem_.clear();
    TakeUpRules(rules);
    return true;
}

void CAutoProfileSwitch::TakeUpRules(const AppRuleSet& rules) {
    // Compared before SetRules replaces the old rules. A reload that finds equal rules, such as
    // one set off by our own save, thus emits nothing.
    const bool changedRules = !(rules == switcher_.Rules());
    switcher_.SetRules(rules);
    if (!switcher_.Watching()) {
        backend_.reset();
        desktop_.clear();
        backendProblem_.clear();
        // A connected backend is kept when the rules change; one is made only when there is none
        // or its connection was lost.
        timer_.stop();
    } else if (backend_ == nullptr || !backend_->Connected()) {
        MakeBackend();
    }
    ArmTimer();
    if (changedRules) {
        emit changed();
    }
}

void CAutoProfileSwitch::MakeBackend() {
    // The old backend must be gone before the new one is made: one on the session bus holds the
    // callback's object path, so the new registration would fail, and its end unloads the KWin
    // script by name.
    backend_.reset();
    FocusBackendChoice choice =
        makeBackend_([this](const FocusedWindow& window) { OnFocus(window); });
    backend_ = std::move(choice.backend);
    desktop_ = choice.desktop;
    backendProblem_ = choice.problem;
}

void CAutoProfileSwitch::RetryBackend() {
    if (switcher_.Watching() && (backend_ == nullptr || !backend_->Connected())) {
        MakeBackend();
        emit changed();
    }
}

std::vector<FocusedWindow> CAutoProfileSwitch::RunningApplications() const {
    std::vector<FocusedWindow> running =
        backend_ != nullptr ? backend_->RunningApplications() : std::vector<FocusedWindow>{};
    // A rule for the program's own window would never apply: it is not offered.
    std::erase_if(running, [](const FocusedWindow& window) {
        return std::any_of(kOwnAppIds.begin(), kOwnAppIds.end(), [&](const std::string& id) {
            return RuleMatches(AppRule{.appId = id}, window);
        });
    });
    return running;
}

void CAutoProfileSwitch::ManualSwitch(int profile) {
    switcher_.ManualSwitch(profile);
    ArmTimer();
    emit changed();
}

QString CAutoProfileSwitch::BackendName() const {
    return backend_ != nullptr ? backend_->Name() : QString();
}

// Milliseconds since construction on a clock that setting the system time does not move. Deadlines
// compare only with times from here.
CAutoSwitcher::Time CAutoProfileSwitch::Now() const {
    return CAutoSwitcher::Time(clock_.elapsed());
}

void CAutoProfileSwitch::OnFocus(const FocusedWindow& window) {
    switcher_.FocusChanged(window, Now());
    ArmTimer();
}

void CAutoProfileSwitch::OnTimer() {
    // Asked right before the switcher acts, so that it goes by the edits present at the deadline
    // and not by those at the focus change.
    switcher_.SetUnappliedEdits(calls_.unappliedEdits());
    switcher_.TimePassed(Now());
    ArmTimer();
    emit changed();
}

void CAutoProfileSwitch::ArmTimer() {
    const std::optional<CAutoSwitcher::Time> deadline = switcher_.Deadline();
    if (!deadline) {
        timer_.stop();
        return;
    }
    // Starting a running timer replaces its wait. With a deadline of 5350 and Now() at 5000 it
    // waits 350 ms; a deadline already past, say 4900, gives 0 and fires from the event loop, not
    // inside this call.
    timer_.start(static_cast<int>(std::max<std::int64_t>(0, (*deadline - Now()).count())));
}

} // namespace tesselix
