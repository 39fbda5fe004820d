/*
 * Creates image buttons on a parent widget, has the window place them by skin key, and keeps them
 * by control id. Captions and tooltips are set through that id, so a button must be added first;
 * for an id not in the set these calls do nothing.
 */
#include "gui/main/ImageButtonSet.h"

#include "gui/main/MainPictures.h"
#include "gui/widgets/BaseDialog.h"
#include "gui/widgets/PngButton.h"

#include <algorithm>

namespace tesselix {

CImageButtonSet::CImageButtonSet(QWidget& parent, const CBaseDialog& window,
                                 const MainPictures& pictures)
    : parent_(parent), window_(window), pictures_(pictures) {}

CPngButton* CImageButtonSet::Add(std::string_view key, int controlId, const MainFaces& faces) {
    auto* button = new CPngButton(&parent_); // owned by the parent widget
    button->setObjectName(ControlName(controlId));
    window_.PlaceImageButton(*button, key, pictures_.Faces(faces));
    // Made while the window is being shown, so it is not shown along with it.
    button->show();
    buttons_[controlId] = button;
    return button;
}

void CImageButtonSet::AddFromTable(std::initializer_list<int> controlIds) {
    // Goes through the table, not the list, so buttons are created in table order whatever order
    // the ids have. An id without a table row is passed over.
    for (const auto& row : kMainImageButtons) {
        if (std::find(controlIds.begin(), controlIds.end(), row.controlId) != controlIds.end()) {
            Add(row.key, row.controlId, row.faces);
        }
    }
}

CPngButton* CImageButtonSet::Find(int controlId) const {
    const auto found = buttons_.find(controlId);
    return found == buttons_.end() ? nullptr : found->second;
}

void CImageButtonSet::SetCaption(int controlId, const QString& text) {
    CPngButton* button = Find(controlId);
    if (button == nullptr) {
        return;
    }
    // Starts from the button's present style, so settings not named here are kept.
    ButtonTextStyle style = button->TextStyle();
    style.drawText = true;
    style.pointSize = 9;
    style.faceName = QStringLiteral("DejaVu Sans");
    button->SetTextStyle(style);
    button->setText(text);
}

void CImageButtonSet::SetToolTip(int controlId, const QString& text) {
    if (CPngButton* button = Find(controlId)) {
        button->SetToolTipText(text, true);
    }
}

} // namespace tesselix
