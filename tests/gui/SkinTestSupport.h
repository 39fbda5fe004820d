#pragma once

#include "core/base/AppPaths.h"
#include "core/base/FatalProblem.h"
#include "tests/support/TempDir.h"

#include <QColor>
#include <QImage>
#include <string>
#include <vector>

namespace tesselix::test {

// A skin folder of its own for one test: a layout file and pictures written into it.
class TestSkin {
public:
    SkinFile File() const { return {dir_ / "Test.ini", dir_.Path()}; }
    void WriteLayout(const std::string& text) const;
    // Saves in the format of the name's extension; false when that failed.
    bool WritePicture(const std::string& name, const QImage& picture) const;
    void WriteBytes(const std::string& name, const std::string& bytes) const;
    std::filesystem::path Path(const std::string& name) const { return dir_ / name; }

private:
    TempDir dir_;
};

QImage SolidPicture(QSize size, QColor colour);

// Records the program's ends for a fatal problem instead of ending the test program, for as
// long as it lives.
class FatalProblemRecorder {
public:
    FatalProblemRecorder();
    ~FatalProblemRecorder();
    FatalProblemRecorder(const FatalProblemRecorder&) = delete;
    FatalProblemRecorder& operator=(const FatalProblemRecorder&) = delete;

    const std::vector<int>& ExitCodes() const { return exitCodes_; }
    const std::vector<std::string>& Reasons() const { return reasons_; }

private:
    std::vector<int> exitCodes_;
    std::vector<std::string> reasons_;
    FatalProblemHandler previous_;
};

} // namespace tesselix::test
