#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <memory>
#include <thread>

#include "BatchJob.h"
#include "BatchResult.h"

class BatchProgressDialog;
class BatchRunner;
class QTimer;
class QWidget;

// One batch run from the window: the runner works on threads of its own while the window stays
// usable; its progress is shown in a progress dialog and its outcome in a summary dialog, both
// through the dialog service. The job was captured before the run, so nothing the user changes
// meanwhile reaches it.
class BatchSession : public QObject {
    Q_OBJECT
  public:
    explicit BatchSession(QWidget* window);
    // Cancels a run still going and waits for its workers.
    ~BatchSession() override;

    bool running() const { return runner_ != nullptr; }
    // Worker threads for the next runs; 0: one per hardware thread.
    void setWorkers(int workers) { workers_ = workers; }

    void start(BatchJob job);
    void cancel();

    // The outcome of the last run that ended.
    const BatchOutcome& lastOutcome() const { return outcome_; }

  signals:
    // A run ended and its summary was shown.
    void finished();

  private:
    void ended(BatchOutcome outcome);

    QWidget* window_;
    int workers_ = 0;
    std::unique_ptr<BatchRunner> runner_;
    std::thread thread_;
    // A child of the window, which may delete it first when it closes.
    QPointer<BatchProgressDialog> progress_;
    QTimer* ticker_ = nullptr;
    QElapsedTimer clock_;
    int done_ = 0;
    BatchOutcome outcome_;
};
