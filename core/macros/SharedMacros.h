#pragma once

#include "core/macros/MacroRecord.h"

#include <memory>
#include <span>
#include <vector>

namespace tesselix {

// A macro list as undo histories keep it: unchanged macros are shared between the versions
// that hold them, so a version costs only the macros it changed (a macro record is 16 KB).
using SharedMacroList = std::vector<std::shared_ptr<const MacroRecord>>;

// `records` as a shared list; a record equal to one of `reuseFrom` (null: none) shares it.
SharedMacroList ShareMacros(std::span<const MacroRecord> records, const SharedMacroList* reuseFrom);
// Whether two lists hold equal macros in the same order.
bool SameMacros(const SharedMacroList& a, const SharedMacroList& b);

} // namespace tesselix
