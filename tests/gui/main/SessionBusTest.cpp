// The running window on a private session bus, against the emulated keyboard: every call
// is checked in the keyboard's memory and in the window, signals are seen by a watcher on
// another connection, and hostile arguments change nothing.

#include "platform/SessionBus.h"

#include "core/base/Locks.h"
#include "core/edit/KeyboardUseCases.h"
#include "core/keys/KeyCatalogue.h"
#include "core/lighting/LightingControlIds.h"
#include "core/lighting/LightingController.h"
#include "core/lighting/LightingControls.h"
#include "core/lighting/ProfileParamBlock.h"
#include "core/profiles/ChangeMark.h"
#include "gui/main/EditHistoryActions.h"
#include "gui/main/LightingPane.h"
#include "gui/main/ScriptTarget.h"
#include "tests/gui/main/MainWindowFixture.h"
#include "tests/platform/PrivateSessionBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QFile>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>

namespace tesselix {
namespace {

using test::ProcessEventsFor;
using test::WaitFor;

// Codes name keys in the configuration and usages are read from the keyboard's key map, so code 30
// and usage 0x04 both stand for A.
constexpr KeyCode kCodeA = 30;
constexpr KeyCode kCodeC = 46;
constexpr int kUsageA = 0x04;
constexpr int kUsageB = 0x05;
constexpr int kTimeoutMs = 5000;
// Tests append the short error name to this prefix; errors raised by the bus library have names of
// their own and do not carry it.
const QString kErrorPrefix = QStringLiteral("example.tesselix.Tesselix1.Error.");

// Every signal of the interface and every PropertiesChanged, in order, as a watcher hears
// them.
class CSignalLog final : public QObject {
    Q_OBJECT

public:
    // The two lists grow together, so the index of a name is also the index of its arguments. They
    // have to be cleared together for the same reason.
    QStringList names;
    QList<QList<QVariant>> arguments;
    bool Heard(const QString& name) const { return names.contains(name); }
    void Clear() {
        names.clear();
        arguments.clear();
    }

public slots:
    // Takes the raw message, so one slot can serve signals with different arguments and tell them
    // apart by their member name.
    void OnSignal(const QDBusMessage& message) {
        names.push_back(message.member());
        arguments.push_back(message.arguments());
    }
};

// Plays both sides in one process: server_ exports the window's scripting object on a private bus,
// and client_ calls it as a script would. The window answers from the event loop of the same
// thread, so calls are sent asynchronously while events run; a blocking call would hold up its own
// answer.
class SessionBusTest : public test::MainWindowFixture {
protected:
    // Builds from the bus upwards: connections, window, target, service, object, and last the
    // watcher. Each layer takes a reference to the one before it. If an assertion fails here the
    // test body is skipped, but TearDown still runs, which is why it has to cope with members that
    // were never set.
    void SetUp() override {
        MainWindowFixture::SetUp();
        bus_.emplace();
        const QString address = bus_->Address();
        ASSERT_FALSE(address.isEmpty()) << "no dbus-daemon of the test's own";
        // The two connection names must differ: asking for a name that is already in use returns
        // the existing connection, and script and program would then share one.
        server_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address, QStringLiteral("bus-test-program")));
        client_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address, QStringLiteral("bus-test-script")));
        ASSERT_TRUE(server_->isConnected() && client_->isConnected());

        StartWindow();
        target_ = std::make_unique<CWindowScriptTarget>(*window_, configuration_);
        service_ = std::make_unique<CScriptService>(*target_, WholeKeyboardFileFormat());
        object_ = std::make_unique<CScriptingObject>(*service_, *target_);
        ASSERT_TRUE(object_->Export(*server_));
        // Passes the window's changes on to the object, which announces them on the bus. The
        // object is also the connection's context, so the link ends when it is destroyed and the
        // lambda cannot run on a dead object.
        QObject::connect(window_.get(), &CTesselixDlg::scriptStateChanged, object_.get(),
                         [this](bool configurationChanged, bool byOtherProgram) {
                             object_->Refresh(configurationChanged, byOtherProgram);
                         });
        for (const char* name : {"KeyboardArrived", "KeyboardLeft", "ActiveProfileChanged",
                                 "LightingChanged", "ConfigurationChanged"}) {
            // The empty service name accepts any sender. The assertion matters, because a failed
            // subscription would otherwise look like a signal that was never sent.
            ASSERT_TRUE(client_->connect(QString(), QString::fromLatin1(kScriptingObjectPath),
                                         QString::fromLatin1(kScriptingInterface),
                                         QString::fromLatin1(name), &log_,
                                         SLOT(OnSignal(QDBusMessage))));
        }
        // Property changes arrive through the standard properties interface, so the subscriptions
        // above do not cover them.
        ASSERT_TRUE(client_->connect(QString(), QString::fromLatin1(kScriptingObjectPath),
                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                     QStringLiteral("PropertiesChanged"), &log_,
                                     SLOT(OnSignal(QDBusMessage))));
    }

    // Takes things down in the reverse order. The object goes before the service and target it
    // refers to, the connection handles before their names are closed, the bus after both, and the
    // window last, since the target refers to it.
    void TearDown() override {
        object_.reset();
        service_.reset();
        target_.reset();
        client_.reset();
        server_.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("bus-test-script"));
        QDBusConnection::disconnectFromBus(QStringLiteral("bus-test-program"));
        bus_.reset();
        MainWindowFixture::TearDown();
    }

    // A script's call, answered while the window runs its event loop.
    QDBusMessage Call(const QString& method, const QList<QVariant>& arguments = {}) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QString::fromLatin1(kSessionBusName), QString::fromLatin1(kScriptingObjectPath),
            QString::fromLatin1(kScriptingInterface), method);
        call.setArguments(arguments);
        return Call(call);
    }
    QDBusMessage Call(const QDBusMessage& call) {
        // The call gives up after kTimeoutMs, and the wait lasts a second longer, so a call
        // without an answer ends as an error reply and not as an unfinished one.
        const QDBusPendingCall pending = client_->asyncCall(call, kTimeoutMs);
        EXPECT_TRUE(WaitFor([&] { return pending.isFinished(); }, kTimeoutMs + 1000));
        // Signals caused by the call may come in after its reply; these extra events let them
        // reach the log.
        ProcessEventsFor(50);
        return pending.reply();
    }
    // Uses the standard Get call, whose answer is wrapped in a variant that has to be opened. A
    // refused read is recorded as a failure and yields an empty value, so the calling test goes
    // on.
    QVariant Property(const QString& name) {
        QDBusMessage get = QDBusMessage::createMethodCall(
            QString::fromLatin1(kSessionBusName), QString::fromLatin1(kScriptingObjectPath),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QString::fromLatin1(kScriptingInterface) << name;
        const QDBusPendingCall pending = client_->asyncCall(get, kTimeoutMs);
        EXPECT_TRUE(WaitFor([&] { return pending.isFinished(); }));
        const QDBusMessage reply = pending.reply();
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }
    static void ExpectReply(const QDBusMessage& reply) {
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
            << reply.errorName().toStdString() << ": " << reply.errorMessage().toStdString();
    }
    // Each profile's block takes 42 bytes, so field 1 of profile 2 is read from byte 85.
    int ParamByte(int profile, int field) {
        return ReadMemory(DEVPIPE_EMU_AREA_PARAMETERS, 42 * profile + field, 1)[0];
    }
    // What the keyboard holds that calls may change.
    std::vector<std::uint8_t> KeyboardMemory() {
        // Settings, parameters and key maps are joined into one vector, so a single comparison
        // covers all three profiles. Macros and single key colours are not part of it.
        std::vector<std::uint8_t> all = ReadMemory(DEVPIPE_EMU_AREA_SETTINGS, 0, 44);
        for (const auto& [area, length] :
             {std::pair{DEVPIPE_EMU_AREA_PARAMETERS, 3 * 42},
              std::pair{DEVPIPE_EMU_AREA_KEY_MAPS, 3 * static_cast<int>(kKeyMapSize)}}) {
            const std::vector<std::uint8_t> part = ReadMemory(area, 0, length);
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    }
    // A person's edit in the window, not applied.
    void EditInWindow(KeyCode code) {
        {
            // Held only for the write. If composing fails, the assertion leaves the function and
            // the guard releases the lock on the way out.
            std::lock_guard lock(ConfigurationLock());
            ASSERT_TRUE(WriteComposedRecord(
                configuration_, window_->ActiveProfile(), KeyIndexOf(code),
                ComposeKeyRecord(KeyIndexOf(code), {.kind = kKeyKindDisabled})));
        }
        // The record was changed behind the session, so the edit has to be marked by hand.
        // Refusals for unapplied edits depend on this mark.
        window_->Session().MarkEdited();
        ASSERT_TRUE(window_->Session().Unapplied());
    }

    // Optional because the daemon is started in SetUp and has to be stopped at a chosen point of
    // TearDown, after both connections are closed.
    std::optional<test::CPrivateSessionBus> bus_;
    std::unique_ptr<QDBusConnection> server_;
    std::unique_ptr<QDBusConnection> client_;
    std::unique_ptr<CWindowScriptTarget> target_;
    std::unique_ptr<CScriptService> service_;
    std::unique_ptr<CScriptingObject> object_;
    CSignalLog log_;
};

TEST_F(SessionBusTest, SwitchProfileSwitchesTheKeyboardAndTheWindowAndIsAnnounced) {
    ASSERT_EQ(KeyboardActiveProfile(), 0);
    // The bus counts profiles from 1 and the keyboard from 0, so keyboard profile 0 is reported as
    // 1 and SwitchProfile(2) must lead to keyboard profile 1.
    EXPECT_EQ(Property(QStringLiteral("ActiveProfile")).toInt(), 1);

    ExpectReply(Call(QStringLiteral("SwitchProfile"), {2}));
    EXPECT_EQ(KeyboardActiveProfile(), 1);
    EXPECT_EQ(window_->ActiveProfile(), 1);
    EXPECT_EQ(window_->Lighting()->Controller().State().currentProfile, 1);
    EXPECT_EQ(Property(QStringLiteral("ActiveProfile")).toInt(), 2);
    ASSERT_TRUE(WaitFor([&] { return log_.Heard(QStringLiteral("ActiveProfileChanged")); }));
    // The first hit in names, used to fetch the arguments that arrived with that signal.
    const qsizetype at = log_.names.indexOf(QStringLiteral("ActiveProfileChanged"));
    EXPECT_EQ(log_.arguments[at].value(0).toInt(), 2);
    EXPECT_TRUE(log_.Heard(QStringLiteral("PropertiesChanged")));
    // A repeated signal could come late, so some time has to pass before counting one of them
    // means anything.
    ProcessEventsFor(100);
    EXPECT_EQ(log_.names.count(QStringLiteral("ActiveProfileChanged")), 1) << "told once";

    // The next profile after 3 is 1.
    ExpectReply(Call(QStringLiteral("SwitchProfile"), {3}));
    ExpectReply(Call(QStringLiteral("NextProfile")));
    EXPECT_EQ(KeyboardActiveProfile(), 0);
    ExpectReply(Call(QStringLiteral("NextProfile")));
    EXPECT_EQ(KeyboardActiveProfile(), 1);
}

TEST_F(SessionBusTest, AssignKeyWritesTheKeyboardAndIsOneStepOfTheWindowsUndo) {
    const int profile = KeyboardActiveProfile();
    // The starting point is checked so that B after the call, and A again after Undo, both mean a
    // change.
    ASSERT_EQ(KeyUsagesOf(profile, SlotOf(kCodeA)), std::vector<int>{kUsageA});

    ExpectReply(Call(QStringLiteral("AssignKey"), {QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(KeyUsagesOf(profile, SlotOf(kCodeA)), std::vector<int>{kUsageB});
    // The call writes to the keyboard straight away and leaves nothing waiting for Apply, unlike
    // an edit made in the window.
    EXPECT_FALSE(window_->Session().Unapplied());
    EXPECT_EQ(ActiveArea()[static_cast<std::size_t>(KeyIndexOf(kCodeA))].kind, kKeyKindKey);
    ASSERT_TRUE(WaitFor([&] { return log_.Heard(QStringLiteral("ConfigurationChanged")); }));
    const qsizetype at = log_.names.indexOf(QStringLiteral("ConfigurationChanged"));
    // The signal's argument tells whether another program made the change.
    EXPECT_FALSE(log_.arguments[at].value(0).toBool()) << "written by this program";

    ExpectReply(Call(QStringLiteral("Undo")));
    EXPECT_EQ(KeyUsagesOf(profile, SlotOf(kCodeA)), std::vector<int>{kUsageA});
    EXPECT_FALSE(window_->Session().Unapplied());
    ExpectReply(Call(QStringLiteral("Redo")));
    EXPECT_EQ(KeyUsagesOf(profile, SlotOf(kCodeA)), std::vector<int>{kUsageB});

    // After Undo, Redo and this Undo the history is back at its start. The next Undo finds
    // nothing, which shows that the assignment had been recorded as a single step.
    ExpectReply(Call(QStringLiteral("Undo")));
    const QDBusMessage nothing = Call(QStringLiteral("Undo"));
    EXPECT_EQ(nothing.errorName(), kErrorPrefix + QStringLiteral("NothingToUndo"));
    EXPECT_FALSE(nothing.errorMessage().isEmpty());
}

TEST_F(SessionBusTest, SetLightingWritesTheActiveProfileAsOneUndoStep) {
    const int profile = KeyboardActiveProfile();
    const int brightnessBefore = ParamByte(profile, paramfield::kBrightness);
    // Chosen to differ from the present value, 2 if that is 1 and otherwise 1, so the write is
    // bound to be visible.
    const int newBrightness = brightnessBefore == 1 ? 2 : 1;
    ExpectReply(Call(QStringLiteral("SetLighting"),
                     {QVariantMap{{QStringLiteral("brightness"), newBrightness},
                                  {QStringLiteral("color"), QStringLiteral("#12AB34")}}}));
    EXPECT_EQ(ParamByte(profile, paramfield::kBrightness), newBrightness);
    // The text #12AB34 is stored as three bytes in the order written, 0x12, 0xAB and 0x34, and the
    // property gives it back without the leading sign.
    EXPECT_EQ(ReadMemory(DEVPIPE_EMU_AREA_PARAMETERS, 42 * profile + paramfield::kSingleColour, 3),
              (std::vector<std::uint8_t>{0x12, 0xAB, 0x34}));
    // The list of maps arrives in the bus library's own packed form, so it has to be unpacked with
    // qdbus_cast. It has one map per profile, and its index counts from 0 like the keyboard.
    const QList<QVariantMap> lighting =
        qdbus_cast<QList<QVariantMap>>(Property(QStringLiteral("Lighting")));
    ASSERT_EQ(lighting.size(), 3);
    EXPECT_EQ(lighting[profile].value(QStringLiteral("brightness")).toInt(), newBrightness);
    EXPECT_EQ(lighting[profile].value(QStringLiteral("color")).toString(), "12AB34");
    ASSERT_TRUE(WaitFor([&] { return log_.Heard(QStringLiteral("LightingChanged")); }));

    // One step takes back both values.
    ExpectReply(Call(QStringLiteral("Undo")));
    EXPECT_EQ(ParamByte(profile, paramfield::kBrightness), brightnessBefore);
    EXPECT_NE(ReadMemory(DEVPIPE_EMU_AREA_PARAMETERS, 42 * profile + paramfield::kSingleColour, 3),
              (std::vector<std::uint8_t>{0x12, 0xAB, 0x34}));
    // A second Undo would succeed if brightness and colour had been recorded separately.
    EXPECT_EQ(Call(QStringLiteral("Undo")).errorName(),
              kErrorPrefix + QStringLiteral("NothingToUndo"))
        << "the two values were one step";
}

TEST_F(SessionBusTest, PropertiesTellTheKeyboardAndItsMacroMemory) {
    EXPECT_TRUE(Property(QStringLiteral("KeyboardAttached")).toBool());
    EXPECT_GT(Property(QStringLiteral("MacroMemoryCapacity")).toUInt(), 0u);
    EXPECT_LE(Property(QStringLiteral("MacroMemoryUsed")).toUInt(),
              Property(QStringLiteral("MacroMemoryCapacity")).toUInt());
    EXPECT_FALSE(Property(QStringLiteral("AutomaticSwitching")).toBool());

    SetAttached(false);
    // The signal is used as the sign that the window has noticed; reading the property straight
    // after detaching could still give the old answer.
    ASSERT_TRUE(WaitFor([&] { return log_.Heard(QStringLiteral("KeyboardLeft")); }));
    EXPECT_FALSE(Property(QStringLiteral("KeyboardAttached")).toBool());
    // The profile number is valid, so the refusal is owed to the missing keyboard alone.
    const QDBusMessage refused = Call(QStringLiteral("SwitchProfile"), {2});
    EXPECT_EQ(refused.errorName(), kErrorPrefix + QStringLiteral("NoKeyboard"));
    SetAttached(true);
    ASSERT_TRUE(WaitFor([&] { return log_.Heard(QStringLiteral("KeyboardArrived")); }));
    EXPECT_TRUE(Property(QStringLiteral("KeyboardAttached")).toBool());
}

TEST_F(SessionBusTest, HostileArgumentsAreRefusedAndChangeNothing) {
    // 1,048,576 characters, far longer than a key name, an action or a colour, and used in several
    // places below.
    const QString huge(1 << 20, QLatin1Char('A'));
    struct Case {
        const char* method;
        QList<QVariant> arguments;
        QString error; // the error's name after the prefix, or a full name
    };
    // Two kinds of refusal are kept apart. With fitting argument types the call reaches the
    // service, which rejects the value; with the wrong types or number no such method is found,
    // and the bus library answers before the service is involved.
    const QString invalid = kErrorPrefix + QStringLiteral("InvalidArgument");
    const QString wrongSignature = QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod");
    // The values lie just outside the limits where there are limits: profiles 0 and 4 around 1 to
    // 3. The map with a valid brightness and an invalid speed makes sure that one bad entry stops
    // the whole call, so that the good one is not written first.
    const std::vector<Case> cases = {
        {"SwitchProfile", {0}, invalid},
        {"SwitchProfile", {4}, invalid},
        {"SwitchProfile", {-1}, invalid},
        {"SwitchProfile", {QStringLiteral("2")}, wrongSignature},
        {"SwitchProfile", {2, 3}, wrongSignature},
        {"AssignKey", {QStringLiteral("NoSuchKey"), QStringLiteral("B")}, invalid},
        {"AssignKey", {QStringLiteral("A"), QStringLiteral("NoSuchAction")}, invalid},
        {"AssignKey", {QStringLiteral("A"), QStringLiteral("function:12")}, invalid},
        {"AssignKey", {QStringLiteral("A"), QStringLiteral("macro:99")}, invalid},
        {"AssignKey", {huge, QStringLiteral("B")}, invalid},
        {"AssignKey", {QStringLiteral("A"), huge}, invalid},
        {"AssignKey", {QStringLiteral("A")}, wrongSignature},
        {"SetLighting", {QVariantMap{{QStringLiteral("brightness"), 5}}}, invalid},
        {"SetLighting", {QVariantMap{{QStringLiteral("brightness"), -1}}}, invalid},
        {"SetLighting", {QVariantMap{{QStringLiteral("brightness"), 2.5}}}, invalid},
        {"SetLighting", {QVariantMap{{QStringLiteral("glow"), 1}}}, invalid},
        {"SetLighting", {QVariantMap{{QStringLiteral("color"), QStringLiteral("12345")}}}, invalid},
        {"SetLighting", {QVariantMap{{QStringLiteral("color"), huge}}}, invalid},
        {"SetLighting", {QVariantMap{{huge, 1}}}, invalid},
        {"SetLighting", {QVariantMap{{QStringLiteral("effect"), 999}}}, invalid},
        {"SetLighting",
         {QVariantMap{{QStringLiteral("brightness"), 1}, {QStringLiteral("speed"), 9}}},
         invalid},
        {"SetLighting", {QVariantMap{}}, invalid},
        {"SetLighting", {QStringLiteral("brightness=1")}, wrongSignature},
        {"ApplyConfiguration", {QStringLiteral("active-profile = 4"), false}, invalid},
        {"ApplyConfiguration",
         {QStringLiteral("[profile.1.keys]\nNoSuchKey = \"B\""), false},
         invalid},
        {"ApplyConfiguration",
         {QStringLiteral("[profile.1.lighting]\neffect = 999"), true},
         invalid},
        {"ApplyConfiguration", {QStringLiteral("[[[") + huge, false}, invalid},
        {"ApplyConfiguration",
         {QStringLiteral("active-profile = 2"), QStringLiteral("no")},
         wrongSignature},
        {"ApplyConfiguration", {QStringLiteral("active-profile = 2")}, wrongSignature},
        {"ExportConfiguration", {QStringLiteral("file.toml")}, wrongSignature},
    };
    // One snapshot serves all the cases, so a write made by an early case is still found by the
    // comparison after the loop.
    const std::vector<std::uint8_t> before = KeyboardMemory();
    for (const Case& c : cases) {
        const QDBusMessage reply = Call(QString::fromLatin1(c.method), c.arguments);
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << c.method;
        EXPECT_EQ(reply.errorName(), c.error)
            << c.method << ": " << reply.errorMessage().left(200).toStdString();
        // Keeps the message short even for the argument of a million characters, which must not be
        // copied into the error.
        EXPECT_LT(reply.errorMessage().size(), 1000) << "one line, not the argument";
    }
    EXPECT_EQ(KeyboardMemory(), before);
    EXPECT_FALSE(window_->Session().Unapplied());
}

TEST_F(SessionBusTest, AWholeKeyboardFileIsExportedAndAppliedBackAsOneUndoStep) {
    const int profile = KeyboardActiveProfile();
    const QDBusMessage exported = Call(QStringLiteral("ExportConfiguration"));
    ExpectReply(exported);
    // Exported before the key is changed, so applying this text later has exactly one thing to
    // take back, the assignment of A.
    const QString text = exported.arguments().value(0).toString();
    ASSERT_TRUE(text.contains(QStringLiteral("[profile.1.keys]"))) << text.toStdString();
    ExpectReply(Call(QStringLiteral("AssignKey"), {QStringLiteral("A"), QStringLiteral("B")}));
    ASSERT_EQ(KeyUsagesOf(profile, SlotOf(kCodeA)), std::vector<int>{kUsageB});
    // The state with B assigned. It must survive the dry run, and it is also what Undo has to
    // return to after the file was applied.
    const std::vector<std::uint8_t> changed = KeyboardMemory();

    // The dry run tells what the file would take back and writes nothing.
    const QDBusMessage dryRun = Call(QStringLiteral("ApplyConfiguration"), {text, true});
    ExpectReply(dryRun);
    const QStringList lines = dryRun.arguments().value(0).toStringList();
    // One difference gives one line, and it has to name the key concerned.
    ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines[0].contains(QLatin1Char('A'))) << lines[0].toStdString();
    EXPECT_FALSE(dryRun.arguments().value(1).toBool()) << "the names fit";
    EXPECT_EQ(KeyboardMemory(), changed);

    // AssignKey has already been announced. Without clearing the log, the wait below would be
    // satisfied by that older signal.
    log_.Clear();
    const QDBusMessage applied = Call(QStringLiteral("ApplyConfiguration"), {text, false});
    ExpectReply(applied);
    // The real run reports the same lines as the dry run, so a script can rely on what the dry run
    // told it.
    EXPECT_EQ(applied.arguments().value(0).toStringList(), lines);
    EXPECT_EQ(KeyUsagesOf(profile, SlotOf(kCodeA)), std::vector<int>{kUsageA});
    EXPECT_EQ(ActiveArea()[static_cast<std::size_t>(KeyIndexOf(kCodeA))].kind, kKeyKindDefault)
        << "the window shows it";
    EXPECT_FALSE(window_->Session().Unapplied());
    ASSERT_TRUE(WaitFor([&] { return log_.Heard(QStringLiteral("ConfigurationChanged")); }));

    // Applied again, it changes nothing; one undo takes the whole file back.
    const QDBusMessage again = Call(QStringLiteral("ApplyConfiguration"), {text, false});
    ExpectReply(again);
    EXPECT_TRUE(again.arguments().value(0).toStringList().isEmpty());
    ExpectReply(Call(QStringLiteral("Undo")));
    EXPECT_EQ(KeyUsagesOf(profile, SlotOf(kCodeA)), std::vector<int>{kUsageB});
    // The second, empty run must not have left a step in the history; otherwise this Undo would
    // have taken back nothing and A would still be in place.
    EXPECT_EQ(KeyboardMemory(), changed);

    // Lighting alone is announced too.
    log_.Clear();
    const int brightness = ParamByte(profile, paramfield::kBrightness) == 1 ? 2 : 1;
    // The file counts profiles from 1, hence the added 1. It names one value of one profile, and
    // what it leaves out is not touched.
    ExpectReply(Call(QStringLiteral("ApplyConfiguration"),
                     {QStringLiteral("[profile.%1.lighting]\nbrightness = %2\n")
                          .arg(profile + 1)
                          .arg(brightness),
                      false}));
    EXPECT_EQ(ParamByte(profile, paramfield::kBrightness), brightness);
    EXPECT_TRUE(WaitFor([&] { return log_.Heard(QStringLiteral("LightingChanged")); }));
    // Asked through the property rather than the keyboard's memory, since the window keeps its own
    // copy of the lighting, which the file's write would otherwise leave out of date.
    EXPECT_EQ(qdbus_cast<QList<QVariantMap>>(Property(QStringLiteral("Lighting")))
                  .value(profile)
                  .value(QStringLiteral("brightness"))
                  .toInt(),
              brightness)
        << "the window's lighting is read again after the file";

    // Over the window's unapplied edits a file is refused; its dry run is not.
    EditInWindow(kCodeC);
    EXPECT_EQ(Call(QStringLiteral("ApplyConfiguration"), {text, false}).errorName(),
              kErrorPrefix + QStringLiteral("UnappliedEdits"));
    // A dry run writes nothing, so the unapplied edits are not at risk and it may go ahead.
    ExpectReply(Call(QStringLiteral("ApplyConfiguration"), {text, true}));
    EXPECT_EQ(KeyUsagesOf(profile, SlotOf(kCodeA)), std::vector<int>{kUsageB});
    // The edit of C is still in the window after both calls, neither applied nor lost.
    EXPECT_EQ(ActiveArea()[static_cast<std::size_t>(KeyIndexOf(kCodeC))].kind, kKeyKindDisabled);
}

// The methods, signals and properties of the interface with their arguments' types, one a
// line, sorted: "method Name(s,b) -> (as,b)" (a method's answers after the arrow).
std::string InterfaceMembers(const QString& xml) {
    // Reads the description element by element: a start tag opens a member, its arguments are
    // collected, and the end tag adds the finished line. Malformed text ends the loop early, and
    // the result then holds just the members completed so far.
    QStringList members;
    QXmlStreamReader reader(xml);
    bool inside = false;
    QString member;
    QStringList in;
    QStringList out;
    const auto isMember = [](const QString& name) {
        return name == QStringLiteral("method") || name == QStringLiteral("signal") ||
               name == QStringLiteral("property");
    };
    while (!reader.atEnd()) {
        reader.readNext();
        const QString name = reader.name().toString();
        const QXmlStreamAttributes attributes = reader.attributes();
        if (reader.isStartElement() && name == QStringLiteral("interface")) {
            // A running object also describes standard interfaces such as the one for properties.
            // They are skipped here, as the document is compared for the scripting interface only.
            inside = attributes.value(QStringLiteral("name")) ==
                     QString::fromLatin1(kScriptingInterface);
        } else if (inside && reader.isStartElement() && isMember(name)) {
            // Starts a new member. A property has no arguments, so its own type takes their place,
            // giving a line such as "property Name(i)"; whether it can be written is not recorded.
            member = name + QLatin1Char(' ') + attributes.value(QStringLiteral("name")).toString();
            in = name == QStringLiteral("property")
                     ? QStringList{attributes.value(QStringLiteral("type")).toString()}
                     : QStringList();
            out.clear();
        } else if (inside && reader.isStartElement() && name == QStringLiteral("arg")) {
            // Only a method can have answers. An argument without a direction counts as input,
            // which is the standard's default for methods, and all of a signal's arguments go into
            // the first list.
            const bool answer =
                member.startsWith(QStringLiteral("method")) &&
                attributes.value(QStringLiteral("direction")) == QStringLiteral("out");
            (answer ? out : in).push_back(attributes.value(QStringLiteral("type")).toString());
        } else if (inside && reader.isEndElement() && isMember(name)) {
            members.push_back(
                member + QLatin1Char('(') + in.join(QLatin1Char(',')) + QLatin1Char(')') +
                (out.isEmpty()
                     ? QString()
                     : QStringLiteral(" -> (") + out.join(QLatin1Char(',')) + QLatin1Char(')')));
        } else if (reader.isEndElement() && name == QStringLiteral("interface")) {
            inside = false;
        }
    }
    // Sorting makes the comparison independent of the order in which the members are declared.
    members.sort();
    return members.join(QLatin1Char('\n')).toStdString();
}

TEST_F(SessionBusTest, TheInterfaceIsWhatItsDocumentSays) {
    QDBusMessage introspect = QDBusMessage::createMethodCall(
        QString::fromLatin1(kSessionBusName), QString::fromLatin1(kScriptingObjectPath),
        QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    const QDBusMessage reply = Call(introspect);
    ExpectReply(reply);
    // The path starts at the test's source folder, so the document is found wherever the test is
    // run from.
    QFile document(QStringLiteral(QT_TESTCASE_SOURCEDIR
                                  "/../../resources/dbus/example.tesselix.Tesselix1.xml"));
    ASSERT_TRUE(document.open(QIODevice::ReadOnly));
    const std::string documented = InterfaceMembers(QString::fromUtf8(document.readAll()));
    // Keeps the comparison below from passing on two empty texts, which a wrong interface name
    // would give for both sides.
    EXPECT_NE(documented.find("method ApplyConfiguration(s,b) -> (as,b)"), std::string::npos)
        << documented;
    EXPECT_EQ(InterfaceMembers(reply.arguments().value(0).toString()), documented);
}

TEST_F(SessionBusTest, CallsThatWriteKeysLeaveTheWindowsUnappliedEditsAlone) {
    const int profile = KeyboardActiveProfile();
    EditInWindow(kCodeC);
    // The keyboard's map does not contain the edit of C yet, so it shows both a refused call that
    // writes and an edit that was applied by accident.
    const std::vector<std::uint8_t> keyMap = KeyMapOf(profile);

    // Each of the three would be valid otherwise or end in another error: with an empty history
    // Undo must still name the unapplied edits and not the missing step.
    for (const auto& [method, arguments] : std::vector<std::pair<QString, QList<QVariant>>>{
             {QStringLiteral("AssignKey"), {QStringLiteral("A"), QStringLiteral("B")}},
             {QStringLiteral("SwitchProfile"), {2}},
             {QStringLiteral("Undo"), {}}}) {
        const QDBusMessage reply = Call(method, arguments);
        EXPECT_EQ(reply.errorName(), kErrorPrefix + QStringLiteral("UnappliedEdits"))
            << method.toStdString();
    }
    EXPECT_EQ(KeyMapOf(profile), keyMap);
    EXPECT_EQ(KeyboardActiveProfile(), profile);
    EXPECT_TRUE(window_->Session().Unapplied());
    EXPECT_EQ(ActiveArea()[static_cast<std::size_t>(KeyIndexOf(kCodeC))].kind, kKeyKindDisabled);

    // Lighting is written at once in the window as well: it goes on.
    ExpectReply(Call(QStringLiteral("SetLighting"),
                     {QVariantMap{{QStringLiteral("report-rate"), QStringLiteral("2")}}}));
    // The rate given as "2" is stored as 1, so the value a script passes is not the byte that the
    // keyboard holds.
    EXPECT_EQ(ParamByte(profile, paramfield::kReportRate), 1);
    EXPECT_TRUE(window_->Session().Unapplied());
}

TEST_F(SessionBusTest, AnotherProgramsWriteIsAnnouncedAsSuch) {
    const int profile = KeyboardActiveProfile();
    std::vector<std::uint8_t> keyMap = KeyMapOf(profile);
    const int slot = SlotOf(kCodeA);
    // A slot takes three bytes, so slot 10 would lie at bytes 30 to 32 of its profile's map. The
    // copy supplies the length and is then set to zero.
    std::vector<std::uint8_t> disabled(keyMap.begin() + slot * 3, keyMap.begin() + slot * 3 + 3);
    disabled[0] = 0;
    disabled[1] = 0;
    disabled[2] = 0;
    // Goes past the window into the keyboard's memory, as a write by another program would, so the
    // window is not told by this step.
    WriteMemory(DEVPIPE_EMU_AREA_KEY_MAPS, profile * static_cast<int>(kKeyMapSize) + slot * 3,
                disabled);
    // The mark bears a process number other than our own, which is how the window can tell that
    // the change was not its own.
    ASSERT_TRUE(LeaveChangeMark(ChangeMarkPath(Places().profileFolder), ::getpid() + 1));
    ASSERT_TRUE(WaitFor([&] { return log_.Heard(QStringLiteral("ConfigurationChanged")); }));
    const qsizetype at = log_.names.indexOf(QStringLiteral("ConfigurationChanged"));
    // The counterpart to the AssignKey test, where the same argument is false.
    EXPECT_TRUE(log_.arguments[at].value(0).toBool());
}

TEST_F(SessionBusTest, TheWindowsOwnLightingChangeIsAnnounced) {
    CLightingController& controller = window_->Lighting()->Controller();
    // Picks a position other than the present one, because moving the slider to where it already
    // stands would change nothing worth announcing.
    const int position = BrightnessSliderPosition(controller.State()) == 0 ? 1 : 0;
    // Moved in the window and not through the bus, so the signal has to come from the window's own
    // report of the change.
    controller.OnSliderMoved(lightingcontrol::kBrightnessSlider, position);
    ASSERT_TRUE(WaitFor([&] { return log_.Heard(QStringLiteral("LightingChanged")); }));
    const QList<QVariantMap> lighting =
        qdbus_cast<QList<QVariantMap>>(Property(QStringLiteral("Lighting")));
    ASSERT_EQ(lighting.size(), 3);
    EXPECT_EQ(lighting[KeyboardActiveProfile()].value(QStringLiteral("brightness")).toInt(),
              position);
}

// An undo in the window itself (its menu, Ctrl+Z) changes the keyboard as a script's call
// does, and is announced as such.
TEST_F(SessionBusTest, TheWindowsOwnUndoIsAnnounced) {
    const int profile = KeyboardActiveProfile();
    const int brightnessBefore = ParamByte(profile, paramfield::kBrightness);
    ExpectReply(Call(QStringLiteral("SetLighting"),
                     {QVariantMap{{QStringLiteral("brightness"), brightnessBefore == 1 ? 2 : 1}}}));
    // The announcement of the call itself has to arrive before the log is cleared. If it came
    // later, it could be mistaken for that of the undo.
    ASSERT_TRUE(WaitFor([&] { return log_.Heard(QStringLiteral("LightingChanged")); }));
    log_.Clear();
    // Runs the command behind the menu entry directly, so no menu has to be opened.
    ASSERT_TRUE(window_->EditHistory()->RunMenuCommand(CEditHistoryActions::kUndoCommand));
    EXPECT_EQ(ParamByte(profile, paramfield::kBrightness), brightnessBefore);
    EXPECT_TRUE(WaitFor([&] { return log_.Heard(QStringLiteral("LightingChanged")); }));
}

TEST_F(SessionBusTest, ShowWindowShowsTheHiddenWindow) {
    window_->hide();
    ASSERT_FALSE(window_->isVisible());
    // The scripting object keeps answering while the window is hidden, which is what makes this
    // call of use.
    ExpectReply(Call(QStringLiteral("ShowWindow")));
    EXPECT_TRUE(WaitFor([&] { return window_->isVisible(); }));
}

// Needs no window, so it runs without the fixture and brings its own bus.
TEST(SessionBusName, OwningTheNameTwiceOnOneConnectionOnlyConfirms) {
    const test::CPrivateSessionBus bus;
    const QString address = bus.Address();
    ASSERT_FALSE(address.isEmpty()) << "no dbus-daemon of the test's own";
    {
        // The scope ends the life of both handles before the names are closed below, since a
        // connection stays open while a handle to it remains.
        QDBusConnection first = QDBusConnection::connectToBus(address, QStringLiteral("first"));
        QDBusConnection second = QDBusConnection::connectToBus(address, QStringLiteral("second"));
        // The first request gains the name, and a repeat on the same connection merely finds it
        // already held. The second connection is a different client to the bus and is refused.
        EXPECT_TRUE(OwnSessionBusName(first));
        EXPECT_TRUE(OwnSessionBusName(first));
        EXPECT_FALSE(OwnSessionBusName(second));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("first"));
    QDBusConnection::disconnectFromBus(QStringLiteral("second"));
}

} // namespace
} // namespace tesselix

#include "SessionBusTest.moc"
