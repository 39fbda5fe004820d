#pragma once

#include <QEvent>
#include <cstdint>

namespace tesselix {

// The main window's private messages (the keyboard's come as signals of CKeyboardPresence). Each is
// a Qt event type numbered by its two ASCII letters and carries a four-letter tag (and for some a
// parameter); a handler ignores a message whose tag it does not expect.
enum class PrivateMessage : int {
    Init = 0x4D4E,     // posted to itself at the end of initialisation
    Language = 0x5041, // parameter: language index
    Open = 0x5350,     // show the window
    Kill = 0x4D4B,     // shut down
};

inline constexpr std::uint32_t kTagInit = 0x494E4954;     // 'INIT'
inline constexpr std::uint32_t kTagLanguage = 0x4C414E47; // 'LANG'
inline constexpr std::uint32_t kTagOpen = 0x4F50454E;     // 'OPEN'
inline constexpr std::uint32_t kTagKill = 0x4C4C494B;     // "KILL" in memory order

// The numbers lie in Qt's range of user event types.
static_assert(static_cast<int>(PrivateMessage::Init) >= QEvent::User &&
              static_cast<int>(PrivateMessage::Open) <= QEvent::MaxUser);

class CPrivateMessageEvent final : public QEvent {
public:
    CPrivateMessageEvent(PrivateMessage message, std::uint32_t tag, std::intptr_t parameter = 0)
        : QEvent(static_cast<QEvent::Type>(message)), tag_(tag), parameter_(parameter) {}

    PrivateMessage Message() const { return static_cast<PrivateMessage>(type()); }
    std::uint32_t Tag() const { return tag_; }
    std::intptr_t Parameter() const { return parameter_; }

    static bool IsPrivateMessage(const QEvent& event);

private:
    std::uint32_t tag_;
    std::intptr_t parameter_;
};

} // namespace tesselix
