/*
 * Feeds the macro example printed in the help to the real parser, so the help cannot drift from
 * the syntax.
 */
#include "core/macros/MacroText.h"

#include "tools/ctl/Help.h"

#include <gtest/gtest.h>

namespace tesselix::ctl {
namespace {

TEST(CtlMacroTextTest, TheExampleOfTheHelpIsGoodText) {
    const std::string_view help = CommandHelp("macros");
    const auto start = help.find("  macro 1 ");
    const auto end = help.find("  end\n", start);
    // Also catches a missing start: a search from npos finds nothing.
    ASSERT_NE(end, std::string_view::npos);
    // The 6 is the length of "  end\n", which keeps the closing line.
    const MacroTextResult read = ParseMacroText(help.substr(start, end + 6 - start));
    EXPECT_EQ(read.error, "");
    ASSERT_EQ(read.macros.size(), 1u);
    EXPECT_EQ(read.macros[0].record.actionCount, 6);
}

} // namespace
} // namespace tesselix::ctl
