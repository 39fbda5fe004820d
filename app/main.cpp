#include "app/AppPaths.h"
#include "platform/QtSettingsStore.h"
#include "platform/SystemLanguage.h"
#include "platform/UserPaths.h"
#include "ui/Text.h"

#include <QCoreApplication>
#include <cstdio>

// Until the main window lands, the program reports what it has set up: its paths,
// the chosen language and a few of its texts.
int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const auto paths = tesselix::AppPaths::FromExecutable(tesselix::ExecutablePath());
    const auto languageStore = tesselix::OpenLanguageStore();
    tesselix::CLocalizedText texts(paths.programFolder, languageStore.get(),
                                   tesselix::SystemDefaultLanguageId);
    tesselix::InstallLocalizedText(&texts);

    std::printf("%s\n", tesselix::Text("MAIN_CAPTION").c_str());
    std::printf("language id     0x%04X\n", static_cast<unsigned>(tesselix::CurrentLanguageId()));
    std::printf("program folder  %s\n", paths.programFolder.string().c_str());
    std::printf("per-user folder %s\n", tesselix::PerUserDataFolder().string().c_str());
    std::printf("main skin       %s\n", paths.mainSkin.ini.string().c_str());
    std::printf("no keyboard     %s\n", tesselix::Text("MAIN_NO_DEVICE_PROMPT").c_str());
    tesselix::InstallLocalizedText(nullptr);
    return 0;
}
