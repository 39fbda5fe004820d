#include "app/AutoProfileWiring.h"

#include "core/text/Text.h"
#include "gui/main/ApplicationsDialog.h"
#include "gui/main/AutoSwitchTexts.h"
#include "gui/main/TesselixDlg.h"
#include "gui/tray/TrayIcon.h"

#include <QAction>

namespace tesselix {

namespace {

// The tray's pause switch, beside the Applications page's: it writes the rules file, so
// that the page, tesselixctl and a later run see the same state.
void AddPauseToTray(CTrayIcon& tray, CAutoProfileSwitch& switcher) {
    QAction* pause = tray.AddCheckEntry("TRAY_PAUSE_AUTO");
    const auto show = [pause, &switcher] {
        pause->setChecked(switcher.Rules().paused);
        // Without rules there is nothing to pause.
        pause->setEnabled(!switcher.Rules().rules.empty());
    };
    show();
    QObject::connect(&switcher, &CAutoProfileSwitch::changed, pause, show);
    QObject::connect(pause, &QAction::triggered, &switcher, [&switcher, show](bool paused) {
        AppRuleSet rules = switcher.Rules();
        rules.paused = paused;
        switcher.SaveRules(rules);
        show();
    });
}

} // namespace

std::unique_ptr<CAutoProfileSwitch>
WireAutoProfileSwitch(CTesselixDlg& window, const std::filesystem::path& rulesFile,
                      CAutoProfileSwitch::BackendMaker makeBackend, CAutoSwitcher::Time debounce) {
    const auto activeProfile = [&window] { return window.ActiveProfile(); };
    auto autoSwitch = std::make_unique<CAutoProfileSwitch>(
        rulesFile,
        CAutoProfileSwitch::Calls{
            // The one call through which the automatic switch changes the keyboard.
            .switchProfile =
                [&window](int profile) {
                    return window.ActiveProfile() == profile || window.SwitchProfile(profile) == 1;
                },
            .activeProfile = activeProfile,
            .unappliedEdits = [&window] { return window.ConfigurationChanged(); },
        },
        std::move(makeBackend), debounce);
    CAutoProfileSwitch* const switcher = autoSwitch.get();
    QObject::connect(&window, &CTesselixDlg::profileSwitchedByButton, switcher,
                     &CAutoProfileSwitch::ManualSwitch);
    QObject::connect(&window, &CTesselixDlg::profileSwitchedByManager, switcher,
                     [switcher, &window] { switcher->ManualSwitch(window.ActiveProfile()); });
    // Only while there are rules does the hidden window read the keyboard for the switch.
    const auto readWhileHidden = [switcher, &window] {
        window.SetReadProfileWhileHidden(!switcher->Rules().rules.empty());
    };
    readWhileHidden();
    QObject::connect(switcher, &CAutoProfileSwitch::changed, &window, readWhileHidden);
    QObject::connect(&window, &CTesselixDlg::profileSwitchedElsewhere, switcher,
                     [switcher, &window] { switcher->ManualSwitch(window.ActiveProfile()); });
    QObject::connect(switcher, &CAutoProfileSwitch::changed, &window, [switcher, &window] {
        if (CTrayIcon* tray = window.TrayIcon()) {
            tray->SetProfileReason(ProfileReasonText(switcher->Status()));
        }
    });
    QObject::connect(switcher, &CAutoProfileSwitch::switchWithheld, &window, [&window] {
        if (CTrayIcon* tray = window.TrayIcon()) {
            tray->ShowNotice(QString::fromStdString(Text("APPS_WITHHELD")));
        }
    });
    if (CTrayIcon* tray = window.TrayIcon()) {
        AddPauseToTray(*tray, *switcher);
    }
    window.AddMenuCommands(*new CApplicationsMenu(*switcher, activeProfile, window)); // a child
    return autoSwitch;
}

} // namespace tesselix
