#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "BatchJob.h"
#include "BatchResult.h"

// Watermarks every file of a BatchJob and writes the results: a job in, per-file results and
// progress out, no widgets. The window and the command line both drive it.
//
// Each picture is read (ImageReader::OpenAsPicture), composed (WatermarkComposer, one per worker)
// and written (ExportSettings::save) exactly as the window's preview and single Save do, so every
// written file is byte for byte what a single Save with the same settings writes.
//
// Files are taken in the job's order by a pool of worker threads, each working on one picture at a
// time, so no more pictures than workers are in memory at once. Each picture also reserves its
// share of a memory budget before it is read; a picture too large for what is left waits until
// others are done, and one larger than the whole budget fails with its reason.
//
// Nothing is ever lost: a destination that is one of the listed files is refused whatever the
// exists-choice says, two listed files never write to one name (the later one gets a number), and
// every write goes to a temporary file first, so cancelling or failing never leaves a partial file.
class BatchRunner {
  public:
    struct Callbacks {
        // A worker took up the file at `index` of the job's sources.
        std::function<void(int index, const QString& source)> started;
        // A file is finished; `done` files of `total` are finished so far.
        std::function<void(const BatchResult& result, int done, int total)> finished;
    };

    explicit BatchRunner(BatchJob job);
    BatchRunner(const BatchRunner&) = delete;
    BatchRunner& operator=(const BatchRunner&) = delete;

    // Worker threads; 0 (the default) is one per hardware thread. Never more than files.
    void setWorkers(int workers) { workers_ = workers; }
    // Bytes the pictures in flight may take together; 0 (the default) is half the physical memory.
    void setMemoryBudget(qint64 bytes) { budget_ = bytes; }

    const BatchJob& job() const { return job_; }

    // Runs the whole batch and returns once every worker has ended. The callbacks run on the
    // worker threads, one call at a time; they must not call run() again.
    BatchOutcome run(const Callbacks& callbacks = {});

    // From any thread: take no further file. Files in flight are abandoned before they are written
    // (or finish, when they are being written already); run() then returns.
    void cancel();
    bool isCancelled() const { return cancelled_.load(); }

    static int defaultWorkers();
    static qint64 defaultMemoryBudget();
    // What a picture of that many pixels is reckoned to take while it is read, composed and
    // written: the 32-bit picture, plus what the encoders may copy or buffer.
    static qint64 bytesFor(qint64 pixels);

  private:
    struct Shared;
    void work(Shared& shared, const Callbacks& callbacks);
    BatchResult process(Shared& shared, int index);

    BatchJob job_;
    int workers_ = 0;
    qint64 budget_ = 0;
    std::atomic<bool> cancelled_{false};
    std::mutex lock_;
    std::condition_variable memoryFreed_;
};
