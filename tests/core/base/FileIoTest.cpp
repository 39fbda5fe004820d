#include "core/base/FileIo.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace tesselix {
namespace {

TEST(FileIo, ReplacesWholeFilesAndKeepsBinaryBytes) {
    test::TempDir dir;
    const auto path = dir / "data.bin";
    EXPECT_EQ(ReadWholeFile(path), std::nullopt);

    const std::string bytes("\x00\x01\xFF\r\n\x00", 6);
    ASSERT_TRUE(WriteFileAtomically(path, bytes));
    EXPECT_EQ(ReadWholeFile(path), bytes);
    ASSERT_TRUE(WriteFileAtomically(path, "short"));
    EXPECT_EQ(ReadWholeFile(path), "short");
}

} // namespace
} // namespace tesselix
