#pragma once

#include "core/lighting/Colour.h"
#include "core/lighting/LightingHost.h"
#include "core/lighting/UserLightingFile.h"
#include "gui/main/MainPane.h"

#include <QPixmap>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;

namespace tesselix {

class CColourButton;
class CDeviceCommands;
class CImageSlider;
class CLightingController;
class CPictureButton;
class CPngButton;
class CUserDialogs;
class KeyTints;
struct LightingControlsView;

// The lighting panel of the main window: the lighting controls (effect list, brightness and
// speed sliders, direction buttons, colour buttons and multi-colour toggles, the colour
// choice of effect 17, the report rate, the user lighting of effect 20, the lamp that turns
// the lighting view on and off, the RGB boxes) and the lighting controller behind them. It
// forwards what the user does to the controller, repaints the controls from what the
// controller says and paints the key colours and the preview onto the key buttons. (The
// lighting's key-button table and the key catalogue's each name a constant
// kKeyButtonCount, so the window reaches the lighting only through here.)
class CLightingPane final : public CMainPane {
    Q_OBJECT

public:
    // The key buttons, which belong to the keyboard picture.
    using ButtonOf = std::function<CPngButton*(int controlId)>;

    // `controller` is the window's and outlives the pane.
    CLightingPane(CBaseDialog& window, const MainPictures& pictures,
                  CLightingController& controller, ButtonOf buttonOf, CUserDialogs& dialogs);
    ~CLightingPane() override;

    CLightingController& Controller() { return controller_; }
    const CLightingController& Controller() const { return controller_; }

    // ---- Loading. Each ends with the controls and key buttons repainted.

    // Keyboard attach: the keyboard's active profile becomes the current one when it is
    // 0 to 2; the lighting is read with the user lighting filled in and sent, then the base
    // flags are recomputed when effect 20 is offered.
    void ReadOnAttach(int activeProfile);
    // The keyboard reported a lighting change: the current profile's lighting read again.
    void ReadAgain();
    // A profile button: `profile` becomes the current one, its lighting is read and, when
    // effect 20 is offered, its user lighting loaded and sent. The caller then runs
    // ApplyLightingView() and the profile switch.
    void ReadForProfile(int profile);
    // A profile button: ReadForProfile(profile) and ApplyLightingView() in one repaint.
    void ShowProfile(int profile);
    // The keyboard stays on `profile` (a switch failed): its lighting is read unless it is
    // the current one already.
    void FollowProfile(int profile);
    // The turning-on or turning-off steps of the lighting view, as the current profile's
    // flag says.
    void ApplyLightingView();
    // The default button's lighting part. Only while the lighting view is on: effect 1, the
    // default record in the state, the controls and the keyboard, and the user lighting
    // file from its template. False (and nothing done) while the view is off.
    bool ResetToDefaults();
    // Language change: the captions in that language, then the lighting read again (the
    // effect names follow the language).
    void ApplyTexts(int languageIndex);

    // ---- Events the window forwards.

    // True when the click painted the key (see CLightingController::OnKeyButtonClicked).
    bool OnKeyButtonClicked(int controlId, const std::vector<int>& together = {});
    // One preview step, painted onto the key buttons.
    void OnPreviewTimer();
    // After every call into the controller (also by others, e.g. the profile buttons): the
    // controls and the key buttons as it says, and lightingViewChanged when the view flipped.
    void Repaint();

    // ---- State.
    bool LightingViewOn() const;
    // A lighting control by id (labels, lists, sliders, pictures, colour buttons, boxes;
    // the report-rate buttons are Button()); null for other ids.
    QWidget* Control(int controlId) const;
    CImageSlider* Slider(int controlId) const;
    CPictureButton* Picture(int controlId) const;
    CColourButton* ColourButton(int controlId) const;
    QComboBox* EffectList() const { return effectList_; }
    QComboBox* UserModeList() const { return userModeList_; }
    // Key buttons repainted by the last paint of the key colours (a tint set or cleared).
    int LastTintRepaints() const { return lastTintRepaints_; }

signals:
    // The lighting view of the current profile was turned on or off (the preview runs only
    // while it is on).
    void lightingViewChanged(bool on);

protected:
    bool event(QEvent* event) override;

private:
    void CreateLabels();
    void CreatePictures();
    void CreateSliders();
    void CreateColourButtons();
    void CreateLists();
    void CreateRgbBoxes();
    QLineEdit* NewColourBox();
    void ShowInRgbBoxes(Colour colour);
    void ShowRgbBoxTips(bool effectColour, int languageIndex);
    void LoadBitmaps();
    // The key buttons in the order of KeySlotGrid(), found once; marked as painting
    // themselves entirely.
    void FindKeyButtons(const ButtonOf& buttonOf);
    // Names, places and shows `control` and keeps it in `controls` by its id.
    template <typename Widget>
    Widget* Place(Widget* control, int controlId, const char* key,
                  std::map<int, Widget*>& controls);

    void RefreshControls();
    void ShowLists(const LightingControlsView& view);
    void RepaintKeyTints();
    const QPixmap& Bitmap(const std::string& name) const;

    CLightingController& controller_;
    std::unique_ptr<KeyTints> painted_;
    std::vector<CPngButton*> keyButtons_; // owned by the keyboard picture
    CUserDialogs& dialogs_;
    // The controls, owned by the pane, by their ids.
    std::map<int, QLabel*> labels_;
    std::map<int, CPictureButton*> pictureButtons_;
    std::map<int, CImageSlider*> sliders_;
    std::map<int, CColourButton*> colourButtons_;
    std::map<int, QLineEdit*> colourBoxes_; // red, green, blue and the hex code
    std::map<int, QComboBox*> lists_;
    QComboBox* effectList_ = nullptr;
    QComboBox* userModeList_ = nullptr;
    std::map<std::string, QPixmap> bitmaps_;
    bool shownLightingView_ = false;
    int lastTintRepaints_ = 0;
};

} // namespace tesselix
