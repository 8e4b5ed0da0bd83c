#pragma once

#include <QApplication>
#include <exception>

// The Qt application with a guard around event delivery: Qt cannot carry an exception through
// its event loop, so one escaping a handler is kept here, the loop is ended, and start-up's guard
// rethrows and reports it.
class InkbloomApplication : public QApplication {
    Q_OBJECT
  public:
    InkbloomApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
    // Rethrows an exception that ended the event loop, if any.
    void rethrowPending();

  private:
    std::exception_ptr pending_;
};
