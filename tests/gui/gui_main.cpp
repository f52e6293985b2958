#include <gtest/gtest.h>

#include <QApplication>

// Every widget test shares one application object. Without a display (CI, test discovery) the
// widgets are drawn offscreen; the X-server tests start their own Xvfb.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
