#pragma once

#include <QString>
#include <QtGlobal>
#include <vector>

// What became of one file of a batch.
struct BatchResult {
    enum class Status { Written, Skipped, Failed };

    QString source;  // the listed file
    QString output;  // the file written, or that would have been; empty when none was chosen
    Status status = Status::Failed;
    // Why it was skipped or failed, in plain words fit to follow the file's name; empty when
    // written.
    QString reason;
    qint64 milliseconds = 0;  // time spent on this file
};

// The whole batch once it has ended.
struct BatchOutcome {
    // One result per file that was taken up, in the order of the job's sources.
    std::vector<BatchResult> results;
    // Files never taken up because the batch was cancelled.
    int notStarted = 0;
    bool cancelled = false;

    int count(BatchResult::Status status) const {
        int n = 0;
        for (const BatchResult& r : results) {
            n += r.status == status ? 1 : 0;
        }
        return n;
    }
};
