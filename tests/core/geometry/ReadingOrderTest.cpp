/*
 * Checks how controls are put into reading order and how arrow keys step between keys on a drawn
 * keyboard. The first part feeds rectangles, some marked as belonging to a side panel, to the
 * ordering and compares the resulting names as one string. The second part asks for the neighbour
 * of a key in a direction and expects a position in the same list, or nothing at the edge. Both
 * work on positions in the input, so the order of a list matters only as the key to its answers.
 */
#include "core/geometry/ReadingOrder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tesselix {
namespace {

struct Named {
    const char* name;
    ReadingPlace place;
};

// ReadingOrder answers with positions in the list it was given. The places are pushed in the order
// of the controls, so a position also finds the right name.
std::string NamesInReadingOrder(const std::vector<Named>& controls) {
    std::vector<ReadingPlace> places;
    for (const Named& control : controls) {
        places.push_back(control.place);
    }
    std::string names;
    for (const std::size_t position : ReadingOrder(places)) {
        names += std::string(names.empty() ? "" : " ") + controls[position].name;
    }
    return names;
}

TEST(ReadingOrder, RowsFromTheTopEachFromTheLeftAndASidePanelLast) {
    struct Case {
        const char* what;
        std::vector<Named> controls;
        const char* expected;
    };
    // Tops at 0, 6 and 9 still make one row. The switch is 16 high, so half is 8; its top at 10
    // lies 6 below the key's top at 4 and joins that row, while the top at 30 starts a new one.
    const Case cases[] = {
        {"two rows given in any order",
         {{"d", {{40, 40, 30, 30}}},
          {"a", {{0, 0, 30, 30}}},
          {"c", {{0, 40, 30, 30}}},
          {"b", {{40, 0, 30, 30}}}},
         "a b c d"},
        {"a row a few pixels out of line is one row",
         {{"b", {{40, 0, 30, 30}}}, {"a", {{0, 6, 30, 20}}}, {"c", {{80, 9, 30, 30}}}},
         "a b c"},
        {"a key two rows tall is read with the row of its top",
         {{"lower", {{0, 40, 30, 30}}},
          {"enter", {{80, 0, 30, 70}}},
          {"upper", {{0, 0, 30, 30}}},
          {"next", {{40, 40, 30, 30}}}},
         "upper enter lower next"},
        {"a small control beside a big one, its top within half the small one's height",
         {{"switch", {{100, 10, 40, 16}}}, {"key", {{0, 4, 30, 30}}}, {"far", {{0, 30, 30, 30}}}},
         "key switch far"},
        {"the side panel after the main area, however high its controls",
         {{"panel top", {{500, 0, 30, 30}, 1}},
          {"main low", {{0, 200, 30, 30}}},
          {"main high", {{0, 10, 30, 30}}},
          {"panel low", {{500, 300, 30, 30}, 1}}},
         "main high main low panel top panel low"},
        {"nothing", {}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NamesInReadingOrder(c.controls), c.expected) << c.what;
    }
}

} // namespace
} // namespace tesselix

namespace tesselix {
namespace {

// A keyboard in miniature: Esc and F1 above; Tab, Q, W; Caps, A, S with a tall Enter
// beside them at the right of both rows.
TEST(NeighbourOfTest, ArrowsMoveAlongTheRowAndToTheNearestKeyAboveAndBelow) {
    const std::vector<ScreenRect> keys = {
        {0, 0, 30, 30},    // 0 Esc
        {60, 0, 30, 30},   // 1 F1
        {0, 40, 45, 30},   // 2 Tab
        {50, 40, 30, 30},  // 3 Q
        {85, 40, 30, 30},  // 4 W
        {0, 75, 52, 30},   // 5 Caps
        {57, 75, 30, 30},  // 6 A
        {92, 75, 30, 30},  // 7 S
        {130, 40, 40, 65}, // 8 Enter, two rows tall
    };
    struct Case {
        std::size_t from;
        StepDirection direction;
        std::optional<std::size_t> to;
    };
    // Going up or down takes the key nearest across: A has its middle at 72, so Up gives Q (65)
    // and not W (100). Enter reaches over both rows, so W and S both step right to it; back to the
    // left comes S, which ends at 122, before W, which ends at 115.
    const Case cases[] = {
        {3, StepDirection::Right, 4},
        {4, StepDirection::Right, 8},
        {3, StepDirection::Left, 2},
        {2, StepDirection::Left, std::nullopt},
        {6, StepDirection::Up, 3},
        {3, StepDirection::Down, 6},
        {4, StepDirection::Up, 1},
        {2, StepDirection::Up, 0},
        {0, StepDirection::Up, std::nullopt},
        {7, StepDirection::Down, std::nullopt},
        {7, StepDirection::Right, 8},
        {8, StepDirection::Left, 7},
        {5, StepDirection::Up, 2},
        {1, StepDirection::Down, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NeighbourOf(keys, c.from, c.direction), c.to)
            << "from " << c.from << " direction " << static_cast<int>(c.direction);
    }
    // A start position past the nine keys gives no neighbour.
    EXPECT_EQ(NeighbourOf(keys, 99, StepDirection::Up), std::nullopt);
    // A key whose top lies half a key higher is in the row above already.
    const std::vector<ScreenRect> offset = {{0, 0, 30, 30}, {40, 15, 30, 30}};
    // Half of the height of 30 is 15, so the limit itself already counts as another row, and the
    // step down undoes the step up.
    EXPECT_EQ(NeighbourOf(offset, 1, StepDirection::Up), 0u);
    EXPECT_EQ(NeighbourOf(offset, 0, StepDirection::Down), 1u);
}

} // namespace
} // namespace tesselix
