#pragma once

#include "gui/widgets/SkinPicture.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QMargins>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <array>
#include <functional>
#include <optional>

class QPainter;

namespace tesselix {

// The five faces of an image button, each a state surface of its window.
struct ButtonFaces {
    SkinSurface normal;
    SkinSurface hover;
    SkinSurface pressed;
    SkinSurface disabled;
    SkinSurface marked;
};

// Which face a button shows, in the order the choice is made.
enum class ButtonFace { Disabled, TwoStateOn, TwoStateOff, Pressed, Hover, Marked, Normal };

// How the button draws its caption (the widget's text) over its face.
struct ButtonTextStyle {
    // One text colour per state, as the faces go; the defaults suit the dark skin, with
    // dark text on the accent-filled marked faces.
    struct Colours {
        QColor normal{0xDC, 0xE3, 0xEA};
        QColor hover{0xFF, 0xFF, 0xFF};
        QColor pressed{0xFF, 0xFF, 0xFF};
        QColor disabled{0x6E, 0x77, 0x82};
        QColor marked{0x0E, 0x1A, 0x1A};
    };

    bool drawText = false;
    double pointSize = 8;
    QString faceName = QStringLiteral("Tahoma Unicode MS");
    Colours colours;
    // Qt alignment and text flags; by default centred horizontally and vertically on one
    // line, '&' marking a mnemonic.
    int flags = Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
    QMargins margins;
    // Counter-clockwise, in tenths of a degree.
    int rotation = 0;
    bool bold = false;
};

// An owner-drawn button whose look is cut from the state pictures of its window: each
// face is the part of a state surface at the button's face position, one pixel up and to
// the left, as large as the button. Painting copies from the prepared surfaces and never
// decodes a picture.
class CPngButton : public QAbstractButton {
    Q_OBJECT

public:
    // Receives the button, the painter that drew it and whether the normal face was used,
    // after the face, the tint and the caption are drawn.
    using PaintCallback = std::function<void(CPngButton& button, QPainter& painter, bool normal)>;

    static constexpr int kToolTipDelayMs = 300;
    static constexpr int kMaxCaptionLength = 259;

    explicit CPngButton(QWidget* parent = nullptr);

    void SetFacePosition(QPoint position);
    QPoint FacePosition() const { return facePosition_; }

    void SetFaces(ButtonFaces faces);
    const ButtonFaces& Faces() const { return faces_; }
    // Two surfaces that override the five faces while set; `on` picks one of them.
    void SetTwoStateFaces(SkinSurface on, SkinSurface off, bool state);
    void SetTwoState(bool on);
    void ClearTwoStateFaces();

    void SetMarked(bool marked);
    bool IsMarked() const { return marked_; }

    // A faded button shows its face dimmed into the window behind and its caption in the
    // disabled colour: a key that does nothing, still clickable. With fade-when-disabled
    // the button also looks so while it is disabled, whose face alone may not show it.
    void SetFaded(bool faded);
    void SetFadedWhenDisabled(bool on);
    bool LooksFaded() const;

    // In frame mode the button draws an outline two pixels wide, inset by one pixel, in
    // place of a face; the window behind shows inside it.
    void SetFrameMode(bool on, QColor colour = QColor());

    void SetTextStyle(const ButtonTextStyle& style);
    const ButtonTextStyle& TextStyle() const { return textStyle_; }
    void SetTextMargins(QMargins margins);
    void SetTextRotation(int tenthsOfDegree, bool bold);
    // Whether the drawn caption fits its text area (true when no caption is drawn).
    bool CaptionFits() const;

    // Shows `text` as the tooltip 300 ms after the pointer came over the button while
    // `activate` is true. An empty text changes nothing.
    void SetToolTipText(const QString& text, bool activate);
    bool IsToolTipActive() const { return toolTipActive_; }

    // A colour laid over the face, with strength 0 (none) to 100 (the colour alone),
    // in a rectangle with corners of `cornerRadius` pixels (for round key caps).
    void SetTint(QColor colour, int strength, int cornerRadius = 0);
    void ClearTint();
    std::optional<QColor> Tint() const;

    void SetPaintCallback(PaintCallback callback);

    bool IsHovered() const { return hovered_; }
    // The face the button shows in its current state.
    ButtonFace CurrentFace() const;

signals:
    void PointerEntered();
    void PointerLeft();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct TwoStateFaces {
        SkinSurface on;
        SkinSurface off;
        bool state = false;
    };

    const SkinSurface& SurfaceOf(ButtonFace face) const;
    const QColor& TextColourOf(ButtonFace face) const;
    void DrawFace(QPainter& painter, const SkinSurface& surface) const;
    void DrawFrame(QPainter& painter) const;
    QFont CaptionFont() const;
    void DrawCaption(QPainter& painter, const QColor& colour) const;
    void ShowToolTip();
    const QImage& RoundedTint(const QColor& overlay) const;

    QPoint facePosition_{1, 1};
    ButtonFaces faces_;
    std::optional<TwoStateFaces> twoState_;
    bool marked_ = false;
    bool faded_ = false;
    bool fadedWhenDisabled_ = false;
    std::optional<QColor> frameColour_;
    ButtonTextStyle textStyle_;
    QString toolTipText_;
    bool toolTipActive_ = false;
    QTimer toolTipTimer_;
    QColor tintColour_;
    int tintStrength_ = 0;
    int tintCornerRadius_ = 0;
    // Caches of the rounded tint (see RoundedTint); rebuilt when they no longer fit.
    mutable QImage tintCoverage_;
    mutable int tintCoverageRadius_ = -1;
    mutable QImage roundedTint_;
    mutable bool roundedTintCurrent_ = false;
    PaintCallback paintCallback_;
    bool hovered_ = false;
};

} // namespace tesselix
