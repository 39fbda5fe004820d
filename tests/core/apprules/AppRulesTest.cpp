/*
 * Checks which rule a focused window gets and how the editable rule list guards its contents.
 * Matching is tried on literal windows and patterns; the list tests each start from a fresh model
 * and read its state back after every few calls. Add answers with an empty string when it takes a
 * rule and with some text when it refuses. Later expectations build on earlier calls, so the order
 * inside a test matters.
 */
#include "core/apprules/AppRules.h"

#include <gtest/gtest.h>

namespace tesselix {
namespace {

TEST(TitlePattern, WildcardsAndCase) {
    struct Case {
        std::string_view pattern;
        std::string_view title;
        bool matches;
    };
    // A pattern must cover the whole title: '*' takes any run, even an empty one, and '?' exactly
    // one character. The long row of a's has no b, so a matcher that retries star placements must
    // do much work before it can say no.
    const Case cases[] = {
        {"", "", true},
        {"", "x", false},
        {"*", "", true},
        {"*", "anything", true},
        {"abc", "ABC", true},
        {"abc", "abcd", false},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"*video*", "My Video - Player", true},
        {"*video", "video clip", false},
        {"a*b*c", "aXbYc", true},
        {"a*b*c", "aXcYb", false},
        {"*a*a*a*a*a*b", std::string_view("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"), false},
        {"**x", "x", true},
        {"x*", "x", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchesTitlePattern(c.pattern, c.title), c.matches)
            << "'" << c.pattern << "' on '" << c.title << "'";
    }
}

TEST(AppRules, FirstMatchingRuleWinsOnEitherAppIdAndTheTitle) {
    const std::vector<AppRule> rules{
        {"Firefox", "*YouTube*", 2},
        {"firefox", "", 1},
        {"steam_app_1", "", 0},
    };
    // The answer is the rule's index, not its profile. This title fits rules 0 and 1, and the
    // earlier one wins; "News" fails the first pattern and falls to rule 1, whose empty pattern
    // accepts any title.
    EXPECT_EQ(MatchRule(rules, {"firefox", "", "YouTube - Home", 1}), 0u);
    EXPECT_EQ(MatchRule(rules, {"firefox", "", "News", 1}), 1u);
    // X11 gives a class and an instance name; either names the application.
    EXPECT_EQ(MatchRule(rules, {"Steam", "steam_app_1", "Game", 2}), 2u);
    EXPECT_EQ(MatchRule(rules, {"foot", "", "Firefox", 3}), std::nullopt);
    // An empty instance name matches no rule for it.
    EXPECT_FALSE(RuleMatches({"", "", 0}, {"foot", "", "", 3}));
}

TEST(AppRules, PickListHasOneWindowPerApplication) {
    const std::vector<FocusedWindow> windows = OneWindowPerApplication({
        {"foot", "", "one", 1},
        {"", "", "nameless", 2},
        {"Firefox", "", "first", 3},
        {"FOOT", "", "two", 4},
        {"firefox", "", "second", 5},
    });
    // Five windows give two entries: the nameless one is dropped and the first window of each
    // application is kept, ignoring case. Firefox comes before foot although foot was given first.
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0].title, "first");
    EXPECT_EQ(windows[1].title, "one");
}

TEST(AppRulesModel, AddReplacesTheSameRuleAndRefusesBadOnes) {
    CAppRulesModel model;
    EXPECT_EQ(model.Add({"game", "", 1}), "");
    EXPECT_EQ(model.Add({"game", "*menu*", 2}), "");
    EXPECT_EQ(model.Add({"GAME", "", 0}), "");
    ASSERT_EQ(model.Count(), 2u);
    // "GAME" differs from the first rule only in case, so it took over slot 0.
    EXPECT_EQ(model.Rules().rules[0].profile, 0);

    EXPECT_NE(model.Add({"", "", 0}), "");
    EXPECT_NE(model.Add({"x", "", 3}), "");
    EXPECT_NE(model.Add({"x", "", -1}), "");
    EXPECT_NE(model.Add({std::string(kMaxAppIdLength + 1, 'a'), "", 0}), "");
    EXPECT_EQ(model.Add({std::string(kMaxAppIdLength, 'a'), "", 0}), "");
    EXPECT_NE(model.Add({"x", std::string(kMaxTitlePatternLength + 1, '*'), 0}), "");
    EXPECT_EQ(model.Count(), 3u);

    EXPECT_FALSE(model.SetProfile(0, 3));
    EXPECT_FALSE(model.SetProfile(3, 1));
    EXPECT_TRUE(model.SetProfile(2, 2));
    EXPECT_EQ(model.Rules().rules[2].profile, 2);
}

TEST(AppRulesModel, RuleCountIsCapped) {
    CAppRulesModel model;
    for (std::size_t n = 0; n < kMaxAppRules; ++n) {
        ASSERT_EQ(model.Add({"app" + std::to_string(n), "", 0}), "");
    }
    EXPECT_NE(model.Add({"one-more", "", 0}), "");
    // Replacing a kept rule still works at the cap.
    EXPECT_EQ(model.Add({"app0", "", 2}), "");
}

TEST(AppRulesModel, RemoveByAppAndPattern) {
    CAppRulesModel model;
    model.Add({"game", "", 1});
    model.Add({"game", "*menu*", 2});
    model.Add({"other", "", 0});
    EXPECT_EQ(model.Remove("GAME", std::string_view("*MENU*")), 1u);
    EXPECT_EQ(model.Remove("nothing", std::nullopt), 0u);
    model.Add({"game", "*menu*", 2});
    EXPECT_EQ(model.Remove("game", std::nullopt), 2u);
    ASSERT_EQ(model.Count(), 1u);
    // One rule is left, so index 1 is just past the end.
    EXPECT_FALSE(model.RemoveAt(1));
    EXPECT_TRUE(model.RemoveAt(0));
    EXPECT_EQ(model.Count(), 0u);
}

TEST(AppRulesModel, FallbackProfileOutOfRangeIsRefused) {
    CAppRulesModel model;
    model.SetFallback({FallbackKind::Profile, 2});
    model.SetFallback({FallbackKind::Profile, 3});
    EXPECT_EQ(model.Rules().fallback, (AppRuleFallback{FallbackKind::Profile, 2}));
    model.SetFallback({FallbackKind::Stay, 0});
    EXPECT_EQ(model.Rules().fallback.kind, FallbackKind::Stay);
}

} // namespace
} // namespace tesselix
