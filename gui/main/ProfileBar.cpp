#include "gui/main/ProfileBar.h"

#include "core/device/DeviceCommands.h"
#include "core/text/Text.h"
#include "gui/widgets/PngButton.h"

namespace tesselix {
namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

CProfileBar::CProfileBar(CBaseDialog& window, const MainPictures& pictures)
    : CMainPane(window, pictures) {
    setObjectName(QStringLiteral("ProfileBar"));
    Buttons().AddFromTable({kProfileManagerId, kFirstProfileButtonId, kFirstProfileButtonId + 1,
                            kFirstProfileButtonId + 2, kDefaultId});
}

void CProfileBar::ApplyTexts(int languageIndex) {
    const char* const captions[] = {"PROFILE_1", "PROFILE_2", "PROFILE_3"};
    for (int p = 0; p < kProfileCount; ++p) {
        Buttons().SetCaption(kFirstProfileButtonId + p, Q(Text(captions[p], languageIndex)));
    }
    Buttons().SetCaption(kDefaultId, Q(Text("PROFILE_DEFAULT", languageIndex)));
}

void CProfileBar::ShowProfileName(const std::string& name) {
    Buttons().SetCaption(kProfileManagerId, Q(name));
    // The name sits beside the button's icon and its drop-down arrow.
    if (CPngButton* button = Button(kProfileManagerId)) {
        ButtonTextStyle style = button->TextStyle();
        style.margins = QMargins(34, 0, 28, 0);
        style.flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
        button->SetTextStyle(style);
    }
    Buttons().SetToolTip(kProfileManagerId, Q(Text("PROFILE_TIP") + name));
}

void CProfileBar::CheckProfileButton(int profile) {
    for (int p = 0; p < kProfileCount; ++p) {
        if (CPngButton* button = Button(kFirstProfileButtonId + p)) {
            button->SetMarked(p == profile);
        }
    }
}

} // namespace tesselix
