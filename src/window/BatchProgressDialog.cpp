/*
 * Shows a run of total files as a count, a bar, the current file and elapsed and estimated
 * remaining time. setDone refreshes count, bar and both times together, and the constructor calls
 * it with zero so every label starts filled. Cancel never closes the dialog: reject only emits
 * cancelRequested and leaves the closing to the owner.
 */
#include "BatchProgressDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

BatchProgressDialog::BatchProgressDialog(int total, QWidget* parent)
    : QDialog(parent), total_(total) {
    setWindowTitle(tr("Watermarking"));
    const auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    count_ = label("count");
    file_ = label("file");
    file_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    elapsed_ = label("elapsed");
    remaining_ = label("remaining");
    bar_ = new QProgressBar(this);
    // A total of zero still gets the range 0..1, since a 0..0 range would turn the bar into a busy
    // indicator.
    bar_->setRange(0, std::max(total, 1));

    auto* form = new QFormLayout;
    form->addRow(count_);
    form->addRow(bar_);
    form->addRow(tr("File:"), file_);
    form->addRow(tr("Elapsed:"), elapsed_);
    form->addRow(tr("Remaining:"), remaining_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &BatchProgressDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setDone(0, 0);
}

void BatchProgressDialog::setCurrentFile(const QString& name) {
    file_->setText(name);
}

// The remaining time scales elapsed by files left per file done: 60000 ms at 12 of 240 gives 60000
// * 228 / 12 = 1140000 ms, shown as "19:00".
void BatchProgressDialog::setDone(int done, qint64 elapsedMs) {
    count_->setText(tr("%1 of %2").arg(done).arg(total_));
    bar_->setValue(done);
    elapsed_->setText(duration(elapsedMs));
    // Until a file is finished there is nothing to go by.
    remaining_->setText(done > 0 ? duration(elapsedMs * (total_ - done) / done) : tr("..."));
}

QString BatchProgressDialog::duration(qint64 milliseconds) {
    // Rounds to the nearest second and treats negative times as zero: 1499 ms gives 1 s, 1500 ms
    // gives 2 s.
    const qint64 seconds = (std::max<qint64>(milliseconds, 0) + 500) / 1000;
    const qint64 h = seconds / 3600;
    const qint64 m = seconds / 60 % 60;
    const qint64 s = seconds % 60;
    const QString mmss =
        QStringLiteral("%1:%2")
            .arg(h > 0 ? QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')) : QString::number(m))
            .arg(s, 2, 10, QLatin1Char('0'));
    return h > 0 ? QStringLiteral("%1:%2").arg(h).arg(mmss) : mmss;
}

// Both Esc and the Cancel button arrive here.
void BatchProgressDialog::reject() {
    // The dialog stays until the workers have stopped; its owner closes it then.
    emit cancelRequested();
}
