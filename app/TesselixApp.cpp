#include "app/TesselixApp.h"

#include "app/AutoProfileWiring.h"
#include "core/base/AppPaths.h"
#include "core/base/AppShared.h"
#include "core/base/FatalProblem.h"
#include "core/base/Locks.h"
#include "core/base/SystemLanguage.h"
#include "core/base/Version.h"
#include "core/device/DevPipeBinding.h"
#include "core/keys/Configuration.h"
#include "core/text/Text.h"
#include "gui/main/KeyboardFileMenu.h"
#include "gui/main/ScriptTarget.h"
#include "gui/main/TesselixDlg.h"
#include "gui/widgets/ApplicationLook.h"
#include "gui/widgets/MessageBoxPrompt.h"
#include "gui/widgets/PrivateMessages.h"
#include "platform/InstanceChannel.h"
#include "platform/QtSettingsStore.h"
#include "platform/SessionBus.h"
#include "platform/Shell.h"
#include "platform/UserPaths.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <string>
#include <utility>

namespace tesselix {

CommandLine ParseCommandLine(const QStringList& arguments) {
    CommandLine line;
    for (const QString& argument : arguments) {
        // The whole argument has to match: "/KILL" counts as "/Kill", but "/Kill=1" matches
        // nothing and is ignored.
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
    // Starts at 1 to leave out the program name, as ParseCommandLine expects. argv is converted by
    // hand because QCoreApplication::arguments() needs an application object.
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    if (!ParseCommandLine(arguments).version) {
        return false;
    }
    // Prints by length, so the version text does not have to end in a zero byte.
    std::printf("tesselix %.*s\n", static_cast<int>(kTesselixVersion.size()),
                kTesselixVersion.data());
    return true;
}

namespace {

// A window system the person can see, where a message box can be answered.
bool HasVisibleDisplay() {
    const QString platform = QGuiApplication::platformName();
    // On the "offscreen" and "minimal" platforms nobody could press the button, and box.exec()
    // would wait forever.
    return qApp != nullptr && platform != QLatin1String("offscreen") &&
           platform != QLatin1String("minimal");
}

// The program cannot go on: the person also sees why when there is a screen to show it on.
// The line on stderr is already written.
[[noreturn]] void ShowProblemAndEnd(int exitCode, const std::string& reason) {
    if (HasVisibleDisplay()) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Tesselix"),
                        QStringLiteral("Tesselix cannot go on."), QMessageBox::Ok);
        QString said = QString::fromStdString(reason);
        if (!said.isEmpty()) {
            said[0] = said[0].toUpper();
        }
        box.setInformativeText(said);
        // The reason names paths from outside: never read as markup (set after the text,
        // which makes the label it goes to).
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

// A request that something at the channel took but never answered: it was not handled, and
// a second instance must not start beside a live one.
std::string NoAnswerProblem(const CInstanceChannel& channel, const char* request) {
    return "tesselix: the process at " + channel.ServerName().toStdString() + " took the " +
           request + " request but did not answer within " +
           std::to_string(kInstanceAnswerTimeout.count() / 1000) +
           " s; it may be hung. Nothing was handed over and no second instance was started\n";
}

// Why the single-instance channel cannot be used, for the terminal.
std::string InstanceChannelProblem(const CInstanceChannel& channel) {
    // An empty server name means that there was no folder to put the channel in. With a name, the
    // channel exists but could not be taken.
    if (channel.ServerName().isEmpty()) {
        return "tesselix: no private runtime folder (XDG_RUNTIME_DIR, mode 0700, your own); "
               "running without the single-instance channel, so /Kill cannot reach a running "
               "instance and a second start is not handed over\n";
    }
    return "tesselix: the single-instance channel " + channel.ServerName().toStdString() +
           " belongs to another user or is being claimed; running without it\n";
}

// What the window system said while the display was being opened; shown only if it opened.
QStringList& DisplayOpeningMessages() {
    // Kept in a function because the message handler is a plain function pointer and has no object
    // in which to carry state.
    static QStringList messages;
    return messages;
}

// First line of the latest "qt.qpa" message, kept as the likely cause in case a fatal message
// follows.
QString& LastDisplayProblem() {
    static QString problem;
    return problem;
}

// The handler that was active before BeginOpeningDisplay, held so that EndOpeningDisplay can put
// it back.
QtMessageHandler& HandlerBeforeOpening() {
    static QtMessageHandler handler = nullptr;
    return handler;
}

void OnMessageWhileOpeningDisplay(QtMsgType type, const QMessageLogContext& context,
                                  const QString& message) {
    // The fatal text itself is only the second choice for the cause: an earlier "qt.qpa" message
    // is preferred when there was one.
    if (type == QtFatalMsg) {
        // Qt would abort with several lines; the person gets one, and a plain failure code.
        const QString cause = LastDisplayProblem().isEmpty()
                                  ? message.section(QLatin1Char('\n'), 0, 0)
                                  : LastDisplayProblem();
        std::fprintf(stderr,
                     "tesselix: cannot open the display: %s; start it from a desktop session, "
                     "or under a virtual display: xvfb-run -a tesselix\n",
                     cause.toLocal8Bit().constData());
        std::fflush(nullptr);
        std::_Exit(kFatalProblemExitCode);
    }
    // The category pointer can be null, and building on an empty string keeps the comparison
    // valid.
    if (QByteArray(context.category != nullptr ? context.category : "").startsWith("qt.qpa")) {
        LastDisplayProblem() = message.section(QLatin1Char('\n'), 0, 0);
    }
    DisplayOpeningMessages() << qFormatLogMessage(type, context, message);
}

bool& FellBackWithoutDisplay() {
    static bool fellBack = false;
    return fellBack;
}

// The off-screen platform cannot raise, shape or fade a window, and has no notification
// area for the icon to follow; it says so for every window. Nothing the person can act on.
bool IsOffScreenPlatformNoise(QtMsgType type, const QString& message) {
    return type == QtWarningMsg &&
           (message.startsWith(QLatin1String("This plugin does not support")) ||
            message.contains(QLatin1String("systemTrayWindowChanged")));
}

QtMessageHandler& HandlerBeforeOffScreen() {
    static QtMessageHandler handler = nullptr;
    return handler;
}

void OnMessageOffScreen(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (!IsOffScreenPlatformNoise(type, message)) {
        HandlerBeforeOffScreen()(type, context, message);
    }
}

} // namespace

void CTesselixApp::BeginOpeningDisplay() {
    HandlerBeforeOpening() = qInstallMessageHandler(OnMessageWhileOpeningDisplay);
}

void CTesselixApp::EndOpeningDisplay() {
    qInstallMessageHandler(HandlerBeforeOpening());
    for (const QString& message : std::exchange(DisplayOpeningMessages(), {})) {
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    }
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        HandlerBeforeOffScreen() = qInstallMessageHandler(OnMessageOffScreen);
    }
}

void CTesselixApp::FallBackWithoutDisplay() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
        !qEnvironmentVariableIsEmpty("DISPLAY") ||
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        return;
    }
    FellBackWithoutDisplay() = true;
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

int CTesselixApp::Run(QApplication& application) {
    // The program lives in the notification area; hiding its window does not end it.
    application.setQuitOnLastWindowClosed(false);
    SetFatalProblemHandler(ShowProblemAndEnd);
    // The name desktops show for the program, such as the notification item's title (the
    // executable's name is lower case). Settings and folders are named on their own.
    QCoreApplication::setApplicationName(QStringLiteral("Tesselix"));
    ApplyApplicationLook(application);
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
        if (killed == HandOverResult::Answered) {
            InstallLocalizedText(nullptr);
            return 0;
        }
        if (killed == HandOverResult::NoAnswer) {
            std::fputs(NoAnswerProblem(channel, "/Kill").c_str(), stderr);
            InstallLocalizedText(nullptr);
            return 1;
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
    if (claim == CInstanceChannel::InstanceClaim::NoAnswer) {
        std::fputs(NoAnswerProblem(channel, "open").c_str(), stderr);
        InstallLocalizedText(nullptr);
        return 1;
    }
    if (FellBackWithoutDisplay()) {
        std::fputs("tesselix: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                   "running off screen. To see the window, start it from a desktop session, "
                   "or under a virtual display: xvfb-run -a tesselix\n",
                   stderr);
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
        .bindDevice = [programFolder] { return BindDevPipe(programFolder); },
        .assignmentDialog = AssignmentDialogUse::MadeOnFirstUse,
    });
    channel.SetHandler([&window](InstanceRequest request) {
        if (request == InstanceRequest::Open) {
            // Answered at once: showing the window may ask something first (no keyboard is
            // connected), and the second start must not wait for the person's answer.
            QCoreApplication::postEvent(&window,
                                        new CPrivateMessageEvent(PrivateMessage::Open, kTagOpen));
            return;
        }
        CPrivateMessageEvent message(PrivateMessage::Kill, kTagKill);
        QCoreApplication::sendEvent(&window, &message);
    });
    // Scripts, desktop shortcuts and tesselixctl reach the window over the session bus.
    CWindowScriptTarget scriptTarget(window, configuration);
    CScriptService scripts(scriptTarget, WholeKeyboardFileFormat());
    CScriptingObject scriptingObject(scripts, scriptTarget);
    if (const std::optional<QDBusConnection> bus = UserSessionBus();
        bus && !scriptingObject.Export(*bus)) {
        std::fputs("tesselix: another program owns example.tesselix.Tesselix on the session "
                   "bus; scripts cannot reach this window\n",
                   stderr);
    }
    QObject::connect(&window, &CTesselixDlg::scriptStateChanged, &scriptingObject,
                     [&scriptingObject](bool configurationChanged, bool byOtherProgram) {
                         scriptingObject.Refresh(configurationChanged, byOtherProgram);
                     });
    QObject::connect(&window, &CTesselixDlg::shutdownFinished, &application,
                     &QCoreApplication::quit, Qt::QueuedConnection);
    // In the notification area first; the window builds its parts when it is first shown.
    if (!window.Start()) {
        return 1;
    }
    // The whole-keyboard file of the bus in the window's menu too; a child of the window.
    window.AddMenuCommands(*new CKeyboardFileMenu(window, configuration, prompt));
    const std::unique_ptr<CAutoProfileSwitch> autoSwitch =
        WireAutoProfileSwitch(window, PerUserDataFolder() / kAppRulesFileName);
    if (autoSwitch != nullptr) {
        CAutoProfileSwitch* switcher = autoSwitch.get();
        scriptingObject.SetAutomaticSwitching([switcher] {
            return !switcher->Rules().rules.empty() && !switcher->Rules().paused &&
                   !switcher->BackendName().isEmpty();
        });
        QObject::connect(switcher, &CAutoProfileSwitch::changed, &scriptingObject,
                         [&scriptingObject] { scriptingObject.Refresh(); });
    }
    application.exec();
    channel.Close();
    InstallLocalizedText(nullptr);
    return 0;
}

} // namespace tesselix
