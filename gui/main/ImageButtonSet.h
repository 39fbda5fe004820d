#pragma once

#include "core/text/SkinLayouts.h"
#include "gui/widgets/ControlName.h"

#include <QString>
#include <map>
#include <string_view>

class QWidget;

namespace tesselix {

class CBaseDialog;
class CPngButton;
struct MainPictures;

// The image buttons of one part of the main window, by control id: made on a parent
// widget, placed from the window's skin and given their faces from the state pictures.
class CImageButtonSet {
public:
    CImageButtonSet(QWidget& parent, const CBaseDialog& window, const MainPictures& pictures);

    // Makes the button of skin key `key`; a button made again under the same id replaces
    // the earlier one in the set (the earlier widget stays where it is).
    CPngButton* Add(std::string_view key, int controlId, const MainFaces& faces);
    // Makes the buttons of the window's image-button table whose ids are listed.
    void AddFromTable(std::initializer_list<int> controlIds);

    CPngButton* Find(int controlId) const;
    const std::map<int, CPngButton*>& All() const { return buttons_; }

    // The caption drawn over a button's face, in the window's caption font.
    void SetCaption(int controlId, const QString& text);
    void SetToolTip(int controlId, const QString& text);

private:
    QWidget& parent_;
    const CBaseDialog& window_;
    const MainPictures& pictures_;
    std::map<int, CPngButton*> buttons_; // owned by the parent widget
};

} // namespace tesselix
