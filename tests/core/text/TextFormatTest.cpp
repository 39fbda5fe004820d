/*
 * Tests a printf-like formatter that takes its arguments as a list of typed values. Fitting
 * placeholders must give what printf gives. Where format and arguments disagree, the result is
 * still text: placeholders left without an argument stay as written, and arguments left over are
 * added at the end after a blank.
 */
#include "core/text/TextFormat.h"

#include <gtest/gtest.h>

namespace tesselix {
namespace {

TEST(FormatText, FillsFittingPlaceholdersLikePrintf) {
    EXPECT_EQ(FormatText("At most %d macros.", {100}), "At most 100 macros.");
    EXPECT_EQ(FormatText("Cannot read %s.", {"/tmp/a b.tpx"}), "Cannot read /tmp/a b.tpx.");
    EXPECT_EQ(FormatText("G%d", {7}), "G7");
    // Width, zero padding, left alignment and precision combine as in printf: "%3.1s" takes one
    // character of "xyz" and pads it to three columns.
    EXPECT_EQ(FormatText("%05d|%-4s|%x|%X|%c|%3.1s", {42, "ab", 255, 255, 'Q', "xyz"}),
              "00042|ab  |ff|FF|Q|  x");
    // 5000000000 does not fit in 32 bits, so it shows that numbers keep their full size.
    EXPECT_EQ(FormatText("%ld %I64d %hu %ls", {-3, 5000000000LL, 65535, "w"}),
              "-3 5000000000 65535 w");
    EXPECT_EQ(FormatText("100%% sure", {}), "100% sure");
    EXPECT_EQ(FormatText("Unknown key (0x%04X)", {0x1D}), "Unknown key (0x001D)");
}

TEST(FormatText, HostileFormatsNeverReadMissingArguments) {
    struct Case {
        const char* format;
        const char* expected;
    };
    // Each is given the single number 7.
    const Case cases[] = {
        {"%s", "7"},             // wrong kind
        {"%n", "7"},             // writes through a pointer in printf
        {"%p %f", "7 %f"},       // unsupported conversions
        {"%d %d %s", "7 %d %s"}, // more placeholders than arguments
        {"%*d", "7"},            // width from the arguments
        {"no placeholder", "no placeholder 7"},
        {"trailing %", "trailing % 7"},
        {"%99999999999d", ""}, // checked below for its size
    };
    for (const auto& c : cases) {
        const std::string text = FormatText(c.format, {7});
        // An empty expectation marks the huge width, where the exact padding is left open: the
        // text must stay within 1024 characters and still contain the 7.
        if (*c.expected != '\0') {
            EXPECT_EQ(text, c.expected) << c.format;
        } else {
            EXPECT_LE(text.size(), 1024u) << c.format;
            EXPECT_NE(text.find('7'), std::string::npos) << c.format;
        }
    }
    // Each argument is written in its own kind, whatever the placeholder asks for.
    EXPECT_EQ(FormatText("%d then %s", {"text", 3}), "text then 3");
    EXPECT_EQ(FormatText("%s", {}), "%s");
    EXPECT_EQ(FormatText("%s", {"a", "b"}), "a b");
}

TEST(FormatText, LongTextArgumentsAreGivenWhole) {
    const std::string path(5000, 'p');
    EXPECT_EQ(FormatText("%s", {path}), path);
    // The width of 400 is smaller than the text and adds nothing; the bound on padding must not
    // shorten an argument of 5000 characters.
    EXPECT_EQ(FormatText("%400s", {path}), path);
}

} // namespace
} // namespace tesselix
