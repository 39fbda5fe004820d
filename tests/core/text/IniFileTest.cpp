/*
 * Pins down how CIniFile reads and rewrites INI text. The read tests mostly parse strings in
 * memory and query the result, while the write tests put a file in a temporary folder, change it
 * through the static writers and compare the bytes on disk. Those expected texts are exact, so a
 * change in spacing, line ends or the placement of new keys shows up here.
 */
#include "core/text/IniFile.h"

#include "core/base/FileIo.h"
#include "tests/support/FileReplacements.h"
#include "tests/support/TempDir.h"

#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tesselix {
namespace {

// Lookup stops at the first section whose name matches, so [TEXT] further down is not merged into
// [Text] and its Other falls back to the default. Within a section the first of two equal keys
// wins as well.
TEST(IniFileRead, NamesIgnoreCaseAndTheFirstMatchWins) {
    const auto ini = CIniFile::Parse("[Text]\n"
                                     "Caption = first \n"
                                     "CAPTION=second\n"
                                     "[TEXT]\n"
                                     "Other=from the second section\n"
                                     "[light]\n"
                                     "Usb=Report rate\n");
    EXPECT_EQ(ini.GetString("TEXT", "caption", "dflt"), "first");
    EXPECT_EQ(ini.GetString("LIGHT", "USB", "dflt"), "Report rate");
    EXPECT_EQ(ini.GetString("TEXT", "Other", "dflt"), "dflt");
    EXPECT_EQ(ini.GetString("Missing", "Caption", "dflt"), "dflt");
    // Keys leaves out the repeated CAPTION and returns the name as the first line spells it.
    EXPECT_EQ(ini.Keys("text"), (std::vector<std::string>{"Caption"}));
}

// The byte order mark has to be skipped before the first line is examined, or [TEXT] would not
// start with a bracket and its keys would belong to no section.
TEST(IniFileRead, AcceptsCrlfBomCommentsQuotesAndNoFinalNewline) {
    const auto ini = CIniFile::Parse("\xEF\xBB\xBF[TEXT]\r\n"
                                     "; a comment=not a key\r\n"
                                     "Quoted=\"  padded  \"\r\n"
                                     "Empty=\r\n"
                                     "NoEquals\r\n"
                                     "Last=end");
    EXPECT_EQ(ini.GetString("TEXT", "Quoted", ""), "  padded  ");
    // A key with nothing after the equals sign exists and yields an empty string. The default is
    // for keys that are not there, and a line without an equals sign, such as NoEquals, defines
    // none.
    EXPECT_EQ(ini.GetString("TEXT", "Empty", "dflt"), "");
    EXPECT_EQ(ini.GetString("TEXT", "; a comment", "dflt"), "dflt");
    EXPECT_EQ(ini.GetString("TEXT", "NoEquals", "dflt"), "dflt");
    EXPECT_EQ(ini.GetString("TEXT", "Last", ""), "end");
}

// Length is counted in characters, not bytes: 300 three-byte characters are cut to 259, which
// leaves 777 bytes. A cut at 259 bytes would have kept only 86 characters and one stray byte.
TEST(IniFileRead, CutsToTheBufferLengthInWholeCharacters) {
    const std::string ascii(300, 'a');
    std::string wide;
    for (int i = 0; i < 300; ++i) {
        wide += "\xE4\xB8\xAD"; // one CJK character, three bytes
    }
    const auto ini = CIniFile::Parse("[S]\nA=" + ascii + "\nW=" + wide + "\n");
    EXPECT_EQ(ini.GetString("S", "A", ""), std::string(259, 'a'));
    EXPECT_EQ(ini.GetString("S", "W", "").size(), 259u * 3);
    EXPECT_EQ(ini.GetString("S", "A", "", 2048).size(), 300u);
    EXPECT_EQ(ini.GetString("S", "Missing", ascii).size(), 259u);
    EXPECT_EQ(ini.GetString("S", "A", "", 0), "");
    // A sequence cut off by the end of the value is not extended past it.
    EXPECT_EQ(CutToCharacters("ab\xE4\xB8", 10), "ab\xE4\xB8");
}

// Parsing takes leading blanks, an optional sign and then digits up to the first other character,
// so 12abc gives 12 and 0x10 gives 0. Values too large for an int stop at its nearest end instead
// of wrapping.
TEST(IniFileRead, IntegersFollowThePrivateProfileRules) {
    struct Case {
        const char* value;
        int expected;
    };
    // The smallest int is written as a subtraction because 2147483648 does not fit in an int, so
    // negating that literal would give a wider type.
    const Case cases[] = {
        {"42", 42},
        {"  -7 ", -7},
        {"+5", 5},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"0x10", 0},
        {"99999999999", 2147483647},
        {"-99999999999", -2147483647 - 1},
    };
    for (const auto& c : cases) {
        const auto ini = CIniFile::Parse(std::string("[S]\nK=") + c.value + "\n");
        EXPECT_EQ(ini.GetInt("S", "K", 77), c.expected) << c.value;
    }
    EXPECT_EQ(CIniFile::Parse("[S]\n").GetInt("S", "K", 77), 77);
}

TEST(IniFileRead, HostileFilesNeverBreakTheReader) {
    test::TempDir dir;
    EXPECT_TRUE(CIniFile::Load(dir / "missing.ini", kMaxSettingsIniBytes).Sections().empty());
    // A folder is unreadable.
    EXPECT_TRUE(CIniFile::Load(dir.Path(), kMaxSettingsIniBytes).Sections().empty());

    std::string junk;
    // Because 131 is odd, any 256 consecutive steps produce each byte value once, so the 4096
    // bytes hold zero bytes, line breaks and brackets 16 times over.
    for (int i = 0; i < 4096; ++i) {
        junk += static_cast<char>((i * 131 + 7) % 256);
    }
    junk += "\n[S]\nK=v";
    EXPECT_EQ(CIniFile::Parse(junk).GetString("S", "K", ""), "v");

    const std::string longLine = "[S]\nK=" + std::string(10 * 1024 * 1024, 'x') + "\nN=1";
    const auto ini = CIniFile::Parse(longLine);
    // An overlong value is cut when it is handed out, and the parser still finds N on the line
    // after it.
    EXPECT_EQ(ini.GetString("S", "K", "").size(), 259u);
    EXPECT_EQ(ini.GetInt("S", "N", 0), 1);
    EXPECT_EQ(CIniFile::Parse("[unterminated\nK=v").GetString("unterminated", "K", ""), "v");
}

// A file longer than its kind's limit costs no more than its size to look at: it reads as
// empty, and the person learns which file it was.
TEST(IniFileRead, AFileBeyondItsLimitReadsAsEmptyAndIsNamed) {
    test::TempDir dir;
    const std::string head = "[S]\nK=v\n";
    constexpr std::uintmax_t kLimit = 4096;
    struct Case {
        const char* name;
        std::size_t size;
        bool read;
    };
    const Case cases[] = {{"at-the-limit.ini", kLimit, true},
                          {"one-byte-over.ini", kLimit + 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / c.name;
        // The head takes 8 bytes, so the files get 4088 and 4089 semicolons of padding. These form
        // one comment line, which leaves size as the only difference between the two cases.
        ASSERT_TRUE(WriteFileAtomically(path, head + std::string(c.size - head.size(), ';')));
        // The second pass loads the same path again to show that the message on stderr appears
        // once, not on every load.
        for (int look = 0; look < 2; ++look) {
            testing::internal::CaptureStderr();
            const CIniFile ini = CIniFile::Load(path, kLimit);
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_EQ(ini.GetString("S", "K", "absent"), c.read ? "v" : "absent");
            const bool named = said.find(path.string()) != std::string::npos;
            EXPECT_EQ(named, !c.read && look == 0) << said;
        }
    }
}

// An edit touches only the line it concerns. A new key goes after the last non-blank line of its
// section, so new=x lands before the empty line that separates [Second], and a new section is
// appended after an empty line of its own.
TEST(IniFileWrite, KeepsEveryOtherLineAndItsOrder) {
    test::TempDir dir;
    const auto path = dir / "file.ini";
    const std::string original = "; header comment\n"
                                 "[First]\n"
                                 "a=1\n"
                                 "\n"
                                 "[Second]\n"
                                 "; inside\n"
                                 "b = 2\n"
                                 "B=shadowed\n";
    ASSERT_TRUE(WriteFileAtomically(path, original));

    ASSERT_TRUE(CIniFile::WriteString(path, "second", "b", "3"));
    ASSERT_TRUE(CIniFile::WriteString(path, "First", "new", "x"));
    ASSERT_TRUE(CIniFile::WriteInt(path, "Third", "n", -4));
    EXPECT_EQ(ReadWholeFile(path), "; header comment\n"
                                   "[First]\n"
                                   "a=1\n"
                                   "new=x\n"
                                   "\n"
                                   "[Second]\n"
                                   "; inside\n"
                                   "b=3\n"
                                   "B=shadowed\n"
                                   "\n"
                                   "[Third]\n"
                                   "n=-4\n");

    // Deleting removes one line, the first match, which uncovers the B=shadowed line behind it.
    // Deleting a key that is not there counts as success.
    ASSERT_TRUE(CIniFile::DeleteKey(path, "SECOND", "B"));
    ASSERT_TRUE(CIniFile::DeleteKey(path, "Second", "absent"));
    const auto reread = CIniFile::Load(path, kMaxSettingsIniBytes);
    EXPECT_EQ(reread.GetString("Second", "b", ""), "shadowed");
    EXPECT_EQ(reread.GetInt("Third", "n", 0), -4);
}

TEST(IniFileWrite, SeveralKeysAtOnceAreOneReplacementWithTheSameResult) {
    test::TempDir dir;
    const auto one = dir / "one-by-one.ini";
    const auto batch = dir / "batch.ini";
    const std::string original = "\xEF\xBB\xBF[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n";
    ASSERT_TRUE(WriteFileAtomically(one, original));
    ASSERT_TRUE(WriteFileAtomically(batch, original));
    // A replaced key, a key added to a section, a new section, a later value of the same
    // key, and a key added to a section the batch itself made.
    const CIniFile::Value values[] = {
        {"a", "X", "10"}, {"B", "z", "3"}, {"C", "w", "4"}, {"A", "x", "11"}, {"c", "v", "5"},
    };
    for (const auto& value : values) {
        ASSERT_TRUE(CIniFile::WriteString(one, value.section, value.key, value.value));
    }
    test::CFileReplacements replacements(batch);
    ASSERT_TRUE(replacements.Watching());
    ASSERT_TRUE(CIniFile::WriteStrings(batch, values));
    // Take also resets the count, which the check for 0 further down relies on.
    EXPECT_EQ(replacements.Take(), 1);
    EXPECT_EQ(ReadWholeFile(batch), ReadWholeFile(one));
    EXPECT_EQ(CIniFile::Load(batch, kMaxUserLightingFileBytes).GetString("A", "x", ""), "11");

    // Values the file already holds leave it alone.
    ASSERT_TRUE(CIniFile::WriteStrings(batch, values));
    ASSERT_TRUE(CIniFile::WriteString(batch, "B", "y", "2"));
    // The repeated batch sets x to 10 and then to 11 again, yet nothing is replaced, because the
    // final result counts and not the single steps.
    EXPECT_EQ(replacements.Take(), 0);
}

TEST(IniFileWrite, CreatesTheFileAndKeepsCrlfAndBom) {
    test::TempDir dir;
    const auto fresh = dir / "fresh.ini";
    ASSERT_TRUE(CIniFile::WriteString(fresh, "S", "K", "v"));
    EXPECT_EQ(ReadWholeFile(fresh), "[S]\nK=v\n");

    const auto windows = dir / "windows.ini";
    ASSERT_TRUE(WriteFileAtomically(windows, "\xEF\xBB\xBF[S]\r\nK=old\r\n"));
    ASSERT_TRUE(CIniFile::WriteString(windows, "S", "K", "new"));
    EXPECT_EQ(ReadWholeFile(windows), "\xEF\xBB\xBF[S]\r\nK=new\r\n");
}

// Line breaks in a value are turned into spaces before it is written. Otherwise the text after the
// first break would be read back as a section header and a key of its own.
TEST(IniFileWrite, ALineBreakInAValueCannotAddKeys) {
    test::TempDir dir;
    const auto path = dir / "file.ini";
    ASSERT_TRUE(CIniFile::WriteString(path, "S", "Name", "evil\n[S]\nInjected=1"));
    const auto ini = CIniFile::Load(path, kMaxSettingsIniBytes);
    EXPECT_EQ(ini.GetString("S", "Injected", "absent"), "absent");
    EXPECT_EQ(ini.GetString("S", "Name", ""), "evil [S] Injected=1");
}

TEST(IniFileWrite, AFailedWriteLeavesTheFileAsItWas) {
    test::TempDir dir;
    const auto blocked = dir / "no-such-folder" / "file.ini";
    EXPECT_FALSE(CIniFile::WriteString(blocked, "S", "K", "v"));
    EXPECT_FALSE(std::filesystem::exists(blocked));

    const auto path = dir / "file.ini";
    ASSERT_TRUE(WriteFileAtomically(path, "[S]\nK=v\n"));
    // A folder in the file's place cannot be replaced by a rename.
    const auto folder = dir / "folder.ini";
    // The child folder makes it visible if the target were emptied or removed on the way to the
    // failed rename.
    std::filesystem::create_directories(folder / "child");
    EXPECT_FALSE(CIniFile::WriteString(folder, "S", "K", "v"));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "child"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              2); // no temporary file left behind
}

// A file that is there but cannot be read is not the empty file it would read as: writing
// one key into it would replace everything else the user had in it.
TEST(IniFileWrite, AFileThatCannotBeReadIsNeverRewritten) {
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> spoil;
        std::function<void(const std::filesystem::path&)> mend;
        bool needsUser; // root reads files whatever their mode
    };
    const Case cases[] = {
        {"mode 000",
         [](const std::filesystem::path& p) {
             std::filesystem::permissions(p, std::filesystem::perms::none);
         },
         [](const std::filesystem::path& p) {
             std::filesystem::permissions(p, std::filesystem::perms::owner_read);
         },
         true},
        {"a link that loops",
         [](const std::filesystem::path& p) {
             std::filesystem::rename(p, p.parent_path() / "kept");
             // The link's target is its own name, resolved in its own folder, so opening it never
             // reaches a file. The real one is moved aside first, as its name is needed for the
             // link.
             std::filesystem::create_symlink(p.filename(), p);
         },
         [](const std::filesystem::path& p) {
             std::filesystem::remove(p);
             std::filesystem::rename(p.parent_path() / "kept", p);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // For root the mode 000 file would open normally and the writes would succeed, so that
        // case can only run as another user.
        if (c.needsUser && ::geteuid() == 0) {
            continue;
        }
        test::TempDir dir;
        const auto path = dir / "wskb.ini";
        const std::string original = "[View]\nA=1\nB=2\n";
        ASSERT_TRUE(WriteFileAtomically(path, original));
        c.spoil(path);

        EXPECT_FALSE(CIniFile::WriteString(path, "View", "C", "3"));
        EXPECT_FALSE(CIniFile::DeleteKey(path, "View", "A"));
        // Mending has to come before the comparison, because ReadWholeFile could not open the file
        // either.
        c.mend(path);
        EXPECT_EQ(ReadWholeFile(path), original);
    }
}

} // namespace
} // namespace tesselix
