/*
 * Turns the rectangles of controls into a reading order and into arrow-key steps, answering with
 * positions in the caller's span. Both functions find the rows from the rectangles alone and
 * compare doubled distances, so that half a height needs no rounding. Neither calls the other, and
 * no state is kept between calls.
 */
#include "core/geometry/ReadingOrder.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

namespace tesselix {

std::vector<std::size_t> ReadingOrder(std::span<const ReadingPlace> places) {
    std::vector<std::size_t> order(places.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Afterwards the first entry not yet placed is the topmost of its column, which the row scan
    // relies on. Equal tops keep the caller's order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (places[a].column != places[b].column) {
            return places[a].column < places[b].column;
        }
        return places[a].rect.y < places[b].rect.y;
    });
    // Rows from the top; distances are doubled to compare them with whole heights.
    auto rowStart = order.begin();
    while (rowStart != order.end()) {
        const ReadingPlace& first = places[*rowStart];
        auto rowEnd = std::next(rowStart);
        while (rowEnd != order.end()) {
            const ReadingPlace& next = places[*rowEnd];
            // Measured from the row's first control, not the previous one, so a row cannot creep
            // downwards: with heights of 40, tops 0 and 15 share a row (30 < 40), while top 30
            // starts the next (60 >= 40).
            const int distance = 2 * std::abs(next.rect.y - first.rect.y);
            if (next.column != first.column ||
                distance >= std::min(first.rect.height, next.rect.height)) {
                break;
            }
            ++rowEnd;
        }
        std::stable_sort(rowStart, rowEnd, [&](std::size_t a, std::size_t b) {
            return places[a].rect.x < places[b].rect.x;
        });
        rowStart = rowEnd;
    }
    return order;
}

std::optional<std::size_t> NeighbourOf(std::span<const ScreenRect> rects, std::size_t from,
                                       StepDirection direction) {
    if (from >= rects.size()) {
        return std::nullopt;
    }
    const ScreenRect& here = rects[from];
    // Twice the middles, so that they stay whole numbers.
    const auto middleX = [](const ScreenRect& r) { return 2 * r.x + r.width; };
    const auto middleY = [](const ScreenRect& r) { return 2 * r.y + r.height; };
    std::optional<std::size_t> best;
    if (direction == StepDirection::Left || direction == StepDirection::Right) {
        int bestDistance = 0;
        for (std::size_t i = 0; i < rects.size(); ++i) {
            const ScreenRect& there = rects[i];
            // A key as tall as two rows is in both.
            const bool sameRow =
                (middleY(there) > 2 * here.y && middleY(there) < 2 * here.Bottom()) ||
                (middleY(here) > 2 * there.y && middleY(here) < 2 * there.Bottom());
            const int distance = direction == StepDirection::Right ? middleX(there) - middleX(here)
                                                                   : middleX(here) - middleX(there);
            // Controls whose middle is level with or behind this one give a distance of 0 or less
            // and drop out. On a tie the lower position wins.
            if (i != from && sameRow && distance > 0 && (!best || distance < bestDistance)) {
                best = i;
                bestDistance = distance;
            }
        }
        return best;
    }
    // How far a control's top lies in the direction; another row from half a key on.
    const auto ahead = [&](const ScreenRect& there) {
        // Negative for a control on the other side, which inAnotherRow then rejects; the starting
        // control gives 0 and is rejected too, as long as heights are positive.
        return direction == StepDirection::Down ? there.y - here.y : here.y - there.y;
    };
    const auto inAnotherRow = [&](const ScreenRect& there) {
        return 2 * ahead(there) >= std::min(here.height, there.height);
    };
    std::optional<int> nearestRow;
    for (const ScreenRect& there : rects) {
        if (inAnotherRow(there) && (!nearestRow || ahead(there) < *nearestRow)) {
            nearestRow = ahead(there);
        }
    }
    if (!nearestRow) {
        return std::nullopt;
    }
    int bestAcross = 0;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const ScreenRect& there = rects[i];
        // Tops in one row may differ a little. With the nearest row 40 ahead, a control of height
        // 40 that lies 55 ahead still belongs to it (30 < 40), but one 60 ahead does not.
        const bool inNearestRow =
            inAnotherRow(there) && 2 * (ahead(there) - *nearestRow) < there.height;
        const int across = std::abs(middleX(there) - middleX(here));
        if (inNearestRow && (!best || across < bestAcross)) {
            best = i;
            bestAcross = across;
        }
    }
    return best;
}

} // namespace tesselix
