/*
 * Tests how CLocalizedText picks a language, remembers it in a settings store and serves texts
 * from language files that may change while it runs. Asking for the current language takes the
 * stored id, or derives one from the system language and stores it, and the resulting index
 * selects the file. File contents are kept between lookups and reread when the file's size or time
 * changes, unless a snapshot on the same thread holds them. The fixture supplies a temporary
 * folder, an in-memory store and a fixed system language.
 */
#include "core/text/Text.h"

#include "core/base/FileIo.h"
#include "core/base/Settings.h"
#include "tests/support/TempDir.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace tesselix {
namespace {

class LocalizedTextTest : public ::testing::Test {
protected:
    void WriteLanguage(std::uint16_t id, const std::string& contents) {
        ASSERT_TRUE(WriteFileAtomically(dir_ / LanguageFileName(id), contents));
    }

    // The returned object is given the address of store_, so the store has to outlive it.
    // Assigning a new store to the member, as the first test does, keeps that address valid.
    CLocalizedText Texts(std::uint16_t systemLanguage) {
        return CLocalizedText(dir_.Path(), &store_, [systemLanguage] { return systemLanguage; });
    }

    std::optional<std::uint32_t> Stored() const { return store_.ReadDword("", "dwLanguageId"); }

    test::TempDir dir_;
    CMemorySettingsStore store_;
};

TEST_F(LocalizedTextTest, TheFirstLookupChoosesAndStoresTheLanguage) {
    struct Case {
        std::uint16_t system;
        std::uint32_t stored;
        int index;
    };
    // The low ten bits name the language and the higher ones the region, so 0x080C and 0xE40C both
    // carry 0x00C and map to 0x040C. Chinese is the exception, where the region decides between
    // indexes 1 and 2.
    const Case cases[] = {
        {0x080C, 0x040C, 3}, // French (Belgium)
        {0x0407, 0x0409, 0}, // German is not served: English
        {0x0C04, 0x0804, 1}, // Chinese (Hong Kong) reads simplified Chinese
        {0x1004, 0x0404, 2}, // Chinese (Singapore) reads traditional Chinese
        {0x0404, 0x0404, 2}, {0x0809, 0x0409, 0}, {0xE40C, 0x040C, 3},
    };
    for (const auto& c : cases) {
        // Without an empty store the language kept by the previous case would win over the system
        // language.
        store_ = CMemorySettingsStore();
        auto texts = Texts(c.system);
        EXPECT_EQ(texts.CurrentLanguageIndex(), c.index) << std::hex << c.system;
        EXPECT_EQ(Stored(), c.stored) << std::hex << c.system;
    }
}

TEST_F(LocalizedTextTest, AChosenLanguageIsStoredAndUsedAtOnce) {
    WriteLanguage(0x0409, "[TEXT]\nK=English\n");
    WriteLanguage(0x040C, "[TEXT]\nK=Français\n");
    auto texts = Texts(0x0409);
    EXPECT_EQ(texts.Text("K", texts.CurrentLanguageIndex()), "English");
    ASSERT_TRUE(texts.ChooseLanguage(3));
    EXPECT_EQ(Stored(), 0x040Cu);
    EXPECT_EQ(texts.Text("K", texts.CurrentLanguageIndex()), "Français");
    EXPECT_FALSE(texts.ChooseLanguage(4));
    EXPECT_FALSE(texts.ChooseLanguage(-1));
    EXPECT_EQ(Stored(), 0x040Cu) << "an index out of range changes nothing";
    ASSERT_TRUE(texts.ChooseLanguage(0));
    EXPECT_EQ(texts.CurrentLanguageIndex(), 0);
}

// A nonzero stored id is returned as it stands and not overwritten; only the index falls back to
// 0, English. A value of 0 or of the wrong type counts as no choice, so the system language is
// used and stored.
TEST_F(LocalizedTextTest, AStoredChoiceIsKeptEvenWhenUnsupported) {
    store_.WriteDword("", "dwLanguageId", 0x0407);
    auto texts = Texts(0x040C);
    EXPECT_EQ(texts.CurrentLanguageId(), 0x0407u);
    EXPECT_EQ(texts.CurrentLanguageIndex(), 0);
    EXPECT_EQ(Stored(), 0x0407u);

    store_.WriteDword("", "dwLanguageId", 0); // 0: not chosen yet
    EXPECT_EQ(texts.CurrentLanguageId(), 0x040Cu);
    store_.WriteString("", "dwLanguageId", "not a number");
    EXPECT_EQ(texts.CurrentLanguageId(), 0x040Cu);
    EXPECT_EQ(Stored(), 0x040Cu);
}

TEST_F(LocalizedTextTest, LookupsReadTheirSectionWithFallbacksAndCut) {
    // Only the French file exists, so a lookup that ends up in English gives #Error. The doubled
    // backslash puts a backslash and an n into the file, which Text turns into a line break.
    WriteLanguage(0x040C, "[TEXT]\nMAIN_CAPTION=Clavier\nEMPTY=\nLONG=" + std::string(300, 'z') +
                              "\nTWO_LINES=one\\ntwo\n[LIGHT]\nUsb=Taux\n[MODE]\n3=Vague\n");
    auto texts = Texts(0x040C);
    const int french = texts.CurrentLanguageIndex();
    EXPECT_EQ(texts.Text("MAIN_CAPTION", french), "Clavier");
    EXPECT_EQ(texts.Text("main_caption", french), "Clavier");
    EXPECT_EQ(texts.Text("EMPTY", french), "");
    EXPECT_EQ(texts.Text("MISSING", french), "#Error");
    EXPECT_EQ(texts.Text("LONG", french), std::string(259, 'z'));
    EXPECT_EQ(texts.Text("TWO_LINES", french), "one\ntwo");
    EXPECT_EQ(texts.LightText("Usb", french), "Taux");
    EXPECT_EQ(texts.ModeText("3", french), "Vague");
    EXPECT_EQ(texts.Text("Usb", french), "#Error");
    EXPECT_EQ(texts.Text("MAIN_CAPTION", 0), "#Error"); // no English file here
    EXPECT_EQ(texts.Text("MAIN_CAPTION", 9), "#Error"); // out of range reads English
}

TEST_F(LocalizedTextTest, AChangedFileIsReadAgain) {
    WriteLanguage(0x0409, "[TEXT]\nK=old\n");
    auto texts = Texts(0x0409);
    EXPECT_EQ(texts.Text("K", 0), "old");
    WriteLanguage(0x0409, "[TEXT]\nK=new text\n"); // a different size marks the change
    EXPECT_EQ(texts.Text("K", 0), "new text");
    std::filesystem::remove(dir_ / LanguageFileName(0x0409));
    EXPECT_EQ(texts.Text("K", 0), "#Error");
}

TEST_F(LocalizedTextTest, ASnapshotReadsEachFileOnceUntilItEnds) {
    WriteLanguage(0x0409, "[TEXT]\nK=old\n");
    auto texts = Texts(0x0409);
    const std::uint64_t old = texts.FileVersion(0);
    EXPECT_NE(old, 0u);
    EXPECT_EQ(texts.FileVersion(0), old) << "an unchanged file keeps its version";
    {
        // The snapshot names no CLocalizedText and acts on the thread that creates it, which is
        // why the other thread below sees the new file.
        const CTextSnapshot snapshot;
        EXPECT_EQ(texts.Text("K", 0), "old");
        WriteLanguage(0x0409, "[TEXT]\nK=new text\n");
        { const CTextSnapshot nested; }
        EXPECT_EQ(texts.Text("K", 0), "old") << "the outermost snapshot holds the file";
        EXPECT_EQ(texts.FileVersion(0), old);
        std::string seenElsewhere;
        std::thread([&] { seenElsewhere = texts.Text("K", 0); }).join();
        EXPECT_EQ(seenElsewhere, "new text") << "other threads read the file as it is";
    }
    EXPECT_EQ(texts.Text("K", 0), "new text");
    EXPECT_NE(texts.FileVersion(0), old);
    std::filesystem::remove(dir_ / LanguageFileName(0x0409));
    EXPECT_EQ(texts.FileVersion(0), 0u);
}

// Releasing drops the contents but not the link between a file's stamp and its version, so an
// unchanged file comes back under the same number.
TEST_F(LocalizedTextTest, ReleasedFilesAreReadAgainWithTheirVersionUnlessTheyChanged) {
    WriteLanguage(0x0409, "[TEXT]\nK=old\n");
    auto texts = Texts(0x0409);
    const std::uint64_t old = texts.FileVersion(0);
    texts.ReleaseFiles();
    EXPECT_EQ(texts.Text("K", 0), "old");
    EXPECT_EQ(texts.FileVersion(0), old) << "the same file, the same version";
    texts.ReleaseFiles();
    WriteLanguage(0x0409, "[TEXT]\nK=new text\n");
    EXPECT_EQ(texts.Text("K", 0), "new text");
    EXPECT_NE(texts.FileVersion(0), old);

    // Rewritten behind the stamp's back (same size and time): only a release reads it.
    const auto file = dir_ / LanguageFileName(0x0409);
    // Both texts are 8 characters long, and the time is saved before the write and put back after
    // it, so the stamp cannot show the change.
    const auto written = std::filesystem::last_write_time(file);
    WriteLanguage(0x0409, "[TEXT]\nK=NEW TEXT\n");
    std::filesystem::last_write_time(file, written);
    EXPECT_EQ(texts.Text("K", 0), "new text");
    texts.ReleaseFiles();
    EXPECT_EQ(texts.Text("K", 0), "NEW TEXT");
}

TEST_F(LocalizedTextTest, TheInstalledSourceServesTheFreeLookups) {
    WriteLanguage(0x0409, "[TEXT]\nK=v\n");
    EXPECT_EQ(Text("K", 0), "#Error");
    auto texts = Texts(0x0409);
    InstallLocalizedText(&texts);
    EXPECT_EQ(Text("K"), "v");
    EXPECT_EQ(CurrentLanguageId(), 0x0409u);
    // The pointer has to be withdrawn before texts is destroyed; the free lookups would otherwise
    // use a dead object.
    InstallLocalizedText(nullptr);
    EXPECT_EQ(Text("K"), "#Error");
}

// A language store that, like the platform's, must not be used by two threads at once:
// it notes any call that overlaps another.
class COneThreadStore final : public CSettingsStore {
public:
    std::optional<std::uint32_t> ReadDword(std::string_view section,
                                           std::string_view name) const override {
        const Visit visit(*this);
        return values_.ReadDword(section, name);
    }
    void WriteDword(std::string_view section, std::string_view name, std::uint32_t value) override {
        const Visit visit(*this);
        values_.WriteDword(section, name, value);
    }
    std::optional<std::string> ReadString(std::string_view section,
                                          std::string_view name) const override {
        const Visit visit(*this);
        return values_.ReadString(section, name);
    }
    void WriteString(std::string_view section, std::string_view name,
                     std::string_view value) override {
        const Visit visit(*this);
        values_.WriteString(section, name, value);
    }
    int Overlaps() const { return overlaps_.load(); }

private:
    // Counts a thread in for the duration of a call. fetch_add returns the previous number: the
    // first thread gets 0, a second one arriving during the pause gets 1 and is noted as an
    // overlap. The callers declare it before touching values_, so it leaves only after that access
    // is done.
    struct Visit {
        explicit Visit(const COneThreadStore& store) : store_(store) {
            if (store_.inside_.fetch_add(1) != 0) {
                store_.overlaps_.fetch_add(1);
            }
            // Long enough that two threads calling at once meet here.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ~Visit() { store_.inside_.fetch_sub(1); }
        const COneThreadStore& store_;
    };

    CMemorySettingsStore values_;
    // Mutable because reads are const but must be counted too.
    mutable std::atomic<int> inside_{0};
    mutable std::atomic<int> overlaps_{0};
};

// Four threads make 50 lookups each, beginning with an empty store, so they also compete to choose
// and store the language. The store has no lock of its own, so the absence of overlaps must come
// from CLocalizedText.
TEST_F(LocalizedTextTest, ThreadsLookingUpTextsUseTheLanguageStoreOneAtATime) {
    WriteLanguage(0x0409, "[TEXT]\nK=v\n");
    COneThreadStore store;
    CLocalizedText texts(dir_.Path(), &store, [] { return std::uint16_t{0x0409}; });
    std::vector<std::thread> threads;
    std::atomic<int> wrongTexts{0};
    for (int thread = 0; thread < 4; ++thread) {
        threads.emplace_back([&] {
            for (int lookup = 0; lookup < 50; ++lookup) {
                if (texts.Text("K", texts.CurrentLanguageIndex()) != "v") {
                    ++wrongTexts;
                }
            }
        });
    }
    // Joining makes both counters final before they are checked, and a thread still joinable when
    // the vector is destroyed would end the program.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(store.Overlaps(), 0);
    EXPECT_EQ(wrongTexts.load(), 0);
    EXPECT_EQ(store.ReadDword("", "dwLanguageId"), 0x0409u);
}

} // namespace
} // namespace tesselix
