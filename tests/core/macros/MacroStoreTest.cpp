/*
 * Covers looking up macros by number or position, numbering new ones, and applying an edited list
 * back to a configuration. An edit copies the list out, changes the copy and applies it; applying
 * replaces the stored list and adjusts the macro keys in the key areas. The isNew flag ties these
 * steps together: CreateMacro sets it, copying out clears it in the copy, and applying uses it to
 * tell a reused number from a macro that was kept.
 */
#include "core/macros/MacroStore.h"

#include "core/keys/Configuration.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace tesselix {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

struct MacroSpec {
    std::uint16_t number;
    bool isNew = false;
};

std::vector<MacroRecord> Macros(const std::vector<MacroSpec>& specs) {
    std::vector<MacroRecord> macros(specs.size());
    for (std::size_t i = 0; i < specs.size(); ++i) {
        macros[i].number = specs[i].number;
        macros[i].isNew = specs[i].isNew ? 1 : 0;
        macros[i].cycles = 1;
    }
    return macros;
}

std::vector<std::uint16_t> NumbersOf(const std::vector<MacroRecord>& macros) {
    std::vector<std::uint16_t> numbers;
    for (const auto& macro : macros) {
        numbers.push_back(macro.number);
    }
    return numbers;
}

Configuration ConfigurationWith(const std::vector<MacroSpec>& stored) {
    Configuration configuration;
    configuration.image = std::make_unique<ProfileImage>();
    // CopyOutMacros returns nothing for a configuration without an image, so the helper supplies
    // one, with its key areas reset before a test puts its own key in.
    ResetKeyAreas(*configuration.image);
    configuration.macros.Replace(Macros(stored));
    return configuration;
}

TEST(MacroStoreTest, PositionsAndNumbersOfAList) {
    const auto macros = Macros({{3}, {7}, {9}, {7}});
    // The first match wins, so the 7 at position 3 is not reported. A missing number also gives 0,
    // which makes it indistinguishable from a hit on the first macro. 0x10007 must be compared at
    // full width: cut to 16 bits it would be 7 and give position 1.
    const std::pair<std::uint32_t, int> positions[] = {
        {7, 1}, {3, 0}, {9, 2}, {8, 0}, {0, 0}, {0x10007, 0},
    };
    for (const auto& [number, position] : positions) {
        EXPECT_EQ(MacroPositionOf(macros, number), position) << number;
    }
    EXPECT_EQ(MacroPositionOf({}, 7), 0);

    // Positions outside the list, here -1 and 4, give number 0.
    const std::pair<int, std::uint16_t> numbers[] = {{-1, 0}, {0, 3}, {2, 9}, {3, 7}, {4, 0}};
    for (const auto& [position, number] : numbers) {
        EXPECT_EQ(MacroNumberAt(macros, position), number) << position;
    }

    CMacroStore store;
    EXPECT_EQ(store.PositionOf(7), 0);
    EXPECT_EQ(store.NumberAt(0), 0);
    store.Replace(Macros({{3}, {7}, {9}}));
    EXPECT_EQ(store.Count(), 3u);
    EXPECT_EQ(store.PositionOf(7), 1);
    EXPECT_EQ(store.NumberAt(2), 9);
    store.Release();
    EXPECT_EQ(store.Count(), 0u);
}

TEST(MacroStoreTest, NewMacrosTakeTheLowestFreeNumber) {
    struct Case {
        std::vector<MacroSpec> list;
        std::uint16_t number;
    };
    std::vector<MacroSpec> full;
    // Descending order makes sure the search does not rely on a sorted list. The loop stops at 0,
    // before the unsigned counter could wrap.
    for (std::uint16_t n = 100; n >= 1; --n) {
        full.push_back({n});
    }
    // A number of 0 in this table stands for the expected null result, when 1 to 100 are all in
    // use.
    const Case cases[] = {
        {{}, 1},
        {{{1}, {2}, {4}}, 3}, // macro 3 of 1 to 4 was deleted: its number is reused
        {{{2}, {3}}, 1},
        {{{150}, {0}, {1}}, 2}, // numbers outside 1 to 100 block nothing
        {full, 0},
    };
    for (const auto& c : cases) {
        const auto list = Macros(c.list);
        const auto macro = CreateMacro(u"Macro", list);
        if (c.number == 0) {
            EXPECT_EQ(macro, nullptr);
            continue;
        }
        ASSERT_NE(macro, nullptr);
        EXPECT_EQ(macro->number, c.number);
    }

    const auto macro = CreateMacro(std::u16string(260, u'n'), {});
    EXPECT_EQ(MacroName(*macro), std::u16string(249, u'n'));
    EXPECT_EQ(macro->cycles, 1);
    EXPECT_EQ(macro->isNew, 1);
    EXPECT_EQ(macro->reserved504, 0);
    EXPECT_EQ(macro->actionCount, 0);
}

TEST(MacroStoreTest, CopyOutNeedsAnImageAndClearsIsNewInTheCopyOnly) {
    Configuration withoutImage;
    withoutImage.macros.Replace(Macros({{1}}));
    // The list does hold a macro here; the missing image alone makes the copy fail.
    EXPECT_FALSE(CopyOutMacros(withoutImage).has_value());

    Configuration configuration = ConfigurationWith({{4, true}, {2, false}});
    const auto copy = CopyOutMacros(configuration);
    ASSERT_TRUE(copy.has_value());
    EXPECT_THAT(NumbersOf(*copy), ElementsAre(4, 2));
    EXPECT_EQ((*copy)[0].isNew, 0);
    EXPECT_EQ(configuration.macros.Records()[0].isNew, 1);
}

struct KeyPlace {
    std::size_t area;
    std::size_t index;
    bool operator==(const KeyPlace&) const = default;
};

TEST(MacroStoreTest, ApplyReconcilesMacroKeysOfAllAreasWithTheEditedList) {
    struct Case {
        const char* what;
        std::vector<MacroSpec> edited;
        KeyRecord before;
        KeyPlace place;
        KeyRecord after;
        bool refreshed;
    };
    // The third value is the macro number. Unassigning a key changes its kind only and leaves the
    // other values, including that number, in place.
    const KeyRecord macro3{kKeyKindMacro, 5, 3, 1, 0};
    const KeyRecord unassigned{kKeyKindDefault, 5, 3, 1, 0};
    // Number 3 marked as new counts as a different macro, so the key is unassigned although the
    // number is in the list. 0x10003 must not match macro 3 through its low 16 bits. A key with
    // number 0 is pointed at the first macro in list order, here 6 rather than the lower 5, and
    // stays as it is when the list is empty.
    const Case cases[] = {
        {"deleted macro", {{1}, {2}, {4}}, macro3, {0, 30}, unassigned, true},
        {"number reused by a new macro", {{1}, {3, true}}, macro3, {3, 273}, unassigned, true},
        {"macro kept", {{1}, {3}}, macro3, {2, 511}, macro3, false},
        {"empty list", {}, macro3, {1, 0}, unassigned, true},
        {"number beyond 16 bits",
         {{3}},
         {kKeyKindMacro, 0, 0x10003, 0, 0},
         {1, 40},
         {kKeyKindDefault, 0, 0x10003, 0, 0},
         true},
        {"number 0 takes the first macro",
         {{6}, {5}},
         {kKeyKindMacro, 0, 0, 0, 0},
         {2, 256},
         {kKeyKindMacro, 0, 6, 0, 0},
         false},
        {"number 0 without macros",
         {},
         {kKeyKindMacro, 0, 0, 0, 0},
         {0, 1},
         {kKeyKindMacro, 0, 0, 0, 0},
         false},
        {"not a macro key",
         {},
         {kKeyKindKey, 0, 3, 0, 0},
         {0, 30},
         {kKeyKindKey, 0, 3, 0, 0},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Configuration configuration = ConfigurationWith({{1}, {2}, {3}, {4}});
        configuration.image->areas[c.place.area][c.place.index] = c.before;
        // Taken after the key is placed, so putting c.before back later makes the whole image
        // comparable and exposes a change to another record.
        const ProfileImage untouched = *configuration.image;
        std::vector<KeyPlace> refreshed;
        const auto edited = Macros(c.edited);

        const MacroApplyResult result = ApplyEditedMacroList(
            configuration, edited, [&refreshed](std::size_t area, std::size_t index) {
                refreshed.push_back({area, index});
            });

        EXPECT_TRUE(result.applied);
        EXPECT_EQ(configuration.image->areas[c.place.area][c.place.index], c.after);
        // The flag follows the key records, not the list: in "macro kept" the stored list shrinks
        // from four macros to two, yet the flag stays false.
        EXPECT_EQ(result.configurationChanged, !(c.after == c.before));
        // The callback reports keys that were unassigned. Giving a key with number 0 the first
        // macro changes its record without a call.
        if (c.refreshed) {
            EXPECT_THAT(refreshed, ElementsAre(c.place));
        } else {
            EXPECT_THAT(refreshed, IsEmpty());
        }
        configuration.image->areas[c.place.area][c.place.index] = c.before;
        EXPECT_EQ(*configuration.image, untouched) << "other records changed";
        EXPECT_THAT(NumbersOf(configuration.macros.Records()), ElementsAreArray(NumbersOf(edited)));
        // Applying clears isNew in the store, so a later apply does not mistake these macros for
        // new ones.
        for (const auto& macro : configuration.macros.Records()) {
            EXPECT_EQ(macro.isNew, 0);
        }
    }
}

TEST(MacroStoreTest, AKeyOfADeletedMacroIsNotTakenOverByTheMacroThatReusesItsNumber) {
    Configuration configuration = ConfigurationWith({{1}, {2}, {3}, {4}});
    // A reference into the image, so it shows what applying writes there.
    KeyRecord& key = configuration.image->areas[0][30];
    key = {kKeyKindMacro, 0, 3, 0, 0};

    auto edited = *CopyOutMacros(configuration);
    // Index 2 holds macro 3. With 1, 2 and 4 left, CreateMacro picks 3 again, and the new record
    // carries isNew.
    edited.erase(edited.begin() + 2);
    edited.push_back(*CreateMacro(u"New", edited));
    ASSERT_EQ(edited.back().number, 3);
    ApplyEditedMacroList(configuration, edited, {});
    EXPECT_EQ(key.kind, kKeyKindDefault);

    // Once applied, the new macro is an ordinary one: a key assigned to it keeps it.
    key = {kKeyKindMacro, 0, 3, 0, 0};
    ApplyEditedMacroList(configuration, *CopyOutMacros(configuration), {});
    EXPECT_EQ(key.kind, kKeyKindMacro);
    // The new macro was appended, so the order is 1, 2, 4, 3 and number 3 sits at position 3.
    EXPECT_EQ(configuration.macros.PositionOf(3), 3);
}

} // namespace
} // namespace tesselix
