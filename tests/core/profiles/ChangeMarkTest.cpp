// The change mark that programs leave after writing the keyboard: each write moves the
// counter on, and a file that is not a mark reads as none.

#include "core/profiles/ChangeMark.h"

#include "core/base/FileIo.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace tesselix {
namespace {

TEST(ChangeMarkTest, EachWriteMovesTheCounterOnAndNamesTheWriter) {
    test::TempDir dir;
    const auto path = ChangeMarkPath(dir.Path());
    EXPECT_FALSE(ReadChangeMark(path));
    ASSERT_TRUE(LeaveChangeMark(path, 41));
    EXPECT_EQ(ReadChangeMark(path), (KeyboardChangeMark{1, 41}));
    ASSERT_TRUE(LeaveChangeMark(path, 7));
    EXPECT_EQ(ReadChangeMark(path), (KeyboardChangeMark{2, 7}));
}

TEST(ChangeMarkTest, AFileThatIsNoMarkReadsAsNoneAndStartsAfresh) {
    test::TempDir dir;
    const auto path = ChangeMarkPath(dir.Path());
    const char* const notMarks[] = {"",
                                    "1",
                                    "1 2",
                                    "1 2\nx",
                                    "x 2\n",
                                    "1 -\n",
                                    "1  2\n",
                                    "99999999999999999999999 2\n",
                                    "1 2\n                                                      "
                                    "                    "};
    for (const char* text : notMarks) {
        ASSERT_TRUE(WriteFileAtomically(path, std::string_view(text)));
        EXPECT_FALSE(ReadChangeMark(path)) << '"' << text << '"';
    }
    ASSERT_TRUE(LeaveChangeMark(path, 3));
    EXPECT_EQ(ReadChangeMark(path), (KeyboardChangeMark{1, 3}));
}

} // namespace
} // namespace tesselix
