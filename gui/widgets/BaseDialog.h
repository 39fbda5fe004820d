#pragma once

#include "core/base/AppPaths.h"
#include "core/text/SkinLayout.h"
#include "gui/widgets/PngButton.h"
#include "gui/widgets/SkinPicture.h"

#include <QDialog>
#include <QPixmap>
#include <QPoint>
#include <optional>
#include <string_view>

namespace tesselix {

// The base of every skinned window: a frameless window as large as its background
// picture, shaped by its mask picture, painted from the background and moved by dragging
// its background. The skin file gives the pictures and every control's rectangle.
//
// A window sets itself up in OnInitDialog(), which runs when it is shown for the first
// time after construction or after it was closed by OK or Cancel. Derived windows override
// it, call the base first and then place their controls with the operations below.
class CBaseDialog : public QDialog {
    Q_OBJECT

public:
    CBaseDialog(QWidget* parent, SkinFile skin);
    ~CBaseDialog() override;

    const SkinFile& Skin() const { return skin_; }
    // The layout as read by the last initialisation.
    const CSkinLayout& Layout() const { return layout_; }
    // Decoded when first painted or asked for; null before initialisation and after OK or
    // Cancel.
    const QPixmap& Background() const;

    // Moves and sizes a control to the rectangle of `key`.
    void PlaceControl(QWidget& control, std::string_view key) const;
    // Places an image button, takes the rectangle's corner as its face position and gives
    // it its five faces; a missing key leaves it disabled, 1 x 1 at (1, 1).
    void PlaceImageButton(CPngButton& button, std::string_view key, const ButtonFaces& faces) const;
    // Places an image button by `key` but cuts all five of its faces from `surface` at the
    // position of `faceKey` in "BUTTONINFO2".
    void PlaceImageButton(CPngButton& button, std::string_view key, std::string_view faceKey,
                          const SkinSurface& surface) const;
    // Moves a control to the corner of the rectangle of `key`, keeping its size.
    void MoveControl(QWidget& control, std::string_view key) const;

    // What a window does when one of its state pictures cannot be loaded.
    enum class MissingPicture { Blank, EndsProgram };

    // Prepares a state picture of the skin folder as a surface sized to this window's
    // client area (so after OnInitDialog), to be decoded when first drawn. For a missing
    // or unknown picture when asked to, the program ends (EndProgramWithProblem) and the result is
    // null; otherwise a missing picture gives a blank surface.
    SkinSurface LoadStateSurface(std::string_view pictureName, MissingPicture ifMissing) const;

    // Hiding while active hands the keyboard focus to the parent's window.
    void setVisible(bool visible) override;

public slots:
    void accept() override;
    void reject() override;

protected:
    // Reads the skin file, loads the background and mask, sizes the window to the
    // background and shapes it by the mask. A missing or unreadable background or mask
    // ends the program (EndProgramWithProblem); the result is then false.
    virtual bool OnInitDialog();
    // Runs OnInitDialog() unless it ran since construction (or since OK or Cancel): for a
    // window that needs its controls before it is first shown.
    void InitialiseOnce();

    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    // Frees the decoded background while the window is hidden; it is decoded again when the
    // window is next painted (the shape stays set).
    void ReleaseBackgroundWhileHidden();

private:
    void ReleasePictures();

    SkinFile skin_;
    CSkinLayout layout_;
    std::filesystem::path backgroundPath_; // empty before initialisation
    mutable QPixmap background_;
    bool initialised_ = false;
    // Where the pointer grabbed the window, while it is dragged by hand because the
    // window system does not move it for us.
    std::optional<QPoint> dragOffset_;
};

} // namespace tesselix
