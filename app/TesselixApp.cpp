#include "app/TesselixApp.h"

#include "core/base/AppPaths.h"
#include "core/base/AppShared.h"
#include "core/base/Locks.h"
#include "core/base/SystemLanguage.h"
#include "core/base/Version.h"
#include "core/device/DevPipeBinding.h"
#include "core/keys/Configuration.h"
#include "core/text/Text.h"
#include "gui/composite/DlgComposite.h"
#include "gui/main/PrivateMessages.h"
#include "gui/main/TesselixDlg.h"
#include "gui/widgets/MessageBoxPrompt.h"
#include "platform/InstanceChannel.h"
#include "platform/QtSettingsStore.h"
#include "platform/Shell.h"
#include "platform/UserPaths.h"

#include <QApplication>
#include <cstdio>
#include <string>

namespace tesselix {

CommandLine ParseCommandLine(const QStringList& arguments) {
    CommandLine line;
    for (const QString& argument : arguments) {
        const auto is = [&](const char* switchName) {
            return argument.compare(QLatin1String(switchName), Qt::CaseInsensitive) == 0;
        };
        if (is("/Kill") || is("--kill")) {
            line.kill = true;
        } else if (is("/Start") || is("--start")) {
            line.startHidden = true;
        } else if (is("--version")) {
            line.version = true;
        }
    }
    return line;
}

bool CTesselixApp::PrintVersionIfAsked(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    if (!ParseCommandLine(arguments).version) {
        return false;
    }
    std::printf("tesselix %.*s\n", static_cast<int>(kTesselixVersion.size()),
                kTesselixVersion.data());
    return true;
}

namespace {

// Binds the device library. A library that refuses to start names the reason on the
// terminal (the emulator's state file, say) before the program ends silently.
DevPipeBindResult BindDeviceLibrary(const std::filesystem::path& programFolder) {
    DevPipeBindResult bound = BindDevPipe(programFolder);
    if (bound.failure != DevPipeBindFailure::None) {
        std::fprintf(stderr, "tesselix: the device library did not start: %s\n",
                     bound.detail.c_str());
    }
    return bound;
}

// Why the single-instance channel cannot be used, for the terminal.
std::string InstanceChannelProblem(const CInstanceChannel& channel) {
    if (channel.ServerName().isEmpty()) {
        return "tesselix: no private runtime folder (XDG_RUNTIME_DIR, mode 0700, your own); "
               "running without the single-instance channel, so /Kill cannot reach a running "
               "instance and a second start is not handed over\n";
    }
    return "tesselix: the single-instance channel " + channel.ServerName().toStdString() +
           " belongs to another user or is being claimed; running without it\n";
}

} // namespace

void CTesselixApp::FallBackWithoutDisplay() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
        !qEnvironmentVariableIsEmpty("DISPLAY") ||
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        return;
    }
    std::fputs("tesselix: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set); running "
               "off screen.\nTo see the window, start it from a desktop session, or under a "
               "virtual display: xvfb-run -a tesselix\n",
               stderr);
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

int CTesselixApp::Run(QApplication& application) {
    // The program lives in the notification area; hiding its window does not end it.
    application.setQuitOnLastWindowClosed(false);
    const auto settings = OpenProgramSettings();
    const AppPaths paths = AppPaths::FromExecutable(ExecutablePath());
    const auto languageStore = OpenLanguageStore();
    CLocalizedText texts(paths.programFolder, languageStore.get(), SystemDefaultLanguageId);
    InstallLocalizedText(&texts);
    ConfigurationLock();
    DeviceWriteLock();

    const CommandLine line = ParseCommandLine(application.arguments().mid(1));
    CInstanceChannel channel;
    if (line.kill) {
        const HandOverResult killed =
            HandOverToRunningInstance(channel.ServerName(), InstanceRequest::Kill);
        if (killed == HandOverResult::Answered || killed == HandOverResult::NoAnswer) {
            InstallLocalizedText(nullptr);
            return 0;
        }
        // An instance that cannot be reached may be running: starting a second one would
        // not end it.
        if (killed != HandOverResult::NoInstance) {
            std::fputs(InstanceChannelProblem(channel).c_str(), stderr);
            InstallLocalizedText(nullptr);
            return 1;
        }
    }
    const CInstanceChannel::InstanceClaim claim = channel.ClaimOrHandOver(InstanceRequest::Open);
    if (claim == CInstanceChannel::InstanceClaim::HandedOver) {
        InstallLocalizedText(nullptr);
        return 0;
    }
    if (claim == CInstanceChannel::InstanceClaim::Unavailable) {
        std::fputs(InstanceChannelProblem(channel).c_str(), stderr);
    }
    const CShell shell;
    shell.StartCompanion(paths.programFolder);

    AppShared shared;
    shared.firstConnectionHandled = line.startHidden;
    Configuration configuration;
    CMessageBoxPrompt prompt;
    const std::filesystem::path programFolder = paths.programFolder;
    CTesselixDlg window(MainWindowContext{
        .paths = paths,
        .settings = *settings,
        .prompt = prompt,
        .shell = shell,
        .shared = shared,
        .configuration = configuration,
        .userFolder = PerUserDataFolder(),
        .bindDevice = [programFolder] { return BindDeviceLibrary(programFolder); },
    });
    InstallAssignmentDialogOnFirstUse(window,
                                      {configuration, shared, shell, *settings, prompt, paths});
    channel.SetHandler([&window](InstanceRequest request) {
        CPrivateMessageEvent message(request == InstanceRequest::Open ? PrivateMessage::Open
                                                                      : PrivateMessage::Kill,
                                     request == InstanceRequest::Open ? kTagOpen : kTagKill);
        QCoreApplication::sendEvent(&window, &message);
    });
    QObject::connect(&window, &CTesselixDlg::shutdownFinished, &application,
                     &QCoreApplication::quit, Qt::QueuedConnection);
    window.show();
    application.exec();
    channel.Close();
    InstallLocalizedText(nullptr);
    return 0;
}

} // namespace tesselix
