#pragma once

#include "core/base/AppPaths.h"
#include "core/base/SilentExit.h"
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

// Records silent exits instead of ending the test program, for as long as it lives.
class SilentExitRecorder {
public:
    SilentExitRecorder();
    ~SilentExitRecorder();
    SilentExitRecorder(const SilentExitRecorder&) = delete;
    SilentExitRecorder& operator=(const SilentExitRecorder&) = delete;

    const std::vector<int>& ExitCodes() const { return exitCodes_; }

private:
    std::vector<int> exitCodes_;
    SilentExitHandler previous_;
};

} // namespace tesselix::test
