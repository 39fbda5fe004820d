# What keeps the build short: precompiled headers of what most files of a target include,
# moc only for the targets that declare Qt objects, and test programs without optimisation.

set(TESSELIX_STANDARD_HEADERS
    <algorithm> <array> <chrono> <cstdint> <cstdio> <cstdlib> <filesystem> <functional> <map>
    <memory> <mutex> <optional> <set> <span> <sstream> <string> <string_view> <thread>
    <vector>)
set(TESSELIX_QT_WIDGET_HEADERS
    <QApplication> <QCoreApplication> <QDir> <QElapsedTimer> <QImage> <QLabel> <QPainter>
    <QPixmap> <QString> <QTimer> <QWidget>)

# A test program: its own code runs at -O0 (the libraries it tests keep the build's
# optimisation, and the tests spend their time there), and compiles with a precompiled
# header of Google Test, the standard library and any further `HEADERS`.
function(tesselix_test_program target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "HEADERS")
    target_compile_options(${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-O0>)
    target_precompile_headers(${target} PRIVATE <gtest/gtest.h> ${TESSELIX_STANDARD_HEADERS}
                              ${arg_HEADERS})
endfunction()
