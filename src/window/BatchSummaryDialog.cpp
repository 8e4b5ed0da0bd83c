/*
 * Shows the report text for an outcome in a read-only view the user can select and copy from;
 * report builds that text alone, so it can be produced without a dialog.
 */
#include "BatchSummaryDialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QPlainTextEdit>
#include <QVBoxLayout>

BatchSummaryDialog::BatchSummaryDialog(const BatchOutcome& outcome, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(tr("Watermark All"));
    text_ = new QPlainTextEdit(report(outcome), this);
    text_->setObjectName(QStringLiteral("report"));
    text_->setReadOnly(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(buttons);
    resize(560, 320);
}

QString BatchSummaryDialog::report(const BatchOutcome& outcome) {
    // Files never started still count toward the total: 200 results and 40 not started give "… of
    // 240".
    const int total = static_cast<int>(outcome.results.size()) + outcome.notStarted;
    const int written = outcome.count(BatchResult::Status::Written);
    QStringList lines;
    // The singular sentence is used only when exactly one file was written.
    lines << (written == 1 ? tr("1 of %1 files written.").arg(total)
                           : tr("%1 of %2 files written.").arg(written).arg(total));
    if (outcome.cancelled) {
        lines << tr("Cancelled: %1 files were not started.").arg(outcome.notStarted);
    }
    // Each group that has entries gets a blank line, a heading with its count such as "Failed
    // (2):" and one "source: reason" line per file; a group with none is left out.
    const auto list = [&](BatchResult::Status status, const QString& heading) {
        QStringList entries;
        for (const BatchResult& r : outcome.results) {
            if (r.status == status) {
                entries << QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(r.source),
                                                        r.reason);
            }
        }
        if (!entries.isEmpty()) {
            lines << QString() << heading.arg(entries.size()) << entries;
        }
    };
    // Failures are listed before skipped files.
    list(BatchResult::Status::Failed, tr("Failed (%1):"));
    list(BatchResult::Status::Skipped, tr("Skipped (%1):"));
    return lines.join(QLatin1Char('\n'));
}
