/*
 * Checks the tool's parsing and wording without a keyboard: key, effect and media names, key
 * actions and the records made from them, command-line words, JSON output, failure messages and
 * answers to prompts. Most tests walk a table of inputs and expected results. Refused input goes
 * through UsageMessage, which turns the thrown usage error into text to search, and JSON is read
 * back with ParseJson instead of being compared character by character. Name tests that depend on
 * a language hold an InstalledLanguage for as long as they look names up.
 */
#include "abi/DevPipe.h"
#include "core/base/Settings.h"
#include "core/macros/MacroStore.h"
#include "core/text/Text.h"
#include "tests/tools/ctl/JsonValue.h"
#include "tools/ctl/Assignment.h"
#include "tools/ctl/CommandLine.h"
#include "tools/ctl/Context.h"
#include "tools/ctl/Errors.h"
#include "tools/ctl/Json.h"
#include "tools/ctl/Names.h"
#include "tools/ctl/Session.h"

#include <gtest/gtest.h>
#include <sstream>

namespace tesselix::ctl {
namespace {

using test::JsonValue;
using test::ParseJson;

// The language files beside the program, in the language chosen.
class InstalledLanguage {
public:
    // The language is stored before the texts are installed. Installation hands out a pointer to a
    // member, so an object of this class must outlive the lookups made under it, and two of them
    // should not overlap: the end of either uninstalls the texts for both.
    explicit InstalledLanguage(std::uint16_t languageId) {
        store_.WriteDword("", kLanguageIdValue, languageId);
        InstallLocalizedText(&texts_);
    }
    ~InstalledLanguage() { InstallLocalizedText(nullptr); }

private:
    // Must stay declared before texts_, which is given its address; members are built in this
    // order and destroyed in reverse.
    CMemorySettingsStore store_;
    CLocalizedText texts_{TESSELIX_PROGRAM_FOLDER, &store_, [] { return std::uint16_t{0x0409}; }};
};

// Runs the call and returns the message of the CtlError it throws. An error with another exit code
// fails the test but still yields its message. When nothing is thrown, the failure is recorded and
// an empty string comes back, so the caller's search for a message fails as well.
std::string UsageMessage(const std::function<void()>& parse) {
    try {
        parse();
    } catch (const CtlError& error) {
        EXPECT_EQ(error.ExitCode(), kExitUsage) << error.what();
        return error.what();
    }
    ADD_FAILURE() << "no usage error";
    return {};
}

TEST(CtlKeyNamesTest, LabelsAliasesAndLocalNamesNameTheSameKeys) {
    const InstalledLanguage french(0x040C);
    struct Case {
        const char* name;
        KeyCode code;
    };
    // With French installed, the English labels and short aliases still work beside the French
    // names: "esc" and "Échap" both give key 1. Case does not matter, and "Caps Lock", "caps_lock"
    // and "CAPSLOCK" show that spaces and underscores do not either.
    const Case cases[] = {
        {"A", 30},        {"a", 30},          {"Caps Lock", 58},    {"caps_lock", 58},
        {"CAPSLOCK", 58}, {"esc", 1},         {"Right Shift", 54},  {"rshift", 54},
        {"kp7", 71},      {"Num 7", 71},      {"↑", 328},           {"up", 328},
        {"-", 12},        {"Num -", 74},      {"Left Button", 369}, {"pgup", 329},
        {"Échap", 1},     {"maj gauche", 42}, {"Espace", 57},       {"Suppr", 339},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindCatalogueKey(c.name), std::optional<KeyCode>(c.code)) << c.name;
    }
    // G1 is a key index, tested further down, but not a catalogue key, and a bare "num" is too
    // little to pick a key of the number pad.
    for (const char* unknown : {"", "Nope", "G1", "num", "Num", "code:30"}) {
        EXPECT_FALSE(FindCatalogueKey(unknown).has_value()) << unknown;
    }
}

TEST(CtlKeyNamesTest, EveryShownKeyNameReadsBackAsItsKeyInEveryLanguage) {
    for (const std::uint16_t language : kSupportedLanguageIds) {
        // Scoped to one turn of the loop, so this language is uninstalled before the next one is
        // installed.
        const InstalledLanguage installed(language);
        for (int index = 1; index < kKeyIndexCount; ++index) {
            const KeyCode code = KeyCodeOf(index);
            // The second Right Shift row reads as the first, as every lookup of the system does.
            if ((!IsCatalogueKey(code) && !IsGKeyIndex(index)) || code == 310) {
                continue;
            }
            // The name shown for a key must lead back to the same index. A translation that gave
            // two keys one name would fail here, with the language and the name in the message.
            EXPECT_EQ(FindKeyIndex(KeyIndexName(index)), std::optional<int>(index))
                << "language " << language << ", key " << KeyIndexName(index);
        }
    }
}

TEST(CtlKeyNamesTest, GKeysAreNamedByBank) {
    // The nine keys of bank A take indexes 256 to 264 and those of bank B follow from 265, so G9B
    // is 265 + 8 = 273. A name without a bank letter means bank A, but KeyIndexName writes the
    // letter, as in G1B.
    EXPECT_EQ(FindKeyIndex("G1"), std::optional<int>(256));
    EXPECT_EQ(FindKeyIndex("g1a"), std::optional<int>(256));
    EXPECT_EQ(FindKeyIndex("G9B"), std::optional<int>(273));
    EXPECT_EQ(KeyIndexName(265), "G1B");
    for (const char* unknown : {"G0", "G10", "G1C", "GB"}) {
        EXPECT_FALSE(FindKeyIndex(unknown).has_value()) << unknown;
    }
}

TEST(CtlKeyNamesTest, EffectsAndMultimediaByNameInTheLanguageOrInEnglish) {
    const InstalledLanguage french(0x040C);
    EXPECT_EQ(FindEffect("6"), std::optional<int>(6));
    // The local name, the English name and the number all lead to effect 6, so a script written
    // with English names keeps working in another language.
    EXPECT_EQ(FindEffect("Statique"), std::optional<int>(6));
    EXPECT_EQ(FindEffect("static"), std::optional<int>(6));
    EXPECT_EQ(FindEffect("custom per-key"), std::optional<int>(20));
    EXPECT_FALSE(FindEffect("Reserved").has_value()) << "19 is no effect the tool chooses";
    EXPECT_FALSE(FindEffect("Disco").has_value());
    EXPECT_EQ(FindMultimedia("Muet"), std::optional<int>(7));
    EXPECT_EQ(FindMultimedia("mute"), std::optional<int>(7));
    EXPECT_EQ(FindMultimedia("V+"), std::optional<int>(6));
    EXPECT_EQ(FindMultimedia("V-"), std::optional<int>(5));
    EXPECT_EQ(FindMultimedia("volume-up"), std::optional<int>(6));
}

TEST(CtlKeyActionTest, ActionsBecomeTheKindsTheAssignmentDialogWrites) {
    struct Case {
        const char* text;
        std::uint16_t kind;
        std::uint32_t value;
    };
    // Functions are counted from 1 in words but from 0 in the value: function:1 gives 0 and
    // function:11 gives 10. Mouse actions have no kind of their own; they are ordinary key codes,
    // such as 371 for the middle button.
    const Case cases[] = {
        {"default", kKeyKindDefault, 0},
        {"disable", kKeyKindDisabled, 0},
        {"B", kKeyKindKey, 48},
        {"lctrl", kKeyKindKey, 29},
        {"mouse:middle", kKeyKindKey, 371},
        {"Mouse:Wheel-Down", kKeyKindKey, 354},
        {"media:V+", kKeyKindMultimedia, 6},
        {"media:Play/Pause", kKeyKindMultimedia, 1},
        {"function:1", kKeyKindFunction, 0},
        {"function:11", kKeyKindFunction, 10},
    };
    for (const Case& c : cases) {
        const KeyAction action = ParseKeyAction(c.text);
        EXPECT_EQ(action.kind, c.kind) << c.text;
        EXPECT_EQ(action.value, c.value) << c.text;
    }
    // The reference is kept as typed, with its space and capital; finding the macro is left to
    // ResolveMacro, which has the list.
    EXPECT_EQ(ParseKeyAction("macro:Copy line").macroReference, "Copy line");

    struct Bad {
        const char* text;
        const char* message;
    };
    // Just outside the range, 0 and 12 must both be refused. Names that exist but cannot be used
    // alone get their own advice: V+ is pointed to media:V+, while Copy and Power are known and
    // cannot be sent.
    const Bad bad[] = {
        {"function:0", "function must be a number from 1 to 11"},
        {"function:12", "function must be a number from 1 to 11"},
        {"mouse:side", "unknown mouse action 'side'"},
        {"media:Disco", "unknown multimedia function 'Disco'"},
        {"macro:", "macro: needs"},
        {"V+", "use media:V+"},
        {"Copy", "cannot send 'Copy'"},
        {"Power", "cannot send 'Power'"},
        {"Nokey", "unknown key or action 'Nokey'"},
    };
    for (const Bad& b : bad) {
        EXPECT_NE(UsageMessage([&] { ParseKeyAction(b.text); }).find(b.message), std::string::npos)
            << b.text;
    }
}

TEST(CtlKeyActionTest, RecordsAreComposedAsTheDialogsApplyComposesThem) {
    constexpr int kA = 30;
    constexpr int kG2B = 266;
    const KeyRecord toB = ComposeKeyRecord(kA, FunctionOf(ParseKeyAction("B"), 0, 0));
    EXPECT_EQ(toB, (KeyRecord{kKeyKindKey, 0, 48, 0, 0}));
    EXPECT_EQ(ComposeKeyRecord(kA, FunctionOf(ParseKeyAction("a"), 0, 0)).kind, kKeyKindDefault)
        << "a key given itself keeps its own function";
    // For a G key given a plain key, the second field carries its G code, where the ordinary key A
    // above has 0.
    EXPECT_EQ(ComposeKeyRecord(kG2B, FunctionOf(ParseKeyAction("B"), 0, 0)),
              (KeyRecord{kKeyKindKey, GCodeOf(kG2B), 48, 0, 0}));
    // Macro 2 with 7 cycles puts 7 in the field that held the G code above, and the macro number
    // in the value.
    EXPECT_EQ(ComposeKeyRecord(kG2B, FunctionOf(ParseKeyAction("macro:2"), 2, 7)),
              (KeyRecord{kKeyKindMacro, 7, 2, 0, 0}))
        << "a macro key keeps its cycles in aux";
}

TEST(CtlKeyActionTest, MacrosAreFoundByNumberOrUniqueName) {
    std::vector<MacroRecord> macros(3);
    const char16_t* names[] = {u"Copy", u"Paste", u"Paste"};
    for (std::size_t i = 0; i < macros.size(); ++i) {
        // The numbers run from 4 to 6, apart from the positions 0 to 2, so a lookup that took the
        // number for a position would be caught: "5" is the first Paste, and "1" names no macro
        // although there is a second entry.
        macros[i].number = static_cast<std::uint16_t>(i + 4);
        SetMacroName(macros[i], names[i]);
    }
    EXPECT_EQ(ResolveMacro(macros, "5").number, 5);
    EXPECT_EQ(ResolveMacro(macros, "Copy").number, 4);
    EXPECT_NE(UsageMessage([&] { ResolveMacro(macros, "Paste"); }).find("several macros"),
              std::string::npos);
    EXPECT_NE(UsageMessage([&] { ResolveMacro(macros, "1"); }).find("no macro 1"),
              std::string::npos);
    EXPECT_NE(UsageMessage([&] { ResolveMacro(macros, "Cut"); }).find("no macro named 'Cut'"),
              std::string::npos);
}

TEST(CtlCommandLineTest, OptionsAndWords) {
    constexpr OptionSpec specs[] = {{"profile", true}, {"replace", false}};
    // Three words remain, exactly the most allowed: "a", the lone dash, and the last "--profile",
    // which is a plain word because it comes after "--". The option's value is therefore still the
    // 2 given with the equals sign.
    const std::vector<std::string> words{"a", "--profile=2", "-", "--replace", "--", "--profile"};
    const CArguments arguments = CArguments::Parse(words, specs, 0, 3);
    EXPECT_EQ(arguments.Words(), (std::vector<std::string>{"a", "-", "--profile"}));
    EXPECT_EQ(arguments.Value("profile"), std::optional<std::string>("2"));
    EXPECT_TRUE(arguments.Has("replace"));

    struct Bad {
        std::vector<std::string> words;
        const char* message;
    };
    // Each line breaks one rule and expects that rule's message. With at most one word allowed,
    // "a" passes and "b" is the one reported.
    const Bad bad[] = {
        {{"--profile", "1", "--profile", "2"}, "given twice"},
        {{"--profile"}, "needs a value"},
        {{"--replace=yes"}, "takes no value"},
        {{"--force"}, "unknown option --force"},
        {{"-x"}, "unknown option '-x'"},
        {{"a", "b"}, "unexpected argument 'b'"},
    };
    for (const Bad& b : bad) {
        EXPECT_NE(UsageMessage([&] { CArguments::Parse(b.words, specs, 0, 1); }).find(b.message),
                  std::string::npos)
            << b.message;
    }
    // Trailing letters make the whole word wrong; 05 is not taken from the front of it. The
    // message repeats the option, the range and the word as typed.
    EXPECT_NE(UsageMessage([] {
                  ParseNumber("05x", 0, 9, "--speed");
              }).find("--speed must be a number from 0 to 9, not '05x'"),
              std::string::npos);
}

TEST(CtlCommandLineTest, Colours) {
    const Rgb rgb = ParseRgb("#00fF80", "--color");
    // Mixed case and the leading # are accepted on input, while the output is six capital digits
    // without it.
    EXPECT_EQ(FormatRgb(rgb.red, rgb.green, rgb.blue), "00FF80");
    for (const char* bad : {"0ff80", "00ff800", "gg0000", ""}) {
        EXPECT_NE(UsageMessage([&] { ParseRgb(bad, "--color"); }).find("--color"),
                  std::string::npos)
            << bad;
    }
}

TEST(CtlJsonTest, StringsSurviveAStrictReader) {
    struct Case {
        std::u16string text;
        std::u16string readBack;
    };
    const Case cases[] = {
        {u"plain", u"plain"},
        {u"quote \" backslash \\ slash /", u"quote \" backslash \\ slash /"},
        {u"line\nbreak\ttab\x01\x1f\x7f", u"line\nbreak\ttab\x01\x1f\x7f"},
        {u"é ↑ 空格 \U0001F600", u"é ↑ 空格 \U0001F600"},
        // JSON text is UTF-8: a surrogate without its partner cannot be written.
        {std::u16string(1, char16_t{0xD800}) + u"x", u"\uFFFDx"},
    };
    for (const Case& c : cases) {
        const std::string quoted = JsonQuoted(c.text);
        const auto value = ParseJson(quoted);
        ASSERT_TRUE(value.has_value()) << quoted;
        EXPECT_EQ(value->string, c.readBack) << quoted;
    }
    // Each bad byte is replaced by its own U+FFFD. The byte C0 would open a two-byte sequence, but
    // the z after it is no continuation and must not be swallowed.
    const auto fromBadUtf8 = ParseJson(JsonQuoted(std::string_view("a\xff\xc0z")));
    ASSERT_TRUE(fromBadUtf8.has_value());
    EXPECT_EQ(fromBadUtf8->string, u"a\uFFFD\uFFFDz");
}

TEST(CtlJsonTest, WriterNestsObjectsAndArrays) {
    std::ostringstream out;
    CJsonWriter json(out);
    json.BeginObject().Member("name", "x").Member("count", 3).Member("on", true);
    json.Key("empty").BeginArray().EndArray();
    json.Key("list")
        .BeginArray()
        .Number(-1)
        .String(u"é")
        .BeginObject()
        .EndObject()
        .Null()
        .EndArray();
    json.EndObject();
    const auto value = ParseJson(out.str());
    ASSERT_TRUE(value.has_value()) << out.str();
    EXPECT_EQ((*value)["name"].Utf8(), "x");
    EXPECT_EQ((*value)["count"].Int(), 3);
    EXPECT_TRUE((*value)["on"].boolean);
    EXPECT_TRUE((*value)["empty"].items.empty());
    // The four items are -1, the string, the empty object and null. This has to be an ASSERT,
    // because the lines below index into the list.
    ASSERT_EQ((*value)["list"].items.size(), 4u);
    EXPECT_EQ((*value)["list"][0].Int(), -1);
    EXPECT_EQ((*value)["list"][1].Utf8(), "é");
    EXPECT_EQ((*value)["list"][3].kind, JsonValue::Kind::Null);
    // The finished document ends its line, so the output of a command does not run into what
    // follows it.
    EXPECT_EQ(out.str().back(), '\n');
}

TEST(CtlMessagesTest, AMissingKeyboardSaysWhichNodeAndHowToFixIt) {
    const std::string refused =
        DescribeMissingKeyboard(DEVPIPE_PROBLEM_ACCESS_DENIED, "/dev/hidraw3", "control");
    EXPECT_NE(refused.find("/dev/hidraw3"), std::string::npos);
    EXPECT_NE(refused.find("70-tesselix.rules"), std::string::npos);
    EXPECT_NE(refused.find("plug it in again"), std::string::npos);
    // An open failure names its node too, but is worded differently from the refused access above,
    // which also points to the rules file.
    EXPECT_NE(DescribeMissingKeyboard(DEVPIPE_PROBLEM_OPEN_FAILED, "/dev/hidraw4", "")
                  .find("/dev/hidraw4 could not be opened"),
              std::string::npos);
    EXPECT_EQ(DescribeMissingKeyboard(DEVPIPE_PROBLEM_NONE, "", ""), "no keyboard is connected");
    EXPECT_EQ(DescribeDeviceFailure({"WriteKeyMap", kResultNoValidAnswer, {}}),
              "the keyboard failed at WriteKeyMap: no valid answer after three attempts; nothing "
              "more was sent to it");
}

// No one answers the tool's questions: each gets the answer that changes nothing, and the
// person reading stderr is told which.
TEST(CtlPromptTest, AQuestionGetsTheSafeAnswerAndSaysWhich) {
    struct Case {
        PromptButtons buttons;
        PromptAnswer answer;
        const char* said;
    };
    const Case cases[] = {
        {PromptButtons::Ok, PromptAnswer::Ok, ""},
        {PromptButtons::OkCancel, PromptAnswer::Cancel, "answered Cancel"},
        {PromptButtons::YesNo, PromptAnswer::No, "answered No"},
        {PromptButtons::YesNoDefaultNo, PromptAnswer::No, "answered No"},
        {PromptButtons::YesNoCancel, PromptAnswer::Cancel, "answered Cancel"},
    };
    for (const Case& c : cases) {
        std::ostringstream err;
        CStderrPrompt prompt(err);
        // The question holds a line break, and the output must join its two halves with a space so
        // that it stays one line on stderr.
        EXPECT_EQ(prompt.Ask("Write it?\nReally?", c.buttons, PromptIcon::Question), c.answer)
            << c.said;
        const std::string lines = err.str();
        EXPECT_TRUE(lines.starts_with("tesselixctl: Write it? Really?\n")) << lines;
        // An empty "said" marks the plain Ok message, where there is nothing to choose: the output
        // must then be the message line alone, with no line about an answer.
        if (*c.said == '\0') {
            EXPECT_EQ(lines, "tesselixctl: Write it? Really?\n") << "a message is only shown";
        } else {
            EXPECT_NE(lines.find(c.said), std::string::npos) << lines;
        }
        EXPECT_EQ(prompt.MessageCount(), 1);
    }
}

} // namespace
} // namespace tesselix::ctl
