#include <QApplication>
#include <cstdlib>

#include <benchmark/benchmark.h>

// Text is measured and drawn with Qt's fonts and the drag benchmark drives the real window, so
// the benchmarks need a widget application; they run headless like the tests.
int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
