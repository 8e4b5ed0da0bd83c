#include <QGuiApplication>
#include <cstdlib>

#include <benchmark/benchmark.h>

// Text is measured and drawn with Qt's fonts, which need a GUI application; the benchmarks run
// headless like the tests.
int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
