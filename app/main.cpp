#include "app/TesselixApp.h"
#include "core/base/AppPaths.h"
#include "gui/widgets/FittingScale.h"
#include "platform/Memory.h"
#include "platform/UserPaths.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    if (tesselix::CTesselixApp::PrintVersionIfAsked(argc, argv)) {
        return 0;
    }
    tesselix::TakeHomeFromPasswordDatabase();
    tesselix::MapLargeBlocksOnTheirOwn();
    tesselix::CTesselixApp::FallBackWithoutDisplay();
    tesselix::CTesselixApp::BeginOpeningDisplay();
    const auto application = tesselix::MakeApplicationThatFits(argc, argv, [] {
        return tesselix::LargestSkinWindow(
            tesselix::AppPaths::FromExecutable(tesselix::ExecutablePath()));
    });
    tesselix::CTesselixApp::EndOpeningDisplay();
    return tesselix::CTesselixApp().Run(*application);
}
