// Tab, pressed through the X server as a person presses it, takes the amber ring from control
// to control in every window of the program: each control that the focus reaches shows it.

#include "core/keys/KeyCatalogue.h"
#include "core/lighting/LightingControlIds.h"
#include "gui/composite/DlgComposite.h"
#include "gui/composite/MacroPageView.h"
#include "gui/main/AboutBox.h"
#include "gui/main/ApplicationsDialog.h"
#include "gui/main/KeyboardPane.h"
#include "gui/main/LightingPane.h"
#include "gui/main/ProfileBar.h"
#include "gui/main/TesselixDlg.h"
#include "gui/profiles/TesselixDlgProfile.h"
#include "gui/widgets/FocusOrder.h"
#include "gui/widgets/FocusRing.h"
#include "gui/widgets/PictureButton.h"
#include "platform/focus/AutoProfileSwitch.h"
#include "tests/gui/AmberRing.h"
#include "tests/gui/main/MainWindowFixture.h"

#include <QApplication>
#include <QColorDialog>
#include <QMessageBox>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <memory>
#include <set>
#include <string>

namespace tesselix {
namespace {

using namespace std::chrono_literals;
using test::ProcessEventsFor;
using test::WaitFor;

// Opens the program's windows one after another and walks the focus through them, comparing the
// ring's own record of its control and the pixels on screen with where the focus is. The tests
// share one walk, TabRound, which returns how many stops it made and which widget classes it met;
// a test then checks that the expected classes or number of stops were reached. The ring is
// installed on the application after the fixture has set up, so it serves whatever window a test
// opens later.
constexpr KeyCode kCodeA = 30;

// Stands in for the window system where the Applications page needs a backend: connected, with no
// running applications, and without ever reporting a focus change, so no profile switch starts
// during a walk.
class CQuietFocusBackend final : public CFocusBackend {
public:
    QString Name() const override { return QStringLiteral("X11"); }
    bool Connected() const override { return true; }
    std::vector<FocusedWindow> RunningApplications() const override { return {}; }
};

class FocusRingWindowTest : public test::XTestWindowFixture {
protected:
    // The base set-up may skip the test, and the body below would still run: the ring is installed
    // only if it did not.
    void SetUp() override {
        XTestWindowFixture::SetUp();
        if (!IsSkipped()) {
            ring_ = &CFocusRing::Install(*qobject_cast<QApplication*>(qApp));
        }
    }
    // The test owns the installed ring and removes it while the application still exists. After a
    // skipped set-up ring_ is null, which delete accepts.
    void TearDown() override {
        delete ring_;
        XTestWindowFixture::TearDown();
    }

    // For failure messages: an unnamed line edit reads QLineEdit ''.
    static std::string NameOf(const QWidget& control) {
        return std::string(control.metaObject()->className()) + " '" +
               control.objectName().toStdString() + "'";
    }

    // Makes `window` the active window and presses Tab until the focus comes back to where
    // the first press took it (at most `maxPresses`). Every control on the way must show
    // the ring; the controls passed are returned with their kinds.
    struct Round {
        int stops = 0;
        // Exact class names from the meta object, with their namespace; a base class is not listed
        // for a derived control.
        std::set<std::string> kinds;
        bool cameBack = false; // to the first stop
    };
    // The press that returns to the first stop is not counted: with three buttons, presses 1 to 3
    // make three stops and press 4 sets cameBack. So maxPresses must exceed the number of stops by
    // at least one; the default 40 covers 39.
    Round TabRound(QWidget& window, const std::string& what, int maxPresses = 40) {
        window.activateWindow();
        // An EXPECT, as gtest's ASSERT macros cannot be used in a function that returns a value.
        EXPECT_TRUE(WaitFor([&] { return window.isActiveWindow(); })) << what;
        Round round;
        QWidget* first = nullptr;
        for (int press = 0; press < maxPresses; ++press) {
            QWidget* before = QApplication::focusWidget();
            keyboard_.Press(KEY_TAB);
            keyboard_.Release(KEY_TAB);
            // The result is ignored on purpose: in a window with a single stop Tab leaves the
            // focus where it is, and the comparison with `first` below then ends the round.
            WaitFor([&] { return QApplication::focusWidget() != before; }, 200);
            ProcessEventsFor(10);
            QWidget* bearer = RingBearerOf(QApplication::focusWidget());
            if (bearer == nullptr) {
                ADD_FAILURE() << what << ": Tab took the focus out of the window";
                break;
            }
            // Tested before counting, so the first stop is neither counted nor checked twice.
            if (bearer == first) {
                round.cameBack = true;
                break;
            }
            first = first != nullptr ? first : bearer;
            ++round.stops;
            round.kinds.insert(bearer->metaObject()->className());
            EXPECT_EQ(ring_->RingedControl(), bearer) << what << ": " << NameOf(*bearer);
            EXPECT_TRUE(test::ShowsAmberRing(*bearer)) << what << ": " << NameOf(*bearer);
        }
        // Fails when the focus sticks at a later control, or circles among some that exclude the
        // first, until the presses run out.
        EXPECT_TRUE(round.cameBack)
            << what << ": Tab is held at " << NameOf(*QApplication::focusWidget());
        return round;
    }

    CFocusRing* ring_ = nullptr;
};

TEST_F(FocusRingWindowTest, TheMainWindowAndItsLightingPanelRingEveryStop) {
    window_->ShowStep();
    QTest::mouseClick(window_->Lighting()->Picture(lightingcontrol::kLamp), Qt::LeftButton);
    ProcessEventsFor(50);
    // The window with its lighting panel has many controls, so the limit is raised: 80 presses
    // allow 79 stops and the return.
    const auto round = TabRound(*window_, "main window", 80);
    for (const char* kind : {"tesselix::CPngButton", "QLineEdit", "QComboBox"}) {
        EXPECT_TRUE(round.kinds.contains(kind)) << kind << " never reached";
    }
}

TEST_F(FocusRingWindowTest, TheAssignmentDialogAndItsMacroPageRingEveryStop) {
    // The ASSERT leaves only this lambda, not the test.
    const auto click = [&](int controlId) {
        QWidget* control = dialog_->Control(controlId);
        ASSERT_NE(control, nullptr) << controlId;
        QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(4, control->height() / 2));
        ProcessEventsFor(30);
    };
    QTest::mouseClick(window_->Button(*ButtonOfKey(KeyIndexOf(kCodeA), window_->Bank())),
                      Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return dialog_->isVisible(); }));
    EXPECT_EQ(ring_->RingedControl(), nullptr) << "a click opened it: no ring yet";
    const auto keyPage = TabRound(*dialog_, "assignment dialog");
    EXPECT_TRUE(keyPage.kinds.contains("QCheckBox"));
    EXPECT_TRUE(keyPage.kinds.contains("QLineEdit"));
    click(Tesselix_DlgComposite::kCancelId);
    // The same dialog object is opened again below, so it must be gone first; otherwise the next
    // wait would pass at once on the old opening.
    ASSERT_TRUE(WaitFor([&] { return !dialog_->isVisible(); }));

    // A macro with a recorded key, so that its list has rows to step through.
    QTest::mouseClick(window_->Button(CKeyboardPane::kG9Id), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return dialog_->isVisible(); }));
    click(CMacroPageView::kAddId);
    click(CMacroPageView::kRecordId);
    // A key pressed before the recorder holds the keyboard would not be recorded.
    ASSERT_TRUE(WaitFor([&] { return dialog_->MacroPage().Recorder().HasGrab(); }));
    keyboard_.Press(KEY_H);
    keyboard_.Release(KEY_H);
    // Lets the key's events arrive before the second click on the same button ends the recording.
    ProcessEventsFor(100);
    click(CMacroPageView::kRecordId);
    // Without a recorded action the list would have no row, and the walk below would not test what
    // it is meant to.
    ASSERT_FALSE(dialog_->MacroPage().Page().Actions().empty());
    EXPECT_TRUE(TabRound(*dialog_, "macro page").kinds.contains("QTableView"));
    click(Tesselix_DlgComposite::kCancelId);
}

TEST_F(FocusRingWindowTest, TheProfileManagerRingsEveryStop) {
    window_->ProfileBar()->OpenProfileManager();
    CTesselix_DlgProfile* manager = window_->ProfileBar()->ProfileManager();
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(manager));
    EXPECT_TRUE(TabRound(*manager, "profile manager").kinds.contains("QTableView"));
    manager->reject();
}

// Qt's own windows as the program shows them: the about box, a question, the colour dialog
// and the Applications page.
TEST_F(FocusRingWindowTest, TheProgramsOtherWindowsRingEveryStop) {
    // Declared before the cases because the Applications page is built on it; each window is
    // destroyed at the end of its pass through the loop, so the switch outlives it. Its calls are
    // fixed answers, and its rules file lies in the test's own directory.
    CAutoProfileSwitch autoSwitch(
        dir_ / "app-rules.toml",
        CAutoProfileSwitch::Calls{.switchProfile = [](int) { return true; },
                                  .activeProfile = [] { return 1; },
                                  .unappliedEdits = [] { return false; }},
        [](CFocusBackend::Listener) {
            return FocusBackendChoice{std::make_unique<CQuietFocusBackend>(), {}, {}};
        },
        10ms);
    // `make` builds a window only when its turn comes, so no two of them compete for the focus.
    // `leastStops` is a lower bound: more controls than that are fine.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<QWidget>()> make;
        int leastStops;
    };
    const Case cases[] = {
        {"about box", [&] { return std::make_unique<CAboutBox>("https://example.org", shell_); },
         1},
        {"question",
         [] {
             return std::make_unique<QMessageBox>(
                 QMessageBox::Question, "Tesselix", "Write them before switching profiles?",
                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
         },
         3},
        {"colour dialog",
         [] {
             auto dialog = std::make_unique<CFocusReturning<QColorDialog>>(Qt::red);
             // A native dialog would not consist of Qt widgets, so there would be no focus widget
             // to follow and no ring to look for.
             dialog->setOption(QColorDialog::DontUseNativeDialog);
             return dialog;
         },
         8},
        {"applications page",
         [&] { return std::make_unique<CApplicationsDialog>(autoSwitch, [] { return 1; }); }, 4},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QWidget> window = c.make();
        // Shown without a loop of its own, unlike exec(), so that the test goes on and can press
        // the keys.
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get())) << c.name;
        EXPECT_GE(TabRound(*window, c.name).stops, c.leastStops) << c.name;
        window->hide();
        ProcessEventsFor(20);
    }
}

} // namespace
} // namespace tesselix
