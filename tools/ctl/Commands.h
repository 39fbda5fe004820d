#pragma once

#include "tools/ctl/Context.h"

#include <span>
#include <string>

namespace tesselix::ctl {

// Each command gets the words after its name (global options already taken out) and
// reports through the context; failures are CtlErrors.
using CommandWords = std::span<const std::string>;

void RunStatus(CtlContext& context, CommandWords words);
void RunProfile(CtlContext& context, CommandWords words);
void RunLighting(CtlContext& context, CommandWords words);
void RunKeys(CtlContext& context, CommandWords words);
void RunMacros(CtlContext& context, CommandWords words);
void RunColours(CtlContext& context, CommandWords words);
void RunBackup(CtlContext& context, CommandWords words);
void RunRestore(CtlContext& context, CommandWords words);
void RunValidate(CtlContext& context, CommandWords words);
void RunDump(CtlContext& context, CommandWords words);
void RunExport(CtlContext& context, CommandWords words);
void RunApply(CtlContext& context, CommandWords words);
void RunFinish(CtlContext& context, CommandWords words);
void RunRules(CtlContext& context, CommandWords words);

} // namespace tesselix::ctl
