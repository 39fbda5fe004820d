#include "app/TesselixApp.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    tesselix::CTesselixApp::FallBackWithoutDisplay();
    QApplication application(argc, argv);
    return tesselix::CTesselixApp().Run(application);
}
