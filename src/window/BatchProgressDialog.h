#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;

// How far a running batch is: "12 of 240", the file being worked on, the time taken and the time
// left, and a Cancel button. It stays up beside the window, which remains usable meanwhile.
// Labels carry objectNames ("count", "file", "elapsed", "remaining") for tests.
class BatchProgressDialog : public QDialog {
    Q_OBJECT
  public:
    explicit BatchProgressDialog(int total, QWidget* parent = nullptr);

    void setCurrentFile(const QString& name);
    // done files of the total are finished after elapsedMs milliseconds.
    void setDone(int done, qint64 elapsedMs);

    // "1:05", "12:00:07": minutes and seconds, hours only when needed.
    static QString duration(qint64 milliseconds);

  signals:
    void cancelRequested();

  private:
    void reject() override;

    int total_;
    QLabel* count_ = nullptr;
    QLabel* file_ = nullptr;
    QLabel* elapsed_ = nullptr;
    QLabel* remaining_ = nullptr;
    QProgressBar* bar_ = nullptr;
};
