/*
 * Delivers events under a guard: an exception escaping a handler ends the loop with status 1. Only
 * the first is kept until rethrowPending rethrows and clears it, so a second call does nothing.
 */
#include "InkbloomApplication.h"

InkbloomApplication::InkbloomApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool InkbloomApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        if (!pending_) {
            pending_ = std::current_exception();
        }
        exit(1);
        return false;
    }
}

void InkbloomApplication::rethrowPending() {
    if (pending_) {
        std::exception_ptr e = pending_;
        pending_ = nullptr;
        std::rethrow_exception(e);
    }
}
