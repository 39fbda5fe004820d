/*
 * Exercises saving, validating and loading of profile files against the byte layout itself. A file
 * is an image of 32832 bytes, then macro records of 16512 bytes each, then a pool of
 * zero-terminated UTF-16 key texts. Most tests build a configuration in memory, encode it, and
 * then patch single bytes at known offsets. The patched bytes go to a temporary folder, and the
 * test checks both the result and that a refused load left the target configuration alone. An edit
 * meant to reach a check behind the header checksum has to refresh that checksum last.
 */
#include "core/profiles/ProfileFile.h"

#include "core/base/FileIo.h"
#include "core/base/LittleEndian.h"
#include "core/base/UserPrompt.h"
#include "core/profiles/ProfileFileHeader.h"
#include "core/profiles/TextPool.h"
#include "tests/support/RandomConfiguration.h"
#include "tests/support/ScopedTexts.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <random>

#if defined(__unix__)
#include <csignal>
#include <sys/resource.h>
#endif

namespace tesselix {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Byte offsets within the 32-byte file header. The total size and the text byte count are 32-bit
// little-endian values, the macro count is 16-bit, and the flag and checksum are single bytes.
constexpr std::size_t kTotalSizeAt = 8;
constexpr std::size_t kMacroCountAt = 14;
constexpr std::size_t kTextBytesAt = 16;
constexpr std::size_t kFlagAt = 30;
constexpr std::size_t kChecksumAt = 31;

// File offset of a key record's 32-bit value field, which holds the pool offset for program and
// text keys. Records lie area after area, 512 to an area and 16 bytes each, so area 2, key 7 is
// entry 1031 and its value is at 64 + 1031 * 16 + 4 = 16564.
std::size_t ValueAt(std::size_t area, std::size_t keyIndex) {
    return kImageHeaderAreaSize + CKeyTextTable::EntryOf(area, keyIndex) * kKeyRecordSize + 4;
}

// Call this after the last header edit: a header byte changed later makes the checksum stale, and
// the file is then refused for that instead of for the field under test.
void FixChecksum(Bytes& bytes) {
    bytes[kChecksumAt] = ProfileHeaderChecksum(std::span(bytes).first<kProfileHeaderSize>());
}

// An unreadable file comes back as no bytes, so callers notice it through their size or content
// checks.
Bytes FileBytes(const std::filesystem::path& path) {
    const std::string text = ReadWholeFile(path).value_or("");
    return Bytes(text.begin(), text.end());
}

// Returns void because ASSERT_TRUE needs that. A failed write ends this helper only, not the test
// that called it.
void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
    ASSERT_TRUE(WriteFileAtomically(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
}

// actionCount has to match the number of actions filled in below it.
MacroRecord NamedMacro(std::u16string_view name, std::uint16_t number) {
    MacroRecord macro;
    SetMacroName(macro, name);
    macro.cycles = 1;
    macro.number = number;
    macro.actionCount = 2;
    macro.actions[0] = {120, 30, kMacroKeyPressed};
    macro.actions[1] = {0, 30, kMacroKeyReleased};
    return macro;
}

// The macros share one name and are numbered from 1. Because the function returns a value, it can
// only use EXPECT and not ASSERT.
Configuration DefaultConfiguration(std::size_t macroCount = 0) {
    Configuration configuration;
    EXPECT_TRUE(CreateDefaultImage(configuration));
    std::vector<MacroRecord> macros;
    for (std::size_t i = 0; i < macroCount; ++i) {
        macros.push_back(NamedMacro(u"Macro", static_cast<std::uint16_t>(i + 1)));
    }
    configuration.macros.Replace(std::move(macros));
    return configuration;
}

// Sets the kind and the text together, since a text belongs to a key only through the key's kind.
// The record's value is left alone: the pool offset is worked out when the file is written.
void AssignText(Configuration& configuration, std::size_t area, std::size_t keyIndex,
                std::uint16_t kind, std::u16string_view text) {
    configuration.image->areas[area][keyIndex].kind = kind;
    configuration.texts.Set(CKeyTextTable::EntryOf(area, keyIndex), text);
}

// Gives the bytes of a whole file without touching the disk, so that tests can damage them before
// writing.
Bytes EncodedFile(Configuration& configuration) {
    auto bytes = EncodeProfileFile(*configuration.image, configuration.texts,
                                   configuration.macros.Records());
    EXPECT_TRUE(bytes.has_value());
    return bytes.value_or(Bytes{});
}

// The ASSERT keeps the dereferences below from running on a null image. TotalBytes is compared as
// well as the texts, so that a wrong running total shows up even when the texts agree.
void ExpectSameConfiguration(const Configuration& actual, const Configuration& expected) {
    ASSERT_TRUE(actual.image && expected.image);
    EXPECT_TRUE(*actual.image == *expected.image);
    EXPECT_TRUE(actual.texts == expected.texts);
    EXPECT_EQ(actual.texts.TotalBytes(), expected.texts.TotalBytes());
    EXPECT_TRUE(actual.macros.Records() == expected.macros.Records());
}

// ---- Writing -----------------------------------------------------------------------

TEST(ProfileFileWrite, ADefaultFileIsTheImageWithTheFixedHeaderAndDeviceBlock) {
    test::TempDir dir;
    ASSERT_TRUE(CreateDefaultImage(dir / "new.tpx"));
    const Bytes bytes = FileBytes(dir / "new.tpx");
    ASSERT_EQ(bytes.size(), 32832u);

    // Spelled out byte by byte so that a change in the encoder cannot change the expectation with
    // it. The total size at offset 8 reads 0x8040, which is 32832. The first 31 bytes add up to
    // 0x176, whose low byte is the 0x76 at the end.
    const Bytes header{0x46, 0x44, 0x20, 0, 3, 0, 1, 0, 0x40, 0x80, 0, 0, 0, 0x08, 0, 0,
                       0,    0,    0,    0, 0, 0, 0, 0, 0,    0,    0, 0, 0, 0,    0, 0x76};
    const Bytes deviceBlock{0x4B, 0x48, 0x20, 0, 0x20, 0x80, 0,    0,    0x04, 0,    0,
                            0x02, 0,    0,    0, 0,    0x45, 0x0C, 0x7E, 0x76, 0x4F, 0x1C,
                            0x0E, 0,    0,    0, 0,    0,    0,    0,    0,    0};
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 32), header);
    EXPECT_EQ(Bytes(bytes.begin() + 32, bytes.begin() + 64), deviceBlock);

    Configuration loaded;
    ASSERT_TRUE(LoadProfileFile(loaded, dir / "new.tpx"));
    EXPECT_EQ(loaded.macros.Count(), 0u);
    // The default image gives this key its G code in area 0 only; the same key in area 1 stays an
    // empty record.
    EXPECT_EQ(loaded.image->areas[0][kFirstGKeyIndexBankB].aux, GCodeOf(kFirstGKeyIndexBankB));
    EXPECT_EQ(loaded.image->areas[1][kFirstGKeyIndexBankB], KeyRecord{});

    // The two overloads of CreateDefaultImage, to a file and to memory, have to agree.
    Configuration inMemory = DefaultConfiguration();
    EXPECT_TRUE(*inMemory.image == *loaded.image);
}

TEST(ProfileFileWrite, CreatingADefaultImageInMemoryDropsMacrosAndTexts) {
    // Starts from a configuration with macros, a text and a changed key, so that anything
    // surviving the reset is noticed.
    Configuration configuration = DefaultConfiguration(3);
    AssignText(configuration, 0, 30, kKeyKindText, u"abc");
    ASSERT_TRUE(CreateDefaultImage(configuration));
    EXPECT_EQ(configuration.macros.Count(), 0u);
    EXPECT_EQ(configuration.texts.TotalBytes(), 0u);
    EXPECT_EQ(configuration.image->areas[0][30], KeyRecord{});
}

TEST(ProfileFileWrite, TextsFollowTheMacrosInKeyRecordOrderWithTheirOffsets) {
    test::TempDir dir;
    Configuration configuration = DefaultConfiguration(1);
    // The texts are assigned in the opposite order to their records, which shows that the pool
    // follows record order (entry 30 before entry 1031) and not the order of assignment.
    AssignText(configuration, 2, 7, kKeyKindText, u"abc");         // second in record order
    AssignText(configuration, 0, 30, kKeyKindProgram, u"run.exe"); // first
    configuration.image->areas[2][7].value = 12345;                // stale offsets are replaced
    ASSERT_TRUE(SaveProfileFile(configuration, dir / "texts.tpx", true));

    const Bytes bytes = FileBytes(dir / "texts.tpx");
    // The image, then one macro: the pool starts at 49344. "run.exe" takes 7 units and a
    // terminator, 16 bytes, and "abc" takes 3 and a terminator, 8 bytes.
    const std::size_t poolAt = 32832 + 16512;
    ASSERT_EQ(bytes.size(), poolAt + 16 + 8);
    EXPECT_EQ(ReadLe32(bytes, kTotalSizeAt), bytes.size());
    EXPECT_EQ(ReadLe16(bytes, kMacroCountAt), 1);
    EXPECT_EQ(ReadLe32(bytes, kTextBytesAt), 24u); // "abc" added 8 bytes to "run.exe"'s 16
    EXPECT_EQ(ReadLe32(bytes, ValueAt(0, 30)), 0u);
    EXPECT_EQ(ReadLe32(bytes, ValueAt(2, 7)), 16u);
    const Bytes abc{'a', 0, 'b', 0, 'c', 0, 0, 0};
    EXPECT_EQ(Bytes(bytes.begin() + poolAt + 16, bytes.end()), abc);
    // The terminator of "run.exe": its seven units fill pool bytes 0 to 13.
    EXPECT_EQ(bytes[poolAt + 14], 0);
    EXPECT_EQ(bytes[poolAt + 15], 0);

    // The image in memory took the written header and offsets.
    EXPECT_EQ(configuration.image->areas[2][7].value, 16u);
    EXPECT_TRUE(std::equal(configuration.image->headerArea.begin(),
                           configuration.image->headerArea.end(), bytes.begin()));
}

TEST(ProfileFileWrite, ATextKeyWithoutATextGetsTheEmptyTextSoTheFileLoadsAgain) {
    test::TempDir dir;
    Configuration configuration = DefaultConfiguration();
    // The key claims a text but none is set, and 999 is an offset that no pool here could satisfy.
    // Saving has to replace it and write a pool of one lone terminator, 2 bytes.
    configuration.image->areas[1][40].kind = kKeyKindProgram;
    configuration.image->areas[1][40].value = 999;
    ASSERT_TRUE(SaveProfileFile(configuration, dir / "empty-text.tpx", false));
    EXPECT_EQ(ReadLe32(FileBytes(dir / "empty-text.tpx"), kTextBytesAt), 2u);

    Configuration loaded;
    ASSERT_TRUE(LoadProfileFile(loaded, dir / "empty-text.tpx"));
    EXPECT_EQ(loaded.texts.At(CKeyTextTable::EntryOf(1, 40)).sizeBytes, 2u);
    EXPECT_EQ(loaded.texts.At(CKeyTextTable::EntryOf(1, 40)).text, u"");
}

TEST(ProfileFileWrite, SavingNeedsAnImage) {
    test::TempDir dir;
    // A fresh Configuration has no image; the save has to fail before it creates a file.
    Configuration empty;
    EXPECT_FALSE(SaveProfileFile(empty, dir / "none.tpx", true));
    EXPECT_FALSE(std::filesystem::exists(dir / "none.tpx"));
}

#if defined(__unix__)
// Lets writes of this process fail beyond `bytes`, as a full disk does.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // Writing past the limit raises SIGXFSZ, which by default ends the process. With the
        // signal ignored the write fails with an error instead, so this has to come before the
        // limit is set.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        // Only the soft limit is lowered. The hard limit stays, so that the destructor may raise
        // the soft one again without privileges.
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        // The limit goes first and the handler second, the reverse of the constructor, so that the
        // signal is never live while the low limit holds.
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    // A copy would restore the limit and the handler a second time when it is destroyed.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

TEST(ProfileFileWrite, AFailedSaveKeepsThePreviousFileAndTheImage) {
    test::TempDir dir;
    const auto path = dir / "$Profile0";
    Configuration configuration = DefaultConfiguration();
    ASSERT_TRUE(SaveProfileFile(configuration, path, true));
    const Bytes previous = FileBytes(path);
    const ProfileImage imageBefore = *configuration.image;

    // One macro brings the file to 49344 bytes, which does not fit under the limit set below.
    configuration.macros.Replace({NamedMacro(u"Longer file", 1)});
    {
        // The block ends the limit before the checks that follow.
        const FileSizeLimit limit(kProfileImageSize + 1000);
        EXPECT_FALSE(SaveProfileFile(configuration, path, true));
    }
    EXPECT_EQ(FileBytes(path), previous);
    EXPECT_TRUE(*configuration.image == imageBefore);
    // One directory entry means that the failed save left no temporary file beside the old one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1);
}
#endif

TEST(ProfileFileWrite, TheActiveCacheIsSavedOnlyWhenItExists) {
    test::TempDir dir;
    const ProfilePlaces places{dir / "QD-731", dir / "Skins"};
    Configuration configuration = DefaultConfiguration(2);

    // The cache file for profile 1 does not exist yet: the save has to report false and must not
    // create it.
    EXPECT_FALSE(SaveActiveCache(configuration, places, 1, true));
    EXPECT_FALSE(std::filesystem::exists(places.profileFolder / "$Profile1"));

    ASSERT_TRUE(CreateDefaultImage(places.profileFolder / "$Profile1"));
    EXPECT_TRUE(SaveActiveCache(configuration, places, 1, true));
    EXPECT_EQ(ReadLe16(FileBytes(places.profileFolder / "$Profile1"), kMacroCountAt), 2);

    // Index -1 names no profile, and no file was created for index 3, so both saves are refused.
    EXPECT_FALSE(SaveActiveCache(configuration, places, -1, true)); // active profile unknown
    EXPECT_FALSE(SaveActiveCache(configuration, places, 3, false));
}

// ---- Validating --------------------------------------------------------------------

class ProfileFileValidation : public ::testing::Test {
protected:
    void SetUp() override {
        // The doubled backslash puts the two characters \n into the text file. The message shown
        // to the user has a real line break there, and the file's path in place of %s.
        texts_.WriteTextSection(0x0409, "PROFILE_FORMAT_ERROR=Damaged file:\\n%s\n");
    }

    // Writes the bytes and validates them with the shared prompt. Its questions add up over the
    // calls of one test, so tests with several cases compare counts before and after.
    int Validate(const Bytes& bytes) {
        WriteBytes(path_, bytes);
        return ValidateProfileFile(path_, prompt_);
    }

    // dir_ has to stay ahead of path_, because members are initialized in order of declaration and
    // path_ is built from it.
    test::TempDir dir_;
    std::filesystem::path path_ = dir_ / "checked.tpx";
    test::ScopedTexts texts_;
    CScriptedPrompt prompt_;
};

TEST_F(ProfileFileValidation, AcceptsOnlyConsistentHeadersThatTellTheFileSize) {
    struct Case {
        const char* what;
        std::size_t macros;
        std::function<void(Bytes&)> edit;
        int expected;
    };
    // Both helpers return an edit that captures its arguments by value, since it runs after the
    // helper has returned. Each refreshes the checksum, so that a refusal is due to the field that
    // was changed.
    const auto setLe16 = [](std::size_t at, std::uint16_t value) {
        return [=](Bytes& bytes) {
            WriteLe16(bytes, at, value);
            FixChecksum(bytes);
        };
    };
    const auto setFlag = [](std::uint8_t flag) {
        return [=](Bytes& bytes) {
            bytes[kFlagAt] = flag;
            FixChecksum(bytes);
        };
    };
    // In the totalSize case, one macro makes the size 49344, or 0xC0C0; clearing its low 16 bits
    // leaves 0. The case that is a byte short also needs a macro: without one the file would be
    // shorter than the image, and such files are refused without a message.
    const Case cases[] = {
        {"empty profile", 0, [](Bytes&) {}, 1},
        {"100 macros", 100, [](Bytes&) {}, 1},
        {"101 macros", 101, [](Bytes&) {}, 0},
        {"flag 1", 0, setFlag(1), 1},
        {"flag 2", 0, setFlag(2), 0},
        {"magic", 0, setLe16(0, 0x4447), 0},
        {"header size", 0, setLe16(2, 31), 0},
        {"version", 0, setLe16(4, 2), 0},
        {"sub-version", 0, setLe16(6, 0), 0},
        {"key record count", 0, setLe16(12, 2047), 0},
        {"totalSize not the sum", 1, setLe16(kTotalSizeAt, 0), 0},
        {"a byte beyond totalSize", 0, [](Bytes& b) { b.push_back(0); }, 0},
        {"a byte short of totalSize", 1, [](Bytes& b) { b.pop_back(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Configuration configuration = DefaultConfiguration(c.macros);
        Bytes bytes = EncodedFile(configuration);
        c.edit(bytes);
        const std::size_t questionsBefore = prompt_.Questions().size();
        EXPECT_EQ(Validate(bytes), c.expected);
        // A refusal shows exactly one message and an accepted file shows none.
        EXPECT_EQ(prompt_.Questions().size(), questionsBefore + (c.expected == 1 ? 0 : 1));
    }
}

TEST_F(ProfileFileValidation, AnyChangedHeaderByteWithoutItsChecksumIsRefused) {
    Configuration configuration = DefaultConfiguration(1);
    const Bytes valid = EncodedFile(configuration);
    // Goes over all header bytes, including those that no named case covers and the checksum
    // itself. A byte of 255 wraps to 0, which is still a change.
    for (std::size_t at = 0; at < kProfileHeaderSize; ++at) {
        Bytes bytes = valid;
        ++bytes[at];
        EXPECT_EQ(Validate(bytes), 0) << "header byte " << at;
    }
}

TEST_F(ProfileFileValidation, TellsTheUserWhichFileIsDamaged) {
    Configuration configuration = DefaultConfiguration();
    Bytes bytes = EncodedFile(configuration);
    bytes[0] = 0;
    ASSERT_EQ(Validate(bytes), 0);
    ASSERT_EQ(prompt_.Questions().size(), 1u);
    EXPECT_EQ(prompt_.Questions()[0].text, "Damaged file:\n" + path_.string());
    EXPECT_EQ(prompt_.Questions()[0].buttons, PromptButtons::Ok);
}

TEST_F(ProfileFileValidation, MissingAndShortFilesAreRefusedSilently) {
    // Nothing is shown for a missing file, for a folder in place of a file, or for a file of 32831
    // bytes, one short of the image.
    EXPECT_EQ(ValidateProfileFile(dir_ / "missing.tpx", prompt_), 0);
    EXPECT_EQ(ValidateProfileFile(dir_.Path(), prompt_), 0);
    Configuration configuration = DefaultConfiguration();
    Bytes bytes = EncodedFile(configuration);
    bytes.pop_back();
    EXPECT_EQ(Validate(bytes), 0);
    EXPECT_TRUE(prompt_.Questions().empty());
}

// A pool of one text that every one of the 2048 key records points at: copying it for each
// record would need 2048 times the file. Such files, and files larger than any valid one,
// are refused as damaged before anything is decoded beyond what a valid file holds.
TEST_F(ProfileFileValidation, FilesThatWouldDecodeBeyondWhatAValidFileHoldsAreRefused) {
    // Builds a file whose header is consistent, so that only its records and pool can give it
    // away. With 100 units the file is 33034 bytes and its pool 202, yet a copy for each record
    // would take 2048 * 202 = 413696 bytes.
    const auto oneTextForEveryRecord = [](std::size_t units) {
        Configuration configuration = DefaultConfiguration();
        Bytes bytes = EncodedFile(configuration);
        for (std::size_t area = 0; area < kKeyAreaCount; ++area) {
            for (std::size_t index = 0; index < kKeyRecordsPerArea; ++index) {
                const std::size_t value = ValueAt(area, index);
                // The kind is at the start of the record, 4 bytes before the value.
                WriteLe16(bytes, value - 4, static_cast<std::uint16_t>(kKeyKindText));
                WriteLe32(bytes, value, 0);
            }
        }
        const std::size_t poolBytes = (units + 1) * 2;
        // Filling with 'a' leaves no zero unit inside the text; the last two bytes are then
        // cleared to form its only terminator.
        bytes.resize(bytes.size() + poolBytes, 'a');
        bytes[bytes.size() - 1] = 0;
        bytes[bytes.size() - 2] = 0;
        WriteLe32(bytes, kTextBytesAt, static_cast<std::uint32_t>(poolBytes));
        WriteLe32(bytes, kTotalSizeAt, static_cast<std::uint32_t>(bytes.size()));
        FixChecksum(bytes);
        return bytes;
    };
    struct Case {
        const char* what;
        std::size_t units;
    };
    const Case cases[] = {
        {"a short text 2048 times", 100},
        {"a text longer than any key text", 1u << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes bytes = oneTextForEveryRecord(c.units);
        const std::size_t questionsBefore = prompt_.Questions().size();
        EXPECT_EQ(Validate(bytes), 0);
        EXPECT_EQ(prompt_.Questions().size(), questionsBefore + 1) << "the format message";
        // The macro serves as a marker: it has to still be there after the refused load.
        Configuration configuration = DefaultConfiguration(1);
        EXPECT_FALSE(LoadProfileFile(configuration, path_));
        EXPECT_EQ(configuration.macros.Count(), 1u);
    }

    // Larger than any valid file: refused from its size alone (the file is sparse).
    Configuration configuration = DefaultConfiguration();
    Bytes header = EncodedFile(configuration);
    // 3 GiB still fits the 32-bit size fields of the header, so the header can state the true size
    // and does not contradict the file. The largest valid file has 135901760 bytes.
    const std::uint64_t hugeSize = std::uint64_t{3} << 30;
    WriteLe32(header, kTextBytesAt, static_cast<std::uint32_t>(hugeSize - header.size()));
    WriteLe32(header, kTotalSizeAt, static_cast<std::uint32_t>(hugeSize));
    FixChecksum(header);
    WriteBytes(path_, header);
    // Only the image is really written; extending the file adds zeros without the test having to
    // hold 3 GiB in memory.
    std::filesystem::resize_file(path_, hugeSize);
    const std::size_t questionsBefore = prompt_.Questions().size();
    EXPECT_EQ(ValidateProfileFile(path_, prompt_), 0);
    EXPECT_EQ(prompt_.Questions().size(), questionsBefore + 1);
    EXPECT_FALSE(LoadProfileFile(configuration, path_));
}

// The largest file that is valid: 100 macros and a text of the longest length for every
// one of the 2048 key records. It validates and loads whole; a byte more is refused.
TEST_F(ProfileFileValidation, TheLargestValidFileValidatesAndLoads) {
    Configuration configuration = DefaultConfiguration(kMaxMacros);
    for (std::size_t area = 0; area < kKeyAreaCount; ++area) {
        for (std::size_t index = 0; index < kKeyRecordsPerArea; ++index) {
            // Alternates the two kinds that carry a text and uses another letter for each area, so
            // that texts swapped between areas would fail the comparison.
            AssignText(configuration, area, index, index % 2 == 0 ? kKeyKindText : kKeyKindProgram,
                       std::u16string(kMaxKeyTextUnits, static_cast<char16_t>(u'a' + area)));
        }
    }
    Bytes bytes = EncodedFile(configuration);
    // Each text is 32767 units and a terminator, so 32768 * 2 = 65536 bytes, and the 2048 texts
    // together are 134217728 bytes.
    constexpr std::uint64_t kLargest =
        32832 + std::uint64_t{100} * 16512 + std::uint64_t{2048} * 32768 * 2;
    ASSERT_EQ(bytes.size(), kLargest);
    EXPECT_EQ(Validate(bytes), kProfileFileValid);
    EXPECT_TRUE(prompt_.Questions().empty());
    Configuration loaded = DefaultConfiguration();
    ASSERT_TRUE(LoadProfileFile(loaded, path_));
    EXPECT_EQ(loaded.macros.Count(), kMaxMacros);
    EXPECT_EQ(loaded.texts.TotalBytes(), std::uint64_t{2048} * 32768 * 2);
    EXPECT_TRUE(loaded.texts == configuration.texts);

    // A byte more than the largest valid file, its header made to match.
    bytes.push_back(0);
    WriteLe32(bytes, kTextBytesAt, ReadLe32(bytes, kTextBytesAt) + 1);
    WriteLe32(bytes, kTotalSizeAt, static_cast<std::uint32_t>(bytes.size()));
    FixChecksum(bytes);
    EXPECT_EQ(Validate(bytes), kProfileFileInvalid);
    // loaded still holds the full configuration from the load above, and the refused load must not
    // clear it.
    EXPECT_FALSE(LoadProfileFile(loaded, path_));
    EXPECT_EQ(loaded.texts.TotalBytes(), std::uint64_t{2048} * 32768 * 2) << "kept";
}

// A key text may be 32767 UTF-16 units long, not one more: read straight from a pool and
// through a whole file.
TEST(ProfileTextPool, AKeyTextOfTheLongestLengthIsReadAndOneUnitMoreIsRefused) {
    struct Case {
        std::size_t units;
        bool accepted;
    };
    // The lengths 32766, 32767 and 32768 lie on both sides of the limit.
    for (const Case c : {Case{kMaxKeyTextUnits - 1, true}, Case{kMaxKeyTextUnits, true},
                         Case{kMaxKeyTextUnits + 1, false}}) {
        SCOPED_TRACE(c.units);
        ProfileImage image;
        image.areas[1][40].kind = kKeyKindText;
        image.areas[1][40].value = 0;
        // One unit more than the text and filled with zeros, so the unit left unwritten is the
        // terminator.
        Bytes pool((c.units + 1) * 2, 0);
        for (std::size_t unit = 0; unit < c.units; ++unit) {
            WriteLe16(pool, unit * 2, u'x');
        }
        CKeyTextTable texts;
        EXPECT_EQ(ReadTextPool(image, pool, texts), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(texts.At(CKeyTextTable::EntryOf(1, 40)).text.size(), c.units);
        }

        // The same text in a file: the pool is exactly this text.
        Configuration configuration = DefaultConfiguration();
        configuration.image->areas[1][40].kind = kKeyKindText;
        Bytes file = EncodedFile(configuration); // a pool of the empty text
        // Cuts off the pool of the empty text and puts the prepared pool in its place. The key's
        // offset is already 0, as its text is the only one, so just the two sizes and the checksum
        // need updating.
        file.resize(32832);
        file.insert(file.end(), pool.begin(), pool.end());
        WriteLe32(file, kTextBytesAt, static_cast<std::uint32_t>(pool.size()));
        WriteLe32(file, kTotalSizeAt, static_cast<std::uint32_t>(file.size()));
        FixChecksum(file);
        const auto decoded = DecodeProfileFile(file);
        EXPECT_EQ(decoded.has_value(), c.accepted);
        if (decoded) {
            EXPECT_EQ(decoded->texts.At(CKeyTextTable::EntryOf(1, 40)).text,
                      std::u16string(c.units, u'x'));
        }
    }
}

// ---- Round trips -------------------------------------------------------------------

// Any configuration the program can hold: records and macros with any field values, a
// text for every program and text key, names up to the longest.
Configuration RandomConfiguration(test::RandomConfiguration& random, std::size_t macroCount) {
    Configuration configuration;
    configuration.image = std::make_unique<ProfileImage>();
    // Random bytes also fill the header area and the offsets. That does no harm, because saving
    // replaces them in the image with what it writes.
    const Bytes image = random.Bytes(kProfileImageSize);
    DecodeProfileImage(std::span(image).first<kProfileImageSize>(), *configuration.image);
    for (std::size_t area = 0; area < kKeyAreaCount; ++area) {
        for (std::size_t index = 0; index < kKeyRecordsPerArea; ++index) {
            KeyRecord& record = configuration.image->areas[area][index];
            // A random 16-bit kind would hardly ever be one of the two kinds with a text, so most
            // records draw theirs from a small range. The rest keep an arbitrary kind.
            if (random.Chance(90)) {
                record.kind = static_cast<std::uint16_t>(random.Between(0, 8));
            }
            // Done after the kind is final. A key of these kinds without a text would be written
            // with the empty text, so each one is given its own here.
            if (record.kind == kKeyKindProgram || record.kind == kKeyKindText) {
                configuration.texts.Set(CKeyTextTable::EntryOf(area, index), random.Name(60));
            }
        }
    }
    std::vector<MacroRecord> macros(macroCount);
    for (MacroRecord& macro : macros) {
        const Bytes record = random.Bytes(kMacroRecordSize);
        DecodeMacroRecord(std::span(record).first<kMacroRecordSize>(), macro);
        // Has to follow the decoding, which fills the whole record including its name with random
        // bytes.
        SetMacroName(macro, random.Name(kMaxMacroNameLength));
    }
    configuration.macros.Replace(std::move(macros));
    return configuration;
}

TEST(ProfileFileRoundTrip, SavedConfigurationsValidateAndLoadAsTheyWere) {
    struct Case {
        std::uint32_t seed;
        std::size_t macros;
    };
    // Fixed seeds make a failure repeatable. The macro counts run from none to 100, the most a
    // valid file may have.
    const Case cases[] = {{1, 0}, {2, 1}, {3, 7}, {4, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        test::TempDir dir;
        test::RandomConfiguration random(c.seed);
        Configuration saved = RandomConfiguration(random, c.macros);
        ASSERT_TRUE(SaveProfileFile(saved, dir / "round.tpx", true));

        CScriptedPrompt prompt;
        EXPECT_EQ(ValidateProfileFile(dir / "round.tpx", prompt), 1);
        Configuration loaded;
        ASSERT_TRUE(LoadProfileFile(loaded, dir / "round.tpx"));
        // The comparison is with saved as it stands after the save, when its image already has the
        // written header and offsets.
        ExpectSameConfiguration(loaded, saved);
    }
}

// ---- Hostile files -----------------------------------------------------------------

class ProfileFileHostileLoad : public ::testing::Test {
protected:
    // Two macros and the pool "run" (offset 0) and "abc" (offset 8): 16 bytes.
    void SetUp() override {
        Configuration configuration = DefaultConfiguration(2);
        AssignText(configuration, 0, 30, kKeyKindProgram, u"run");
        AssignText(configuration, 3, 2, kKeyKindText, u"abc");
        valid_ = EncodedFile(configuration);
        ASSERT_EQ(valid_.size(), kPoolAt + 16);

        // current_ has one macro and a text on another key, so that even a partly applied load of
        // the two-macro file would show. before_ is built by the same steps and never loaded into,
        // as the state to compare with.
        current_ = DefaultConfiguration(1);
        AssignText(current_, 1, 1, kKeyKindText, u"kept");
        before_ = DefaultConfiguration(1);
        AssignText(before_, 1, 1, kKeyKindText, u"kept");
    }

    bool Load(const Bytes& bytes) {
        WriteBytes(path_, bytes);
        return LoadProfileFile(current_, path_);
    }

    static constexpr std::size_t kPoolAt = 32832 + 2 * 16512;
    // The value field of key 2 in area 3, which holds the offset of "abc". Spelled out from the
    // layout: 64 + 1538 * 16 + 4 = 24676.
    static constexpr std::size_t kAbcValueAt = 64 + (3 * 512 + 2) * 16 + 4;
    test::TempDir dir_;
    std::filesystem::path path_ = dir_ / "hostile.tpx";
    Bytes valid_;
    Configuration current_;
    Configuration before_;
};

TEST_F(ProfileFileHostileLoad, FilesThatEndEarlyOrPointOutsideAreRefusedWithNothingChanged) {
    struct Case {
        const char* what;
        std::function<void(Bytes&)> edit;
    };
    const auto truncateTo = [](std::size_t size) { return [=](Bytes& b) { b.resize(size); }; };
    // Shortens the pool and its stated length together, so that the length agrees with the bytes
    // present and the texts inside no longer fit.
    const auto shrinkPoolTo = [](std::uint32_t textBytes) {
        return [=](Bytes& b) {
            WriteLe32(b, kTextBytesAt, textBytes);
            b.resize(kPoolAt + textBytes);
        };
    };
    // The valid pool is 16 bytes and the terminator of "abc" is at 14 and 15, so a pool of 14
    // lacks it and one of 15 has half of it. The largest macro count and pool size add up to more
    // than 5 billion bytes, beyond 32 bits, so a sum kept in 32 bits would wrap to a small size.
    const Case cases[] = {
        {"empty", truncateTo(0)},
        {"header only", truncateTo(32)},
        {"image less a byte", truncateTo(32831)},
        {"image only", truncateTo(32832)},
        {"inside the first macro", truncateTo(32832 + 100)},
        {"second macro less a byte", truncateTo(kPoolAt - 1)},
        {"no pool", truncateTo(kPoolAt)},
        {"pool less a byte", truncateTo(kPoolAt + 15)},
        {"one macro more than there is", [](Bytes& b) { WriteLe16(b, kMacroCountAt, 3); }},
        {"65535 macros", [](Bytes& b) { WriteLe16(b, kMacroCountAt, 0xFFFF); }},
        {"pool larger than there is", [](Bytes& b) { WriteLe32(b, kTextBytesAt, 17); }},
        {"pool of 4 GiB", [](Bytes& b) { WriteLe32(b, kTextBytesAt, 0xFFFFFFFF); }},
        {"both at their largest",
         [](Bytes& b) {
             WriteLe16(b, kMacroCountAt, 0xFFFF);
             WriteLe32(b, kTextBytesAt, 0xFFFFFFFF);
         }},
        {"empty pool", shrinkPoolTo(0)},
        {"offset at the pool's end", [](Bytes& b) { WriteLe32(b, kAbcValueAt, 16); }},
        {"offset far outside", [](Bytes& b) { WriteLe32(b, kAbcValueAt, 0xFFFFFFFF); }},
        {"pool ends before the terminator", shrinkPoolTo(14)},
        {"terminator overwritten", [](Bytes& b) { b[kPoolAt + 14] = 'd'; }},
        {"odd pool ends inside the terminator", shrinkPoolTo(15)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = valid_;
        c.edit(bytes);
        EXPECT_FALSE(Load(bytes));
        // current_ is reused for the next case, which works only as long as no refused load
        // changes it.
        ExpectSameConfiguration(current_, before_);
    }
}

TEST_F(ProfileFileHostileLoad, OddOffsetsAndOverlongNamesAreReadWithinTheirFields) {
    Bytes bytes = valid_;
    WriteLe32(bytes, kAbcValueAt, 9); // rounded down to "abc" at 8
    const std::size_t secondName = 32832 + 16512;
    // Fills the whole name field and leaves no terminator. Loading has to put a zero in the last
    // unit, so 249 of the letters remain and reading the name cannot run on into the fields behind
    // it.
    for (std::size_t unit = 0; unit < kMacroNameUnits; ++unit) {
        WriteLe16(bytes, secondName + 2 * unit, u'n');
    }
    ASSERT_TRUE(Load(bytes));
    EXPECT_EQ(current_.texts.At(CKeyTextTable::EntryOf(3, 2)).text, u"abc");
    EXPECT_EQ(current_.texts.At(CKeyTextTable::EntryOf(0, 30)).text, u"run");
    // Still two texts of 8 bytes: the odd offset adds nothing to the total.
    EXPECT_EQ(current_.texts.TotalBytes(), 16u);
    ASSERT_EQ(current_.macros.Count(), 2u);
    EXPECT_EQ(MacroName(current_.macros.Records()[1]), std::u16string(249, u'n'));
    EXPECT_EQ(current_.macros.Records()[1].name.back(), 0);
}

TEST(ProfileFileLoad, AMissingFileChangesNothing) {
    test::TempDir dir;
    Configuration configuration = DefaultConfiguration(1);
    EXPECT_FALSE(LoadProfileFile(configuration, dir / "missing.tpx"));
    EXPECT_EQ(configuration.macros.Count(), 1u);
}

} // namespace
} // namespace tesselix
