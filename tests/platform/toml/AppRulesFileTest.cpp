/*
 * Checks reading, writing, loading and saving of the application rules file, in memory as TOML
 * text and on disk in a temporary folder. Parsing never stops at the first bad entry in these
 * tests: they expect the usable rules and the list of errors side by side, and mostly compare the
 * errors by line number through one helper. Profiles count from 1 in the text and from 0 in the
 * parsed rules.
 */
#include "platform/toml/AppRulesFile.h"

#include "tests/support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>

namespace tesselix {
namespace {

std::vector<std::size_t> ErrorLines(const AppRulesParseResult& result) {
    std::vector<std::size_t> lines;
    for (const TomlFileError& error : result.errors) {
        lines.push_back(error.line);
    }
    return lines;
}

TEST(AppRulesFile, ReadsRulesFallbackAndPause) {
    const AppRulesParseResult result = ParseAppRulesFile(R"(fallback = 3
paused = true
[[rule]]
app = "firefox"
title = "*Video*"
profile = 2
[[rule]]
app = "game"
profile = 1
)");
    // The message is only evaluated when the check fails, so `errors[0]` is not touched on an
    // empty list.
    ASSERT_TRUE(result.errors.empty()) << result.errors[0].message;
    EXPECT_EQ(result.rules.fallback, (AppRuleFallback{FallbackKind::Profile, 2}));
    EXPECT_TRUE(result.rules.paused);
    EXPECT_EQ(result.rules.rules,
              (std::vector<AppRule>{{"firefox", "*Video*", 1}, {"game", "", 0}}));
}

TEST(AppRulesFile, WrittenFileReadsBackTheSame) {
    for (const AppRuleFallback fallback :
         {AppRuleFallback{FallbackKind::Previous, 0}, AppRuleFallback{FallbackKind::Stay, 0},
          AppRuleFallback{FallbackKind::Profile, 1}}) {
        AppRuleSet rules;
        rules.fallback = fallback;
        // Paused is true in just one of the three rounds, so both values make the trip.
        rules.paused = fallback.kind == FallbackKind::Stay;
        // Quotes and backslashes must be escaped on writing, or these strings would not read back
        // the same.
        rules.rules = {{"a \"quoted\" id", "*\\*", 2}, {"game", "", 0}};
        const AppRulesParseResult read = ParseAppRulesFile(FormatAppRulesFile(rules));
        EXPECT_TRUE(read.errors.empty());
        EXPECT_EQ(read.rules, rules);
    }
    EXPECT_TRUE(ParseAppRulesFile(FormatAppRulesFile({})).rules.rules.empty());
}

TEST(AppRulesFile, ErrorsNameTheirLinesAndGoodRulesAreKept) {
    const AppRulesParseResult result = ParseAppRulesFile(R"(fallback = "back"
paused = 1
colour = "red"
[[rule]]
app = "ok"
profile = 3
[[rule]]
app = "game"
profile = 4
[[rule]]
app = "game"
profile = 0
[[rule]]
app = ""
profile = 1
[[rule]]
profile = 1
[[rule]]
app = "x"
profile = 1
size = 2
[[rule]]
app = 5
profile = 1
)");
    EXPECT_EQ(ErrorLines(result), (std::vector<std::size_t>{1, 2, 3, 9, 12, 13, 16, 21, 23}));
    EXPECT_EQ(result.rules.rules, (std::vector<AppRule>{{"ok", "", 2}}));
    EXPECT_EQ(result.rules.fallback.kind, FallbackKind::Previous);
}

TEST(AppRulesFile, HostileInputIsRefusedBeforeParsing) {
    EXPECT_EQ(ErrorLines(ParseAppRulesFile(std::string(kMaxAppRulesFileBytes + 1, '#'))),
              (std::vector<std::size_t>{1}));
    EXPECT_TRUE(ParseAppRulesFile(std::string(kMaxAppRulesFileBytes, '#')).errors.empty());

    std::string deep = "\n\nx = " + std::string(1000, '[');
    EXPECT_EQ(ErrorLines(ParseAppRulesFile(deep)), (std::vector<std::size_t>{3}));
    EXPECT_EQ(ErrorLines(ParseAppRulesFile("[a\n")).size(), 1u);
    EXPECT_EQ(ErrorLines(ParseAppRulesFile("rule = 3\n")), (std::vector<std::size_t>{1}));
    EXPECT_EQ(ErrorLines(ParseAppRulesFile("rule = [1, 2]\n")), (std::vector<std::size_t>{1}));

    std::string many;
    // The loop runs once past the limit. Each rule takes three lines, so the first surplus header
    // is on line kMaxAppRules * 3 + 1.
    for (std::size_t n = 0; n <= kMaxAppRules; ++n) {
        many += "[[rule]]\napp = \"a" + std::to_string(n) + "\"\nprofile = 1\n";
    }
    const AppRulesParseResult capped = ParseAppRulesFile(many);
    EXPECT_EQ(capped.rules.rules.size(), kMaxAppRules);
    EXPECT_EQ(ErrorLines(capped), (std::vector<std::size_t>{kMaxAppRules * 3 + 1}));
}

TEST(AppRulesFile, LoadAndSave) {
    const test::TempDir folder;
    const std::filesystem::path file = folder / "sub" / "app-rules.toml";
    // A file that does not exist counts as an empty rule set, not as an error.
    AppRulesLoad missing = LoadAppRules(file);
    EXPECT_TRUE(missing.errors.empty());
    EXPECT_TRUE(missing.rules.rules.empty());

    AppRuleSet rules;
    rules.rules = {{"game", "", 1}};
    ASSERT_TRUE(SaveAppRules(file, rules));
    EXPECT_EQ(LoadAppRules(file).rules, rules);

    // The temporary stream closes at the end of the statement, so the content is on disk before
    // the load.
    std::ofstream(file) << std::string(kMaxAppRulesFileBytes + 1, ' ');
    const AppRulesLoad large = LoadAppRules(file);
    ASSERT_EQ(large.errors.size(), 1u);
    EXPECT_EQ(large.errors[0].line, 0u);
    EXPECT_EQ(DescribeAppRulesErrors("f.toml", {{0, "is large"}, {4, "bad"}}),
              "f.toml: is large\nf.toml:4: bad\n");
}

} // namespace
} // namespace tesselix
