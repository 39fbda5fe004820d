/*
 * Checks how user lighting travels between its file, the controller's table and the keyboard. The
 * first tests take the parsing, writing, size limits and folder seeding alone, on text or in a
 * temporary folder. The fixture tests then load a profile's file through the controller, act on
 * its controls and compare the device log, the stored file, the key tints and the control view. A
 * key's place follows from its slot: three bytes a slot, 512 bytes a profile. The device log runs
 * on from the setup, so tests that compare what an action sent clear it first.
 */
#include "core/base/FileIo.h"
#include "core/lighting/KeyButtonIds.h"
#include "core/lighting/LightingControlIds.h"
#include "core/lighting/UserLightingFile.h"
#include "tests/core/lighting/LightingFixture.h"
#include "tests/support/FileReplacements.h"

#include <gtest/gtest.h>

namespace tesselix::test {
namespace {

using namespace lightingcontrol;
using Log = std::vector<std::string>;

// Several buttons may stand for one slot: Right Win shares Fn's, and the G keys share one of their
// own. A button without a light gives -1, so callers have to test the slot before using it as an
// index.
TEST(KeySlotGrid, SharedSlotsAndTheRest) {
    EXPECT_EQ(KeySlotGrid().size(), kKeySlotButtonCount);
    EXPECT_EQ(KeySlotOf(keybutton::kW), 44);
    EXPECT_EQ(KeySlotOf(keybutton::kFn), kFnSlot);
    EXPECT_EQ(KeySlotOf(keybutton::kRightWin), kFnSlot);
    EXPECT_EQ(KeySlotOf(keybutton::kG3), kGKeySlot);
    EXPECT_EQ(KeySlotOf(1016), -1) << "D1 has no key light";
    EXPECT_TRUE(IsPaintableKeyButton(keybutton::kFn));
    EXPECT_FALSE(IsPaintableKeyButton(keybutton::kG3));

    // Right Win and the G keys are left out because they share slots by design; the remaining grid
    // rows must each have a slot of their own, or painting one key would recolour another.
    std::set<int> slots;
    int paintable = 0;
    for (const auto& row : KeySlotGrid()) {
        if (row.kind == KeyButtonKind::Grid && row.controlId != keybutton::kRightWin) {
            EXPECT_TRUE(slots.insert(row.Slot()).second) << row.controlId;
        }
        paintable += IsPaintableKeyButton(row.controlId) ? 1 : 0;
    }
    EXPECT_EQ(paintable, 106);
}

// A nonzero fourth number means the key follows the base colour, so 7 reads as true and 0 as
// false. What the file lacks gets a default: slot 46 is red and follows the base, mode 4 has the
// colour pen and two black colours, and an unnamed mode is called "0".
TEST(UserLightingFile, ReadsEntriesAndDefaults) {
    const auto file = UserLightingFile::Parse("[PRESENTMODE]\nmode=3\n"
                                              "[MODENAME]\n1=Night\n"
                                              "[Mode3]\ntool=1\njcolor=1,2,3\ncolor=4,5,6\n"
                                              "44=0,255,0,7\n45=9,8,7,0\n");
    EXPECT_EQ(file.PresentMode(), 3);
    EXPECT_EQ(file.ModeName(1), "Night");
    EXPECT_EQ(file.ModeName(2), "0");
    EXPECT_EQ(file.Mode(3), (UserModeSettings{kBasePenTool, {1, 2, 3}, {4, 5, 6}}));
    EXPECT_EQ(file.Key(3, 44), (KeyColourEntry{{0, 255, 0}, true}));
    EXPECT_EQ(file.Key(3, 45), (KeyColourEntry{{9, 8, 7}, false}));
    EXPECT_EQ(file.Key(3, 46), (KeyColourEntry{{255, 0, 0}, true}));
    EXPECT_EQ(file.Mode(4), (UserModeSettings{kColourPenTool, kBlack, kBlack}));

    // Empty text is valid input and gives mode 0 with default names, so a caller needs no special
    // path for an empty file.
    const auto empty = UserLightingFile::Parse("");
    EXPECT_EQ(empty.PresentMode(), 0);
    for (int mode = 0; mode < kUserModeCount; ++mode) {
        EXPECT_EQ(empty.ModeName(mode), "0");
    }
}

// Bad values fall back one by one rather than failing the parse. A mode that is out of range, too
// long or not a number becomes 0, and an unknown tool becomes the colour pen. Colour parts are
// clamped: 300,-5 and a huge number give 255,0,255. A colour with two parts reads as black, and a
// key entry without its fourth number is dropped whole, leaving the default red.
TEST(UserLightingFile, HostileValuesReadAsSaneOnes) {
    struct Case {
        std::string text;
        int mode;
        UserModeSettings settings; // of the mode read
        KeyColourEntry key0;       // slot 0 of that mode
    };
    const KeyColourEntry red{{255, 0, 0}, true};
    // Of repeated entries the first counts, so 1,2,3,0 outlives both the second 0= line and the
    // later [MODE0] section. A byte order mark, CRLF line ends, blanks around numbers and text
    // after the flag do no harm. The garbage case passes its length of 31 because the text holds a
    // NUL, where a plain literal would end; its [Mode0 header still opens the section without a
    // closing bracket.
    const Case cases[] = {
        {"[PRESENTMODE]\nmode=57\n", 0, {}, red},
        {"[PRESENTMODE]\nmode=-3\n", 0, {}, red},
        {"[PRESENTMODE]\nmode=99999999999999999999\n", 0, {}, red},
        {"[PRESENTMODE]\nmode=two\n", 0, {}, red},
        {"[Mode0]\ntool=5\njcolor=300,-5,99999999999999999\ncolor=1,2\n0=1,2,3\n",
         0,
         {kColourPenTool, {255, 0, 255}, kBlack},
         red},
        {"[Mode0]\ntool=-1\njcolor=a,b,c\ncolor=\n0=1,2,3,99999999999999999999\n",
         0,
         {kColourPenTool, kBlack, kBlack},
         {{1, 2, 3}, true}},
        {"[Mode0]\n0= 10 , 20 ,30,-4 trailing\n", 0, {}, {{10, 20, 30}, true}},
        {"[Mode0]\n0=1,2,3,0\n0=4,5,6,1\n[MODE0]\n0=7,8,9,1\n", 0, {}, {{1, 2, 3}, false}},
        {"\xEF\xBB\xBF[PRESENTMODE]\r\nmode=2\r\n[Mode2]\r\n0=0,0,255,0\r\n",
         2,
         {},
         {{0, 0, 255}, false}},
        {std::string("garbage\0\xff[[[\n=\n[Mode0\n0=5,5,5,0", 31), 0, {}, {{5, 5, 5}, false}},
    };
    for (const auto& c : cases) {
        const auto file = UserLightingFile::Parse(c.text);
        // The settings and key are read from the mode the file itself selects, so a wrong fallback
        // of the mode would show in those checks as well.
        const int mode = file.PresentMode();
        EXPECT_EQ(mode, c.mode) << c.text;
        EXPECT_EQ(file.Mode(mode), c.settings) << c.text;
        EXPECT_EQ(file.Key(mode, 0), c.key0) << c.text;
    }
}

// A name is read, and written, as one line that every reader takes: the command-line tool
// exports names into files it must accept back.
TEST(UserLightingFile, ModeNamesReadAsOneLineOfValidText) {
    // A tab inside a name becomes a space, while control characters at its ends disappear. Quotes
    // come off before the blanks within them are trimmed, and a name with nothing left reads as
    // "0". Valid UTF-8 stays as it is; a stray byte such as FF becomes the replacement character
    // EF BF BD.
    const std::pair<std::string, std::string> read[] = {
        {"Night", "Night"},
        {"Game\tnight", "Game night"},
        {"\x01Red\x1F\x7F", "Red"},
        {"\"  quoted  \"", "quoted"},
        {"\"\"", "0"},
        {"", "0"},
        {"caf\xC3\xA9 \xFF", "caf\xC3\xA9 \xEF\xBF\xBD"},
    };
    for (const auto& [stored, name] : read) {
        SCOPED_TRACE(testing::PrintToString(stored));
        EXPECT_EQ(UserLightingFile::Parse("[MODENAME]\n3=" + stored + "\n").ModeName(3), name);
    }
    TempDir dir;
    const auto path = dir / "UserDengColor_0.userd";
    const std::pair<std::string, std::string> written[] = {{"Game\tnight", "Game night"},
                                                           {"\x01Red\x7F", "Red"},
                                                           {" \t ", "0"},
                                                           {"\xFF", "\xEF\xBF\xBD"}};
    for (const auto& [typed, stored] : written) {
        SCOPED_TRACE(testing::PrintToString(typed));
        ASSERT_TRUE(UserLightingFile::WriteModeName(path, 3, typed));
        // The entry is looked up through the plain INI reader, not ModeName, which cleans names as
        // it reads and would hide a raw name left in the file.
        EXPECT_EQ(CIniFile::Load(path, kMaxUserLightingFileBytes).Find("MODENAME", "3"), stored);
    }
}

TEST(UserLightingFile, WritesEntriesItReadsBack) {
    TempDir dir;
    const auto path = dir / "UserDengColor_0.userd";
    ASSERT_TRUE(UserLightingFile::WritePresentMode(path, 4));
    // The line break has to become a space before the name is stored; written raw, it would end
    // the entry and leave "night" as a line of its own.
    ASSERT_TRUE(UserLightingFile::WriteModeName(path, 4, "Game\nnight"));
    ASSERT_TRUE(UserLightingFile::WriteMode(path, 4, {kBasePenTool, {1, 2, 3}, {250, 0, 9}}));
    ASSERT_TRUE(UserLightingFile::WriteKey(path, 4, 116, {{0, 128, 255}, false}));

    // The raw text is checked besides the round trip, since a writer and reader that agreed on a
    // wrong key name or order of numbers would still pass the checks below.
    const auto text = ReadWholeFile(path).value();
    EXPECT_NE(text.find("jcolor=1,2,3"), std::string::npos);
    EXPECT_NE(text.find("116=0,128,255,0"), std::string::npos);
    const auto file = UserLightingFile::Load(path);
    EXPECT_EQ(file.PresentMode(), 4);
    EXPECT_EQ(file.ModeName(4), "Game night");
    EXPECT_EQ(file.Mode(4), (UserModeSettings{kBasePenTool, {1, 2, 3}, {250, 0, 9}}));
    EXPECT_EQ(file.Key(4, 116), (KeyColourEntry{{0, 128, 255}, false}));
}

// A missing file reads as off, and setting one profile's flag creates the file without turning on
// another's. The flag is on for the exact value 1: the values 2, yes, 1x and an empty one read as
// off.
TEST(LightingViewFlag, OnlyOneIsOn) {
    TempDir dir;
    const auto path = dir / "wskb.ini";
    EXPECT_FALSE(ReadLightingViewFlag(path, 0));
    ASSERT_TRUE(WriteLightingViewFlag(path, 2, true));
    EXPECT_TRUE(ReadLightingViewFlag(path, 2));
    EXPECT_FALSE(ReadLightingViewFlag(path, 1));
    EXPECT_EQ(ReadWholeFile(path), "[KEYCOLOR]\nProfile2=1\n");
    for (const char* value : {"2", "yes", "1x", ""}) {
        ASSERT_TRUE(CIniFile::WriteString(path, "keycolor", "profile0", value));
        EXPECT_FALSE(ReadLightingViewFlag(path, 0)) << value;
    }
}

// Each kind of file is read only up to its limit: one beyond it reads as defaults, whatever
// it holds, and a template beyond it seeds nothing.
TEST(UserLightingFile, FilesBeyondTheirLimitReadAsDefaults) {
    TempDir dir;
    const UserLightingPaths paths{dir / "QD-731", dir.Path() / "Skins" / "UserDengColor_"};
    std::filesystem::create_directories(dir / "Skins");
    const auto padded = [](const std::string& text, std::uintmax_t size) {
        // The text ends with a line break, so the semicolons form one INI comment line and change
        // the size without touching the entries. The size must be at least that of the text, or
        // the unsigned subtraction would wrap.
        return text + std::string(static_cast<std::size_t>(size) - text.size(), ';');
    };
    const std::string lighting = "[MODENAME]\n0=Blue\n";
    const std::string view = "[KEYCOLOR]\nProfile0=1\n";
    ASSERT_TRUE(EnsureUserLightingFolder(paths));
    // With 0 extra bytes the file is exactly at its limit and must still be read; one byte more
    // must turn it into defaults. This pins the comparison to the byte.
    for (const std::uintmax_t extra : {0, 1}) {
        SCOPED_TRACE(extra);
        const bool read = extra == 0;
        const auto lightingFile = dir / "UserDengColor_0.userd";
        ASSERT_TRUE(
            WriteFileAtomically(lightingFile, padded(lighting, kMaxUserLightingFileBytes + extra)));
        EXPECT_EQ(UserLightingFile::Load(lightingFile).ModeName(0), read ? "Blue" : "0");

        const auto viewFile = dir / "wskb.ini";
        ASSERT_TRUE(WriteFileAtomically(viewFile, padded(view, kMaxSettingsIniBytes + extra)));
        EXPECT_EQ(ReadLightingViewFlag(viewFile, 0), read);

        ASSERT_TRUE(WriteFileAtomically(paths.TemplateFile(),
                                        padded(lighting, kMaxUserLightingFileBytes + extra)));
        // Profile 2 still holds "Blue" from the first round when the second begins, so reading "0"
        // then also shows that a reset with an oversized template does not leave the old lighting
        // in place.
        ASSERT_TRUE(ResetUserLightingFile(paths, 2));
        EXPECT_EQ(UserLightingFile::Load(paths.ProfileFile(2)).ModeName(0), read ? "Blue" : "0");
    }
}

TEST(UserLightingFolder, IsSeededFromTheTemplateOnlyWhenCreated) {
    TempDir dir;
    const UserLightingPaths paths{dir / "QD-731", dir.Path() / "Skins" / "UserDengColor_"};
    std::filesystem::create_directories(dir / "Skins");
    const std::string templateBytes = "[MODENAME]\r\n0=Blue\r\n\xff\x00tail";
    ASSERT_TRUE(WriteFileAtomically(paths.TemplateFile(), templateBytes));
    // The template shares the profiles' naming scheme: profiles 0 to 2 have their own files, and
    // number 3 in the skins folder is the template.
    EXPECT_EQ(paths.TemplateFile().filename(), "UserDengColor_3.userd");

    // The return value tells whether the folder was created by this call. The three profile files
    // are then byte copies of the template, CRLF line ends included, not a parsed and rewritten
    // version.
    EXPECT_TRUE(EnsureUserLightingFolder(paths));
    for (int profile = 0; profile < 3; ++profile) {
        EXPECT_EQ(ReadWholeFile(paths.ProfileFile(profile)), templateBytes);
    }
    ASSERT_TRUE(UserLightingFile::WriteModeName(paths.ProfileFile(1), 0, "Mine"));
    // The folder exists now, so the call returns false and must leave the files alone; seeding
    // again would wipe out the name "Mine".
    EXPECT_FALSE(EnsureUserLightingFolder(paths));
    EXPECT_EQ(UserLightingFile::Load(paths.ProfileFile(1)).ModeName(0), "Mine");

    // A reset, unlike the folder check, is meant to discard the edits, and puts the template's
    // bytes back over them.
    ASSERT_TRUE(ResetUserLightingFile(paths, 1));
    EXPECT_EQ(ReadWholeFile(paths.ProfileFile(1)), templateBytes);
}

TEST(UserLightingFolder, MissingTemplateGivesEmptyFilesThatReadAsDefaults) {
    TempDir dir;
    const UserLightingPaths paths{dir / "QD-731", dir.Path() / "Skins" / "UserDengColor_"};
    EXPECT_TRUE(EnsureUserLightingFolder(paths));
    // An empty string here means that the file exists with no content; a file that could not be
    // read would give no value and fail the comparison.
    EXPECT_EQ(ReadWholeFile(paths.ProfileFile(2)), "");
    const auto file = UserLightingFile::Load(paths.ProfileFile(2));
    EXPECT_EQ(file.ModeName(9), "0");
    EXPECT_EQ(file.Key(0, 60), (KeyColourEntry{{255, 0, 0}, true}));
    EXPECT_EQ(file.Mode(0).baseColour, kBlack);
}

// The keyboard runs effect 20 in `profile` with the lighting view on.
class UserLighting : public LightingFixture {
protected:
    // Brings a profile to the point where its user lighting is loaded, sent and shown. The file,
    // the effect byte and the view flag have to be in place before ReadLighting, which picks them
    // up, and the log is cleared last so that tests see their own traffic. An empty fileText
    // writes nothing, leaving whatever file is there. It returns void because the ASSERT macros
    // require that.
    void ShowUserLighting(int profile, const std::string& fileText = "") {
        if (!fileText.empty()) {
            ASSERT_TRUE(WriteFileAtomically(paths.ProfileFile(profile), fileText));
        }
        device.Block(profile)[0] = kEffectUserLighting;
        TurnViewOnInFile(profile);
        lighting->SetCurrentProfile(profile);
        device.OfferEffects({1, 4, kEffectUserLighting});
        ASSERT_EQ(lighting->ReadLighting(CLightingController::UserLightingOnRead::FillAndSend), 0);
        lighting->ApplyLightingView();
        device.log.clear();
    }

    // A missing file gives the same empty text as an empty one, so a before and after comparison
    // works even when the test wrote no file.
    std::string FileText(int profile) const {
        return ReadWholeFile(paths.ProfileFile(profile)).value_or("");
    }
};

TEST_F(UserLighting, AttachSendsTheUserLightingInsideTheRead) {
    ASSERT_TRUE(WriteFileAtomically(paths.ProfileFile(1), "[MODENAME]\n3=Night\n"));
    lighting->SetCurrentProfile(1);
    device.OfferEffects({kEffectUserLighting});
    ASSERT_EQ(lighting->ReadLighting(CLightingController::UserLightingOnRead::FillAndSend), 0);

    // The second Begin is the send's own, nested in the read's transaction. The eight key colour
    // chunks go out and that inner pair closes before the parameters are read; the final End
    // closes the read.
    Log expected{"ReadSettings", "Begin", "Begin"};
    // The chunks are copied from the log itself, so this comparison fixes their place in the
    // sequence and not their bytes, which have their own checks.
    for (int chunk = 0; chunk < 8; ++chunk) {
        expected.push_back(device.Entries("WriteKeyColours")[static_cast<std::size_t>(chunk)]);
    }
    expected.insert(expected.end(),
                    {"End", "ReadParams 56@0", "ReadParams 56@42", "ReadParams 56@84", "End"});
    EXPECT_EQ(device.log, expected);
    EXPECT_EQ(device.Entries("WriteKeyColours").front().substr(0, 24), "WriteKeyColours @512: ff");
    EXPECT_EQ(lighting->Controls().userModeNames,
              (std::vector<std::string>{"0", "0", "0", "Night", "0", "0", "0", "0", "0", "0"}));
}

// What counts is whether the keyboard offers the effect. Without it the same FillAndSend read
// sends no key colours and leaves the list of mode names empty.
TEST_F(UserLighting, WithoutEffect20NoUserLightingIsRead) {
    device.OfferEffects({1, 4});
    ASSERT_EQ(lighting->ReadLighting(CLightingController::UserLightingOnRead::FillAndSend), 0);
    EXPECT_TRUE(device.Entries("WriteKeyColours").empty());
    EXPECT_TRUE(lighting->Controls().userModeNames.empty());
}

TEST_F(UserLighting, PaintingWWithTheColourPenSendsAndStoresIt) {
    ShowUserLighting(0);
    lighting->OnColourChosen(kPaintColourButton, {1, 2, 3});
    device.log.clear();

    // True means that the click was used for painting. W has slot 44, so its three bytes go to 44
    // * 3 = 132 in profile 0. The same stroke has to reach the keyboard, the file, the table and
    // the button's tint, and the colour pen clears the flag that ties the key to the base colour.
    EXPECT_TRUE(lighting->OnKeyButtonClicked(keybutton::kW));
    EXPECT_EQ(device.log, (Log{"Begin", "WriteKeyColours @132: 01 02 03", "End"}));
    EXPECT_EQ(device.KeyColourBytes(132, 3), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(UserLightingFile::Load(paths.ProfileFile(0)).Key(0, 44),
              (KeyColourEntry{{1, 2, 3}, false}));
    EXPECT_EQ(lighting->Tints().Get(keybutton::kW), (Colour{1, 2, 3}));
    EXPECT_EQ(lighting->UserLighting().Table().Get(0, 44), (Colour{1, 2, 3}));
    EXPECT_FALSE(lighting->UserLighting().FollowsBase(0, keybutton::kW));
}

TEST_F(UserLighting, TheBasePenPaintsTheBaseColourAndFollowsIt) {
    ShowUserLighting(1, "[Mode0]\njcolor=0,0,9\n");
    lighting->OnButtonClicked(kBasePen);
    device.log.clear();

    // Fn has slot 116 and profile 1 starts at 512, so the write lands at 512 + 116 * 3 = 860. The
    // base pen stores the flag as set, which lets a later change of the base colour reach this
    // key.
    lighting->OnKeyButtonClicked(keybutton::kFn);
    EXPECT_EQ(device.log, (Log{"Begin", "WriteKeyColours @860: 00 00 09", "End"}));
    EXPECT_EQ(UserLightingFile::Load(paths.ProfileFile(1)).Key(0, kFnSlot),
              (KeyColourEntry{{0, 0, 9}, true}));
    // Painting tints the clicked button alone. Right Win shares the slot but keeps the red it got
    // at loading until the colours are shown again.
    EXPECT_EQ(lighting->Tints().Get(keybutton::kRightWin), (Colour{255, 0, 0}));

    // Right Win shows slot 116 again once the key colours are shown.
    lighting->OnEffectSelected(lighting->Effects().PositionOf(kEffectUserLighting));
    EXPECT_EQ(lighting->Tints().Get(keybutton::kRightWin), (Colour{0, 0, 9}));
    const auto view = lighting->Controls();
    EXPECT_EQ(view.images.at(kColourPen), "user1up.bmp");
    EXPECT_EQ(view.images.at(kBasePen), "user2down.bmp");
}

TEST_F(UserLighting, ClicksThatDoNotPaint) {
    ShowUserLighting(0);
    const std::string fileBefore = FileText(0);

    // False hands the click on to the key assignment. A true here would swallow the click on a key
    // that cannot be painted.
    EXPECT_FALSE(lighting->OnKeyButtonClicked(keybutton::kG3)) << "G keys go to the assignment";
    EXPECT_FALSE(lighting->OnKeyButtonClicked(1016)) << "D1 has no key light";

    // Under another effect the tints are gone and a click must leave both the keyboard and the
    // file untouched, although the lighting view is still on.
    lighting->OnEffectSelected(lighting->Effects().PositionOf(4));
    device.log.clear();
    EXPECT_FALSE(lighting->OnKeyButtonClicked(keybutton::kA))
        << "another effect paints nothing, so the click goes to the assignment";
    EXPECT_TRUE(device.log.empty());
    EXPECT_EQ(FileText(0), fileBefore);
    EXPECT_FALSE(lighting->Tints().Get(keybutton::kA).has_value());

    lighting->OnButtonClicked(kLamp); // lighting view off
    device.log.clear();
    EXPECT_FALSE(lighting->OnKeyButtonClicked(keybutton::kA));
    EXPECT_TRUE(device.log.empty());
}

TEST_F(UserLighting, KeyEntriesLoadIntoTheTableAndTheBaseFlags) {
    ShowUserLighting(0, "[Mode0]\n44=0,255,0,7\n45=1,1,1,0\n125=9,9,9,0\n");
    const auto& user = lighting->UserLighting();
    EXPECT_EQ(user.Table().Get(0, 44), (Colour{0, 255, 0}));
    // The flag comes from the file and not from comparing colours: W follows the base through its
    // 7 although its green is not the base colour.
    EXPECT_TRUE(user.FollowsBase(0, keybutton::kW));
    EXPECT_FALSE(user.FollowsBase(0, keybutton::kE));
    EXPECT_EQ(user.Table().Get(0, kGKeySlot), (Colour{9, 9, 9})) << "the G keys' shared slot";
    EXPECT_EQ(lighting->Tints().Get(keybutton::kW), (Colour{0, 255, 0}));
    // A G key cannot be painted by a click, but it still shows the colour of the slot it shares.
    EXPECT_EQ(lighting->Tints().Get(keybutton::kG3), (Colour{9, 9, 9}));
}

// Choosing the colour already held stops before the file and the keyboard; without that check it
// would cost a full rewrite and a full send.
TEST_F(UserLighting, AnUnchangedBaseColourWritesAndSendsNothing) {
    ShowUserLighting(0, "[Mode0]\njcolor=5,5,5\n");
    const std::string before = FileText(0);
    lighting->OnColourChosen(kBaseColourButton, {5, 5, 5});
    EXPECT_TRUE(device.log.empty());
    EXPECT_EQ(FileText(0), before);
}

TEST_F(UserLighting, ANewBaseColourReachesEveryKeyThatFollowsIt) {
    ShowUserLighting(0, "[Mode0]\njcolor=5,5,5\n44=7,7,7,0\n");
    lighting->OnEffectSelected(lighting->Effects().PositionOf(kEffectUserLighting));
    device.log.clear();

    // The watcher is set up after the file was prepared, so the setup's own write is not counted.
    // Unless it is really watching, the count below would mean nothing.
    CFileReplacements replacements(paths.ProfileFile(0));
    ASSERT_TRUE(replacements.Watching());
    lighting->OnColourChosen(kBaseColourButton, {0, 0, 200});
    EXPECT_EQ(replacements.Take(), 1) << "one write for the base colour and all its keys";
    const auto file = UserLightingFile::Load(paths.ProfileFile(0));
    EXPECT_EQ(file.Mode(0).baseColour, (Colour{0, 0, 200}));
    // Slot 45 has no entry in the file, so it loads as red with the flag set and therefore takes
    // the new base colour. W's entry ends in 0, so it keeps 7,7,7.
    EXPECT_EQ(file.Key(0, 45), (KeyColourEntry{{0, 0, 200}, true}));
    EXPECT_EQ(file.Key(0, 44), (KeyColourEntry{{7, 7, 7}, false}));
    EXPECT_EQ(lighting->Tints().Get(keybutton::kE), (Colour{0, 0, 200}));
    EXPECT_EQ(lighting->Tints().Get(keybutton::kW), (Colour{7, 7, 7}));
    // Ten entries match one full send: Begin, eight chunks and End.
    EXPECT_EQ(device.log.size(), 10u);
    EXPECT_EQ(device.KeyColourBytes(45 * 3, 3), (std::vector<std::uint8_t>{0, 0, 200}));
    EXPECT_EQ(lighting->Controls().colours.at(kBaseColourButton), (Colour{0, 0, 200}));
}

// Profile 2 starts at 2 * 512 = 1024. A chunk holds 18 slots of 3 bytes, so chunks lie 54 bytes
// apart and the last starts at 1024 + 7 * 54 = 1402. The log spends three characters on a byte, a
// blank and two digits, hence 54 * 3.
TEST_F(UserLighting, SendAllKeysWritesEightChunksOfEighteenSlots) {
    ShowUserLighting(2);
    lighting->LoadUserLighting();
    const Log writes = device.Entries("WriteKeyColours");
    ASSERT_EQ(writes.size(), 8u);
    for (std::size_t chunk = 0; chunk < 8; ++chunk) {
        EXPECT_TRUE(writes[chunk].starts_with("WriteKeyColours @" +
                                              std::to_string(1024 + 54 * chunk) + ":"))
            << writes[chunk];
        EXPECT_EQ(writes[chunk].size(), std::string("WriteKeyColours @1024:").size() + 54 * 3);
    }
    // Byte 1402 belongs to slot 126, just past the G keys' slot 125. Slots up to there get the
    // default red when the file has no entry; those checked beyond it are sent as black.
    EXPECT_EQ(writes[7].substr(0, 25), "WriteKeyColours @1402: 00");
    EXPECT_EQ(device.KeyColourBytes(1024 + 125 * 3, 3), (std::vector<std::uint8_t>{255, 0, 0}))
        << "the G keys' slot as the file has it";
    EXPECT_EQ(device.KeyColourBytes(1024 + 124 * 3, 3), (std::vector<std::uint8_t>{255, 0, 0}));
    EXPECT_EQ(device.KeyColourBytes(1024 + 130 * 3, 3), (std::vector<std::uint8_t>{0, 0, 0}));
}

TEST_F(UserLighting, SelectingAModeStoresLoadsAndShowsIt) {
    ShowUserLighting(0, "[MODENAME]\n0=Day\n2=Night\n[Mode2]\njcolor=1,1,1\n44=0,9,0,0\n");
    // Selecting a mode stores the choice, loads that mode's keys and base colour and sends the
    // full set of chunks, so file, table and keyboard change together.
    lighting->OnUserModeSelected(2);
    EXPECT_EQ(UserLightingFile::Load(paths.ProfileFile(0)).PresentMode(), 2);
    EXPECT_EQ(lighting->Tints().Get(keybutton::kW), (Colour{0, 9, 0}));
    EXPECT_EQ(device.Entries("WriteKeyColours").size(), 8u);
    auto view = lighting->Controls();
    EXPECT_EQ(view.userModeSelection, 2);
    EXPECT_EQ(view.colours.at(kBaseColourButton), (Colour{1, 1, 1}));

    // Editing renames the mode that is selected, in the list and in the file, and leaves the other
    // names as they were.
    lighting->OnUserModeEdited("Late");
    view = lighting->Controls();
    EXPECT_EQ(view.userModeNames[2], "Late");
    EXPECT_EQ(view.userModeNames[0], "Day");
    EXPECT_EQ(UserLightingFile::Load(paths.ProfileFile(0)).ModeName(2), "Late");

    // Modes run from 0 to 9, so 10 is refused and the selection stays at 2.
    lighting->OnUserModeSelected(10);
    EXPECT_EQ(lighting->Controls().userModeSelection, 2);
}

TEST_F(UserLighting, BaseFlagsFollowTheBaseColourTheKeyboardHolds) {
    ShowUserLighting(0, "[Mode0]\n44=0,0,50,0\n45=0,0,50,0\n");
    // Bytes 9 to 11 of a profile's block hold its base colour, here 0,0,50. The read must come
    // before the recomputation, which works from the state the controller holds.
    device.Block(0)[9] = 0;
    device.Block(0)[10] = 0;
    device.Block(0)[11] = 50;
    ASSERT_EQ(lighting->ReadLighting(), 0);
    lighting->RecomputeBaseFlags();
    const auto& user = lighting->UserLighting();
    // Both keys were stored with flag 0, but their colour equals the base colour, so the
    // recomputation sets their flags. It compares colours and overrides what the file said.
    EXPECT_TRUE(user.FollowsBase(0, keybutton::kW));
    EXPECT_TRUE(user.FollowsBase(0, keybutton::kE));
    EXPECT_FALSE(user.FollowsBase(0, keybutton::kR)) << "red, not the base colour";
    // Profile 1 was never loaded here, so its table is still black and matches its black base
    // colour.
    EXPECT_TRUE(user.FollowsBase(1, keybutton::kR)) << "black table, black base colour";
}

TEST_F(UserLighting, LampTogglesTheLightingViewAndItsFlag) {
    ShowUserLighting(1);
    device.settings[10] = 2;
    lighting->OnButtonClicked(kLamp);
    // The lamp changes the state and the stored flag of the current profile together; if they
    // parted, the next start would show the other view. With the view off, the hint is the one
    // visible control and the keys lose their tints.
    EXPECT_FALSE(lighting->State().lightingView);
    EXPECT_FALSE(ReadLightingViewFlag(paths.SettingsFile(), 1));
    EXPECT_EQ(host.refreshCount, 1);
    EXPECT_EQ(lighting->Controls().visible, std::set<int>{kLightingOffHint});
    EXPECT_EQ(lighting->Controls().images.at(kLamp), "dengup.bmp");
    EXPECT_FALSE(lighting->Tints().Get(keybutton::kA).has_value());

    lighting->OnButtonClicked(kLamp);
    EXPECT_TRUE(lighting->State().lightingView);
    EXPECT_TRUE(ReadLightingViewFlag(paths.SettingsFile(), 1));
    // The tints come back from the table, so turning the view off does not lose the key colours.
    EXPECT_EQ(lighting->Tints().Get(keybutton::kA), (Colour{255, 0, 0}));
    const auto view = lighting->Controls();
    EXPECT_TRUE(view.visible.contains(kUserModeList));
    EXPECT_EQ(view.images.at(kLamp), "dengdown.bmp");
}

TEST_F(UserLighting, DefaultsResetTheStateTheUserLightingAndTheBlock) {
    std::filesystem::create_directories(dir / "Skins");
    // The template has to exist before the reset, which replaces the profile's file with it.
    ASSERT_TRUE(WriteFileAtomically(paths.TemplateFile(), "[Mode0]\n44=1,2,3,0\n"));
    device.Block(1)[15] = 3;
    device.Block(1)[40] = 77;
    ShowUserLighting(1, "[Mode0]\n44=9,9,9,0\n");

    lighting->ResetToDefaults();
    // The last write covers 35 bytes from the start of profile 1's block at 42, so it overwrites
    // byte 15, set to 3 above, and stops before byte 40, whose 77 must survive.
    EXPECT_EQ(device.Entries("WriteParams"),
              (Log{"WriteParams @42: 01", "WriteParams @46: 00",
                   "WriteParams @42: 01 04 02 00 ff ff ff ff 00 00 00 00 00 00 00 00 00 00 00 00 "
                   "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"}));
    EXPECT_EQ(device.Block(1)[40], 77);
    const LightingState& state = lighting->State();
    EXPECT_EQ(state.effect, 1);
    EXPECT_EQ(state.brightness, 4);
    EXPECT_EQ(state.speed, 2);
    EXPECT_EQ(state.direction, 0);
    EXPECT_TRUE(state.multiColour);
    EXPECT_EQ(state.singleColour, kWhite);
    EXPECT_EQ(state.reportRate, 0);
    // The file is the template again and not a merge with it: the old 9,9,9 is gone, and the table
    // has been reloaded to match.
    EXPECT_EQ(FileText(1), "[Mode0]\n44=1,2,3,0\n");
    EXPECT_EQ(lighting->UserLighting().Table().Get(1, 44), (Colour{1, 2, 3}));

    device.log.clear();
    // The reset left brightness at 4, so moving to 3 is a real change and costs a single byte at
    // 42 + 1 = 43. The controller carries on from the reset state without another read.
    lighting->OnSliderMoved(kBrightnessSlider, 3);
    EXPECT_EQ(device.Entries("WriteParams"), (Log{"WriteParams @43: 03"}));
}

} // namespace
} // namespace tesselix::test
