/*
 * Builds the lighting widgets from tables that pair a control id with a placement key, and
 * connects the interactive ones to the lighting controller. What the user does goes to the
 * controller first; Repaint() then reads the controller's view back and writes it into the widgets
 * and key buttons, so the controller's state decides what is shown. The constructor has to create
 * the controls before the first RefreshControls(), which looks several of them up with at() and
 * would throw for a missing id. Key tints are compared with the set painted last, so that
 * unchanged key buttons are left alone.
 */
#include "gui/main/LightingPane.h"

#include "core/lighting/KeySlots.h"
#include "core/lighting/KeyTints.h"
#include "core/lighting/LightingControlIds.h"
#include "core/lighting/LightingController.h"
#include "core/text/Text.h"
#include "gui/widgets/BaseDialog.h"
#include "gui/widgets/ColourButton.h"
#include "gui/widgets/ImageSlider.h"
#include "gui/widgets/PictureButton.h"
#include "gui/widgets/PngButton.h"
#include "gui/widgets/QtStrings.h"
#include "gui/widgets/SkinPicture.h"

#include <QComboBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace tesselix {
namespace {

using namespace lightingcontrol;

constexpr int kKeyCapCornerRadius = 5;
// Upper end of the range given to both sliders; the lower end is 0.
constexpr int kSliderMaximum = 4;
constexpr int kReportRateButtons[] = {kReportRate1, kReportRate2, kReportRate3, kReportRate4};

// A control id with the key under which the window finds the control's place.
struct PlacedControl {
    int controlId;
    const char* key;
};

struct Label {
    int controlId;
    const char* key;
    // Its caption in section "LIGHT" of the language file; null for a fixed caption.
    const char* lightText;
};

// The direction label, 1207 and the lighting-off hint are fetched with at() elsewhere, so these
// rows must stay. ApplyTexts() also walks this table and expects a created label for each row.
constexpr Label kLabels[] = {
    {kReportRateLabel, "CONTROL_UsbStatic", "Usb"},
    {kLampLabel, "CONTROL_DengStatic", "Deng"},
    {kBrightnessLabel, "CONTROL_LightStatic", "Light"},
    {kSpeedLabel, "CONTROL_SpeedStatic", "Speed"},
    {kDirectionLabel, "CONTROL_BLFXStatic", "FX"},
    {kColourLabel1, "CONTROL_FYYSStatic", "Color"},
    {kMultiColourLabel1, "CONTROL_FYSJSStatic", "DC"},
    {kColourLabel2, "CONTROL_HXysStatic", "Color"},
    {kMultiColourLabel2, "CONTROL_HXsjsStatic", "DC"},
    {kPaintColourLabel, "CONTROL_USERysStatic", "Color"},
    {kBaseColourLabel, "CONTROL_USERjsStatic", "JColor"},
    {kToolLabel, "CONTROL_USERgjStatic", "Tool"},
    {1207, "CONTROL_RGBStatic", nullptr},
    {kLightingOffHint, "CONTROL_LightOffStatic", "Off"},
};

// Clickable pictures; the direction buttons are placed by the effect's layout instead.
constexpr PlacedControl kPictures[] = {
    {kLamp, "CONTROL_DengStaPic"},
    {kFirstDirectionButton, "CONTROL_BLFXLStaPic"},
    {kSecondDirectionButton, "CONTROL_BLFXRStaPic"},
    {kMultiColourToggle1, "CONTROL_FYSJSStaPic"},
    {kMultiColourToggle2, "CONTROL_HXsjsStaPic"},
    {kChoiceRed, "CONTROL_HONGPIC"},
    {kChoiceYellow, "CONTROL_HUANGPIC"},
    {kChoiceGreen, "CONTROL_LVPIC"},
    {kChoiceBlue, "CONTROL_LANPIC"},
    {kColourPen, "CONTROL_USERgjStaPic1"},
    {kBasePen, "CONTROL_USERgjStaPic2"},
};

constexpr PlacedControl kSliders[] = {
    {kBrightnessSlider, "CONTROL_LightSlider"},
    {kSpeedSlider, "CONTROL_SpeedSlider"},
};

constexpr PlacedControl kColourButtons[] = {
    {kColourButton1, "CONTROL_FYYSButton"},
    {kColourButton2, "CONTROL_HXysButton"},
    {kPaintColourButton, "CONTROL_USERysButton"},
    {kBaseColourButton, "CONTROL_USERjsButton"},
};

// The hex box is not listed, because it needs another validator and handler; CreateRgbBoxes()
// makes it separately.
constexpr PlacedControl kRgbBoxes[] = {
    {kRedBox, "COLOR_R"},
    {kGreenBox, "COLOR_G"},
    {kBlueBox, "COLOR_B"},
};

// Every bitmap the lighting controls show, loaded once from the skin folder.
constexpr const char* kBitmapNames[] = {
    "dengup.bmp",  "dengdown.bmp",   "leftup.bmp", "leftdown.bmp", "rightup.bmp", "rightdown.bmp",
    "upup.bmp",    "updown.bmp",     "downup.bmp", "downdown.bmp", "kuosan.bmp",  "kuosandown.bmp",
    "julong.bmp",  "julongdown.bmp", "sjsup.bmp",  "sjsdown.bmp",  "hong.bmp",    "huang.bmp",
    "lv.bmp",      "lan.bmp",        "hongok.bmp", "huangok.bmp",  "lvok.bmp",    "lanok.bmp",
    "0.bmp",       "1.bmp",          "2.bmp",      "3.bmp",        "4.bmp",       "5.bmp",
    "6.bmp",       "7.bmp",          "8.bmp",      "9.bmp",        "user1up.bmp", "user1down.bmp",
    "user2up.bmp", "user2down.bmp",
};

// Caption keys in the order of kReportRateButtons. ApplyTexts() pairs the two arrays by index, so
// they must keep the same length and order.
constexpr const char* kReportRateTexts[] = {"report1", "report2", "report3", "report4"};

// Set on the pane, from where it also reaches the child widgets. The colourBox selector matches
// only line edits that carry that property, which NewColourBox() sets.
const char* const kPaneStyle =
    "QLabel { color: #AEB7C2; font-family: 'DejaVu Sans'; font-size: 9pt; }"
    "QComboBox, QLineEdit { color: #DCE3EA; background: #242A33; border: 1px solid #3A424E;"
    " border-radius: 6px; padding: 2px 8px; font-family: 'DejaVu Sans'; font-size: 9pt; }"
    "QComboBox:hover, QLineEdit:hover { border-color: #2EC4B6; }"
    // The colour boxes are narrow: their numbers need the width.
    "QLineEdit[colourBox=\"true\"] { padding: 2px 1px; }"
    "QComboBox::drop-down { border: none; width: 24px; }"
    "QComboBox::down-arrow { image: none; }"
    "QComboBox QAbstractItemView { color: #DCE3EA; background: #1E232B;"
    " selection-background-color: #2EC4B6; selection-color: #0E1A1A; }";

// A drop-down list in the panel's look: its arrow is a chevron drawn over the style's empty
// drop-down button.
class CPanelList final : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    // The base class paints first; the other way round it would cover the chevron.
    void paintEvent(QPaintEvent* event) override {
        QComboBox::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(
            QPen(QColor(0x8A, 0x94, 0xA0), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The chevron sits 14 pixels from the right edge, within the 24 pixels the style gives the
        // drop-down button. In a list 120 wide and 24 high the centre is (106, 12) and the line
        // runs from (102, 10) through (106, 14) to (110, 10).
        const QPointF centre(width() - 14.0, height() / 2.0);
        painter.drawPolyline(
            QPolygonF{centre + QPointF(-4, -2), centre + QPointF(0, 2), centre + QPointF(4, -2)});
    }
};

QColor ToQColor(Colour colour) {
    return QColor(colour.red, colour.green, colour.blue);
}

// QColor reports its parts as 0 to 255, so the casts lose nothing. The alpha part is dropped, as
// Colour is built from three parts.
Colour FromQColor(const QColor& colour) {
    return {static_cast<std::uint8_t>(colour.red()), static_cast<std::uint8_t>(colour.green()),
            static_cast<std::uint8_t>(colour.blue())};
}

// The control of `controlId` among `controls`, null when it is not there.
template <typename Widget>
Widget* FindControl(const std::map<int, Widget*>& controls, int controlId) {
    const auto found = controls.find(controlId);
    return found == controls.end() ? nullptr : found->second;
}

// Replaces a list's entries only where they differ, so that an unchanged list keeps its
// state (and an edited entry its cursor).
void ShowEntries(QComboBox& list, const std::vector<std::string>& names, int selection) {
    // The changes below come from the controller's view, so the list must not announce them as if
    // they were new choices.
    const QSignalBlocker blocker(list);
    // Surplus entries go from the end, which leaves the indices of the others as they were: with
    // five entries and three names, entries 4 and 3 are removed.
    while (list.count() > static_cast<int>(names.size())) {
        list.removeItem(list.count() - 1);
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        const QString name = Q(names[i]);
        const int index = static_cast<int>(i);
        if (index >= list.count()) {
            list.addItem(name);
        } else if (list.itemText(index) != name) {
            list.setItemText(index, name);
        }
    }
    if (list.currentIndex() != selection) {
        // A selection past the end clears the choice: with three entries, 3 becomes -1. A
        // selection of -1 passes the comparison and clears it too.
        list.setCurrentIndex(selection < list.count() ? selection : -1);
    }
}

} // namespace

CLightingPane::CLightingPane(CBaseDialog& window, const MainPictures& pictures,
                             CLightingController& controller, ButtonOf buttonOf,
                             CUserDialogs& dialogs)
    : CMainPane(window, pictures), controller_(controller), painted_(std::make_unique<KeyTints>()),
      dialogs_(dialogs) {
    setObjectName(QStringLiteral("LightingPane"));
    setStyleSheet(QString::fromLatin1(kPaneStyle));
    LoadBitmaps();
    // Must come before the loop below, which connects to the buttons that Button() returns.
    Buttons().AddFromTable({kReportRate1, kReportRate2, kReportRate3, kReportRate4});
    for (const int id : kReportRateButtons) {
        connect(Button(id), &QAbstractButton::clicked, this, [this, id] {
            controller_.OnButtonClicked(id);
            Repaint();
        });
    }
    CreateLabels();
    CreatePictures();
    CreateSliders();
    CreateColourButtons();
    CreateLists();
    CreateRgbBoxes();
    FindKeyButtons(buttonOf);
    // Only the controls are filled here. Key tints and the lightingViewChanged signal wait for the
    // first Repaint(); as shownLightingView_ starts as false, that call emits the signal if the
    // view is on.
    RefreshControls();
}

// The preview repaints up to every key button 20 times a second. A key button's faces are
// cut from the window's full pictures and cover it entirely, so the window need not paint
// its background behind them first (which costs far more than the buttons themselves).
void CLightingPane::FindKeyButtons(const ButtonOf& buttonOf) {
    for (const auto& key : KeySlotGrid()) {
        CPngButton* button = buttonOf(key.controlId);
        if (button != nullptr) {
            button->setAttribute(Qt::WA_OpaquePaintEvent);
        }
        // A missing button is kept as null, so that an index into this list is also the index into
        // KeySlotGrid(). RepaintKeyTints() depends on that.
        keyButtons_.push_back(button);
    }
}

// Defined here because the header only declares KeyTints, and the unique_ptr needs the complete
// type to delete it.
CLightingPane::~CLightingPane() = default;

// ---------------------------------------------------------------- controls

template <typename Widget>
Widget* CLightingPane::Place(Widget* control, int controlId, const char* key,
                             std::map<int, Widget*>& controls) {
    control->setObjectName(ControlName(controlId));
    Window().PlaceControl(*control, key);
    // Made while the window is being shown, so it is not shown along with it.
    control->show();
    // Ids must differ within one map; a second control with the same id would take over the entry
    // and the first could no longer be found.
    controls[controlId] = control;
    return control;
}

void CLightingPane::LoadBitmaps() {
    for (const char* name : kBitmapNames) {
        // Stored under the plain file name, since RefreshControls() looks bitmaps up by the names
        // the controller's view gives.
        bitmaps_[name] = QPixmap::fromImage(LoadSkinPicture(Window().Skin().folder / name));
    }
}

const QPixmap& CLightingPane::Bitmap(const std::string& name) const {
    // An unknown name yields this shared empty pixmap. Being static, it lets the function return a
    // reference in that case too.
    static const QPixmap none;
    const auto found = bitmaps_.find(name);
    return found == bitmaps_.end() ? none : found->second;
}

void CLightingPane::CreateLabels() {
    for (const auto& label : kLabels) {
        QLabel* control = Place(new QLabel(this), label.controlId, label.key, // owned by the pane
                                labels_);
        // Clicks pass through a label to whatever lies beneath it.
        control->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Its table row has no caption key, so ApplyTexts() skips it and the text is set once here.
    labels_.at(1207)->setText(QStringLiteral("RGB"));
    QLabel* hint = labels_.at(kLightingOffHint);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void CLightingPane::CreatePictures() {
    for (const auto& picture : kPictures) {
        auto* button =
            Place(new CPictureButton(this), picture.controlId, picture.key, pictureButtons_);
        // One handler serves the lamp, direction buttons, toggles, colour choices and pens; the
        // controller tells them apart by the id.
        connect(button, &QAbstractButton::clicked, this, [this, id = picture.controlId] {
            controller_.OnButtonClicked(id);
            Repaint();
        });
    }
}

void CLightingPane::CreateSliders() {
    for (const auto& slider : kSliders) {
        // The pane is passed both as the receiver of the slider's messages and as its parent.
        // Moves therefore arrive in event() as a CSliderMessageEvent, and no signal is connected
        // here.
        auto* control = Place(new CImageSlider(slider.controlId, *this, this), slider.controlId,
                              slider.key, sliders_);
        control->SetRange(0, kSliderMaximum);
    }
}

void CLightingPane::CreateColourButtons() {
    for (const auto& colour : kColourButtons) {
        auto* button =
            Place(new CColourButton(dialogs_, this), colour.controlId, colour.key, colourButtons_);
        // The id tells the controller which colour is meant. The number boxes and the hex box end
        // in the same OnColourChosen() call.
        connect(button, &CColourButton::colourChosen, this,
                [this, id = colour.controlId](const QColor& chosen) {
                    controller_.OnColourChosen(id, FromQColor(chosen));
                    Repaint();
                });
    }
}

void CLightingPane::CreateLists() {
    // The template argument is written out because deduction would see CPanelList in the control
    // and QComboBox in the map, and fail.
    effectList_ = Place<QComboBox>(new CPanelList(this), kEffectList, "CONTROL_XGcombox", lists_);
    // Qt sends activated only for a choice by the user, even when the same entry is picked again,
    // so filling the list from code does not come back here.
    connect(effectList_, &QComboBox::activated, this, [this](int position) {
        controller_.OnEffectSelected(position);
        Repaint();
    });

    userModeList_ =
        Place<QComboBox>(new CPanelList(this), kUserModeList, "CONTROL_umCombo", lists_);
    userModeList_->setEditable(true);
    // Without this, pressing Return in the edit field would add the typed text as a new entry,
    // while the entries are meant to follow the controller's user mode names.
    userModeList_->setInsertPolicy(QComboBox::NoInsert);
    connect(userModeList_, &QComboBox::activated, this, [this](int position) {
        controller_.OnUserModeSelected(position);
        Repaint();
    });
    // textEdited reports typing only. Text that a repaint writes into the field is not sent back
    // to the controller as an edit.
    connect(userModeList_->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        controller_.OnUserModeEdited(text.toStdString());
        Repaint();
    });
}

QLineEdit* CLightingPane::NewColourBox() {
    auto* box = new QLineEdit(this); // owned by the pane
    box->setAlignment(Qt::AlignCenter);
    // Before the box is shown, so that the style's narrow padding is what it gets.
    box->setProperty("colourBox", true);
    return box;
}

void CLightingPane::CreateRgbBoxes() {
    for (const auto& box : kRgbBoxes) {
        QLineEdit* edit = Place(NewColourBox(), box.controlId, box.key, colourBoxes_);
        // Numbers up to 999 pass the validator, so what becomes of a typed 300 is up to
        // RgbBoxText() in the handler below.
        edit->setValidator(new QIntValidator(0, 999, edit)); // owned by the box
        // Handlers of one signal run in the order they were connected, so the text is put right
        // here before the next handler reads all three boxes.
        connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& typed) {
            const QString text = Q(RgbBoxText(typed.toStdString()));
            if (text != typed) {
                // setText() does not emit textEdited, so this handler does not call itself. It
                // does move the cursor to the end, hence the comparison first.
                edit->setText(text);
            }
        });
        // The boxes edit the paint colour of the per-key lighting.
        connect(edit, &QLineEdit::textEdited, this, [this] {
            const auto text = [this](int id) { return colourBoxes_.at(id)->text().toStdString(); };
            // If the three texts give no colour, nothing is sent and nothing repainted, so an
            // unfinished entry stays as typed.
            if (const auto colour =
                    ColourOfRgbBoxes(text(kRedBox), text(kGreenBox), text(kBlueBox))) {
                // The target is asked for at each edit, because the boxes stand for an effect's
                // colour at one time and for the paint colour at another.
                controller_.OnColourChosen(controller_.Controls().rgbBoxesColour, *colour);
                Repaint();
            }
        });
    }
    QLineEdit* hex = Place(NewColourBox(), kHexBox, "COLOR_HEX", colourBoxes_);
    // Room for the optional # and six hex digits.
    hex->setMaxLength(7);
    hex->setValidator(new QRegularExpressionValidator( // owned by the field
        QRegularExpression(QStringLiteral("#?[0-9A-Fa-f]{0,6}")), hex));
    // The validator also lets shorter codes through so that one can be typed digit by digit; only
    // a text that ColourOfHexField() can read reaches the controller.
    connect(hex, &QLineEdit::textEdited, this, [this](const QString& typed) {
        if (const auto colour = ColourOfHexField(typed.toStdString())) {
            controller_.OnColourChosen(controller_.Controls().rgbBoxesColour, *colour);
            Repaint();
        }
    });
}

void CLightingPane::ShowRgbBoxTips(bool effectColour, int languageIndex) {
    // The tips say which colour the boxes hold: the effect's, or the paint colour.
    const std::pair<int, const char*> boxTips[] = {
        {kRedBox, effectColour ? "RedEffectTip" : "RedTip"},
        {kGreenBox, effectColour ? "GreenEffectTip" : "GreenTip"},
        {kBlueBox, effectColour ? "BlueEffectTip" : "BlueTip"},
        {kHexBox, effectColour ? "HexEffectTip" : "HexTip"}};
    for (const auto& [id, tip] : boxTips) {
        QLineEdit* box = colourBoxes_.at(id);
        box->setToolTip(Q(LightText(tip, languageIndex)));
        // The same text becomes the box's name for assistive tools such as screen readers.
        box->setAccessibleName(box->toolTip());
    }
}

void CLightingPane::ShowInRgbBoxes(Colour colour) {
    const std::pair<int, std::uint8_t> parts[] = {
        {kRedBox, colour.red}, {kGreenBox, colour.green}, {kBlueBox, colour.blue}};
    for (const auto& [id, value] : parts) {
        QLineEdit* box = colourBoxes_.at(id);
        const QString text = QString::number(value);
        // Rewriting what is being typed would move the cursor.
        if (box->text() != text) {
            box->setText(text);
        }
    }
    QLineEdit* hex = colourBoxes_.at(kHexBox);
    // A part-typed code stays while the field is being typed in.
    const std::optional<Colour> shown = ColourOfHexField(hex->text().toStdString());
    // Colours are compared rather than texts, so a code that already reads as this colour keeps
    // its spelling. A code for another colour is replaced even while the field has the focus; one
    // that cannot be read is replaced only when the focus is elsewhere.
    if (shown != colour && (shown.has_value() || !hex->hasFocus())) {
        hex->setText(Q(HexFieldText(colour)));
    }
}

QWidget* CLightingPane::Control(int controlId) const {
    // Should an id occur in more than one map, the first kind in this order wins: labels come
    // first and lists last.
    QWidget* const kinds[] = {
        FindControl(labels_, controlId),      FindControl(pictureButtons_, controlId),
        FindControl(sliders_, controlId),     FindControl(colourButtons_, controlId),
        FindControl(colourBoxes_, controlId), FindControl(lists_, controlId)};
    for (QWidget* control : kinds) {
        if (control != nullptr) {
            return control;
        }
    }
    return nullptr;
}

CImageSlider* CLightingPane::Slider(int controlId) const {
    return FindControl(sliders_, controlId);
}

CPictureButton* CLightingPane::Picture(int controlId) const {
    return FindControl(pictureButtons_, controlId);
}

CColourButton* CLightingPane::ColourButton(int controlId) const {
    return FindControl(colourButtons_, controlId);
}

// ---------------------------------------------------------------- loading

void CLightingPane::ReadOnAttach(int activeProfile) {
    controller_.ReadOnAttach(activeProfile);
    Repaint();
}

void CLightingPane::ReadAgain() {
    controller_.ReadLighting();
    Repaint();
}

void CLightingPane::ReadForProfile(int profile) {
    // The profile is set first because ReadLighting() takes no profile and works on the current
    // one.
    controller_.SetCurrentProfile(profile);
    controller_.ReadLighting();
    controller_.FillUserModeList();
    Repaint();
}

void CLightingPane::ShowProfile(int profile) {
    controller_.SetCurrentProfile(profile);
    controller_.ReadLighting();
    // Only when effect 20 is offered: the user mode list, and the user lighting loaded and
    // sent.
    controller_.FillUserModeList();
    controller_.ApplyLightingView();
    Repaint();
}

void CLightingPane::FollowProfile(int profile) {
    if (controller_.State().currentProfile == profile) {
        return;
    }
    controller_.SetCurrentProfile(profile);
    // Unlike ReadForProfile(), this leaves the user mode list as it is.
    controller_.ReadLighting();
    Repaint();
}

void CLightingPane::ApplyLightingView() {
    controller_.ApplyLightingView();
    Repaint();
}

bool CLightingPane::ResetToDefaults() {
    if (!LightingViewOn()) {
        return false;
    }
    controller_.ResetToDefaults();
    Repaint();
    return true;
}

void CLightingPane::ApplyTexts(int languageIndex) {
    for (const auto& label : kLabels) {
        if (label.lightText != nullptr) {
            labels_.at(label.controlId)->setText(Q(LightText(label.lightText, languageIndex)));
        }
    }
    for (std::size_t i = 0; i < std::size(kReportRateButtons); ++i) {
        Buttons().SetCaption(kReportRateButtons[i],
                             Q(LightText(kReportRateTexts[i], languageIndex)));
        Buttons().SetToolTip(kReportRateButtons[i], Q(Text("MAIN_RATE_PROMPT", languageIndex)));
    }
    // The boxes hold an effect's colour whenever the controller names a button other than the
    // paint colour's.
    ShowRgbBoxTips(controller_.Controls().rgbBoxesColour != kPaintColourButton, languageIndex);
    const QString other = Q(LightText("Other", languageIndex));
    for (const auto& colour : kColourButtons) {
        colourButtons_.at(colour.controlId)->SetOtherCaption(other);
    }
    // The repaint at its end writes the box tips once more, this time for CurrentLanguageIndex(),
    // so they stay in this language only if it is the current one by now.
    ReadAgain();
}

// ---------------------------------------------------------------- events

bool CLightingPane::event(QEvent* event) {
    // The cast below relies on this event type being used by CSliderMessageEvent alone.
    if (event->type() == CSliderMessageEvent::kType) {
        const auto& message = static_cast<const CSliderMessageEvent&>(*event);
        controller_.OnSliderMoved(message.ControlId(), message.Position());
        Repaint();
        return true;
    }
    // Everything else has to reach the base class, or the pane would lose its ordinary event
    // handling, painting and mouse input included.
    return CMainPane::event(event);
}

bool CLightingPane::OnKeyButtonClicked(int controlId, const std::vector<int>& together) {
    if (!controller_.OnKeyButtonClicked(controlId, together)) {
        return false;
    }
    Repaint();
    return true;
}

void CLightingPane::OnPreviewTimer() {
    controller_.OnPreviewTimer();
    // Runs at every preview step, so it updates the key tints alone and leaves out the much wider
    // control refresh of Repaint().
    RepaintKeyTints();
}

bool CLightingPane::LightingViewOn() const {
    return controller_.State().lightingView;
}

// ---------------------------------------------------------------- painting

void CLightingPane::Repaint() {
    RefreshControls();
    RepaintKeyTints();
    if (LightingViewOn() != shownLightingView_) {
        // Stored before the signal goes out: a receiver that calls Repaint() again then finds no
        // difference and the signal is not sent a second time.
        shownLightingView_ = LightingViewOn();
        emit lightingViewChanged(shownLightingView_);
    }
}

void CLightingPane::RefreshControls() {
    // One snapshot fills all the controls, so they agree with each other even though several steps
    // follow.
    const LightingControlsView view = controller_.Controls();

    const DirectionLayout layout = view.directionLayout;
    // These three controls have no fixed place; the current effect's layout moves them at each
    // refresh.
    Window().PlaceControl(*labels_.at(kDirectionLabel), layout.label);
    Window().PlaceControl(*pictureButtons_.at(kFirstDirectionButton), layout.first);
    Window().PlaceControl(*pictureButtons_.at(kSecondDirectionButton), layout.second);

    // The map mixes sliders and pictures, and an id that is neither is skipped. A slider's
    // position is set only if the view also names an image for it.
    for (const auto& [controlId, name] : view.images) {
        if (CImageSlider* slider = Slider(controlId)) {
            // Every slider other than the brightness one is taken to be the speed slider. A third
            // row in kSliders would show the speed position too.
            slider->SetPosition(controlId == kBrightnessSlider ? view.brightnessPosition
                                                               : view.speedPosition);
            slider->SetFace(Q(name), Bitmap(name));
        } else if (CPictureButton* picture = Picture(controlId)) {
            picture->SetPicture(Q(name), Bitmap(name));
        }
    }
    for (const auto& [controlId, colour] : view.colours) {
        if (CColourButton* button = ColourButton(controlId)) {
            button->SetColour(ToQColor(colour));
        }
    }
    // When the view has no colour for that button, the boxes keep what they show.
    if (const auto shown = view.colours.find(view.rgbBoxesColour); shown != view.colours.end()) {
        ShowInRgbBoxes(shown->second);
    }
    ShowRgbBoxTips(view.rgbBoxesColour != kPaintColourButton, CurrentLanguageIndex());
    for (const int id : kReportRateButtons) {
        Button(id)->SetMarked(id == view.checkedReportRate);
    }
    ShowLists(view);

    // Comes last, so that a control that becomes visible already has its new content. Only the ids
    // listed here are shown or hidden; other controls keep the visibility they have, and an id
    // without a control in the pane is skipped.
    for (const int controlId : RuledLightingControls()) {
        if (QWidget* control = Control(controlId)) {
            control->setVisible(view.visible.contains(controlId));
        }
    }
}

void CLightingPane::ShowLists(const LightingControlsView& view) {
    ShowEntries(*effectList_, view.effectNames, view.effectSelection);
    ShowEntries(*userModeList_, view.userModeNames, view.userModeSelection);
}

void CLightingPane::RepaintKeyTints() {
    // Tints, painted_ and keyButtons_ share one index, the key's place in KeySlotGrid(). At the
    // end the whole set is copied into painted_, which makes it the basis of comparison for the
    // next call.
    const KeyTints& tints = controller_.Tints();
    lastTintRepaints_ = 0;
    for (std::size_t index = 0; index < KeySlotGrid().size(); ++index) {
        const auto tint = tints.At(index);
        // Two absent tints count as equal as well. If one key loses its red and all others stay
        // the same, only that button is cleared and lastTintRepaints_ ends at 1.
        if (tint == painted_->At(index)) {
            continue;
        }
        CPngButton* button = keyButtons_[index];
        // A slot without a button is passed over before the count, so it never adds to
        // lastTintRepaints_.
        if (button == nullptr) {
            continue;
        }
        ++lastTintRepaints_;
        if (tint) {
            button->SetTint(ToQColor(*tint), KeyTints::kStrength, kKeyCapCornerRadius);
        } else {
            button->ClearTint();
        }
    }
    *painted_ = tints;
}

} // namespace tesselix
