/*
 * Sorts positions rather than the controls themselves: first by column and top edge, then each run
 * of controls that forms a row is sorted again by its left edge.
 */
#include "core/composite/ReadingOrder.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

namespace tesselix {

std::vector<std::size_t> ReadingOrder(std::span<const ReadingPlace> places) {
    std::vector<std::size_t> order(places.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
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
            // With both heights 20, tops 9 apart give 18 and share a row, while 10 apart give 20
            // and do not. Measuring from the row's first control, not the previous one, keeps a
            // slowly sinking line from growing into one row.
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

} // namespace tesselix
