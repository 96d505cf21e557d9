#include <QGuiApplication>
#include <gtest/gtest.h>

#include <cstdlib>

// Fonts and colours need a GUI application; no display is involved.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
