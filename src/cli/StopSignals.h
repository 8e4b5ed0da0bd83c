#pragma once

#include <atomic>
#include <functional>
#include <thread>

// Ctrl+C and SIGTERM turned into an orderly stop. The signals are held back from every thread
// (block() must run before the first thread is made) and taken by one watcher thread, which runs
// the stop callback as ordinary code: a signal handler could not safely take the locks a stop
// needs.
class StopSignals {
  public:
    // Holds the signals back in the calling thread and every thread it makes from now on.
    static void block();

    // Watches for the signals until destroyed; `stop` runs on the watcher thread, once.
    explicit StopSignals(std::function<void()> stop);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    bool stopped() const { return stopped_.load(); }

  private:
    std::function<void()> stop_;
    std::atomic<bool> stopped_{false};
    std::thread watcher_;
};
