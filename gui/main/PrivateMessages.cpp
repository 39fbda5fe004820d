/*
 * Tells private messages from other Qt events: the type must be one of those listed and the object
 * a CPrivateMessageEvent, since a number alone proves nothing.
 */
#include "gui/main/PrivateMessages.h"

namespace tesselix {

bool CPrivateMessageEvent::IsPrivateMessage(const QEvent& event) {
    switch (static_cast<PrivateMessage>(event.type())) {
    case PrivateMessage::Init:
    case PrivateMessage::Language:
    case PrivateMessage::KeyboardAttached:
    case PrivateMessage::KeyboardGone:
    case PrivateMessage::Open:
    case PrivateMessage::Kill:
    case PrivateMessage::BankSwitched:
        return dynamic_cast<const CPrivateMessageEvent*>(&event) != nullptr;
    }
    return false;
}

} // namespace tesselix
