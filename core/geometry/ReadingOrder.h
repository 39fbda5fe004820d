#pragma once

#include "core/geometry/DialogPlacement.h"

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace tesselix {

// A control of a window as a person reads it: where it lies, and which column of the
// window holds it (0 the main area, 1 a side panel, and so on).
struct ReadingPlace {
    ScreenRect rect;
    int column = 0;
};

// The order in which a person reads the controls, as positions in `places`: column by
// column; in a column, row by row from the top; in a row, from the left. A control joins
// the row of the topmost control not yet read when their top edges lie closer than half
// the smaller one's height, so that a key as tall as two rows (Enter, numeric +) is read
// in the row of its top half.
std::vector<std::size_t> ReadingOrder(std::span<const ReadingPlace> places);

enum class StepDirection { Left, Right, Up, Down };

// Where an arrow key moves among controls laid out like a keyboard, as a position in
// `rects`: left and right to the nearest control of the same row (a key as tall as two rows
// is in both); up and down to the nearest row above or below, there to the control whose
// middle lies nearest. None at the edge.
std::optional<std::size_t> NeighbourOf(std::span<const ScreenRect> rects, std::size_t from,
                                       StepDirection direction);

} // namespace tesselix
