#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>

#include "CliOptions.h"
#include "CliRun.h"
#include "MagickRuntime.h"
#include "StopSignals.h"

namespace {

// Qt's own chatter (a missing runtime folder, font substitutions) is not for a script's log.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        std::fprintf(stderr, "inkbloom-cli: %s\n", message.toLocal8Bit().constData());
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread exists, so that every thread inherits the blocked signals.
    StopSignals::block();
    // Text is drawn with Qt's fonts, which need a GUI application, but never a display.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    qInstallMessageHandler(quietMessages);
    QGuiApplication app(argc, argv);
    MagickRuntime::initialize(argc > 0 ? argv[0] : nullptr);

    const CliParsed parsed = CliOptions::parse(argc, argv);
    if (!parsed.options) {
        std::fprintf(parsed.exitStatus == 0 ? stdout : stderr, "%s\n",
                     parsed.text.toLocal8Bit().constData());
        return parsed.exitStatus;
    }
    if (!parsed.warning.isEmpty()) {
        std::fprintf(stderr, "inkbloom-cli: %s\n", parsed.warning.toLocal8Bit().constData());
    }
    return CliRun::run(*parsed.options);
}
