#include "app/TesselixApp.h"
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
    QApplication application(argc, argv);
    tesselix::CTesselixApp::EndOpeningDisplay();
    return tesselix::CTesselixApp().Run(application);
}
