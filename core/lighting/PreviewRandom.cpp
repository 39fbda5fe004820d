/*
 * Draws numbers from a minimal-standard generator; reseeding twice within one second starts the
 * same sequence again.
 */
#include "core/lighting/PreviewRandom.h"

#include <ctime>

namespace tesselix {

void CClockSeededRandom::Reseed() {
    generator_.seed(static_cast<std::minstd_rand::result_type>(std::time(nullptr)));
}

int CClockSeededRandom::Below(int bound) {
    return static_cast<int>(generator_() % static_cast<unsigned>(bound));
}

} // namespace tesselix
