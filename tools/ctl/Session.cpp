/*
 * Gives a command one keyboard to work on, runs its reads and writes, and turns what goes wrong
 * into a one-line message. CKeyboardSession sets the library's environment variables, binds and
 * starts the library, then takes the conversation; the lighting and assignment sessions send their
 * commands through its CCheckedDevice. That wrapper keeps the first failure and then goes quiet,
 * so the code here can run a whole operation and call CheckDevice once afterwards. What was read
 * counts only after that call. RefreshLayout has to run before anything that uses the default key
 * map or the macro capacity.
 */
#include "tools/ctl/Session.h"

#include "abi/DevPipe.h"
#include "core/base/FileIo.h"
#include "core/base/Locks.h"
#include "core/config/ConfigPlan.h"
#include "core/keys/KeyMapCodec.h"
#include "core/keys/MacroAreaCodec.h"
#include "core/profiles/ChangeMark.h"
#include "core/profiles/ProfileFile.h"
#include "core/profiles/ProfileSync.h"
#include "core/text/Text.h"
#include "tools/ctl/Errors.h"
#include "tools/ctl/UnfinishedWrite.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <unistd.h>

namespace tesselix::ctl {

namespace {

struct ResultText {
    int result;
    std::string_view text;
};

// DescribeDeviceFailure searches these rows by code. A code with no row is still reported, as
// "result " and its number.
constexpr ResultText kResultTexts[] = {
    {kResultNoKeyboard, "the keyboard is gone"},
    {kResultFrameRefused, "the device library refused the frame"},
    {kResultNoValidAnswer, "no valid answer after three attempts"},
    {kResultKeyboardRefused, "the keyboard refused it (status 255)"},
    {kResultKeyboardBusy, "the keyboard was busy (status 254)"},
    {kResultBadProfile, "no such profile"},
    {kResultUntrustedAnswer, "its answer could not be told from a late answer to an earlier frame"},
    {kResultKeyboardInUse, "the keyboard is busy with another program"},
    {kResultWriteNotVerified,
     "read back after a retry, the keyboard does not hold what was written"},
};

// Has to hold the ending zero too, since DebugText reads the buffer back as a C string.
constexpr std::size_t kDebugTextCapacity = 512;

// How the udev rule that gives the logged-in user the keyboard's nodes gets in place.
constexpr std::string_view kUdevRuleFix =
    "install the package, or install the build as root ('cmake --install build', which puts "
    "the access rule 70-tesselix.rules and its probe in place) and copy the installed rule into "
    "/etc/udev/rules.d";

} // namespace

// Keeps the first failure and returns its code for later commands without making the call. The
// name does more than label the failure: wrote_ is set by the prefix "Write" or the exact name
// "SetActiveProfile", so a writing command under another name would leave no change mark. For
// example, WriteKeyMap succeeds and sets wrote_, ReadSettings then fails and is kept, and a
// following WriteMacroArea returns the code of ReadSettings without being sent.
template <typename Call> int CCheckedDevice::Checked(const char* command, Call call) {
    if (failure_) {
        return failure_->result;
    }
    const int result = call();
    if (result != kResultSuccess) {
        // The reason stays empty, so that DescribeDeviceFailure takes its text from the result
        // code.
        failure_ = Failure{command, result, {}};
    } else if (std::string_view(command).starts_with("Write") ||
               std::string_view(command) == "SetActiveProfile") {
        wrote_ = true;
    }
    return result;
}

int CCheckedDevice::BeginAccess() {
    return Checked("BeginAccess", [&] { return device_.BeginAccess(); });
}

int CCheckedDevice::EndAccess() {
    return Checked("EndAccess", [&] { return device_.EndAccess(); });
}

int CCheckedDevice::ReadSettings(std::span<std::uint8_t, kSettingsBlockSize> block) {
    return Checked("ReadSettings", [&] { return device_.ReadSettings(block); });
}

int CCheckedDevice::WriteSettings(std::span<const std::uint8_t, kSettingsBlockSize> block) {
    return Checked("WriteSettings", [&] { return device_.WriteSettings(block); });
}

int CCheckedDevice::ReadProfileParams(std::span<std::uint8_t, kFramePayloadSize> buffer, int length,
                                      int offset) {
    return Checked("ReadProfileParams",
                   [&] { return device_.ReadProfileParams(buffer, length, offset); });
}

int CCheckedDevice::WriteProfileParams(std::span<const std::uint8_t> data, int offset) {
    return Checked("WriteProfileParams", [&] { return device_.WriteProfileParams(data, offset); });
}

int CCheckedDevice::ReadKeyMap(std::span<std::uint8_t, kKeyMapSize> buffer, int profile) {
    return Checked("ReadKeyMap", [&] { return device_.ReadKeyMap(buffer, profile); });
}

int CCheckedDevice::WriteKeyMap(std::span<const std::uint8_t, kKeyMapSize> keyMap, int profile) {
    return Checked("WriteKeyMap", [&] { return device_.WriteKeyMap(keyMap, profile); });
}

int CCheckedDevice::ReadMacroArea(std::span<std::uint8_t> buffer) {
    return Checked("ReadMacroArea", [&] { return device_.ReadMacroArea(buffer); });
}

int CCheckedDevice::WriteMacroArea(std::span<const std::uint8_t> bytes) {
    return Checked("WriteMacroArea", [&] { return device_.WriteMacroArea(bytes); });
}

int CCheckedDevice::ReadDefaultKeyMap(std::span<std::uint8_t, kKeyMapSize> buffer) {
    return Checked("ReadDefaultKeyMap", [&] { return device_.ReadDefaultKeyMap(buffer); });
}

int CCheckedDevice::WriteKeyColours(std::span<const std::uint8_t> colours, int firstSlot,
                                    int profile) {
    return Checked("WriteKeyColours",
                   [&] { return device_.WriteKeyColours(colours, firstSlot, profile); });
}

// Returns a profile number rather than a result code, so it cannot go through Checked, whose
// comparison with kResultSuccess would misread it. It keeps the same rule by hand: -1 comes back
// only when a failure is recorded, and ActiveProfile relies on that.
int CCheckedDevice::GetActiveProfile() {
    if (failure_) {
        return -1;
    }
    const int profile = device_.GetActiveProfile();
    if (profile >= 0) {
        return profile;
    }
    // Either the settings block could not be read, or it names no profile 0 to 2: a second
    // read tells which, and a read that succeeds this time gives the profile after all.
    std::array<std::uint8_t, kSettingsBlockSize> block{};
    const int read = device_.ReadSettings(block);
    if (read != kResultSuccess) {
        failure_ = Failure{"ReadSettings", read, {}};
        return -1;
    }
    // The block counts profiles from 0, the failure text from 1. A byte of 2 is returned as it is;
    // a byte of 3 is recorded as kResultBadProfile with a reason of its own.
    const int named = block[kSettingsActiveProfileAt];
    if (named >= 0 && named < kProfileCount) {
        return named;
    }
    failure_ = Failure{"ReadSettings", kResultBadProfile,
                       "its settings name no active profile from 1 to 3"};
    return -1;
}

int CCheckedDevice::SetActiveProfile(int profile) {
    return Checked("SetActiveProfile", [&] { return device_.SetActiveProfile(profile); });
}

std::string DescribeDeviceFailure(const CCheckedDevice::Failure& failure) {
    const auto found =
        std::find_if(std::begin(kResultTexts), std::end(kResultTexts),
                     [&](const ResultText& row) { return row.result == failure.result; });
    // The failure's own reason comes first, then the table's text, then the bare number. A bad
    // profile byte therefore reads "its settings name no active profile from 1 to 3" and not the
    // table's shorter "no such profile".
    const std::string reason = !failure.reason.empty() ? failure.reason
                               : found != std::end(kResultTexts)
                                   ? std::string(found->text)
                                   : "result " + std::to_string(failure.result);
    return "the keyboard failed at " + failure.command + ": " + reason +
           "; nothing more was sent to it";
}

std::string DescribeMissingKeyboard(int openProblem, const std::string& node,
                                    const std::string& channel) {
    // The channel is optional: without one the node stands alone, with no empty brackets after it.
    const std::string what = channel.empty() ? node : node + " (" + channel + ")";
    switch (openProblem) {
    case DEVPIPE_PROBLEM_ACCESS_DENIED:
        return "access to the keyboard's node " + what +
               " was refused: " + std::string(kUdevRuleFix) +
               ", then unplug the keyboard and plug it in again";
    case DEVPIPE_PROBLEM_OPEN_FAILED:
        return "the keyboard's node " + what +
               " could not be opened: unplug the keyboard and plug it in again";
    // Any other problem value ends here, and the node and channel are then left out of the
    // message.
    default:
        return "no keyboard is connected";
    }
}

CScopedEnvironment::~CScopedEnvironment() {
    // Going backwards matters when a name was set twice. If X was unset and became "a" and then
    // "b", the saved values are none and "a"; undoing the last first gives "a" and then unsets X,
    // while the other order would leave "a" behind.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        // No saved value means the variable did not exist, which is not the same as an empty one,
        // so it is removed.
        if (it->second) {
            ::setenv(it->first.c_str(), it->second->c_str(), 1);
        } else {
            ::unsetenv(it->first.c_str());
        }
    }
}

void CScopedEnvironment::Set(const char* name, const std::string& value) {
    const char* previous = std::getenv(name);
    // The old value is copied before setenv runs, because the pointer from getenv may no longer be
    // valid once the variable changes.
    saved_.emplace_back(name,
                        previous != nullptr ? std::optional<std::string>(previous) : std::nullopt);
    ::setenv(name, value.c_str(), 1);
}

CKeyboardSession::LibraryRun::~LibraryRun() {
    // There is no binding when opening failed before or during the bind, and then there is nothing
    // to end. The binding itself is destroyed after this body, so its functions can still be
    // called here. environment_ is declared before library_, so the variables get their old values
    // back only after end() has run.
    if (binding != nullptr) {
        binding->Functions().end();
    }
}

// When a step here throws, the members built so far are destroyed but the destructor's body does
// not run. The variables are set before the library is bound, and the conversation is taken only
// once a keyboard has been counted.
CKeyboardSession::CKeyboardSession(CtlContext& context, bool noteUnfinishedWrite)
    : context_(context) {
    const GlobalOptions& options = context.options;
    if (options.emulate) {
        // The default state file lies in the per-user folder, which must be seeded with the
        // user lighting files before the emulator makes it; the emulator makes any other.
        if (options.emulate->parent_path() == context.UserFolder()) {
            EnsureProfileFolder(context.Places());
        }
        environment_.Set("DEVPIPE_EMULATE", options.emulate->string());
    }
    if (options.trace) {
        // The library opens it the same way: a new file private, no link followed.
        const int trace = OpenPrivateFileForWriting(*options.trace);
        // This opening is only a trial, so that an unusable path ends the command before the
        // library is bound. The library is given the path, not this descriptor.
        if (trace < 0) {
            Fail("cannot write the trace file " + options.trace->string() +
                 " (it must be a new file or a regular file of yours, not a link)");
        }
        ::close(trace);
        environment_.Set("DEVPIPE_TRACE", options.trace->string());
    }

    // An empty path is not absolute either, so both an empty and a relative folder stop here, and
    // the library's place does not depend on the working directory.
    if (!context.environment.programFolder.is_absolute()) {
        Fail(std::string("cannot find the program's own folder (/proc/self/exe cannot be read), "
                         "where the device library is; it is never loaded from elsewhere"));
    }
    DevPipeBindResult bound = BindDevPipe(context.environment.programFolder);
    if (bound.failure != DevPipeBindFailure::None) {
        Fail(DescribeBindFailure(bound));
    }
    // From here on library_ owns the binding, so an exception in a later step still calls end().
    library_.binding = std::move(bound.binding);
    // Each layer is built on the one before: link, command set, checked device. The link gets this
    // session as its event sink before the constructor is done; the handlers are empty, so an
    // early event touches no member.
    link_ = std::make_unique<CDeviceLink>(*library_.binding, *this, context.environment.timing);
    link_->Start();
    commands_ = std::make_unique<CCommandSet>(*link_, activeProfileCache_);
    checked_ = std::make_unique<CCheckedDevice>(*commands_);

    if (link_->CountKeyboards() < 1) {
        throw CtlError(kExitNoKeyboard,
                       DescribeMissingKeyboard(DebugValue(DEVPIPE_DEBUG_OPEN_PROBLEM),
                                               DebugText(DEVPIPE_DEBUG_OPEN_PROBLEM),
                                               DebugText(DEVPIPE_DEBUG_OPEN_PROBLEM_TAG)));
    }
    // The whole command is one conversation: what it reads stays what the keyboard holds
    // until it has written, whatever other programs want meanwhile.
    conversation_ = link_->Converse();
    if (link_->ConversationRefused()) {
        throw CtlError(kExitFailure, "the keyboard is busy with another program; nothing was "
                                     "changed (try again when it is done)");
    }
    if (noteUnfinishedWrite) {
        NoteUnfinishedWrite(context);
    }
    // The conversation is already held at this point, so what the callback does falls inside it.
    if (context.environment.onKeyboardReady) {
        context.environment.onKeyboardReady();
    }
}

// The members go in reverse order: the command set and the link before the library ends.
CKeyboardSession::~CKeyboardSession() {
    // The window, when it runs, reads the keyboard again.
    if (checked_ != nullptr && checked_->Wrote()) {
        // A command that only read leaves no mark. One that ends with an error after a successful
        // write does, because the destructor also runs while the exception unwinds.
        LeaveChangeMark(ChangeMarkPath(context_.Places().profileFolder), ::getpid());
    }
}

std::string CKeyboardSession::DebugText(int query) const {
    // Filled with zeros, so the result is an empty string when the library writes nothing.
    std::array<char, kDebugTextCapacity> text{};
    library_.binding->Functions().debug(query, text.data(), static_cast<int>(text.size()));
    return text.data();
}

// The same query can give a number and a text: the number is the return value, the text goes into
// the buffer. The constructor asks DEVPIPE_DEBUG_OPEN_PROBLEM both ways, for the problem and for
// the node's path.
int CKeyboardSession::DebugValue(int query) const {
    return library_.binding->Functions().debug(query, nullptr, 0);
}

std::string CKeyboardSession::Backend() const {
    return DebugText(DEVPIPE_DEBUG_BACKEND);
}

// The failure is not cleared, so every later call throws again. The link is asked for the count
// directly, which still works after the checked device has gone quiet. A refused frame gives
// kExitNoKeyboard when the count is 0, and kExitFailure with the table's text when it is 1.
void CKeyboardSession::CheckDevice() const {
    const auto& failure = checked_->FirstFailure();
    if (!failure) {
        return;
    }
    // A keyboard unplugged halfway shows as a refused frame or a missing answer.
    if (failure->result == kResultNoKeyboard || link_->CountKeyboards() < 1) {
        throw CtlError(kExitNoKeyboard, "the keyboard was disconnected at " + failure->command +
                                            "; nothing more was sent to it");
    }
    throw CtlError(kExitFailure, DescribeDeviceFailure(*failure));
}

void CKeyboardSession::RefreshLayout() {
    // The attach handling's message for an unreadable default key map says less than the
    // device failure, so it is kept back while that failure is reported.
    CScriptedPrompt messages;
    RefreshKeyboardLayout(Device(), messages, layout_);
    CheckDevice();
    // Reached only without a device failure; the messages held back are then put to the real
    // prompt in their order.
    for (const auto& message : messages.Questions()) {
        context_.prompt.Ask(message.text, message.buttons, message.icon);
    }
}

int CKeyboardSession::ActiveProfile() {
    const int profile = Device().GetActiveProfile();
    // Turns the -1 of a failed read into an exception, so callers get 0 to 2.
    CheckDevice();
    return profile;
}

std::vector<int> CKeyboardSession::KeysOnKeyboard() const {
    return KeysOfLayout(layout_);
}

CLightingSession::CLightingSession(CKeyboardSession& session, CtlContext& context, int profile)
    : controller_(session.Device(), *this, context.LightingPaths()) {
    controller_.SetCurrentProfile(profile);
    const int read = controller_.ReadLighting();
    // Checked before the controller's own result, because the device failure names the command
    // that failed. The general message is left for a read that fails without one.
    session.CheckDevice();
    if (read != 0) {
        Fail("could not read the keyboard's lighting");
    }
}

// Needs the session's layout to be refreshed first, since the download is given the default key
// map. The configuration comes from the cache file just written, not straight from the keyboard.
CAssignmentSession::CAssignmentSession(CKeyboardSession& session, CtlContext& context)
    : session_(session), context_(context) {
    activeProfile_ = session.ActiveProfile();
    const ProfilePlaces places = context.Places();
    if (!EnsureProfileFolder(places)) {
        Fail("cannot create the folder " + places.profileFolder.string());
    }
    const std::filesystem::path cache = CachePath(places, activeProfile_);
    const bool downloaded =
        DownloadToCache(session.Device(), session.Layout().DefaultKeyMap(), cache);
    // A download can fail at the keyboard or at the file. Asking the device first leaves the file
    // as the cause named below.
    session.CheckDevice();
    if (!downloaded) {
        Fail("cannot write the cache file " + cache.string());
    }
    if (!LoadProfileFile(configuration_, cache)) {
        Fail("cannot load the cache file " + cache.string());
    }
    useCases_ = std::make_unique<CKeyboardUseCases>(configuration_, session.Device(),
                                                    context.prompt, session.Layout());
    useCases_->SetCacheFolder(places);
    // Called while configuration_ is still what was downloaded, before a caller can edit it
    // through Config().
    useCases_->TakeBase();
}

// Takes the configuration as it was loaded and downloads nothing. fromFile_ makes Apply use
// Replace instead of Merge, and no base is taken.
CAssignmentSession::CAssignmentSession(CKeyboardSession& session, CtlContext& context,
                                       Configuration loaded)
    : session_(session), context_(context), configuration_(std::move(loaded)), fromFile_(true) {
    activeProfile_ = session.ActiveProfile();
    useCases_ = std::make_unique<CKeyboardUseCases>(configuration_, session.Device(),
                                                    context.prompt, session.Layout());
    const ProfilePlaces places = context.Places();
    std::error_code error;
    // A restore keeps an existing cache in step, but makes none.
    if (std::filesystem::exists(CachePath(places, activeProfile_), error)) {
        useCases_->SetCacheFolder(places);
    }
}

void CKeyboardSession::CheckMacrosFit(std::span<const MacroRecord> macros) {
    // TooLong is the only outcome refused. The capacity comes from the layout, so RefreshLayout
    // has to come first.
    if (FitMacroArea(macros, layout_.MacroCapacity()).fit == MacroAreaFit::TooLong) {
        context_.prompt.Ask(Text("EXTRA_MACRO_TOO_LONG"), PromptButtons::Ok, PromptIcon::Warning);
        // The text is empty because the prompt has just given the reason.
        throw CtlError(kExitFailure, "");
    }
}

// The three results handled first mean that nothing was written, and they are explained without
// naming a device command.
std::string DescribeApplyFailure(const ApplyReport& report,
                                 const std::optional<CCheckedDevice::Failure>& failure) {
    switch (report.result) {
    case kResultLayoutUnknown:
        return std::string("nothing was written: the keyboard's ") +
               (report.missing == CKeyboardLayout::Missing::DefaultKeyMap ? "default key map"
                                                                          : "macro memory size") +
               " could not be read, and every key is encoded from it; run the command again";
    case kResultNothingLoaded:
        return "nothing was written: the key assignments could not be prepared";
    case kResultMacrosTooLong:
        return "nothing was written: the macros do not fit the keyboard's macro memory";
    default:
        break;
    }
    // Without a recorded failure the result belongs to the comparison after the write, so "the
    // read-back" takes the place of the command's name. kResultWriteNotVerified then reads "the
    // keyboard failed at the read-back: read back after a retry, ...".
    return DescribeDeviceFailure(
        failure ? *failure : CCheckedDevice::Failure{"the read-back", report.result, {}});
}

void CAssignmentSession::Apply() {
    CWriteRecord record(context_.Places());
    useCases_->SetWriteJournal(&record);
    const int messagesBefore = context_.prompt.MessageCount();
    const ApplyReport report = useCases_->Apply(fromFile_ ? ApplyMode::Replace : ApplyMode::Merge);
    // The record is a local, while useCases_ lives on after this call, so the pointer is taken
    // back at once.
    useCases_->SetWriteJournal(nullptr);
    if (report.notice) {
        context_.prompt.Ask(Text(*report.notice), PromptButtons::Ok, PromptIcon::Warning);
    }
    if (!report.Succeeded()) {
        // A device failure part-way through the write: what reached the keyboard, and the
        // command that finishes it.
        CheckWrite(session_, report.progress, record);
        const bool gone = report.result == kResultNoKeyboard || session_.KeyboardCount() < 1;
        // The user may have seen the macro message already, which shows as a higher message count,
        // say 1 after 0. The error text is then left empty so it is not said twice. Other results
        // keep their text even when a message was shown.
        const bool told = report.result == kResultMacrosTooLong &&
                          context_.prompt.MessageCount() > messagesBefore;
        throw CtlError(gone ? kExitNoKeyboard : kExitFailure,
                       told ? "" : DescribeApplyFailure(report, session_.FirstFailure()));
    }
    // The keyboard has been written by now, so this error concerns only the file, and its text
    // says so.
    if (!report.cacheSaved) {
        Fail("the keyboard holds the change, but the cache file " +
             CachePath(context_.Places(), activeProfile_).string() + " could not be saved");
    }
}

std::unique_ptr<KeyboardAssignments> ReadKeyboardAssignments(CKeyboardSession& session) {
    auto assignments =
        ReadAssignmentsFromKeyboard(session.Device(), session.Layout().DefaultKeyMap());
    // Comes before the null test, so that a device failure is reported with its command and not as
    // the general message.
    session.CheckDevice();
    if (assignments == nullptr) {
        Fail("could not read the keyboard's key assignments");
    }
    return assignments;
}

} // namespace tesselix::ctl
