/*
 * Tests the text form of macros in both directions. Random macros are formatted, parsed and
 * formatted again, which must give the same records and the same text. Fixed inputs then show what
 * a person may write by hand, which key names survive an export, and which message and line number
 * a bad text yields. An empty error string means success; in the failing cases the macro list
 * comes back empty.
 */
#include "core/macros/MacroText.h"

#include "core/keys/MacroAreaCodec.h"
#include "tests/support/RandomConfiguration.h"

#include <gtest/gtest.h>

namespace tesselix {
namespace {

// The fields a macro file carries; the rest of a record is zero in both.
void ExpectSameMacros(std::span<const MacroRecord> expected, const std::vector<ParsedMacro>& read) {
    // A fatal failure here returns from this helper, so the loop cannot index past the end of
    // expected.
    ASSERT_EQ(read.size(), expected.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].record, expected[i]) << "macro " << i;
    }
}

// Builds records that stay within what the text form accepts, since a value outside it would be
// refused by the parser rather than round-tripped.
std::vector<MacroRecord> RandomMacros(std::uint32_t seed) {
    test::RandomConfiguration random(seed);
    std::vector<MacroRecord> macros(static_cast<std::size_t>(random.Between(1, 6)));
    std::uint16_t number = 0;
    for (MacroRecord& macro : macros) {
        // Steps of 1 to 10 keep the numbers distinct, and six macros reach at most 60, inside the
        // allowed 1 to 100.
        number = static_cast<std::uint16_t>(number + random.Between(1, 10));
        macro.number = number;
        macro.cycles = static_cast<std::uint8_t>(random.Between(0, 255));
        std::u16string name = random.Name(static_cast<int>(kMaxMacroNameLength));
        // Characters that need escapes, and a surrogate without its partner.
        if (random.Chance(50) && name.size() + 4 <= kMaxMacroNameLength) {
            name += u"\"\\\t";
            name += static_cast<char16_t>(0xDC00 + random.Between(0, 0x3FF));
        }
        SetMacroName(macro, name);
        macro.actionCount = static_cast<std::uint16_t>(random.Between(0, 40));
        for (std::size_t a = 0; a < macro.actionCount; ++a) {
            // Any code the keyboard can play, named or not (code:N).
            KeyCode code = kNoKey;
            // Codes that cannot be played are drawn again, because the parser rejects them. Most
            // draws stay between 0 and 383; the others span the full 16 bits.
            while (!IsPlayableInMacro(code)) {
                code = static_cast<KeyCode>(random.Chance(70) ? random.Between(0, 383)
                                                              : random.Between(0, 0xFFFF));
            }
            // Delays are multiples of 10 up to 4095 * 10 = 40950, the range that wait lines can
            // express.
            macro.actions[a] = {static_cast<std::uint32_t>(random.Between(0, 4095) * 10), code,
                                static_cast<std::uint16_t>(random.Between(0, 1))};
        }
    }
    return macros;
}

TEST(MacroTextTest, TextRoundTripsEveryMacroTheKeyboardCanHold) {
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        const std::vector<MacroRecord> macros = RandomMacros(seed);
        const std::string text = FormatMacroText(macros);
        const MacroTextResult read = ParseMacroText(text);
        ASSERT_EQ(read.error, "") << text;
        ExpectSameMacros(macros, read.macros);
        std::vector<MacroRecord> records;
        for (const ParsedMacro& macro : read.macros) {
            records.push_back(macro.record);
        }
        // Comparing the text as well catches output that reads back correctly but is not stable
        // from one export to the next.
        EXPECT_EQ(FormatMacroText(records), text);
    }
}

TEST(MacroTextTest, HandWrittenTextReadsAsMeant) {
    // Keywords and key names ignore case, and CRLF, tabs and comment lines are accepted.
    // Consecutive waits add up on the action before them: 30ms and 20, with or without the unit,
    // give press Home a delay of 50. Actions without a wait get 0, and a macro without a cycles
    // line gets 1.
    const MacroTextResult read = ParseMacroText("# a comment\r\n"
                                                "MACRO \"Select line\"\r\n"
                                                "  press Home\n"
                                                "\twait 30ms\n"
                                                "  wait 20\n"
                                                "  release home\n"
                                                "  press lshift\n"
                                                "  press mouse:wheel-up\n"
                                                "  release code:310\n"
                                                "End\n");
    ASSERT_EQ(read.error, "");
    ASSERT_EQ(read.macros.size(), 1u);
    const MacroRecord& macro = read.macros[0].record;
    EXPECT_EQ(macro.number, 0) << "no number given";
    EXPECT_EQ(macro.cycles, 1);
    EXPECT_EQ(MacroName(macro), u"Select line");
    ASSERT_EQ(macro.actionCount, 5);
    EXPECT_EQ(macro.actions[0], (MacroAction{50, 327, kMacroKeyPressed}));
    EXPECT_EQ(macro.actions[1], (MacroAction{0, 327, kMacroKeyReleased}));
    EXPECT_EQ(macro.actions[2], (MacroAction{0, 42, kMacroKeyPressed}));
    EXPECT_EQ(macro.actions[3], (MacroAction{0, 353, kMacroKeyPressed}));
    EXPECT_EQ(macro.actions[4], (MacroAction{0, 310, kMacroKeyReleased}));
}

TEST(MacroTextTest, ExportedKeyNamesReadBackAsTheSameCode) {
    EXPECT_EQ(MacroKeyName(30), "A");
    EXPECT_EQ(MacroKeyName(54), "Right Shift");
    // Exporting a shared name would turn 310 into 54 on the way back, so a code whose name reads
    // as another one is written as a number.
    EXPECT_EQ(MacroKeyName(310), "code:310") << "the other Right Shift row reads as 54";
    EXPECT_EQ(MacroKeyName(369), "Left Button");
    EXPECT_EQ(MacroKeyName(0), "code:0");
    EXPECT_EQ(MacroKeyName(512), "code:512");
}

std::string Repeated(const std::string& line, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += line;
    }
    return text;
}

TEST(MacroTextTest, BadTextIsRefusedWithItsLine) {
    struct Case {
        std::string text;
        std::string error;
    };
    // One unit more than the longest name. Unlike SetMacroName, which cuts, the parser refuses it.
    const std::string name250(250, 'n');
    const Case cases[] = {
        {"press A\n", "line 1: expected 'macro', not 'press A'"},
        {"end\n", "line 1: expected 'macro'"},
        {"\n\nmacro \"x\"\n  press A\n", "line 3: the macro has no 'end'"},
        {"macro \"x\"\nmacro \"y\"\nend\n", "line 2: 'macro' before the 'end'"},
        {"macro \"x\"\n  wait 10\nend\n", "line 2: wait before the macro's first action"},
        {"macro 0 \"x\"\nend\n", "line 1: a macro's number must be from 1 to 100"},
        {"macro 101 \"x\"\nend\n", "line 1: a macro's number must be from 1 to 100"},
        {"macro 3 \"x\"\nend\nmacro 3 \"y\"\nend\n", "line 3: macro 3 is given twice"},
        {"macro\nend\n", "line 1: the macro's name must be in double quotes"},
        {"macro 2\nend\n", "line 1: the macro's name must be in double quotes"},
        {"macro \"open\nend\n", "line 1: the macro's name has no closing quote"},
        {"macro \"x\" y\nend\n", "line 1: unexpected text after the macro's name"},
        {"macro \"a\\q\"\nend\n", "line 1: unknown escape"},
        {"macro \"\\u00\"\nend\n", "line 1: unknown escape"},
        {"macro \"\\u00zz\"\nend\n", "line 1: \\u needs four hexadecimal digits"},
        {"macro \"\\u0000\"\nend\n", "line 1: the macro's name cannot hold \\u0000"},
        {std::string("macro \"a") + '\0' + "b\"\nend\n",
         "line 1: the macro's name cannot hold a NUL"},
        {"macro \"\xff\"\nend\n", "line 1: the macro's name is not valid UTF-8"},
        {"macro \"" + name250 + "\"\nend\n", "line 1: the macro's name is longer than 249"},
        {"macro \"x\"\n press A\n wait 15\nend\n", "line 3: wait takes milliseconds"},
        {"macro \"x\"\n press A\n wait 40960\nend\n", "line 3: wait takes milliseconds"},
        {"macro \"x\"\n press A\n wait 40000\n wait 960\nend\n", "line 4: the waits after one"},
        {"macro \"x\"\n press A\n wait -10\nend\n", "line 3: wait takes milliseconds"},
        {"macro \"x\"\n cycles 256\nend\n", "line 2: cycles must be a number from 0 to 255"},
        {"macro \"x\"\n cycles 2\n cycles 2\nend\n", "line 3: cycles is given twice"},
        {"macro \"x\"\n press Nokey\nend\n", "line 2: unknown key 'Nokey'"},
        {"macro \"x\"\n press code:65536\nend\n", "line 2: unknown key 'code:65536'"},
        {"macro \"x\"\n press code:65601\nend\n", "line 2: unknown key 'code:65601'"},
        // Codes the keyboard would hold as an action that does nothing.
        {"macro \"x\"\n press code:65535\nend\n",
         "line 2: the keyboard cannot play 'code:65535' in a macro"},
        {"macro \"x\"\n press A\n release code:0\nend\n",
         "line 3: the keyboard cannot play 'code:0' in a macro"},
        {"macro \"x\"\n press code:512\nend\n",
         "line 2: the keyboard cannot play 'code:512' in a macro"},
        {"macro \"x\"\n press\nend\n", "line 2: unknown key ''"},
        {"macro \"x\"\n jump A\nend\n", "line 2: unknown line 'jump A'"},
        {"macro \"x\"\n end now\n", "line 2: unknown line 'end now'"},
        {"macro \"x\"\n" + Repeated(" press A\n", 2001) + "end\n",
         "line 2002: more than 2000 actions in one macro"},
        {Repeated("macro \"x\"\nend\n", 101), "line 201: more than 100 macros"},
    };
    for (const Case& c : cases) {
        const MacroTextResult read = ParseMacroText(c.text);
        // Expected errors are prefixes, so the tail of a message may vary. The input is shortened
        // to 80 characters in failure output because the limit cases run to thousands.
        EXPECT_EQ(read.error.substr(0, c.error.size()), c.error) << c.text.substr(0, 80);
        // Macros completed before the bad line are dropped too, as with the first macro 3 when its
        // number is given twice.
        EXPECT_TRUE(read.macros.empty());
    }
}

} // namespace
} // namespace tesselix
