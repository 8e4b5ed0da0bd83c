#pragma once

#include <QDialog>

#include "BatchResult.h"

class QPlainTextEdit;

// The end of a batch: how many files were written, and each file that failed or was skipped with
// its reason, in text the user can select and copy (objectName "report").
class BatchSummaryDialog : public QDialog {
    Q_OBJECT
  public:
    explicit BatchSummaryDialog(const BatchOutcome& outcome, QWidget* parent = nullptr);

    // The summary as the dialog shows it.
    static QString report(const BatchOutcome& outcome);

  private:
    QPlainTextEdit* text_ = nullptr;
};
