/*
 * Shows, tests and edits the rules that pick a profile by application and window title. RunRules
 * finds the handler in a table. A command that changes something checks its words, loads through
 * LoadForChange, edits a CAppRulesModel and hands the whole rule set to Save; a faulty file stops
 * it before the edit. Profiles count from 1 in what is typed and printed and from 0 in the rules,
 * so each crossing adds or subtracts one.
 */
#include "core/apprules/AppRules.h"
#include "platform/toml/AppRulesFile.h"
#include "tools/ctl/CommandLine.h"
#include "tools/ctl/Commands.h"
#include "tools/ctl/Errors.h"
#include "tools/ctl/Json.h"
#include "tools/ctl/Output.h"

#include <ostream>

namespace tesselix::ctl {

namespace {

constexpr OptionSpec kTitleOption[] = {{"title", true}};

std::filesystem::path RulesFile(const CtlContext& context) {
    return context.UserFolder() / kAppRulesFileName;
}

// The file's rules; a file with faults is not rewritten, so that no line of it is lost.
AppRuleSet LoadForChange(const CtlContext& context) {
    const std::filesystem::path file = RulesFile(context);
    AppRulesLoad load = LoadAppRules(file);
    if (!load.errors.empty()) {
        context.err << DescribeAppRulesErrors(file, load.errors);
        Fail("the rules file has faults; mend it by hand first (nothing was changed)");
    }
    // load.rules is a member, which a plain return statement would copy, so the move is spelled
    // out.
    return std::move(load.rules);
}

void Save(const CtlContext& context, const AppRuleSet& rules) {
    const std::filesystem::path file = RulesFile(context);
    if (!SaveAppRules(file, rules)) {
        Fail("cannot write " + file.string());
    }
}

// Gives the same words SetFallback accepts, so a printed fallback can be typed back: previous,
// stay, or for stored profile 0 the text 1.
std::string FallbackText(const AppRuleFallback& fallback) {
    switch (fallback.kind) {
    case FallbackKind::Previous:
        return "previous";
    case FallbackKind::Stay:
        return "stay";
    case FallbackKind::Profile:
        break;
    }
    return std::to_string(fallback.profile + 1);
}

// Stored profile 1 for app editor with pattern notes gives "editor (title notes) -> profile 2"; an
// empty pattern leaves the bracket out.
std::string RuleText(const AppRule& rule) {
    return rule.appId + (rule.titlePattern.empty() ? "" : " (title " + rule.titlePattern + ")") +
           " -> profile " + std::to_string(rule.profile + 1);
}

void List(CtlContext& context, CommandWords words) {
    CArguments::Parse(words, {}, 0, 0);
    const std::filesystem::path file = RulesFile(context);
    const AppRulesLoad load = LoadAppRules(file);
    const AppRuleSet& rules = load.rules;
    if (context.options.json) {
        CJsonWriter json(context.out);
        json.BeginObject()
            .Member("fallback", FallbackText(rules.fallback))
            .Member("paused", rules.paused);
        json.Key("rules").BeginArray();
        for (const AppRule& rule : rules.rules) {
            json.BeginObject().Member("app", rule.appId);
            // The title key is left out when there is no pattern, so readers of the JSON must
            // treat it as optional.
            if (!rule.titlePattern.empty()) {
                json.Member("title", rule.titlePattern);
            }
            json.Member("profile", rule.profile + 1).EndObject();
        }
        json.EndArray().EndObject();
    } else {
        PrintField(context.out, "fallback", FallbackText(rules.fallback));
        PrintField(context.out, "paused", rules.paused ? "yes" : "no");
        for (std::size_t index = 0; index < rules.rules.size(); ++index) {
            // The numbers shown are the ones Test reports, both being the position plus one.
            context.out << index + 1 << ". " << RuleText(rules.rules[index]) << '\n';
        }
        if (rules.rules.empty()) {
            context.out << "no rules: automatic switching is off\n";
        }
    }
    // Faults come after the rules that could be read, so list still shows something for a damaged
    // file. The details are already on the error stream, so Fail gets an empty text and just ends
    // the command.
    if (!load.errors.empty()) {
        context.err << DescribeAppRulesErrors(file, load.errors);
        Fail("");
    }
}

void Add(CtlContext& context, CommandWords words) {
    const CArguments arguments = CArguments::Parse(words, kTitleOption, 2, 2);
    AppRule rule;
    rule.appId = arguments.Words()[0];
    rule.titlePattern = arguments.Value("title").value_or("");
    rule.profile = ParseNumber(arguments.Words()[1], 1, kRuleProfileCount, "profile") - 1;
    CAppRulesModel model(LoadForChange(context));
    // Add returns the reason for a refusal, or an empty text when the rule was taken; a refused
    // rule ends the command before Save.
    if (const std::string problem = model.Add(rule); !problem.empty()) {
        UsageError(problem);
    }
    Save(context, model.Rules());
    context.out << "added: " << RuleText(rule) << '\n';
}

void Remove(CtlContext& context, CommandWords words) {
    const CArguments arguments = CArguments::Parse(words, kTitleOption, 1, 1);
    const std::optional<std::string> title = arguments.Value("title");
    CAppRulesModel model(LoadForChange(context));
    // A title that was not given stays distinct from an empty one on its way to the model. The
    // view points into title, which outlives the call.
    const std::size_t removed =
        model.Remove(arguments.Words()[0], title ? std::optional<std::string_view>(*title)
                                                 : std::optional<std::string_view>());
    if (removed == 0) {
        Fail("no rule for '" + arguments.Words()[0] + "'");
    }
    Save(context, model.Rules());
    context.out << "removed " << removed << (removed == 1 ? " rule\n" : " rules\n");
}

void Test(CtlContext& context, CommandWords words) {
    const CArguments arguments = CArguments::Parse(words, kTitleOption, 1, 1);
    // Nothing is saved here, but a faulty file is refused all the same, so the answer does not
    // come from a partly read rule set.
    const AppRuleSet rules = LoadForChange(context);
    const FocusedWindow window{.appId = arguments.Words()[0],
                               .title = arguments.Value("title").value_or("")};
    const std::optional<std::size_t> match = MatchRule(rules.rules, window);
    if (context.options.json) {
        CJsonWriter json(context.out);
        // The rule key gets a value in both branches: the rule's number, counted from 1, or null,
        // with fallback beside it in place of profile.
        json.BeginObject().Key("rule");
        if (match) {
            json.Number(static_cast<long long>(*match + 1))
                .Member("profile", rules.rules[*match].profile + 1);
        } else {
            json.Null().Member("fallback", FallbackText(rules.fallback));
        }
        json.EndObject();
    } else if (match) {
        context.out << "rule " << *match + 1 << ": " << RuleText(rules.rules[*match]) << '\n';
    } else {
        context.out << "no rule matches: fallback " << FallbackText(rules.fallback) << '\n';
    }
}

void SetFallback(CtlContext& context, CommandWords words) {
    const CArguments arguments = CArguments::Parse(words, {}, 1, 1);
    const std::string& word = arguments.Words()[0];
    AppRuleFallback fallback;
    if (word == "previous") {
        fallback.kind = FallbackKind::Previous;
    } else if (word == "stay") {
        fallback.kind = FallbackKind::Stay;
    } else {
        // Typing 2 stores profile 1. The word is parsed before the file is loaded, so a bad one
        // leaves the file untouched.
        fallback = {FallbackKind::Profile,
                    ParseNumber(word, 1, kRuleProfileCount, "fallback (previous, stay, 1 to 3)") -
                        1};
    }
    CAppRulesModel model(LoadForChange(context));
    model.SetFallback(fallback);
    Save(context, model.Rules());
    PrintField(context.out, "fallback", FallbackText(fallback));
}

void SetPause(CtlContext& context, CommandWords words) {
    const CArguments arguments = CArguments::Parse(words, {}, 1, 1);
    const bool paused = ParseSwitch(arguments.Words()[0], "pause");
    CAppRulesModel model(LoadForChange(context));
    model.SetPaused(paused);
    Save(context, model.Rules());
    PrintField(context.out, "paused", paused ? "yes" : "no");
}

struct RulesSubcommand {
    std::string_view name;
    void (*run)(CtlContext&, CommandWords);
};

constexpr RulesSubcommand kSubcommands[] = {
    {"list", List},
    {"add", Add},
    {"remove", Remove},
    {"test", Test},
    {"fallback", SetFallback},
    {"pause", SetPause},
};

} // namespace

void RunRules(CtlContext& context, CommandWords words) {
    // No word at all means list, whose parser accepts the empty word list.
    if (words.empty()) {
        List(context, words);
        return;
    }
    for (const RulesSubcommand& subcommand : kSubcommands) {
        if (words.front() == subcommand.name) {
            subcommand.run(context, words.subspan(1));
            return;
        }
    }
    // The names in this message are typed out, so a new entry in kSubcommands needs adding here as
    // well.
    UsageError("unknown rules command '" + words.front() +
               "' (list, add, remove, test, fallback, pause)");
}

} // namespace tesselix::ctl
