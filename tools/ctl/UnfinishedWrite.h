#pragma once

#include "core/device/DeviceCommands.h"
#include "core/keys/WriteOrder.h"
#include "core/profiles/WriteRecord.h"
#include "tools/ctl/Context.h"
#include "tools/ctl/Errors.h"

#include <string>

namespace tesselix::ctl {

// The command that finishes a write cut off, as the messages name it.
inline constexpr std::string_view kFinishCommand = "tesselixctl finish";

// "the macro area and profile 1's and 3's key maps"; empty for none.
std::string DescribeParts(bool macroArea, std::span<const int> keyMaps);

class CKeyboardSession;

// After a write of key maps and macros: the session's device failure as it is, when
// nothing was sent; when the write failed part-way, "keyboard partly written", the parts
// the keyboard took and those it lacks, the failure's own text and exit code, and the
// command that finishes the write (when its record could be kept).
void CheckWrite(CKeyboardSession& session, const WriteProgress& progress,
                const CWriteRecord& record);

// At the opening of the keyboard: when the record of an unfinished write is there, one line
// on stderr that says so and names the command that finishes it. It asks the keyboard
// nothing, so that every command does not pay for the comparison that finish makes.
void NoteUnfinishedWrite(CtlContext& context);

} // namespace tesselix::ctl
