#include "gui/widgets/FocusRing.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>

namespace tesselix {

namespace {

// Amber, unlike the teal of assigned, hovered and selected things, so that it never reads
// as either.
constexpr QColor kRingColour(0xF2, 0xC1, 0x3D);
constexpr qreal kRingWidth = 2;
constexpr qreal kRingRadius = 3;

class CRingOverlay final : public QWidget {
public:
    explicit CRingOverlay(QWidget& control) : QWidget(&control) {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(kRingColour, kRingWidth));
        painter.setBrush(Qt::NoBrush);
        const qreal inset = kRingWidth / 2;
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kRingRadius,
                                kRingRadius);
    }
};

// The keys that move the focus from control to control (or the mark inside one).
bool IsNavigationKey(int key) {
    return key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Up ||
           key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
}

} // namespace

QWidget* RingBearerOf(QWidget* focused) {
    if (focused == nullptr || focused->isWindow() || focused->window()->windowType() == Qt::Popup) {
        return nullptr;
    }
    return focused;
}

CFocusRing::CFocusRing(QApplication& application) : QObject(&application) {
    application.installEventFilter(this);
    connect(&application, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { Follow(now); });
}

CFocusRing::~CFocusRing() {
    delete overlay_.data();
}

CFocusRing& CFocusRing::Install(QApplication& application) {
    if (auto* ring = application.findChild<CFocusRing*>(QString(), Qt::FindDirectChildrenOnly)) {
        return *ring;
    }
    return *new CFocusRing(application); // the application owns it
}

QWidget* CFocusRing::RingedControl() const {
    return overlay_ != nullptr && overlay_->isVisible() ? control_.data() : nullptr;
}

bool CFocusRing::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    // The reason a focus event gives does not tell: a window that opens gives its first
    // control the focus as Tab would. What the person pressed last does.
    case QEvent::KeyPress:
        if (!fromKeyboard_ && IsNavigationKey(static_cast<QKeyEvent*>(event)->key())) {
            fromKeyboard_ = true;
            Follow(QApplication::focusWidget());
        }
        break;
    case QEvent::MouseButtonPress:
        if (fromKeyboard_) {
            fromKeyboard_ = false;
            Follow(QApplication::focusWidget());
        }
        break;
    case QEvent::Resize:
        if (watched == control_) {
            Place();
        }
        break;
    default:
        break;
    }
    return false;
}

void CFocusRing::Follow(QWidget* focused) {
    QWidget* bearer = fromKeyboard_ ? RingBearerOf(focused) : nullptr;
    if (bearer != control_ || overlay_ == nullptr) {
        delete overlay_.data();
        control_ = bearer;
        if (bearer != nullptr) {
            overlay_ = new CRingOverlay(*bearer); // the control owns it
        }
    }
    Place();
}

void CFocusRing::Place() {
    if (control_ == nullptr || overlay_ == nullptr) {
        return;
    }
    // Made last, the overlay lies above the control's other children.
    overlay_->setGeometry(control_->rect());
    overlay_->show();
}

} // namespace tesselix
