#pragma once

#include "platform/focus/AutoProfileSwitch.h"

#include <filesystem>
#include <memory>

namespace tesselix {

class CTesselixDlg;

// Profiles for applications, wired to the window in this one place: the window's profile
// switch, its active profile and its unapplied edits; its profile buttons and profile
// manager count as switches by hand; the tray tip says why; the window's menu opens the
// Applications page. Call once the window is shown; the window outlives the result.
std::unique_ptr<CAutoProfileSwitch>
WireAutoProfileSwitch(CTesselixDlg& window, const std::filesystem::path& rulesFile,
                      CAutoProfileSwitch::BackendMaker makeBackend = MakeFocusBackend,
                      CAutoSwitcher::Time debounce = CAutoSwitcher::kDefaultDebounce);

} // namespace tesselix
