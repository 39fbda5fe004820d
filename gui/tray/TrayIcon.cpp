/*
 * Draws the tray icon's pictures, builds its context menu and turns the user's choices into
 * signals; the switching itself is left to whoever receives them. Open, about and exit pass
 * through RunCommand, from the menu as well as from a double click, while profile and language
 * entries emit their index directly. The picture follows from base_ and specialState_, with
 * current_ holding the one last set. The tip is rebuilt whole by ApplyTexts, and labels and check
 * marks are renewed by RelabelMenu before the menu shows.
 */
#include "gui/tray/TrayIcon.h"

#include "core/device/DeviceCommands.h"
#include "core/text/Text.h"
#include "core/text/TextFormat.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <array>

namespace tesselix {
namespace {

// Each size is drawn on its own instead of being scaled from one picture, which keeps the small
// keys and lines sharp.
constexpr std::array<int, 4> kPictureSizes{16, 22, 32, 48};

// A keyboard seen from above: a rounded body with three rows of keys and a space bar, in
// a unit square scaled to the picture size.
void DrawKeyboard(QPainter& painter, const QColor& body, const QColor& keys) {
    // An outline one unit wide would be as wide as the whole picture in this scale, so the shapes
    // are filled only.
    painter.setPen(Qt::NoPen);
    painter.setBrush(body);
    painter.drawRoundedRect(QRectF(0.04, 0.24, 0.92, 0.56), 0.08, 0.08);
    painter.setBrush(keys);
    constexpr int kColumns = 5;
    constexpr double kKey = 0.12;
    constexpr double kGap = 0.05;
    // Columns start 0.17 apart, so the fifth spans 0.78 to 0.90, inside the body's right edge at
    // 0.96. Rows start at 0.30, 0.42 and 0.54; the last ends at 0.62, above the space bar at 0.66.
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            painter.drawRect(QRectF(0.10 + column * (kKey + kGap), 0.30 + row * 0.12, kKey, 0.08));
        }
    }
    painter.drawRect(QRectF(0.27, 0.66, 0.46, 0.08));
}

QImage DrawPicture(TrayPicture picture, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // From here on coordinates run from 0 to 1, and pen widths scale along with them.
    painter.scale(size, size);
    switch (picture) {
    case TrayPicture::NoKeyboard:
        DrawKeyboard(painter, QColor(0x70, 0x70, 0x70), QColor(0xB0, 0xB0, 0xB0));
        // Crossed out: nothing connected.
        painter.setPen(QPen(QColor(0xD0, 0x20, 0x20), 0.12, Qt::SolidLine, Qt::RoundCap));
        // The pen is set after DrawKeyboard, which switches it off. Its width of 0.12 comes to
        // about 2 pixels in the 16-pixel picture and about 6 in the 48-pixel one.
        painter.drawLine(QPointF(0.12, 0.12), QPointF(0.88, 0.88));
        break;
    case TrayPicture::Keyboard:
        DrawKeyboard(painter, QColor(0x20, 0x24, 0x2C), QColor(0x30, 0xD0, 0xF0));
        break;
    case TrayPicture::SpecialState:
        DrawKeyboard(painter, QColor(0x20, 0x24, 0x2C), QColor(0x30, 0xD0, 0xF0));
        // The rim has the body's colour and sets the accent off from the keys it partly covers.
        painter.setPen(QPen(QColor(0x20, 0x24, 0x2C), 0.04));
        painter.setBrush(QColor(0xFF, 0xA0, 0x00));
        painter.drawEllipse(QRectF(0.58, 0.0, 0.42, 0.42));
        break;
    }
    return image;
}

// The texts of the menu items by command.
struct MenuItemText {
    TrayCommand command;
    const char* textKey;
};
// The order counts: the constructor adds the actions in this order and then picks open, about and
// exit by position.
constexpr std::array<MenuItemText, 3> kMenuItems{{
    {TrayCommand::Open, "MENU_11"},
    {TrayCommand::About, "MENU_22"},
    {TrayCommand::Exit, "MENU_33"},
}};

} // namespace

QIcon DrawTrayPicture(TrayPicture picture) {
    QIcon icon;
    for (const int size : kPictureSizes) {
        icon.addPixmap(QPixmap::fromImage(DrawPicture(picture, size)));
    }
    return icon;
}

CTrayIcon::CTrayIcon(QObject* parent)
    : QObject(parent), menu_(std::make_unique<QMenu>()), icon_(new QSystemTrayIcon(this)) {
    for (const MenuItemText& item : kMenuItems) {
        QAction* action = menu_->addAction(QString());
        action->setData(static_cast<int>(item.command));
        const TrayCommand command = item.command;
        connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
    }
    // Taken before the submenus go in. Afterwards exit is no longer at position 2 but at 4.
    openAction_ = menu_->actions().at(0);
    aboutAction_ = menu_->actions().at(1);
    exitAction_ = menu_->actions().at(2);
    profileMenu_ = new QMenu(menu_.get());
    languageMenu_ = new QMenu(menu_.get());
    for (int profile = 0; profile < kProfileCount; ++profile) {
        QAction* action = profileMenu_->addAction(QString());
        action->setCheckable(true);
        // The signal is triggered, not toggled: setChecked in CheckActiveProfile does not emit it,
        // so showing the active profile never asks for a switch.
        connect(action, &QAction::triggered, this,
                [this, profile] { emit profileChosen(profile); });
    }
    for (int language = 0; language < static_cast<int>(kSupportedLanguageIds.size()); ++language) {
        QAction* action = languageMenu_->addAction(QString());
        action->setCheckable(true);
        connect(action, &QAction::triggered, this,
                [this, language] { emit languageChosen(language); });
    }
    // Both are inserted directly before exit, so the order becomes open, about, profile, language,
    // exit.
    menu_->insertMenu(exitAction_, profileMenu_);
    menu_->insertMenu(exitAction_, languageMenu_);
    connect(menu_.get(), &QMenu::aboutToShow, this, &CTrayIcon::RelabelMenu);
    connect(icon_, &QSystemTrayIcon::activated, this, &CTrayIcon::OnActivated);
    // Labels the entries once now, since they were added with empty texts and the menu may be read
    // before it is first shown.
    RelabelMenu();
}

CTrayIcon::~CTrayIcon() {
    Remove();
    // The menu goes before the icon, which Qt deletes with this object's children.
    icon_->setContextMenu(nullptr);
}

bool CTrayIcon::Create() {
    // Set without comparing: current_ starts as NoKeyboard although icon_ has no picture yet, so
    // SetBaseIcon(0) before this call draws nothing.
    ShowPicture(current_);
    ApplyTexts();
    icon_->setContextMenu(menu_.get());
    // Shown even without a tray host: Qt places it as soon as a host appears.
    icon_->show();
    visible_ = QSystemTrayIcon::isSystemTrayAvailable();
    return visible_;
}

void CTrayIcon::Remove() {
    icon_->hide();
    visible_ = false;
}

void CTrayIcon::SetBaseIcon(int keyboardCount) {
    base_ = keyboardCount > 0 ? TrayPicture::Keyboard : TrayPicture::NoKeyboard;
    // With the special state on, a count falling to 0 changes only base_; RestoreBaseIcon then
    // finds current_ different and draws NoKeyboard.
    if (!specialState_ && current_ != base_) {
        ShowPicture(base_);
    }
}

void CTrayIcon::ShowSpecialState() {
    specialState_ = true;
    if (current_ != TrayPicture::SpecialState) {
        ShowPicture(TrayPicture::SpecialState);
    }
}

void CTrayIcon::RestoreBaseIcon() {
    specialState_ = false;
    // Calling this without a special state changes nothing, as current_ then already equals base_.
    if (current_ != base_) {
        ShowPicture(base_);
    }
}

void CTrayIcon::ApplyTexts() {
    std::string tip = Text("KEYBOARD_TRAY_DESC");
    if (activeProfile_ >= 0) {
        tip += "\n" + FormatText(Text("TRAY_ACTIVE_PROFILE"), {activeProfileName_.toStdString()});
    }
    QString text = QString::fromStdString(tip);
    if (!reason_.isEmpty()) {
        text += QLatin1Char('\n') + reason_;
    }
    // The cut takes from the end, so the reason suffers first: a tip of 30, a profile line of 20
    // and a reason of 100 make 152 with the two line breaks, and the reason loses its last 25.
    icon_->setToolTip(text.left(kTrayTipMaxLength));
}

QList<QAction*> CTrayIcon::ProfileActions() const {
    return profileMenu_->actions();
}

QList<QAction*> CTrayIcon::LanguageActions() const {
    return languageMenu_->actions();
}

void CTrayIcon::SetActiveProfile(int profile, const QString& name) {
    // An index out of range, such as 3, counts as unknown: the tip then leaves the name out and
    // the profile entries are disabled.
    activeProfile_ = profile >= 0 && profile < kProfileCount ? profile : -1;
    activeProfileName_ = name;
    ApplyTexts();
    CheckActiveProfile();
}

void CTrayIcon::CheckActiveProfile() {
    const QList<QAction*> profiles = profileMenu_->actions();
    for (int profile = 0; profile < static_cast<int>(profiles.size()); ++profile) {
        // With -1 no index matches, so every mark is cleared.
        profiles[profile]->setChecked(profile == activeProfile_);
        // Without a keyboard there is nothing to switch.
        profiles[profile]->setEnabled(activeProfile_ >= 0);
    }
}

void CTrayIcon::SetProfileReason(const QString& reason) {
    if (reason != reason_) {
        reason_ = reason;
        ApplyTexts();
    }
}

void CTrayIcon::ShowNotice(const QString& text) {
    if (visible_) {
        icon_->showMessage(QString::fromStdString(Text("KEYBOARD_TRAY_DESC")), text);
    }
}

QString CTrayIcon::ToolTip() const {
    return icon_->toolTip();
}

QAction* CTrayIcon::Action(TrayCommand command) const {
    switch (command) {
    case TrayCommand::Open:
        return openAction_;
    case TrayCommand::About:
        return aboutAction_;
    case TrayCommand::Exit:
        return exitAction_;
    }
    return nullptr;
}

// current_ is assigned nowhere else, which lets the other methods compare against it instead of
// asking the icon.
void CTrayIcon::ShowPicture(TrayPicture picture) {
    current_ = picture;
    icon_->setIcon(DrawTrayPicture(picture));
}

QAction* CTrayIcon::AddCheckEntry(std::string textKey) {
    auto* action = new QAction(menu_.get());
    action->setCheckable(true);
    action->setText(QString::fromStdString(Text(textKey)));
    // Entries land directly above exit, below those added earlier, so they keep the order of the
    // calls.
    menu_->insertAction(exitAction_, action);
    // The key is kept so that RelabelMenu can read the text again in another language. It is moved
    // only here, after its last use above.
    checkEntries_.emplace_back(action, std::move(textKey));
    return action;
}

void CTrayIcon::RelabelMenu() {
    QAction* defaultAction = Action(defaultCommand_);
    for (const MenuItemText& item : kMenuItems) {
        QAction* action = Action(item.command);
        action->setText(QString::fromStdString(Text(item.textKey)));
        QFont font = action->font();
        // Set for each action, not just the default one, so that the bold face also leaves an
        // action that is no longer the default.
        font.setBold(action == defaultAction);
        action->setFont(font);
    }
    menu_->setDefaultAction(defaultAction);
    profileMenu_->setTitle(QString::fromStdString(Text("MENU_PROFILE")));
    const QList<QAction*> profiles = profileMenu_->actions();
    for (int profile = 0; profile < static_cast<int>(profiles.size()); ++profile) {
        // Text keys count from 1 while indexes count from 0: index 0 reads "PROFILE_1".
        profiles[profile]->setText(
            QString::fromStdString(Text("PROFILE_" + std::to_string(profile + 1))));
    }
    // Clicking a checkable entry flips its mark at once, whether or not the switch happens; this
    // puts the marks back in line with activeProfile_.
    CheckActiveProfile();
    // Only the label is renewed; the mark belongs to the caller of AddCheckEntry.
    for (const auto& [action, textKey] : checkEntries_) {
        action->setText(QString::fromStdString(Text(textKey)));
    }
    languageMenu_->setTitle(QString::fromStdString(Text("MENU_LANGUAGE")));
    const QList<QAction*> languages = languageMenu_->actions();
    for (int language = 0; language < static_cast<int>(languages.size()); ++language) {
        // Each language by its own name, so that a person can find theirs in any language.
        languages[language]->setText(QString::fromStdString(Text("LANGUAGE_NAME", language)));
        // Marks follow the language in use, not the last click, for the same reason as the profile
        // marks.
        languages[language]->setChecked(language == CurrentLanguageIndex());
    }
}

void CTrayIcon::OnActivated(QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick) {
        // Taking the same path as the menu makes a double click emit exactly the signal of the
        // default entry.
        RunCommand(defaultCommand_);
    }
}

void CTrayIcon::RunCommand(TrayCommand command) {
    switch (command) {
    case TrayCommand::Open:
        emit openRequested();
        break;
    case TrayCommand::About:
        emit aboutRequested();
        break;
    case TrayCommand::Exit:
        emit exitRequested();
        break;
    }
}

} // namespace tesselix
