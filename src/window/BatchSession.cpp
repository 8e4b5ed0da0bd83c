/*
 * Runs one BatchJob at a time off the event thread. start makes a BatchRunner, shows a progress
 * dialog and calls the runner's run on a std::thread. Worker callbacks and the thread's end are
 * posted back to this object as queued calls. ended joins the thread, drops runner and dialog,
 * keeps the outcome, shows the summary modally and only then emits finished. running() is true
 * from start until ended resets the runner, so a start in between is ignored.
 */
#include "BatchSession.h"

#include <QFileInfo>
#include <QTimer>
#include <QWidget>

#include "BatchProgressDialog.h"
#include "BatchRunner.h"
#include "BatchSummaryDialog.h"
#include "DialogService.h"

BatchSession::BatchSession(QWidget* window) : QObject(window), window_(window) {
    ticker_ = new QTimer(this);
    ticker_->setInterval(1000);
    // Refreshes elapsed and remaining time every second, even while no file finishes.
    connect(ticker_, &QTimer::timeout, this, [this] {
        if (progress_) {
            progress_->setDone(done_, clock_.elapsed());
        }
    });
}

BatchSession::~BatchSession() {
    // Cancelling and joining before the members go away keeps the thread from using this object
    // after it is destroyed.
    if (runner_) {
        runner_->cancel();
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    // Deleting through the QPointer does nothing when the window has already deleted the dialog.
    delete progress_;
}

void BatchSession::start(BatchJob job) {
    if (running()) {
        return;
    }
    // The total is read before the job is moved into the runner.
    const int total = static_cast<int>(job.sources.size());
    runner_ = std::make_unique<BatchRunner>(std::move(job));
    runner_->setWorkers(workers_);
    progress_ = new BatchProgressDialog(total, window_);
    connect(progress_, &BatchProgressDialog::cancelRequested, this, &BatchSession::cancel);
    done_ = 0;
    clock_.start();
    ticker_->start();
    DialogService::current().showProgress(*progress_);

    // The callbacks come from the workers; what they show is handed to the event thread. Queued
    // calls made for this object are dropped if it goes first.
    BatchRunner::Callbacks callbacks;
    callbacks.started = [this](int, const QString& source) {
        const QString name = QFileInfo(source).fileName();
        QMetaObject::invokeMethod(
            this,
            [this, name] {
                if (progress_) {
                    progress_->setCurrentFile(name);
                }
            },
            Qt::QueuedConnection);
    };
    callbacks.finished = [this](const BatchResult&, int done, int) {
        QMetaObject::invokeMethod(
            this,
            [this, done] {
                // Keeps the shown count from going back should a smaller count arrive after a
                // larger one.
                done_ = std::max(done_, done);
                if (progress_) {
                    progress_->setDone(done_, clock_.elapsed());
                }
            },
            Qt::QueuedConnection);
    };
    BatchRunner* runner = runner_.get();
    // The thread gets the runner's raw pointer and its own copy of the callbacks, so it reads
    // neither member while running.
    thread_ = std::thread([this, runner, callbacks] {
        BatchOutcome outcome = runner->run(callbacks);
        QMetaObject::invokeMethod(
            this, [this, outcome = std::move(outcome)]() mutable { ended(std::move(outcome)); },
            Qt::QueuedConnection);
    });
}

void BatchSession::cancel() {
    if (runner_) {
        runner_->cancel();
    }
}

void BatchSession::ended(BatchOutcome outcome) {
    // Posted by the thread as its last step, so the join only waits for that lambda to return.
    if (thread_.joinable()) {
        thread_.join();
    }
    ticker_->stop();
    runner_.reset();
    delete progress_;
    outcome_ = std::move(outcome);
    // The summary runs to its end before finished is emitted, so listeners see the run as fully
    // over.
    BatchSummaryDialog summary(outcome_, window_);
    DialogService::current().runDialog(summary);
    emit finished();
}
