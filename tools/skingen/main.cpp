#include "Canvas.h"
#include "Skins.h"

#include <QGuiApplication>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// Generates the program's skin: reads the layout files written by hand and draws every
// picture that the windows load, at the places the layout files give.
//
//   tesselix_skingen <folder of the layout files> <skin folder to write>
int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <layout folder> <skin folder>\n", argv[0]);
        return 2;
    }
    // Drawing needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    tesselix::skingen::LoadSkinFonts();

    const std::filesystem::path layouts = argv[1];
    const std::filesystem::path folder = argv[2];
    std::error_code error;
    std::filesystem::create_directories(folder, error);

    using namespace tesselix::skingen;
    const SkinSource main(layouts / "Main.ini", kMainWindowSize);
    const SkinSource composite(layouts / "Composite.ini", kCompositeWindowSize);
    const SkinSource profile(layouts / "Profile.ini", kProfileWindowSize);
    std::vector<std::string> errors;
    for (const int scale : {1, 2}) {
        SetPictureScale(scale);
        SkinOutput output(folder, scale);
        GenerateMainSkin(main, output);
        GenerateLightingBitmaps(main, output);
        GenerateCompositeSkin(composite, output);
        GenerateProfileSkin(profile, output);
        errors.insert(errors.end(), output.Errors().begin(), output.Errors().end());
    }
    for (const auto* source : {&main, &composite, &profile}) {
        errors.insert(errors.end(), source->Errors().begin(), source->Errors().end());
    }
    for (const auto& message : errors) {
        std::fprintf(stderr, "skingen: %s\n", message.c_str());
    }
    return errors.empty() ? 0 : 1;
}
