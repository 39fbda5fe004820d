/*
 * Words the outcome of keyboard writes for the user and finishes a write that was cut off.
 * CheckWrite judges a write just made, while NoteUnfinishedWrite goes by the saved record alone;
 * both can point to the command that RunFinish carries out. DescribeParts supplies the wording for
 * partial failures and for the final success line.
 */
#include "tools/ctl/UnfinishedWrite.h"

#include "tools/ctl/CommandLine.h"
#include "tools/ctl/Commands.h"
#include "tools/ctl/Session.h"

namespace tesselix::ctl {

namespace {

// Profiles count from 0 in the code and from 1 in messages: {0, 2, 3} gives "1's, 3's and 4's".
std::string ProfileList(std::span<const int> profiles) {
    std::string text;
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        if (i > 0) {
            text += i + 1 == profiles.size() ? " and " : ", ";
        }
        text += std::to_string(profiles[i] + 1) + "'s";
    }
    return text;
}

// With the macro area reached and key map 0 missing, this gives "it holds the macro area; it lacks
// profile 1's key map".
std::string ReachedAndMissing(bool macroAreaReached, std::span<const int> keyMapsReached,
                              bool macroAreaMissing, std::span<const int> keyMapsMissing) {
    const std::string reached = DescribeParts(macroAreaReached, keyMapsReached);
    const std::string missing = DescribeParts(macroAreaMissing, keyMapsMissing);
    return "it holds " + (reached.empty() ? std::string("none of it") : reached) +
           (missing.empty() ? std::string() : "; it lacks " + missing);
}

// Keeps the exit code of the underlying failure, so scripts still see its cause. Without a saved
// record there is nothing to resume from, hence the advice to write again.
[[noreturn]] void FailPartlyWritten(const WriteProgress& progress, const CtlError& failure,
                                    bool recordKept) {
    const std::string next = recordKept
                                 ? "; run '" + std::string(kFinishCommand) + "' to finish the write"
                                 : "; its record could not be saved, so write it again";
    // The macro area counts as missing only if the write included one; otherwise a write of key
    // maps alone would be reported as lacking it.
    throw CtlError(failure.ExitCode(),
                   "keyboard partly written: " +
                       ReachedAndMissing(progress.macroAreaWritten, progress.keyMapsWritten,
                                         progress.hasMacroArea && !progress.macroAreaWritten,
                                         progress.keyMapsMissing) +
                       " (" + failure.what() + ")" + next);
}

} // namespace

std::string DescribeParts(bool macroArea, std::span<const int> keyMaps) {
    std::string text = macroArea ? "the macro area" : "";
    if (!keyMaps.empty()) {
        text += (text.empty() ? "" : " and ") + std::string("profile ") + ProfileList(keyMaps) +
                (keyMaps.size() == 1 ? " key map" : " key maps");
    }
    return text;
}

void CheckWrite(CKeyboardSession& session, const WriteProgress& progress,
                const CWriteRecord& record) {
    try {
        session.CheckDevice();
        return;
    } catch (const CtlError& failure) {
        // Nothing was sent, so the device's own error passes on unchanged.
        if (!progress.started) {
            throw;
        }
        FailPartlyWritten(progress, failure, !record.Failed());
    }
}

void NoteUnfinishedWrite(CtlContext& context) {
    const std::string finish = "; run '" + std::string(kFinishCommand) + "'";
    // This only prints and returns, so the command that opened the keyboard can still go on.
    switch (RecordedWriteState(context.Places())) {
    case UnfinishedWriteState::None:
        return;
    case UnfinishedWriteState::Damaged:
        PrintErrorLine(context.err, "a write to the keyboard did not finish and its record " +
                                        WriteRecordPath(context.Places()).string() +
                                        " cannot be read" + finish +
                                        " to remove it, then write your settings again");
        return;
    case UnfinishedWriteState::Unfinished:
        PrintErrorLine(context.err, "an earlier write to the keyboard did not finish" + finish +
                                        " to finish it");
        return;
    }
}

void RunFinish(CtlContext& context, CommandWords words) {
    CArguments::Parse(words, {}, 0, 0);
    CKeyboardSession session(context, false);
    UnfinishedWrite found;
    const int result = FinishUnfinishedWrite(context.Places(), session.Device(), &found);
    // Tested before the device, because the record is already gone: a device error thrown first
    // would hide that and advise a useless second run.
    if (result == kResultRecordDamaged) {
        Fail("the record of the unfinished write could not be read and was removed; write "
             "your settings again");
    }
    // A device failure has its own text and exit code, so it goes ahead of the general message
    // below.
    try {
        session.CheckDevice();
    } catch (const CtlError& failure) {
        throw CtlError(failure.ExitCode(), std::string(failure.what()) +
                                               "; the write is still unfinished, run '" +
                                               std::string(kFinishCommand) + "' again");
    }
    if (result != kResultSuccess) {
        Fail("the keyboard did not take the rest of the write; run '" +
             std::string(kFinishCommand) + "' again");
    }
    // Success also covers having had nothing to finish.
    if (found.state == UnfinishedWriteState::None) {
        context.out << "no write to the keyboard is unfinished\n";
        return;
    }
    // The numbers stay zero-based here, since ProfileList adds the 1.
    std::vector<int> profiles;
    for (const KeyMapWrite& keyMap : found.rest.keyMaps) {
        profiles.push_back(keyMap.profile);
    }
    context.out << "finished the write: the keyboard now holds "
                << DescribeParts(found.rest.macroArea.has_value(), profiles) << " as written\n";
}

} // namespace tesselix::ctl
