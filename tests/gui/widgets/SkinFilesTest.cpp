// The skin that the build generates beside the program: every key and picture that the
// windows ask for is there, fits its window, and the faces meet the background.

#include "core/text/SkinLayouts.h"
#include "gui/widgets/BaseDialog.h"
#include "tests/gui/SkinTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEnterEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScopeGuard>
#include <QTableWidget>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tesselix {
namespace {

// The tests read the generated files themselves, so the skin has to be built before they run.
const std::filesystem::path kSkinFolder = std::filesystem::path(TESSELIX_OUTPUT_DIR) / "Skins";

// The layout file comes first, then the folder in which the pictures it names are looked up.
SkinFile SkinOf(const char* ini) {
    return {kSkinFolder / ini, kSkinFolder};
}

// The key codes of the main window's 105 key buttons, in button order.
constexpr int kKeyButtonCodes[] = {
    30,  48,  46,  32,  18, 33, 34,  35,  23,  36, 37,  38, 50,  49,  24,  25,  16,  19,
    31,  20,  22,  47,  17, 45, 21,  44,  2,   3,  4,   5,  6,   7,   8,   9,   10,  11,
    28,  1,   14,  15,  57, 12, 13,  26,  27,  43, 39,  40, 41,  51,  52,  53,  59,  60,
    61,  62,  63,  64,  65, 66, 67,  68,  87,  88, 311, 69, 338, 339, 327, 335, 329, 337,
    328, 336, 331, 333, 70, 58, 349, 29,  285, 42, 54,  56, 312, 347, 348, 79,  80,  81,
    75,  76,  77,  71,  72, 73, 82,  325, 284, 83, 309, 55, 74,  78,  86,
};

// Brings the codes from 256 upwards into the range below 256: 284 becomes 156 and 349 becomes 221.
// The table has no code between 88 and 284, so a moved code does not meet one that was kept.
int KeyIndexOfCode(int code) {
    return code < 256 ? code : code - 128;
}

// Collects the layout keys of the main window from the same tables that the program uses, then
// adds the names that are built from numbers. A control added to a table is therefore checked
// without a change here.
std::vector<std::string> MainWindowKeys() {
    std::vector<std::string> keys;
    for (const auto& control : kMainPlacedControls) {
        keys.emplace_back(control.key);
    }
    for (const auto& button : kMainImageButtons) {
        keys.emplace_back(button.key);
    }
    for (const auto& control : kMainDirectionAlternatives) {
        keys.emplace_back(control.key);
    }
    for (const auto& hint : kMainArrowHints) {
        keys.emplace_back(hint.key);
    }
    for (int g = 1; g <= 9; ++g) {
        keys.push_back(GButtonSkinKey(g));
    }
    for (const int code : kKeyButtonCodes) {
        // The key name is built from the index, not the code: 30 stays 30, while 311 is looked up
        // as 183.
        keys.push_back(KeyButtonSkinKey(KeyIndexOfCode(code)));
    }
    return keys;
}

// The length is deduced from the array type, so this takes a real array and not a pointer to its
// first entry.
template <std::size_t N> std::vector<std::string> KeysOf(const SkinPlacedControl (&table)[N]) {
    std::vector<std::string> keys;
    for (const auto& control : table) {
        keys.emplace_back(control.key);
    }
    return keys;
}

QSize BackgroundSize(const CSkinLayout& layout) {
    return LoadSkinPicture(layout.BackgroundPath()).size();
}

TEST(GeneratedSkin, EveryLayoutKeyThatTheWindowsReadIsThere) {
    struct Window {
        const char* ini;
        std::vector<std::string> keys;
    };
    const Window windows[] = {
        {"Main.ini", MainWindowKeys()},
        {"Composite.ini", KeysOf(kCompositeControls)},
        {"Profile.ini", KeysOf(kProfileControls)},
    };
    // The six numbers follow the order in which the list is filled, 214 in all. Without this check
    // a table that lost entries would simply be tested less.
    ASSERT_EQ(MainWindowKeys().size(), 64u + 28u + 6u + 2u + 9u + 105u);
    for (const auto& window : windows) {
        const auto layout = CSkinLayout::Load(SkinOf(window.ini));
        for (const char* screenKey : {"Main", "Mask"}) {
            EXPECT_TRUE(layout.Ini().Find("SCREEN", screenKey)) << window.ini << " " << screenKey;
        }
        for (const auto& key : window.keys) {
            EXPECT_TRUE(layout.Ini().Find("BUTTONINFO", key)) << window.ini << " " << key;
        }
    }
    const auto main = CSkinLayout::Load(SkinOf("Main.ini"));
    EXPECT_TRUE(main.Link("").starts_with("https://"));
    // The arrow faces have their own section, with a numbered key for each stem and each of the
    // two arrows.
    for (int n = 1; n <= 2; ++n) {
        for (const auto stem : kMainArrowFaceStems) {
            EXPECT_TRUE(main.Ini().Find("BUTTONINFO2", ArrowFaceSkinKey(stem, n))) << stem << n;
        }
    }
}

TEST(GeneratedSkin, EveryRectangleLiesInsideItsWindow) {
    for (const char* ini : {"Main.ini", "Composite.ini", "Profile.ini"}) {
        const auto layout = CSkinLayout::Load(SkinOf(ini));
        const QRect window(QPoint(0, 0), BackgroundSize(layout));
        // With an empty window each rectangle below would fail, so the test stops with one clear
        // message instead.
        ASSERT_FALSE(window.isEmpty()) << ini;
        // Goes through the keys found in the layout file itself, so entries that none of the
        // tables name are checked as well.
        for (const auto& key : layout.Ini().Keys("BUTTONINFO")) {
            const SkinRect r = layout.ControlRect(key);
            const QRect rect(r.x, r.y, r.width, r.height);
            EXPECT_FALSE(rect.isEmpty()) << ini << " " << key;
            // The whole rectangle has to fit. In a window 1184 wide, x 1180 with width 4 just
            // touches the right edge and passes, while width 5 fails.
            EXPECT_TRUE(window.contains(rect)) << ini << " " << key;
        }
    }
}

TEST(GeneratedSkin, EveryPictureThatTheWindowsLoadIsThereAtTheRightSize) {
    struct WindowPictures {
        const char* ini;
        std::vector<const char*> statePictures;
    };
    const WindowPictures windows[] = {
        {"Main.ini",
         {"main_normal.jpg", "main_over.jpg", "main_down.jpg", "main_disable.jpg",
          "main_color0.jpg", "main_color1.jpg"}},
        {"Composite.ini",
         {"key_normal.jpg",      "key_over.jpg",      "key_down.jpg",      "key_disable.jpg",
          "macro_normal.jpg",    "macro_over.jpg",    "macro_down.jpg",    "macro_disable.jpg",
          "macro2_normal.jpg",   "macro2_over.jpg",   "macro2_down.jpg",   "macro2_disable.jpg",
          "media_normal.jpg",    "media_over.jpg",    "media_down.jpg",    "media_disable.jpg",
          "function_normal.jpg", "function_over.jpg", "function_down.jpg", "function_disable.jpg"}},
        {"Profile.ini", {"Profile_normal.jpg", "Profile_over.jpg", "Profile_down.jpg"}},
    };
    for (const auto& window : windows) {
        const auto layout = CSkinLayout::Load(SkinOf(window.ini));
        const QSize size = BackgroundSize(layout);
        // The mask is compared with the background pixel for pixel in size, since both describe
        // the same window.
        EXPECT_EQ(LoadSkinPicture(layout.MaskPath()).size(), size) << window.ini;
        for (const char* name : window.statePictures) {
            // Faces are cut where the layout places the buttons: the state pictures
            // show the window at its own size.
            EXPECT_EQ(LoadSkinPicture(kSkinFolder / name).size(), size) << name;
        }
    }
    EXPECT_FALSE(LoadSkinPicture(kSkinFolder / "Arrow.jpg").isNull());

    // Lighting bitmaps are drawn at the size of the control that shows them.
    struct Bitmap {
        std::string name;
        const char* control;
    };
    std::vector<Bitmap> bitmaps;
    // Adds the .bmp ending and ties a whole group of pictures to one control, because they take
    // turns in the same place.
    const auto add = [&](std::initializer_list<const char*> names, const char* control) {
        for (const char* name : names) {
            bitmaps.push_back({std::string(name) + ".bmp", control});
        }
    };
    add({"dengup", "dengdown"}, "CONTROL_DengStaPic");
    // These twelve pictures are all measured against the one control named here.
    add({"leftup", "leftdown", "rightup", "rightdown", "upup", "updown", "downup", "downdown",
         "kuosan", "kuosandown", "julong", "julongdown"},
        "CONTROL_BLFXLStaPic");
    add({"sjsup", "sjsdown"}, "CONTROL_HXsjsStaPic");
    add({"hong", "huang", "lv", "lan", "hongok", "huangok", "lvok", "lanok"}, "CONTROL_HONGPIC");
    add({"0", "1", "2", "3", "4"}, "CONTROL_LightSlider");
    add({"5", "6", "7", "8", "9"}, "CONTROL_SpeedSlider");
    add({"user1up", "user1down"}, "CONTROL_USERgjStaPic1");
    add({"user2up", "user2down"}, "CONTROL_USERgjStaPic2");
    const auto main = CSkinLayout::Load(SkinOf("Main.ini"));
    for (const auto& bitmap : bitmaps) {
        // The expected size is read from the layout, so moving or resizing a control there makes
        // its old bitmaps fail here.
        const SkinRect rect = main.ControlRect(bitmap.control);
        EXPECT_EQ(LoadSkinPicture(kSkinFolder / bitmap.name).size(), QSize(rect.width, rect.height))
            << bitmap.name;
    }
}

// Average difference per channel between two pictures over an area.
double MeanDifference(const QImage& a, const QImage& b, const QRect& area) {
    // Both are brought to one format, so that pictures from a file and from a window can be
    // compared channel by channel; transparency is left out.
    const QImage first = a.convertToFormat(QImage::Format_RGB32);
    const QImage second = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    // QRect::bottom() and right() are the last pixels inside the rectangle, hence the comparison
    // with <=.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = first.pixel(x, y);
            const QRgb q = second.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    }
    // Three channels for each pixel: if red differs by 3 everywhere and the others match, the
    // result is 1.0.
    return sum / (3.0 * area.width() * area.height());
}

// Stand-ins for the widget kit's controls, styled to sit on the skin.
const QString kReviewStyle = QStringLiteral(
    "QLabel, QCheckBox { color: #DCE3EA; font: 9pt 'DejaVu Sans'; background: transparent; }"
    "QComboBox, QLineEdit, QTableWidget { color: #DCE3EA; background: #232830;"
    " border: 1px solid #303742; border-radius: 6px; padding: 2px 8px; font: 9pt 'DejaVu Sans'; }"
    "QComboBox:disabled { color: #6E7782; }"
    "QTableWidget { padding: 0; gridline-color: #262B33; }"
    "QTableCornerButton::section { background: #1A1E24; border: none; }"
    "QCheckBox::indicator { width: 14px; height: 14px; border: 1px solid #3B434F;"
    " border-radius: 4px; background: #232830; }"
    "QCheckBox::indicator:checked { background: #2EC4B6; border-color: #2EC4B6; }"
    "QHeaderView::section { color: #8C96A3; background: #1A1E24; border: none;"
    " padding: 4px 8px; font: 9pt 'DejaVu Sans'; }");

// Creates the folder first, because saving an image does not. A folder that is already there is no
// problem.
QString ReviewPath(const char* name) {
    QDir().mkpath(QStringLiteral(TESSELIX_REVIEW_DIR));
    return QStringLiteral(TESSELIX_REVIEW_DIR "/") + QString::fromLatin1(name);
}

// The main window as its controller will build it: every image button placed with its
// faces, some in their other states, and plain widgets where the lighting controls go.
class MainWindowMockup {
public:
    // Shows the dialog, loads the state pictures and only then places the buttons, since Place()
    // takes its faces from the loaded surfaces.
    MainWindowMockup() : dialog_(nullptr, SkinOf("Main.ini")) {
        dialog_.show();
        // The order has to match the values of MainPicture, because Place() uses them as indexes
        // into surfaces_. Swapping two names would give the buttons the wrong faces without an
        // error.
        for (const auto picture :
             {kMainNormalPicture, kMainOverPicture, kMainDownPicture, kMainDisablePicture}) {
            surfaces_.push_back(
                dialog_.LoadStateSurface(picture, CBaseDialog::MissingPicture::EndsProgram));
        }
        for (const auto& button : kMainImageButtons) {
            Place(std::string(button.key), button.faces);
        }
        for (int g = 1; g <= 9; ++g) {
            Place(GButtonSkinKey(g), kMainKeyButtonFaces);
        }
        for (const int code : kKeyButtonCodes) {
            Place(KeyButtonSkinKey(KeyIndexOfCode(code)), kMainKeyButtonFaces);
        }
    }

    CBaseDialog& Dialog() { return dialog_; }
    // at() throws for a key that was not placed, so a misspelt key fails the test instead of
    // adding a null entry.
    CPngButton& Button(const std::string& key) { return *buttons_.at(key); }

    void Caption(const std::string& key, const QString& text, double pointSize = 9) {
        ButtonTextStyle style;
        style.drawText = true;
        style.pointSize = pointSize;
        style.faceName = QStringLiteral("DejaVu Sans");
        // This caption starts at the left instead of the default alignment, with 34 pixels kept
        // free before it and 28 after it.
        if (key == "FUNC_PROFILES") {
            style.margins = QMargins(34, 0, 28, 0);
            style.flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
        }
        Button(key).setText(text);
        Button(key).SetTextStyle(style);
    }

    // Creates a widget of the given type in the rectangle that the layout has for the key. It is
    // shown explicitly, because a child added to a window that is already visible stays hidden.
    template <typename Widget> Widget* Add(const char* key) {
        auto* widget = new Widget(&dialog_); // owned by the dialog
        dialog_.PlaceControl(*widget, key);
        widget->show();
        return widget;
    }

    QLabel* Label(const char* key, const QString& text) {
        auto* label = Add<QLabel>(key);
        label->setText(text);
        return label;
    }

    // The label does not scale its picture, so the bitmap fills the control only if both have the
    // same size, which the picture test above checks.
    QLabel* Bitmap(const char* key, const char* name) {
        auto* label = Add<QLabel>(key);
        label->setPixmap(QPixmap(ToQString(kSkinFolder / name)));
        return label;
    }

private:
    void Place(const std::string& key, const MainFaces& faces) {
        auto* button = new CPngButton(&dialog_); // owned by the dialog
        // Several states may name the same picture; they then share one surface instead of loading
        // it again.
        const auto surface = [this](MainPicture picture) {
            return surfaces_[static_cast<std::size_t>(picture)];
        };
        // The five entries are passed on in the order normal, hover, pressed, disabled, marked.
        dialog_.PlaceImageButton(*button, key,
                                 {surface(faces[0]), surface(faces[1]), surface(faces[2]),
                                  surface(faces[3]), surface(faces[4])});
        button->show();
        buttons_[key] = button;
    }

    // Declared first and therefore destroyed last. buttons_ holds plain pointers to buttons that
    // the dialog owns and deletes.
    CBaseDialog dialog_;
    std::vector<SkinSurface> surfaces_;
    std::map<std::string, CPngButton*> buttons_;
};

TEST(GeneratedSkin, TheMainWindowMeetsItsBackgroundAndIsGrabbedForReview) {
    // Has to exist before the window is built, so that a picture missing during construction is
    // recorded and seen by the check at the end.
    test::FatalProblemRecorder exits;
    MainWindowMockup window;
    CBaseDialog& dialog = window.Dialog();
    // The area compared below is given in fixed pixels and fits a window of this size.
    ASSERT_EQ(dialog.size(), QSize(1184, 484));

    // Plain faces cut from the state pictures continue the background seamlessly.
    const QImage background = LoadSkinPicture(kSkinFolder / "main_back.jpg");
    // Grabbed before captions, marks and tints are set, because each of them would differ from the
    // background.
    const QImage plain = dialog.grab().toImage();
    const QRect keyboard(30, 110, 840, 300);
    const double aligned = MeanDifference(plain, background, keyboard);
    const double shifted = MeanDifference(plain, background.copy(keyboard.translated(1, 1)),
                                          keyboard.translated(-keyboard.topLeft()));
    // JPEG compression changes pixels slightly, so the faces and the background may differ by up
    // to 1.5 levels per channel on average.
    EXPECT_LT(aligned, 1.5);
    EXPECT_GT(shifted, 3 * aligned);

    window.Caption("FUNC_PROFILES", "Gaming");
    window.Caption("FUNC_PROFILE1", "Profile 1");
    window.Caption("FUNC_PROFILE2", "Profile 2");
    window.Caption("FUNC_PROFILE3", "Profile 3");
    window.Caption("FUNC_DEFAULT", "Reset");
    window.Caption("FUNC_SWITCH", "Key Functions");
    window.Caption("FUNC_MACRO", "Macros");
    window.Caption("CONTROL_OK", "OK");
    window.Caption("CONTROL_CANCEL", "Cancel");
    window.Caption("CONTROL2_APPLY", "Apply");
    // 125 is doubled for each step, which gives 125, 250, 500 and 1000 Hz for rates 1 to 4.
    for (int rate = 1; rate <= 4; ++rate) {
        window.Caption("FUNC_REPORT" + std::to_string(rate),
                       QStringLiteral("%1 Hz").arg(125 << (rate - 1)), 8);
    }
    // From here on buttons are put into different states, so that one picture shows marked,
    // disabled, pressed, hovered and tinted faces side by side.
    window.Button("FUNC_PROFILE1").SetMarked(true);
    window.Button("FUNC_REPORT4").SetMarked(true);
    window.Button("CONTROL2_APPLY").setEnabled(false);
    window.Button(KeyButtonSkinKey(30)).SetMarked(true); // A
    window.Button(KeyButtonSkinKey(31)).SetMarked(true); // S
    window.Button(KeyButtonSkinKey(17)).setDown(true);   // W
    window.Button(GButtonSkinKey(3)).SetMarked(true);
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    // Sent directly to the button, so the hover face appears wherever the real pointer is.
    QApplication::sendEvent(&window.Button(KeyButtonSkinKey(18)), &enter); // E
    // The lighting preview tints the keys of the number row.
    for (int code = 2; code <= 11; ++code) {
        // The hue grows by 30 for each key, from 0 for code 2 to 270 for code 11, so the ten keys
        // get different colours and the hue stays below 360. Half strength lets the key face show
        // through.
        window.Button(KeyButtonSkinKey(code))
            .SetTint(QColor::fromHsv((code - 2) * 30, 230, 255), 50, 5);
    }

    // Set after the comparison above, so the styling has no part in it, and before the labels and
    // fields are added, which inherit it from the dialog.
    dialog.setStyleSheet(kReviewStyle);
    window.Label("CONTROL_UsbStatic", "Report Rate");
    window.Label("CONTROL_DengStatic", "Lighting");
    window.Bitmap("CONTROL_DengStaPic", "dengdown.bmp");
    window.Add<QComboBox>("CONTROL_XGcombox")->addItem("Wave");
    window.Label("CONTROL_LightStatic", "Brightness");
    window.Bitmap("CONTROL_LightSlider", "3.bmp");
    window.Label("CONTROL_SpeedStatic", "Speed");
    window.Bitmap("CONTROL_SpeedSlider", "6.bmp");
    window.Label("CONTROL_BLFXStatic", "Direction");
    window.Bitmap("CONTROL_BLFXLStaPic", "leftdown.bmp");
    window.Bitmap("CONTROL_BLFXRStaPic", "rightup.bmp");
    window.Label("CONTROL_HXysStatic", "Color");
    // The label's own style sheet takes precedence over the dialog's, which would leave its
    // background transparent.
    window.Add<QLabel>("CONTROL_HXysButton")
        ->setStyleSheet("background: #E5484D; border: 2px solid #303742; border-radius: 6px;");
    window.Label("CONTROL_HXsjsStatic", "Multicolor");
    window.Bitmap("CONTROL_HXsjsStaPic", "sjsup.bmp");
    window.Label("CONTROL_RGBStatic", "RGB");
    for (const char* box : {"COLOR_R", "COLOR_G", "COLOR_B"}) {
        window.Add<QLineEdit>(box)->setText("229");
    }
    EXPECT_TRUE(dialog.grab().save(ReviewPath("main.png")));
    // An exit code here would mean that a picture required by the window could not be loaded.
    EXPECT_TRUE(exits.ExitCodes().empty());
}

// At 200 % the windows draw the pictures made for twice the resolution, the background and
// the faces cut from the state pictures alike, in the places they have at 100 %; a window
// picture without its sharper twin would be drawn pixel-doubled.
TEST(GeneratedSkin, AtScaleTwoTheWindowsAreDrawnFromTheSharperPictures) {
    // The scale applies to the whole program. The guard resets it however the test ends, or later
    // tests would draw at the last scale set here.
    const auto followTheScreens = qScopeGuard([] { SetSkinScale(std::nullopt); });
    int twins = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kSkinFolder)) {
        const std::filesystem::path picture = entry.path();
        const bool windowPicture = picture.extension() == ".jpg" || picture.extension() == ".bmp";
        // The sharper pictures lie in the same folder. Without this check the loop would look for
        // a twin of each twin.
        if (!windowPicture || picture.stem().string().ends_with("@2x")) {
            continue;
        }
        const std::filesystem::path twin =
            picture.parent_path() /
            (picture.stem().string() + "@2x" + picture.extension().string());
        // Exactly double both ways, because positions in the sharper picture are found by doubling
        // those of the normal one.
        EXPECT_EQ(SkinPictureSize(twin), SkinPictureSize(picture) * 2) << twin;
        ++twins;
    }
    // The loop checks what it finds, so an almost empty folder would pass unnoticed without this
    // lower limit. 38 is the number of bitmaps listed in the picture test above.
    EXPECT_GE(twins, 20 + 38) << "the windows' pictures and the lighting controls' bitmaps";

    // The window at 200 %, with the A key marked: its face comes from the disabled picture.
    struct Rendered {
        QImage picture;
        QRect key;        // where the A key is, in the window's units
        QRect faceSource; // where its face lies in the state picture
    };
    // Draws the same window on a canvas of twice its size, with the skin's scale as the one
    // difference between calls. Scale 2 gives the picture under test and scale 1 the enlarged one
    // to compare it with.
    const auto renderAtTwo = [](qreal skinScale) {
        // Set before the window is built, so that its background and faces are loaded and drawn
        // for this scale.
        SetSkinScale(skinScale);
        MainWindowMockup window;
        CPngButton& key = window.Button(KeyButtonSkinKey(30));
        key.SetMarked(true);
        // The canvas is twice 1184 by 484, so 2368 by 968 pixels. The face source starts one pixel
        // up and left of the face position, just as the button cuts it.
        Rendered rendered{QImage(window.Dialog().size() * 2, QImage::Format_ARGB32_Premultiplied),
                          key.geometry(), QRect(key.FacePosition() - QPoint(1, 1), key.size())};
        // With ratio 2 the window still draws in its own units, and each unit covers two pixels
        // each way. Back at 1 afterwards, the result is an ordinary picture counted in pixels.
        rendered.picture.setDevicePixelRatio(2);
        window.Dialog().render(&rendered.picture);
        rendered.picture.setDevicePixelRatio(1);
        return rendered;
    };
    // Position and size are both doubled: (10, 20) with 30 by 16 becomes (20, 40) with 60 by 32.
    const auto twice = [](const QRect& rect) { return QRect(rect.topLeft() * 2, rect.size() * 2); };
    const Rendered sharp = renderAtTwo(2);
    const Rendered doubled = renderAtTwo(1);
    const QImage sharpBackground = LoadSkinPictureAsIs(kSkinFolder / "main_back@2x.jpg");
    // The keyboard area of the test above, (30, 110) with 840 by 300, in doubled pixels.
    const QRect keyboard(60, 220, 1680, 600);
    const double drawnSharp = MeanDifference(sharp.picture, sharpBackground, keyboard);
    EXPECT_LT(drawnSharp, 1.5);
    // Shows that the limit means something: the enlarged drawing has to be more than three times
    // as far from the sharp background, otherwise the check could not tell the two apart.
    EXPECT_GT(MeanDifference(doubled.picture, sharpBackground, keyboard), 3 * drawnSharp);

    const QImage markedFace =
        LoadSkinPictureAsIs(kSkinFolder / "main_disable@2x.jpg").copy(twice(sharp.faceSource));
    // Both pictures compared below are cut out already, so the area starts at (0, 0).
    const QRect keyArea(QPoint(0, 0), markedFace.size());
    const double faceSharp =
        MeanDifference(sharp.picture.copy(twice(sharp.key)), markedFace, keyArea);
    EXPECT_LT(faceSharp, 2.0);
    // The same contrast for a single key, which shows that button faces and not just the
    // background use the sharper pictures.
    EXPECT_GT(MeanDifference(doubled.picture.copy(twice(doubled.key)), markedFace, keyArea),
              2 * faceSharp);
    EXPECT_TRUE(sharp.picture.save(ReviewPath("main@2x.png")));
}

TEST(GeneratedSkin, TheCompositeDialogPagesAreGrabbedForReview) {
    test::FatalProblemRecorder exits;
    CBaseDialog dialog(nullptr, SkinOf("Composite.ini"));
    dialog.setStyleSheet(kReviewStyle);
    dialog.show();
    // Without a background the two pages would be saved as meaningless pictures, so the test ends
    // here.
    ASSERT_FALSE(dialog.Background().isNull());

    struct PageButton {
        const char* key;
        const char* caption;
    };
    // The order is used below: 0 is the backdrop, 1 and 2 are the first two page buttons and 7 is
    // Apply. The first entry that the key page skips is at 8, so these indexes hold on both pages.
    // The backdrop also has to come first, because widgets created later lie above it.
    const PageButton pageButtons[] = {
        {"CONTROL_BACKDROP", ""},
        {"PAGE_SINGLE_KEY", "Single Key"},
        {"PAGE_MACRO", "Macro"},
        {"PAGE_MEDIA", "Multimedia"},
        {"PAGE_FUNCTION", "Function"},
        {"CONTROL_OK", "OK"},
        {"CONTROL_CANCEL", "Cancel"},
        {"CONTROL2_APPLY", "Apply"},
        {"FUNC_MACRO_RECORD", "Record"},
        {"FUNC_CLEAR", ""},
        {"FUNC_OSK", ""},
        {"CONTROL_TITLE", ""},
        {"FUNC_MACRO_ADD", ""},
        {"FUNC_MACRO_DELETE", ""},
        {"FUNC_MACRO_DELETE2", ""},
        {"FUNC_MACRO_CLEAR", ""},
        {"FUNC_MACRO_UP_TOP", ""},
        {"FUNC_MACRO_UP", ""},
        {"FUNC_MACRO_DOWN", ""},
        {"FUNC_MACRO_DOWN_BOTTOM", ""},
    };
    const SkinPictureSet pages[] = {kCompositeKeyPictures, kCompositeMacroPictures};
    const char* grabs[] = {"composite-key.png", "composite-macro.png"};
    // Loaded once before the loop, since both pages use it for their dialog buttons.
    const SkinSurface disabled = dialog.LoadStateSurface(kCompositeMacroPictures.disable,
                                                         CBaseDialog::MissingPicture::EndsProgram);
    for (std::size_t page = 0; page < std::size(pages); ++page) {
        const auto load = [&](std::string_view name) {
            return dialog.LoadStateSurface(name, CBaseDialog::MissingPicture::EndsProgram);
        };
        const SkinSurface normal = load(pages[page].normal);
        // The dialog buttons sit at the same place on every page; their disabled face
        // comes from the picture that shows everything disabled.
        const ButtonFaces faces{normal, load(pages[page].over), load(pages[page].down), disabled,
                                normal};
        ButtonFaces backdropFaces = faces;
        // The backdrop is disabled further down, so this is the face it shows: the page's own
        // disabled picture, and not the one shared by the dialog buttons.
        backdropFaces.disabled = load(pages[page].disable);
        // Destroyed at the end of each pass, which also removes the buttons from the dialog, so
        // the second page does not show those of the first. The same goes for the widgets below.
        std::vector<std::unique_ptr<CPngButton>> buttons;
        const bool macroPage = page == 1;
        for (const auto& pageButton : pageButtons) {
            const std::string key = pageButton.key;
            // The prefix includes the last underscore, so PAGE_MACRO stays on both pages while the
            // macro editing buttons are left out of the key page.
            if (!macroPage && key.starts_with("FUNC_MACRO_")) {
                continue;
            }
            auto button = std::make_unique<CPngButton>(&dialog);
            dialog.PlaceImageButton(*button, key,
                                    key == "CONTROL_BACKDROP" ? backdropFaces : faces);
            ButtonTextStyle style;
            style.drawText = true;
            style.pointSize = 9;
            style.faceName = QStringLiteral("DejaVu Sans");
            if (key == "FUNC_MACRO_RECORD") {
                style.margins = QMargins(18, 0, 0, 0);
            }
            button->SetTextStyle(style);
            button->setText(QString::fromLatin1(pageButton.caption));
            button->show();
            buttons.push_back(std::move(button));
        }
        buttons[0]->setEnabled(false); // the page's backdrop
        buttons[1]->SetMarked(page == 0);
        buttons[2]->SetMarked(page == 1);
        buttons[7]->setEnabled(false); // Apply
        std::vector<std::unique_ptr<QWidget>> widgets;
        // Takes over a widget of whatever type, places it by its key and keeps it until the page
        // is finished. The move comes last, because the pointer is empty afterwards.
        const auto add = [&](auto widget, const char* key) {
            dialog.PlaceControl(*widget, key);
            widget->show();
            widgets.push_back(std::move(widget));
        };
        const auto label = [&](const char* key, const char* text) {
            add(std::make_unique<QLabel>(QString::fromUtf8(text), &dialog), key);
        };
        label("CONTROL_TIP_STATIC", macroPage ? "Macro Editor" : "Key Assignment");
        if (macroPage) {
            label("MARCO_NAME_SETTING", "Macro name:");
            auto names = std::make_unique<QComboBox>(&dialog);
            names->addItem("Macro 1");
            add(std::move(names), "FUNC_MACRO_LIST");
            auto actions = std::make_unique<QTableWidget>(3, 3, &dialog);
            actions->setHorizontalHeaderLabels({"Key", "Action", "Delay (ms)"});
            actions->verticalHeader()->hide();
            const char* rows[][3] = {
                {"Ctrl", "\u2193", "50"}, {"C", "\u2193", "50"}, {"C", "  \u2191", "0"}};
            for (int row = 0; row < 3; ++row) {
                for (int column = 0; column < 3; ++column) {
                    // The table takes ownership of its items, so they are not deleted here.
                    actions->setItem(row, column,
                                     new QTableWidgetItem(QString::fromUtf8(rows[row][column])));
                }
            }
            for (int column = 0; column < 3; ++column) {
                actions->setColumnWidth(column, 170);
            }
            add(std::move(actions), "FUNC_MACRO_LIST2");
            label("FUNC_MACRO_CYCLES_PROMPT", "Repeat count:");
            auto cycles = std::make_unique<QLineEdit>("1", &dialog);
            add(std::move(cycles), "FUNC_MACRO_CYCLES");
            // The box has no text of its own; its caption is a separate label, because the layout
            // gives each of them its own rectangle.
            add(std::make_unique<QCheckBox>(&dialog), "FUNC_MACRO_RECORD_DELAY");
            label("FUNC_MACRO_RECORD_DELAY2", "Record actual delays");
        } else {
            label("CONTROL_SINGLE_STATIC", "Press the key to assign, or choose a mouse action.");
            auto keyboard = std::make_unique<QCheckBox>(&dialog);
            keyboard->setChecked(true);
            add(std::move(keyboard), "CONTROL_KB_CHECK");
            label("CONTROL_KB_STATIC", "Keyboard key");
            add(std::make_unique<QLineEdit>("Right Ctrl", &dialog), "CONTROL_KEY_EDIT");
            add(std::make_unique<QCheckBox>(&dialog), "CONTROL_MOU_CHECK");
            label("CONTROL_MOU_STATIC", "Mouse action");
            auto mouse = std::make_unique<QComboBox>(&dialog);
            mouse->addItem("Left Button");
            // Matches the unchecked box for the mouse action and shows the style for a disabled
            // list.
            mouse->setEnabled(false);
            add(std::move(mouse), "CONTROL_MOUSE_LIST");
        }
        // Grabbed while the widgets of this page still exist; they are gone after the closing
        // brace.
        EXPECT_TRUE(dialog.grab().save(ReviewPath(grabs[page])));
    }
    // Covers both pages at once: the recorder has collected exit codes since before the dialog was
    // built.
    EXPECT_TRUE(exits.ExitCodes().empty());
}

} // namespace
} // namespace tesselix
