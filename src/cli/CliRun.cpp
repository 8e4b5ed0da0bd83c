/*
 * Runs one batch for the command line. The inputs are expanded and cut down to this run's share,
 * and the output folder is refused if it holds another share's input. The files are then handed to
 * a BatchRunner built from the design. A progress bar follows each finished file, and StopSignals
 * turns Ctrl+C or SIGTERM into a cancel. Afterwards each failure is printed, the optional
 * JSON-lines report is saved, and the exit status is chosen, with a stop taking precedence over
 * failures.
 */
#include "CliRun.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "BatchRunner.h"
#include "InputList.h"
#include "ProgressBar.h"
#include "SafeFile.h"
#include "StopSignals.h"

namespace {

// Every message goes to standard error with the program prefix, leaving standard output untouched.
void say(const QString& line) {
    std::fprintf(stderr, "inkbloom-cli: %s\n", line.toLocal8Bit().constData());
}

const char* statusName(BatchResult::Status status) {
    switch (status) {
        case BatchResult::Status::Written:
            return "written";
        case BatchResult::Status::Skipped:
            return "skipped";
        case BatchResult::Status::Failed:
            break;
    }
    // Failed ends here, as does any value outside the three named cases.
    return "failed";
}

// One JSON line per input, in the order of the inputs; inputs a stop left untouched say so.
QByteArray reportLines(const std::vector<BatchSource>& sources, const BatchOutcome& outcome) {
    QByteArray lines;
    size_t next = 0;
    for (const BatchSource& source : sources) {
        nlohmann::ordered_json line;
        line["source"] = source.path.toStdString();
        // One cursor walks the results in step with the sources, and a source takes the next
        // result only when that result names it. Example: sources a, b, c with results for a and b
        // give two result lines and c as not started.
        if (next < outcome.results.size() && outcome.results[next].source == source.path) {
            const BatchResult& r = outcome.results[next++];
            line["output"] = r.output.toStdString();
            line["status"] = statusName(r.status);
            line["reason"] = r.reason.toStdString();
            line["milliseconds"] = r.milliseconds;
        } else {
            line["output"] = "";
            line["status"] = "not started";
            line["reason"] = "The run was stopped before this file was taken up.";
            line["milliseconds"] = 0;
        }
        lines += QByteArray::fromStdString(
            line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        lines += '\n';
    }
    return lines;
}

// With shares, a file of another share could be a name this share writes; the batch guards only
// the files it is given, so such a folder is refused before anything is written.
QString outputHoldsOtherShares(const QStringList& all, const QStringList& mine,
                               const QString& folder) {
    const QString target = QFileInfo(folder).absoluteFilePath();
    for (const QString& file : all) {
        // Example: with output "out", a file "out/x.jpg" that belongs to another share is returned
        // and the run is refused.
        if (!mine.contains(file) && QFileInfo(file).absolutePath() == target) {
            return file;
        }
    }
    return {};
}

}  // namespace

int CliRun::run(const CliOptions& o) {
    const InputList::Expanded expanded = InputList::expand(o.inputs);
    // A non-empty reason means some argument named nothing, and nothing has been written yet.
    if (!expanded.reason.isEmpty()) {
        say(expanded.reason + QStringLiteral(" (see --help)"));
        return 2;
    }
    const QStringList mine = InputList::share(expanded.files, o.shardIndex, o.shardCount);
    if (o.shardCount > 1) {
        const QString clash = outputHoldsOtherShares(expanded.files, mine, o.outputFolder);
        if (!clash.isEmpty()) {
            say(QStringLiteral("the output folder holds \"%1\", an input of another share; with "
                               "--shard the output must be a folder of its own (see --help)")
                    .arg(clash));
            return 2;
        }
    }

    // The job starts from the design and then gets this share's files. Its source list is copied
    // before the job moves into the runner, so the report can still walk it.
    BatchJob job = o.design.batchJob(o.watermark);
    for (const QString& file : mine) {
        job.sources.push_back({file, std::nullopt});
    }
    job.outputFolder = o.outputFolder;
    job.suffix = o.suffix;
    job.existsChoice = o.existsChoice;
    const std::vector<BatchSource> sources = job.sources;

    BatchRunner runner(std::move(job));
    runner.setWorkers(o.jobs);
    ProgressBar bar(stderr);
    BatchOutcome outcome;
    bool stopped = false;
    {
        // Runs on the watcher thread, so the runner is cancelled from outside the thread that is
        // running the batch.
        StopSignals watch([&runner] { runner.cancel(); });
        BatchRunner::Callbacks callbacks;
        callbacks.finished = [&bar](const BatchResult& r, int done, int total) {
            bar.show(done, total, r.source);
        };
        outcome = runner.run(callbacks);
        stopped = watch.stopped();
    }
    // Clears the bar's line before the failure messages are printed.
    bar.finish();

    bool failed = false;
    for (const BatchResult& r : outcome.results) {
        if (r.status == BatchResult::Status::Failed) {
            failed = true;
            say(QStringLiteral("%1: %2").arg(r.source, r.reason));
        }
    }
    // The report is written even after a stop; inputs that were never taken up are marked "not
    // started".
    if (!o.reportPath.isEmpty()) {
        const WriteResult written =
            SafeFile::saveBytes(o.reportPath, reportLines(sources, outcome));
        if (!written.ok) {
            say(QStringLiteral("the report \"%1\" could not be written: %2")
                    .arg(o.reportPath, written.reason));
            // A report that cannot be saved makes the exit status 1, even when every picture was
            // written.
            failed = true;
        }
    }
    // A stop wins over failures: the status is 130 even when files or the report failed.
    if (stopped || outcome.cancelled) {
        say(QStringLiteral("stopped: %1 of %2 files written")
                .arg(outcome.count(BatchResult::Status::Written))
                .arg(sources.size()));
        return 130;
    }
    return failed ? 1 : 0;
}
