#include "gui/widgets/FittingScale.h"

#include <QApplication>
#include <gtest/gtest.h>

// Leaks of the system libraries under the xcb platform (the session bus connection) are
// not ours; the leak checker of sanitised builds reads these suppressions.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

int main(int argc, char* argv[]) {
    // Without a display the widgets still work off screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Made as the program makes it, at a scale at which the skinned windows fit.
    const auto application = tesselix::MakeApplicationThatFits(argc, argv, [] {
        return tesselix::LargestSkinWindow(
            tesselix::AppPaths::FromExecutable(TESSELIX_OUTPUT_DIR "/tesselix"));
    });
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
