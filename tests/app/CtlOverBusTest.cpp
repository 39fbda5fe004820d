// tesselixctl both ways on a private session bus: the same commands through the running
// program and straight to a second emulated keyboard give the same output and exit codes,
// and the two keyboards end up holding the same.

#include "tests/app/ProgramRun.h"
#include "tests/platform/PrivateSessionBus.h"
#include "tests/support/TempDir.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tesselix {
namespace {

using test::CProgramRun;
using test::kTimeoutMs;
using test::TempDir;
using test::WaitFor;

// What one run of the tool left behind. The exit code starts at -1, which none of the expected
// results uses.
struct CtlResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

void WriteText(const std::filesystem::path& path, const std::string& text) {
    // The temporary stream is closed at the end of the statement, so a tool started next reads the
    // whole text.
    std::ofstream(path, std::ios::binary) << text;
}

// The first line where two outputs differ, both ways; empty when they do not.
std::string FirstDifference(const std::string& a, const std::string& b) {
    std::istringstream left(a);
    std::istringstream right(b);
    std::string one;
    std::string other;
    for (int line = 1;; ++line) {
        const bool more = static_cast<bool>(std::getline(left, one));
        const bool moreOther = static_cast<bool>(std::getline(right, other));
        if (!more && !moreOther) {
            return "";
        }
        // The second condition catches an extra line that is itself empty: "x\n" against "x\n\n"
        // gives two empty strings in round 2, but only one of the reads succeeded. Both streams
        // are read in every round, so the line number holds for both.
        if (one != other || more != moreOther) {
            return "line " + std::to_string(line) + ": \"" + one + "\" / \"" + other + "\"";
        }
    }
}

// Keeps two homes, each with its own emulated keyboard: the program runs in programHome_ and is
// reached over a private bus, while directHome_ is used by the tool alone. Both runs a command in
// each and compares; Run and Put are the steps beneath it.
class CtlOverBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        bus_.emplace();
        address_ = bus_->Address();
        ASSERT_FALSE(address_.isEmpty()) << "no dbus-daemon of the test's own";
        // Must come before Start, as a process gets its environment when it starts. Run copies the
        // same environment, which is how the tool finds this bus.
        program_.Environment().insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
        program_.Start({QStringLiteral("/Start")});
        ASSERT_TRUE(WaitFor([&] { return program_.FoundTheKeyboard(); }))
            << program_.Process().readAllStandardError().toStdString();
        // A connection under a name of its own, so the test process never touches the default
        // session bus of whoever runs it.
        QDBusConnection watcher =
            QDBusConnection::connectToBus(address_, QStringLiteral("ctl-over-bus-watcher"));
        // Finding the keyboard does not yet mean being on the bus: without this wait the first
        // command could run before the program has its name there.
        ASSERT_TRUE(WaitFor([&] {
            return watcher.interface()
                ->isServiceRegistered(QStringLiteral("example.tesselix.Tesselix"))
                .value();
        }));
        QDBusConnection::disconnectFromBus(QStringLiteral("ctl-over-bus-watcher"));
    }

    void TearDown() override { bus_.reset(); }

    // The tool in the program's home (over the bus) or in the other one (to its keyboard).
    CtlResult Run(bool overTheBus, const QStringList& arguments) {
        const TempDir& home = overTheBus ? programHome_ : directHome_;
        // Starts from the program's environment and replaces every path that depends on the home,
        // so the two runs differ only in the home and the bus.
        QProcessEnvironment environment = program_.Environment();
        const QString path = QString::fromStdString(home.Path().string());
        environment.insert(QStringLiteral("HOME"), path);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), path + QStringLiteral("/data"));
        // One state file for each home makes two separate keyboards; the program's home gives the
        // path of the keyboard that the program itself holds.
        environment.insert(QStringLiteral("DEVPIPE_EMULATE"),
                           path + QStringLiteral("/keyboard.state"));
        if (!overTheBus) {
            // Without the address the tool cannot find the test's bus, so a run in the other home
            // cannot reach the program by mistake.
            environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        }
        QProcess tool;
        tool.setProcessEnvironment(environment);
        // Lets the tests name files relatively, as in "file.toml", so that messages quoting the
        // name are the same from both homes.
        tool.setWorkingDirectory(path);
        tool.start(QStringLiteral(TESSELIX_OUTPUT_DIR "/tesselixctl"), arguments);
        EXPECT_TRUE(tool.waitForFinished(kTimeoutMs)) << arguments.join(' ').toStdString();
        return {tool.exitCode(), tool.readAllStandardOutput().toStdString(),
                tool.readAllStandardError().toStdString()};
    }

    // The command through the program (`route`: --bus, or nothing for the automatic
    // choice) and with --direct in the other home: the same output and exit code.
    CtlResult Both(const QStringList& arguments, const QString& route = QString()) {
        // --direct is put here, so callers pass only the command. Each command runs once on each
        // keyboard, which keeps the two in step for the next one.
        const CtlResult direct = Run(false, QStringList{QStringLiteral("--direct")} + arguments);
        const CtlResult bus =
            Run(true, route.isEmpty() ? arguments : QStringList{route} + arguments);
        const std::string what = arguments.join(' ').toStdString();
        EXPECT_EQ(bus.exitCode, direct.exitCode) << what << "\n" << bus.err << direct.err;
        // Names the first differing line instead of printing two whole outputs, which can be long
        // for an export.
        EXPECT_EQ(FirstDifference(bus.out, direct.out), "") << what;
        EXPECT_EQ(bus.err, direct.err) << what;
        // One result is enough for the caller's further checks, since any difference from the
        // direct run has been reported above.
        return bus;
    }

    // Both homes hold the same file.
    void Put(const std::string& name, const std::string& text) {
        WriteText(programHome_ / name, text);
        WriteText(directHome_ / name, text);
    }

    TempDir programHome_;
    TempDir directHome_;
    // Declared after programHome_, which it is built from, so it is also destroyed before that
    // folder is removed.
    CProgramRun program_{programHome_};
    // Optional so that the bus starts in SetUp and ends in TearDown instead of living exactly as
    // long as the fixture object.
    std::optional<test::CPrivateSessionBus> bus_;
    QString address_;
};

TEST_F(CtlOverBusTest, TheSameCommandsGiveTheSameThroughTheProgramAndToTheKeyboard) {
    // The program took its keyboard up; the other home's keyboard is made by its first use.
    ASSERT_EQ(Run(false, {QStringLiteral("--direct"), QStringLiteral("status")}).exitCode, 0);

    EXPECT_EQ(Both({QStringLiteral("keys"), QStringLiteral("assign"), QStringLiteral("A"),
                    QStringLiteral("b")})
                  .exitCode,
              0);
    // Makes the second profile active on both keyboards. The next assignment names no profile and
    // lands there, which the export shows below as [profile.2.keys].
    Both({QStringLiteral("profile"), QStringLiteral("2")}, QStringLiteral("--bus"));
    Both({QStringLiteral("keys"), QStringLiteral("assign"), QStringLiteral("C"),
          QStringLiteral("disable")},
         QStringLiteral("--bus"));
    // Refused key assignments end with 2 by either route; the messages on stderr are compared as
    // well.
    EXPECT_EQ(Both({QStringLiteral("keys"), QStringLiteral("assign"), QStringLiteral("F13"),
                    QStringLiteral("b")})
                  .exitCode,
              2);
    EXPECT_EQ(Both({QStringLiteral("keys"), QStringLiteral("assign"), QStringLiteral("NoSuchKey"),
                    QStringLiteral("b")})
                  .exitCode,
              2);
    EXPECT_EQ(Both({QStringLiteral("lighting"), QStringLiteral("set"),
                    QStringLiteral("--brightness"), QStringLiteral("2")})
                  .exitCode,
              0);

    const CtlResult exported = Both({QStringLiteral("export"), QStringLiteral("-")});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_NE(exported.out.find("[profile.2.keys]"), std::string::npos) << exported.out;

    // Touches the active profile, two keys and another profile's lighting, so that one apply has
    // several kinds of change to write.
    Put("file.toml", "active-profile = 1\n[profile.1.keys]\nA = \"default\"\nZ = \"x\"\n"
                     "[profile.3.lighting]\nbrightness = 1\n");
    // Comes before the real apply: had the dry run written anything, the apply below would have
    // less to write, or nothing.
    const CtlResult dryRun =
        Both({QStringLiteral("apply"), QStringLiteral("file.toml"), QStringLiteral("--dry-run")});
    EXPECT_NE(dryRun.out.find("dry run: nothing was written"), std::string::npos) << dryRun.out;
    Both({QStringLiteral("--json"), QStringLiteral("apply"), QStringLiteral("file.toml"),
          QStringLiteral("--dry-run")});
    const CtlResult applied =
        Both({QStringLiteral("apply"), QStringLiteral("file.toml")}, QStringLiteral("--bus"));
    EXPECT_NE(applied.out.find("written and verified"), std::string::npos) << applied.out;
    // The same file a second time: the keyboard already holds all of it, so the tool must find no
    // difference.
    const CtlResult again = Both({QStringLiteral("apply"), QStringLiteral("file.toml")});
    EXPECT_NE(again.out.find("nothing to write"), std::string::npos) << again.out;

    Put("dim.toml", "[profile.1.lighting]\nbrightness = 3\n");
    Both({QStringLiteral("--json"), QStringLiteral("apply"), QStringLiteral("dim.toml")});
    Both({QStringLiteral("keys"), QStringLiteral("assign"), QStringLiteral("--profile"),
          QStringLiteral("1"), QStringLiteral("S"), QStringLiteral("w")},
         QStringLiteral("--bus"));
    // Macros whose names do not fit the keyboard's memory: both ways say so.
    std::string macros;
    for (int m = 0; m < 12; ++m) {
        // Twelve names of 200 characters make 2400 in all. Each repeats its own letter, 'a' to
        // 'l', so no two macros share a name.
        macros += "[[macros]]\nname = \"" + std::string(200, static_cast<char>('a' + m)) +
                  "\"\ncycles = 1\nactions = [\"press A\", \"release A\"]\n";
    }
    Put("names.toml", macros);
    const CtlResult names = Both({QStringLiteral("apply"), QStringLiteral("names.toml")});
    EXPECT_NE(names.out.find("the macro names do not fit"), std::string::npos) << names.out;

    Put("bad.toml", "active-profile = 9\n[profile.1.keys]\nNoSuchKey = \"b\"\n");
    // A file with faults ends with 1, while a bad key on the command line above ends with 2.
    EXPECT_EQ(Both({QStringLiteral("apply"), QStringLiteral("bad.toml")}).exitCode, 1);

    // The two keyboards hold the same, read each straight from its memory once the program
    // has gone.
    QProcess kill;
    // The program's own environment leads this second start to the running instance, which it asks
    // to end.
    kill.setProcessEnvironment(program_.Environment());
    kill.start(QStringLiteral(TESSELIX_OUTPUT_DIR "/tesselix"), {QStringLiteral("/Kill")});
    ASSERT_TRUE(kill.waitForFinished(kTimeoutMs));
    // The first wait covers only the process that asked. The program itself must be gone too
    // before its keyboard's state is read directly.
    ASSERT_TRUE(program_.Process().waitForFinished(kTimeoutMs));
    const CtlResult programs =
        Run(true, {QStringLiteral("--direct"), QStringLiteral("export"), QStringLiteral("-")});
    const CtlResult directs =
        Run(false, {QStringLiteral("--direct"), QStringLiteral("export"), QStringLiteral("-")});
    ASSERT_EQ(programs.exitCode, 0) << programs.err;
    EXPECT_EQ(programs.out, directs.out);
    // Equal outputs could both be wrong, so one known value is checked: file.toml moved the active
    // profile from 2 back to 1, and the refused bad.toml must not have changed it to 9.
    EXPECT_NE(programs.out.find("active-profile = 1"), std::string::npos);
}

TEST_F(CtlOverBusTest, BusWithoutTheProgramIsRefusedAndAMacroKeyGoesToTheKeyboard) {
    // Run with false removes the bus address, so --bus has no program to find and must fail with 3
    // instead of falling back to the keyboard.
    const CtlResult refused =
        Run(false, {QStringLiteral("--bus"), QStringLiteral("profile"), QStringLiteral("2")});
    EXPECT_EQ(refused.exitCode, 3);
    EXPECT_NE(refused.err.find("not running"), std::string::npos) << refused.err;

    const CtlResult macro =
        Run(true, {QStringLiteral("--bus"), QStringLiteral("keys"), QStringLiteral("assign"),
                   QStringLiteral("A"), QStringLiteral("macro:1")});
    // Here the program is running, so the refusal concerns the request: a macro key cannot be
    // assigned over the bus, and the message has to name the option.
    EXPECT_EQ(macro.exitCode, 2);
    EXPECT_NE(macro.err.find("--bus"), std::string::npos) << macro.err;
}

} // namespace
} // namespace tesselix
