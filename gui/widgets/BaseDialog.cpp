/*
 * Reads a window's skin, sizes and shapes the window by its pictures, then paints and drags it.
 * The first show runs OnInitDialog, which has to come before controls are placed or state surfaces
 * made, since those use layout_ and the window's size. The background is decoded on demand: a null
 * pixmap with a path can be decoded again, while an empty path means there is nothing to decode.
 * Accepting or rejecting clears path, pixmap and flag, so the next show reads the skin anew.
 */
#include "gui/widgets/BaseDialog.h"

#include "core/base/FatalProblem.h"
#include "gui/widgets/FocusOrder.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace tesselix {

namespace {

QRect ToQRect(const SkinRect& rect) {
    return QRect(rect.x, rect.y, rect.width, rect.height);
}

std::string MissingSkinPictureProblem(const std::filesystem::path& layout,
                                      const std::filesystem::path& picture) {
    const std::string named =
        picture.empty() ? std::string("a picture it does not name") : picture.string();
    return "the skin " + layout.string() + " needs " + named +
           ", which is missing or cannot be read; reinstall Tesselix";
}

// Only the corner decides; width and height are not compared.
bool IsMissing(const SkinRect& rect) {
    return rect.x == kMissingSkinRect.x && rect.y == kMissingSkinRect.y;
}

} // namespace

CBaseDialog::CBaseDialog(QWidget* parent, SkinFile skin)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), skin_(std::move(skin)) {
    // The background covers the whole client area; nothing needs erasing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

CBaseDialog::~CBaseDialog() = default;

bool CBaseDialog::OnInitDialog() {
    layout_ = CSkinLayout::Load(skin_);
    // The size sets the window up; the pixels wait for the first paint, which a window
    // that starts in the notification area may never have (unless the picture's format
    // tells its size only by decoding).
    backgroundPath_ = layout_.BackgroundPath();
    QSize backgroundSize = SkinPictureSize(backgroundPath_);
    // Falls back to decoding the whole picture, which then stays in background_ for the first
    // paint.
    if (!backgroundSize.isValid()) {
        backgroundSize = Background().size();
    }
    // Only its region is kept: the decoded picture is as large as the window's background.
    const QImage maskPicture = LoadSkinPictureAsIs(layout_.MaskPath());
    if (backgroundSize.isEmpty() || maskPicture.isNull()) {
        const std::filesystem::path missing =
            backgroundSize.isEmpty() ? backgroundPath_ : layout_.MaskPath();
        // With the path cleared, Background() stays null and does not try the picture again, so
        // any paint that still comes while the program ends is plain black.
        backgroundPath_.clear();
        background_ = QPixmap();
        EndProgramWithProblem(MissingSkinPictureProblem(skin_.ini, missing));
        return false;
    }
    resize(backgroundSize);
    setMask(RegionFromMask(maskPicture));
    return true;
}

// Keeps backgroundPath_ and initialised_, unlike ReleasePictures(), so showing the window again
// decodes the picture without reading the skin a second time.
void CBaseDialog::ReleaseBackgroundWhileHidden() {
    background_ = QPixmap();
}

void CBaseDialog::InitialiseOnce() {
    if (!initialised_) {
        // Set before the call, so that a show event raised during OnInitDialog() does not start it
        // again. It stays set after a failure too.
        initialised_ = true;
        OnInitDialog();
    }
}

void CBaseDialog::showEvent(QShowEvent* event) {
    InitialiseOnce();
    QDialog::showEvent(event);
}

const QPixmap& CBaseDialog::Background() const {
    if (background_.isNull() && !backgroundPath_.empty()) {
        background_ = QPixmap::fromImage(LoadSkinPicture(backgroundPath_));
    }
    return background_;
}

void CBaseDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (Background().isNull()) {
        // The window is marked as painting all its pixels itself, so even without a picture it has
        // to fill its area.
        painter.fillRect(rect(), Qt::black);
        return;
    }
    painter.drawPixmap(QPoint(0, 0), background_);
}

void CBaseDialog::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QDialog::mousePressEvent(event);
        return;
    }
    event->accept();
    QWindow* window = windowHandle();
    if (window != nullptr && window->startSystemMove()) {
        return;
    }
    // Dragging by hand keeps this distance constant: a press at (500, 300) on a window at (420,
    // 260) stores (80, 40), and a pointer at (510, 305) then moves the window to (430, 265).
    dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void CBaseDialog::mouseMoveEvent(QMouseEvent* event) {
    if (dragOffset_ && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - *dragOffset_);
        event->accept();
        return;
    }
    QDialog::mouseMoveEvent(event);
}

void CBaseDialog::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        dragOffset_.reset();
    }
    QDialog::mouseReleaseEvent(event);
}

void CBaseDialog::ReleasePictures() {
    background_ = QPixmap();
    backgroundPath_.clear();
    initialised_ = false;
}

void CBaseDialog::setVisible(bool visible) {
    if (!visible) {
        // Done before hiding, while this window can still be the active one.
        HandFocusToParentWindow(*this);
    }
    QDialog::setVisible(visible);
}

void CBaseDialog::accept() {
    // Released before the base class hides the window and signals the result; a handler that shows
    // the window again then gets a fresh set-up, which a later release would wipe out.
    ReleasePictures();
    QDialog::accept();
}

void CBaseDialog::reject() {
    ReleasePictures();
    QDialog::reject();
}

void CBaseDialog::PlaceControl(QWidget& control, std::string_view key) const {
    control.setGeometry(ToQRect(layout_.ControlRect(key)));
}

void CBaseDialog::PlaceImageButton(CPngButton& button, std::string_view key,
                                   const ButtonFaces& faces) const {
    const SkinRect rect = layout_.ControlRect(key);
    button.setGeometry(ToQRect(rect));
    // The faces are cut at the button's own place in the window, so the state pictures line up
    // with the background.
    button.SetFacePosition(QPoint(rect.x, rect.y));
    button.SetFaces(faces);
    if (IsMissing(rect)) {
        button.setEnabled(false);
    }
}

void CBaseDialog::PlaceImageButton(CPngButton& button, std::string_view key,
                                   std::string_view faceKey, const SkinSurface& surface) const {
    PlaceControl(button, key);
    const SkinRect face = layout_.FaceRect(faceKey);
    button.SetFacePosition(QPoint(face.x, face.y));
    // One surface serves all five states, so the button looks the same in each. Its size comes
    // from `key`, only the place of the cut from `faceKey`.
    button.SetFaces({surface, surface, surface, surface, surface});
}

void CBaseDialog::MoveControl(QWidget& control, std::string_view key) const {
    const SkinRect rect = layout_.ControlRect(key);
    control.move(rect.x, rect.y);
}

SkinSurface CBaseDialog::LoadStateSurface(std::string_view pictureName,
                                          MissingPicture ifMissing) const {
    // Going through u8string makes the path read the name as UTF-8 instead of the system's narrow
    // encoding.
    const std::filesystem::path name(std::u8string(pictureName.begin(), pictureName.end()));
    StateSurface prepared = MakeStateSurface(skin_.folder / name, size());
    // A null surface ends the program whatever `ifMissing` says; a picture that merely failed to
    // load does so only for EndsProgram, and otherwise its blank surface is returned.
    if (!prepared.surface ||
        (!prepared.pictureLoaded && ifMissing == MissingPicture::EndsProgram)) {
        EndProgramWithProblem(MissingSkinPictureProblem(skin_.ini, skin_.folder / name));
        return nullptr;
    }
    return std::move(prepared.surface);
}

} // namespace tesselix
