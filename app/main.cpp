#include "app/TesselixApp.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    if (tesselix::CTesselixApp::PrintVersionIfAsked(argc, argv)) {
        return 0;
    }
    tesselix::CTesselixApp::FallBackWithoutDisplay();
    QApplication application(argc, argv);
    return tesselix::CTesselixApp().Run(application);
}
