#include <QApplication>
#include <cstdlib>

#include <gtest/gtest.h>

// Every test binary runs headless. The platform is chosen here rather than by the caller because
// test discovery runs the binary too, outside ctest's environment.
int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
