/*
 * Tells private messages from other Qt events by type number and then by class, since another
 * event may carry the same number.
 */
#include "gui/widgets/PrivateMessages.h"

namespace tesselix {

bool CPrivateMessageEvent::IsPrivateMessage(const QEvent& event) {
    switch (static_cast<PrivateMessage>(event.type())) {
    case PrivateMessage::Init:
    case PrivateMessage::Language:
    case PrivateMessage::Open:
    case PrivateMessage::Kill:
        return dynamic_cast<const CPrivateMessageEvent*>(&event) != nullptr;
    }
    return false;
}

} // namespace tesselix
