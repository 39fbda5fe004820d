/*
 * Puts the automatic switch's last decision into words, with the profile counted from 1.
 */
#include "gui/main/AutoSwitchTexts.h"

#include "core/text/Text.h"
#include "core/text/TextFormat.h"

namespace tesselix {

QString ProfileReasonText(const SwitchStatus& status) {
    // Status counts profiles from 0, so profile 0 is named as 1.
    const long long profile = status.profile + 1;
    std::string text;
    switch (status.reason) {
    case SwitchReason::Unknown:
        return {};
    case SwitchReason::Manual:
        text = FormatText(Text("APPS_REASON_MANUAL"), {profile});
        break;
    case SwitchReason::Rule:
        // Only a rule has an application to name, so only this text takes the id.
        text = FormatText(Text("APPS_REASON_RULE"), {profile, status.appId});
        break;
    case SwitchReason::Fallback:
        text = FormatText(Text("APPS_REASON_FALLBACK"), {profile});
        break;
    }
    return QString::fromStdString(text);
}

} // namespace tesselix
