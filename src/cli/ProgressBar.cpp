/*
 * Draws a single-line bar on a terminal by returning to the line's start with a carriage return
 * and overwriting it. show draws the bar, the count and the current file name. finish blanks the
 * line if anything was drawn.
 */
#include "ProgressBar.h"

#include <unistd.h>

#include <QFileInfo>

namespace {
constexpr int kWidth = 30;
}

ProgressBar::ProgressBar(std::FILE* stream)
    : stream_(stream), active_(isatty(fileno(stream)) != 0) {}

void ProgressBar::show(int done, int total, const QString& name) {
    if (!active_ || total <= 0) {
        return;
    }
    // The 64-bit product keeps done times kWidth from overflowing. Example: 12 of 240 gives
    // 12*30/240 = 1 filled cell.
    const int filled = static_cast<int>(static_cast<qint64>(done) * kWidth / total);
    const QString bar =
        QString(filled, QLatin1Char('#')) + QString(kWidth - filled, QLatin1Char('.'));
    // Long names are cut so the line never wraps on an 80-column terminal.
    const QString shown = QFileInfo(name).fileName().left(30);
    std::fprintf(stream_, "\r[%s] %d/%d  %-30s", bar.toLocal8Bit().constData(), done, total,
                 shown.toLocal8Bit().constData());
    std::fflush(stream_);
    drawn_ = true;
}

void ProgressBar::finish() {
    if (active_ && drawn_) {
        // Writes kWidth + 50 = 80 spaces between two carriage returns, leaving the cursor at the
        // start of an empty line.
        std::fprintf(stream_, "\r%*s\r", kWidth + 50, "");
        std::fflush(stream_);
        drawn_ = false;
    }
}
