// GoogleTest entry point for widget tests. The listing run of gtest_discover_tests gets no test
// environment, so the offscreen platform is chosen here when nothing else was asked for.
#include "support/PrivateUserFolders.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    PrivateUserFolders folders;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
