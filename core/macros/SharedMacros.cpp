/*
 * Builds macro lists that point to the equal records of an earlier list instead of copying them,
 * and compares such lists.
 */
#include "core/macros/SharedMacros.h"

#include <algorithm>

namespace tesselix {

SharedMacroList ShareMacros(std::span<const MacroRecord> records,
                            const SharedMacroList* reuseFrom) {
    SharedMacroList shared;
    shared.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const MacroRecord& record = records[i];
        std::shared_ptr<const MacroRecord> kept;
        // Most edits leave most macros where they were: the same place is tried first.
        if (reuseFrom != nullptr && i < reuseFrom->size() && *(*reuseFrom)[i] == record) {
            kept = (*reuseFrom)[i];
        } else if (reuseFrom != nullptr) {
            // Finds macros that an insertion, deletion or move has shifted to another place.
            // Entries of the old list are dereferenced, so none may be null.
            const auto found = std::find_if(reuseFrom->begin(), reuseFrom->end(),
                                            [&record](const auto& old) { return *old == record; });
            if (found != reuseFrom->end()) {
                kept = *found;
            }
        }
        shared.push_back(kept != nullptr ? kept : std::make_shared<const MacroRecord>(record));
    }
    return shared;
}

bool SameMacros(const SharedMacroList& a, const SharedMacroList& b) {
    // Lists of different lengths are unequal. Comparing pointers first spares the full comparison
    // for shared records.
    return std::ranges::equal(a, b,
                              [](const auto& x, const auto& y) { return x == y || *x == *y; });
}

} // namespace tesselix
