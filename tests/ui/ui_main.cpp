#include <QGuiApplication>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cstdlib>

// The controls are drawn in real windows, offscreen and in software: no display is needed.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_QUICK_BACKEND", "software", 1);
    QStandardPaths::setTestModeEnabled(true);
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
