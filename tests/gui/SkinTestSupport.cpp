/*
 * Writes layouts, pictures and raw bytes into a test's own folder, and swaps the program's fatal
 * problem handler for one that notes code and reason.
 */
#include "tests/gui/SkinTestSupport.h"

#include "core/base/FileIo.h"
#include "gui/widgets/SkinPicture.h"

#include <gtest/gtest.h>

namespace tesselix::test {

void TestSkin::WriteLayout(const std::string& text) const {
    ASSERT_TRUE(WriteFileAtomically(File().ini, text));
}

bool TestSkin::WritePicture(const std::string& name, const QImage& picture) const {
    return picture.save(ToQString(dir_ / name));
}

void TestSkin::WriteBytes(const std::string& name, const std::string& bytes) const {
    ASSERT_TRUE(WriteFileAtomically(dir_ / name, bytes));
}

QImage SolidPicture(QSize size, QColor colour) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    return picture;
}

// The handler captures `this`, so the object must not move. `previous_` is declared last: both
// vectors exist before the handler goes in.
FatalProblemRecorder::FatalProblemRecorder()
    : previous_(SetFatalProblemHandler([this](int code, const std::string& reason) {
          exitCodes_.push_back(code);
          reasons_.push_back(reason);
      })) {}

FatalProblemRecorder::~FatalProblemRecorder() {
    SetFatalProblemHandler(std::move(previous_));
}

} // namespace tesselix::test
