#include <QCoreApplication>
#include <gtest/gtest.h>

// The services on Qt Core (local sockets among them) need an application object and, in
// some tests, its event loop.
int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
